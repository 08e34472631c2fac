// Play, pause, resume, stop and seek through the exports, with the playback thread
// writing into a WAV file (OP_WaveFile) or into nothing (OP_None).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fixture::Bytes;
using fixture::FrameParams;

// Layer II stereo at 44.1 kHz, 192 kbit/s, padded every third frame; silence.
const FrameParams kLayer2{3, 2, 10, 0, 0, 0, 0, false};
constexpr int kFrames = 1500;
constexpr uint32_t kFrameBytesOut = 1152 * 4;  // PCM bytes one frame gives

uint32_t FramesMs(uint64_t frames, uint32_t samples = 1152, uint32_t rate = 44100) {
    return uint32_t(frames * samples * 1000 / rate);
}

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class Transport : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        s_dir = new fixture::TempDir;
        s_file = new std::string(s_dir->Write("long.mp2", fixture::Stream(kLayer2, kFrames, 3)));
    }
    static void TearDownTestSuite() {
        delete s_file;
        delete s_dir;
    }

    void SetUp() override {
        m_wav = s_dir->Path("out.wav");
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(s_file->c_str());
        MPEG_SetWAVFilename(m_wav.c_str());
        MPEG_SetOutputMode(GetParam());
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_LastError(), ERR_None);
    }
    void TearDown() override { MPEG_Deinit(); }

    bool WavMode() const { return GetParam() == OP_WaveFile; }

    static fixture::TempDir *s_dir;
    static std::string *s_file;
    std::string m_wav;
};
fixture::TempDir *Transport::s_dir;
std::string *Transport::s_file;

TEST_P(Transport, PlaysToTheNaturalEnd) {
    ASSERT_EQ(MPEG_Play(), 0);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);  // the end does not change the state
    EXPECT_EQ(MPEG_GetPosition(), int(FramesMs(kFrames)));

    const auto start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - start, 500ms);  // the thread has already ended
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    EXPECT_EQ(MPEG_GetPosition(), 0);
    if (WavMode()) {
        const auto wav = fixture::CheckWav(m_wav, 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;
        // Every frame from the first to the last, the partly filled last block included.
        EXPECT_EQ(wav.dataBytes, kFrames * kFrameBytesOut);
    }

    // And again from the start.
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
    EXPECT_EQ(MPEG_Stop(), 0);
    if (WavMode()) {
        EXPECT_EQ(fixture::CheckWav(m_wav, 44100).dataBytes, kFrames * kFrameBytesOut);
    }
}

TEST_P(Transport, StopsWhilePlayingAndWhilePaused) {
    ASSERT_EQ(MPEG_Play(), 0);
    auto start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    if (WavMode()) {
        const auto wav = fixture::CheckWav(m_wav, 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;  // a stop leaves a complete file
        EXPECT_EQ(wav.dataBytes % 16384, 0u);  // whole blocks only
    }

    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(MPEG_Pause());
    EXPECT_EQ(MPEG_GetPlayState(), PS_Paused);
    start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    if (WavMode()) {
        EXPECT_TRUE(fixture::CheckWav(m_wav, 44100).ok);
    }

    // The next playback is not paused: it runs to the end.
    ASSERT_EQ(MPEG_Play(), 0);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    EXPECT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
}

TEST_P(Transport, PauseHoldsThePositionAndResumeGoesOn) {
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(MPEG_Pause());
    EXPECT_FALSE(MPEG_Pause());  // already paused
    std::this_thread::sleep_for(200ms);  // the thread parks after its frame
    const int held = MPEG_GetPosition();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(MPEG_GetPosition(), held);
    EXPECT_FALSE(MPEG_GetEndOfStream() && held < int(FramesMs(kFrames)));

    ASSERT_TRUE(MPEG_Resume());
    EXPECT_FALSE(MPEG_Resume());
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
    EXPECT_EQ(MPEG_GetPosition(), int(FramesMs(kFrames)));
    EXPECT_EQ(MPEG_Stop(), 0);
    if (WavMode()) {
        // A WAV file loses nothing to a pause.
        EXPECT_EQ(fixture::CheckWav(m_wav, 44100).dataBytes, kFrames * kFrameBytesOut);
    }
}

TEST_P(Transport, PlayTwiceIsRefusedWithoutAnError) {
    ASSERT_EQ(MPEG_Play(), 0);
    MPEG_LastError();
    EXPECT_EQ(MPEG_Play(), -1);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Stop(), -1);
}

TEST_P(Transport, SeekRefusals) {
    EXPECT_FALSE(MPEG_Seek(1000));  // no sink before play
    EXPECT_EQ(MPEG_LastError(), ERR_Output);

    ASSERT_EQ(MPEG_Play(), 0);
    const uint32_t length = uint32_t(MPEG_GetLength());
    for (uint32_t ms : {0u, 1u, 26u, length + 30, length + 1000, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ms);
        EXPECT_FALSE(MPEG_Seek(ms));
        EXPECT_EQ(MPEG_LastError(), ERR_None);
    }
    ASSERT_TRUE(MPEG_Pause());
    EXPECT_FALSE(MPEG_Seek(1000));
    EXPECT_EQ(MPEG_LastError(), ERR_Engine);
    ASSERT_TRUE(MPEG_Resume());
    EXPECT_TRUE(MPEG_Seek(1000));
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_P(Transport, SeekAfterTheEndReportsTheFrameAfterTheTarget) {
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
    for (uint32_t target : {700u, 10u, 1400u}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(MPEG_Seek(FramesMs(target) + 1));
        EXPECT_EQ(MPEG_GetPosition(), int(FramesMs(target + 1)));
    }
    EXPECT_EQ(MPEG_Stop(), 0);
}

// A long file with a hole of gigabytes between its frames (a sparse file: the hole
// costs nothing on disk): the length, a seek behind the hole and the position played
// from there.
constexpr int kSparseFront = 4000, kSparseBack = 3000;  // frames on either side of the hole
constexpr uint64_t kSparseHole = 4ull << 30;

TEST(SparseFile, LengthAndSeeksBehindAHoleOfGigabytes) {
    fixture::TempDir dir;
    const std::string path = dir.Path("hole.mp2");
    {
        const fixture::Bytes front = fixture::Stream(kLayer2, kSparseFront, 3);
        const fixture::Bytes back = fixture::Stream(kLayer2, kSparseBack, 3);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(front.data()), std::streamsize(front.size()));
        out.seekp(std::streamoff(front.size() + kSparseHole));
        out.write(reinterpret_cast<const char *>(back.data()), std::streamsize(back.size()));
    }
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(path.c_str());
    MPEG_SetOutputMode(OP_None);
    const auto openStart = Clock::now();
    ASSERT_EQ(MPEG_Open(), 0);
    const int lengthAtOpen = MPEG_GetLength();
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - openStart).count();
    const int exact = int(FramesMs(kSparseFront + kSparseBack));
    // Within 2 % at once (where the system tells the hole apart: elsewhere the hole is
    // read through, and counted as audio until it is).
    EXPECT_NEAR(lengthAtOpen, exact, exact * 0.02);

    // A seek behind the hole right away lands, by estimate while the frames are still
    // being counted.
    ASSERT_EQ(MPEG_Play(), 0);
    const uint32_t target = kSparseFront + 1000;
    auto seekStart = Clock::now();
    const bool early = MPEG_Seek(FramesMs(target) + 1);
    const double earlyMs = std::chrono::duration<double, std::milli>(Clock::now() - seekStart).count();
    EXPECT_TRUE(early);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    // The thread decodes on at full speed without output: by the time the position is
    // read it may have gone a few frames past the target, never before it.
    const auto landedAtTarget = [&] {
        const int position = MPEG_GetPosition();
        EXPECT_GE(position, int(FramesMs(target + 1)));
        EXPECT_LT(position, int(FramesMs(target + 1)) + 5000);
    };
    if (early) landedAtTarget();

    const bool counted = WaitFor([&] { return MPEG_GetLength() == exact; }, 60s);
    const double countedMs = std::chrono::duration<double, std::milli>(Clock::now() - openStart).count();
    EXPECT_TRUE(counted);
    seekStart = Clock::now();
    EXPECT_TRUE(MPEG_Seek(FramesMs(target) + 1));
    const double seekMs = std::chrono::duration<double, std::milli>(Clock::now() - seekStart).count();
    std::printf("length at open %d ms (open %.0f ms), exact %d ms after %.0f ms; seek behind "
                "the hole at once %s in %.1f ms, after the count in %.1f ms\n",
                lengthAtOpen, openMs, exact, countedMs, early ? "landed" : "refused", earlyMs, seekMs);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    landedAtTarget();
    // Playback goes on from there, not from the hole or the start.
    ASSERT_TRUE(WaitFor([&] { return MPEG_GetPosition() > int(FramesMs(target + 1)); }, 10s));
    EXPECT_LE(MPEG_GetPosition(), exact);
    EXPECT_EQ(MPEG_Stop(), 0);
    MPEG_Deinit();
}

INSTANTIATE_TEST_SUITE_P(Modes, Transport, ::testing::Values(int(OP_WaveFile), int(OP_None)),
                         [](const auto &info) {
                             return info.param == OP_WaveFile ? std::string("WaveFile")
                                                              : std::string("None");
                         });

// A seek during playback: the position it reports is the frame that plays next. The
// stream is silent but for one loud Layer I frame right after the target; the thread is
// parked (paused) at a known frame just before the seek comes, so the WAV file must hold
// the frames decoded until the seek, then the loud frame, then the rest of the stream.
// The thread decodes a silent frame in microseconds: when the test's own thread is held
// up long enough for it to reach the target before the pause or the seek, the scenario
// did not happen and is run again.
TEST(TransportSeek, LandsOnTheFrameItReports) {
    fixture::TempDir dir;
    const FrameParams layer1{3, 1, 12, 0, 0, 0, 0, false};  // 384 samples, 44.1 kHz
    constexpr int frames = 3000, target = 2000;
    Bytes bytes;
    for (int i = 0; i < frames; ++i)
        fixture::Append(bytes, i == target + 1 ? fixture::LoudLayer1Frame(layer1)
                                               : fixture::Frame(layer1));
    const std::string in = dir.Write("seek.mp1", bytes);
    const std::string out = dir.Path("seek.wav");

    enum class Run { kChecked, kRaced, kFailed };
    const auto attempt = [&]() -> Run {
        if (!MPEG_Init()) return Run::kFailed;
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        EXPECT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_Play(), 0);
        EXPECT_TRUE(MPEG_Pause());
        int parked = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                const int now = MPEG_GetPosition();
                std::this_thread::sleep_for(100ms);
                return (parked = MPEG_GetPosition()) == now;
            },
            10s));
        const uint32_t parkedFrames = uint32_t(std::llround(parked * 44.1 / 384));
        if (parkedFrames >= uint32_t(target)) {
            MPEG_Stop();
            MPEG_Deinit();
            return Run::kRaced;
        }

        EXPECT_TRUE(MPEG_Resume());
        EXPECT_TRUE(MPEG_Seek(FramesMs(target, 384) + 1));
        // Right after the seek the position is the target's frame plus one; the running
        // thread may have read a few frames more by the time it is asked.
        const int reported = MPEG_GetPosition();
        EXPECT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
        EXPECT_EQ(MPEG_Stop(), 0);
        MPEG_Deinit();

        const auto wav = fixture::CheckWav(out, 44100);
        EXPECT_TRUE(wav.ok) << wav.problem;
        if (!wav.ok) return Run::kFailed;
        const uint32_t decodedFrames = wav.dataBytes / (384 * 4);
        // The first sound is inside the first frame decoded after the seek. Between the
        // resume and the seek the woken thread may have decoded a few frames more than it
        // had when parked; after the seek come exactly the frames after the target.
        size_t first = 0;
        while (first + 1 < wav.pcm.size() && wav.pcm[first] == 0 && wav.pcm[first + 1] == 0)
            first += 2;
        EXPECT_LT(first, wav.pcm.size()) << "no sound at all";
        const uint32_t beforeSeek = uint32_t(first / (384 * 4));
        if (beforeSeek >= uint32_t(target)) return Run::kRaced;
        EXPECT_GE(reported, int(FramesMs(target + 1, 384)));
        EXPECT_LT(reported, int(FramesMs(target + 40, 384)));
        EXPECT_GE(beforeSeek, parkedFrames);
        EXPECT_EQ(decodedFrames, beforeSeek + (frames - target - 1));
        return Run::kChecked;
    };
    Run run = Run::kRaced;
    for (int tries = 0; tries < 10 && run == Run::kRaced; ++tries) run = attempt();
    EXPECT_EQ(run, Run::kChecked) << "the thread reached the target before the seek every time";
}

// A second playback (and the next file) begins afresh: nothing of the sound where the
// last playback ended is carried into the first samples of the next.
TEST(TransportReplay, EveryPlaybackGivesTheSameSamples) {
    fixture::TempDir dir;
    const FrameParams layer1{3, 1, 12, 0, 0, 0, 0, false};
    Bytes bytes;
    for (int i = 0; i < 200; ++i)
        fixture::Append(bytes, i >= 195 ? fixture::LoudLayer1Frame(layer1) : fixture::Frame(layer1));
    const std::string in = dir.Write("replay.mp1", bytes);
    const std::string out = dir.Path("replay.wav");

    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(out.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    std::vector<Bytes> runs;
    for (int run = 0; run < 3; ++run) {
        if (run == 2) {  // the same file opened again
            EXPECT_EQ(MPEG_Close(), 0);
            ASSERT_EQ(MPEG_Open(), 0);
        } else if (run == 0) {
            ASSERT_EQ(MPEG_Open(), 0);
        }
        ASSERT_EQ(MPEG_Play(), 0);
        ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
        EXPECT_EQ(MPEG_Stop(), 0);
        const auto wav = fixture::CheckWav(out, 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;
        EXPECT_EQ(wav.dataBytes, 200u * 384 * 4);
        runs.push_back(wav.pcm);
    }
    MPEG_Deinit();
    EXPECT_TRUE(runs[0] == runs[1]);
    EXPECT_TRUE(runs[0] == runs[2]);
    EXPECT_NE(std::count(runs[0].begin(), runs[0].end(), 0), std::ptrdiff_t(runs[0].size()));
}

// A block size that is not a multiple of one time slot (128 bytes), and one changed
// after the file was opened: every sample still reaches the file, nothing overruns.
TEST(TransportOutput, OddBlockSizesLoseNothing) {
    fixture::TempDir dir;
    const std::string in = dir.Write("odd.mp2", fixture::Stream(kLayer2, 100, 3));
    const std::string out = dir.Path("odd.wav");
    for (unsigned size : {1000u, 77u, 16385u}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        MPEG_SetAudioBuffersize(size);
        ASSERT_EQ(MPEG_Open(), 0);
        MPEG_SetAudioBuffersize(size * 3);  // after the staging block was made
        EXPECT_EQ(MPEG_GetAudioBuffersize(), int(size * 3));
        ASSERT_EQ(MPEG_Play(), 0);
        ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
        EXPECT_EQ(MPEG_Stop(), 0);
        MPEG_Deinit();
        const auto wav = fixture::CheckWav(out, 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;
        EXPECT_EQ(wav.dataBytes, 100 * kFrameBytesOut);
    }
}

// Junk in front of the first frame: the open finds the stream behind it (confirmed by
// the frames that follow) and the output is opened at its rate. A stream beyond the
// open's search range (1 MB of junk) is not played at all.
TEST(TransportOutput, TheOutputRateIsTheStreamsFoundBehindJunk) {
    fixture::TempDir dir;
    const FrameParams mpeg2{2, 2, 8, 2, 0, 0, 0, false};  // Layer II, 16 kHz, 64 kbit/s
    const std::string out = dir.Path("late.wav");
    for (const size_t junk : {size_t(5000), size_t(1) << 21}) {
        SCOPED_TRACE(junk);
        Bytes bytes(junk, 0);
        fixture::Append(bytes, fixture::Stream(mpeg2, 20));
        const std::string in = dir.Write("late.mp2", bytes);
        const bool reachable = junk < (size_t(1) << 20);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_LastError(), reachable ? ERR_None : ERR_Stream);
        ASSERT_EQ(MPEG_Play(), 0);
        ASSERT_TRUE(WaitFor([] { return MPEG_GetEndOfStream(); }, 60s));
        EXPECT_EQ(MPEG_Stop(), 0);
        MPEG_Deinit();
        const auto wav = fixture::CheckWav(out, reachable ? 16000 : 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;
        EXPECT_EQ(wav.dataBytes, reachable ? 20 * kFrameBytesOut : 0u);
    }
}

// 200 random transport calls against a playing file: every call returns well within a
// second and the play state always follows the state table.
TEST(TransportRandom, TwoHundredCallsFollowTheStateTable) {
    fixture::TempDir dir;
    const std::string in = dir.Write("random.mp2", fixture::Stream(kLayer2, 4000, 3));
    const std::string out = dir.Path("random.wav");
    std::mt19937 random(20240611);
    for (int mode : {int(OP_WaveFile), int(OP_None)}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(mode);
        ASSERT_EQ(MPEG_Open(), 0);
        int state = PS_Opened;
        const uint32_t length = uint32_t(MPEG_GetLength());
        auto slowest = Clock::duration::zero();
        const char *slowestName = "";
        const auto begin = Clock::now();

        for (int i = 0; i < 200; ++i) {
            const int which = int(random() % 9);
            const char *name = "";
            const auto start = Clock::now();
            switch (which) {
            case 0:
                name = "Play";
                EXPECT_EQ(MPEG_Play(), state == PS_Opened ? 0 : -1);
                if (state == PS_Opened) state = PS_Playing;
                break;
            case 1:
                name = "Stop";
                EXPECT_EQ(MPEG_Stop(), state >= PS_Playing ? 0 : -1);
                if (state >= PS_Playing) state = PS_Opened;
                break;
            case 2:
                name = "Pause";
                EXPECT_EQ(MPEG_Pause(), state == PS_Playing);
                if (state == PS_Playing) state = PS_Paused;
                break;
            case 3:
                name = "Resume";
                EXPECT_EQ(MPEG_Resume(), state == PS_Paused);
                if (state == PS_Paused) state = PS_Playing;
                break;
            case 4: {
                name = "Seek";
                const bool moved = MPEG_Seek(uint32_t(random() % (length + 2000)));
                if (state != PS_Playing) {
                    EXPECT_FALSE(moved);
                }
                break;
            }
            case 5:
                name = "Close";
                EXPECT_EQ(MPEG_Close(), state >= PS_Opened ? 0 : -1);
                if (state >= PS_Opened) state = PS_Ready;
                break;
            case 6:
                name = "Open";
                EXPECT_EQ(MPEG_Open(), 0);
                if (state == PS_Ready) state = PS_Opened;
                break;
            case 7:
                name = "GetPosition";
                if (state >= PS_Opened) {
                    EXPECT_GE(MPEG_GetPosition(), 0);
                }
                break;
            default:
                name = "GetEndOfStream";
                MPEG_GetEndOfStream();
                break;
            }
            const auto took = Clock::now() - start;
            if (took > slowest) {
                slowest = took;
                slowestName = name;
            }
            EXPECT_LT(took, 1s) << name << " at call " << i;
            ASSERT_EQ(MPEG_GetPlayState(), state) << "after " << name << " at call " << i;
            MPEG_LastError();
        }
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        std::cout << "[ random   ] mode " << mode << ": 200 calls in " << ms(Clock::now() - begin)
                  << " ms, slowest " << slowestName << " " << ms(slowest) << " ms\n";
        ::testing::Test::RecordProperty(mode == OP_WaveFile ? "wavefile_slowest_ms"
                                                            : "none_slowest_ms",
                                        std::to_string(ms(slowest)));
        MPEG_Deinit();
    }
}

}  // namespace
