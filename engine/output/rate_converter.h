// Converts 16-bit interleaved PCM from one sampling rate to another, as a stream: blocks
// go in as they come, and the output comes out as far as the filter can see ahead; the
// end of the input gives out the rest. N input frames make N x to / from output frames
// (rounded up), so a converted part lasts as long as it did at its own rate.
//
// The system's converter (libsoxr) does the work where it can be loaded; elsewhere, and
// when it fails, a windowed-sinc filter of the engine's own does. Both work in float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace taramil {

namespace platform {
struct SystemResampler;
}

class SincResampler;

class RateConverter {
public:
    enum class Kind { kSystem, kBuiltIn };

    // A converter from `fromHz` to `toHz` for `channels` interleaved channels. With
    // `useSystem` false the built-in filter is used even where the system has one. Null
    // when memory runs out or a rate is 0.
    static std::unique_ptr<RateConverter> Create(uint32_t fromHz, uint32_t toHz,
                                                 uint32_t channels, bool useSystem = true);
    ~RateConverter();
    RateConverter(const RateConverter &) = delete;
    RateConverter &operator=(const RateConverter &) = delete;

    // Takes `frames` frames; appends the output frames ready so far to `out`.
    void Convert(const int16_t *in, size_t frames, std::vector<int16_t> &out);
    // The end of the input: appends the frames still held back to `out`. The converter
    // takes nothing more afterwards.
    void Finish(std::vector<int16_t> &out);

    Kind kind() const { return m_system ? Kind::kSystem : Kind::kBuiltIn; }

private:
    RateConverter(uint32_t fromHz, uint32_t toHz, uint32_t channels);
    bool UseBuiltIn();
    void RunSystem(const float *in, size_t frames, std::vector<int16_t> &out);
    void Append(const float *samples, size_t frames, std::vector<int16_t> &out) const;

    const uint32_t m_from;
    const uint32_t m_to;
    const uint32_t m_channels;
    platform::SystemResampler *m_system = nullptr;
    std::unique_ptr<SincResampler> m_builtIn;
    std::vector<float> m_in;   // the input block as float
    std::vector<float> m_out;  // output of one step
    bool m_finished = false;
};

}  // namespace taramil
