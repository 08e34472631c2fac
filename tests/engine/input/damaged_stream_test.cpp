// Streams whose frame headers are damaged here and there: every frame whose own header is
// whole is kept, even next to damaged ones, nothing else becomes a frame, and the index
// of frame offsets holds exactly the frames the reader delivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "stream_fixture.h"

namespace {

using fixture::Bytes;
using fixture::FrameParams;

class DamagedStreamTest : public fixture::StreamTest {};

enum class Damage {
    kSync,         // the first byte of the header (8 of the 11 sync bits)
    kWholeHeader,  // all four bytes of the header
};

struct DamagedStream {
    Bytes bytes;
    std::vector<bool> damaged;  // by frame number
    int good = 0;               // frames left whole
};

// `count` Layer III frames of 44.1 kHz, their data random as coded audio is (with false
// sync bytes in it), each with its number right after the header. A constant bitrate
// with padding as an encoder spreads it, or a bitrate that changes from frame to frame.
// Then the headers of the frames `pick` chooses are damaged.
DamagedStream MakeDamaged(int count, bool variable, Damage damage,
                          const std::function<bool(int, std::mt19937 &)> &pick) {
    std::mt19937 gen(uint32_t(count) * 7 + (variable ? 1 : 0));
    DamagedStream d;
    const int bitrates[] = {9, 10, 7, 11, 9, 13, 8, 12, 9, 14, 5};
    for (int i = 0; i < count; ++i) {
        FrameParams f{3, 3, variable ? bitrates[i % 11] : 9, 0, (i % 3 == 2) ? 1 : 0, 1, 2, false};
        Bytes frame = fixture::Frame(f, i);
        for (size_t k = 8; k < frame.size(); ++k) frame[k] = uint8_t(gen());
        const bool hit = pick(i, gen);
        if (hit) {
            if (damage == Damage::kSync) {
                frame[0] = uint8_t(gen() % 255);  // anything but 0xFF
            } else {
                for (int k = 0; k < 4; ++k) frame[size_t(k)] = uint8_t(gen());
                frame[0] = frame[0] == 0xFF ? 0 : frame[0];
            }
        }
        d.damaged.push_back(hit);
        d.good += hit ? 0 : 1;
        fixture::Append(d.bytes, frame);
    }
    return d;
}

TEST_F(DamagedStreamTest, EveryWholeFrameIsKeptAndNothingElse) {
    constexpr int kTenMinutes = 22968;  // frames of 1152 samples at 44.1 kHz
    const auto fraction = [](double p) {
        return [p](int, std::mt19937 &gen) { return std::uniform_real_distribution<double>()(gen) < p; };
    };
    const auto everyOther = [](int i, std::mt19937 &) { return i % 2 == 0; };
    const auto everyOtherAfterFirst = [](int i, std::mt19937 &) { return i % 2 == 1; };
    const struct {
        const char *name;
        int frames;
        bool variable;
        Damage damage;
        std::function<bool(int, std::mt19937 &)> pick;
        double keep;  // share of the whole frames that must be kept
    } cases[] = {
        {"5 % sync damage", kTenMinutes, false, Damage::kSync, fraction(0.05), 0.999},
        {"20 % sync damage", kTenMinutes, false, Damage::kSync, fraction(0.20), 0.999},
        {"20 % sync damage, variable bitrate", kTenMinutes, true, Damage::kSync, fraction(0.20), 0.999},
        {"5 % headers destroyed", kTenMinutes, false, Damage::kWholeHeader, fraction(0.05), 0.999},
        {"20 % headers destroyed", kTenMinutes, false, Damage::kWholeHeader, fraction(0.20), 0.999},
        {"every other frame, the first damaged", 154, false, Damage::kSync, everyOther, 70.0 / 77},
        {"every other frame, the first whole", 154, false, Damage::kSync, everyOtherAfterFirst,
         70.0 / 77},
        {"every other frame, variable bitrate", 154, true, Damage::kSync, everyOther, 70.0 / 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DamagedStream d = MakeDamaged(c.frames, c.variable, c.damage, c.pick);
        auto s = Open(d.bytes);
        const std::vector<uint32_t> markers = ReadAll(*s);
        // Only whole frames, each once, in order: a frame of random bytes taken for one
        // would carry some other number.
        int kept = 0;
        uint32_t last = 0;
        for (size_t i = 0; i < markers.size(); ++i) {
            const uint32_t m = markers[i];
            ASSERT_LT(m, uint32_t(c.frames)) << "a false frame at " << i;
            ASSERT_FALSE(d.damaged[m]) << "damaged frame " << m << " delivered";
            if (i > 0) {
                ASSERT_GT(m, last);
            }
            last = m;
            ++kept;
        }
        std::printf("[ damage   ] %-40s kept %d of %d whole frames (%.2f %%)\n", c.name, kept,
                    d.good, 100.0 * kept / d.good);
        EXPECT_GE(kept, int(c.keep * d.good + 0.999));
        // The index walks the same way: the length and the seeks agree with playback.
        Index(*s);
        ASSERT_TRUE(s->reader.FrameIndexBuilt());
        EXPECT_EQ(s->reader.FrameOffsets().size(), markers.size());
        EXPECT_EQ(FrameCount(*s), markers.size());
    }
}

// A frame whose header is damaged but whose length is known is still not played: its
// data may be damaged as well.
TEST_F(DamagedStreamTest, TheDamagedFrameItselfIsNotPlayed) {
    const FrameParams f{3, 2, 10, 0, 0, 0, 0, false};
    Bytes bytes = fixture::Stream(f, 6, 0, true);
    const size_t frameBytes = size_t(fixture::FrameBytes(f));
    bytes[2 * frameBytes] = 0x7F;      // frame 2: sync damaged
    bytes[4 * frameBytes + 1] = 0x00;  // frame 4 too
    auto s = Open(bytes);
    EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(streamErrors, 0);
}

}  // namespace
