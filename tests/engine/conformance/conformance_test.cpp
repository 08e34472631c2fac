// Conformance: each stream is decoded through the exports into a WAV file, as a host
// would, and compared with its reference decoding over the decoded length. A row is
// one line; streams marked kDecodeOnly must decode without a crash or a hang (their
// reference, if any, is compared when its length matches the decoded length).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

enum Check {
    kCompare,         // must match the reference: max |diff| <= 2, RMS <= 1
    kCompareByFrame,  // the same, with as many reference channels as each frame has
    kDecodeOnly,      // must decode; compared only when the reference has the decoded length
};

struct ConformanceStream {
    const char *name;
    const char *path;      // under TARAMIL_VECTORS_DIR, without the extension
    const char *ext;       // of the stream file
    int frames;            // frames in the stream (-1: not known)
    int channels;          // channels of the reference
    Check check;
};

// clang-format off
const ConformanceStream kStreams[] = {
    // name              path                    ext     frames ch check
    {"l1-fl1",           "l1-fl1",               ".bit", 49,    2, kCompare},
    {"l1-fl2",           "l1-fl2",               ".bit", 49,    2, kCompare},
    {"l1-fl3",           "l1-fl3",               ".bit", 49,    2, kCompare},
    {"l1-fl4",           "l1-fl4",               ".bit", 49,    1, kCompare},
    {"l1-fl5",           "l1-fl5",               ".bit", 49,    2, kCompare},
    {"l1-fl6",           "l1-fl6",               ".bit", 49,    2, kCompare},
    {"l2-fl10",          "l2-fl10",              ".bit", 49,    2, kCompare},
    {"l2-fl11",          "l2-fl11",              ".bit", 49,    2, kCompare},
    {"l2-fl12",          "l2-fl12",              ".bit", 49,    2, kCompare},
    {"l2-fl13",          "l2-fl13",              ".bit", 49,    1, kCompare},
    {"l2-test32",        "l2-test32",            ".bit", 63,    2, kCompare},
    {"ILL2_center2",     "ILL2_center2",         ".bit", 1,     2, kDecodeOnly},
    {"ILL2_dual",        "ILL2_dual",            ".bit", 1,     2, kDecodeOnly},
    {"ILL2_dynx22",      "ILL2_dynx22",          ".bit", 1,     2, kDecodeOnly},
    {"ILL2_dynx31",      "ILL2_dynx31",          ".bit", 1,     2, kDecodeOnly},
    {"ILL2_dynx32",      "ILL2_dynx32",          ".bit", 1,     2, kDecodeOnly},
    {"ILL2_ext_switching", "ILL2_ext_switching", ".bit", 9,     2, kDecodeOnly},
    {"ILL2_layer1",      "ILL2_layer1",          ".bit", 3,     2, kDecodeOnly},
    // A Layer III base: its frame count is left to the Layer III rows; compared as soon
    // as it decodes to the reference's length.
    {"ILL2_layer3",      "ILL2_layer3",          ".bit", -1,    2, kDecodeOnly},
    {"ILL2_mono",        "ILL2_mono",            ".bit", 1,     1, kDecodeOnly},
    {"ILL2_multilingual", "ILL2_multilingual",   ".bit", 1,     2, kDecodeOnly},
    {"ILL2_overalloc1",  "ILL2_overalloc1",      ".bit", 1,     2, kDecodeOnly},
    {"ILL2_overalloc2",  "ILL2_overalloc2",      ".bit", -1,    2, kDecodeOnly},
    {"ILL2_prediction",  "ILL2_prediction",      ".bit", 1,     2, kDecodeOnly},
    {"ILL2_samples",     "ILL2_samples",         ".bit", 1,     2, kDecodeOnly},
    {"ILL2_scf63",       "ILL2_scf63",           ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca21",       "ILL2_tca21",           ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca30",       "ILL2_tca30",           ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca30_PC",    "ILL2_tca30_PC",        ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca31_PC",    "ILL2_tca31_PC",        ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca31_mtx0",  "ILL2_tca31_mtx0",      ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca31_mtx2",  "ILL2_tca31_mtx2",      ".bit", 1,     2, kDecodeOnly},
    {"ILL2_tca32_PC",    "ILL2_tca32_PC",        ".bit", 1,     2, kDecodeOnly},
    {"ILL2_wrongcrc",    "ILL2_wrongcrc",        ".bit", 1,     2, kDecodeOnly},
    {"l3-compl",         "l3-compl",             ".bit", 217,   1, kCompare},
    // The bitrate changes from frame to frame; every frame is decoded. The reference
    // holds the first 149 of the 150 frames and is compared over those.
    {"l3-he_32khz",      "l3-he_32khz",          ".bit", 150,   1, kCompare},
    {"l3-he_48khz",      "l3-he_48khz",          ".bit", 150,   1, kCompare},
    // Its channel mode changes from frame to frame: the reference holds one channel for
    // the one-channel frames and two for the others.
    {"l3-he_mode",       "l3-he_mode",           ".bit", 128,   2, kCompareByFrame},
    {"l3-si",            "l3-si",                ".bit", 118,   1, kCompare},
    {"l3-si_block",      "l3-si_block",          ".bit", 64,    1, kCompare},
    {"l3-si_huff",       "l3-si_huff",           ".bit", 75,    1, kCompare},
    // 318 frames: the first two take their main data from before the stream's start and
    // give no PCM.
    {"l3-sin1k0db",      "l3-sin1k0db",          ".bit", 316,   2, kCompare},
    {"M2L3_compl24",     "M2L3_compl24",         ".bit", 212,   1, kCompare},
    {"M2L3_noise",       "M2L3_noise",           ".bit", 386,   2, kCompare},
    // Joint stereo at 22.05 kHz with intensity positions in long and short blocks.
    {"l3-test45",        "l3-test45",            ".bit", 822,   2, kCompare},
    {"m25_8k_mono",      "extra/m25_8k_mono",    ".mp3", 58,    1, kCompare},
    {"m25_11k_joint",    "extra/m25_11k_joint",  ".mp3", 79,    2, kCompare},
    {"m25_12k_stereo",   "extra/m25_12k_stereo", ".mp3", 86,    2, kCompare},
    {"m2_16k_joint",     "extra/m2_16k_joint",   ".mp3", 114,   2, kCompare},
    {"m1_44k_joint_transients", "extra/m1_44k_joint_transients", ".mp3", 155, 2, kCompare},
    {"m1_44k_joint_320", "extra/m1_44k_joint_320", ".mp3", 155, 2, kCompare},
};
// clang-format on

struct Decoded {
    bool ok = false;
    std::string problem;
    int rate = 0, layer = 0, lsf = 0;
    fixture::Bytes pcm;  // 16-bit stereo
};

// Plays `in` into `out` through the exports and reads the result.
Decoded DecodeThroughExports(const std::string &in, const std::string &out) {
    Decoded d;
    if (!MPEG_Init()) {
        d.problem = "no engine";
        return d;
    }
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(out.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_Open();
    if (const int error = MPEG_LastError(); error != ERR_None) {
        d.problem = "open: error " + std::to_string(error);
        MPEG_Deinit();
        return d;
    }
    d.rate = MPEG_GetFrequency();
    d.layer = MPEG_GetLayer();
    if (MPEG_Play() != 0) {
        d.problem = "play: error " + std::to_string(MPEG_LastError());
        MPEG_Deinit();
        return d;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!MPEG_GetEndOfStream()) {
        if (std::chrono::steady_clock::now() > end) {
            d.problem = "no end of stream within 120 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    MPEG_Stop();
    MPEG_Close();
    MPEG_Deinit();
    if (!d.problem.empty()) return d;
    const auto wav = fixture::CheckWav(out, uint32_t(d.rate));
    if (!wav.ok) {
        d.problem = "WAV file: " + wav.problem;
        return d;
    }
    d.pcm = wav.pcm;
    d.ok = true;
    return d;
}

int16_t Sample(const fixture::Bytes &b, size_t index) {
    return int16_t(uint16_t(b[2 * index] | b[2 * index + 1] << 8));
}

struct Comparison {
    size_t samples = 0;  // per channel, compared
    int maxDiff = 0;
    double rms = 0;
    bool leftEqualsRight = true;
};

// Channels of each frame of a stream, in file order, read from the frame headers.
std::vector<int> FrameChannels(const fixture::Bytes &file) {
    std::vector<int> channels;
    size_t pos = 0;
    while (pos + 4 <= file.size()) {
        const uint32_t w = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                           uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        fixture::FrameParams f;
        f.version = int((w >> 19) & 3);
        f.layer = 4 - int((w >> 17) & 3);
        f.bitrateIndex = int((w >> 12) & 15);
        f.samplingBits = int((w >> 10) & 3);
        f.padding = int((w >> 9) & 1);
        if ((w & 0xFFE00000u) != 0xFFE00000u || f.version == 1 || f.layer == 4 ||
            f.bitrateIndex == 0 || f.bitrateIndex == 15 || f.samplingBits == 3) {
            ++pos;
            continue;
        }
        channels.push_back(((w >> 6) & 3) == 3 ? 1 : 2);
        pos += size_t(fixture::FrameBytes(f));
    }
    return channels;
}

// The decoded stereo PCM against the reference over the decoded length, frame by frame
// (`samplesPerFrame` each) with the reference channels of each frame; a one-channel
// frame is compared with the left channel.
Comparison Compare(const fixture::Bytes &decoded, const fixture::Bytes &reference,
                   const std::vector<int> &frameChannels, size_t samplesPerFrame) {
    Comparison c;
    const size_t frames = decoded.size() / 4;
    double sum = 0;
    size_t count = 0, ref = 0;
    const size_t refSamples = reference.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const size_t frame = i / samplesPerFrame;
        const int channels = frameChannels[std::min(frame, frameChannels.size() - 1)];
        if (ref + size_t(channels) > refSamples) break;
        const int left = Sample(decoded, 2 * i), right = Sample(decoded, 2 * i + 1);
        if (left != right) c.leftEqualsRight = false;
        for (int ch = 0; ch < channels; ++ch) {
            const int got = ch == 0 ? left : right;
            const int diff = std::abs(got - Sample(reference, ref++));
            c.maxDiff = std::max(c.maxDiff, diff);
            sum += double(diff) * diff;
            ++count;
        }
        ++c.samples;
    }
    c.rms = count ? std::sqrt(sum / double(count)) : 0.0;
    return c;
}

TEST(Conformance, StreamsDecodedThroughTheExportsMatchTheirReferences) {
    const std::string root = TARAMIL_VECTORS_DIR;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) GTEST_SKIP() << "no conformance streams at " << root;
    fixture::TempDir dir;

    // Every stream is decoded in this one process after the others: each playback must
    // start from silence, as its reference decoding does, whatever was played before.
    std::cout << "stream               samples    max   rms      check\n";
    for (const ConformanceStream &s : kStreams) {
        SCOPED_TRACE(s.name);
        const std::string in = root + "/" + s.path + s.ext;
        if (stat(in.c_str(), &st) != 0) {
            // The folder is there but a listed stream is not: nothing was checked for it.
            std::cout << std::left << std::setw(20) << s.name << " (missing)\n";
            ADD_FAILURE() << "listed conformance stream missing: " << in;
            continue;
        }
        const Decoded d = DecodeThroughExports(in, dir.Path(std::string(s.name) + ".wav"));
        ASSERT_TRUE(d.ok) << d.problem;

        const size_t decodedSamples = d.pcm.size() / 4;
        const int perFrame = d.layer == 1 ? 384 : (d.layer == 3 && d.rate < 32000) ? 576 : 1152;
        if (s.frames >= 0) {
            EXPECT_EQ(decodedSamples, size_t(s.frames) * size_t(perFrame));
        }

        const fixture::Bytes reference = fixture::ReadFile(root + "/" + s.path + ".pcm");
        const size_t referenceSamples = reference.size() / (2 * size_t(s.channels));
        const bool compare = s.check != kDecodeOnly ||
                             (referenceSamples == decodedSamples && decodedSamples > 0);
        std::ostringstream line;
        line << std::left << std::setw(20) << s.name << std::right << std::setw(8)
             << decodedSamples;
        if (compare) {
            const std::vector<int> channels =
                s.check == kCompareByFrame ? FrameChannels(fixture::ReadFile(in))
                                           : std::vector<int>{s.channels};
            const Comparison c = Compare(d.pcm, reference, channels, size_t(perFrame));
            line << std::setw(7) << c.maxDiff << std::setw(8) << std::fixed
                 << std::setprecision(3) << c.rms << "   "
                 << (s.check == kDecodeOnly ? "base vs reference" : "reference");
            EXPECT_GT(c.samples, 0u);
            EXPECT_LE(c.maxDiff, 2);
            EXPECT_LE(c.rms, 1.0);
            if (s.channels == 1 && s.check == kCompare) {
                EXPECT_TRUE(c.leftEqualsRight);
            }
            ::testing::Test::RecordProperty(std::string(s.name) + "_max", c.maxDiff);
            ::testing::Test::RecordProperty(std::string(s.name) + "_rms",
                                            std::to_string(c.rms));
        } else {
            line << "      -       -   decoded, no reference of that length";
        }
        std::cout << line.str() << "\n";
    }
}

}  // namespace
