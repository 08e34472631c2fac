// The sample-rate converter a WAV file uses after the stream changes its rate, with the
// system's converter (libsoxr, where it loads) and with the engine's own filter: tones
// keep their frequency and level, what lies above the lower rate's band is removed, the
// length follows the ratio, and the output does not depend on how the input is cut up.
// Then the WAV sink across rate changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "output/rate_converter.h"
#include "output/wav_file_sink.h"
#include "../input/mpeg_fixture.h"

using namespace taramil;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo 16-bit: a tone of `hz` on the left, the same tone at half the level on the right.
std::vector<int16_t> Tone(double hz, uint32_t rate, size_t frames, double level = 0.5) {
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double v = level * std::sin(2 * kPi * hz * double(i) / rate);
        pcm[2 * i] = int16_t(std::lrint(v * 32767));
        pcm[2 * i + 1] = int16_t(std::lrint(v * 16383));
    }
    return pcm;
}

std::vector<int16_t> Convert(RateConverter &converter, const std::vector<int16_t> &in, size_t block) {
    std::vector<int16_t> out;
    const size_t frames = in.size() / 2;
    for (size_t at = 0; at < frames; at += block)
        converter.Convert(in.data() + 2 * at, std::min(block, frames - at), out);
    converter.Finish(out);
    return out;
}

// Level, in dB below full scale, of the difference between channel `c` of `pcm` and the
// tone it should be, over the frames from `skip` to `frames - skip`; the tone's phase is
// allowed any delay of whole output frames within +-`reach` (the best one counts).
double ErrorDb(const std::vector<int16_t> &pcm, int c, double hz, uint32_t rate, double level,
               size_t skip, int reach, int &delay) {
    const size_t frames = pcm.size() / 2;
    double best = 1e30;
    for (int d = -reach; d <= reach; ++d) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = skip; i + skip < frames; ++i, ++n) {
            const double want = level * std::sin(2 * kPi * hz * (double(i) - d) / rate);
            const double e = pcm[2 * i + size_t(c)] / 32768.0 - want;
            sum += e * e;
        }
        const double rms = std::sqrt(sum / double(n));
        if (rms < best) {
            best = rms;
            delay = d;
        }
    }
    return 20 * std::log10(std::max(best, 1e-12));
}

double RmsDb(const std::vector<int16_t> &pcm, size_t skip) {
    const size_t frames = pcm.size() / 2;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 2 * skip; i + 2 * skip < pcm.size(); ++i, ++n) sum += double(pcm[i]) * pcm[i];
    (void)frames;
    return 20 * std::log10(std::max(std::sqrt(sum / double(n)) / 32768.0, 1e-12));
}

struct Kind {
    const char *name;
    bool system;
};

// The converters on this machine: the engine's own always, the system's where it loads.
std::vector<Kind> Kinds() {
    std::vector<Kind> kinds = {{"built-in", false}};
    auto probe = RateConverter::Create(44100, 48000, 2, true);
    if (probe && probe->kind() == RateConverter::Kind::kSystem) kinds.push_back({"libsoxr", true});
    return kinds;
}

TEST(RateConverter, TonesKeepTheirPitchLevelAndLength) {
    struct Case {
        uint32_t from, to;
        double hz;
    };
    // The rates of MPEG-1 and MPEG-2 both ways, up and down by small and large steps.
    const Case cases[] = {{48000, 44100, 1000}, {44100, 48000, 1000}, {32000, 44100, 440},
                          {16000, 32000, 3000}, {22050, 44100, 7000}, {48000, 24000, 5000},
                          {11025, 48000, 2500}, {48000, 11025, 2000}, {24000, 22050, 9000}};
    for (const Kind &kind : Kinds()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.from) + " -> " +
                         std::to_string(c.to) + " Hz, tone " + std::to_string(int(c.hz)));
            auto converter = RateConverter::Create(c.from, c.to, 2, kind.system);
            ASSERT_NE(converter, nullptr);
            EXPECT_EQ(converter->kind() == RateConverter::Kind::kSystem, kind.system);
            const size_t frames = c.from;  // one second
            const auto out = Convert(*converter, Tone(c.hz, c.from, frames), 4096);
            // ceil(N x to / from) frames: as long as the input, to within a few frames.
            const double want = std::ceil(double(frames) * c.to / c.from);
            EXPECT_NEAR(double(out.size() / 2), want, kind.system ? 4 : 0);
            int delay = 0, delayRight = 0;
            const double left = ErrorDb(out, 0, c.hz, c.to, 0.5, c.to / 10, 8, delay);
            const double right = ErrorDb(out, 1, c.hz, c.to, 0.25, c.to / 10, 8, delayRight);
            std::printf("[ figures  ] %s %u -> %u Hz, %g Hz tone: error %.1f / %.1f dB, "
                        "delay %d frames\n",
                        kind.name, c.from, c.to, c.hz, left, right, delay);
            EXPECT_LT(left, -60.0);
            EXPECT_LT(right, -60.0);
            EXPECT_EQ(delay, delayRight);
            EXPECT_LE(std::abs(delay), 1) << "the converted part is shifted in time";
        }
    }
}

// What the lower rate cannot carry is filtered out, not folded back into the band.
TEST(RateConverter, ToneAboveTheNewBandIsRemoved) {
    for (const Kind &kind : Kinds()) {
        for (auto [from, to, hz] : {std::tuple{48000u, 11025u, 9000.0}, {44100u, 16000u, 10000.0},
                                    {48000u, 44100u, 23000.0}}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(from) + " -> " +
                         std::to_string(to));
            auto converter = RateConverter::Create(from, to, 2, kind.system);
            ASSERT_NE(converter, nullptr);
            const auto out = Convert(*converter, Tone(hz, from, from), 4096);
            const double level = RmsDb(out, to / 10);
            std::printf("[ figures  ] %s %u -> %u Hz: a %g Hz tone at -9 dB leaves %.1f dB\n",
                        kind.name, from, to, hz, level);
            EXPECT_LT(level, -50.0);
        }
    }
}

TEST(RateConverter, TheBuiltInFilterGivesTheSameOutputHoweverTheInputIsCut) {
    std::mt19937 random(7);
    std::vector<int16_t> in(30000 * 2);
    for (auto &s : in) s = int16_t(random() % 20000 - 10000);
    for (auto [from, to] : {std::pair{44100u, 48000u}, {48000u, 22050u}}) {
        auto whole = RateConverter::Create(from, to, 2, false);
        const auto reference = Convert(*whole, in, in.size());
        for (size_t block : {1u, 7u, 1152u, 4096u}) {
            SCOPED_TRACE(block);
            auto converter = RateConverter::Create(from, to, 2, false);
            EXPECT_EQ(Convert(*converter, in, block), reference);
        }
        // Blocks of every size in turn.
        auto converter = RateConverter::Create(from, to, 2, false);
        std::vector<int16_t> out;
        for (size_t at = 0; at < in.size() / 2;) {
            const size_t n = std::min<size_t>(random() % 3000 + 1, in.size() / 2 - at);
            converter->Convert(in.data() + 2 * at, n, out);
            at += n;
        }
        converter->Finish(out);
        EXPECT_EQ(out, reference);
    }
}

std::vector<uint8_t> Bytes(const std::vector<int16_t> &pcm) {
    std::vector<uint8_t> b(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        b[2 * i] = uint8_t(uint16_t(pcm[i]));
        b[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
    }
    return b;
}

// The file keeps its first rate: what came at it stays as it was, a part at another rate
// is converted to it and lasts as long as it did, and back at the file's rate the blocks
// are written as they come again.
TEST(WavFileSink, ARateChangeConvertsTheRestToTheFilesRate) {
    fixture::TempDir dir;
    const std::string path = dir.Path("joined.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    settings.frequency = 44100;
    OutputResult error = OutputResult::kNoMemory;
    auto sink = WavFileSink::Open(settings, error);
    ASSERT_NE(sink, nullptr);
    const auto first = Bytes(Tone(1000, 44100, 44100));
    const auto second = Bytes(Tone(1000, 48000, 24000));
    const auto third = Bytes(Tone(500, 44100, 10000));
    auto write = [&](const std::vector<uint8_t> &pcm) {
        for (size_t at = 0; at < pcm.size(); at += 16384) {
            const uint32_t n = uint32_t(std::min<size_t>(16384, pcm.size() - at));
            EXPECT_EQ(sink->Write(pcm.data() + at, n), int(n));
        }
    };
    write(first);
    sink->SetInputRate(48000);
    EXPECT_NE(sink->Converter(), nullptr);
    write(second);
    sink->SetInputRate(44100);
    EXPECT_EQ(sink->Converter(), nullptr);
    write(third);
    EXPECT_TRUE(sink->Close());
    EXPECT_EQ(sink->TakeError(), OutputResult::kOk);

    const auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    const size_t converted = wav.pcm.size() - first.size() - third.size();
    EXPECT_NEAR(double(converted / 4), 24000 * 44100.0 / 48000, 4);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), wav.pcm.begin()));
    EXPECT_TRUE(std::equal(third.begin(), third.end(), wav.pcm.end() - long(third.size())));
    // The converted part is the same tone at the file's rate.
    std::vector<int16_t> middle(converted / 2);
    for (size_t i = 0; i < middle.size(); ++i) {
        const size_t at = first.size() + 2 * i;
        middle[i] = int16_t(uint16_t(wav.pcm[at] | wav.pcm[at + 1] << 8));
    }
    int delay = 0;
    EXPECT_LT(ErrorDb(middle, 0, 1000, 44100, 0.5, 2000, 2, delay), -60.0);
}

}  // namespace
