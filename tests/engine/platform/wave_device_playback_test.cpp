// Playing files on the sound device through the exports, the way a host does, with SDL's
// disk driver recording what the device played (and the dummy driver where only timing
// matters). The engine's WAV output for the same file is the reference for the samples.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "audio_test_support.h"
#include "../input/mpeg_fixture.h"
#include "input/frame_header.h"
#include "platform/wave_out.h"
#include "taramil2.h"

namespace taramil {
namespace {

using namespace std::chrono_literals;
using test::MsSince;

const std::string kVectors = TARAMIL_VECTORS_DIR;

// The frames of an MPEG-1 Layer II stream, each as its bytes.
std::vector<std::vector<uint8_t>> Layer2Frames(const std::string &name) {
    const std::vector<uint8_t> bytes = test::ReadAll(kVectors + "/" + name + ".bit");
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const uint32_t word = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                              uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (!IsValidHeader(word) || ((word >> 19) & 3u) != 3 || ((word >> 17) & 3u) != 2) break;
        const uint32_t kbps = BitrateTable[0][1][(word >> 12) & 15u];
        const uint32_t rate = FrequencyTable[(word >> 10) & 3u];
        const size_t length = 144000u * kbps / rate + ((word >> 9) & 1u);
        if (kbps == 0 || at + length > bytes.size()) break;
        frames.emplace_back(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at + length));
        at += length;
    }
    return frames;
}

// A file of `count` frames of a stream, starting over at its first frame when it runs out.
struct Piece {
    const char *stream;
    size_t count;
};
void BuildFile(const std::string &path, std::initializer_list<Piece> pieces,
               size_t leadingZeros = 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<char> zeros(leadingZeros, 0);
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    for (const Piece &piece : pieces) {
        const auto frames = Layer2Frames(piece.stream);
        ASSERT_FALSE(frames.empty()) << piece.stream;
        for (size_t i = 0; i < piece.count; ++i) {
            const auto &frame = frames[i % frames.size()];
            out.write(reinterpret_cast<const char *>(frame.data()),
                      static_cast<std::streamsize>(frame.size()));
        }
    }
}

constexpr size_t kWavHeaderBytes = 46;
constexpr double kRate = 44100.0;
constexpr double kBlockMs = 16384 / 4 / kRate * 1000.0;  // one default block: 92.9 ms

// Calls of the block-played callback.
std::atomic<int> CallbackCalls{0};
std::atomic<bool> CallbackArgumentsRight{true};
std::atomic<std::thread::id> CallbackThread{};
std::atomic<bool> CallbackOnOneThread{true};

void CountBlock(void *block, int *bits, int *channels, unsigned *frequency, unsigned *size) {
    if (!block || *bits != 16 || *channels != 2 || *frequency != 44100 || *size != 16384) {
        CallbackArgumentsRight = false;
    }
    std::thread::id none{};
    if (!CallbackThread.compare_exchange_strong(none, std::this_thread::get_id()) &&
        none != std::this_thread::get_id()) {
        CallbackOnOneThread = false;
    }
    ++CallbackCalls;
}

class WaveDevicePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kVectors)) GTEST_SKIP() << "no conformance streams";
        test::UseDummyDriver();
        platform::WaveOutTakeQueuePeak();
        ASSERT_TRUE(MPEG_Init());
    }
    void TearDown() override {
        if (MPEG_GetPlayState() >= PS_Playing) MPEG_Stop();
        if (MPEG_GetPlayState() >= PS_Opened) MPEG_Close();
        MPEG_Deinit();
        EXPECT_EQ(platform::WaveOutOpenDevices(), 0u) << "a device was left open";
        if (!std::getenv("TARAMIL_KEEP_TEST_FILES")) {
            for (const std::string &file : files_) std::remove(file.c_str());
        }
    }
    std::string Temp(const std::string &name) {
        files_.push_back(test::TempPath(name));
        return files_.back();
    }
    void OpenFile(const std::string &path, int mode, int expectedError = ERR_None) {
        input_ = path;
        MPEG_SetInputFilename(input_.c_str());
        MPEG_SetOutputMode(mode);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_LastError(), expectedError);
    }
    // The PCM the engine writes into a WAV file for `path`. The synthesis filterbank keeps
    // its history and its ring position from one playback to the next: the first 512
    // samples of a playback depend on what was played before, and the rounding of every
    // sample may differ by one unit with the ring position. So a reference and the
    // playback compared with it are each preceded by the same playback, and the files
    // hold a multiple of 4 Layer II frames (36 time slots each: a multiple of the 16
    // ring positions).
    std::vector<uint8_t> DecodeToWav(const std::string &path, int openError = ERR_None) {
        wav_ = Temp("reference.wav");
        MPEG_SetWAVFilename(wav_.c_str());
        OpenFile(path, OP_WaveFile, openError);
        EXPECT_EQ(MPEG_Play(), 0);
        while (!MPEG_GetEndOfStream()) std::this_thread::sleep_for(2ms);
        MPEG_Stop();
        MPEG_Close();
        std::vector<uint8_t> pcm = test::ReadAll(wav_);
        EXPECT_GT(pcm.size(), kWavHeaderBytes);
        pcm.erase(pcm.begin(), pcm.begin() + static_cast<long>(kWavHeaderBytes));
        return pcm;
    }
    // Waits for the end of the stream; the milliseconds it took, or -1 past `limit`.
    static double WaitForEnd(test::Clock::time_point start, std::chrono::milliseconds limit) {
        while (!MPEG_GetEndOfStream()) {
            if (MsSince(start) > limit.count()) return -1;
            std::this_thread::sleep_for(1ms);
        }
        return MsSince(start);
    }

    std::string input_;
    std::string wav_;
    std::vector<std::string> files_;
};

TEST_F(WaveDevicePlaybackTest, NoSoundDeviceMeansNoPlayback) {
    const std::string file = Temp("short.mp2");
    BuildFile(file, {{"l2-fl11", 10}});
    test::UseMissingDriver();
    OpenFile(file, OP_WaveMapper);
    const auto start = test::Clock::now();
    EXPECT_EQ(MPEG_Play(), -1);
    EXPECT_LT(MsSince(start), 1000.0);
    EXPECT_EQ(MPEG_LastError(), ERR_Output);  // a device that cannot be opened is output
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
}

// The device plays exactly the samples of the WAV file, in order, without a gap or a
// repeat; a pause inserts silence and loses nothing.
TEST_F(WaveDevicePlaybackTest, DevicePlaysExactlyTheWavSamples) {
    const std::string file = Temp("two-cycles.mp2");
    BuildFile(file, {{"l2-fl11", 100}});  // 2.61 s
    DecodeToWav(file);
    const std::vector<uint8_t> expected = DecodeToWav(file);
    ASSERT_EQ(expected.size(), 100u * 1152 * 4);

    for (bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "with a pause" : "straight through");
        const std::string played = Temp(pause ? "paused.raw" : "played.raw");
        test::UseDiskDriver(played);
        OpenFile(file, OP_WaveMapper);
        const auto start = test::Clock::now();
        ASSERT_EQ(MPEG_Play(), 0);
        size_t playedAtPause = 0;  // frames the disk driver had written at the pause
        if (pause) {
            std::this_thread::sleep_for(900ms);
            playedAtPause = std::filesystem::file_size(played) / 4;
            ASSERT_TRUE(MPEG_Pause());
            std::this_thread::sleep_for(500ms);
            ASSERT_TRUE(MPEG_Resume());
        }
        ASSERT_GT(WaitForEnd(start, 10s), 0) << "no end of stream";
        ASSERT_EQ(MPEG_Stop(), 0);
        MPEG_Close();

        const std::vector<uint8_t> audio = test::ReadAll(played);
        const test::PlayedMatch match = test::MatchPlayed(audio, expected);
        EXPECT_TRUE(match.complete) << "matched " << match.matchedFrames << " of "
                                    << expected.size() / 4 << " frames, stopped at played frame "
                                    << match.stoppedAt;
        EXPECT_EQ(match.gaps, pause ? 1 : 0);
        if (pause && match.gaps == 1) {
            // The device went silent within one block of the pause. The disk driver writes
            // each buffer as it plays it, so the file's size tells how far it had got (less
            // what still sits in the file's write buffer).
            const double lateMs = (double(match.firstGapAt) - double(playedAtPause)) / kRate * 1000;
            std::printf("[ figures  ] pause silenced the device %.1f ms after the call\n", lateMs);
            EXPECT_LT(lateMs, kBlockMs);
            EXPECT_GE(lateMs, 0.0);
        }
    }
}

// A seek cuts the queued audio at once, and playback goes on from the seek target.
TEST_F(WaveDevicePlaybackTest, SeekCutsTheQueueAndContinuesFromTheTarget) {
    const std::string file = Temp("four-cycles.mp2");
    BuildFile(file, {{"l2-fl11", 196}});  // 5.12 s
    DecodeToWav(file);
    const std::vector<uint8_t> expected = DecodeToWav(file);
    const std::string played = Temp("seek.raw");
    test::UseDiskDriver(played);
    OpenFile(file, OP_WaveMapper);

    const auto start = test::Clock::now();
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(1000ms);
    const auto seekCall = test::Clock::now();
    ASSERT_TRUE(MPEG_Seek(3500));
    const double seekMs = MsSince(seekCall);
    // The disk driver writes each buffer as it plays it: the file's size is how far the
    // device had got when the seek returned.
    const size_t playedAtSeek = std::filesystem::file_size(played) / 4;
    ASSERT_GT(WaitForEnd(start, 10s), 0) << "no end of stream";
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();

    const std::vector<uint8_t> audio = test::ReadAll(played);
    // Before the seek: the file from its start, up to about when the seek returned
    // (without the cut it would run on by the whole queue, about 1.1 s).
    const test::PlayedMatch before = test::MatchPlayed(audio, expected);
    ASSERT_FALSE(before.complete);
    const double heardAfterMs = (double(before.stoppedAt) - double(playedAtSeek)) / kRate * 1000;
    std::printf("[ figures  ] seek took %.1f ms; audio before it ended %.1f ms after the "
                "seek returned\n",
                seekMs, heardAfterMs);
    // The seek never waits for the device: the playback thread waits for a free device
    // slot outside the stream lock the seek takes.
    EXPECT_LT(seekMs, 50.0);
    // Within a few buffers of the device and of the file's own write buffer (more under a
    // sanitizer on a loaded machine); without the cut it would have gone on for the whole
    // queue, about 1.1 s.
    EXPECT_LT(heardAfterMs, 200.0);
    EXPECT_GT(heardAfterMs, -25.0);

    // After it: at most one block of samples staged before the seek, then the file from
    // the frame of the target. The synthesis history of the old position shapes the
    // first 512 samples, and the ring position is another than in the reference, which
    // may change the rounding of a sample by one unit.
    const size_t targetFrame = 3500 * 44100 / 1000 / 1152;  // 133
    const size_t settle = 4096 + 512;
    const size_t probe = before.stoppedAt + settle;
    ASSERT_LT(probe + 64, audio.size() / 4);
    // The file repeats every 49 frames, so the search stays near the target.
    size_t foundAt = SIZE_MAX;
    const size_t from = (targetFrame - 4) * 1152 + settle - 4096;
    for (size_t e = from; e < from + 8 * 1152 + 4096 && foundAt == SIZE_MAX; ++e) {
        bool same = true;
        for (size_t k = 0; k < 64 && same; ++k) {
            same = test::SameFrame(test::FrameAt(audio, probe + k),
                                   test::FrameAt(expected, e + k), 1);
        }
        if (same) foundAt = e;
    }
    ASSERT_NE(foundAt, SIZE_MAX) << "the audio after the seek is not from the target";
    const double resumedFromFrame = double(foundAt - settle) / 1152.0;
    EXPECT_NEAR(resumedFromFrame, double(targetFrame), 4.0);
    const test::PlayedMatch after = test::MatchPlayed(audio, expected, probe, foundAt, 1);
    EXPECT_TRUE(after.complete) << "after the seek: matched " << after.matchedFrames;
    EXPECT_EQ(after.gaps, 0);
}

// A file shorter than the device's queue is read to its end at once, and the thread
// waits for the queue to play out. A seek then cuts the queue and must send the thread
// back to reading from the target, not let the emptied queue count as the end.
TEST_F(WaveDevicePlaybackTest, ASeekWhileTheEndPlaysOutPlaysOnFromTheTarget) {
    const std::string file = Temp("short.mp2");
    BuildFile(file, {{"l2-fl11", 40}});  // 1045 ms; the queue holds 1114 ms
    DecodeToWav(file);
    const std::vector<uint8_t> expected = DecodeToWav(file);
    const std::string played = Temp("short-seek.raw");
    test::UseDiskDriver(played);
    OpenFile(file, OP_WaveMapper);

    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(300ms);  // everything decoded and queued long since
    ASSERT_FALSE(MPEG_GetEndOfStream());
    const auto seekCall = test::Clock::now();
    ASSERT_TRUE(MPEG_Seek(200));
    const double ms = WaitForEnd(seekCall, 10s);
    ASSERT_GT(ms, 0) << "no end of stream";
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();
    std::printf("[ figures  ] the 845 ms after the target played in %.0f ms\n", ms);
    // Played in real time from the target on, give or take the block staged at the seek.
    EXPECT_GT(ms, 845.0 - 150);
    EXPECT_LT(ms, 845.0 + 2000);

    // The device heard the file from the target's frame on, to its end.
    const std::vector<uint8_t> audio = test::ReadAll(played);
    const size_t targetSample = 200 * 44100 / 1000 / 1152 * 1152;  // frame 7
    const size_t tail = 20 * 1152;  // the last 20 frames, past the synthesis settling
    const size_t fromExpected = expected.size() / 4 - tail;
    ASSERT_GT(fromExpected, targetSample);
    bool found = false;
    for (size_t at = 0; at + tail <= audio.size() / 4 && !found; ++at) {
        if (!test::SameFrame(test::FrameAt(audio, at), test::FrameAt(expected, fromExpected), 1))
            continue;
        found = true;
        for (size_t k = 0; k < tail && found; k += 37)
            found = test::SameFrame(test::FrameAt(audio, at + k),
                                    test::FrameAt(expected, fromExpected + k), 1);
    }
    EXPECT_TRUE(found) << "the end of the file was not played after the seek";
}

// Real-time pacing: a 10-second file reaches its end in about 10 seconds, right after
// the device has played its last sample, with the load in 0..91 and the block-played
// callback on one thread that is not the host's.
TEST_F(WaveDevicePlaybackTest, TenSecondsTakeTenSeconds) {
    const std::string file = Temp("ten-seconds.mp2");
    BuildFile(file, {{"l2-fl11", 383}});  // 383 x 1152 / 44100 = 10.005 s
    const std::string played = Temp("ten-seconds.raw");
    test::UseDiskDriver(played);
    CallbackCalls = 0;
    CallbackArgumentsRight = true;
    CallbackThread = std::thread::id{};
    CallbackOnOneThread = true;
    MPEG_SetCallback(0, 1, &CountBlock);
    OpenFile(file, OP_WaveMapper);

    const auto start = test::Clock::now();
    ASSERT_EQ(MPEG_Play(), 0);
    int lowest = 1000, highest = -1000;
    // What the device has played, from the size of the disk driver's file: it keeps
    // time with a sleep per buffer, which runs late on a busy machine.
    std::vector<std::pair<double, uintmax_t>> progress;
    double seconds = 0;
    while (MsSince(start) < 15000) {
        const double now = MsSince(start);
        progress.emplace_back(now, std::filesystem::file_size(played));
        if (seconds == 0) {
            if (MPEG_GetEndOfStream()) {
                seconds = now / 1000;
            } else {
                const int load = MPEG_GetAudioBufferLoad();
                lowest = std::min(lowest, load);
                highest = std::max(highest, load);
            }
        } else if (now > seconds * 1000 + 150) {
            break;  // long enough for the device to have written its last buffers
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(seconds, 0) << "no end of stream";
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();

    const std::vector<uint8_t> audio = test::ReadAll(played);
    size_t soundEnd = audio.size() / 4;
    while (soundEnd > 0 && test::FrameAt(audio, soundEnd - 1) == 0) --soundEnd;
    double lastSampleAt = 0, oneSecondAt = 0;
    uintmax_t oneSecondBytes = 0;
    for (const auto &[ms, bytes] : progress) {
        if (oneSecondAt == 0 && ms >= 1000) {
            oneSecondAt = ms;
            oneSecondBytes = bytes;
        }
        if (bytes >= soundEnd * 4) {
            lastSampleAt = ms / 1000;
            break;
        }
    }
    ASSERT_GT(lastSampleAt, 0) << "the device never wrote the last sample";
    const double deviceRate =
        double(soundEnd * 4 - oneSecondBytes) / 4 / (lastSampleAt - oneSecondAt / 1000);
    std::printf("[ figures  ] 10.005 s of audio reached its end after %.3f s, %.0f ms after "
                "the device played its last sample; device clock %.1f%% of real time; "
                "load %d..%d; %d callbacks; at most %u blocks queued\n",
                seconds, (seconds - lastSampleAt) * 1000, deviceRate / 441, lowest, highest,
                CallbackCalls.load(), platform::WaveOutTakeQueuePeak());
    // The end comes with the drain's next look after the last block has played (the
    // device hands a block back as it takes its last bytes, one buffer before the file
    // has them).
    EXPECT_GT(seconds - lastSampleAt, -0.05);
    EXPECT_LT(seconds - lastSampleAt, 0.2);
    if (std::abs(deviceRate / 44100 - 1) < 0.02) {
        EXPECT_NEAR(seconds, 10.0, 0.5);
    } else {
        std::printf("[ figures  ] the device's own clock is off; wall time not checked\n");
    }
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 91);
    EXPECT_GE(highest, 80);  // the queue does fill up
    EXPECT_GT(CallbackCalls.load(), 90);
    EXPECT_TRUE(CallbackArgumentsRight.load());
    EXPECT_TRUE(CallbackOnOneThread.load());
    EXPECT_NE(CallbackThread.load(), std::this_thread::get_id());
}

TEST_F(WaveDevicePlaybackTest, TwoAudioBuffersQueueTwoBlocksAtMost) {
    const std::string file = Temp("one-cycle.mp2");
    BuildFile(file, {{"l2-fl11", 49}});
    MPEG_SetAudioBuffers(2);
    OpenFile(file, OP_WaveMapper);
    platform::WaveOutTakeQueuePeak();
    ASSERT_EQ(MPEG_Play(), 0);
    std::set<int> loads;
    while (!MPEG_GetEndOfStream()) {
        loads.insert(MPEG_GetAudioBufferLoad());
        std::this_thread::sleep_for(5ms);
    }
    const uint32_t peak = platform::WaveOutTakeQueuePeak();
    std::printf("[ figures  ] audioBuffers 2: at most %u blocks queued\n", peak);
    EXPECT_EQ(peak, 2u);
    for (int load : loads) EXPECT_TRUE(load == 0 || load == 50) << load;
}

// The player's gap between two tracks: MPEG_Stop after the end of the stream, then
// Close, Open and Play of the next file, on the dummy and the disk drivers. The figures
// are printed; only a hang bound is checked.
TEST_F(WaveDevicePlaybackTest, TrackChangeFigures) {
    const std::string file = Temp("short.mp2");
    BuildFile(file, {{"l2-fl11", 8}});  // 209 ms
    for (const char *driver : {"dummy", "disk"}) {
        SCOPED_TRACE(driver);
        const std::string played = Temp(std::string("track-change-") + driver + ".raw");
        if (std::string(driver) == "disk") test::UseDiskDriver(played);
        else test::UseDummyDriver();
        double worst[4] = {};  // Stop, Close, Open, Play in ms
        for (int track = 0; track < 4; ++track) {
            OpenFile(file, OP_WaveMapper);
            auto start = test::Clock::now();
            ASSERT_EQ(MPEG_Play(), 0);
            const double playMs = MsSince(start);
            ASSERT_GT(WaitForEnd(test::Clock::now(), 5s), 0) << "no end of stream";
            start = test::Clock::now();
            ASSERT_EQ(MPEG_Stop(), 0);
            const double stopMs = MsSince(start);
            start = test::Clock::now();
            ASSERT_EQ(MPEG_Close(), 0);
            const double closeMs = MsSince(start);
            start = test::Clock::now();
            OpenFile(file, OP_WaveMapper);
            const double openMs = MsSince(start);
            ASSERT_EQ(MPEG_Close(), 0);
            const double figures[4] = {stopMs, closeMs, openMs, playMs};
            for (int i = 0; i < 4; ++i) worst[i] = std::max(worst[i], figures[i]);
        }
        std::printf("[ figures  ] track change on the %s driver, slowest of 4: MPEG_Stop after "
                    "the end %.1f ms, Close %.1f ms, Open %.1f ms, MPEG_Play %.1f ms\n",
                    driver, worst[0], worst[1], worst[2], worst[3]);
        for (double ms : worst) EXPECT_LT(ms, 1000.0);
    }
}

// MPEG_Stop returns promptly while playing and while paused, and leaves no device open.
TEST_F(WaveDevicePlaybackTest, StopIsPrompt) {
    const std::string file = Temp("two-cycles.mp2");
    BuildFile(file, {{"l2-fl11", 100}});
    OpenFile(file, OP_WaveMapper);
    double worst[2] = {0, 0};
    for (int round = 0; round < 6; ++round) {
        const bool paused = round % 2 == 1;
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * round));
        if (paused) {
            ASSERT_TRUE(MPEG_Pause());
            std::this_thread::sleep_for(250ms);
        }
        const auto start = test::Clock::now();
        ASSERT_EQ(MPEG_Stop(), 0);
        const double ms = MsSince(start);
        worst[paused] = std::max(worst[paused], ms);
        EXPECT_LT(ms, 200.0) << (paused ? "paused" : "playing");
        EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
        EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
    }
    std::printf("[ figures  ] MPEG_Stop took at most %.1f ms playing, %.1f ms paused\n",
                worst[0], worst[1]);
}

// The playback thread sleeps until something is due: while a file plays it wakes about
// once per block the device hands back (not also whenever a timed wait runs out), and
// while paused hardly at all. Wake-ups are counted as the thread's voluntary context
// switches; the callback names the thread.
std::atomic<pid_t> PlaybackThreadId{0};
void NoteThreadAndCount(void *, int *, int *, unsigned *, unsigned *) {
    PlaybackThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    ++CallbackCalls;
}

long VoluntarySwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

TEST_F(WaveDevicePlaybackTest, ThePlaybackThreadWakesOncePerBlockAndRestsWhilePaused) {
    const std::string file = Temp("wake-ups.mp2");
    BuildFile(file, {{"l2-fl11", 300}});  // 7.8 s
    CallbackCalls = 0;
    PlaybackThreadId = 0;
    MPEG_SetCallback(0, 1, &NoteThreadAndCount);
    OpenFile(file, OP_WaveMapper);
    ASSERT_EQ(MPEG_Play(), 0);
    // A second in, the queue is full and each finished block makes room for one more.
    std::this_thread::sleep_for(1200ms);
    const pid_t thread = PlaybackThreadId.load();
    ASSERT_NE(thread, 0) << "no block played";

    const long switchesBefore = VoluntarySwitches(thread);
    const int blocksBefore = CallbackCalls.load();
    std::this_thread::sleep_for(2500ms);
    const long playingWakes = VoluntarySwitches(thread) - switchesBefore;
    const int blocks = CallbackCalls.load() - blocksBefore;

    ASSERT_TRUE(MPEG_Pause());
    std::this_thread::sleep_for(300ms);  // the frame in hand is finished and the thread parks
    const long pausedBefore = VoluntarySwitches(thread);
    std::this_thread::sleep_for(2500ms);
    const long pausedWakes = VoluntarySwitches(thread) - pausedBefore;
    ASSERT_TRUE(MPEG_Resume());
    const int blocksAtResume = CallbackCalls.load();
    std::this_thread::sleep_for(500ms);
    std::printf("[ figures  ] over 2.5 s: %ld wake-ups for %d blocks played; paused: %ld\n",
                playingWakes, blocks, pausedWakes);

    EXPECT_GE(blocks, 20);  // 2.5 s of 92.9 ms blocks: 27
    EXPECT_LE(playingWakes, blocks * 3 / 2 + 3);
    EXPECT_LE(pausedWakes, 4);
    EXPECT_GT(CallbackCalls.load(), blocksAtResume) << "playback went on after the resume";
    MPEG_SetCallback(0, 0, nullptr);
}

// A stream whose first frame lies behind 5000 bytes of junk: the open finds it (the
// frames after it confirm it) and the device is opened at its rate, not at the rate the
// engine had from the file before.
TEST_F(WaveDevicePlaybackTest, AStreamBehindJunkOpensTheDeviceAtItsRate) {
    const std::string file = Temp("late-32k.mp2");
    BuildFile(file, {{"l2-fl10", 48}}, 5000);  // 1.73 s at 32 kHz
    DecodeToWav(file);
    const std::vector<uint8_t> expected = DecodeToWav(file);
    ASSERT_EQ(expected.size(), 48u * 1152 * 4);
    // The frame header outlives a file: opening a 44.1 kHz file first leaves 44100 Hz in
    // it; the open of the next file finds its stream behind the junk and takes its rate.
    const std::string other = Temp("44k.mp2");
    BuildFile(other, {{"l2-fl11", 4}});
    OpenFile(other, OP_WaveMapper);
    MPEG_Close();

    const std::string played = Temp("late-32k.raw");
    test::UseDiskDriver(played);
    OpenFile(file, OP_WaveMapper);
    const auto start = test::Clock::now();
    ASSERT_EQ(MPEG_Play(), 0);
    const uint32_t firstRate = platform::WaveOutLastRate();
    const double ms = WaitForEnd(start, 10s);
    ASSERT_GT(ms, 0) << "no end of stream";
    EXPECT_EQ(MPEG_GetFrequency(), 32000);
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();

    EXPECT_EQ(firstRate, 32000u);
    EXPECT_EQ(platform::WaveOutLastRate(), 32000u);
    const test::PlayedMatch match = test::MatchPlayed(test::ReadAll(played), expected);
    EXPECT_TRUE(match.complete) << "matched " << match.matchedFrames;
    EXPECT_EQ(match.gaps, 0);
    std::printf("[ figures  ] device opened at %u Hz; 1728 ms of audio reached its end after "
                "%.0f ms\n",
                firstRate, ms);
    // Played in real time at 32 kHz (at 44.1 kHz it would take 1254 ms), plus the open's
    // settling sleep and the drain's last look. The rates read above show a device opened
    // too slow; the upper bound only catches a stall, and leaves room for a busy machine.
    EXPECT_GT(ms, 1728.0 - 100);
    EXPECT_LT(ms, 1728.0 + 2000);
}

// Files of two rates joined into one: the device plays the 44.1 kHz part out, is opened
// again at 32 kHz and plays the rest.
TEST_F(WaveDevicePlaybackTest, ARateChangeMidFileReopensTheDeviceAfterTheQueuePlayed) {
    const std::string second = Temp("part-32k.mp2");
    const std::string joined = Temp("joined.mp2");
    BuildFile(second, {{"l2-fl10", 28}});
    BuildFile(joined, {{"l2-fl11", 40}, {"l2-fl10", 28}});  // 1.045 s at 44.1 kHz, then
                                                            // 1.008 s at 32 kHz
    const std::vector<uint8_t> secondPcm = DecodeToWav(second);

    const std::string played = Temp("joined.raw");
    test::UseDiskDriver(played);
    OpenFile(joined, OP_WaveMapper);
    const auto start = test::Clock::now();
    ASSERT_EQ(MPEG_Play(), 0);
    const uint32_t firstRate = platform::WaveOutLastRate();
    const double ms = WaitForEnd(start, 10s);
    ASSERT_GT(ms, 0) << "no end of stream";
    EXPECT_EQ(MPEG_GetFrequency(), 32000);
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();

    EXPECT_EQ(firstRate, 44100u);
    EXPECT_EQ(platform::WaveOutLastRate(), 32000u);
    // The disk driver starts its file anew with each device: what the second device
    // played is the 32 kHz part, all of it and nothing of the 44.1 kHz part (whose last
    // staged samples went to the first device before it closed).
    const std::vector<uint8_t> audio = test::ReadAll(played);
    size_t sounding = 0;
    for (size_t f = 0; f < audio.size() / 4; ++f) sounding += test::FrameAt(audio, f) != 0;
    EXPECT_GT(sounding, secondPcm.size() / 4 * 98 / 100);
    EXPECT_LE(sounding, secondPcm.size() / 4);
    std::printf("[ figures  ] joined 44.1 + 32 kHz file: device %u Hz, then %u Hz; "
                "2053 ms of audio reached its end after %.0f ms\n",
                firstRate, platform::WaveOutLastRate(), ms);
    EXPECT_GT(ms, 2053.0 - 150);
}

// While the first device of a joined file plays out before the second opens (about a
// second here), the host is not held up: a seek returns at once and cuts its queue, a
// pause reaches the device that plays, and after the resume the file plays to its end.
TEST_F(WaveDevicePlaybackTest, SeekAndPauseWhileTheRateChangesAnswerAtOnce) {
    const std::string joined = Temp("joined.mp2");
    BuildFile(joined, {{"l2-fl11", 40}, {"l2-fl10", 28}});  // 1.045 s at 44.1 kHz, then
                                                            // 1.008 s at 32 kHz
    const std::string played = Temp("joined-seek.raw");
    test::UseDiskDriver(played);
    OpenFile(joined, OP_WaveMapper);
    ASSERT_EQ(MPEG_Play(), 0);
    // The whole 44.1 kHz part is queued at once; the thread now waits for it to play out.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(platform::WaveOutLastRate(), 44100u);
    const auto seekCall = test::Clock::now();
    EXPECT_TRUE(MPEG_Seek(200));
    const double seekMs = MsSince(seekCall);
    ASSERT_TRUE(MPEG_Pause());
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(MPEG_Resume());
    const double ms = WaitForEnd(seekCall, 10s);
    std::printf("[ figures  ] seek during the change of rate took %.1f ms; the end came "
                "%.0f ms after it\n", seekMs, ms);
    EXPECT_LT(seekMs, 400.0) << "the seek waited for the first device to play out";
    ASSERT_GT(ms, 0) << "no end of stream";
    EXPECT_EQ(platform::WaveOutLastRate(), 32000u);
    ASSERT_EQ(MPEG_Stop(), 0);
    MPEG_Close();
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
}

// Random transport calls on the device: no hang, no crash, nothing left open.
TEST_F(WaveDevicePlaybackTest, RandomTransportStress) {
    const std::string file = Temp("stress.mp2");
    BuildFile(file, {{"l2-fl11", 100}});
    OpenFile(file, OP_WaveMapper);
    std::mt19937 random(20240611);
    const auto start = test::Clock::now();
    // A hang fails at once with a message instead of at the test driver's time limit.
    struct {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    } watch;
    std::thread watchdog([&watch] {
        std::unique_lock<std::mutex> lock(watch.mutex);
        if (!watch.finished.wait_for(lock, 90s, [&watch] { return watch.done; })) {
            std::fprintf(stderr, "random transport calls hang\n");
            std::abort();
        }
    });
    for (int i = 0; i < 100; ++i) {
        const int state = MPEG_GetPlayState();
        switch (random() % 6) {
        case 0: EXPECT_EQ(MPEG_Play(), state == PS_Opened ? 0 : -1); break;
        case 1: EXPECT_EQ(MPEG_Pause(), state == PS_Playing); break;
        case 2: EXPECT_EQ(MPEG_Resume(), state == PS_Paused); break;
        case 3: MPEG_Seek(random() % 3000); break;
        case 4: EXPECT_EQ(MPEG_Stop(), state >= PS_Playing ? 0 : -1); break;
        default:
            MPEG_GetAudioBufferLoad();
            MPEG_GetPosition();
            MPEG_GetEndOfStream();
            break;
        }
        EXPECT_NE(MPEG_LastError(), ERR_Memory) << "the device could not be opened";
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    }
    if (MPEG_GetPlayState() >= PS_Playing) {
        EXPECT_EQ(MPEG_Stop(), 0);
    }
    EXPECT_EQ(MPEG_Close(), 0);
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
    {
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.done = true;
    }
    watch.finished.notify_all();
    watchdog.join();
    std::printf("[ figures  ] 100 random transport calls took %.1f s\n", MsSince(start) / 1000);
}

}  // namespace
}  // namespace taramil

namespace taramil {
namespace {

// With the sound device the position is the time of the audio the device has played,
// not of the frames decoded, which run a queue's length (about 1.1 s) ahead of it: the
// time display, the seek bar and a relative seek go by what is heard. Generated silence,
// so no conformance streams are needed; the dummy driver plays in real time.
TEST(WaveDevicePosition, IsTheAudioTheDeviceHasPlayed) {
    test::UseDummyDriver();
    fixture::TempDir dir;
    const fixture::FrameParams layer2{3, 2, 10, 0, 0, 0, 0, false};  // 26.1 ms a frame
    constexpr int kFrames = 3900;                                     // 101.9 s
    const std::string file = dir.Write("long.mp2", fixture::Stream(layer2, kFrames, 3));
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(file.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_LastError(), ERR_None);

    ASSERT_EQ(MPEG_Play(), 0);
    const auto play = test::Clock::now();
    EXPECT_LT(MPEG_GetPosition(), 150) << "nothing has been heard yet";
    std::this_thread::sleep_until(play + 2s);
    const double elapsed = MsSince(play);
    const int at2s = MPEG_GetPosition();
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    std::printf("[ figures  ] %.0f ms after Play the position reads %d ms\n", elapsed, at2s);
    EXPECT_NEAR(at2s, elapsed, 150);

    // Right after a seek, the target; from there on, real time again.
    ASSERT_TRUE(MPEG_Seek(60000));
    const auto seek = test::Clock::now();
    const int afterSeek = MPEG_GetPosition();
    std::this_thread::sleep_until(seek + 1s);
    const double sinceSeek = MsSince(seek);
    const int later = MPEG_GetPosition();
    std::printf("[ figures  ] right after Seek(60000) the position reads %d ms; %.0f ms "
                "later %d ms\n", afterSeek, sinceSeek, later);
    EXPECT_NEAR(afterSeek, 60000, 100);
    EXPECT_NEAR(later, 60000 + sinceSeek, 150);

    // A step back by a second, as the player's Left key does, goes back from what is heard.
    const int heard = MPEG_GetPosition();
    ASSERT_TRUE(MPEG_Seek(uint32_t(heard - 1000)));
    EXPECT_NEAR(MPEG_GetPosition(), heard - 1000, 100);

    // Paused, the position stands; resumed, it goes on.
    ASSERT_TRUE(MPEG_Pause());
    std::this_thread::sleep_for(150ms);
    const int paused = MPEG_GetPosition();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(MPEG_GetPosition(), paused);
    ASSERT_TRUE(MPEG_Resume());
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(MPEG_GetPosition(), paused + 250);

    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_GetPosition(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    MPEG_Deinit();
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
}

// At the end of the stream everything decoded has been played: the position is the
// stream's length, as without the device.
TEST(WaveDevicePosition, AtTheEndIsTheLength) {
    test::UseDummyDriver();
    fixture::TempDir dir;
    const fixture::FrameParams layer2{3, 2, 10, 0, 0, 0, 0, false};
    constexpr int kFrames = 40;  // 1.04 s, the last block partly filled
    const std::string file = dir.Write("short.mp2", fixture::Stream(layer2, kFrames, 3));
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(file.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    const auto start = test::Clock::now();
    while (!MPEG_GetEndOfStream() && MsSince(start) < 10000)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(MPEG_GetEndOfStream());
    EXPECT_EQ(MPEG_GetPosition(), int(uint64_t(kFrames) * 1152 * 1000 / 44100));
    EXPECT_EQ(MPEG_GetPosition(), MPEG_GetLength());
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    MPEG_Deinit();
}

}  // namespace
}  // namespace taramil
