// The Layer I and II sample reading against the plain field-by-field form it replaces,
// bit for bit: the register bit cursor against BitReader, and whole frames of random bits
// (so every allocation, scale index, selection, grouped codeword, invalid one included,
// joint bound and allocation table occurs) read granule by granule or slot by slot.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer12/layer12_steps.h"
#include "layer12/layer12_tables.h"
#include "layer12/sample_bits.h"

namespace taramil {
namespace {

// Random bytes, with room behind them for any read a frame of them can make.
std::vector<uint8_t> RandomBytes(std::mt19937 &rng, size_t size) {
    // The 64 extra bytes are value-initialised to zero, so a read that runs past the random part
    // still lands inside the vector and sees the same bits on each run.
    std::vector<uint8_t> bytes(size + 64);
    for (uint8_t &b : bytes) b = uint8_t(rng());
    return bytes;
}

// Both readers start at the same bit, once for each of the eight offsets within a byte. The
// generator is seeded once, outside the loop, so each offset also meets a different sequence of
// widths.
TEST(SampleReadingTest, RegisterCursorReadsWhatBitReaderReads) {
    std::mt19937 rng(3);
    const std::vector<uint8_t> bytes = RandomBytes(rng, 4096);
    BitReader plain, fast;
    for (int start = 0; start < 8; ++start) {
        plain.PointAt(bytes.data());
        plain.Advance(start);
        fast.PointAt(bytes.data());
        fast.Advance(start);
        // From here the position lives in `bits`; `fast` is only brought up to date by the Store
        // after the loop, so it must not be read in between.
        SampleBits bits(fast);
        // The margin of 64 bits covers the largest round, three reads of 17 bits or 51 in all: a
        // round that starts at bit 32703 ends at 32754, before the 32768 bits of random data run
        // out.
        while (plain.BitsSince(bytes.data()) < 4096 * 8 - 64) {
            // Widths run from 0 to 17, so the read of no bits is covered too. Read3 is only tried
            // with a width above 0.
            const int n = int(rng() % 18);
            if (rng() % 3 == 0 && n > 0) {
                uint32_t three[3];
                bits.Read3(n, three);
                for (uint32_t v : three) ASSERT_EQ(v, plain.ReadBits(n)) << "three of " << n;
            } else {
                ASSERT_EQ(bits.Read(n), plain.ReadBits(n)) << n << " bits";
            }
        }
        bits.Store(fast);
        EXPECT_EQ(fast.bytePointer, plain.bytePointer);
        EXPECT_EQ(fast.bitOffset, plain.bitOffset);
    }
}

// Headers for every Layer II allocation table and channel layout: MPEG-1 at each rate and
// bitrate, MPEG-2, one channel, stereo, joint stereo with each bound, dual channel.
std::vector<FrameHeader> Headers(int layer) {
    std::vector<FrameHeader> headers;
    for (int lsf = 0; lsf < (layer == 2 ? 2 : 1); ++lsf)
        for (int rate = 0; rate < 3; ++rate)
            for (int bitrate = 1; bitrate < 15; ++bitrate)
                for (int mode = 0; mode < 4; ++mode)
                    for (int ext = 0; ext < (mode == 1 ? 4 : 1); ++ext) {
                        FrameHeader h;
                        h.layer = layer;
                        h.lsf = lsf;
                        // Indices 0 to 2 are the rates with lsf 0, and 3 to 5 those with lsf 1.
                        h.samplingIndex = rate + 3 * lsf;
                        h.bitrateIndex = bitrate;
                        h.mode = mode;
                        h.modeExt = ext;
                        h.channelCount = mode == 3 ? 1 : 2;
                        // In mode 1 the extension 0 to 3 gives the bounds 4, 8, 12 and 16. In the
                        // other modes 32 puts the bound past the last subband, so no subband is
                        // shared.
                        h.jsBound = mode == 1 ? 4 * ext + 4 : 32;
                        headers.push_back(h);
                    }
    return headers;
}

// The plain form of a Layer II granule: each subband and channel in turn, each field read
// on its own.
void PlainLayer2Granule(BitReader &in, const Layer2Side &side, int part, float fraction[2][3][32]) {
    const Layer12Tables &tables = Layer12Tables::Get();
    const auto &m = tables.ScaleMultipliers;
    const int channels = side.channels;
    auto samples = [&](AllocEntry e, const int *chs, int count, int sb) {
        // The sign of `d` picks the form: negative means three separate codes with `d` as their
        // offset, otherwise one codeword stands for all three samples.
        if (e.d < 0) {
            for (int t = 0; t < 3; ++t) {
                // The sample is read once and then scaled for each channel in `chs`, which is how
                // joint subbands share bits yet keep their own scale. With 4 bits and `d` of -7,
                // codes 0 to 15 become -7 to 8.
                const float v = float(int32_t(in.ReadBits(e.bits)) + e.d);
                for (int i = 0; i < count; ++i)
                    fraction[chs[i]][t][sb] = v * m[e.bits][side.scale[chs[i]][sb][part]];
            }
            return;
        }
        int levels = 0;
        const uint8_t(*table)[3] = tables.GroupTableFor(e.d, levels);
        // The codeword is read before it is checked, so an invalid one still moves the cursor by
        // its full width and only its samples become 0.
        const uint32_t code = in.ReadBits(e.bits);
        for (int i = 0; i < count; ++i)
            for (int t = 0; t < 3; ++t)
                fraction[chs[i]][t][sb] = (table == nullptr || code >= uint32_t(levels))
                                              ? 0.0f
                                              : m[table[code][t]][side.scale[chs[i]][sb][part]];
    };
    for (int sb = 0; sb < 32; ++sb) {
        const bool joint = channels == 2 && sb >= side.bound;
        for (int ch = 0; ch < (joint ? 1 : channels); ++ch) {
            // Subbands from sbLimit up have no allocation entry to look up and count as 0. In a
            // joint subband only `ch` 0 is visited, so the entry used is `2 * sb`.
            const int a = sb < side.sbLimit ? side.allocation[sb * channels + ch] : 0;
            const int both[2] = {0, 1};
            // `&both[ch]` serves as a list of one channel, so the lambda handles single and joint
            // subbands alike.
            const int *chs = joint ? both : &both[ch];
            // Clearing first gives subbands without bits a defined +0, which the bytewise
            // comparison in the test relies on.
            for (int i = 0; i < (joint ? 2 : 1); ++i)
                for (int t = 0; t < 3; ++t) fraction[chs[i]][t][sb] = 0.0f;
            if (a != 0) samples(side.block[sb][a], chs, joint ? 2 : 1, sb);
        }
    }
}

TEST(SampleReadingTest, Layer2GranulesMatchThePlainForm) {
    std::mt19937 rng(11);
    int frames = 0;
    for (const FrameHeader &h : Headers(2))
        for (int copy = 0; copy < 6; ++copy) {
            const std::vector<uint8_t> bytes = RandomBytes(rng, 6000);
            BitReader plain, fast;
            plain.PointAt(bytes.data());
            fast.PointAt(bytes.data());
            Layer2Side side, side2;
            // Each reader parses the allocation for itself, so both arrive at the first sample by
            // their own reads.
            ReadLayer2Allocation(plain, h, side);
            ReadLayer2Allocation(fast, h, side2);
            ASSERT_EQ(side.granuleBits, side2.granuleBits);
            // `g >> 2` splits the twelve granules into parts 0, 1 and 2 of four granules each, and
            // the part selects the scale index.
            for (int g = 0; g < 12; ++g) {
                float want[2][3][32], got[2][3][32];
                PlainLayer2Granule(plain, side, g >> 2, want);
                DequantizeLayer2Granule(fast, side2, g >> 2, got);
                ASSERT_EQ(fast.bytePointer, plain.bytePointer) << "granule " << g;
                ASSERT_EQ(fast.bitOffset, plain.bitOffset) << "granule " << g;
                // Only the channels in use are compared, as the arrays start uninitialised. memcmp
                // also tells +0 from -0, which a float comparison would not.
                ASSERT_EQ(0, std::memcmp(got, want, size_t(side.channels) * sizeof want[0]))
                    << "table " << Layer2TableNumber(h) << ", mode " << h.mode << ", granule " << g;
            }
            ++frames;
        }
    // Headers(2) yields 588 headers, 294 for each lsf value, so six copies make 3528 frames. The
    // check fails if the loops ever shrink to little or nothing.
    EXPECT_GT(frames, 1000);
}

// The plain form of a Layer I time slot.
void PlainLayer1Slot(BitReader &in, const Layer1Side &side, float fraction[2][32]) {
    const auto &m = Layer12Tables::Get().ScaleMultipliers;
    // An allocation `n` means `n + 1` bits: with `n` of 3, codes 0 to 15 become -7 to 8.
    auto value = [&in](int n) { return float(int32_t(in.ReadBits(n + 1)) - (1 << n) + 1); };
    const int channels = side.channels;
    for (int sb = 0; sb < side.bound; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            const int n = side.allocation[sb * channels + ch];
            fraction[ch][sb] = n ? value(n) * m[n + 1][side.scale[ch][sb]] : 0.0f;
        }
    // Both channels are written here, so a one-channel frame needs a bound of 32 to skip this
    // loop. The sample is read once, from the shared entry `2 * sb`, and scaled for each channel.
    for (int sb = side.bound; sb < 32; ++sb) {
        const int n = side.allocation[2 * sb];
        const float v = n ? value(n) : 0.0f;
        fraction[0][sb] = n ? v * m[n + 1][side.scale[0][sb]] : 0.0f;
        fraction[1][sb] = n ? v * m[n + 1][side.scale[1][sb]] : 0.0f;
    }
}

TEST(SampleReadingTest, Layer1SlotsMatchThePlainForm) {
    std::mt19937 rng(12);
    for (const FrameHeader &h : Headers(1))
        for (int copy = 0; copy < 4; ++copy) {
            const std::vector<uint8_t> bytes = RandomBytes(rng, 3000);
            BitReader plain, fast;
            plain.PointAt(bytes.data());
            fast.PointAt(bytes.data());
            Layer1Side side, side2;
            ReadLayer1Allocation(plain, h, side);
            ReadLayer1Allocation(fast, h, side2);
            for (int slot = 0; slot < 12; ++slot) {
                float want[2][32], got[2][32];
                PlainLayer1Slot(plain, side, want);
                DequantizeLayer1Slot(fast, side2, got);
                ASSERT_EQ(fast.bytePointer, plain.bytePointer) << "slot " << slot;
                ASSERT_EQ(fast.bitOffset, plain.bitOffset) << "slot " << slot;
                ASSERT_EQ(0, std::memcmp(got, want, size_t(side.channels) * sizeof want[0]))
                    << "mode " << h.mode << ", bound " << h.jsBound << ", slot " << slot;
            }
        }
}

}  // namespace
}  // namespace taramil
