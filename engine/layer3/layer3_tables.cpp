/*
 * Computes the numeric tables of the Layer III decoder from closed formulas, next to a few fixed
 * tables of widths and partitions. The shared constants are built once behind function statics,
 * with the large power table kept apart from the rest. The per-decoder tables are filled by Build,
 * which runs three independent steps for intensity factors, band maps and packed LSF widths.
 * Values are worked out in double and rounded to float when stored.
 */
#include "layer3/layer3_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taramil {

// Row 0 gives slen1 and row 1 slen2, so column 4 means widths 3 and 0.
const int32_t SlenTable[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

// The partitions of a row add up to the number of scale factors in the granule: 21 for long
// blocks, 36 for short ones (12 bands in 3 windows) and 33 for mixed ones (6 long bands plus 9
// short bands in 3 windows). An edited row must keep its sum.
const int32_t SfbPartitionTable[3][6][4] = {
    {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}, {7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},
    {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}, {12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},
    {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}, {6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},
};

const int32_t Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const int32_t NoPretab[22] = {};

namespace {

// Both the short and the long power table use this function, so their first 16 entries are
// identical.
float Power43(int i) { return float(std::pow(double(i), 4.0 / 3.0)); }

// The struct lets the array be returned by value and so initialise a function static.
struct Power43Values {
    float values[kPower43TableSize];
};

Power43Values BuildPower43() {
    Power43Values t;
    for (int i = 0; i < kPower43TableSize; ++i) t.values[i] = Power43(i);
    return t;
}

// The standard's antialias coefficients c_0 .. c_7.
const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

void BuildWindows(float (&WindowTable)[4][36], float (&WindowTableOdd)[4][36]) {
    const double pi = std::numbers::pi;
    double d[36];
    // The divisor is never zero: that would need 2n + 19 = 36, and the left side is odd. It turns
    // negative from n = 9 on, so the stored windows carry that sign too.
    for (int n = 0; n < 36; ++n) d[n] = 2.0 * std::cos(pi * (2 * n + 19) / 72.0);
    // Block type 2 fills only 12 entries below, so this keeps its other 24 defined as zero.
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 36; ++n) WindowTable[t][n] = 0.0f;
    for (int n = 0; n < 36; ++n) {
        const double normal = std::sin(pi * (2 * n + 1) / 72.0) / d[n];
        WindowTable[0][n] = float(normal);
        // Start window: the normal rise for 18 entries, flat for 6, the falling half of a short
        // window for 6, then 6 zeros. The stop window below is its mirror image in time before the
        // division by d[n].
        double start;
        if (n < 18) start = normal;
        else if (n < 24) start = 1.0 / d[n];
        else if (n < 30) start = std::sin(pi * (2 * (n - 18) + 1) / 24.0) / d[n];
        else start = 0.0;
        WindowTable[1][n] = float(start);
        double stop;
        if (n < 6) stop = 0.0;
        else if (n < 12) stop = std::sin(pi * (2 * (n - 6) + 1) / 24.0) / d[n];
        else if (n < 18) stop = 1.0 / d[n];
        else stop = normal;
        WindowTable[3][n] = float(stop);
    }
    for (int n = 0; n < 12; ++n)
        WindowTable[2][n] = float(std::sin(pi * (2 * n + 1) / 24.0) /
                                  (2.0 * std::cos(pi * (2 * n + 7) / 24.0)));
    for (int t = 0; t < 4; ++t) {
        const int count = t == 2 ? 12 : 36;
        for (int n = 0; n < 36; ++n) {
            const float w = WindowTable[t][n];
            // Without the check against count, the unused odd entries of block type 2 would become
            // negative zeros.
            WindowTableOdd[t][n] = (n < count && (n & 1)) ? -w : w;
        }
    }
}

Layer3Tables BuildLayer3Tables() {
    Layer3Tables k;
    const double pi = std::numbers::pi;
    // Index 46 is unity gain and every 4 steps halve the value: index 42 gives 2, index 50 gives
    // 0.5.
    for (int i = 0; i < kGainTableSize; ++i)
        k.GainTable[i] = float(std::pow(2.0, -0.25 * (i - 46)));
    for (int i = 0; i < 16; ++i) k.Power43Low[i] = Power43(i);
    // The squares of the two factors add up to 1, which makes each butterfly a rotation that keeps
    // the energy of its line pair. For c = -0.6 the root is about 1.166, giving 0.857 and -0.514.
    for (int j = 0; j < 8; ++j) {
        const double c = kAliasC[j];
        const double root = std::sqrt(1.0 + c * c);
        k.AliasCs[j] = float(1.0 / root);
        k.AliasCa[j] = float(c / root);
    }
    BuildWindows(k.WindowTable, k.WindowTableOdd);
    // The angles stay below pi/2 (at most 17/36 and 5/12 of pi), so neither scale divides by zero.
    for (int i = 0; i < 9; ++i) k.Imdct36Scale[i] = float(0.5 / std::cos(pi * (2 * i + 1) / 36.0));
    for (int i = 0; i < 3; ++i) k.Imdct12Scale[i] = float(0.5 / std::cos(pi * (2 * i + 1) / 12.0));
    k.CosPi6 = float(std::cos(pi / 6.0));
    k.CosPi3 = float(std::cos(pi / 3.0));
    k.Dct9Cos[0] = float(std::cos(pi / 9.0));
    k.Dct9Cos[1] = float(std::cos(5.0 * pi / 9.0));
    k.Dct9Cos[2] = float(std::cos(7.0 * pi / 9.0));
    k.Dct9Cos18[0] = float(std::cos(pi / 18.0));
    k.Dct9Cos18[1] = float(std::cos(11.0 * pi / 18.0));
    k.Dct9Cos18[2] = float(std::cos(13.0 * pi / 18.0));
    for (int j = 0; j < 9; ++j) {
        const ScaleBandTable &t = ScaleBandTables[j];
        for (int i = 0; i < 23; ++i)
            k.LongBandLimit[j][i] = std::min(32, (t.longStart[i] + 7) / 18 + 1);
        // Here the line count is just rounded up to whole subbands: 36 lines give 2 and 37 give 3.
        // For a start of 0 the division -1 / 18 truncates to 0, so the limit is 1.
        for (int i = 0; i < 14; ++i)
            k.ShortBandLimit[j][i] = std::min(32, (t.shortStart[i] - 1) / 18 + 1);
    }
    return k;
}

}  // namespace

const float *Power43Table() {
    static const Power43Values table = BuildPower43();
    return table.values;
}

const Layer3Tables &Layer3Tables::Get() {
    // Built on first use; the initialisation of a function's static is safe from any
    // number of threads.
    static const Layer3Tables tables = BuildLayer3Tables();
    return tables;
}

// The steps depend only on constants and not on each other, so a repeated call yields the same
// tables.
void Layer3DecoderTables::Build() {
    BuildIntensityTables();
    BuildBandMaps();
    BuildLsfTables();
}

void Layer3DecoderTables::BuildIntensityTables() {
    const double sqrt2 = std::numbers::sqrt2;
    for (int m = 0; m < 16; ++m) {
        // At m = 6 the tangent is the large finite value near pi/2: factors 1 and ~0.
        const double t = std::tan(m * std::numbers::pi / 12.0);
        // Left and right factors add up to 1: position 0 gives 0 and 1, position 3 has tangent 1
        // and gives 0.5 each. The mid/side forms carry an extra sqrt(2).
        isRatioL[m] = float(t / (1.0 + t));
        isRatioR[m] = float(1.0 / (1.0 + t));
        isRatioLMs[m] = float(sqrt2 * t / (1.0 + t));
        isRatioRMs[m] = float(sqrt2 / (1.0 + t));
    }
    for (int s = 0; s < 2; ++s) {
        const double io = std::pow(2.0, -(s + 1) / 4.0);
        for (int m = 0; m < 32; ++m) {
            double l = 1.0, r = 1.0;
            // Odd positions attenuate the left channel and even ones the right, while the other
            // stays at 1. With s = 1, io is about 0.707, so position 3 gives left 0.5 and position
            // 4 gives right 0.5.
            if (m & 1) l = std::pow(io, (m + 1) / 2);
            else if (m != 0) r = std::pow(io, m / 2);
            lsfIsL[s][m] = float(l);
            lsfIsR[s][m] = float(r);
            lsfIsLMs[s][m] = float(sqrt2 * l);
            lsfIsRMs[s][m] = float(sqrt2 * r);
        }
    }
}

void Layer3DecoderTables::BuildBandMaps() {
    for (int j = 0; j < 9; ++j) {
        const ScaleBandTable &t = ScaleBandTables[j];
        // Mixed blocks: the long bands below short band 3, then short bands 3-12 window
        // by window. That is long bands 0-7 at the MPEG-1 rates and 0-5 at the LSF rates,
        // as many as the scale-factor readers deliver (36 lines, 72 at 8000 Hz).
        const int longBands = j < 3 ? 8 : 6;
        int n = 0, start = 0;
        for (int b = 0; b < longBands; ++b) {
            // Each entry holds the width in line pairs, the first line, the window and the band;
            // window 3 marks a long band.
            mixedBandMap[j][n++] = BandMap{t.longWidth[b] / 2, start, 3, b};
            start += t.longWidth[b];
        }
        for (int b = 3; b < 13; ++b) {
            const int pairs = t.shortWidth[b] / 2;
            for (int w = 0; w < 3; ++w) mixedBandMap[j][n++] = BandMap{pairs, start + w, w, b};
            start += 6 * pairs;
        }
        n = 0;
        start = 0;
        for (int b = 0; b < 13; ++b) {
            const int pairs = t.shortWidth[b] / 2;
            // The three windows are interleaved line by line, so window w begins at start + w. A
            // band of width 4 has 2 pairs per window, and the next band starts 12 lines on.
            for (int w = 0; w < 3; ++w) shortBandMap[j][n++] = BandMap{pairs, start + w, w, b};
            start += 6 * pairs;
        }
        start = 0;
        for (int b = 0; b < 22; ++b) {
            longBandMap[j][b] = BandMap{t.longWidth[b] / 2, start, 3, b};
            start += t.longWidth[b];
        }
        bandMapBegin[j][0] = mixedBandMap[j];
        // Ten short bands in three windows plus 8 or 6 long bands give 38 or 36 entries, so the
        // end pointer excludes the tail that stays unwritten at the LSF rates.
        bandMapEnd[j][0] = mixedBandMap[j] + 3 * 10 + longBands;
        bandMapBegin[j][1] = shortBandMap[j];
        bandMapEnd[j][1] = shortBandMap[j] + 39;
        bandMapBegin[j][2] = longBandMap[j];
        bandMapEnd[j][2] = longBandMap[j] + 22;
    }
}

namespace {

// Four 3-bit widths (slen1 in bits 0-2 ... slen4 in bits 9-11), the partition row in
// bits 12-14 and the pre-emphasis flag in bit 15.
constexpr int32_t PackWidths(int s1, int s2, int s3, int s4, int row, int preflag) {
    // A width above 7 would spill into the next field; the largest one the builders below pass is
    // 5.
    return s1 | (s2 << 3) | (s3 << 6) | (s4 << 9) | (row << 12) | (preflag << 15);
}

}  // namespace

// Each range of the index is a mixed-radix number whose digits are the widths, and its length is
// the product of the radices: 5 * 5 * 4 * 4 = 400, then 100 and 12. Index 237 unpacks to 2, 4, 3,
// 1, since 2 * 80 + 4 * 16 + 3 * 4 + 1 = 237.
void Layer3DecoderTables::BuildLsfTables() {
    for (int n = 0; n < 400; ++n)
        lsfSlenTable[n] = PackWidths(n / 80, (n / 16) % 5, (n / 4) % 4, n % 4, 0, 0);
    for (int n = 400; n < 500; ++n) {
        const int k = n - 400;
        lsfSlenTable[n] = PackWidths(k / 20, (k / 4) % 5, k % 4, 0, 1, 0);
    }
    for (int n = 500; n < 512; ++n) {
        const int k = n - 500;
        // Only this range sets the pre-emphasis flag. Index 507 has k = 7 and gives widths 2 and 1
        // with partition row 2.
        lsfSlenTable[n] = PackWidths(k / 3, k % 3, 0, 0, 2, 1);
    }
    // The intensity channel splits its 256 indices into 180, 64 and 12, using partition rows 3 to
    // 5. Index 100 gives widths 2, 4, 4, as 2 * 36 + 4 * 6 + 4 = 100.
    for (int n = 0; n < 180; ++n)
        lsfSlenTableIs[n] = PackWidths(n / 36, (n / 6) % 6, n % 6, 0, 3, 0);
    for (int n = 180; n < 244; ++n) {
        const int k = n - 180;
        lsfSlenTableIs[n] = PackWidths(k / 16, (k / 4) % 4, k % 4, 0, 4, 0);
    }
    for (int n = 244; n < 256; ++n) {
        const int k = n - 244;
        lsfSlenTableIs[n] = PackWidths(k / 3, k % 3, 0, 0, 5, 0);
    }
}

}  // namespace taramil
