// The system's own sample-rate converter (libsoxr), when the machine has one: a stream
// converter of interleaved float samples from one rate to another.
//
// The library is loaded on first use, not with the engine, and only a playback whose
// stream changes its sampling rate while it is written to a WAV file needs it. Where
// it is missing (Windows, a machine without it, the static taramil2-decode) Create
// answers null and the caller converts with its own filter.
#pragma once

#include <cstddef>

namespace taramil::platform {

struct SystemResampler;  // one conversion; the backend defines it

// A converter for `channels` interleaved channels from `inRate` to `outRate` Hz, or null
// when the system has no converter (or refuses these rates).
SystemResampler *SystemResamplerCreate(double inRate, double outRate, unsigned channels);

// Takes up to `frames` input frames from `in` and writes up to `room` output frames to
// `out`: `used` and `made` say how many. `in` null marks the end of the input: the
// frames held back are given out (call again until `made` is 0). False on a failure.
bool SystemResamplerProcess(SystemResampler *resampler, const float *in, size_t frames,
                            size_t &used, float *out, size_t room, size_t &made);

void SystemResamplerDelete(SystemResampler *resampler);

}  // namespace taramil::platform
