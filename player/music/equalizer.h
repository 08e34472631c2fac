// The equaliser: ten familiar bands and a preamp, mapped onto the engine's 32 subband
// gains and its scale factor.
//
// What the engine offers. The engine's equaliser multiplies subband k of the synthesis
// (k = 0..31, covering k*fs/64 to (k+1)*fs/64 Hz: 689 Hz wide at 44.1 kHz, 750 Hz at
// 48 kHz, 250 Hz at 16 kHz) by a gain set with MPEG_SetEqualizerValue(k + 1, value); the
// gain is the whole number value / 100, so only 0 (mute), 1, 2, 3... exist: +6 dB is the
// smallest boost and there is no cut but muting. The scale factor (MPEG_SetScaleFactor,
// 32768 = unity) scales the whole output in fine steps but is taken up only from the next
// decoded frame (up to 26 ms later), while the gains act at once.
//
// The mapping. A divisor N stands for 0 dB: subband k gets the whole gain
// g_k = round(N * 10^(dB_k / 20)), at least 1, and the scale factor carries 1/N together
// with the preamp and the level of everything else (volume, ReplayGain):
//     scale = round(32768 * level * preamp / N),     heard: g_k / N * scale / 32768.
// N is as large as it may be (64) while the scale factor stays at least 32 (so its own
// rounding costs under 0.14 dB); at low levels N shrinks with it:
//     N = clamp(floor(32768 * level * preamp / 32), 1, 64).
// Rounding of a gain is then at most 20*log10(1 + 1/(2*g)) dB: at N = 64 under 0.07 dB at
// 0 dB, 0.27 dB at -12 dB, 0.02 dB at +12 dB. N is 64 while volume and preamp together
// stay above -24 dB (the player's volume 40 % and up); below that the bands get coarser:
// at N = 27 (volume 30 %) steps of about 0.3 dB near 0 dB and 1.2 dB near -12 dB; at N = 8
// (volume 20 %, -42 dB) 1 dB near 0 dB and 3.5 dB near -12 dB; at N = 1 (below -54 dB,
// volume 10 %) only the engine's own +6 dB steps remain. The deepest cut is 1/N (-36 dB
// at N = 64): a band is never muted.
// Because N changes only when the level changes and the scale factor then stays near 32
// to 64, a change of volume, preamp or bands never leaves a frame with the new gains and
// an old scale factor that differs by more than that change itself. For the same reason
// the engine's equaliser should stay on when the user turns the equaliser off: off is
// the flat curve (every g_k = N), which sounds as the engine's equaliser off does.
//
// The ten bands onto 32 subbands. The bands (31 Hz to 16 kHz, an octave apart) make a
// curve in dB over the logarithm of the frequency: straight between the bands' centres,
// level below 31 Hz and above 16 kHz. Each subband gets the curve's mean over its own
// frequency range (on the log scale, from 20 Hz). What it cannot do: at 44.1 kHz the
// bands from 31 Hz to 500 Hz all fall into subband 0 (0 to 689 Hz), so they act together
// as one bass control (their mean), and 1 kHz has subband 1 to itself; at 16 kHz
// subband 0 still spans 0 to 250 Hz. Upwards of 2 kHz the subbands are narrower than an
// octave and follow the curve closely. A subband also leaks a little into its
// neighbours (the synthesis filters overlap), so a cut of a single subband is never
// total. The advanced view sets the 32 subbands directly (in dB), which is the finest
// the engine can do.
#ifndef ORVANE_EQUALIZER_H
#define ORVANE_EQUALIZER_H

#include <QList>
#include <QString>

#include <array>

class QSettings;

constexpr int kEqualizerBandCount = 10;
constexpr int kEngineSubbandCount = 32;
using TEqualizerBands = std::array<double, kEqualizerBandCount>;  // dB
using TSubbandCurve = std::array<double, kEngineSubbandCount>;    // dB

// The bands' centres, Hz.
constexpr std::array<int, kEqualizerBandCount> kEqualizerBandHz = {31,   62,   125,  250,  500,
                                                                   1000, 2000, 4000, 8000, 16000};
// The range the sliders offer for bands and preamp, dB.
constexpr double kEqualizerRangeDb = 12.0;
// The largest divisor N and the smallest scale factor it leaves (see above).
constexpr int kEqualizerMaxDivisor = 64;
constexpr int kEqualizerMinScaleFactor = 32;

struct TEqualizerPreset {
    QString Name;
    double PreampDb = 0;
    TEqualizerBands BandsDb{};

    bool operator==(const TEqualizerPreset &) const = default;
};

// Flat, Rock, Pop, Classical, Bass, Treble, Vocal, Dance, Soft, in that order.
const QList<TEqualizerPreset> &BuiltInEqualizerPresets();

// What the equaliser window sets and the settings keep.
struct TEqualizerSettings {
    bool On = false;
    // The 32 subbands set directly instead of the ten bands.
    bool Advanced = false;
    double PreampDb = 0;
    TEqualizerBands BandsDb{};
    TSubbandCurve SubbandsDb{};
    // The preset last chosen, empty when the bands were moved since.
    QString PresetName;

    void Apply(const TEqualizerPreset &preset);
    // The subbands' dB for a sampling rate: the advanced view's, or the bands' curve.
    TSubbandCurve Curve(int sampleRate) const;

    bool operator==(const TEqualizerSettings &) const = default;
};

// The ten bands' curve averaged over each subband at a sampling rate (Hz).
TSubbandCurve SubbandCurveFromBands(const TEqualizerBands &bandsDb, int sampleRate);

// What the engine is given.
struct TEngineEqualizer {
    // MPEG_SetEqualizerValue(k + 1, Values[k]): 100 times the whole gain g_k.
    std::array<int, kEngineSubbandCount> Values{};
    // MPEG_SetScaleFactor(ScaleFactor).
    int ScaleFactor = 32768;
    // N, the gain that stands for 0 dB.
    int Divisor = 1;

    // The gain heard in subband k, dB, relative to unity (32768, gain 1).
    double HeardDb(int subband) const;
};

// Maps a subband curve and a preamp (dB) at a level (linear; 1.0 = the engine's unity,
// e.g. volume times ReplayGain) onto the engine's values. Levels are kept within
// 1e-6..64, curves within -60..+36 dB.
TEngineEqualizer MapToEngine(const TSubbandCurve &curveDb, double preampDb, double level);
// The whole mapping for the settings: off maps the flat curve without preamp.
TEngineEqualizer MapToEngine(const TEqualizerSettings &settings, int sampleRate, double level);

// The equaliser's settings and the user's presets in the settings' current group
// ("Equalizer/..." and the "EqualizerPresets" array).
void SaveEqualizerSettings(QSettings &store, const TEqualizerSettings &settings);
TEqualizerSettings LoadEqualizerSettings(QSettings &store);
void SaveUserEqualizerPresets(QSettings &store, const QList<TEqualizerPreset> &presets);
QList<TEqualizerPreset> LoadUserEqualizerPresets(QSettings &store);

#endif
