// The Layer III frame driver: side information, main data from the bit reservoir, then
// per granule the spectra, stereo, filterbank and synthesis of 18 time slots.
#include "input/input_stream.h"
#include "layer3/frame_decoder.h"
#include "layer3/layer3_tables.h"

namespace taramil {

void FrameDecoder::DecodeLayer3Frame(FrameHeader &h) {
    const int channels = h.channelCount;
    const int msFlag = (h.mode == 1 && (h.modeExt & 2)) ? 1 : 0;
    const int intensityFlag = (h.mode == 1 && (h.modeExt & 1)) ? 1 : 0;
    const int index = h.samplingIndex;

    SideInfo si;
    const int granules = h.lsf ? 1 : 2;
    const bool valid = h.lsf ? ReadSideInfoLsf(si, channels, msFlag, index)
                             : ReadSideInfo(si, channels, msFlag, index);
    if (!valid) return;  // a corrupt frame produces no PCM and changes no state
    stream->RestoreReservoir(si.main_data_begin);

    // Granule 1 of MPEG-1 may reuse granule 0's scale factors of the same channel.
    int32_t scf[2][kScaleFactorCount] = {};
    for (int g = 0; g < granules; ++g) {
        GranuleInfo &gi0 = si.granules[0][g];
        int part2 = h.lsf ? ReadScaleFactorsLsf(scf[0], gi0, 0) : ReadScaleFactors(scf[0], gi0);
        if (DecodeSpectrum(Spectrum[0], scf[0], gi0, index, part2)) return;

        if (channels == 2) {
            GranuleInfo &gi1 = si.granules[1][g];
            part2 = h.lsf ? ReadScaleFactorsLsf(scf[1], gi1, intensityFlag)
                          : ReadScaleFactors(scf[1], gi1);
            const int failed = msFlag
                ? DecodeSpectrumMs(Spectrum[0], Spectrum[1], scf[1], gi1, index, part2)
                : DecodeSpectrum(Spectrum[1], scf[1], gi1, index, part2);
            if (failed) return;
            if (intensityFlag)
                ApplyIntensityStereo(Spectrum[0], Spectrum[1], scf[1], gi1, index, msFlag, h.lsf);
            if (msFlag || intensityFlag) {
                const int limit = gi0.activeSubbands > gi1.activeSubbands ? gi0.activeSubbands
                                                                          : gi1.activeSubbands;
                gi0.activeSubbands = gi1.activeSubbands = limit;
            }
        }

        for (int c = 0; c < channels; ++c) {
            const GranuleInfo &gi = si.granules[c][g];
            Antialias(Spectrum[c], gi);
            HybridSynthesis(Spectrum[c], SubbandSamples[c], c, gi);
        }

        for (int t = 0; t < 18; ++t) {
            if (channels == 1) {
                h.synthMono(engine, SubbandSamples[0][t], SlotOutput());
            } else {
                h.synth(engine, SubbandSamples[0][t], 0, SlotOutput());
                h.synth(engine, SubbandSamples[1][t], 1, SlotOutput());
            }
            SubbandReadout[t].store(SubbandSamples[0][t][0], std::memory_order_relaxed);
            AfterSlot(h);
        }
    }
}

}  // namespace taramil
