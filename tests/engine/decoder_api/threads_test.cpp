// Eight decoders on eight threads at once, each over every conformance stream (from
// memory and from the file, with seeks between), give the bytes one decoder gives alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// The stream read from its start, after a seek to its middle and back to its start.
Samples DecodeWithSeeks(const fixture::Bytes &bytes, const std::string &path, bool fromMemory) {
    taramil2dec *dec = nullptr;
    const int code = fromMemory ? taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec)
                                : taramil2dec_open_file(path.c_str(), 0, &dec);
    if (code != TARAMIL2DEC_OK) return {};
    taramil2dec_info info{};
    std::vector<int16_t> piece(2 * 700);
    size_t frames = 0;
    if (taramil2dec_get_info(dec, &info) != TARAMIL2DEC_OK ||
        (info.length > 2 && (taramil2dec_seek(dec, info.length / 2) != TARAMIL2DEC_OK ||
                             taramil2dec_read_s16(dec, piece.data(), 700, &frames) != TARAMIL2DEC_OK ||
                             taramil2dec_seek(dec, 0) != TARAMIL2DEC_OK))) {
        taramil2dec_close(dec);
        return {};
    }
    return ReadAll(dec, TARAMIL2DEC_OK, 700).pcm;
}

TEST(DecoderApiThreads, EightDecodersOnEightThreadsGiveTheBytesOfOne) {
    if (!HaveVectors()) GTEST_SKIP() << "no conformance streams at " << VectorsDir();
    std::vector<std::string> paths;
    std::vector<fixture::Bytes> files;
    std::vector<Samples> alone;
    for (const auto &path : VectorStreams()) {
        paths.push_back(path.string());
        files.push_back(fixture::ReadFile(path.string()));
        alone.push_back(DecodeFile(path.string()).pcm);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread takes the streams in its own order.
            for (size_t k = 0; k < paths.size(); ++k) {
                const size_t i = (k + size_t(t) * 7) % paths.size();
                if (DecodeWithSeeks(files[i], paths[i], (t + k) % 2 == 0) != alone[i]) ++mismatches;
            }
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
