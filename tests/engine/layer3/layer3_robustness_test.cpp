// Malformed Layer III input through the exports: every file must play to its end (or be
// refused) without a crash and within a deadline. Run under the sanitizers in CI.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "export_decode.h"

namespace taramil {
namespace {

namespace fs = std::filesystem;
using test::DecodeThroughExports;
using test::ReadFileBytes;
using test::WriteFileBytes;

const char *const kIsoStreams[] = {"l3-compl",    "l3-he_32khz", "l3-he_48khz",  "l3-he_mode",
                                   "l3-si",       "l3-si_block", "l3-si_huff",   "l3-sin1k0db",
                                   "M2L3_compl24", "M2L3_noise"};

class Layer3RobustnessTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove(path); }
    // Plays `bytes` as a file to its end through the exports, with no output.
    void Play(const std::vector<uint8_t> &bytes, const std::string &what) {
        WriteFileBytes(path, bytes);
        const test::ExportDecode d = DecodeThroughExports(path.string(), "", std::chrono::seconds(60));
        EXPECT_TRUE(d.finished || !d.opened) << what << ": no end of stream";
    }
    // Plays `bytes` as a file into a WAV file through the exports.
    test::ExportDecode PlayToWav(const std::vector<uint8_t> &bytes) {
        WriteFileBytes(path, bytes);
        const fs::path wav = fs::path(path).replace_extension(".wav");
        test::ExportDecode d = DecodeThroughExports(path.string(), wav.string(), std::chrono::seconds(60));
        fs::remove(wav);
        return d;
    }
    static constexpr int kLeadFrames = 30;
    static std::vector<uint8_t> Iso(const char *name) {
        return ReadFileBytes(fs::path(TARAMIL_VECTORS_DIR) / (std::string(name) + ".bit"));
    }
    static bool HaveVectors() { return fs::exists(fs::path(TARAMIL_VECTORS_DIR) / "l3-si.bit"); }

    // Length in bytes of a Layer III frame with header word w, or 0.
    static size_t FrameLength(uint32_t w) {
        static const int kBitrates[2][16] = {
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
        static const int kRates[4][3] = {
            {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
        const int version = int((w >> 19) & 3), bitrate = int((w >> 12) & 15);
        const int rate = int((w >> 10) & 3);
        if ((w & 0xFFE00000u) != 0xFFE00000u || version == 1 || ((w >> 17) & 3) != 1 ||
            bitrate == 0 || bitrate == 15 || rate == 3)
            return 0;
        const int lsf = version == 3 ? 0 : 1;
        return size_t(144000 * kBitrates[lsf][bitrate] / (kRates[version][rate] << lsf) +
                      int((w >> 9) & 1));
    }

    // Offsets of the frames of a constant-bitrate Layer III stream.
    static std::vector<size_t> FrameStarts(const std::vector<uint8_t> &file) {
        std::vector<size_t> starts;
        size_t pos = 0;
        while (pos + 4 <= file.size()) {
            const uint32_t w = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                               uint32_t(file[pos + 2]) << 8 | file[pos + 3];
            const size_t length = FrameLength(w);
            if (length == 0) {
                ++pos;
                continue;
            }
            starts.push_back(pos);
            pos += length;
        }
        return starts;
    }

    fs::path path = fs::temp_directory_path() /
                    ("taramil_l3_robust_" + std::to_string(getpid()) + ".mp3");
    std::mt19937 rng{31337};
};

TEST_F(Layer3RobustnessTest, RandomBytesAfterAValidFirstHeader) {
    // MPEG-1 44.1 kHz 128 kbit/s joint stereo, MPEG-2 22.05 kHz joint stereo, MPEG-2.5
    // 11.025 kHz one channel with CRC, MPEG-2.5 8 kHz dual channel.
    // Frames of the right length with random side information and main data, so that
    // the stream is found and the frame driver meets them, then random bytes to the end.
    for (const uint32_t header : {0xFFFB9064u, 0xFFF39044u, 0xFFE2A0C0u, 0xFFE3A880u}) {
        const size_t length = FrameLength(header);
        ASSERT_GT(length, 4u);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("header " + std::to_string(header) + " round " + std::to_string(round));
            std::vector<uint8_t> bytes;
            for (int frame = 0; frame < kLeadFrames; ++frame)
                for (size_t i = 0; i < length; ++i)
                    bytes.push_back(i < 4 ? uint8_t(header >> (24 - 8 * i)) : uint8_t(rng()));
            for (int i = 0; i < 40000; ++i) bytes.push_back(uint8_t(rng()));
            const test::ExportDecode d = PlayToWav(bytes);
            ASSERT_TRUE(d.opened) << "refused at the open: the frame driver was never reached";
            EXPECT_TRUE(d.finished) << "no end of stream";
            // Some of the random frames decode (the others are refused whole): sound
            // comes out, in whole granules.
            const size_t granule = 2 * 576;  // 576 stereo sample frames
            EXPECT_GE(d.pcm.size(), granule) << "no frame decoded";
            EXPECT_EQ(d.pcm.size() % granule, 0u);
        }
    }
}

TEST_F(Layer3RobustnessTest, FramesOfRandomMainData) {
    // Valid headers every frame, everything after them random: side information with
    // every value a field can hold, and reservoir references into anything.
    for (const uint32_t header : {0xFFFB9064u, 0xFFFB90C4u, 0xFFF39044u, 0xFFE2A0C0u,
                                  0xFFE3A880u}) {
        const size_t length = FrameLength(header);
        ASSERT_GT(length, 4u);
        std::vector<uint8_t> bytes;
        for (int frame = 0; frame < 200; ++frame)
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(i < 4 ? uint8_t(header >> (24 - 8 * i)) : uint8_t(rng()));
        Play(bytes, "random frames");
    }
}

TEST_F(Layer3RobustnessTest, TruncatedFiles) {
    if (!HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    for (const char *name : kIsoStreams) {
        const std::vector<uint8_t> file = Iso(name);
        for (const size_t cut : {size_t(3), size_t(6), size_t(40), file.size() / 3 + 1,
                                 file.size() - 1}) {
            Play(std::vector<uint8_t>(file.begin(), file.begin() + std::min(cut, file.size())),
                 std::string(name) + " cut at " + std::to_string(cut));
        }
    }
}

TEST_F(Layer3RobustnessTest, EveryFrameCutInHalf) {
    if (!HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    for (const char *name : {"l3-si", "l3-he_mode", "M2L3_noise", "l3-sin1k0db"}) {
        const std::vector<uint8_t> file = Iso(name);
        const std::vector<size_t> starts = FrameStarts(file);
        std::vector<uint8_t> halves;
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : file.size();
            const size_t half = (end - starts[k]) / 2;
            halves.insert(halves.end(), file.begin() + long(starts[k]),
                          file.begin() + long(starts[k] + half));
        }
        Play(halves, std::string(name) + " in halves");
    }
}

TEST_F(Layer3RobustnessTest, EverySixtyFourthByteFlipped) {
    if (!HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    for (const char *name : kIsoStreams) {
        std::vector<uint8_t> file = Iso(name);
        for (size_t i = 63; i < file.size(); i += 64) file[i] ^= 0xFF;
        Play(file, std::string(name) + " flipped");
    }
}

}  // namespace
}  // namespace taramil
