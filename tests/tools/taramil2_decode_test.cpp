// The decoding tool as a user meets it: each kind of bad input or output has its own
// message and exit code, --help succeeds, and --info tells what the file holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../engine/input/mpeg_fixture.h"

namespace {

// Runs the decoding tool as a child process and judges it purely from outside: exit status,
// printed text and the files left on disk. The tests build small MPEG streams and tags with the
// fixture helpers inside a temporary folder, pass quoted paths through the shell, and look for
// fragments in the merged output. One table covers failures and exit codes, a second covers
// outputs that are really inputs, and the last two tests check the --info report and the bytes of
// the WAV files written.
struct ToolRun {
    // Stays -1 when the pipe cannot be opened, a value none of the tests expects, so a tool that
    // never ran cannot pass.
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// The arguments are pasted unchanged into a shell command line, so paths must go through Quote
// first. The pipe is read to its end before pclose, which lets the tool finish writing however
// much it prints.
ToolRun Tool(const std::string &arguments) {
    ToolRun run;
    const std::string command = std::string(TARAMIL_DECODE_TOOL) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A tool killed by a signal has no exit status; it reports -1 here rather than a number that
    // could match an expected code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes stop the shell from splitting or expanding the path; the path itself must not
// contain a single quote.
std::string Quote(const std::string &path) { return "'" + path + "'"; }

TEST(DecodeTool, EachFailureHasItsOwnMessageAndExitCode) {
    fixture::TempDir dir;
    const fixture::FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const std::string good = dir.Write("good.mp2", fixture::Stream(params, 20));
    const std::string empty = dir.Write("empty.mp3", {});
    // The letter 'a' is 0x61, so these 3000 bytes never contain the 0xFF that begins an MPEG frame
    // header.
    const std::string text = dir.Write("notes.mp3", fixture::Bytes(3000, 'a'));
    const std::string wav = dir.Write("sound.wav", fixture::RiffWave(4000, 1));  // PCM
    const std::string out = dir.Path("out.wav");

    // A row with a bad input names a usable output and the other way round, so only the fault
    // under test can decide the exit code: 2 for usage, 3 for opening the input, 4 for its
    // content, 5 for the output. /dev/full opens normally but fails on writing.
    const struct {
        const char *what;
        std::string arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {"missing input", Quote(dir.Path("missing.mp3")) + " " + Quote(out), 3, "no such file"},
        {"folder as input", Quote(dir.Path("")) + " " + Quote(out), 3, "not a regular file"},
        {"empty file", Quote(empty) + " " + Quote(out), 4, "no MPEG audio stream found"},
        {"text file", Quote(text) + " " + Quote(out), 4, "no MPEG audio stream found"},
        {"WAV file", Quote(wav) + " " + Quote(out), 4, "no MPEG audio stream found"},
        {"output in a missing folder", Quote(good) + " " + Quote(dir.Path("no/out.wav")), 5,
         "no such folder"},
        {"folder as output", Quote(good) + " " + Quote(dir.Path("")), 5, "is a folder"},
        {"full device as output", Quote(good) + " /dev/full", 5, "cannot create the WAV file"},
        {"unknown option", "--loud " + Quote(good) + " " + Quote(out), 2, "usage:"},
        {"one file only", Quote(good), 2, "usage:"},
        {"help", "--help", 0, "exit codes:"},
        {"info on a missing file", "--info " + Quote(dir.Path("missing.mp3")), 3, "no such file"},
        {"info on a text file", "--info " + Quote(text), 4, "no MPEG audio stream found"},
        {"decoding", Quote(good) + " " + Quote(out), 0, "-> "},
        {"decoding in process", "--raw " + Quote(good) + " " + Quote(out), 0, "-> "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Tool(c.arguments);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// An output that is one of the inputs, under any name that reaches it, is refused before
// anything is written: exit code 5, a message naming it, and the input as it was.
TEST(DecodeTool, RefusesAnOutputThatIsItsInput) {
    fixture::TempDir dir;
    const fixture::FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const fixture::Bytes stream = fixture::Stream(params, 40);
    const std::string in = dir.Write("in.mp2", stream);
    // Same content as the first input but a separate file, so in the two-input row only the second
    // input collides with the output.
    const std::string other = dir.Write("other.mp2", stream);
    const std::string symlink = dir.Path("link.wav");
    // The local string hides the function of the same name, hence the leading colons. Without the
    // link the output would be an ordinary new file and the row would test nothing.
    ASSERT_EQ(::symlink(in.c_str(), symlink.c_str()), 0);
    const std::string hardlink = dir.Path("hard.wav");
    ASSERT_EQ(::link(in.c_str(), hardlink.c_str()), 0);
    // Differs from the input's path as text yet opens the same file, so comparing names alone
    // would not catch it.
    const std::string respelled = dir.Path("") + "/./in.mp2";

    const struct {
        const char *what;
        std::string inputs, out;
    } outputs[] = {
        {"the same name", Quote(in), in},
        {"the same file by another spelling", Quote(in), respelled},
        {"a symbolic link to it", Quote(in), symlink},
        {"a hard link to it", Quote(in), hardlink},
        {"the second of two inputs", Quote(other) + " " + Quote(in), hardlink},
    };
    for (const char *mode : {"", "--raw "}) {
        for (const auto &c : outputs) {
            SCOPED_TRACE(std::string(mode) + c.what);
            const ToolRun run = Tool(mode + c.inputs + " " + Quote(c.out));
            EXPECT_EQ(run.exitCode, 5) << run.output;
            EXPECT_NE(run.output.find("is the input"), std::string::npos) << run.output;
            // The ten runs share this input, so one overwrite also makes the later runs fail here.
            EXPECT_EQ(fixture::ReadFile(in), stream) << "the input was overwritten";
        }
    }
}

TEST(DecodeTool, InfoTellsAverageBitrateFramesLengthAndTags) {
    fixture::TempDir dir;
    // Variable bitrate: 15 frames at 128 kbit/s and 5 at 224 kbit/s, 44.1 kHz Layer III,
    // behind an ID3v2 tag and with an ID3v1 tag.
    fixture::Bytes bytes = fixture::Id3v2(fixture::Bytes(100, 0), 3);
    fixture::FrameParams low{3, 3, 9, 0, 0, 1, 0, false}, high = low;
    // Index 12 means 224 kbit/s in MPEG-1 Layer III, against index 9, 128 kbit/s, in the copy it
    // came from. 20 frames x 1152 samples give 23040, and 23040 / 44100 is the 0.522 s expected
    // below.
    high.bitrateIndex = 12;
    for (int i = 0; i < 15; ++i) fixture::Append(bytes, fixture::Frame(low));
    for (int i = 0; i < 5; ++i) fixture::Append(bytes, fixture::Frame(high));
    fixture::Append(bytes, fixture::Id3v1("A Title", "An Artist"));
    const ToolRun vbr = Tool("--info " + Quote(dir.Write("vbr.mp3", bytes)));
    EXPECT_EQ(vbr.exitCode, 0) << vbr.output;
    for (const char *line : {"MPEG-1 Layer 3", "44100 Hz", "joint stereo", "VBR", "128 to 224 kbit/s",
                             "frames:        20", "length:        0.522 s (23040 samples",
                             "ID3v2 tag:     yes", "APE tag:       none", "header frame:  none",
                             "title:         A Title", "artist:        An Artist"})
        EXPECT_NE(vbr.output.find(line), std::string::npos) << line << "\n" << vbr.output;
    // 15 x 417 + 5 x 731 bytes over 20 frames of 1152 samples: 151,746.9 bit/s on average.
    EXPECT_NE(vbr.output.find("151747 bit/s average"), std::string::npos) << vbr.output;

    const ToolRun cbr = Tool("--info " + Quote(dir.Write("cbr.mp3", fixture::Stream(low, 30))));
    EXPECT_EQ(cbr.exitCode, 0);
    // The newline in the pattern rules out an "average" suffix. The nominal rate is expected: a
    // 417-byte frame by itself would work out at about 127,706 bit/s.
    EXPECT_NE(cbr.output.find("bitrate:       128000 bit/s\n"), std::string::npos) << cbr.output;
    EXPECT_NE(cbr.output.find("ID3v1 tag:     none"), std::string::npos) << cbr.output;
}

TEST(DecodeTool, InProcessDecodingWritesTheEnginesWavFloatAndJoinedInputs) {
    fixture::TempDir dir;
    const fixture::FrameParams params{3, 1, 10, 0, 0, 0, 0, false};
    fixture::Bytes stream;
    for (int i = 0; i < 20; ++i) fixture::Append(stream, fixture::LoudLayer1Frame(params));
    const std::string in = Quote(dir.Write("loud.mp1", stream));
    const std::string engine = dir.Path("engine.wav"), raw = dir.Path("raw.wav");
    const std::string floats = dir.Path("float.wav"), joined = dir.Path("joined.wav");
    // This plain run supplies the reference file for the comparisons that follow.
    ASSERT_EQ(Tool(in + " " + Quote(engine)).exitCode, 0);
    // Through the decoding library: the same file, header and samples, as the playback
    // thread writes.
    const ToolRun r = Tool("--raw --no-gapless " + in + " " + Quote(raw));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const fixture::Bytes expected = fixture::ReadFile(engine);
    // The header takes 46 bytes: 12 for RIFF, 26 for the format chunk and 8 for the data chunk's
    // head. A file without samples would let the later comparisons pass on nothing.
    ASSERT_GT(expected.size(), 46u);
    EXPECT_TRUE(fixture::ReadFile(raw) == expected);

    ASSERT_EQ(Tool("--float " + in + " " + Quote(floats)).exitCode, 0);
    const fixture::Bytes f = fixture::ReadFile(floats);
    // Floats take 4 bytes where the 16-bit samples take 2, so the data doubles while the header
    // stays at 46. Stopping on a wrong size also protects the fixed-offset reads below.
    ASSERT_EQ(f.size(), 46 + 2 * (expected.size() - 46));
    EXPECT_EQ(fixture::Le16(f, 20), 3);   // IEEE float
    EXPECT_EQ(fixture::Le16(f, 34), 32);  // bits per sample
    EXPECT_EQ(fixture::Le32(f, 42), 2 * (expected.size() - 46));

    ASSERT_EQ(Tool(in + " " + in + " " + Quote(joined)).exitCode, 0);
    const fixture::Bytes j = fixture::ReadFile(joined);
    // One header followed by the samples twice. The second copy therefore starts at 46 + (size -
    // 46), which is the single file's size, and this check keeps both comparisons within bounds.
    ASSERT_EQ(j.size(), 46 + 2 * (expected.size() - 46));
    EXPECT_TRUE(std::equal(expected.begin() + 46, expected.end(), j.begin() + 46));
    EXPECT_TRUE(std::equal(expected.begin() + 46, expected.end(), j.begin() + ptrdiff_t(expected.size())));

    // Inputs of different rates cannot share one file; --info takes several files.
    fixture::FrameParams other = params;
    // Sampling bits 1 select 48 kHz in MPEG-1, where 0 selects 44.1 kHz.
    other.samplingBits = 1;
    const std::string at48 = Quote(dir.Write("at48.mp1", fixture::Stream(other, 5)));
    EXPECT_EQ(Tool(in + " " + at48 + " " + Quote(joined)).exitCode, 2);
    const ToolRun info = Tool("--info " + in + " " + at48);
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("44100 Hz"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("48000 Hz"), std::string::npos) << info.output;
}

}  // namespace
