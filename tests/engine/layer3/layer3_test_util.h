// Helpers for the Layer III tests: a bit writer that builds test bitstreams, a bit
// cursor over a buffer of the test's own with a decoder's tables, and code lookup in the
// trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/bit_reader.h"
#include "layer3/granule.h"
#include "layer3/huffman_decoder.h"
#include "layer3/huffman_tables.h"
#include "layer3/layer3_tables.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace taramil::test {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1);
    }
    void PutBit(uint32_t bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
        ++count_;
    }
    // A code given as text of '0' and '1'.
    void PutCode(const std::string &code) {
        for (char c : code) PutBit(c == '1');
    }
    int BitCount() const { return count_; }
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int count_ = 0;
};

// The code of a leaf value in a flat tree, as text; empty when the value has no code.
inline std::string CodeOf(const int16_t *tree, int value) {
    std::string path;
    struct Walk {
        static bool Find(const int16_t *t, int node, int value, std::string &path) {
            if (t[node] >= 0) return t[node] == value;
            path.push_back('0');
            if (Find(t, node + 1, value, path)) return true;
            path.back() = '1';
            if (Find(t, node + 1 - t[node], value, path)) return true;
            path.pop_back();
            return false;
        }
    };
    return Walk::Find(tree, 0, value, path) ? path : std::string("?");
}

inline std::string PairCode(int table, int x, int y) {
    return CodeOf(HuffmanTables[table].tree, (x << 4) | y);
}
inline std::string QuadCode(int table, int vwxy) {
    return CodeOf(HuffmanTables[table].tree, vwxy);
}

// The side-information fields of one granule and channel, as a bitstream holds them.
struct GranuleFields {
    int part2_3_length = 0;
    int big_values = 0;
    int global_gain = 210;
    int scalefac_compress = 0;
    int window_switching = 0;
    int block_type = 0;
    int mixed = 0;
    int table_select[3] = {};
    int subblock_gain[3] = {};
    int region0_count = 0;
    int region1_count = 0;
    int preflag = 0;
    int scalefac_scale = 0;
    int count1table_select = 0;
};

inline void WriteGranule(BitWriter &w, const GranuleFields &g, bool lsf) {
    w.Put(g.part2_3_length, 12);
    w.Put(g.big_values, 9);
    w.Put(g.global_gain, 8);
    w.Put(g.scalefac_compress, lsf ? 9 : 4);
    w.Put(g.window_switching, 1);
    if (g.window_switching) {
        w.Put(g.block_type, 2);
        w.Put(g.mixed, 1);
        w.Put(g.table_select[0], 5);
        w.Put(g.table_select[1], 5);
        for (int s : g.subblock_gain) w.Put(s, 3);
    } else {
        for (int t : g.table_select) w.Put(t, 5);
        w.Put(g.region0_count, 4);
        w.Put(g.region1_count, 3);
    }
    if (!lsf) w.Put(g.preflag, 1);
    w.Put(g.scalefac_scale, 1);
    w.Put(g.count1table_select, 1);
}

// A bit cursor and a decoder's own tables, with the stages called on them. Load() points
// the cursor at a copy of the given bytes, with zero bytes after them for the reader's
// look-ahead.
class DecoderFixture {
public:
    void Load(const std::vector<uint8_t> &bytes) {
        buffer = bytes;
        buffer.resize(bytes.size() + 4096, 0);
        bits.PointAt(buffer.data());
    }
    void Load(const BitWriter &w) { Load(w.Bytes()); }
    // Bits consumed since Load.
    long Position() const { return long(bits.BitsSince(buffer.data())); }

    bool ReadSideInfo(SideInfo &si, int channels, int ms, int index) {
        return taramil::ReadSideInfo(bits, si, channels, ms, index);
    }
    bool ReadSideInfoLsf(SideInfo &si, int channels, int ms, int index) {
        return taramil::ReadSideInfoLsf(bits, si, channels, ms, index);
    }
    int ReadScaleFactors(int32_t *scf, const GranuleInfo &gi) {
        return taramil::ReadScaleFactors(bits, scf, gi);
    }
    int ReadScaleFactorsLsf(int32_t *scf, GranuleInfo &gi, int intensity) {
        return taramil::ReadScaleFactorsLsf(bits, tables, scf, gi, intensity);
    }
    int DecodeSpectrum(float *lines, const int32_t *scf, GranuleInfo &gi, int index, int part2) {
        return taramil::DecodeSpectrum(bits, tables, lines, scf, gi, index, part2);
    }
    int DecodeSpectrumMs(float *mid, float *side, const int32_t *scf, GranuleInfo &gi, int index,
                         int part2) {
        return taramil::DecodeSpectrumMs(bits, tables, mid, side, scf, gi, index, part2);
    }
    int DecodeSpectrumTreeWalk(float *mid, float *lines, const int32_t *scf, GranuleInfo &gi,
                               int index, int part2) {
        return taramil::DecodeSpectrumTreeWalk(bits, tables, mid, lines, scf, gi, index, part2);
    }
    void ApplyIntensityStereo(float *left, float *right, const int32_t *scf,
                              const GranuleInfo &gi, int index, int ms, int lsf) {
        taramil::ApplyIntensityStereo(tables, left, right, scf, gi, index, ms, lsf);
    }

    BitReader bits;
    Layer3DecoderTables tables;
    std::vector<uint8_t> buffer;
};

}  // namespace taramil::test
