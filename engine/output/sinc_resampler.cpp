#include "output/sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace taramil {

namespace {

// Kaiser window's shape: beta 9 keeps the side lobes near -90 dB.
constexpr double kKaiserBeta = 9.0;
// The middle of the transition band as a share of the lower rate's Nyquist frequency:
// 20.1 kHz for 44.1 kHz.
constexpr double kPassShare = 0.91;

// The modified Bessel function of the first kind, order 0 (its power series).
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

}  // namespace

bool SincResampler::Init(uint32_t fromHz, uint32_t toHz, uint32_t channels) {
    if (fromHz == 0 || toHz == 0 || channels == 0) return false;
    const uint64_t g = std::gcd(uint64_t{fromHz}, uint64_t{toHz});
    m_up = toHz / g;
    m_down = fromHz / g;
    m_channels = channels;
    m_phases = uint32_t(std::min<uint64_t>(m_up, kMaxPhases));
    // Cut-off in cycles per input frame.
    const double cutoff = 0.5 * std::min(1.0, double(toHz) / double(fromHz)) * kPassShare;
    m_half = uint32_t(std::ceil(kZeroCrossings / (2.0 * cutoff)));
    const uint32_t taps = 2 * m_half;
    try {
        m_table.assign(size_t(m_phases) * taps, 0.0f);
        m_history.assign(size_t(m_half - 1) * channels, 0.0f);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const double i0Beta = BesselI0(kKaiserBeta);
    const double pi = std::acos(-1.0);
    for (uint32_t p = 0; p < m_phases; ++p) {
        const double fraction = double(p) / m_phases;
        float *row = &m_table[size_t(p) * taps];
        double sum = 0.0;
        std::vector<double> weights(taps);
        for (uint32_t m = 0; m < taps; ++m) {
            // Distance from the output instant to input frame m of the row, in frames.
            const double x = fraction + double(m_half) - 1.0 - double(m);
            const double u = x / m_half;
            const double window = u * u < 1.0 ? BesselI0(kKaiserBeta * std::sqrt(1.0 - u * u)) / i0Beta : 0.0;
            const double y = 2.0 * cutoff * x;
            const double sinc = y == 0.0 ? 1.0 : std::sin(pi * y) / (pi * y);
            weights[m] = 2.0 * cutoff * sinc * window;
            sum += weights[m];
        }
        // Each phase passes a constant level unchanged.
        for (uint32_t m = 0; m < taps; ++m) row[m] = float(weights[m] / sum);
    }
    m_historyStart = 1 - int64_t(m_half);
    m_skip = 0;
    m_inputFrames = 0;
    m_next = 0;
    return true;
}

void SincResampler::Push(const float *in, size_t frames, std::vector<float> &out) {
    m_history.insert(m_history.end(), in, in + frames * m_channels);
    m_inputFrames += frames;
    // An output instant needs the input up to m_half frames after it.
    if (m_inputFrames > m_half) Produce(m_inputFrames - 1 - m_half, out);
    Compact();
}

void SincResampler::Finish(std::vector<float> &out) {
    // Silence after the last frame, as far as the filter reaches.
    m_history.insert(m_history.end(), size_t(m_half) * m_channels, 0.0f);
    if (m_inputFrames > 0) Produce(m_inputFrames - 1, out);
    m_history.clear();
    m_skip = 0;
}

// Every output frame whose instant lies at or before input frame `last`.
void SincResampler::Produce(uint64_t last, std::vector<float> &out) {
    const uint32_t taps = 2 * m_half;
    const uint32_t channels = m_channels;
    for (;;) {
        const uint64_t position = m_next * m_down;
        const uint64_t frame = position / m_up;
        if (frame > last) break;
        const uint64_t remainder = position % m_up;
        const uint64_t phase = m_phases == m_up ? remainder : remainder * m_phases / m_up;
        const float *h = &m_table[size_t(phase) * taps];
        const int64_t first = int64_t(frame) + 1 - int64_t(m_half);
        const float *x = &m_history[size_t(first - m_historyStart) * channels];
        for (uint32_t c = 0; c < channels; ++c) {
            float acc = 0.0f;
            for (uint32_t m = 0; m < taps; ++m) acc += h[m] * x[size_t(m) * channels + c];
            out.push_back(acc);
        }
        ++m_next;
    }
    // The frames before the next output's reach are not needed again.
    const int64_t nextFirst = int64_t(m_next * m_down / m_up) + 1 - int64_t(m_half);
    if (nextFirst > m_historyStart) m_skip = size_t(nextFirst - m_historyStart);
}

// Drops the frames no longer needed once they outweigh the rest.
void SincResampler::Compact() {
    const size_t frames = m_history.size() / m_channels;
    if (m_skip == 0 || m_skip < frames / 2) return;
    const size_t drop = std::min(m_skip, frames);
    m_history.erase(m_history.begin(), m_history.begin() + long(drop * m_channels));
    m_historyStart += int64_t(drop);
    m_skip -= drop;
}

}  // namespace taramil
