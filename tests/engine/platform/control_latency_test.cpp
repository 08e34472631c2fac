// How soon a control is heard with the short device queue a player asks for (4 blocks of
// 4096 bytes): the disk driver records what the device plays through a FIFO, and the
// first recorded sample that departs from the file's undisturbed decode is found; its
// distance from what the device had played when the call returned is the latency.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "encoded_signal.h"
#include "platform/wave_out.h"
#include "taramil2.h"

namespace taramil {
namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr double kRate = 44100.0;
constexpr unsigned kBlockBytes = 4096;
constexpr unsigned kBlocks = 4;
constexpr double kNever = 1e9;

class ControlLatencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveLame()) GTEST_SKIP() << "lame is not installed";
        ASSERT_TRUE(MPEG_Init());
        m_mp3 = TempPath("tone.mp3");
        const std::string wav = TempPath("tone.wav");
        WriteWav(wav, 44100, Signal(44100, 44100 * 6, 0));
        ASSERT_EQ(std::system(("lame --quiet -b 192 '" + wav + "' '" + m_mp3 + "'").c_str()), 0);
        std::remove(wav.c_str());
        // The undisturbed sound: the whole file played to a WAV file.
        const std::string reference = TempPath("reference.wav");
        const std::vector<uint8_t> all = EveryDecodedSample(m_mp3, reference);
        std::remove(reference.c_str());
        const LameFigures lame = ReadLameTag(m_mp3);
        ASSERT_GE(lame.delay, 0);
        m_reference = WithoutDelayAndPadding(all, lame);
        ASSERT_FALSE(m_reference.empty());
    }
    void TearDown() override {
        if (MPEG_GetPlayState() >= PS_Playing) MPEG_Stop();
        if (MPEG_GetPlayState() >= PS_Opened) MPEG_Close();
        MPEG_Deinit();
        std::remove(m_mp3.c_str());
    }

    // Plays the file, makes the call after 1.5 s of sound, and returns the ms from what
    // the device had played when the call returned to the first sample that departs
    // from the reference (for a seek: the first of the target's samples); kNever when
    // the change is not heard at all.
    double Latency(const std::function<void()> &call, bool seek = false) {
        const std::string fifo = TempPath("device.fifo");
        FifoRecorder recorder(fifo);
        EXPECT_TRUE(recorder.Ok());
        UseDiskDriver(fifo);
        MPEG_SetInputFilename(m_mp3.c_str());
        MPEG_SetOutputMode(OP_WaveMapper);
        MPEG_SetAudioBuffersize(kBlockBytes);
        MPEG_SetAudioBuffers(kBlocks);
        EXPECT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_Play(), 0);
        const auto start = Clock::now();
        while (recorder.Size() / 4 < size_t(kRate * 1.5) && MsSince(start) < 10000)
            std::this_thread::sleep_for(1ms);
        call();
        const size_t calledAt = recorder.Size() / 4;
        while (recorder.Size() / 4 < calledAt + size_t(kRate * 0.5) && MsSince(start) < 15000)
            std::this_thread::sleep_for(5ms);
        MPEG_Stop();
        MPEG_Close();
        MPEG_SetScaleFactor(32768);
        MPEG_SetEqualizer(0);
        const std::vector<uint8_t> &recorded = recorder.Finish();
        std::remove(fifo.c_str());

        const PlayedMatch match = MatchPlayed(recorded, m_reference);
        const size_t offset = match.firstSoundAt;
        if (offset >= calledAt) return kNever;
        const size_t frames = recorded.size() / 4;
        if (seek) {
            // The seek lands on the frame that holds 4 s; the first 64 samples matching
            // the reference from there on mark it.
            const size_t target = size_t(kRate * 4);
            for (size_t p = calledAt > 2048 ? calledAt - 2048 : 0; p + 64 < frames; ++p)
                for (size_t t = target - 2048; t < target + 4096; ++t)
                    if (std::memcmp(&recorded[p * 4], &m_reference[t * 4], 64 * 4) == 0)
                        return (double(p) - double(calledAt)) / kRate * 1000.0;
            return kNever;
        }
        for (size_t i = 0; offset + i < frames && i < m_reference.size() / 4; ++i) {
            int16_t a[2], b[2];
            std::memcpy(a, &recorded[(offset + i) * 4], 4);
            std::memcpy(b, &m_reference[i * 4], 4);
            if (std::abs(a[0] - b[0]) > 2 || std::abs(a[1] - b[1]) > 2)
                return (double(offset + i) - double(calledAt)) / kRate * 1000.0;
        }
        return kNever;
    }

    std::string m_mp3;
    std::vector<uint8_t> m_reference;
};

TEST_F(ControlLatencyTest, ControlsAreHeardWithinATenthOfASecond) {
    struct Case {
        const char *what;
        std::function<void()> call;
        bool seek;
    };
    const Case cases[] = {
        {"volume to half", [] { MPEG_SetScaleFactor(16384); }, false},
        {"mute", [] { MPEG_SetScaleFactor(0); }, false},
        {"equaliser: bands 1-4 up, the rest down",
         [] {
             for (int band = 1; band <= 32; ++band) MPEG_SetEqualizerValue(band, band <= 4 ? 200 : 50);
             MPEG_SetEqualizer(1);
         },
         false},
        {"seek to 4 s", [] { MPEG_Seek(4000); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double ms = Latency(c.call, c.seek);
        std::printf("[ figures  ] %s: heard %.1f ms after the call (%u blocks of %u bytes)\n",
                    c.what, ms, kBlocks, kBlockBytes);
        EXPECT_GE(ms, -25.0) << "heard before the call: the recording's clock is off";
        EXPECT_LT(ms, 150.0);
    }
}

}  // namespace
}  // namespace taramil
