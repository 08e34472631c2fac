// Files played one after the other on the sound device, the next one named while the
// first plays, as a player does for an album: SDL's disk driver records what the device
// played, through a FIFO whose reader keeps every byte across device re-opens, and the
// recording is compared sample by sample with each file's decoded samples less the
// encoder's delay and padding. The files are cut from one signal and encoded by lame at
// test time.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
using test::MsSince;
using namespace test;

// Silent samples the device played between the first and the last sample expected.
size_t Inserted(const test::PlayedMatch &match) {
    const size_t span = match.stoppedAt > match.firstSoundAt ? match.stoppedAt - match.firstSoundAt : 0;
    return span > match.matchedFrames ? span - match.matchedFrames : 0;
}

// Silence inserted at a join: a stretch of it before the first frame of any file but
// the first. (A loaded machine may leave the device dry anywhere; that is no join's.)
bool SilenceAtAJoin(const test::PlayedMatch &match, const std::vector<size_t> &firstFrames) {
    for (size_t at : match.gapsBefore)
        for (size_t first : firstFrames)
            if (at == first) return true;
    return false;
}

struct Part {
    uint32_t rate;
    uint32_t frames;   // source sample frames
    const char *lame;  // encoder options
};

class GaplessPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveLame()) GTEST_SKIP() << "lame is not installed";
        ASSERT_TRUE(MPEG_Init());
    }
    void TearDown() override {
        if (MPEG_GetPlayState() >= PS_Playing) MPEG_Stop();
        if (MPEG_GetPlayState() >= PS_Opened) MPEG_Close();
        MPEG_Deinit();
        EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
        if (!std::getenv("TARAMIL_KEEP_TEST_FILES"))
            for (const std::string &file : m_files) std::remove(file.c_str());
    }
    std::string Temp(const std::string &name) {
        m_files.push_back(test::TempPath(name));
        return m_files.back();
    }

    // Encodes the parts, cut one after the other from one signal.
    std::vector<std::string> Encode(const std::vector<Part> &parts) {
        std::vector<std::string> files;
        uint32_t from = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string wav = Temp("part" + std::to_string(i) + ".wav");
            const std::string mp3 = Temp("part" + std::to_string(i) + ".mp3");
            WriteWav(wav, parts[i].rate, Signal(parts[i].rate, parts[i].frames, from));
            from += parts[i].frames;
            const std::string command = std::string("lame --quiet ") + parts[i].lame + " '" + wav +
                                        "' '" + mp3 + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            files.push_back(mp3);
        }
        return files;
    }

    // Every sample the engine decodes of `mp3`, into a WAV file.
    std::vector<uint8_t> Decode(const std::string &mp3) {
        return EveryDecodedSample(mp3, Temp("decoded.wav"));
    }

    // What a listener should hear of `mp3`: its decoded samples less the encoder's delay
    // and padding, as many as the source had.
    std::vector<uint8_t> Heard(const std::string &mp3, uint32_t sourceFrames) {
        const std::vector<uint8_t> all = Decode(mp3);
        const LameFigures lame = ReadLameTag(mp3);
        EXPECT_GE(lame.delay, 0) << mp3 << ": no LAME tag";
        std::vector<uint8_t> heard = WithoutDelayAndPadding(all, lame);
        EXPECT_EQ(heard.size() / 4, sourceFrames) << mp3 << ": delay " << lame.delay << ", padding "
                                                  << lame.padding;
        return heard;
    }

    struct Played {
        std::vector<uint8_t> audio;
        std::vector<std::string> namesSeen;  // MPEG_GetInputFilename, each change
        std::vector<int> lengthsSeen;        // MPEG_GetLength at each change
        uint32_t opens = 0;
        uint32_t underruns = 0;  // the device ran dry (the last one is the end)
    };

    // Plays the files through the disk driver, naming each next file as soon as the one
    // before it is heard, as a player does.
    Played PlayInOrder(const std::vector<std::string> &files, unsigned blockBytes,
                       unsigned blocks) {
        Played result;
        const std::string fifo = Temp("device.fifo");
        FifoRecorder recorder(fifo);
        EXPECT_TRUE(recorder.Ok());
        test::UseDiskDriver(fifo);
        platform::WaveOutTakeOpens();
        MPEG_SetInputFilename(files[0].c_str());
        MPEG_SetOutputMode(OP_WaveMapper);
        MPEG_SetAudioBuffersize(blockBytes);
        MPEG_SetAudioBuffers(blocks);
        // As a player asks for it: a short queue wants the thread ahead of ordinary work.
        MPEG_SetPlayPriority(1);
        platform::WaveOutTakeUnderruns();
        EXPECT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_Play(), 0);
        size_t heard = 0;
        const char *last = nullptr;
        const auto start = test::Clock::now();
        while (!MPEG_GetEndOfStream() && MsSince(start) < 30000) {
            const char *name = MPEG_GetInputFilename();
            if (name != last) {
                last = name;
                result.namesSeen.push_back(name ? name : "");
                result.lengthsSeen.push_back(MPEG_GetLength());
                if (name == files[heard].c_str() && heard + 1 < files.size()) {
                    MPEG_SetInputFilename(files[heard + 1].c_str());
                    EXPECT_EQ(MPEG_LastError(), ERR_None);
                    ++heard;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(MPEG_GetEndOfStream()) << "no end of stream";
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_EQ(MPEG_Close(), 0);
        result.opens = platform::WaveOutTakeOpens();
        result.underruns = platform::WaveOutTakeUnderruns();
        result.audio = recorder.Finish();
        return result;
    }

    std::vector<std::string> m_files;
};

// Files of one format join without a sample lost, repeated or inserted, on one device;
// the name, length and position follow what is heard.
TEST_F(GaplessPlaybackTest, SameFormatFilesJoinSampleExactly) {
    struct Case {
        const char *what;
        std::vector<Part> parts;
        unsigned blockBytes, blocks;
    };
    const Case cases[] = {
        {"lame CBR 192, 3 files, short queue",
         {{44100, 57000, "-b 192"}, {44100, 40001, "-b 192"}, {44100, 61234, "-b 192"}}, 4096, 3},
        {"lame CBR 128", {{44100, 50000, "-b 128"}, {44100, 37777, "-b 128"}}, 4096, 3},
        {"lame CBR 320, default queue", {{44100, 45000, "-b 320"}, {44100, 40000, "-b 320"}}, 16384, 12},
        {"lame VBR -V2", {{44100, 50000, "-V 2"}, {44100, 45000, "-V 2"}}, 4096, 3},
        {"lame ABR 160", {{44100, 48000, "--abr 160"}, {44100, 41000, "--abr 160"}}, 4096, 3},
        {"lame 48 kHz", {{48000, 52000, "-b 192"}, {48000, 40000, "-b 192"}}, 4096, 3},
        {"lame mono", {{44100, 46000, "-m m -b 96"}, {44100, 39000, "-m m -b 96"}}, 4096, 3},
        // The device plays every stream as stereo: a change of channels needs no new one.
        {"lame mono, then stereo", {{44100, 41000, "-m m -b 96"}, {44100, 43000, "-b 192"}}, 4096, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &file : m_files) std::remove(file.c_str());
        const std::vector<std::string> files = Encode(c.parts);
        std::vector<uint8_t> expected;
        std::vector<int> lengths;
        std::vector<size_t> joins;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::vector<uint8_t> heard = Heard(files[i], c.parts[i].frames);
            if (i > 0) joins.push_back(expected.size() / 4);
            expected.insert(expected.end(), heard.begin(), heard.end());
            lengths.push_back(int(uint64_t(c.parts[i].frames) * 1000 / c.parts[i].rate));
        }
        const Played played = PlayInOrder(files, c.blockBytes, c.blocks);
        const test::PlayedMatch match = test::MatchPlayed(played.audio, expected);
        std::printf("[ figures  ] %s: %zu files, %zu of %zu samples in order, %zu samples of "
                    "silence between them (the device ran dry %u times, the end included), %u device opens\n",
                    c.what, files.size(), match.matchedFrames, expected.size() / 4,
                    Inserted(match), played.underruns, played.opens);
        EXPECT_TRUE(match.complete) << "matched " << match.matchedFrames << " of "
                                    << expected.size() / 4 << ", stopped at recorded sample "
                                    << match.stoppedAt;
        EXPECT_FALSE(SilenceAtAJoin(match, joins));
        // Any other silence is the device running dry, which it counts.
        EXPECT_LE(size_t(match.gaps), size_t(played.underruns));
        EXPECT_EQ(played.opens, 1u);
        ASSERT_EQ(played.namesSeen.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(played.namesSeen[i], files[i]);
            // The length heard, within the ms the frames' rounding gives.
            EXPECT_NEAR(played.lengthsSeen[i], lengths[i], 2) << files[i];
        }
    }
}

// Files without a LAME tag (Layer II by twolame) play every decoded sample, and join
// without a gap all the same.
TEST_F(GaplessPlaybackTest, FilesWithoutATagPlayEverySample) {
    if (std::system("command -v twolame >/dev/null 2>&1") != 0) GTEST_SKIP() << "no twolame";
    std::vector<std::string> files;
    std::vector<uint8_t> expected;
    std::vector<size_t> joins;
    uint32_t from = 0;
    for (uint32_t frames : {44100u, 33333u}) {
        if (!expected.empty()) joins.push_back(expected.size() / 4);
        const std::string wav = Temp("layer2-" + std::to_string(frames) + ".wav");
        const std::string mp2 = Temp("layer2-" + std::to_string(frames) + ".mp2");
        WriteWav(wav, 44100, Signal(44100, frames, from));
        from += frames;
        const std::string command = "twolame --quiet -b 192 '" + wav + "' '" + mp2 + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(mp2);
        const std::vector<uint8_t> all = Decode(mp2);
        expected.insert(expected.end(), all.begin(), all.end());
    }
    const Played played = PlayInOrder(files, 4096, 3);
    const test::PlayedMatch match = test::MatchPlayed(played.audio, expected);
    std::printf("[ figures  ] twolame Layer II 192: %zu of %zu samples in order, %zu samples of "
                "silence between them, %u device opens\n",
                match.matchedFrames, expected.size() / 4, Inserted(match), played.opens);
    EXPECT_TRUE(match.complete);
    EXPECT_FALSE(SilenceAtAJoin(match, joins));
    EXPECT_LE(size_t(match.gaps), size_t(played.underruns));
    EXPECT_EQ(played.opens, 1u);
}

// At another sampling rate the device plays out what it holds and opens anew: still no
// sample lost. A next file that cannot be played is passed over, and the stream ends
// with the name of the file heard last.
TEST_F(GaplessPlaybackTest, RateChangeReopensAndABadNextFileEndsTheStream) {
    const std::vector<Part> parts = {{44100, 30000, "-b 192"}, {48000, 33000, "-b 192"}};
    const std::vector<std::string> files = Encode(parts);
    std::vector<uint8_t> expected = Heard(files[0], parts[0].frames);
    const std::vector<uint8_t> second = Heard(files[1], parts[1].frames);
    expected.insert(expected.end(), second.begin(), second.end());

    const Played played = PlayInOrder(files, 4096, 3);
    const test::PlayedMatch match = test::MatchPlayed(played.audio, expected);
    std::printf("[ figures  ] 44.1 -> 48 kHz: %zu of %zu samples in order, %u device opens, "
                "%zu samples of silence at the join\n",
                match.matchedFrames, expected.size() / 4, played.opens, Inserted(match));
    EXPECT_TRUE(match.complete);
    EXPECT_EQ(played.opens, 2u);
    EXPECT_EQ(played.namesSeen.size(), 2u);

    // A next file that is not there.
    const std::string missing = Temp("missing.mp3");
    test::UseDummyDriver();
    MPEG_SetInputFilename(files[0].c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    MPEG_SetInputFilename(missing.c_str());
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    EXPECT_EQ(MPEG_GetInputFilename(), files[0].c_str()) << "the name heard is still the first";
    const auto start = test::Clock::now();
    while (!MPEG_GetEndOfStream() && MsSince(start) < 10000) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(MPEG_GetEndOfStream());
    EXPECT_EQ(MPEG_GetInputFilename(), files[0].c_str());
    EXPECT_EQ(MPEG_Stop(), 0);
    // Stop withdrew nothing it should keep: the file open is still the first.
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
}

// A WAV file keeps every decoded sample of both files, one after the other.
TEST_F(GaplessPlaybackTest, WavOutputKeepsEverySampleOfBothFiles) {
    // The first file long enough (30 s) that its decoding, at many times real time, is
    // not over before the pause below.
    const std::vector<Part> parts = {{44100, 44100 * 30, "-b 128"}, {44100, 25000, "-b 128"}};
    const std::vector<std::string> files = Encode(parts);
    std::vector<uint8_t> expected = Decode(files[0]);
    const std::vector<uint8_t> second = Decode(files[1]);
    expected.insert(expected.end(), second.begin(), second.end());

    const std::string wav = Temp("both.wav");
    MPEG_SetInputFilename(files[0].c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    ASSERT_EQ(MPEG_Open(), 0);
    // Paused while the next file is named: a WAV file is written as fast as the frames
    // decode, and the first file must not be over before it is.
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(MPEG_Pause());
    MPEG_SetInputFilename(files[1].c_str());
    ASSERT_TRUE(MPEG_Resume());
    const auto start = test::Clock::now();
    while (!MPEG_GetEndOfStream() && MsSince(start) < 20000) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(MPEG_GetInputFilename(), files[1].c_str());
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    const std::vector<uint8_t> written = WavData(wav);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

}  // namespace
}  // namespace taramil
