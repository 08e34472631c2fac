// Streams without end (taramil2dec_open_stream): the open returns after the first frames,
// the reads take the stream's bytes as they need them in bounded memory, the length is
// unknown and seeks are refused; ICY metadata is taken out of the audio and its titles
// told. The sources are the program's read function over bytes made by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// `bytes` repeated `times` times, handed out in pieces of at most `piece` bytes; counts
// what it has handed out.
struct Endless {
    const fixture::Bytes *bytes = nullptr;
    uint64_t times = 1;
    size_t piece = 4096;
    uint64_t given = 0;
};

long EndlessRead(void *user, void *to, size_t count) {
    auto *s = static_cast<Endless *>(user);
    const uint64_t total = s->bytes->size() * s->times;
    size_t n = std::min<uint64_t>({count, s->piece, total - s->given});
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t *>(to)[i] = (*s->bytes)[size_t((s->given + i) % s->bytes->size())];
    s->given += n;
    return long(n);
}

// The process's resident memory now, in bytes (Linux).
uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// Layer II at 224 kbit/s, 48 kHz: 672 bytes a frame, silence (quick to decode).
const fixture::FrameParams kParams{3, 2, 11, 1, 0, 0, 0, false};
fixture::Bytes Frames(int count) { return fixture::Stream(kParams, count); }

TEST(DecoderApiStream, OpensAtOnceAndDecodesALongStreamInBoundedMemory) {
    const fixture::Bytes block = Frames(1000);  // 672,000 bytes, 24 s
    Endless source{&block, 60, 65536};          // 40.3 MB, 24 minutes
    const taramil2dec_io io = {EndlessRead, nullptr};
    taramil2dec *dec = nullptr;
    const uint64_t before = ResidentBytes();
    ASSERT_EQ(taramil2dec_open_stream(&io, &source, 0, 0, &dec), TARAMIL2DEC_OK);
    // The open read the first frames, not the stream.
    EXPECT_LT(source.given, 2u << 20);
    taramil2dec_info info{};
    ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
    EXPECT_EQ(info.length_unknown, 1);
    EXPECT_EQ(info.length, 0u);
    EXPECT_EQ(info.sample_rate, 48000);
    EXPECT_EQ(info.layer, 2);
    EXPECT_EQ(taramil2dec_seek(dec, 1000), TARAMIL2DEC_ERR_NOT_SEEKABLE);
    EXPECT_EQ(taramil2dec_tell(dec), 0u);

    std::vector<int16_t> pcm(2 * 4096);
    uint64_t total = 0, peak = before;
    size_t reads = 0;
    for (;;) {
        size_t frames = 0;
        const int code = taramil2dec_read_s16(dec, pcm.data(), 4096, &frames);
        ASSERT_EQ(code, TARAMIL2DEC_OK) << taramil2dec_error_text(code);
        if (frames == 0) break;
        total += frames;
        // The stream is read as the sound is given: never more than a few MB ahead.
        const uint64_t sound = total / 1152 * uint64_t(fixture::FrameBytes(kParams));
        ASSERT_LT(source.given, sound + (5u << 20)) << total;
        if (++reads % 64 == 0) peak = std::max(peak, ResidentBytes());
    }
    EXPECT_EQ(total, 60u * 1000 * 1152);
    EXPECT_EQ(source.given, block.size() * 60);
    // Memory: far less than the stream's 40.3 MB. AddressSanitizer keeps freed blocks
    // in quarantine (256 MB by default), so its resident size says nothing of what the
    // decoder holds; the bound on what was read ahead stands there too.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak - std::min(peak, before), uint64_t(16) << 20);
#else
    (void)peak;
#endif
    EXPECT_EQ(taramil2dec_tell(dec), total);
    taramil2dec_close(dec);
}

// `audio` with an ICY metadata block after every `interval` bytes: `titles[k]` in the
// k-th block (an empty one gives a block of length 0).
fixture::Bytes WithMetadata(const fixture::Bytes &audio, size_t interval, const std::vector<std::string> &titles) {
    fixture::Bytes out;
    size_t block = 0;
    for (size_t at = 0; at < audio.size(); at += interval) {
        const size_t n = std::min(interval, audio.size() - at);
        out.insert(out.end(), audio.begin() + ptrdiff_t(at), audio.begin() + ptrdiff_t(at + n));
        if (n < interval) break;
        const std::string &title = titles[std::min(block++, titles.size() - 1)];
        if (title.empty()) {
            out.push_back(0);
            continue;
        }
        std::string text = "StreamTitle='" + title + "';StreamUrl='';";
        text.resize((text.size() + 15) / 16 * 16, '\0');
        out.push_back(uint8_t(text.size() / 16));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

TEST(DecoderApiStream, IcyMetadataIsTakenOutAndItsTitlesTold) {
    const fixture::Bytes audio = fixture::Stream(fixture::FrameParams{3, 1, 10, 0, 0, 0, 0, false}, 1);
    const fixture::Bytes loud = fixture::LoudLayer1Frame(fixture::FrameParams{3, 1, 10, 0, 0, 0, 0, false});
    fixture::Bytes sound;
    for (int i = 0; i < 16000; ++i) fixture::Append(sound, i % 3 ? loud : audio);  // 2.2 MB
    // Each title for 40 blocks (320 KB, more than the reads look ahead), some blocks
    // without metadata, some repeating the title before.
    constexpr size_t kInterval = 8192;
    std::vector<std::string> titles;
    for (const char *title : {"", "Artist - First", "", "Artist - Second", "Caf\xE9 Latin", "It's \"quoted\""})
        for (int k = 0; k < 40; ++k) titles.push_back(k % 7 == 3 ? std::string() : title);
    const fixture::Bytes icy = WithMetadata(sound, kInterval, titles);
    ASSERT_GT(icy.size(), sound.size());

    Decoded expected = DecodeMemory(sound);
    ASSERT_EQ(expected.code, TARAMIL2DEC_OK);
    for (const size_t piece : {size_t(7), size_t(1000), size_t(65536)}) {
        SCOPED_TRACE(piece);
        Endless source{&icy, 1, piece};
        const taramil2dec_io io = {EndlessRead, nullptr};
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_stream(&io, &source, 0, kInterval, &dec), TARAMIL2DEC_OK);
        Samples got;
        std::vector<std::string> seen;
        uint64_t lastChanges = 0;
        std::vector<int16_t> pcm(2 * 384);
        for (;;) {
            size_t frames = 0;
            ASSERT_EQ(taramil2dec_read_s16(dec, pcm.data(), 384, &frames), TARAMIL2DEC_OK);
            got.insert(got.end(), pcm.begin(), pcm.begin() + ptrdiff_t(2 * frames));
            uint64_t changes = 0;
            const char *title = taramil2dec_stream_title(dec, &changes);
            if (changes != lastChanges) {
                ASSERT_NE(title, nullptr);
                seen.push_back(title);
                lastChanges = changes;
            }
            if (frames == 0) break;
        }
        // The audio exactly as without the metadata.
        EXPECT_TRUE(got == expected.pcm) << got.size() << " samples, " << expected.pcm.size() << " expected";
        const std::vector<std::string> want = {"Artist - First", "Artist - Second", "Caf\xC3\xA9 Latin",
                                               "It's \"quoted\""};
        EXPECT_EQ(seen, want);
        taramil2dec_close(dec);
    }
    // Without ICY metadata no title, and a decoder of a file has none either.
    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_memory(sound.data(), sound.size(), 0, &dec), TARAMIL2DEC_OK);
    uint64_t changes = 7;
    EXPECT_EQ(taramil2dec_stream_title(dec, &changes), nullptr);
    EXPECT_EQ(changes, 0u);
    taramil2dec_close(dec);
    EXPECT_EQ(taramil2dec_stream_title(nullptr, nullptr), nullptr);
    const taramil2dec_io noRead = {nullptr, nullptr};
    EXPECT_EQ(taramil2dec_open_stream(&noRead, nullptr, 0, 0, &dec), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(dec, nullptr);
}

}  // namespace
