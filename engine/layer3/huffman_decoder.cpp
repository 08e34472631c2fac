// Huffman decoding and requantisation of one granule and channel in a single pass: every
// decoded magnitude is raised to 4/3 by table, scaled by its band's gain and stored at its
// final line (short blocks straight into the window-interleaved order).
#include "layer3/huffman_decoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

namespace taramil {

namespace {

// Peek widths: nine bits at the root and in every subtable (fewer for shallow trees).
constexpr int kLookupBits = 9;
// Room for the lookup tables of all distinct trees, which take 7323 entries.
constexpr int kLookupCapacity = 8192;

int TreeDepth(const int16_t *tree, int node) {
    if (tree[node] >= 0) return 0;
    return 1 + std::max(TreeDepth(tree, node + 1), TreeDepth(tree, node + 1 - tree[node]));
}

// Fills the 2^bits entries at table[base] for the subtree at `node`; subtables are
// appended from `next` on. Returns the next free entry.
int FillLookup(const int16_t *tree, int node, int bits, uint32_t *table, int base, int next) {
    for (int pattern = 0; pattern < (1 << bits); ++pattern) {
        int i = node, used = 0;
        while (tree[i] < 0 && used < bits) {
            const int bit = (pattern >> (bits - 1 - used)) & 1;
            i = bit ? i + 1 - tree[i] : i + 1;
            ++used;
        }
        if (tree[i] >= 0) {
            table[base + pattern] = uint32_t(used << 8) | uint32_t(tree[i]);
        } else {
            const int subBits = std::min(TreeDepth(tree, i), kLookupBits);
            const int subBase = next;
            next += 1 << subBits;
            table[base + pattern] = 0x80000000u | (uint32_t(subBits) << 24) | uint32_t(subBase);
            next = FillLookup(tree, i, subBits, table, subBase, next);
        }
    }
    return next;
}

}  // namespace

namespace {

// The lookup tables and the entries they point into. Each code tree's table is built the
// first time a granule uses it (a short file needs only a few of the 34), under the lock;
// once marked ready it is never written again.
struct LookupStore {
    HuffmanLookupSet set;
    uint32_t entries[kLookupCapacity];
    int used = 0;
    std::atomic<bool> ready[34] = {};
    std::mutex lock;

    void Build(int slot) {
        std::lock_guard<std::mutex> guard(lock);
        if (ready[slot].load(std::memory_order_relaxed)) return;
        const int16_t *tree = HuffmanTables[slot].tree;
        int shared = -1;
        for (int k = 0; k < 34; ++k)
            if (k != slot && HuffmanTables[k].tree == tree && ready[k].load(std::memory_order_relaxed))
                shared = k;
        if (shared >= 0) {
            set.slots[slot] = set.slots[shared];
        } else {
            const int rootBits = std::min(TreeDepth(tree, 0), kLookupBits);
            uint32_t *table = entries + used;
            used += FillLookup(tree, 0, rootBits, table, 0, 1 << rootBits);
            set.slots[slot].entries = table;
            set.slots[slot].rootBits = rootBits;
        }
        ready[slot].store(true, std::memory_order_release);
    }
    void Ensure(int slot) {
        if (!ready[slot].load(std::memory_order_acquire)) Build(slot);
    }
};

LookupStore &Lookups() {
    static LookupStore store;
    return store;
}

}  // namespace

const HuffmanLookupSet &HuffmanLookupSet::Get() {
    LookupStore &store = Lookups();
    for (int slot = 0; slot < 34; ++slot) store.Ensure(slot);
    return store.set;
}

const HuffmanLookupSet &HuffmanLookupSet::For(const GranuleInfo &gi) {
    LookupStore &store = Lookups();
    for (int r = 0; r < 3; ++r) store.Ensure(gi.table_select[r] & 31);
    store.Ensure(32 + (gi.count1table_select & 1));
    return store.set;
}

namespace {

// The bit-by-bit form, reading straight from the stream.
struct TreeWalkReader {
    static constexpr bool kStepwise = true;
    TreeWalkReader(BitReader &stream, const GranuleInfo &) : s(stream) {}
    void Load() {}
    uint32_t Pair(int slot, int &budget) {
        return ReadPairTree(s, HuffmanTables[slot].tree, budget);
    }
    uint32_t Quad(int slot, int &budget) {
        return ReadQuadTree(s, HuffmanTables[slot].tree, budget);
    }
    uint32_t Bits(int n) { return s.ReadBits(n); }
    uint32_t Bit() { return s.ReadBit(); }
    void SkipFar(int n) { s.Advance(n); }
    void Finish() {}
    BitReader &s;
};

// Lookup tables over a bit window loaded once per pair or quadruple.
struct WindowReader {
    static constexpr bool kStepwise = false;
    WindowReader(BitReader &stream, const GranuleInfo &gi)
        : s(stream), b(stream), lookups(HuffmanLookupSet::For(gi).slots) {}
    void Load() { b.Load(); }
    uint32_t Pair(int slot, int &budget) { return ReadPair(b, lookups[slot], budget); }
    uint32_t Quad(int slot, int &budget) { return ReadQuad(b, lookups[slot], budget); }
    uint32_t Bits(int n) { return n ? b.Take(n) : 0; }
    uint32_t Bit() { return b.Take(1); }
    // The sign bit of a value, read only when the value is not 0 (nonzero is 0 or 1).
    uint32_t SignIf(uint32_t nonzero) {
        const uint32_t sign = b.Peek(1) & nonzero;
        b.Skip(int(nonzero));
        return sign;
    }
    void SkipFar(int n) { b.SkipFar(n); }
    void Finish() { b.Store(s); }
    BitReader &s;
    BitWindow b;
    const HuffmanLookup *lookups;
};

// One granule and channel. kLong: block types 0, 1, 3 (consecutive lines); otherwise
// short or mixed blocks, whose values go every third line per window. kMs: channel 1 of
// a mid/side frame, stored as mid + side into `mid` and mid - side into `lines`.
template <class Reader, bool kLong, bool kMs>
int DecodeGranule(Reader &in, const Layer3DecoderTables &d, float *mid, float *lines,
                  const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    const Layer3Tables &k = Layer3Tables::Get();
    const float *const GainTable = k.GainTable;
    // Values past 15 come only with linbits: the whole power table is needed only when a
    // region's table has them.
    bool linbits = false;
    for (int r = 0; r < 3; ++r) linbits |= HuffmanTables[gi.table_select[r] & 31].linbits != 0;
    const float *const Power43Table = linbits ? taramil::Power43Table() : k.Power43Low;
    int budget = gi.part2_3_length - part2Bits;
    const int shift = 1 + gi.scalefac_scale;
    const int bv = gi.big_values;
    int regionEnd[3];
    if (bv <= gi.region1Start) {
        regionEnd[0] = regionEnd[1] = regionEnd[2] = bv;
    } else if (bv <= gi.region2Start) {
        regionEnd[0] = gi.region1Start;
        regionEnd[1] = regionEnd[2] = bv;
    } else {
        regionEnd[0] = gi.region1Start;
        regionEnd[1] = gi.region2Start;
        regionEnd[2] = bv;
    }

    // Lines that no value reaches stay 0 (under mid/side: left and right both keep mid).
    if constexpr (kMs) std::memcpy(lines, mid, 576 * sizeof(float));
    else std::memset(lines, 0, 576 * sizeof(float));

    const int kind = kLong ? 2 : gi.mixed_block_flag ? 0 : 1;
    const BandMap *const mapBegin = d.bandMapBegin[samplingIndex][kind];
    const BandMap *entry = mapBegin;
    const int32_t *pretab = gi.preflag ? Pretab : NoPretab;

    // Highest band holding a nonzero value, per short window (0-2) and for long bands (3);
    // `high` is that of the current entry's window while the entry is being decoded.
    int highest[4] = {-1, -1, -1, -1};
    if (!kLong && gi.mixed_block_flag) highest[0] = highest[1] = highest[2] = 2;

    int pairsLeft = 0, line = 0, step = 1, window = 3, band = 0, high = -1;
    float gain = 0.0f;
    auto nextEntry = [&]() {
        if (entry != mapBegin) highest[window] = high;
        const int k = int(entry - mapBegin);
        pairsLeft = entry->pairs;
        line = entry->startLine;
        window = entry->window;
        band = entry->band;
        high = highest[window];
        if constexpr (kLong) {
            step = 1;
            gain = GainTable[gi.gainBase + ((scf[k] + pretab[k]) << shift)];
        } else if (window == 3) {
            step = 1;
            gain = GainTable[gi.gainBase + (scf[k] << shift)];
        } else {
            step = 3;
            gain = GainTable[gi.shortGainBase[window] + (scf[k] << shift)];
        }
        ++entry;
    };
    // No band map reaches past line 575; the check keeps a short or mixed store inside the
    // granule whatever the maps hold.
    auto store = [&](int at, float v) {
        if constexpr (!kLong) {
            if (at >= 576) return;
        }
        if constexpr (kMs) {
            const float m = mid[at];
            mid[at] = m + v;
            lines[at] = m - v;
        } else {
            lines[at] = v;
        }
    };

    // A granule whose budget is already spent fails whatever follows, and the frame is
    // abandoned; reading no further keeps the cursor inside the frame's bytes.
    if (budget < 0) goto finish;

    {
        int pair = 0;
        for (int r = 0; r < 3; ++r) {
            const int end = regionEnd[r];
            if (pair >= end) continue;
            const int slot = gi.table_select[r];
            const int linbits = HuffmanTables[slot].linbits;
            while (pair < end) {
                if (pairsLeft == 0) nextEntry();
                in.Load();
                const uint32_t xy = in.Pair(slot, budget);
                if constexpr (Reader::kStepwise) {
                    int values[2] = {int(xy >> 4), int(xy & 15)};
                    for (int v : values) {
                        if (v != 0) {
                            high = band;
                            float value;
                            if (v == 15) {
                                budget -= linbits + 1;
                                value = Power43Table[15 + int(in.Bits(linbits))] * gain;
                            } else {
                                budget -= 1;
                                value = Power43Table[v] * gain;
                            }
                            if (in.Bit()) value = -value;
                            store(line, value);
                        }
                        line += step;
                    }
                } else {
                    // The same without a branch per value: a zero stores 0 * gain, which
                    // is +0 as the cleared line is, and reads no sign bit.
                    auto value = [&](uint32_t v) {
                        if (v == 15 && linbits != 0) [[unlikely]] {
                            high = band;
                            budget -= linbits + 1;
                            const float m = Power43Table[15 + int(in.Bits(linbits))] * gain;
                            return in.Bit() ? -m : m;
                        }
                        const uint32_t nonzero = v != 0;
                        budget -= int(nonzero);
                        high = nonzero ? band : high;
                        const uint32_t sign = in.SignIf(nonzero);
                        const float m = Power43Table[v] * gain;
                        return std::bit_cast<float>(std::bit_cast<uint32_t>(m) ^ (sign << 31));
                    };
                    const float vx = value(xy >> 4);
                    const float vy = value(xy & 15);
                    store(line, vx);
                    store(line + step, vy);
                    line += 2 * step;
                }
                --pairsLeft;
                ++pair;
                if (budget < 0) goto finish;
            }
        }

        // Count1 region: quadruples of -1, 0, 1 while lines and budget remain.
        const int slot = 32 + gi.count1table_select;
        for (int quads = (288 - bv) / 2; quads > 0 && budget > 0; --quads) {
            in.Load();
            const uint32_t q = in.Quad(slot, budget);
            if constexpr (!Reader::kStepwise) {
                // With a sign bit in the budget for every set value, nothing can end the
                // region halfway: the four values go without a branch each.
                constexpr int kSetBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
                if (kSetBits[q] <= budget) {
                    budget -= kSetBits[q];
                    for (int half = 0; half < 2; ++half) {
                        if (pairsLeft == 0) nextEntry();
                        --pairsLeft;
                        float v[2];
                        for (int k = 0; k < 2; ++k) {
                            const uint32_t nonzero = (q >> (3 - 2 * half - k)) & 1;
                            high = nonzero ? band : high;
                            const uint32_t sign = in.SignIf(nonzero);
                            const float m = float(int(nonzero)) * gain;
                            v[k] = std::bit_cast<float>(std::bit_cast<uint32_t>(m) ^ (sign << 31));
                        }
                        store(line, v[0]);
                        store(line + step, v[1]);
                        line += 2 * step;
                    }
                    continue;
                }
            }
            for (int k = 0; k < 4; ++k) {
                if ((k & 1) == 0) {
                    if (pairsLeft == 0) nextEntry();
                    --pairsLeft;
                }
                if (q & (8u >> k)) {
                    high = band;
                    if (--budget < 0) {
                        ++budget;
                        goto finish;
                    }
                    store(line, in.Bit() ? -gain : gain);
                }
                line += step;
            }
        }
    }

finish:
    if (entry != mapBegin) highest[window] = high;
    // Stuffing bits up to part2_3_length are skipped.
    if (budget > 0) in.SkipFar(budget);
    in.Finish();

    if constexpr (kLong) {
        gi.maxBandLong = highest[3] + 1;
        gi.activeSubbands = k.LongBandLimit[samplingIndex][gi.maxBandLong];
    } else {
        for (int w = 0; w < 3; ++w) gi.maxBand[w] = highest[w] + 1;
        gi.maxBandLong = highest[3] + 1;
        const int r = 1 + std::max(highest[0], std::max(highest[1], highest[2]));
        gi.activeSubbands = r != 0 ? k.ShortBandLimit[samplingIndex][r]
                                   : k.LongBandLimit[samplingIndex][gi.maxBandLong];
    }
    return budget < 0 ? 1 : 0;
}

template <class Reader, bool kMs>
int Dispatch(BitReader &s, const Layer3DecoderTables &d, float *mid, float *lines,
             const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    Reader in(s, gi);
    if (gi.block_type == 2)
        return DecodeGranule<Reader, false, kMs>(in, d, mid, lines, scf, gi, samplingIndex,
                                                 part2Bits);
    return DecodeGranule<Reader, true, kMs>(in, d, mid, lines, scf, gi, samplingIndex,
                                            part2Bits);
}

}  // namespace

int DecodeSpectrum(BitReader &in, const Layer3DecoderTables &tables, float *lines,
                   const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    return Dispatch<WindowReader, false>(in, tables, nullptr, lines, scf, gi, samplingIndex,
                                         part2Bits);
}

int DecodeSpectrumMs(BitReader &in, const Layer3DecoderTables &tables, float *mid, float *side,
                     const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    return Dispatch<WindowReader, true>(in, tables, mid, side, scf, gi, samplingIndex,
                                        part2Bits);
}

int DecodeSpectrumTreeWalk(BitReader &in, const Layer3DecoderTables &tables, float *mid,
                           float *lines, const int32_t *scf, GranuleInfo &gi,
                           int samplingIndex, int part2Bits) {
    if (mid)
        return Dispatch<TreeWalkReader, true>(in, tables, mid, lines, scf, gi, samplingIndex,
                                              part2Bits);
    return Dispatch<TreeWalkReader, false>(in, tables, nullptr, lines, scf, gi, samplingIndex,
                                           part2Bits);
}

}  // namespace taramil
