// Dequantisation tables shared by Layers I and II, and the choice of the Layer II
// allocation table by sampling frequency and bitrate per channel.
#include "layer12/layer12_tables.h"

#include <cmath>

namespace taramil {

const uint8_t AllocTableChoice[3][2][16] = {
    {{1, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0},    // 44.1 kHz, two channels
     {1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},   // 44.1 kHz, one channel
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // 48 kHz
     {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{1, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0},    // 32 kHz
     {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};

namespace {

// Rows of the grouped sample values (2v - (L - 1)) / L, digit v = 0 .. L - 1.
constexpr uint8_t kDigitRows3[3] = {1, 0, 2};
constexpr uint8_t kDigitRows5[5] = {17, 18, 0, 19, 20};
constexpr uint8_t kDigitRows9[9] = {21, 1, 22, 23, 0, 24, 25, 2, 26};

template <int L>
void FillGroupTable(uint8_t (*table)[3], const uint8_t (&rows)[L]) {
    for (int c = 0; c < L * L * L; ++c) {
        table[c][0] = rows[c % L];
        table[c][1] = rows[(c / L) % L];
        table[c][2] = rows[c / (L * L)];
    }
}

double RowFactor(int r) {
    static constexpr double kGrouped[10] = {-4.0 / 5, -2.0 / 5, 2.0 / 5, 4.0 / 5,
                                            -8.0 / 9, -4.0 / 9, -2.0 / 9, 2.0 / 9,
                                            4.0 / 9,  8.0 / 9};
    if (r == 0) return 0.0;
    if (r == 1) return -2.0 / 3;
    if (r == 2) return 2.0 / 3;
    if (r <= 16) return 2.0 / (std::ldexp(1.0, r) - 1.0);
    return kGrouped[r - 17];
}

}  // namespace

const uint8_t (*Layer12Tables::GroupTableFor(int levels, int &count) const)[3] {
    switch (levels) {
    case 3: count = 27; return GroupTables.levels3;
    case 5: count = 125; return GroupTables.levels5;
    case 9: count = 729; return GroupTables.levels9;
    default: count = 0; return nullptr;
    }
}

namespace {

Layer12Tables BuildLayer12Tables() {
    Layer12Tables t;
    FillGroupTable<3>(t.GroupTables.levels3, kDigitRows3);
    FillGroupTable<5>(t.GroupTables.levels5, kDigitRows5);
    FillGroupTable<9>(t.GroupTables.levels9, kDigitRows9);
    for (int r = 0; r < 27; ++r) {
        const double f = RowFactor(r);
        for (int s = 0; s < 63; ++s)
            t.ScaleMultipliers[r][s] = float(f * std::pow(2.0, (3.0 - s) / 3.0));
        t.ScaleMultipliers[r][63] = 0.0f;
    }
    return t;
}

}  // namespace

const Layer12Tables &Layer12Tables::Get() {
    static const Layer12Tables tables = BuildLayer12Tables();
    return tables;
}

int Layer2TableNumber(const FrameHeader &h) {
    if (h.lsf) return 4;
    // MPEG-1 has sampling indices 0..2 only; anything else is read as 44.1 kHz.
    const int rate = (h.samplingIndex >= 0 && h.samplingIndex <= 2) ? h.samplingIndex : 0;
    return AllocTableChoice[rate][h.channelCount == 2 ? 0 : 1][h.bitrateIndex & 15];
}

}  // namespace taramil
