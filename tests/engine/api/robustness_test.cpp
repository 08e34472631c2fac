// Bad input through the exports: a clear error code and nothing else. Each file is
// opened, its information read, played into a WAV file to the end and closed; nothing
// may crash, hang or read outside a buffer (AddressSanitizer runs these too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using namespace std::chrono_literals;
using fixture::Bytes;
using fixture::FrameParams;

// Feeds broken and borderline MPEG files to the engine's exports and checks what each call
// reports. Inputs() builds a table in which each row has a function that yields a path in the
// temporary directory, the error expected from the open and, where it is known, the number of
// frames to be played. The single test walks the table and takes every row through init, open,
// queries, play, stop, close and deinit, then examines the WAV file left behind.
constexpr int kStreamError = ERR_Stream;
constexpr int kNoError = ERR_None;
constexpr int kEither = -1;  // random bytes may hold something that looks like a header

struct BadInput {
    const char *name;
    std::function<std::string(const fixture::TempDir &)> make;  // the path to open
    int openError;
    int framesOut = -1;  // PCM frames of 1152 samples expected in the WAV file, -1: any
};

// Big-endian, because the sync bits at the top of the word must come first in the file.
Bytes HeaderBytes(uint32_t w) {
    return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
}

std::vector<BadInput> Inputs() {
    const FrameParams layer2{3, 2, 10, 0, 0, 0, 0, false};
    // Nothing is written until the test calls the returned function with its directory. The bytes
    // are captured by copy, since the local buffers below are gone by then; the name is kept as a
    // pointer, so pass a string literal.
    auto file = [](const char *name, Bytes bytes) {
        return [name, bytes](const fixture::TempDir &dir) { return dir.Write(name, bytes); };
    };
    Bytes text;
    for (int i = 0; i < 400; ++i) {
        const char *line = "This is a plain text file, not MPEG audio.\n";
        text.insert(text.end(), line, line + std::strlen(line));
    }
    Bytes cutInFrame = fixture::Stream(layer2, 10);
    // Ten frames of 626 bytes make 6260; 5960 remain, so the tenth frame keeps 326 bytes and still
    // counts as played in the table.
    cutInFrame.resize(cutInFrame.size() - 300);
    Bytes cutInHeader = fixture::Stream(layer2, 10);
    // Nine whole frames (5634 bytes) and half of the tenth header, so only nine are expected.
    cutInHeader.resize(9 * 626 + 2);
    Bytes riff = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'};
    // Each size byte carries seven bits, so four times 0x7F is 2^28 - 1, in a file of 510 bytes.
    Bytes id3 = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};  // 256 MB promised
    fixture::Append(id3, Bytes(500, 0x11));
    // Bitrate index 0 means free format: the header does not tell the frame length, and the filler
    // holds no second header to measure it by.
    Bytes freeFormat = HeaderBytes(fixture::HeaderWord({3, 3, 0, 0, 0, 0, 0, false}));
    freeFormat.resize(5000, 0x5A);
    // 160 kbit/s at 8 kHz in Layer II gives 144 * 160000 / 8000 = 2880 bytes a frame.
    Bytes tooLong = HeaderBytes(fixture::HeaderWord({0, 2, 14, 2, 0, 0, 0, false}));
    tooLong.resize(5000, 0);
    Bytes headerAtEnd = fixture::Stream(layer2, 9);
    const Bytes frame = fixture::Frame(layer2);
    fixture::Append(headerAtEnd, Bytes(frame.begin(), frame.begin() + 4));
    Bytes longTail = fixture::Stream(layer2, 10);  // the frame count estimate is far too high
    // Judged by size alone, 46260 / 626 would give about 73 frames instead of 10.
    fixture::Append(longTail, Bytes(40000, 0));
    Bytes thenGarbage = fixture::Stream(layer2, 3);
    fixture::Append(thenGarbage, fixture::RandomBytes(60000, 99));

    return {
        {"missing file", [](const fixture::TempDir &d) { return d.Path("missing.mp3"); },
         kStreamError, 0},
        {"empty file", file("empty.mp3", {}), kStreamError, 0},
        {"directory", [](const fixture::TempDir &d) { return d.Path(""); }, kStreamError, 0},
        {"text file", file("text.mp3", text), kStreamError, 0},
        {"zeros", file("zeros.mp3", Bytes(100000, 0)), kStreamError, 0},
        {"all bits set", file("ones.mp3", Bytes(10000, 0xFF)), kStreamError, 0},
        {"short RIFF header", file("riff.mp3", riff), kStreamError, 0},
        {"ID3v2 tag larger than the file", file("id3.mp3", id3), kStreamError, 0},
        {"free format", file("free.mp3", freeFormat), kStreamError, -1},
        {"frame longer than a slot", file("long.mp3", tooLong), kStreamError, -1},
        {"random bytes", file("random1.mp3", fixture::RandomBytes(100000, 1)), kEither, -1},
        {"more random bytes", file("random2.mp3", fixture::RandomBytes(300000, 2)), kEither, -1},
        {"truncated inside a frame", file("cut1.mp2", cutInFrame), kNoError, 10},
        {"truncated inside a header", file("cut2.mp2", cutInHeader), kNoError, 9},
        {"a header without data at the end", file("cut3.mp2", headerAtEnd), kNoError, 9},
        {"ten frames, then 40000 zero bytes", file("tail.mp2", longTail), kNoError, 10},
        {"three frames, then garbage", file("garbage.mp2", thenGarbage), kNoError, -1},
        {"one frame", file("one.mp2", fixture::Frame(layer2)), kNoError, 1},
    };
}

TEST(Robustness, BadInputGivesAClearErrorAndNothingElse) {
    fixture::TempDir dir;
    const std::string wav = dir.Path("out.wav");
    for (const BadInput &input : Inputs()) {
        SCOPED_TRACE(input.name);
        const std::string path = input.make(dir);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        // A bad stream does not fail the open: it returns 0 and the state becomes opened, and the
        // reason comes from MPEG_LastError.
        EXPECT_EQ(MPEG_Open(), 0);
        const int error = MPEG_LastError();
        if (input.openError == kEither) {
            EXPECT_TRUE(error == ERR_None || error == ERR_Stream) << error;
        } else {
            EXPECT_EQ(error, input.openError);
        }
        EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
        if (error == ERR_Stream) {
            EXPECT_EQ(MPEG_GetLayer(), -1);
            EXPECT_EQ(MPEG_LastError(), ERR_Stream);
            EXPECT_EQ(MPEG_GetLength(), -1);
            EXPECT_EQ(MPEG_LastError(), ERR_Stream);
        } else {
            EXPECT_GE(MPEG_GetLength(), 0);
            // The lowest bitrate in the MPEG tables is 8 kbit/s, here in bit/s.
            EXPECT_GE(MPEG_GetBitrate(), 8000);
        }
        MPEG_GetID3Tag();

        // Playing it anyway ends at the end of the file, with a valid WAV file.
        ASSERT_EQ(MPEG_Play(), 0);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        EXPECT_TRUE(MPEG_GetEndOfStream()) << "no end of stream";
        // A header found while playing may have set another rate for the output.
        int rate = MPEG_GetFrequency();
        // Without a usable stream the WAV file is expected at 44100 Hz.
        if (rate <= 0) rate = 44100;
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_EQ(MPEG_Close(), 0);
        EXPECT_EQ(MPEG_GetPlayState(), PS_Ready);
        EXPECT_TRUE(MPEG_Deinit());

        const auto out = fixture::CheckWav(wav, uint32_t(rate));
        ASSERT_TRUE(out.ok) << out.problem;
        if (input.framesOut >= 0) {
            // 1152 samples of 16-bit stereo, so ten frames give 46080 bytes.
            EXPECT_EQ(out.dataBytes, uint32_t(input.framesOut) * 1152 * 4);
        }
    }
}

}  // namespace
