// Errors reach the host: a WAV file that cannot be created is an output failure, and an
// error the playback thread meets (a write that fails because the disk is full) stays
// kept until MPEG_LastError hands it on, whatever calls come between.
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

const fixture::FrameParams kLayer2{3, 2, 10, 0, 0, 0, 0, false};

TEST(ErrorReporting, OutputsThatCannotBeCreatedOrWritten) {
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 200));
    const struct {
        const char *what;
        std::string wav;
        int playResult;      // of MPEG_Play
        int playError;       // MPEG_LastError right after it
    } cases[] = {
        {"folder that does not exist", dir.Path("missing/out.wav"), -1, ERR_Output},
        {"name of a folder", dir.Path(""), -1, ERR_Output},
        {"full device", "/dev/full", -1, ERR_Output},
        {"no name at all", "", -1, ERR_Output},
        {"a file that can be written", dir.Path("out.wav"), 0, ERR_None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(c.wav.empty() ? nullptr : c.wav.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_LastError(), ERR_None);
        EXPECT_EQ(MPEG_Play(), c.playResult);
        EXPECT_EQ(MPEG_LastError(), c.playError);
        EXPECT_EQ(MPEG_GetPlayState(), c.playResult == 0 ? PS_Playing : PS_Opened);
        MPEG_Deinit();
    }
}

// A disk too full for even the WAV header: the play fails with an output failure and no
// file of 0 bytes (or a header's part) is left behind.
TEST(ErrorReporting, APlayThatFailsLeavesNoWavFile) {
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 200));
    const std::string wav = dir.Path("out.wav");
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    ASSERT_EQ(MPEG_Open(), 0);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 10;  // bytes: the header's first 10 reach the disk
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int played = MPEG_Play();
    const int error = MPEG_LastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(played, -1);
    EXPECT_EQ(error, ERR_Output);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    EXPECT_FALSE(std::filesystem::exists(wav));
    MPEG_Deinit();
}

// A block size near 2^32 (a host passing -1) is refused as a memory error at the open
// and at the play that would use it, instead of a block whose size wrapped around.
TEST(ErrorReporting, AnEnormousBlockSizeIsAMemoryError) {
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 50));
    const std::string out = dir.Path("out.wav");
    for (const unsigned bytes : {0xFFFFFFFFu, 0xFFFFFF90u, (16u << 20) + 1}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        MPEG_SetAudioBuffersize(bytes);
        EXPECT_EQ(MPEG_Open(), -1);
        EXPECT_EQ(MPEG_LastError(), ERR_Memory);
        // Opened with a usable size, then set to the enormous one before the play.
        MPEG_SetAudioBuffersize(16384);
        ASSERT_EQ(MPEG_Open(), 0);
        MPEG_SetAudioBuffersize(bytes);
        EXPECT_EQ(MPEG_Play(), -1);
        EXPECT_EQ(MPEG_LastError(), ERR_Memory);
        EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
        MPEG_Deinit();
    }
}

TEST(ErrorReporting, AWriteFailureOfThePlaybackThreadWaitsForTheHost) {
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 400));
    const std::string wav = dir.Path("out.wav");
    // The file may grow to 100 KB: the playback thread's writes past that fail (EFBIG).
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    // A host that polls for the end, as a player does: each getter sets "no error" for
    // itself, and the thread's error is still there afterwards.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < until) {
        MPEG_GetPosition();
        MPEG_GetPlayState();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(MPEG_GetEndOfStream());
    EXPECT_EQ(MPEG_LastError(), ERR_Output);  // the failed write
    EXPECT_EQ(MPEG_LastError(), ERR_None);    // handed on once
    EXPECT_EQ(MPEG_Stop(), 0);
    MPEG_Deinit();

    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    const auto result = fixture::CheckWav(wav, 44100);
    ASSERT_TRUE(result.ok) << result.problem;  // what was written is a valid WAV file
    EXPECT_LE(result.dataBytes + 46, 100u * 1024);
}

}  // namespace
