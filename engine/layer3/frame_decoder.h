// The decoder context: one per open file. It links the input stream, the output sink
// and the engine, holds the per-file Layer III tables, and offers the frame decoders
// of all three layers. Each decoder writes every time slot through the header's
// synthesis routine into the staging block and hands the block on when it is full.
#pragma once

#include <cstdint>

#include "api/engine_state.h"
#include "input/frame_header.h"
#include "output/output_buffer.h"

namespace taramil {

class InputStream;

// How one granule of one channel is coded, from the side information; the band fields
// are filled in by the spectral decoder and the stereo stage.
struct GranuleInfo {
    int32_t scfsi = -1;           // MPEG-1 granule 1: scale-factor reuse bits; else -1
    int32_t part2_3_length = 0;   // bits of scale factors plus Huffman data
    int32_t big_values = 0;       // line pairs of the big-value region, at most 288
    int32_t scalefac_compress = 0;
    int32_t block_type = 0;       // 0 normal, 1 start, 2 short, 3 stop
    int32_t mixed_block_flag = 0;
    int32_t table_select[3] = {};
    int32_t maxBand[3] = {};      // per short window: one past the last nonzero band
    int32_t maxBandLong = 0;      // one past the last nonzero long band
    int32_t activeSubbands = 0;   // subbands the antialias and IMDCT process
    int32_t region1Start = 0;     // first line pair of Huffman region 1
    int32_t region2Start = 0;     // first line pair of Huffman region 2
    int32_t preflag = 0;
    int32_t scalefac_scale = 0;
    int32_t count1table_select = 0;
    int32_t shortGainBase[3] = {};  // GainTable position per short window
    int32_t gainBase = 0;           // GainTable position of the global gain
};

struct SideInfo {
    int32_t main_data_begin = 0;  // bytes of main data held in earlier frames
    int32_t private_bits = 0;
    GranuleInfo granules[2][2];   // [channel][granule]; LSF uses granule 0 only
};

// One scale-factor band (or one window of a short band) as the spectral decoder meets
// it: `pairs` line pairs from `startLine`, every third line for a short window (0-2),
// consecutive lines for a long band (window 3).
struct BandMap {
    int32_t pairs;
    int32_t startLine;
    int32_t window;
    int32_t band;
};

// Scale factors of one granule and channel, in the order the spectral decoder takes them.
constexpr int kScaleFactorCount = 39;

class FrameDecoder {
public:
    // Stores the links and builds the Layer III tables and the Layer I/II tables.
    FrameDecoder(EngineState *engine, OutputBuffer *output, InputStream *stream);
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    void SetLinks(EngineState *engine, OutputBuffer *output, InputStream *stream) {
        this->engine = engine;
        this->output = output;
        this->stream = stream;
    }

    void DecodeLayer1Frame(FrameHeader &h);  // engine/layer12/layer1_decoder.cpp
    void DecodeLayer2Frame(FrameHeader &h);  // engine/layer12/layer2_decoder.cpp
    void DecodeLayer3Frame(FrameHeader &h);  // engine/layer3/layer3_decoder.cpp

    // Hands the staging block to the linked sink (when it holds anything) and empties it.
    void FlushBlock();

    // The output position of the next time slot.
    uint8_t *SlotOutput() const { return PcmBlock + PcmFill; }

    // Called by every decoder after each time slot: the block is handed on as soon as
    // it holds audioBuffersize bytes or more. PcmBlock has room for one whole slot past
    // audioBuffersize, so a size that is not a multiple of outputStep never overruns.
    void AfterSlot(const FrameHeader &h) {
        PcmFill += uint32_t(h.outputStep);
        if (PcmFill >= engine->audioBuffersize) FlushBlock();
    }

    // Layer III steps, in the order the frame driver runs them.

    // Side information at the bit cursor. False for a frame that cannot be decoded (a
    // window-switched granule that claims block type 0); the frame is then skipped.
    bool ReadSideInfo(SideInfo &si, int channels, int msFlag, int samplingIndex);
    bool ReadSideInfoLsf(SideInfo &si, int channels, int msFlag, int samplingIndex);
    // Scale factors of one granule and channel; the result is the number of bits read.
    int ReadScaleFactors(int32_t *scf, const GranuleInfo &gi);
    int ReadScaleFactorsLsf(int32_t *scf, GranuleInfo &gi, int intensity);
    // Huffman decoding and requantisation of one granule and channel into 576 lines.
    // 0 on success, 1 when the granule needed more bits than part2_3_length.
    int DecodeSpectrum(float *lines, const int32_t *scf, GranuleInfo &gi, int samplingIndex,
                       int part2Bits);
    // The same for channel 1 of a mid/side frame: `mid` holds channel 0's decoded lines
    // and receives left, `side` receives right.
    int DecodeSpectrumMs(float *mid, float *side, const int32_t *scf, GranuleInfo &gi,
                         int samplingIndex, int part2Bits);
    // The bit-by-bit tree walk that the table-driven decoder above reproduces exactly;
    // `mid` is null for a plain channel.
    int DecodeSpectrumTreeWalk(float *mid, float *lines, const int32_t *scf, GranuleInfo &gi,
                               int samplingIndex, int part2Bits);
    void ApplyIntensityStereo(float *left, float *right, const int32_t *scf,
                              const GranuleInfo &gi, int samplingIndex, int msFlag, int lsf);
    void Antialias(float *lines, const GranuleInfo &gi);
    void HybridSynthesis(float *lines, float (*subbandSamples)[32], int channel,
                         const GranuleInfo &gi);

    // Per-file tables.
    BandMap mixedBandMap[9][38];  // 38 entries at the MPEG-1 rates, 36 at the LSF rates
    BandMap shortBandMap[9][39];
    BandMap longBandMap[9][22];
    const BandMap *bandMapBegin[9][3];  // [index][0 mixed, 1 short, 2 long]
    const BandMap *bandMapEnd[9][3];
    int32_t lsfSlenTable[512];    // packed LSF widths by scalefac_compress
    int32_t lsfSlenTableIs[256];  // the same for the intensity channel, by scalefac_compress / 2
    float isRatioL[16], isRatioR[16];
    float isRatioLMs[16], isRatioRMs[16];
    // LSF intensity factors by intensity_scale and position. Positions reach 31 (5-bit
    // widths), so the tables cover all 32 with the same rule.
    float lsfIsL[2][32], lsfIsR[2][32];
    float lsfIsLMs[2][32], lsfIsRMs[2][32];

    InputStream *stream = nullptr;  // not owned
    OutputBuffer *output = nullptr; // not owned; may be null (no sink yet)
    EngineState *engine = nullptr;  // not owned

private:
    void BuildBandMaps();
    void BuildLsfTables();
    void BuildIntensityTables();
    bool ReadGranule(GranuleInfo &gi, int lsf, int msFlag, int samplingIndex);
};

// The 36- and 12-point inverse MDCT of one subband with windowing and overlap-add.
// `out` is the subband's column of SubbandSamples (stride 32 from slot to slot).
// Imdct36 works on its 18 input lines in place.
void Imdct36(float *x, const float *prev, float *next, const float *window, float *out);
void Imdct12(const float *x, const float *prev, float *next, const float *window, float *out);
// Imdct36 of four neighbouring subbands sb .. sb + 3 (sb even) at once, with the windows
// of a block type (sign-alternated for the odd ones); the same results to the bit. The
// input lines are left unchanged.
void Imdct36Four(const float *lines, const float *prev, float *next, int blockType, float *out);
// Imdct12 of four neighbouring subbands sb .. sb + 3 (sb even) with the short windows.
void Imdct12Four(const float *lines, const float *prev, float *next, float *out);

// The decoder of the open file, or null.
extern FrameDecoder *Decoder;

}  // namespace taramil
