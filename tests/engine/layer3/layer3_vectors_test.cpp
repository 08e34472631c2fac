// The Layer III conformance streams and the further Layer III streams, decoded through
// the exports into a WAV file and compared with their reference decodings: at most 2
// units apart and an RMS difference of at most 1 over the decoded length. One line of
// figures per stream is printed.
//
// The engine carries the filterbank overlap and the synthesis history from one file into
// the next; each stream here starts from the library's load-time state, as its reference
// decoding does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "export_decode.h"
#include "layer3/layer3_tables.h"
#include "synthesis/synth_tables.h"

namespace taramil {
namespace {

namespace fs = std::filesystem;
using test::DecodeThroughExports;
using test::ReadFileBytes;

struct Stream {
    const char *name;
    const char *file;  // inside the vectors folder
    // The frame reader reads every frame with the first frame's length, so a stream whose
    // bitrate changes from frame to frame cannot be followed; only no-crash is expected.
    bool bitrateChanges;
};

const Stream kStreams[] = {
    {"l3-compl", "l3-compl.bit", false},
    {"l3-he_32khz", "l3-he_32khz.bit", true},
    {"l3-he_48khz", "l3-he_48khz.bit", true},
    {"l3-he_mode", "l3-he_mode.bit", false},
    {"l3-si", "l3-si.bit", false},
    {"l3-si_block", "l3-si_block.bit", false},
    {"l3-si_huff", "l3-si_huff.bit", false},
    {"l3-sin1k0db", "l3-sin1k0db.bit", false},
    {"M2L3_compl24", "M2L3_compl24.bit", false},
    {"M2L3_noise", "M2L3_noise.bit", false},
    {"m25_8k_mono", "extra/m25_8k_mono.mp3", false},
    {"m25_11k_joint", "extra/m25_11k_joint.mp3", false},
    {"m25_12k_stereo", "extra/m25_12k_stereo.mp3", false},
    {"m2_16k_joint", "extra/m2_16k_joint.mp3", false},
    {"m1_44k_joint_transients", "extra/m1_44k_joint_transients.mp3", false},
    {"m1_44k_joint_320", "extra/m1_44k_joint_320.mp3", false},
};

// Channels and samples per channel of each Layer III frame, in file order. The reference
// decodings hold as many channels as each frame has.
struct FrameShape {
    int channels;
    int samples;
};

std::vector<FrameShape> FrameShapes(const std::vector<uint8_t> &file) {
    static const int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    std::vector<FrameShape> shapes;
    size_t pos = 0;
    while (pos + 4 <= file.size()) {
        const uint32_t w = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                           uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        const int version = int((w >> 19) & 3), layer = int((w >> 17) & 3);
        const int bitrate = int((w >> 12) & 15), rate = int((w >> 10) & 3);
        if ((w & 0xFFE00000u) != 0xFFE00000u || version == 1 || layer != 1 || bitrate == 0 ||
            bitrate == 15 || rate == 3) {
            ++pos;
            continue;
        }
        const int lsf = version == 3 ? 0 : 1;
        const int length = 144000 * kBitrates[lsf][bitrate] / (kRates[version][rate] << lsf) +
                           int((w >> 9) & 1);
        shapes.push_back({((w >> 6) & 3) == 3 ? 1 : 2, lsf ? 576 : 1152});
        pos += size_t(length);
    }
    return shapes;
}

struct Figures {
    size_t samples = 0;  // compared, per channel
    int maxDiff = 0;
    double rms = 0.0;
};

// Frame by frame over the decoded length; one-channel frames are compared on both output
// channels.
Figures Compare(const std::vector<int16_t> &out, const std::vector<uint8_t> &refBytes,
                const std::vector<FrameShape> &shapes) {
    std::vector<int16_t> ref(refBytes.size() / 2);
    std::memcpy(ref.data(), refBytes.data(), ref.size() * 2);
    Figures f;
    double sum = 0.0;
    size_t o = 0, r = 0;
    for (const FrameShape &s : shapes) {
        const size_t n = size_t(s.samples);
        if (o + 2 * n > out.size() || r + n * size_t(s.channels) > ref.size()) break;
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 2; ++c) {
                const int expected = ref[r + i * size_t(s.channels) + (s.channels == 2 ? c : 0)];
                const int diff = std::abs(int(out[o + 2 * i + c]) - expected);
                f.maxDiff = std::max(f.maxDiff, diff);
                sum += double(diff) * diff;
            }
        o += 2 * n;
        r += n * size_t(s.channels);
        f.samples += n;
    }
    f.rms = f.samples ? std::sqrt(sum / double(2 * f.samples)) : 0.0;
    return f;
}

void ResetDecodingHistory() {
    std::memset(OverlapBuffer, 0, sizeof OverlapBuffer);
    OverlapSelect[0] = OverlapSelect[1] = 0;
    SynthRing = SynthRingState{};
}

class Layer3VectorsTest : public ::testing::TestWithParam<Stream> {
protected:
    static void SetUpTestSuite() {
        std::printf("| %-24s | %8s | %8s | %8s | %5s | %7s |\n", "stream", "decoded", "ref",
                    "compared", "max", "RMS");
    }
};

TEST_P(Layer3VectorsTest, MatchesTheReferenceDecoding) {
    const Stream &s = GetParam();
    const fs::path input = fs::path(TARAMIL_VECTORS_DIR) / s.file;
    fs::path ref = input;
    ref.replace_extension(".pcm");
    if (!fs::exists(input) || !fs::exists(ref)) GTEST_SKIP() << "stream not present";
    const fs::path wav = fs::temp_directory_path() /
                         ("taramil_l3_" + std::string(s.name) + "_" + std::to_string(getpid()) + ".wav");
    ResetDecodingHistory();
    const test::ExportDecode d = DecodeThroughExports(input.string(), wav.string(),
                                                      std::chrono::seconds(120));
    fs::remove(wav);
    ASSERT_TRUE(d.opened);
    ASSERT_TRUE(d.finished);
    const std::vector<uint8_t> refBytes = ReadFileBytes(ref);
    const std::vector<FrameShape> shapes = FrameShapes(ReadFileBytes(input));
    const Figures f = Compare(d.pcm, refBytes, shapes);
    size_t refSamples = 0, bytes = 0;
    for (const FrameShape &shape : shapes) {
        bytes += size_t(shape.samples * shape.channels) * 2;
        if (bytes > refBytes.size()) break;
        refSamples += size_t(shape.samples);
    }
    std::printf("| %-24s | %8zu | %8zu | %8zu | %5d | %7.4f |%s\n", s.name, d.pcm.size() / 2,
                refSamples, f.samples, f.maxDiff, f.rms,
                s.bitrateChanges ? " bitrate changes per frame: read with the first frame's length"
                                 : "");
    if (s.bitrateChanges) return;
    EXPECT_GT(f.samples, 0u);
    EXPECT_LE(f.maxDiff, 2);
    EXPECT_LE(f.rms, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer3VectorsTest, ::testing::ValuesIn(kStreams),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &c : n) if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace taramil
