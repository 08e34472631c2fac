// Huffman decoding and requantisation of one granule and channel in a single pass: every
// decoded magnitude is raised to 4/3 by table, scaled by its band's gain and stored at its
// final line (short blocks straight into the window-interleaved order).
#include "layer3/huffman_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace taramil {

namespace {

// Lookup widths in bits: the root of a big-value table (fewer for shallow trees) and its
// subtables. Ten bits hold every code with its signs of tables 1-12 and 24 whole, and the
// common codes of the others.
constexpr int kPairRootBits = 10;
constexpr int kPairSubBits = 6;

// A code tree extended by sign bits, in the layout of HuffmanTables (an entry -k is an
// inner node whose 1-branch is k entries after the next one); a leaf holds the payload
// of its lookup entry without the bit count.
using ExtendedTree = std::vector<int32_t>;

int Depth(const ExtendedTree &tree, int node) {
    if (tree[node] >= 0) return 0;
    return 1 + std::max(Depth(tree, node + 1), Depth(tree, node + 1 - tree[node]));
}

// Appends an inner node whose two branches `zero` and `one` append.
template <class Zero, class One>
void AppendNode(ExtendedTree &out, Zero zero, One one) {
    const size_t at = out.size();
    out.push_back(0);
    zero();
    out[at] = -int32_t(out.size() - at - 1);
    one();
}

// Below a leaf of a big-value tree: one level per nonzero value for its sign bit, x's
// first. `values` are x and y, `signed_` collects x * 2 + sign and y * 2 + sign.
void AppendPairSigns(ExtendedTree &out, const int (&values)[2], int k, uint32_t payload) {
    if (k == 2) {
        out.push_back(int32_t(payload));
        return;
    }
    const uint32_t twice = uint32_t(values[k]) << 1;
    const int shift = 8 * k;
    if (values[k] == 0) {
        AppendPairSigns(out, values, k + 1, payload);
        return;
    }
    AppendNode(out, [&] { AppendPairSigns(out, values, k + 1, payload | twice << shift); },
               [&] { AppendPairSigns(out, values, k + 1, payload | (twice | 1) << shift); });
}

void ExtendPairTree(const int16_t *tree, int node, bool linbits, ExtendedTree &out) {
    if (tree[node] < 0) {
        AppendNode(out, [&] { ExtendPairTree(tree, node + 1, linbits, out); },
                   [&] { ExtendPairTree(tree, node + 1 - tree[node], linbits, out); });
        return;
    }
    const int values[2] = {tree[node] >> 4, tree[node] & 15};
    if (linbits && (values[0] == 15 || values[1] == 15)) {
        // Linbits come between the code and the sign bits: read apart.
        out.push_back(int32_t(kPairEscape | uint32_t(tree[node])));
        return;
    }
    AppendPairSigns(out, values, 0, 0);
}

// Count1 leaf payload: 2-bit value codes in bits 0-7, code bits in bits 12-15 and the bits
// v w x y in bits 16-19.
void AppendQuadSigns(ExtendedTree &out, uint32_t q, int k, uint32_t payload) {
    if (k == 4) {
        out.push_back(int32_t(payload));
        return;
    }
    if (!(q & (8u >> k))) {
        AppendQuadSigns(out, q, k + 1, payload);
        return;
    }
    AppendNode(out, [&] { AppendQuadSigns(out, q, k + 1, payload | 1u << (2 * k)); },
               [&] { AppendQuadSigns(out, q, k + 1, payload | 2u << (2 * k)); });
}

void ExtendQuadTree(const int16_t *tree, int node, int depth, ExtendedTree &out) {
    if (tree[node] < 0) {
        AppendNode(out, [&] { ExtendQuadTree(tree, node + 1, depth + 1, out); },
                   [&] { ExtendQuadTree(tree, node + 1 - tree[node], depth + 1, out); });
        return;
    }
    const uint32_t q = uint32_t(tree[node]) & 15;
    AppendQuadSigns(out, q, 0, uint32_t(depth) << 12 | q << 16);
}

// Fills the 2^bits entries at table[base] for the subtree at `node`, which `prefix` bits
// of code lead to; subtables are appended from `next` on. `lengthShift` places the bit
// count of a leaf (16 for pairs, 8 for quadruples). Returns the next free entry.
//
// The walk goes down the tree once, 0-branches first: a leaf `used` bits down fills the
// 2^(bits - used) patterns that begin with its code at once, and a node still inner at
// `bits` deep gets a subtable, in the order of the patterns that lead to it. (Building
// a slot is part of the first frame's decoding: this is the cost of a short file.)
size_t FillLookup(const ExtendedTree &tree, int node, int bits, int prefix, int lengthShift,
                  std::vector<uint32_t> &table, size_t base, size_t next);

size_t FillBelow(const ExtendedTree &tree, int i, int used, uint32_t code, int bits, int prefix,
                 int lengthShift, std::vector<uint32_t> &table, size_t base, size_t next) {
    if (tree[i] >= 0) {
        uint32_t e = uint32_t(tree[i]) | uint32_t(prefix + used) << lengthShift;
        if (e & kPairEscape) e |= kPairSlow;
        const size_t first = base + (size_t(code) << (bits - used));
        std::fill_n(table.begin() + std::ptrdiff_t(first), size_t(1) << (bits - used), e);
        return next;
    }
    if (used == bits) {
        const int subBits = std::min(Depth(tree, i), kPairSubBits);
        const size_t subBase = next;
        next += size_t(1) << subBits;
        table.resize(next);
        table[base + code] = kPairSlow | uint32_t(subBits) << 24 | uint32_t(prefix + bits) << 16 |
                             uint32_t(subBase);
        return FillLookup(tree, i, subBits, prefix + bits, lengthShift, table, subBase, next);
    }
    next = FillBelow(tree, i + 1, used + 1, code << 1, bits, prefix, lengthShift, table, base, next);
    return FillBelow(tree, i + 1 - tree[i], used + 1, code << 1 | 1, bits, prefix, lengthShift,
                     table, base, next);
}

size_t FillLookup(const ExtendedTree &tree, int node, int bits, int prefix, int lengthShift,
                  std::vector<uint32_t> &table, size_t base, size_t next) {
    return FillBelow(tree, node, 0, 0, bits, prefix, lengthShift, table, base, next);
}

// The line each of the three big-value regions ends at: the regions' own bounds, cut
// at big_values (a region that starts past it is empty).
void RegionEnds(const GranuleInfo &gi, int (&regionEnd)[3]) {
    const int bv = gi.big_values;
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
}

// The lookup tables. Each is built the first time a granule uses its slot (a short file
// needs only a few), under the lock; once marked ready it is never written again.
struct LookupStore {
    SpectrumLookups set;
    std::vector<uint32_t> tables[34];
    std::atomic<bool> ready[34] = {};
    std::mutex lock;

    LookupStore() {
        const Layer3Tables &k = Layer3Tables::Get();
        for (int x = 0; x < 16; ++x) {
            set.SignedPower43[2 * x] = k.Power43Low[x];
            set.SignedPower43[2 * x + 1] = -k.Power43Low[x];
        }
        set.Count1Values[0] = 0.0f;
        set.Count1Values[1] = 1.0f;
        set.Count1Values[2] = -1.0f;
        set.Count1Values[3] = 0.0f;
    }

    void Build(int slot) {
        std::lock_guard<std::mutex> guard(lock);
        if (ready[slot].load(std::memory_order_relaxed)) return;
        const int16_t *tree = HuffmanTables[slot].tree;
        // Slots of one tree have linbits all or none, and share their table.
        int shared = -1;
        for (int k = 0; k < 34; ++k)
            if (k != slot && HuffmanTables[k].tree == tree && ready[k].load(std::memory_order_relaxed))
                shared = k;
        if (shared >= 0) {
            if (slot < 32) set.pairs[slot] = set.pairs[shared];
            else set.quads[slot - 32] = set.quads[shared - 32];
        } else if (slot < 32) {
            ExtendedTree extended;
            ExtendPairTree(tree, 0, HuffmanTables[slot].linbits != 0, extended);
            // At least one bit: the one-leaf trees then look up a pair of zeros of 0 bits.
            const int rootBits = std::clamp(Depth(extended, 0), 1, kPairRootBits);
            std::vector<uint32_t> &table = tables[slot];
            table.resize(size_t(1) << rootBits);
            FillLookup(extended, 0, rootBits, 0, 16, table, 0, table.size());
            set.pairs[slot] = PairLookup{table.data(), rootBits};
        } else {
            ExtendedTree extended;
            ExtendQuadTree(tree, 0, 0, extended);
            const int bits = Depth(extended, 0);  // one level: 10 bits for A, 8 for B
            std::vector<uint32_t> &table = tables[slot];
            table.resize(size_t(1) << bits);
            FillLookup(extended, 0, bits, 0, 8, table, 0, table.size());
            set.quads[slot - 32] = QuadLookup{table.data(), bits};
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

const SpectrumLookups &SpectrumLookups::Get() {
    LookupStore &store = Lookups();
    for (int slot = 0; slot < 34; ++slot) store.Ensure(slot);
    return store.set;
}

const SpectrumLookups &SpectrumLookups::For(const GranuleInfo &gi) {
    LookupStore &store = Lookups();
    for (int r = 0; r < 3; ++r) store.Ensure(gi.table_select[r] & 31);
    store.Ensure(32 + (gi.count1table_select & 1));
    return store.set;
}

namespace {

// ---------------------------------------------------------------------------------------
// The table-driven decoder.

// Stores value v at line `at`: plainly, or under mid/side as mid + v into `mid` and
// mid - v into `lines`.
template <bool kMs>
inline void Put(float *lines, float *mid, int at, float v) {
    if constexpr (kMs) {
        const float m = mid[at];
        mid[at] = m + v;
        lines[at] = m - v;
    } else {
        lines[at] = v;
    }
}

// Lines at and past 576 (only the mixed maps of the LSF rates reach there) take no value.
template <bool kChecked, bool kMs>
inline void PutInside(float *lines, float *mid, int at, float v) {
    if (kChecked && at >= 576) return;
    Put<kMs>(lines, mid, at, v);
}

// The bit cursor of one granule: position in bits from `base` and the position where its
// budget ends. Whatever is read, the budget left is always limit - pos.
struct Cursor {
    const uint8_t *base;
    uint32_t pos;
    uint32_t limit;
};

// Values of the band being decoded.
struct Output {
    float *lines;
    float *mid;
    float gain;
    uint32_t seen;  // nonzero once a nonzero value was decoded in the band
};

// Up to n big-value pairs of one band and one table, from line `line` every kStep lines.
// Stops after the pair that overran the budget; returns true then.
template <int kStep, bool kMs, bool kChecked>
bool DecodePairs(Cursor &c, const PairLookup &t, int linbits, const float *power43,
                 const float *signedLow, Output &o, int &line, int n) {
    const uint8_t *const base = c.base;
    const uint32_t limit = c.limit;
    const uint32_t *const entries = t.entries;
    const int rootShift = 64 - t.rootBits;
    const float gain = o.gain;
    float *const lines = o.lines;
    float *const mid = o.mid;
    uint32_t pos = c.pos, seen = o.seen;
    int at = line;
    bool over = false;
    for (; n > 0; --n) {
        const uint64_t w = WindowAt(base, pos);
        uint32_t e = entries[w >> rootShift];
        float mx, my;
        if (e & kPairSlow) [[unlikely]] {
            e = LookupPair(w, t);
            if (e & kPairSlow) {
                pos += uint32_t(ReadEscape(w, e, linbits, power43, mx, my));
                seen |= 1;
            } else {
                pos += uint32_t(PairEntryBits(e));
                seen |= e;
                mx = signedLow[e & 31];
                my = signedLow[(e >> 8) & 31];
            }
        } else {
            pos += uint32_t(PairEntryBits(e));
            seen |= e;
            mx = signedLow[e & 31];
            my = signedLow[(e >> 8) & 31];
        }
        // (-m) * gain is -(m * gain) to the bit.
        PutInside<kChecked, kMs>(lines, mid, at, mx * gain);
        PutInside<kChecked, kMs>(lines, mid, at + kStep, my * gain);
        at += 2 * kStep;
        if (pos > limit) {
            over = true;
            break;
        }
    }
    c.pos = pos;
    o.seen = seen;
    line = at;
    return over;
}

// Up to n count1 quadruples of one band, from line `line` every kStep lines, while the
// budget lasts and holds each quadruple's code and signs whole. Returns the number decoded.
template <int kStep, bool kMs, bool kChecked>
int DecodeQuads(Cursor &c, const QuadLookup &t, const float *values, Output &o, int &line,
                int n) {
    const uint8_t *const base = c.base;
    const uint32_t limit = c.limit;
    const uint32_t *const entries = t.entries;
    const int shift = 64 - t.bits;
    const float gain = o.gain;
    float *const lines = o.lines;
    float *const mid = o.mid;
    uint32_t pos = c.pos, seen = o.seen;
    int at = line, done = 0;
    while (done < n && pos < limit) {
        const uint32_t e = entries[WindowAt(base, pos) >> shift];
        const uint32_t bits = (e >> 8) & 15;
        if (bits > limit - pos) break;
        pos += bits;
        seen |= e & 0xFFu;
        const float v0 = values[e & 3] * gain, v1 = values[(e >> 2) & 3] * gain;
        const float v2 = values[(e >> 4) & 3] * gain, v3 = values[(e >> 6) & 3] * gain;
        PutInside<kChecked, kMs>(lines, mid, at, v0);
        PutInside<kChecked, kMs>(lines, mid, at + kStep, v1);
        PutInside<kChecked, kMs>(lines, mid, at + 2 * kStep, v2);
        PutInside<kChecked, kMs>(lines, mid, at + 3 * kStep, v3);
        at += 4 * kStep;
        ++done;
    }
    c.pos = pos;
    o.seen = seen;
    line = at;
    return done;
}

// One granule and channel. kLong: block types 0, 1, 3 (consecutive lines from line 0);
// otherwise short or mixed blocks, whose values go every third line per window. kMs:
// channel 1 of a mid/side frame, stored as mid + side into `mid` and mid - side into
// `lines`.
template <bool kLong, bool kMs>
int DecodeFast(BitReader &s, const Layer3DecoderTables &d, float *mid, float *lines,
               const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    const Layer3Tables &k = Layer3Tables::Get();
    const SpectrumLookups &lookups = SpectrumLookups::For(gi);
    const float *const GainTable = k.GainTable;
    // Values past 15 come only with linbits: the whole power table is needed only when a
    // region's table has them.
    bool anyLinbits = false;
    for (int r = 0; r < 3; ++r) anyLinbits |= HuffmanTables[gi.table_select[r] & 31].linbits != 0;
    const float *const power43 = anyLinbits ? Power43Table() : k.Power43Low;
    const int budget = gi.part2_3_length - part2Bits;
    const int shift = 1 + gi.scalefac_scale;
    const int bv = gi.big_values;
    int regionEnd[3];
    RegionEnds(gi, regionEnd);

    // Lines that no value reaches stay 0 (under mid/side: left and right both keep mid).
    // Long blocks fill their lines in order, so only those after the last value are
    // cleared, at the end; short and mixed blocks clear all first.
    auto clearFrom = [&](int from) {
        if (from >= 576) return;
        if constexpr (kMs) std::memcpy(lines + from, mid + from, size_t(576 - from) * sizeof(float));
        else std::memset(lines + from, 0, size_t(576 - from) * sizeof(float));
    };
    if constexpr (!kLong) clearFrom(0);
    bool tailCleared = !kLong;

    const int kind = kLong ? 2 : gi.mixed_block_flag ? 0 : 1;
    const BandMap *const mapBegin = d.bandMapBegin[samplingIndex][kind];
    const BandMap *entry = mapBegin;
    const int32_t *pretab = gi.preflag ? Pretab : NoPretab;

    // Highest band holding a nonzero value, per short window (0-2) and for long bands (3);
    // `high` is that of the current entry's window while the entry is being decoded.
    int highest[4] = {-1, -1, -1, -1};
    if (!kLong && gi.mixed_block_flag) highest[0] = highest[1] = highest[2] = 2;

    // Bits 0-12 of `seen` gather the value bits of pair entries (0-4, 8-12) and of
    // quadruple entries (0-7).
    constexpr uint32_t kSeenMask = 0x1FFFu;
    Output out{lines, mid, 0.0f, 0};
    int pairsLeft = 0, line = 0, step = 1, window = 3, band = 0, high = -1;
    auto closeEntry = [&]() {
        if (entry == mapBegin) return;
        if (out.seen & kSeenMask) high = band;
        highest[window] = high;
    };
    auto nextEntry = [&]() {
        closeEntry();
        const int n = int(entry - mapBegin);
        pairsLeft = entry->pairs;
        line = entry->startLine;
        window = entry->window;
        band = entry->band;
        high = highest[window];
        out.seen = 0;
        if constexpr (kLong) {
            step = 1;
            out.gain = GainTable[gi.gainBase + ((scf[n] + pretab[n]) << shift)];
        } else if (window == 3) {
            step = 1;
            out.gain = GainTable[gi.gainBase + (scf[n] << shift)];
        } else {
            step = 3;
            out.gain = GainTable[gi.shortGainBase[window] + (scf[n] << shift)];
        }
        ++entry;
    };
    // Whether values from `line` on, `count` of them every `step` lines, reach line 576.
    auto crosses = [&](int count) { return !kLong && line + step * (count - 1) >= 576; };

    Cursor c{s.bytePointer, uint32_t(s.bitOffset), 0};
    const uint32_t start = c.pos;

    // A granule whose budget is already spent fails whatever follows, and the frame is
    // abandoned; reading no further keeps the cursor inside the frame's bytes.
    if (budget < 0) goto finish;
    c.limit = start + uint32_t(budget);

    {
        int pair = 0;
        for (int r = 0; r < 3; ++r) {
            const int end = regionEnd[r];
            if (pair >= end) continue;
            const int slot = gi.table_select[r];
            const PairLookup &table = lookups.pairs[slot];
            const int linbits = HuffmanTables[slot].linbits;
            while (pair < end) {
                if (pairsLeft == 0) nextEntry();
                const int n = std::min(pairsLeft, end - pair);
                const int from = line;
                bool over;
                if (step == 1) {
                    over = crosses(2 * n)
                               ? DecodePairs<1, kMs, true>(c, table, linbits, power43,
                                                           lookups.SignedPower43, out, line, n)
                               : DecodePairs<1, kMs, false>(c, table, linbits, power43,
                                                            lookups.SignedPower43, out, line, n);
                } else {
                    over = crosses(2 * n)
                               ? DecodePairs<3, kMs, true>(c, table, linbits, power43,
                                                           lookups.SignedPower43, out, line, n)
                               : DecodePairs<3, kMs, false>(c, table, linbits, power43,
                                                            lookups.SignedPower43, out, line, n);
                }
                const int done = (line - from) / (2 * step);
                pairsLeft -= done;
                pair += done;
                if (over) goto finish;
            }
        }

        // Count1 region: quadruples of -1, 0, 1 while lines and budget remain. Runs of
        // whole quadruples inside one band go at once; a quadruple across two bands, and
        // the one whose code or signs the budget cannot hold, go value by value.
        const QuadLookup &table = lookups.quads[gi.count1table_select & 1];
        const float *const values = lookups.Count1Values;
        int quads = (288 - bv) / 2;
        while (quads > 0 && c.pos < c.limit) {
            if (pairsLeft == 0) nextEntry();
            if (pairsLeft >= 2) {
                const int n = std::min(pairsLeft / 2, quads);
                int done;
                if (step == 1) {
                    done = crosses(4 * n) ? DecodeQuads<1, kMs, true>(c, table, values, out, line, n)
                                          : DecodeQuads<1, kMs, false>(c, table, values, out, line, n);
                } else {
                    done = crosses(4 * n) ? DecodeQuads<3, kMs, true>(c, table, values, out, line, n)
                                          : DecodeQuads<3, kMs, false>(c, table, values, out, line, n);
                }
                pairsLeft -= 2 * done;
                quads -= done;
                if (done == n || c.pos >= c.limit) continue;
            }
            // One quadruple value by value.
            const uint32_t e = table.entries[WindowAt(c.base, c.pos) >> (64 - table.bits)];
            const uint32_t left = c.limit - c.pos;
            const uint32_t bits = (e >> 8) & 15, codeBits = (e >> 12) & 15;
            if (bits <= left || codeBits > left) {
                // Whole, or a code longer than the budget, which reads what the budget
                // holds and gives four zeros.
                const uint32_t codes = bits <= left ? e : 0;
                c.pos = bits <= left ? c.pos + bits : c.limit;
                for (int half = 0; half < 2; ++half) {
                    if (pairsLeft == 0) nextEntry();
                    --pairsLeft;
                    const uint32_t two = codes >> (4 * half);
                    out.seen |= two & 15;
                    const float v0 = values[two & 3] * out.gain;
                    const float v1 = values[(two >> 2) & 3] * out.gain;
                    PutInside<!kLong, kMs>(lines, mid, line, v0);
                    PutInside<!kLong, kMs>(lines, mid, line + step, v1);
                    line += 2 * step;
                }
                --quads;
                continue;
            }
            // The code fits, a sign bit does not: the values go until the budget ends,
            // and the count1 region with it. Lines left out stay cleared.
            if constexpr (kLong) {
                clearFrom(line);
                tailCleared = true;
            }
            uint64_t w = WindowAt(c.base, c.pos) << codeBits;
            c.pos += codeBits;
            const uint32_t q = (e >> 16) & 15;
            for (int v = 0; v < 4; ++v) {
                if ((v & 1) == 0) {
                    if (pairsLeft == 0) nextEntry();
                    --pairsLeft;
                }
                if (q & (8u >> v)) {
                    out.seen |= 1;
                    if (c.pos == c.limit) goto finish;
                    const float g = out.gain;
                    PutInside<!kLong, kMs>(lines, mid, line, (w >> 63) ? -g : g);
                    w <<= 1;
                    ++c.pos;
                }
                line += step;
            }
            --quads;
        }
    }

finish:
    closeEntry();
    if (!tailCleared) clearFrom(line);
    // Stuffing bits up to part2_3_length are skipped.
    if (c.pos < c.limit) c.pos = c.limit;
    s.bytePointer = c.base + (c.pos >> 3);
    s.bitOffset = int32_t(c.pos & 7);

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
    if (budget < 0) return 1;
    return c.pos > c.limit ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The bit-by-bit tree walk, reading straight from the stream: the reference that the
// table-driven decoder reproduces.
template <bool kLong, bool kMs>
int DecodeTreeWalk(BitReader &in, const Layer3DecoderTables &d, float *mid, float *lines,
                   const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    const Layer3Tables &k = Layer3Tables::Get();
    const float *const GainTable = k.GainTable;
    const float *const Power43 = Power43Table();
    int budget = gi.part2_3_length - part2Bits;
    const int shift = 1 + gi.scalefac_scale;
    const int bv = gi.big_values;
    int regionEnd[3];
    RegionEnds(gi, regionEnd);

    if constexpr (kMs) std::memcpy(lines, mid, 576 * sizeof(float));
    else std::memset(lines, 0, 576 * sizeof(float));

    const int kind = kLong ? 2 : gi.mixed_block_flag ? 0 : 1;
    const BandMap *const mapBegin = d.bandMapBegin[samplingIndex][kind];
    const BandMap *entry = mapBegin;
    const int32_t *pretab = gi.preflag ? Pretab : NoPretab;

    int highest[4] = {-1, -1, -1, -1};
    if (!kLong && gi.mixed_block_flag) highest[0] = highest[1] = highest[2] = 2;

    int pairsLeft = 0, line = 0, step = 1, window = 3, band = 0, high = -1;
    float gain = 0.0f;
    auto nextEntry = [&]() {
        if (entry != mapBegin) highest[window] = high;
        const int n = int(entry - mapBegin);
        pairsLeft = entry->pairs;
        line = entry->startLine;
        window = entry->window;
        band = entry->band;
        high = highest[window];
        if constexpr (kLong) {
            step = 1;
            gain = GainTable[gi.gainBase + ((scf[n] + pretab[n]) << shift)];
        } else if (window == 3) {
            step = 1;
            gain = GainTable[gi.gainBase + (scf[n] << shift)];
        } else {
            step = 3;
            gain = GainTable[gi.shortGainBase[window] + (scf[n] << shift)];
        }
        ++entry;
    };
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
                const uint32_t xy = ReadPairTree(in, HuffmanTables[slot].tree, budget);
                const int values[2] = {int(xy >> 4), int(xy & 15)};
                for (int v : values) {
                    if (v != 0) {
                        high = band;
                        float value;
                        if (v == 15 && linbits != 0) {
                            budget -= linbits + 1;
                            value = Power43[15 + int(in.ReadBits(linbits))] * gain;
                        } else {
                            budget -= 1;
                            value = Power43[v] * gain;
                        }
                        if (in.ReadBit()) value = -value;
                        store(line, value);
                    }
                    line += step;
                }
                --pairsLeft;
                ++pair;
                if (budget < 0) goto finish;
            }
        }

        const int slot = 32 + gi.count1table_select;
        for (int quads = (288 - bv) / 2; quads > 0 && budget > 0; --quads) {
            const uint32_t q = ReadQuadTree(in, HuffmanTables[slot].tree, budget);
            for (int v = 0; v < 4; ++v) {
                if ((v & 1) == 0) {
                    if (pairsLeft == 0) nextEntry();
                    --pairsLeft;
                }
                if (q & (8u >> v)) {
                    high = band;
                    if (--budget < 0) {
                        ++budget;
                        goto finish;
                    }
                    store(line, in.ReadBit() ? -gain : gain);
                }
                line += step;
            }
        }
    }

finish:
    if (entry != mapBegin) highest[window] = high;
    if (budget > 0) in.Advance(budget);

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

}  // namespace

int DecodeSpectrum(BitReader &in, const Layer3DecoderTables &tables, float *lines,
                   const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    if (gi.block_type == 2)
        return DecodeFast<false, false>(in, tables, nullptr, lines, scf, gi, samplingIndex,
                                        part2Bits);
    return DecodeFast<true, false>(in, tables, nullptr, lines, scf, gi, samplingIndex, part2Bits);
}

int DecodeSpectrumMs(BitReader &in, const Layer3DecoderTables &tables, float *mid, float *side,
                     const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits) {
    if (gi.block_type == 2)
        return DecodeFast<false, true>(in, tables, mid, side, scf, gi, samplingIndex, part2Bits);
    return DecodeFast<true, true>(in, tables, mid, side, scf, gi, samplingIndex, part2Bits);
}

int DecodeSpectrumTreeWalk(BitReader &in, const Layer3DecoderTables &tables, float *mid,
                           float *lines, const int32_t *scf, GranuleInfo &gi,
                           int samplingIndex, int part2Bits) {
    if (mid) {
        if (gi.block_type == 2)
            return DecodeTreeWalk<false, true>(in, tables, mid, lines, scf, gi, samplingIndex,
                                               part2Bits);
        return DecodeTreeWalk<true, true>(in, tables, mid, lines, scf, gi, samplingIndex,
                                          part2Bits);
    }
    if (gi.block_type == 2)
        return DecodeTreeWalk<false, false>(in, tables, nullptr, lines, scf, gi, samplingIndex,
                                            part2Bits);
    return DecodeTreeWalk<true, false>(in, tables, nullptr, lines, scf, gi, samplingIndex,
                                       part2Bits);
}

}  // namespace taramil
