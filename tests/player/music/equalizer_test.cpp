// The equaliser's mapping onto the engine: the values for the presets, the level the
// scale factor carries, the gains the engine reads back and a band cut heard in a decode.
#include "equalizer.h"
#include "export_decode.h"
#include "tone_stream.h"

#include "taramil2.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Db(double gain) { return 20.0 * std::log10(gain); }

// The whole gains (Values / 100) of every preset at 44.1 kHz and unity level, N = 64;
// and the scale factor, which carries 1/64 and the preamp.
TEST(EqualizerMappingTest, PresetValuesAt44100Table)
{
    struct Row {
        const char *name;
        int scale;
        std::array<int, 32> gains;
    };
    const Row rows[] = {
        // clang-format off
        {"Flat", 512, {64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64}},
        {"Rock", 362, {85,58,68,76,83,89,92,94,96,98,100,101,103,104,105,106,108,109,110,111,111,112,113,114,114,114,114,114,114,114,114,114}},
        {"Pop", 407, {79,66,59,57,57,57,59,62,65,67,69,71,73,74,75,75,76,77,78,78,79,80,80,81,81,81,81,81,81,81,81,81}},
        {"Classical", 512, {64,62,54,49,47,46,45,45,45,45,45,45,44,43,42,41,40,40,39,38,38,37,36,36,36,36,36,36,36,36,36,36}},
        {"Bass", 323, {107,65,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64}},
        {"Treble", 323, {64,72,85,96,104,112,116,119,121,123,126,127,129,131,132,134,135,137,138,139,140,141,143,143,143,143,143,143,143,143,143,143}},
        {"Vocal", 407, {59,99,93,85,78,73,69,66,63,61,59,57,56,56,55,54,54,53,53,52,52,51,51,51,51,51,51,51,51,51,51,51}},
        {"Dance", 362, {87,53,51,52,55,57,61,68,73,79,85,89,92,93,94,95,96,97,98,99,99,100,101,101,101,101,101,101,101,101,101,101}},
        {"Soft", 512, {66,64,70,74,77,80,82,84,86,87,89,90,92,93,94,95,96,97,98,99,99,100,101,101,101,101,101,101,101,101,101,101}},
        // clang-format on
    };
    const QList<TEqualizerPreset> &presets = BuiltInEqualizerPresets();
    ASSERT_EQ(presets.size(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(presets[qsizetype(i)].Name, QString::fromLatin1(rows[i].name));
        TEqualizerSettings settings;
        settings.On = true;
        settings.Apply(presets[qsizetype(i)]);
        const TEngineEqualizer engine = MapToEngine(settings, 44100, 1.0);
        EXPECT_EQ(engine.Divisor, 64);
        EXPECT_EQ(engine.ScaleFactor, rows[i].scale);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(engine.Values[size_t(k)], rows[i].gains[size_t(k)] * 100) << "subband " << k;
    }
}

// What is heard per subband is the curve plus the preamp, within the rounding the header
// promises, at every sampling rate the engine plays.
TEST(EqualizerMappingTest, HeardGainFollowsTheCurveAtEveryRate)
{
    for (const int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
        for (const TEqualizerPreset &preset : BuiltInEqualizerPresets()) {
            SCOPED_TRACE(testing::Message() << rate << " " << preset.Name.toStdString());
            TEqualizerSettings settings;
            settings.On = true;
            settings.Apply(preset);
            const TSubbandCurve curve = settings.Curve(rate);
            const TEngineEqualizer engine = MapToEngine(settings, rate, 1.0);
            for (int k = 0; k < 32; ++k) {
                const double wanted = curve[size_t(k)] + preset.PreampDb;
                // Gain rounding at g >= 64 * 10^(-9/20) plus the scale factor's rounding.
                EXPECT_NEAR(engine.HeardDb(k), wanted, 0.2) << "subband " << k;
            }
        }
    }
}

// The bands land where their frequencies are: at 44.1 kHz the five lowest share
// subband 0 (their mean), 1 kHz has subband 1, 8 kHz subbands 11 and 12; at 16 kHz
// subband 0 spans 0-250 Hz.
TEST(EqualizerMappingTest, BandsLandOnTheirSubbands)
{
    auto single = [](int band, double db) {
        TEqualizerBands bands{};
        bands[size_t(band)] = db;
        return bands;
    };
    const TSubbandCurve low = SubbandCurveFromBands(single(0, -12), 44100);
    EXPECT_LT(low[0], -1.0);
    EXPECT_GT(low[0], -6.0);
    EXPECT_DOUBLE_EQ(low[1], 0.0);
    const TSubbandCurve lows = SubbandCurveFromBands({6, 6, 6, 6, 6, 0, 0, 0, 0, 0}, 44100);
    EXPECT_NEAR(lows[0], 6.0, 0.5);
    EXPECT_LT(lows[1], 3.0);
    const TSubbandCurve mid = SubbandCurveFromBands(single(5, -12), 44100);
    EXPECT_LT(mid[1], -8.0);
    EXPECT_GT(mid[3], -4.0);
    const TSubbandCurve high = SubbandCurveFromBands(single(8, -12), 44100);
    EXPECT_LT(high[11], -9.0);
    EXPECT_LT(high[12], -9.0);
    EXPECT_DOUBLE_EQ(high[2], 0.0);  // 1378-2067 Hz, below 2 kHz
    EXPECT_DOUBLE_EQ(high[24], 0.0); // from 16.5 kHz, above 16 kHz
    const TSubbandCurve top = SubbandCurveFromBands(single(9, 12), 44100);
    EXPECT_DOUBLE_EQ(top[31], 12.0);
    const TSubbandCurve slow = SubbandCurveFromBands(single(3, -12), 16000); // 250 Hz
    EXPECT_LT(slow[0], -1.0);
    EXPECT_LT(slow[1], -3.0);
}

// The level (volume, ReplayGain) and preamp go into the scale factor; N keeps it at 32
// or more while it can.
TEST(EqualizerMappingTest, LevelTable)
{
    struct Case {
        double level;
        double preampDb;
        int divisor;
        int scale;
    };
    const Case cases[] = {
        {1.0, 0, 64, 512},       {4.0, 0, 64, 2048},        {1.0 / 16, 0, 64, 32},
        {1.0, -24.08, 64, 32},   {0.03, 0, 30, 33},         {0.027, 0, 27, 33},
        {0.001, 0, 1, 33},       {1e-9, 0, 1, 1},           {std::nan(""), 0, 64, 512},
        {1.0, 6.0206, 64, 1024}, {1e6, 0, 64, 32768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.preampDb);
        const TEngineEqualizer engine = MapToEngine(TSubbandCurve{}, c.preampDb, c.level);
        EXPECT_EQ(engine.Divisor, c.divisor);
        EXPECT_EQ(engine.ScaleFactor, c.scale);
        for (const int value : engine.Values)
            EXPECT_EQ(value, 100 * c.divisor);
    }
    // Flat, the level is heard within 0.14 dB wherever the scale factor can be 32 or more.
    for (double level = 1.0 / 1024; level < 8; level *= 1.07) {
        const TEngineEqualizer engine = MapToEngine(TSubbandCurve{}, 0, level);
        EXPECT_NEAR(engine.HeardDb(7), Db(level), 0.14) << level;
    }
    // Deep cuts stop at 1/N rather than muting the band.
    TSubbandCurve deep{};
    deep[3] = -80;
    EXPECT_EQ(MapToEngine(deep, 0, 1.0).Values[3], 100);
    // Off: the flat curve, without the preamp, at the same N.
    TEqualizerSettings off;
    off.Apply(BuiltInEqualizerPresets()[1]);
    const TEngineEqualizer flat = MapToEngine(off, 44100, 0.5);
    EXPECT_EQ(flat.ScaleFactor, 256);
    EXPECT_EQ(flat.Values[0], 6400);
}

TEST(EqualizerSettingsTest, SettingsAndUserPresetsSurviveARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("eq.ini"));
    TEqualizerSettings settings;
    settings.On = true;
    settings.Apply(BuiltInEqualizerPresets()[4]);
    settings.SubbandsDb[5] = -7.25;
    const QList<TEqualizerPreset> mine = {
        {QStringLiteral("Mine, with a comma"), -1.5, {1, 2, 3, 4, 5, -6, -7, -8, -9, 0.5}},
        {QStringLiteral("Λόγος"), 0, {}},
    };
    {
        QSettings store(ini, QSettings::IniFormat);
        SaveUserEqualizerPresets(store, {{QStringLiteral("a"), 0, {}}, {QStringLiteral("b"), 0, {}},
                                         {QStringLiteral("c"), 0, {}}});
        SaveUserEqualizerPresets(store, mine);
        SaveEqualizerSettings(store, settings);
    }
    QSettings store(ini, QSettings::IniFormat);
    EXPECT_EQ(LoadEqualizerSettings(store), settings);
    EXPECT_EQ(LoadUserEqualizerPresets(store), mine);

    // Damaged values read as the defaults, not as garbage.
    store.setValue(QStringLiteral("Equalizer/Bands"), QStringLiteral("1,2,x,4,5,6,7,8,9,10"));
    store.setValue(QStringLiteral("Equalizer/Subbands"), QStringLiteral("1,2"));
    store.setValue(QStringLiteral("Equalizer/Preamp"), QStringLiteral("inf"));
    const TEqualizerSettings damaged = LoadEqualizerSettings(store);
    EXPECT_EQ(damaged.BandsDb, TEqualizerBands{});
    EXPECT_EQ(damaged.SubbandsDb, TSubbandCurve{});
    EXPECT_EQ(damaged.PreampDb, 0.0);
    QSettings blank(dir.filePath(QStringLiteral("blank.ini")), QSettings::IniFormat);
    EXPECT_EQ(LoadEqualizerSettings(blank), TEqualizerSettings{});
    EXPECT_TRUE(LoadUserEqualizerPresets(blank).isEmpty());
}

// Through the exports: the values set read back as the documented gains.
TEST(EqualizerEngineTest, EngineReadsBackTheGains)
{
    ASSERT_TRUE(MPEG_Init());
    for (const TEqualizerPreset &preset : BuiltInEqualizerPresets()) {
        TEqualizerSettings settings;
        settings.On = true;
        settings.Apply(preset);
        const TEngineEqualizer engine = MapToEngine(settings, 44100, 0.3);
        for (int k = 0; k < 32; ++k)
            MPEG_SetEqualizerValue(k + 1, engine.Values[size_t(k)]);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(MPEG_GetEqualizerValue(k + 1), float(engine.Values[size_t(k)] / 100))
                << preset.Name.toStdString() << " subband " << k;
    }
    MPEG_Deinit();
}

// Decodes through the exports, as the player does, into a WAV file: the engine's
// equaliser on with the mapped values and scale factor, or off at unity.
std::vector<int16_t> DecodeWithEqualizer(const std::string &input, const std::string &wav,
                                         const TEngineEqualizer *engine)
{
    EXPECT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetInputMode(IP_MPEG);
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_Open();
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    if (engine != nullptr) {
        MPEG_SetEqualizer(1);
        for (int k = 0; k < 32; ++k)
            MPEG_SetEqualizerValue(k + 1, engine->Values[size_t(k)]);
        MPEG_SetScaleFactor(engine->ScaleFactor);
    }
    EXPECT_EQ(MPEG_Play(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MPEG_Stop();
    MPEG_Close();
    MPEG_Deinit();
    return taramil::test::WavSamples(wav);
}

class EqualizerDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        const QByteArray stream = tone_stream::LayerOneStream(120, {-1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, 12});
        taramil::test::WriteFileBytes(Input, std::vector<uint8_t>(stream.begin(), stream.end()));
    }
    std::string Wav(const char *name) const { return Dir.filePath(QString::fromLatin1(name)).toStdString(); }

    QTemporaryDir Dir;
    const std::string Input = Dir.filePath(QStringLiteral("tones.mp1")).toStdString();
};

// The flat mapping (N = 64, scale factor 512) sounds as the engine's equaliser off at
// unity does, to the last bit or one step of it: so the engine's equaliser may stay on
// while the user's is off.
TEST_F(EqualizerDecodeTest, FlatMappingSoundsAsTheEqualiserOff)
{
    const TEngineEqualizer flat = MapToEngine(TEqualizerSettings{}, tone_stream::kSampleRate, 1.0);
    ASSERT_EQ(flat.Divisor, 64);
    const std::vector<int16_t> off = DecodeWithEqualizer(Input, Wav("off.wav"), nullptr);
    const std::vector<int16_t> on = DecodeWithEqualizer(Input, Wav("on.wav"), &flat);
    ASSERT_EQ(off.size(), on.size());
    ASSERT_FALSE(off.empty());
    int worst = 0;
    for (size_t i = 0; i < off.size(); ++i)
        worst = std::max(worst, std::abs(int(off[i]) - int(on[i])));
    EXPECT_LE(worst, 1);
}

// A decode of a stream with steady tones in subbands 1 (1125 Hz) and 11 (8625 Hz):
// cutting the 8 kHz band by 12 dB lowers the upper tone by what the mapping says and
// leaves the lower one.
TEST_F(EqualizerDecodeTest, BandCutIsHeardInTheDecodedTones)
{
    auto decode = [this](const TEqualizerSettings &settings, const char *name) {
        const TEngineEqualizer engine = MapToEngine(settings, tone_stream::kSampleRate, 1.0);
        return std::make_pair(DecodeWithEqualizer(Input, Wav(name), &engine), engine);
    };
    TEqualizerSettings flat;
    flat.On = true;
    TEqualizerSettings cut = flat;
    cut.BandsDb[8] = -12; // 8 kHz
    const auto [flatPcm, flatEngine] = decode(flat, "flat.wav");
    const auto [cutPcm, cutEngine] = decode(cut, "cut.wav");
    // Past the synthesis' start (512 samples), a whole number of 128-sample periods.
    constexpr int kStart = 4096, kCount = 128 * 256;
    ASSERT_GE(flatPcm.size(), size_t(2 * (kStart + kCount)));
    ASSERT_GE(cutPcm.size(), size_t(2 * (kStart + kCount)));
    auto level = [&](const std::vector<int16_t> &pcm, int subband) {
        return 10.0 * std::log10(tone_stream::TonePower(pcm.data() + 2 * kStart, kCount, 2,
                                                        tone_stream::SubbandCentreHz(subband),
                                                        tone_stream::kSampleRate));
    };
    EXPECT_GT(level(flatPcm, 11), 50.0); // a tone well above the quantisation
    const double lowChange = level(cutPcm, 1) - level(flatPcm, 1);
    const double highChange = level(cutPcm, 11) - level(flatPcm, 11);
    const double expected = cutEngine.HeardDb(11) - flatEngine.HeardDb(11);
    EXPECT_LT(expected, -9.0);
    EXPECT_NEAR(lowChange, 0.0, 0.3);
    EXPECT_NEAR(highChange, expected, 0.5);
    // The engine's tones are where the stream put them: the cut tone does not vanish
    // into a neighbour.
    EXPECT_GT(level(cutPcm, 11), level(cutPcm, 9) + 20);
}

} // namespace
