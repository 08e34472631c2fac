// The engine's own sample-rate converter: a windowed-sinc low-pass filter evaluated at
// each output instant, with its coefficients tabled per phase of the rational ratio
// to / from. Float throughout.
//
// The filter reaches kZeroCrossings zero crossings of its sinc to either side of an
// output instant (in input frames, half a width of kZeroCrossings / (2 x cut-off)), with
// a Kaiser window. Its pass band reaches 43 % of the lower rate (19 kHz at 44.1 kHz), its
// stop band (about -90 dB) begins at 48 %: nothing above the lower rate's Nyquist
// frequency folds back.
// Input before the first frame and after the last counts as silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace taramil {

class SincResampler {
public:
    // False when a rate is 0, the channel count is 0 or memory runs out.
    bool Init(uint32_t fromHz, uint32_t toHz, uint32_t channels);

    // Takes `frames` interleaved frames and appends the output frames whose filter
    // reach lies within the input so far.
    void Push(const float *in, size_t frames, std::vector<float> &out);
    // The end of the input: appends the output frames up to the instant of the last
    // input frame (ceil(N x to / from) output frames for N input frames in all).
    void Finish(std::vector<float> &out);

    // Input frames the filter looks ahead of an output instant.
    uint32_t Reach() const { return m_half; }

private:
    // Appends the output frames whose instants lie at or before input frame `last`.
    void Produce(uint64_t last, std::vector<float> &out);
    void Compact();

    static constexpr uint32_t kZeroCrossings = 48;
    static constexpr uint32_t kMaxPhases = 1024;

    uint32_t m_channels = 0;
    uint64_t m_up = 1;    // L: to / gcd
    uint64_t m_down = 1;  // M: from / gcd
    uint32_t m_phases = 1;
    uint32_t m_half = 1;  // H: taps on either side (2H taps per phase)
    std::vector<float> m_table;  // m_phases x 2H coefficients

    // Input frames from absolute frame m_historyStart on (negative: the silence before
    // the first frame), interleaved; the first m_skip frames are no longer needed.
    std::vector<float> m_history;
    int64_t m_historyStart = 0;
    size_t m_skip = 0;
    uint64_t m_inputFrames = 0;  // frames pushed so far
    uint64_t m_next = 0;         // the next output frame's number
};

}  // namespace taramil
