/*
 * Turns blocks of 16-bit stereo sound into bar heights from 0 to 1 with peak marks that linger and
 * then sink. Feed() mixes the newest samples to mono, windows and transforms them and leaves the
 * bin powers in FPower, from which Analyse() works out bars and peaks. Fall() lets the picture
 * sink by elapsed time without new sound. The buffers are sized once in the constructor from the
 * limited options, so those sizes must not change later.
 */
#include "frequency_analyser.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Owns the kiss_fftr configuration, freed once, hence no copying. A real transform of n samples
// yields n / 2 + 1 bins, from 0 Hz to half the sampling rate.
struct TSpectrumAnalyser::TFft {
    explicit TFft(int size)
        : Config(kiss_fftr_alloc(size, 0, nullptr, nullptr)), Input(size_t(size)),
          Output(size_t(size / 2 + 1))
    {
    }
    ~TFft() { kiss_fftr_free(Config); }
    TFft(const TFft &) = delete;
    TFft &operator=(const TFft &) = delete;

    kiss_fftr_cfg Config;
    std::vector<kiss_fft_scalar> Input;
    std::vector<kiss_fft_cpx> Output;
};

TSpectrumAnalyser::TSpectrumAnalyser() : TSpectrumAnalyser(TOptions{}) {}

TSpectrumAnalyser::TSpectrumAnalyser(const TOptions &options) : FOptions(options)
{
    FOptions.Bars = std::clamp(FOptions.Bars, 1, 1024);
    // Rounds down to an even number, which kiss_fftr requires: 1001 becomes 1000.
    FOptions.FftSize = std::clamp(FOptions.FftSize / 2 * 2, 64, 65536);
    FOptions.MinHz = std::max(1.0, FOptions.MinHz);
    FOptions.MaxHz = std::max(FOptions.MinHz * 2, FOptions.MaxHz);
    // Kept negative because Analyse() divides by it.
    FOptions.FloorDb = std::min(-1.0, FOptions.FloorDb);
    const int n = FOptions.FftSize;
    FFft = std::make_unique<TFft>(n);
    FHistory.assign(size_t(n), 0.0f);
    FWindow.resize(size_t(n));
    // Hann window: 0 at the start, 1 in the middle. Fading the ends keeps a tone from spreading
    // over distant bins.
    for (int i = 0; i < n; ++i)
        FWindow[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    FPower.assign(size_t(n / 2 + 1), 0.0f);
    FBars.assign(size_t(FOptions.Bars), 0.0f);
    FPeaks.assign(size_t(FOptions.Bars), 0.0f);
    FPeakAge.assign(size_t(FOptions.Bars), 0.0);
}

TSpectrumAnalyser::~TSpectrumAnalyser() = default;

// Edges are evenly spaced in pitch: from 20 to 20480 Hz with 10 bars each bar spans an octave, so
// edge 1 is at 40 Hz. The top is limited to half the current sampling rate, and the bottom to half
// the top, so the edges always rise.
double TSpectrumAnalyser::BarEdgeHz(int i) const
{
    const double top = std::min(FOptions.MaxHz, FSampleRate / 2.0);
    const double bottom = std::min(FOptions.MinHz, top / 2);
    return bottom * std::pow(top / bottom, double(i) / FOptions.Bars);
}

void TSpectrumAnalyser::Reset()
{
    std::fill(FBars.begin(), FBars.end(), 0.0f);
    std::fill(FPeaks.begin(), FPeaks.end(), 0.0f);
    std::fill(FPeakAge.begin(), FPeakAge.end(), 0.0);
    std::fill(FHistory.begin(), FHistory.end(), 0.0f);
}

void TSpectrumAnalyser::Feed(const void *pcm, int bytes, int sampleRate)
{
    if (pcm == nullptr || bytes < 4 || sampleRate <= 0)
        return;
    const int n = FOptions.FftSize;
    // A frame is one left and one right sample of two bytes each; an incomplete frame at the end
    // is ignored.
    const int frames = bytes / 4;
    const auto *in = static_cast<const uint8_t *>(pcm);
    auto mono = [in](int frame) {
        const uint8_t *p = in + 4 * size_t(frame);
        // Built byte by byte, low byte first, so the block needs no alignment and the host's byte
        // order does not matter.
        const int16_t left = int16_t(uint16_t(p[0] | (p[1] << 8)));
        const int16_t right = int16_t(uint16_t(p[2] | (p[3] << 8)));
        return 0.5f * (float(left) + float(right));
    };
    // One window, ending at the block's end (completed from the history when the block
    // is shorter): the picture shows the newest sound, and one transform per frame of the
    // picture is all it can show.
    for (int i = 0; i < n; ++i) {
        // Negative for samples older than this block. With n = 2048 and 500 frames, i = 0 gives
        // -1548, which reads FHistory[500]; the last 1548 old samples are followed by the 500 new
        // ones.
        const int frame = frames - n + i;
        const float sample = frame >= 0 ? mono(frame) : FHistory[size_t(n + frame)];
        FFft->Input[size_t(i)] = sample * FWindow[size_t(i)];
    }
    kiss_fftr(FFft->Config, FFft->Input.data(), FFft->Output.data());
    for (size_t b = 0; b < FPower.size(); ++b) {
        const kiss_fft_cpx c = FFft->Output[b];
        FPower[b] = c.r * c.r + c.i * c.i;
    }
    // Keep the block's last samples for the next short block.
    if (frames >= n) {
        for (int i = 0; i < n; ++i)
            FHistory[size_t(i)] = mono(frames - n + i);
    } else {
        // Must come after the transform's input was filled, which still needs the old order. The
        // ranges overlap, hence memmove.
        std::memmove(FHistory.data(), FHistory.data() + frames, sizeof(float) * size_t(n - frames));
        for (int i = 0; i < frames; ++i)
            FHistory[size_t(n - frames + i)] = mono(i);
    }
    Analyse(sampleRate, double(frames) / sampleRate);
}

void TSpectrumAnalyser::Analyse(int sampleRate, double seconds)
{
    // Set before the loop, because BarEdgeHz() reads it.
    FSampleRate = sampleRate;
    const int n = FOptions.FftSize;
    const double binHz = double(sampleRate) / n;
    // A full-scale sine through the Hann window: its bin holds amplitude 32768 * n / 4.
    const double reference = std::pow(32768.0 * n / 4.0, 2.0);
    const int lastBin = int(FPower.size()) - 1;
    for (int bar = 0; bar < FOptions.Bars; ++bar) {
        const double lo = BarEdgeHz(bar), hi = BarEdgeHz(bar + 1);
        // Takes bins from lo up to but not including hi, so none counts in two such bars: with
        // bins 10 Hz apart, 20 to 40 Hz takes bins 2 and 3, and the next bar starts at 4.
        int first = int(std::ceil(lo / binHz));
        int last = int(std::ceil(hi / binHz)) - 1;
        double power = 0;
        // A low bar can be narrower than the bin spacing and hold no bin; it then shows the one
        // nearest its geometric centre, which neighbouring bars may share.
        if (first > last) {
            first = last = std::clamp(int(std::lround(std::sqrt(lo * hi) / binHz)), 0, lastBin);
        }
        for (int b = std::max(first, 0); b <= std::min(last, lastBin); ++b)
            power += FPower[size_t(b)];
        const double db = power > 0 ? 10.0 * std::log10(power / reference) : -1000.0;
        // Full scale is 1 and the floor is 0: with a floor of -60 dB, a level of -15 dB gives
        // 0.75.
        const float height = float(std::clamp(1.0 - db / FOptions.FloorDb, 0.0, 1.0));
        // A bar rises at once but falls no faster than the set rate.
        FBars[size_t(bar)] = std::max(height, FBars[size_t(bar)] - float(FOptions.BarFallPerSecond * seconds));
    }
    // Runs after the bars are final, since a peak is either pushed up by its bar or sinks towards
    // it.
    for (int bar = 0; bar < FOptions.Bars; ++bar) {
        if (FBars[size_t(bar)] >= FPeaks[size_t(bar)]) {
            FPeaks[size_t(bar)] = FBars[size_t(bar)];
            FPeakAge[size_t(bar)] = 0;
        } else {
            DropPeak(bar, seconds);
        }
    }
}

void TSpectrumAnalyser::DropPeak(int bar, double seconds)
{
    FPeakAge[size_t(bar)] += seconds;
    const double falling = FPeakAge[size_t(bar)] - FOptions.PeakHoldSeconds;
    if (falling > 0) {
        // Counts only the part of the step after the hold ended. With a hold of 0.5 s, an age of
        // 0.45 s and a step of 0.1 s, the peak falls for 0.05 s.
        const double drop = FOptions.PeakFallPerSecond * std::min(falling, seconds);
        FPeaks[size_t(bar)] = std::max(FBars[size_t(bar)], float(FPeaks[size_t(bar)] - drop));
    }
}

void TSpectrumAnalyser::Fall(double seconds)
{
    // A negative time would make the bars grow.
    if (seconds <= 0)
        return;
    for (int bar = 0; bar < FOptions.Bars; ++bar) {
        // The bar moves first, because DropPeak() stops the peak at the bar's new height.
        FBars[size_t(bar)] = std::max(0.0f, FBars[size_t(bar)] - float(FOptions.BarFallPerSecond * seconds));
        DropPeak(bar, seconds);
    }
}
