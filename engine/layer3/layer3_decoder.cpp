// The Layer III frame driver: side information, main data from the bit reservoir, then
// per granule the spectra, stereo, filterbank and synthesis of 18 time slots.
#include "layer3/layer3_decoder.h"

#include "layer3/huffman_decoder.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace taramil {

// Both halves are zeroed, so `select` can keep its value: whichever half it names, the next
// granule adds zeros.
void Layer3Decoder::ClearOverlap() {
    for (ChannelOverlap &o : m_overlap)
        for (auto &half : o.half)
            for (float &v : half) v = 0.0f;
}

bool Layer3Decoder::DecodeFrame(const FrameHeader &h, BitReader &in, Synthesizer &synth,
                                FramePcm &pcm, float *readout) {
    float(&Spectrum)[2][576] = m_spectrum;
    float(&SubbandSamples)[2][18][32] = m_subbandSamples;
    const int channels = h.channelCount;
    // In mode 1, bit 1 of modeExt turns on mid/side and bit 0 intensity stereo, so a value of 3
    // sets both; in other modes the bits are ignored.
    const int msFlag = (h.mode == 1 && (h.modeExt & 2)) ? 1 : 0;
    const int intensityFlag = (h.mode == 1 && (h.modeExt & 1)) ? 1 : 0;
    const int index = h.samplingIndex;

    SideInfo si;
    const int granules = h.lsf ? 1 : 2;
    const bool valid = h.lsf ? ReadSideInfoLsf(in, si, channels, msFlag, index)
                             : ReadSideInfo(in, si, channels, msFlag, index);
    if (!valid) return false;  // a corrupt frame produces no PCM and changes no state
    // main_data_begin is known only once the side information is read, and the scale factors and
    // spectra below are read from `in` after this call, so it has to stay between them.
    in.RestoreReservoir(si.main_data_begin);

    // Granule 1 of MPEG-1 may reuse granule 0's scale factors of the same channel.
    int32_t scf[2][kScaleFactorCount] = {};
    for (int g = 0; g < granules; ++g) {
        GranuleInfo &gi0 = si.granules[0][g];
        int part2 = h.lsf ? ReadScaleFactorsLsf(in, m_tables, scf[0], gi0, 0)
                          : ReadScaleFactors(in, scf[0], gi0);
        // A non-zero result means failure. When granule 1 fails, the slots of granule 0 are
        // already in `pcm` and its overlap is already stored.
        if (DecodeSpectrum(in, m_tables, Spectrum[0], scf[0], gi0, index, part2)) return false;

        if (channels == 2) {
            GranuleInfo &gi1 = si.granules[1][g];
            part2 = h.lsf ? ReadScaleFactorsLsf(in, m_tables, scf[1], gi1, intensityFlag)
                          : ReadScaleFactors(in, scf[1], gi1);
            // The mid/side variant takes both spectra, so channel 0 must be decoded before channel
            // 1.
            const int failed =
                msFlag ? DecodeSpectrumMs(in, m_tables, Spectrum[0], Spectrum[1], scf[1], gi1,
                                          index, part2)
                       : DecodeSpectrum(in, m_tables, Spectrum[1], scf[1], gi1, index, part2);
            if (failed) return false;
            if (intensityFlag)
                ApplyIntensityStereo(m_tables, Spectrum[0], Spectrum[1], scf[1], gi1, index,
                                     msFlag, h.lsf);
            // Joint stereo can put energy of one channel into subbands that were empty in the
            // other, so both take the larger count: 12 and 20 become 20 and 20. This must precede
            // the filterbank, which receives these granule infos.
            if (msFlag || intensityFlag) {
                const int limit = gi0.activeSubbands > gi1.activeSubbands ? gi0.activeSubbands
                                                                          : gi1.activeSubbands;
                gi0.activeSubbands = gi1.activeSubbands = limit;
            }
        }

        for (int c = 0; c < channels; ++c) {
            const GranuleInfo &gi = si.granules[c][g];
            Antialias(Spectrum[c], gi);
            HybridSynthesis(Spectrum[c], m_overlap[c], SubbandSamples[c], gi);
        }

        for (int t = 0; t < 18; ++t) {
            synth.Slot(channels, SubbandSamples[0][t], SubbandSamples[1][t], pcm.SlotOutput());
            // The index restarts with each granule, so after a two-granule frame the entries hold
            // the samples of the second one.
            if (readout) readout[t] = SubbandSamples[0][t][0];
            pcm.AfterSlot(Synthesizer::kOutputStep);
        }
    }
    return true;
}

}  // namespace taramil
