#include "output/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "output/sinc_resampler.h"
#include "platform/system_resampler.h"

namespace taramil {

namespace {

constexpr float kPcmScale = 32768.0f;

int16_t ToPcm(float v) {
    const float scaled = std::clamp(v * kPcmScale, -32768.0f, 32767.0f);
    return int16_t(std::lrint(scaled));
}

}  // namespace

RateConverter::RateConverter(uint32_t fromHz, uint32_t toHz, uint32_t channels)
    : m_from(fromHz), m_to(toHz), m_channels(channels) {}

RateConverter::~RateConverter() { platform::SystemResamplerDelete(m_system); }

std::unique_ptr<RateConverter> RateConverter::Create(uint32_t fromHz, uint32_t toHz,
                                                     uint32_t channels, bool useSystem) {
    if (fromHz == 0 || toHz == 0 || channels == 0) return nullptr;
    std::unique_ptr<RateConverter> converter(new (std::nothrow) RateConverter(fromHz, toHz, channels));
    if (!converter) return nullptr;
    if (useSystem) converter->m_system = platform::SystemResamplerCreate(fromHz, toHz, channels);
    if (!converter->m_system && !converter->UseBuiltIn()) return nullptr;
    return converter;
}

// Changes over to the built-in filter (from the start, or after the system's converter
// failed: what it held back is lost then, a few milliseconds).
bool RateConverter::UseBuiltIn() {
    platform::SystemResamplerDelete(m_system);
    m_system = nullptr;
    m_builtIn.reset(new (std::nothrow) SincResampler);
    if (m_builtIn && m_builtIn->Init(m_from, m_to, m_channels)) return true;
    m_builtIn.reset();
    return false;
}

void RateConverter::Append(const float *samples, size_t frames, std::vector<int16_t> &out) const {
    const size_t count = frames * m_channels;
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) out.push_back(ToPcm(samples[i]));
}

void RateConverter::Convert(const int16_t *in, size_t frames, std::vector<int16_t> &out) {
    if (m_finished || frames == 0) return;
    m_in.resize(frames * m_channels);
    for (size_t i = 0; i < m_in.size(); ++i) m_in[i] = float(in[i]) / kPcmScale;
    if (m_system) {
        RunSystem(m_in.data(), frames, out);
        if (m_system) return;
        // The system's converter failed: the built-in one takes the block instead.
    }
    if (!m_builtIn) return;
    m_out.clear();
    m_builtIn->Push(m_in.data(), frames, m_out);
    Append(m_out.data(), m_out.size() / m_channels, out);
}

// Feeds `frames` frames (null: the end) through the system's converter until it has
// taken them all (and, at the end, given out everything).
void RateConverter::RunSystem(const float *in, size_t frames, std::vector<int16_t> &out) {
    const size_t room = size_t(double(std::max<size_t>(frames, 4096)) * m_to / m_from) + 256;
    m_out.resize(room * m_channels);
    size_t taken = 0;
    for (int idle = 0; idle < 4;) {
        size_t used = 0, made = 0;
        const float *at = in ? in + taken * m_channels : nullptr;
        if (!platform::SystemResamplerProcess(m_system, at, frames - taken, used, m_out.data(), room,
                                              made)) {
            UseBuiltIn();
            return;
        }
        Append(m_out.data(), made, out);
        taken += used;
        if (in && taken >= frames) return;
        // At the end, the converter is done once it gives nothing more; feeding input, a
        // step that moves nothing at all is not repeated for ever.
        if (made == 0 && (in == nullptr || used == 0)) {
            if (in == nullptr) return;
            ++idle;
        } else {
            idle = 0;
        }
    }
}

void RateConverter::Finish(std::vector<int16_t> &out) {
    if (m_finished) return;
    m_finished = true;
    if (m_system) {
        RunSystem(nullptr, 0, out);
        if (m_system) return;
    }
    if (!m_builtIn) return;
    m_out.clear();
    m_builtIn->Finish(m_out);
    Append(m_out.data(), m_out.size() / m_channels, out);
}

}  // namespace taramil
