// The two example programs run on files made by lame at test time, whole, cut short and
// damaged in the middle: decode_to_wav writes every sample the library gives (the last
// ones come with the code that tells of the cut or the damage) under a header that states
// exactly the sample frames the file holds, and says how the stream ended by its exit
// code (a change of sampling rate ends the file); play_with_callback plays each to its
// end (with SDL's dummy device, or skips where there is no device). Skips when the `lame`
// program is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../engine/decoder_api/decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// Runs `command`, its output into `output`: the exit code, or -1.
int RunProgram(const std::string &command, std::string &output, const fixture::TempDir &dir) {
    const std::string log = dir.Path("output.txt");
    const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Examples, DecodeToWavKeepsEverySampleOfCutShortAndDamagedFiles) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const int rate = 44100;
    const Samples source = Source(rate, 2, size_t(rate) * 3 / 2);
    const std::string mp3 = dir.Path("whole.mp3");
    ASSERT_TRUE(Encode(dir, source, rate, 2, "-b 128 --cbr", mp3));
    const fixture::Bytes whole = fixture::ReadFile(mp3);
    fixture::Bytes cut = whole;
    cut.resize(whole.size() * 6 / 10);  // within a frame
    fixture::Bytes damaged = whole;
    const fixture::Bytes noise = fixture::RandomBytes(3000, 3);
    std::copy(noise.begin(), noise.end(), damaged.begin() + ptrdiff_t(whole.size() / 2));
    // Another file at 22.05 kHz after the whole one: the WAV file ends at the change.
    const std::string other = dir.Path("other.mp3");
    ASSERT_TRUE(Encode(dir, Source(22050, 2, 22050), 22050, 2, "-b 64 --cbr", other));
    fixture::Bytes joined = whole;
    fixture::Append(joined, fixture::ReadFile(other));

    const struct {
        const char *what;
        const fixture::Bytes &bytes;
        int exit;  // decode_to_wav's
        const char *says;
    } cases[] = {
        {"whole", whole, 0, "the same as the file's"},
        {"cut short", cut, 4, "cut short"},
        {"damaged", damaged, 4, "damaged frames"},
        {"rate changes", joined, 4, "changes to 22050 Hz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir.Write("in.mp3", c.bytes), out = dir.Path("out.wav");
        std::string output;
        EXPECT_EQ(RunProgram(std::string("'") + TARAMIL_DECODE_TO_WAV + "' '" + in + "' '" + out + "'", output, dir), c.exit)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;

        // The WAV file: a header that states what follows it, and every sample the
        // library gives.
        // What the library gives up to a change of rate, if any.
        Samples expected;
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_file(in.c_str(), 0, &dec), TARAMIL2DEC_OK);
        std::vector<int16_t> piece(2 * 1000);
        for (size_t frames = 1; frames > 0;) {
            if (taramil2dec_read_s16(dec, piece.data(), 1000, &frames) == TARAMIL2DEC_FORMAT_CHANGED) break;
            expected.insert(expected.end(), piece.begin(), piece.begin() + ptrdiff_t(2 * frames));
        }
        taramil2dec_close(dec);
        const fixture::Bytes wav = fixture::ReadFile(out);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(fixture::Le32(wav, 4), wav.size() - 8);
        EXPECT_EQ(fixture::Le32(wav, 40), wav.size() - 44);
        EXPECT_EQ(fixture::Le32(wav, 24), uint32_t(rate));
        ASSERT_EQ(wav.size() - 44, expected.size() * 2);
        Samples written((wav.size() - 44) / 2);
        std::memcpy(written.data(), wav.data() + 44, wav.size() - 44);
        EXPECT_TRUE(written == expected);
        EXPECT_GT(written.size(), source.size() / 3);
    }
}

TEST(Examples, PlayWithCallbackPlaysCutShortAndDamagedFilesToTheirEnd) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const int rate = 44100;
    const std::string mp3 = dir.Path("whole.mp3");
    ASSERT_TRUE(Encode(dir, Source(rate, 2, size_t(rate)), rate, 2, "-b 128 --cbr", mp3));
    const fixture::Bytes whole = fixture::ReadFile(mp3);
    fixture::Bytes cut = whole;
    cut.resize(whole.size() * 6 / 10);
    fixture::Bytes damaged = whole;
    const fixture::Bytes noise = fixture::RandomBytes(3000, 5);
    std::copy(noise.begin(), noise.end(), damaged.begin() + ptrdiff_t(whole.size() / 2));
    for (const auto &[what, bytes] : {std::pair<const char *, const fixture::Bytes &>{"cut short", cut},
                                      std::pair<const char *, const fixture::Bytes &>{"damaged", damaged}}) {
        SCOPED_TRACE(what);
        const std::string in = dir.Write("in.mp3", bytes);
        std::string output;
        const int code = RunProgram(std::string("'") + TARAMIL_PLAY_WITH_CALLBACK + "' '" + in + "'", output, dir);
        if (code == 77) GTEST_SKIP() << "no sound device: " << output;
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("played to the end"), std::string::npos) << output;
    }
}

}  // namespace
