#include "layer3/layer3_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "layer3/huffman_decoder.h"

namespace taramil {

float GainTable[kGainTableSize];
float Power43Table[kPower43TableSize];
float AliasCa[8];
float AliasCs[8];
float WindowTable[4][36];
float WindowTableOdd[4][36];
float Imdct36Scale[9];
float Imdct12Scale[3];
float Dct9Cos[3];
float Dct9Cos18[3];
float CosPi6;
float CosPi3;
int32_t LongBandLimit[9][23];
int32_t ShortBandLimit[9][14];

alignas(32) float Spectrum[2][576];
alignas(32) float SubbandSamples[2][18][32];
alignas(32) float OverlapBuffer[2][2][576];
int32_t OverlapSelect[2];

void ClearLayer3Overlap() {
    std::fill(&OverlapBuffer[0][0][0], &OverlapBuffer[0][0][0] + 2 * 2 * 576, 0.0f);
}

const int32_t SlenTable[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

const int32_t SfbPartitionTable[3][6][4] = {
    {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}, {7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},
    {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}, {12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},
    {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}, {6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},
};

const int32_t Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const int32_t NoPretab[22] = {};

namespace {

// The standard's antialias coefficients c_0 .. c_7.
const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

void BuildWindows() {
    const double pi = std::numbers::pi;
    double d[36];
    for (int n = 0; n < 36; ++n) d[n] = 2.0 * std::cos(pi * (2 * n + 19) / 72.0);
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 36; ++n) WindowTable[t][n] = 0.0f;
    for (int n = 0; n < 36; ++n) {
        const double normal = std::sin(pi * (2 * n + 1) / 72.0) / d[n];
        WindowTable[0][n] = float(normal);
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
            WindowTableOdd[t][n] = (n < count && (n & 1)) ? -w : w;
        }
    }
}

}  // namespace

void BuildLayer3Tables() {
    const double pi = std::numbers::pi;
    for (int i = 0; i < kGainTableSize; ++i)
        GainTable[i] = float(std::pow(2.0, -0.25 * (i - 46)));
    for (int i = 0; i < kPower43TableSize; ++i)
        Power43Table[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (int j = 0; j < 8; ++j) {
        const double c = kAliasC[j];
        const double root = std::sqrt(1.0 + c * c);
        AliasCs[j] = float(1.0 / root);
        AliasCa[j] = float(c / root);
    }
    BuildWindows();
    BuildWindowLanes();
    for (int i = 0; i < 9; ++i) Imdct36Scale[i] = float(0.5 / std::cos(pi * (2 * i + 1) / 36.0));
    for (int i = 0; i < 3; ++i) Imdct12Scale[i] = float(0.5 / std::cos(pi * (2 * i + 1) / 12.0));
    CosPi6 = float(std::cos(pi / 6.0));
    CosPi3 = float(std::cos(pi / 3.0));
    Dct9Cos[0] = float(std::cos(pi / 9.0));
    Dct9Cos[1] = float(std::cos(5.0 * pi / 9.0));
    Dct9Cos[2] = float(std::cos(7.0 * pi / 9.0));
    Dct9Cos18[0] = float(std::cos(pi / 18.0));
    Dct9Cos18[1] = float(std::cos(11.0 * pi / 18.0));
    Dct9Cos18[2] = float(std::cos(13.0 * pi / 18.0));
    for (int j = 0; j < 9; ++j) {
        const ScaleBandTable &t = ScaleBandTables[j];
        for (int i = 0; i < 23; ++i)
            LongBandLimit[j][i] = std::min(32, (t.longStart[i] + 7) / 18 + 1);
        for (int i = 0; i < 14; ++i)
            ShortBandLimit[j][i] = std::min(32, (t.shortStart[i] - 1) / 18 + 1);
    }
    BuildHuffmanLookup();
}

}  // namespace taramil
