// A stream that changes its sampling rate, played into a WAV file: the file keeps the
// rate of the first part and every part after it, converted to that rate, so nothing is
// lost and the file lasts as long as the stream. The first part's samples are exactly
// those of its own decoding.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using namespace std::chrono_literals;
using fixture::Bytes;
using fixture::FrameParams;

struct Part {
    FrameParams frame;
    int count;
    bool loud;  // Layer I frames with a tone, else silence
};

Bytes Build(const std::vector<Part> &parts) {
    Bytes bytes;
    for (const Part &part : parts)
        for (int i = 0; i < part.count; ++i)
            fixture::Append(bytes, part.loud ? fixture::LoudLayer1Frame(part.frame)
                                             : fixture::Frame(part.frame));
    return bytes;
}

// Plays `in` into `out` through the exports, to the end of the stream, `times` times
// from the start (stopping in between); the error after the last.
int PlayToWav(const std::string &in, const std::string &out, int times = 1) {
    EXPECT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(out.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    EXPECT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    for (int i = 0; i < times; ++i) {
        EXPECT_EQ(MPEG_Play(), 0);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        EXPECT_TRUE(MPEG_GetEndOfStream()) << "no end of stream";
        EXPECT_EQ(MPEG_Stop(), 0);
    }
    const int error = MPEG_LastError();
    MPEG_Close();
    MPEG_Deinit();
    return error;
}

TEST(RateChangeToWav, EveryPartIsKeptAtTheFirstPartsRate) {
    const FrameParams layer1_44{3, 1, 12, 0, 0, 0, 0, false};    // 384 samples, 44.1 kHz
    const FrameParams layer1_48{3, 1, 12, 1, 0, 0, 0, false};    // 48 kHz
    const FrameParams layer1_32{3, 1, 12, 2, 0, 0, 0, false};    // 32 kHz
    const FrameParams layer1_16{2, 1, 12, 2, 0, 0, 0, false};    // MPEG-2, 16 kHz
    const FrameParams layer2_32{3, 2, 10, 2, 0, 0, 0, false};    // 1152 samples, 32 kHz
    const FrameParams layer2_16{2, 2, 10, 2, 0, 0, 0, false};    // MPEG-2, 16 kHz
    struct Case {
        const char *name;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"44.1 then 48 kHz", {{layer1_44, 150, true}, {layer1_48, 180, true}}},
        // The same sampling bits, but the last header says MPEG-2: 16 kHz.
        {"32 kHz, last frame MPEG-2", {{layer1_32, 120, true}, {layer1_16, 1, true}}},
        {"32 kHz Layer II, last frame MPEG-2", {{layer2_32, 48, false}, {layer2_16, 1, false}}},
        {"48, 44.1, 48 kHz", {{layer1_48, 60, true}, {layer1_44, 70, true}, {layer1_48, 80, true}}},
    };
    fixture::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string joined = dir.Write("joined.mp1", Build(c.parts));
        const std::string first = dir.Write("first.mp1", Build({c.parts.front()}));
        const std::string joinedWav = dir.Path("joined.wav");
        const std::string firstWav = dir.Path("first.wav");
        EXPECT_EQ(PlayToWav(first, firstWav), ERR_None);
        EXPECT_EQ(PlayToWav(joined, joinedWav), ERR_None);

        const uint32_t rate = uint32_t(fixture::Rate(c.parts.front().frame));
        const auto alone = fixture::CheckWav(firstWav, rate);
        const auto wav = fixture::CheckWav(joinedWav, rate);
        ASSERT_TRUE(alone.ok) << alone.problem;
        ASSERT_TRUE(wav.ok) << wav.problem;

        // As long as the stream: each part's samples at the file's rate.
        double want = 0;
        for (const Part &part : c.parts)
            want += std::ceil(double(part.count) * fixture::SamplesPerFrame(part.frame) * rate /
                              fixture::Rate(part.frame));
        const double frames = wav.dataBytes / 4.0;
        std::printf("[ figures  ] %s: %.0f sample frames at %u Hz, the stream's length is %.0f\n",
                    c.name, frames, rate, want);
        EXPECT_NEAR(frames, want, 4.0 * double(c.parts.size()));

        // The first part as its decoding alone gives it, byte for byte.
        ASSERT_GE(wav.pcm.size(), alone.pcm.size());
        EXPECT_TRUE(std::equal(alone.pcm.begin(), alone.pcm.end(), wav.pcm.begin()));
        // And the parts after it are not silence where the stream is not.
        if (c.parts.back().loud) {
            size_t sounding = 0;
            for (size_t i = alone.pcm.size(); i + 1 < wav.pcm.size(); i += 2)
                sounding += (wav.pcm[i] | wav.pcm[i + 1]) != 0;
            EXPECT_GT(sounding, (wav.pcm.size() - alone.pcm.size()) / 2 / 2);
        }
    }
}

// A stop and a second playback from the start open the file at the first part's rate
// again (not at the rate the stream ended with), and write the same file.
TEST(RateChangeToWav, PlayingAgainAfterAStopWritesTheSameFile) {
    const FrameParams layer1_44{3, 1, 12, 0, 0, 0, 0, false};
    const FrameParams layer1_48{3, 1, 12, 1, 0, 0, 0, false};
    fixture::TempDir dir;
    const std::string joined =
        dir.Write("joined.mp1", Build({{layer1_44, 100, true}, {layer1_48, 100, true}}));
    const std::string once = dir.Path("once.wav");
    const std::string twice = dir.Path("twice.wav");
    EXPECT_EQ(PlayToWav(joined, once, 1), ERR_None);
    EXPECT_EQ(PlayToWav(joined, twice, 2), ERR_None);
    const auto a = fixture::CheckWav(once, 44100);
    const auto b = fixture::CheckWav(twice, 44100);
    ASSERT_TRUE(a.ok) << a.problem;
    ASSERT_TRUE(b.ok) << b.problem;
    EXPECT_EQ(a.pcm, b.pcm);
}

}  // namespace
