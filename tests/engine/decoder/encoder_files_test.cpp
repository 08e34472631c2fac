// Files as the encoders of the distribution write them, made at test time: free-format
// streams from lame and twolame, and lame's CRC-protected files with their Info frame.
// Each decodes within 1 LSB of mpg123, run as a program with no gapless trimming. A case
// whose encoder or mpg123 is not installed is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "../input/mpeg_fixture.h"
#include "../realworld/realworld_support.h"
#include "decoder_test_support.h"
#include "input/frame_reader.h"

namespace {

using fixture::Bytes;

bool Installed(const char *program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool RunCommand(const std::string &command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quote(const std::string &path) { return "'" + path + "'"; }

// Two seconds of 16-bit stereo WAV: a rising tone on the left, a beating one on the
// right, and a little noise on both, so every band has something to code.
Bytes TestSignal(uint32_t rate) {
    const uint32_t frames = rate * 2;
    Bytes wav(44 + size_t(frames) * 4, 0);
    const auto put = [&](size_t at, const char *s) {
        for (int i = 0; i < 4; ++i) wav[at + size_t(i)] = uint8_t(s[i]);
    };
    put(0, "RIFF");
    fixture::PutLe32(wav, 4, uint32_t(wav.size() - 8));
    put(8, "WAVE");
    put(12, "fmt ");
    fixture::PutLe32(wav, 16, 16);
    fixture::PutLe32(wav, 20, 1 | 2u << 16);  // PCM, two channels
    fixture::PutLe32(wav, 24, rate);
    fixture::PutLe32(wav, 28, rate * 4);
    fixture::PutLe32(wav, 32, 4 | 16u << 16);  // block align, bits per sample
    put(36, "data");
    fixture::PutLe32(wav, 40, frames * 4);
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = double(int32_t(noise >> 16 & 0xFFFF) - 32768) / 32768.0;
        const auto left = int16_t(9000 * std::sin(2 * std::numbers::pi * (200 + 2000 * t) * t) + 1500 * n);
        const auto right = int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * t) * std::sin(std::numbers::pi * t) - 1200 * n);
        const size_t at = 44 + size_t(i) * 4;
        wav[at] = uint8_t(left);
        wav[at + 1] = uint8_t(uint16_t(left) >> 8);
        wav[at + 2] = uint8_t(right);
        wav[at + 3] = uint8_t(uint16_t(right) >> 8);
    }
    return wav;
}

// Every frame header of a clean stream with its bitrate index set to 0: the same frames
// as a free-format stream. Valid where the free format has the table of the bitrate it
// replaces (Layer II at 44.1 kHz: the high bitrates, 96 kbit/s per channel and more).
Bytes RewrittenAsFreeFormat(Bytes file) {
    for (size_t at = 0; at + 4 <= file.size();) {
        const uint32_t w = realworld::Be32(file, at);
        const fixture::FrameParams f = realworld::ParamsOf(w);
        if (!realworld::LooksLikeHeader(w)) break;
        file[at + 2] &= 0x0F;
        at += size_t(fixture::FrameBytes(f));
    }
    return file;
}

struct EncoderCase {
    const char *name;
    const char *encoder;  // the program
    const char *options;
    uint32_t rate;
    bool rewrite;  // the encoder's stream rewritten as free format (mpg123 decodes the original)
};

// Free format from lame at both of its rates and from twolame at 48 kHz, and twolame's
// 44.1 kHz streams of the high bitrates rewritten as free format. (At 44.1 and 32 kHz a
// free-format Layer II stream has the allocation table of the high bitrates, and twolame
// writes it so; mpg123 decodes such files with the table of 48 kHz, which does not give
// back the signal, so it is not the reference there.)
TEST(EncoderFiles, DecodeWithinOneLsbOfMpg123) {
    if (!Installed("mpg123")) GTEST_SKIP() << "mpg123 is not installed";
    const EncoderCase cases[] = {
        {"lame free format 96 kbit/s 44.1 kHz", "lame", "--freeformat -b 96", 44100, false},
        {"lame free format 200 kbit/s 44.1 kHz", "lame", "--freeformat -b 200", 44100, false},
        {"lame free format 400 kbit/s 44.1 kHz", "lame", "--freeformat -b 400", 44100, false},
        {"lame free format 96 kbit/s 22.05 kHz", "lame", "--freeformat -b 96", 22050, false},
        {"lame free format 250 kbit/s 22.05 kHz", "lame", "--freeformat -b 250", 22050, false},
        {"lame free format 400 kbit/s 22.05 kHz", "lame", "--freeformat -b 400", 22050, false},
        {"twolame free format 100 kbit/s 48 kHz", "twolame", "--freeformat -b 100", 48000, false},
        {"twolame free format 300 kbit/s 48 kHz", "twolame", "--freeformat -b 300", 48000, false},
        {"twolame free format 200 kbit/s 48 kHz mono", "twolame", "--freeformat -b 200 -m m", 48000,
         false},
        {"twolame 192 kbit/s 44.1 kHz as free format", "twolame", "-b 192", 44100, true},
        {"twolame 320 kbit/s 44.1 kHz as free format", "twolame", "-b 320", 44100, true},
        {"twolame 96 kbit/s 44.1 kHz mono as free format", "twolame", "-b 96 -m m", 44100, true},
        {"lame CRC, constant bitrate", "lame", "-p -b 128", 44100, false},
        {"lame CRC, variable bitrate", "lame", "-p -V 4", 44100, false},
    };
    fixture::TempDir dir;
    int ran = 0;
    for (const EncoderCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (!Installed(c.encoder)) {
            std::printf("[ skipped  ] %s: %s is not installed\n", c.name, c.encoder);
            continue;
        }
        const std::string wav = dir.Write("in" + std::to_string(c.rate) + ".wav", TestSignal(c.rate));
        const std::string coded = dir.Path("coded.mpa");
        const std::string raw = dir.Path("mpg123.raw");
        ASSERT_TRUE(RunCommand(std::string(c.encoder) + " --quiet " + c.options + " " + Quote(wav) +
                               " " + Quote(coded) + " >/dev/null 2>&1"));
        ASSERT_TRUE(RunCommand("mpg123 -q --no-gapless -s " + Quote(coded) + " > " + Quote(raw) +
                               " 2>/dev/null"));
        const Bytes peer = fixture::ReadFile(raw);
        const std::string decoded =
            c.rewrite ? dir.Write("free.mpa", RewrittenAsFreeFormat(fixture::ReadFile(coded))) : coded;
        taramil::platform::FileError error;
        auto decoder = taramil::StreamDecoder::OpenFile(decoded.c_str(), error);
        ASSERT_TRUE(decoder);
        const std::vector<uint8_t> ours = taramil::test::DecodeAll(*decoder);
        EXPECT_EQ(decoder->StreamErrors(), 0u);
        if (c.rewrite) {
            EXPECT_EQ(decoder->Header().bitrateIndex, 0);
        }
        // mpg123 writes one channel for a mono stream; the engine always two.
        const bool mono = decoder->Header().channelCount == 1;
        ASSERT_EQ(ours.size(), mono ? peer.size() * 2 : peer.size());
        int maxDiff = 0;
        const size_t samples = peer.size() / 2;
        for (size_t i = 0; i < samples; ++i) {
            const auto p = int16_t(peer[2 * i] | peer[2 * i + 1] << 8);
            const size_t o = mono ? 4 * i : 2 * i;
            const auto q = int16_t(ours[o] | ours[o + 1] << 8);
            maxDiff = std::max(maxDiff, std::abs(int(p) - int(q)));
        }
        std::printf("[ mpg123   ] %-46s %zu samples, largest difference %d\n", c.name, samples, maxDiff);
        EXPECT_LE(maxDiff, 1);
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "neither lame nor twolame is installed";
}

// lame -p writes its Info frame 2 bytes before the place the CRC word leaves: the frame
// is the header frame all the same, so the first frame played is the first of sound
// and the count is lame's.
TEST(EncoderFiles, LameCrcFilesKeepTheirInfoFrame) {
    if (!Installed("lame")) GTEST_SKIP() << "lame is not installed";
    fixture::TempDir dir;
    const std::string wav = dir.Write("in.wav", TestSignal(44100));
    const std::string coded = dir.Path("crc.mp3");
    ASSERT_TRUE(RunCommand("lame --quiet -p -b 128 " + Quote(wav) + " " + Quote(coded) + " >/dev/null 2>&1"));
    taramil::platform::FileError error;
    auto decoder = taramil::StreamDecoder::OpenFile(coded.c_str(), error);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->Next().status, taramil::StreamDecoder::Status::kFrame);
    taramil::FrameReader &reader = decoder->Input().reader;
    EXPECT_EQ(reader.Vbr().kind, taramil::VbrHeader::kInfo);
    EXPECT_GT(reader.Vbr().encoderDelay, 0);
    EXPECT_GT(reader.FirstFrameOffset(), 0u);
    // 2 s at 44.1 kHz with lame's delay and padding: the count of the Info frame.
    const uint32_t frames = reader.Vbr().frames;
    EXPECT_EQ(uint32_t(reader.Vbr().encoderDelay + 88200 + reader.Vbr().encoderPadding), frames * 1152);
    uint32_t decoded = 1;
    while (decoder->Next().status == taramil::StreamDecoder::Status::kFrame) ++decoded;
    EXPECT_EQ(decoded, frames);
}

}  // namespace
