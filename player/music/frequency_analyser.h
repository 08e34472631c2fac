// TSpectrumAnalyser: bars of the audio being heard, from the PCM blocks the engine's
// block-played callback hands over (16-bit stereo, little-endian, interleaved).
//
// Each block is mixed to one channel; its last FftSize samples (a block shorter than
// that is completed with the samples before it) are Hann-weighted and transformed (KISS
// FFT, real input). The bars are log-spaced from MinHz to
// MaxHz (or half the sampling rate, when lower): a bar takes the power of the bins in
// its range, or of the nearest bin where the range is narrower than a bin. A bar's height
// is its level in dB between FloorDb (0) and 0 dB = a full-scale sine (1). Bars drop at
// most BarFallPerSecond; a peak mark stays on each bar's highest value PeakHoldSeconds,
// then falls PeakFallPerSecond (heights per second).
//
// One owner: the analyser is not shared between threads. The callback runs on the
// engine's playback thread, so a window copies the block to its own thread (a queued
// signal with the bytes) and feeds it there, or feeds it on the playback thread and
// passes the bars on.
#ifndef ORVANE_SPECTRUM_ANALYSER_H
#define ORVANE_SPECTRUM_ANALYSER_H

#include <memory>
#include <vector>

class TSpectrumAnalyser {
public:
    struct TOptions {
        int Bars = 20;
        int FftSize = 2048; // even
        double MinHz = 40;
        double MaxHz = 16000;
        double FloorDb = -72;
        double BarFallPerSecond = 2.0;
        double PeakHoldSeconds = 0.4;
        double PeakFallPerSecond = 0.6;
    };

    TSpectrumAnalyser();
    explicit TSpectrumAnalyser(const TOptions &options);
    ~TSpectrumAnalyser();
    TSpectrumAnalyser(const TSpectrumAnalyser &) = delete;
    TSpectrumAnalyser &operator=(const TSpectrumAnalyser &) = delete;

    const TOptions &Options() const { return FOptions; }

    // Feeds one block of `bytes` bytes of 16-bit stereo PCM at `sampleRate` Hz; an odd
    // tail of a frame is ignored.
    void Feed(const void *pcm, int bytes, int sampleRate);
    // Lets the bars and peaks fall for a time without sound (paused, stopped).
    void Fall(double seconds);
    // All bars and peaks to 0 at once.
    void Reset();

    // Heights 0..1, Options().Bars of them, lowest frequency first.
    const std::vector<float> &Bars() const { return FBars; }
    const std::vector<float> &Peaks() const { return FPeaks; }
    // The lower edge of bar i (i = Bars gives the top edge) at the last rate fed, Hz.
    double BarEdgeHz(int i) const;

private:
    struct TFft;
    void Analyse(int sampleRate, double seconds);
    void DropPeak(int bar, double seconds);

    TOptions FOptions;
    std::unique_ptr<TFft> FFft;
    std::vector<float> FHistory; // the last FftSize mono samples, oldest first
    std::vector<float> FWindow;
    std::vector<float> FPower;   // per bin, averaged over a block's windows
    std::vector<float> FBars;
    std::vector<float> FPeaks;
    std::vector<double> FPeakAge; // seconds each peak has been held
    int FSampleRate = 44100;
};

#endif
