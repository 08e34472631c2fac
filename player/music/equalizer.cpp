/*
 * Turns the equaliser's ten bands, or its directly set subbands, together with preamp and level
 * into the whole-number gains and scale factor the engine takes, and keeps settings and user
 * presets in a QSettings store. Curve() picks the subband curve, calling SubbandCurveFromBands
 * when the bands are in use, and MapToEngine turns that curve into a TEngineEqualizer. The mapping
 * keeps no state, so a change of settings, sampling rate or level takes effect only through a new
 * MapToEngine call. Decibels read from the store or handed to the mapping are held within -60 to
 * 36.
 */
#include "equalizer.h"

#include "settings_array.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Stands in for the lower edge of subband 0, since 0 Hz has no logarithm.
constexpr double kLowestHz = 20.0;

// The ten bands' curve at a frequency: straight in dB over log2(Hz) between the centres.
double CurveAt(const TEqualizerBands &bandsDb, double logHz)
{
    const double first = std::log2(double(kEqualizerBandHz.front()));
    const double last = std::log2(double(kEqualizerBandHz.back()));
    if (logHz <= first)
        return bandsDb.front();
    if (logHz >= last)
        return bandsDb.back();
    // Finds the first pair of centres whose upper one is not below the frequency. Between 1000 and
    // 2000 Hz the halfway point is 1414 Hz, which gets the mean of the two bands.
    for (int i = 0; i + 1 < kEqualizerBandCount; ++i) {
        const double lo = std::log2(double(kEqualizerBandHz[i]));
        const double hi = std::log2(double(kEqualizerBandHz[i + 1]));
        if (logHz <= hi)
            return bandsDb[i] + (bandsDb[i + 1] - bandsDb[i]) * (logHz - lo) / (hi - lo);
    }
    // Not reached with a number: the last hi equals last, and logHz is below that here.
    return bandsDb.back();
}

// Six significant digits are kept, so 1.2345678 comes back as 1.23457. QString::number ignores the
// locale and writes a decimal point, which leaves the comma free as separator.
QString JoinNumbers(const double *values, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QString::number(values[i], 'g', 6));
    return texts.join(QLatin1Char(','));
}

// Fills `values` from a list of numbers; a list of another length or with a bad number
// leaves them as they were.
template <size_t Count>
void SplitNumbers(const QString &text, std::array<double, Count> &values)
{
    // The text of a missing key splits into one empty item, so it fails the length test and the
    // caller's defaults stay.
    const QStringList texts = text.split(QLatin1Char(','));
    if (texts.size() != qsizetype(Count))
        return;
    // Collected apart, so that a bad last number cannot leave half of the list taken over.
    std::array<double, Count> read{};
    for (size_t i = 0; i < Count; ++i) {
        bool ok = false;
        read[i] = texts[qsizetype(i)].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(read[i]))
            return;
        read[i] = std::clamp(read[i], -60.0, 36.0);
    }
    values = read;
}

// Infinities and NaN become 0 dB; std::clamp alone would let a NaN through to the casts in
// MapToEngine.
double ClampedDb(double db)
{
    return std::isfinite(db) ? std::clamp(db, -60.0, 36.0) : 0.0;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const QList<TEqualizerPreset> &BuiltInEqualizerPresets()
{
    //                                  31    62   125   250   500   1k    2k    4k    8k   16k
    static const QList<TEqualizerPreset> presets = {
        {QStringLiteral("Flat"), 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("Rock"), -3, {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
        {QStringLiteral("Pop"), -2, {-1, 1, 3, 4, 3, 0, -1, -1, 1, 2}},
        {QStringLiteral("Classical"), 0, {0, 0, 0, 0, 0, 0, -2, -3, -3, -5}},
        {QStringLiteral("Bass"), -4, {7, 6, 5, 3, 1, 0, 0, 0, 0, 0}},
        {QStringLiteral("Treble"), -4, {0, 0, 0, 0, 0, 1, 3, 5, 6, 7}},
        {QStringLiteral("Vocal"), -2, {-3, -3, -1, 1, 3, 4, 3, 1, -1, -2}},
        {QStringLiteral("Dance"), -3, {6, 5, 2, 0, 0, -2, -2, -1, 3, 4}},
        {QStringLiteral("Soft"), 0, {2, 1, 0, -1, -1, 0, 1, 2, 3, 4}},
    };
    return presets;
}

void TEqualizerSettings::Apply(const TEqualizerPreset &preset)
{
    PreampDb = preset.PreampDb;
    BandsDb = preset.BandsDb;
    PresetName = preset.Name;
    // Without this Curve() would go on using SubbandsDb and the preset would not be heard. On and
    // SubbandsDb stay as they are.
    Advanced = false;
}

TSubbandCurve TEqualizerSettings::Curve(int sampleRate) const
{
    return Advanced ? SubbandsDb : SubbandCurveFromBands(BandsDb, sampleRate);
}

TSubbandCurve SubbandCurveFromBands(const TEqualizerBands &bandsDb, int sampleRate)
{
    // The mean over each subband's range on the log scale, from 64 points.
    constexpr int kPoints = 64;
    const double width = std::max(sampleRate, 1) / 64.0;
    TSubbandCurve curve{};
    for (int k = 0; k < kEngineSubbandCount; ++k) {
        const double lo = std::log2(std::max(kLowestHz, k * width));
        // The factor keeps the upper edge just above the lower one when the whole subband lies
        // below 20 Hz, as it does at very low rates.
        const double hi = std::log2(std::max(kLowestHz * 1.0001, (k + 1) * width));
        double sum = 0;
        // Samples the middle of 64 equal slices in log2(Hz), so neither edge is counted and low
        // frequencies weigh as much per octave as high ones.
        for (int p = 0; p < kPoints; ++p)
            sum += CurveAt(bandsDb, lo + (hi - lo) * (p + 0.5) / kPoints);
        curve[k] = sum / kPoints;
    }
    return curve;
}

double TEngineEqualizer::HeardDb(int subband) const
{
    // The division by 100 is done in whole numbers, as the engine's gain is whole. Value 6400 with
    // scale factor 512 gives 64 * 512 / 32768 = 1, so 0 dB. An index outside the array makes at()
    // throw.
    const double gain = double(Values.at(size_t(subband)) / 100) * ScaleFactor / 32768.0;
    return gain > 0 ? 20.0 * std::log10(gain) : -INFINITY;
}

TEngineEqualizer MapToEngine(const TSubbandCurve &curveDb, double preampDb, double level)
{
    if (!std::isfinite(level))
        level = 1.0;
    level = std::clamp(level, 1e-6, 64.0);
    // The scale factor that would be needed if 0 dB were gain 1. At level 1 without preamp it is
    // 32768, which gives divisor 64 and scale factor 512; at level 0.01 it is 327.68, which gives
    // 10 and 33.
    const double scaled = 32768.0 * level * std::pow(10.0, ClampedDb(preampDb) / 20.0);
    TEngineEqualizer engine;
    engine.Divisor = int(std::clamp(std::floor(scaled / kEqualizerMinScaleFactor), 1.0,
                                    double(kEqualizerMaxDivisor)));
    // Uses the divisor already rounded and limited, so the two multiply back to the wanted level.
    // The lower limit keeps the output from going silent when scaled is below one half.
    engine.ScaleFactor = int(std::clamp(std::lround(scaled / engine.Divisor), 1L, long(INT32_MAX / 2)));
    for (int k = 0; k < kEngineSubbandCount; ++k) {
        const double gain = engine.Divisor * std::pow(10.0, ClampedDb(curveDb[size_t(k)]) / 20.0);
        // With divisor 64, +6 dB is 127.7 and becomes 128, while -60 dB is 0.06 and is raised to
        // 1, because 0 would mute the subband.
        const long whole = std::clamp(std::lround(gain), 1L, 1000000L);
        engine.Values[size_t(k)] = int(whole * 100);
    }
    return engine;
}

// The sampling rate matters only for the ten-band curve; subbands set directly are used as they
// stand at every rate.
TEngineEqualizer MapToEngine(const TEqualizerSettings &settings, int sampleRate, double level)
{
    if (!settings.On)
        return MapToEngine(TSubbandCurve{}, 0.0, level);
    return MapToEngine(settings.Curve(sampleRate), settings.PreampDb, level);
}

void SaveEqualizerSettings(QSettings &store, const TEqualizerSettings &settings)
{
    store.beginGroup(QStringLiteral("Equalizer"));
    store.setValue(QStringLiteral("On"), settings.On);
    store.setValue(QStringLiteral("Advanced"), settings.Advanced);
    store.setValue(QStringLiteral("Preamp"), settings.PreampDb);
    // Both lists are saved whichever is in use, so switching the advanced view after a restart
    // still finds the other one.
    store.setValue(QStringLiteral("Bands"), JoinNumbers(settings.BandsDb.data(), kEqualizerBandCount));
    store.setValue(QStringLiteral("Subbands"),
                   JoinNumbers(settings.SubbandsDb.data(), kEngineSubbandCount));
    store.setValue(QStringLiteral("Preset"), settings.PresetName);
    store.endGroup();
}

// Missing keys yield the defaults: off, ten bands, everything at 0 dB. The group is closed again
// before returning, so the caller's own group is current as before.
TEqualizerSettings LoadEqualizerSettings(QSettings &store)
{
    TEqualizerSettings settings;
    store.beginGroup(QStringLiteral("Equalizer"));
    settings.On = store.value(QStringLiteral("On"), false).toBool();
    settings.Advanced = store.value(QStringLiteral("Advanced"), false).toBool();
    settings.PreampDb = ClampedDb(store.value(QStringLiteral("Preamp"), 0.0).toDouble());
    SplitNumbers(store.value(QStringLiteral("Bands")).toString(), settings.BandsDb);
    SplitNumbers(store.value(QStringLiteral("Subbands")).toString(), settings.SubbandsDb);
    settings.PresetName = store.value(QStringLiteral("Preset")).toString();
    store.endGroup();
    return settings;
}

void SaveUserEqualizerPresets(QSettings &store, const QList<TEqualizerPreset> &presets)
{
    // Clears the old array first: saving two presets over five would otherwise leave the entries
    // of the last three in the store.
    store.remove(QStringLiteral("EqualizerPresets"));
    store.beginWriteArray(QStringLiteral("EqualizerPresets"), int(presets.size()));
    for (int i = 0; i < presets.size(); ++i) {
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("Name"), presets[i].Name);
        store.setValue(QStringLiteral("Preamp"), presets[i].PreampDb);
        store.setValue(QStringLiteral("Bands"), JoinNumbers(presets[i].BandsDb.data(), kEqualizerBandCount));
    }
    store.endArray();
}

QList<TEqualizerPreset> LoadUserEqualizerPresets(QSettings &store)
{
    QList<TEqualizerPreset> presets;
    // Users keep a handful; a file that claims millions is not believed.
    constexpr int kMaxUserPresets = 1000;
    constexpr int kMaxNameLength = 256; // characters
    const QList<int> stored =
        StoredArrayIndices(store, QStringLiteral("EqualizerPresets"), kMaxUserPresets);
    // The size this returns is not used; the loop follows the indices in stored instead.
    store.beginReadArray(QStringLiteral("EqualizerPresets"));
    for (const int i : stored) {
        store.setArrayIndex(i);
        TEqualizerPreset preset;
        preset.Name = store.value(QStringLiteral("Name")).toString().left(kMaxNameLength);
        // An entry without a name is skipped, so the result can be shorter than the stored array.
        // An unreadable band list only leaves that preset's bands at 0 dB.
        if (preset.Name.isEmpty())
            continue;
        preset.PreampDb = ClampedDb(store.value(QStringLiteral("Preamp"), 0.0).toDouble());
        SplitNumbers(store.value(QStringLiteral("Bands")).toString(), preset.BandsDb);
        presets.append(preset);
    }
    store.endArray();
    return presets;
}
