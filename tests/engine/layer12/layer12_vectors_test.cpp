// The Layer I and II decoders on the conformance streams, framed here directly (no
// engine, no playback thread), against the reference decodings: at most 2 units apart,
// RMS difference at most 1, left equal to right for one-channel streams. The streams
// with extension data must decode without reading past their frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer12/layer12_steps.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synthesizer.h"

namespace taramil {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error, so callers notice it only
    // through what they check afterwards.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

constexpr int kBitrates[2][2][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// channels and layer are those of the last decoded frame and stay 0 when no frame was found. pcm
// has two channels even for a one-channel stream.
struct Decoded {
    std::vector<int16_t> pcm;  // stereo, interleaved
    int frames = 0;
    int channels = 0;
    int layer = 0;
};

// Decodes every Layer I / II frame of a stream. Frames are copied into a buffer the size
// of a frame slot and the two bytes the cursor may look at behind it, filled with 0xFF
// past the frame's end. With a seed, random bytes of every frame's data are overwritten.
Decoded DecodeFile(const std::vector<uint8_t> &file, unsigned corruptSeed = 0) {
    // One generator runs through the whole file, so a given seed damages the same stream the same
    // way in every run.
    std::mt19937 rng(corruptSeed);
    BitReader stream;
    FramePcm stage;
    std::vector<uint8_t> bytes;
    Synthesizer synth;

    Decoded out;
    std::vector<uint8_t> slot(kFrameSlotSize + 2);
    size_t pos = 0;
    while (pos + 4 <= file.size()) {
        const uint32_t w = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                           uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        // Without the 11 sync bits the search moves on by a single byte, which skips leading data
        // and finds the next header after a gap.
        if ((w & 0xFFE00000u) != 0xFFE00000u) { ++pos; continue; }
        const int lsf = (w >> 19) & 1 ? 0 : 1;
        // The layer bits count backwards: 3 is Layer I, 2 is Layer II, 1 is Layer III, and the
        // reserved 0 comes out as 4 and is rejected below.
        const int layer = 4 - int((w >> 17) & 3);
        const int bitrateIndex = int((w >> 12) & 15);
        const int rateIndex = int((w >> 10) & 3);
        // Free format (index 0) is passed over too, since its frame length cannot be worked out
        // from the bitrate table.
        if (layer > 2 || layer < 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            ++pos;
            continue;
        }
        FrameHeader h;
        h.layer = layer;
        h.lsf = lsf;
        h.hasCrc = (w >> 16) & 1 ? 0 : 1;
        h.bitrateIndex = bitrateIndex;
        h.samplingIndex = rateIndex + 3 * lsf;
        h.padding = (w >> 9) & 1;
        h.mode = int((w >> 6) & 3);
        h.modeExt = int((w >> 4) & 3);
        h.channelCount = h.mode == 3 ? 1 : 2;
        const int rate = int(FrequencyTable[h.samplingIndex]);
        const int kbps = kBitrates[lsf][layer - 1][bitrateIndex];
        int length;
        if (layer == 1) {
            // In joint stereo, modeExt 0 to 3 gives a bound of 4, 8, 12 or 16; the other modes get
            // 32, the full number of subbands.
            h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : 32;
            length = (kbps * 12000 / rate + h.padding) * 4;
        } else {
            h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : 32;
            // Layer II slots are single bytes: 192 kbit/s at 44.1 kHz gives 626 bytes, or 627 with
            // padding.
            length = kbps * 144000 / rate + h.padding;
        }
        // The slot holds only what follows the 4-byte header. A last frame cut off by the end of
        // the file supplies fewer bytes than its header promises.
        const size_t available = std::min<size_t>(length - 4, file.size() - pos - 4);
        std::fill(slot.begin(), slot.end(), 0xFF);
        std::memcpy(slot.data(), file.data() + pos + 4, available);
        std::fill(slot.begin() + available, slot.begin() + (length - 4), 0);  // short last frame
        // A frame with 622 data bytes gets 39 random writes, some perhaps on the same byte. The
        // header is not in the slot, so the frame length and the walk through the file stay
        // unaffected.
        if (corruptSeed != 0)
            for (int i = 0; i < 1 + (length - 4) / 16; ++i) slot[rng() % uint32_t(length - 4)] = uint8_t(rng());
        stream.PointAt(slot.data());
        stream.dataLength = uint32_t(length - 4);
        // The CRC word counts towards dataLength but comes before the allocation, so the cursor
        // must step over it. Its value is not compared here.
        if (h.hasCrc) stream.ReadBits(16);
        if (layer == 1)
            DecodeLayer1Frame(h, stream, synth, stage);
        else
            DecodeLayer2Frame(h, stream, synth, stage);
        bytes.insert(bytes.end(), stage.Data(), stage.Data() + stage.Fill());
        // The stage is emptied after each copy; otherwise the next append would repeat this
        // frame's samples.
        stage.Clear();
        // The end of the frame's data is the limit, not the end of the slot. EXPECT is used
        // because ASSERT needs a function that returns void.
        EXPECT_LE(stream.bytePointer, slot.data() + (length - 4));
        out.frames++;
        out.channels = h.channelCount;
        out.layer = layer;
        pos += size_t(length);
    }
    out.pcm.resize(bytes.size() / 2);
    std::memcpy(out.pcm.data(), bytes.data(), bytes.size());
    return out;
}

// Differences are in 16-bit sample units over both output channels, while compared counts stereo
// pairs.
struct Figures {
    int maxDiff = 0;
    double rms = 0.0;
    bool monoEqual = true;
    size_t compared = 0;
};

// Needs a decoding with at least one frame, because d.channels is a divisor. Only the length
// common to both sides is compared, so callers that care must check compared as well.
Figures Compare(const Decoded &d, const std::vector<uint8_t> &refBytes) {
    Figures f;
    const size_t frames = d.pcm.size() / 2;
    // The reference keeps the stream's own channel count: 4608 bytes are 2304 sample frames in
    // mono but 1152 in stereo.
    const size_t refFrames = refBytes.size() / 2 / size_t(d.channels);
    const size_t n = std::min(frames, refFrames);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            int16_t ref;
            // For mono, both output channels are held against the same reference sample: i = 5
            // reads byte 10 twice. In stereo, i = 5 reads bytes 20 and 22.
            std::memcpy(&ref, refBytes.data() + 2 * (i * size_t(d.channels) + size_t(d.channels == 1 ? 0 : ch)), 2);
            const int diff = std::abs(int(d.pcm[2 * i + size_t(ch)]) - int(ref));
            f.maxDiff = std::max(f.maxDiff, diff);
            sum += double(diff) * diff;
            if (d.channels == 1 && d.pcm[2 * i] != d.pcm[2 * i + 1]) f.monoEqual = false;
        }
    f.compared = n;
    // Each compared pair adds two squared differences, hence 2 * n.
    f.rms = n ? std::sqrt(sum / double(2 * n)) : 0.0;
    return f;
}

// The parameter is the common base name of a stream's .bit file and its .pcm reference.
class Layer12VectorsTest : public ::testing::TestWithParam<const char *> {};

TEST_P(Layer12VectorsTest, MatchesTheReferenceDecoding) {
    const fs::path dir = TARAMIL_VECTORS_DIR;
    const fs::path bit = dir / (std::string(GetParam()) + ".bit");
    if (!fs::exists(bit)) GTEST_SKIP() << "conformance streams not present";
    const Decoded d = DecodeFile(ReadAll(bit));
    const Figures f = Compare(d, ReadAll(dir / (std::string(GetParam()) + ".pcm")));
    std::printf("%-12s layer %d, %d frames, %d ch: %zu samples, max |diff| %d, RMS %.4f\n",
                GetParam(), d.layer, d.frames, d.channels, d.pcm.size() / 2, f.maxDiff, f.rms);
    EXPECT_EQ(d.pcm.size() / 2, size_t(d.frames) * (d.layer == 1 ? 384 : 1152));
    // Fails when the reference is shorter than the decoding, which Compare alone would hide by
    // stopping early. A longer reference passes.
    EXPECT_EQ(f.compared, d.pcm.size() / 2);
    EXPECT_LE(f.maxDiff, 2);
    EXPECT_LE(f.rms, 1.0);
    EXPECT_TRUE(f.monoEqual);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer12VectorsTest,
                         ::testing::Values("l1-fl1", "l1-fl2", "l1-fl3", "l1-fl4", "l1-fl5",
                                           "l1-fl6", "l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13",
                                           "l2-test32"),
                         [](const auto &info) {
                             // GoogleTest allows no dashes in parameter names, so "l1-fl1" becomes
                             // "l1_fl1".
                             std::string n = info.param;
                             for (char &c : n) if (c == '-') c = '_';
                             return n;
                         });

TEST(Layer12ExtensionStreams, DecodeWithinTheirFrames) {
    const fs::path dir = TARAMIL_VECTORS_DIR;
    if (!fs::exists(dir)) GTEST_SKIP() << "conformance streams not present";
    int streams = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ILL2_", 0) != 0 || entry.path().extension() != ".bit") continue;
        const auto bytes = ReadAll(entry.path());
        const std::string stem = entry.path().stem().string();
        // Layer III streams (layer bits 01) are not for these decoders.
        if (bytes.size() >= 2 && ((bytes[1] >> 1) & 3) == 1) {
            std::printf("%-20s Layer III, skipped\n", stem.c_str());
            continue;
        }
        const Decoded d = DecodeFile(bytes);
        const auto ref = ReadAll(dir / (stem + ".pcm"));
        // Compare would divide by a channel count of zero if no frame was decoded. The differences
        // are only printed here; the check on these streams is the frame limit inside DecodeFile.
        if (d.frames > 0 && !ref.empty()) {
            const Figures f = Compare(d, ref);
            std::printf("%-20s layer %d, %d frames, %d ch: max |diff| %d, RMS %.4f\n", stem.c_str(),
                        d.layer, d.frames, d.channels, f.maxDiff, f.rms);
        } else {
            std::printf("%-20s %d Layer I/II frames\n", stem.c_str(), d.frames);
        }
        ++streams;
    }
    // Keeps the test from passing on a folder without suitable streams; skipped Layer III files do
    // not count.
    EXPECT_GT(streams, 0);
}

TEST(Layer12CorruptStreams, NeverReadPastTheirFrames) {
    // Random bytes in the allocation, scale factors and samples of every frame: the
    // decoders keep inside each frame's data (checked per frame, and by AddressSanitizer).
    const fs::path dir = TARAMIL_VECTORS_DIR;
    if (!fs::exists(dir)) GTEST_SKIP() << "conformance streams not present";
    for (const char *name : {"l1-fl1", "l1-fl4", "l2-fl11", "l2-fl13", "l2-test32"}) {
        const auto bytes = ReadAll(dir / (std::string(name) + ".bit"));
        // Seeds start at 1 because 0 turns the corruption off.
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const Decoded d = DecodeFile(bytes, seed);
            // Damaged data may change the sound but not the amount: each frame must still yield
            // its full 384 or 1152 samples per channel.
            EXPECT_EQ(d.pcm.size() / 2, size_t(d.frames) * (d.layer == 1 ? 384 : 1152)) << name;
        }
    }
}

}  // namespace
}  // namespace taramil
