#include "layer3/frame_decoder.h"

#include <cmath>
#include <numbers>

#include "layer12/layer12_tables.h"
#include "layer3/layer3_tables.h"

namespace taramil {

FrameDecoder::FrameDecoder(EngineState *e, OutputBuffer *o, InputStream *s) {
    SetLinks(e, o, s);
    BuildLayer3Tables();
    BuildIntensityTables();
    BuildBandMaps();
    BuildLsfTables();
    BuildLayer12Tables();
}

void FrameDecoder::BuildIntensityTables() {
    const double sqrt2 = std::numbers::sqrt2;
    for (int m = 0; m < 16; ++m) {
        // At m = 6 the tangent is the large finite value near pi/2: factors 1 and ~0.
        const double t = std::tan(m * std::numbers::pi / 12.0);
        isRatioL[m] = float(t / (1.0 + t));
        isRatioR[m] = float(1.0 / (1.0 + t));
        isRatioLMs[m] = float(sqrt2 * t / (1.0 + t));
        isRatioRMs[m] = float(sqrt2 / (1.0 + t));
    }
    for (int s = 0; s < 2; ++s) {
        const double io = std::pow(2.0, -(s + 1) / 4.0);
        for (int m = 0; m < 32; ++m) {
            double l = 1.0, r = 1.0;
            if (m & 1) l = std::pow(io, (m + 1) / 2);
            else if (m != 0) r = std::pow(io, m / 2);
            lsfIsL[s][m] = float(l);
            lsfIsR[s][m] = float(r);
            lsfIsLMs[s][m] = float(sqrt2 * l);
            lsfIsRMs[s][m] = float(sqrt2 * r);
        }
    }
}

void FrameDecoder::BuildBandMaps() {
    for (int j = 0; j < 9; ++j) {
        const ScaleBandTable &t = ScaleBandTables[j];
        // Mixed blocks: the long bands below short band 3, then short bands 3-12 window
        // by window. That is long bands 0-7 at the MPEG-1 rates and 0-5 at the LSF rates,
        // as many as the scale-factor readers deliver (36 lines, 72 at 8000 Hz).
        const int longBands = j < 3 ? 8 : 6;
        int n = 0, start = 0;
        for (int b = 0; b < longBands; ++b) {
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
            for (int w = 0; w < 3; ++w) shortBandMap[j][n++] = BandMap{pairs, start + w, w, b};
            start += 6 * pairs;
        }
        start = 0;
        for (int b = 0; b < 22; ++b) {
            longBandMap[j][b] = BandMap{t.longWidth[b] / 2, start, 3, b};
            start += t.longWidth[b];
        }
        bandMapBegin[j][0] = mixedBandMap[j];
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
    return s1 | (s2 << 3) | (s3 << 6) | (s4 << 9) | (row << 12) | (preflag << 15);
}

}  // namespace

void FrameDecoder::BuildLsfTables() {
    for (int n = 0; n < 400; ++n)
        lsfSlenTable[n] = PackWidths(n / 80, (n / 16) % 5, (n / 4) % 4, n % 4, 0, 0);
    for (int n = 400; n < 500; ++n) {
        const int k = n - 400;
        lsfSlenTable[n] = PackWidths(k / 20, (k / 4) % 5, k % 4, 0, 1, 0);
    }
    for (int n = 500; n < 512; ++n) {
        const int k = n - 500;
        lsfSlenTable[n] = PackWidths(k / 3, k % 3, 0, 0, 2, 1);
    }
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
