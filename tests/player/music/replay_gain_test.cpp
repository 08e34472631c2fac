// ReplayGain: the values read from tagged files (ID3v2, APE, the LAME header) and the
// factor each mode gives.
#include "replay_gain.h"
#include "equalizer.h"
#include "tag_blocks.h"
#include "tone_stream.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tag_blocks::Fields;

// A TXXX frame's text: its description, a zero, its value (ID3v2.4, UTF-8).
std::pair<QByteArray, QString> Txxx(const char *description, const char *value)
{
    // The zero is added as a QChar because fromLatin1 stops at the first zero of a C string, so it
    // could not be part of the literal.
    return {"TXXX", QString::fromLatin1(description) + QChar(0) + QString::fromLatin1(value)};
}

// A Layer III frame of 417 bytes (MPEG-1, 128 kbit/s, 44.1 kHz, one channel) holding an
// Info header with every field and a LAME extension with the given peak and gain fields.
QByteArray LameFrame(quint32 peak, quint16 radio, quint16 audiophile)
{
    // The offsets matter, as the reader finds the fields by position: 4 header bytes and 17 of
    // side information put "Info" at byte 21, and the LAME text starts at byte 141.
    QByteArray frame("\xFF\xFB\x90\xC0", 4);
    frame.append(17, '\0'); // side information
    frame.append("Info");
    // Four flag bits, one for each of the optional fields that follow: frames, bytes, seek table
    // and quality. Clearing a bit without dropping its field would shift everything after it.
    frame.append(tag_blocks::BigEndian(0xF, 4));
    frame.append(tag_blocks::BigEndian(100, 4));     // frames
    frame.append(tag_blocks::BigEndian(41700, 4));   // bytes
    frame.append(100, '\0');                         // seek table
    frame.append(tag_blocks::BigEndian(50, 4));      // quality
    frame.append("LAME3.100");
    frame.append(char(0x24)); // revision, method
    frame.append(char(195));  // low-pass
    // The peak is a fixed-point number with 2^23 as full scale: 0x00600000 is 6291456, and 6291456
    // / 8388608 = 0.75.
    frame.append(tag_blocks::BigEndian(peak, 4));
    frame.append(tag_blocks::BigEndian(radio, 2));
    frame.append(tag_blocks::BigEndian(audiophile, 2));
    // Zeros fill the frame to its full length, so that audio appended after it starts where the
    // next frame is due. The fields above take 160 bytes, which leaves 257.
    frame.append(417 - frame.size(), '\0');
    return frame;
}

// Name 1 (radio) or 2 (audiophile), set by the user (originator 3), tenths of a dB.
quint16 LameGainField(int name, int tenths)
{
    // Sign and magnitude, not two's complement: the sign has its own bit above nine bits of value,
    // so tenths must stay within -511 to 511. For name 1 and -63 the sum is 0x2000 + 0xC00 + 0x200
    // + 0x3F = 0x2E3F, read back as -6.3 dB.
    return quint16((name << 13) | (3 << 10) | (tenths < 0 ? 0x200 : 0) | std::abs(tenths));
}

// Gives each test its own temporary folder and a short run of audio without any gain information,
// to which the cases attach their tags.
class ReplayGainFileTest : public ::testing::Test {
protected:
    // Returns the path of the written file. The QFile is destroyed on return, which flushes and
    // closes it before the caller reads the path. EXPECT is used because ASSERT needs a function
    // returning void.
    QString Write(const char *name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir Dir;
    // Twenty frames with subband 0 silent and a tone in subband 1.
    const QByteArray Audio = tone_stream::LayerOneStream(20, {-1, 12});
};

TEST_F(ReplayGainFileTest, ReadFromEachPlaceTable)
{
    // Track gain -6.3 dB with peak 0.75, and album gain +2.0 dB: the radio field is read as the
    // track gain and the audiophile field as the album gain.
    const QByteArray lame = LameFrame(0x00600000, LameGainField(1, -63), LameGainField(2, 20));
    struct Case {
        const char *name;
        QByteArray bytes;
        TReplayGainInfo expected;
    };
    // Expected values are track gain, track peak, album gain, album peak. Sources are merged field
    // by field: in both.mp3 the ID3v2 track gain of -2 wins over APE's -9, while the album gain of
    // -4 comes from APE. In the same way a tag's album gain of -7.5 replaces the LAME header's
    // 2.0, and the header still supplies the track values. Names match in either letter case, and
    // an unusable value counts as missing.
    const Case cases[] = {
        {"id3v2.mp3",
         tag_blocks::Id3v2(4, {Txxx("REPLAYGAIN_TRACK_GAIN", "-6.50 dB"), Txxx("REPLAYGAIN_TRACK_PEAK", "0.912"),
                               Txxx("replaygain_album_gain", "+1.25 dB"), Txxx("REPLAYGAIN_ALBUM_PEAK", "1.05")})
             + Audio,
         {-6.5, 0.912, 1.25, 1.05}},
        {"ape.mp3",
         Audio + tag_blocks::Ape({{"Replaygain_Track_Gain", QStringLiteral("-3.1 dB")},
                                  {"REPLAYGAIN_TRACK_PEAK", QStringLiteral("0.5")}})
             + tag_blocks::Id3v1(QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b")),
         {-3.1, 0.5, std::nullopt, std::nullopt}},
        {"both.mp3",
         tag_blocks::Id3v2(4, {Txxx("REPLAYGAIN_TRACK_GAIN", "-2 dB")}) + Audio
             + tag_blocks::Ape({{"REPLAYGAIN_TRACK_GAIN", QStringLiteral("-9 dB")},
                                {"REPLAYGAIN_ALBUM_GAIN", QStringLiteral("-4 dB")}}),
         {-2.0, std::nullopt, -4.0, std::nullopt}},
        {"lame.mp3", lame + Audio, {-6.3, 0.75, 2.0, std::nullopt}},
        {"lame-after-id3v2.mp3",
         tag_blocks::Id3v2(3, {{"TIT2", QStringLiteral("Title")}}) + lame + Audio,
         {-6.3, 0.75, 2.0, std::nullopt}},
        {"tags-before-lame.mp3",
         tag_blocks::Id3v2(4, {Txxx("REPLAYGAIN_ALBUM_GAIN", "-7.5 dB")}) + lame + Audio,
         {-6.3, 0.75, -7.5, std::nullopt}},
        {"bad-values.mp3",
         tag_blocks::Id3v2(4, {Txxx("REPLAYGAIN_TRACK_GAIN", "loud"), Txxx("REPLAYGAIN_TRACK_PEAK", "-1"),
                               Txxx("REPLAYGAIN_ALBUM_GAIN", "-900 dB"), Txxx("REPLAYGAIN_ALBUM_PEAK", "nan")})
             + Audio,
         {}},
        {"none.mp3", Audio, {}},
        {"lame-without-gain.mp3", LameFrame(0, 0, 0) + Audio, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TReplayGainInfo info = ReadReplayGain(Write(c.name, c.bytes));
        // Compares presence before value, so an absent field is never dereferenced. A failed
        // ASSERT leaves only this lambda, and the remaining fields are still checked.
        auto near = [](std::optional<double> got, std::optional<double> want, const char *what) {
            ASSERT_EQ(got.has_value(), want.has_value()) << what;
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-9) << what;
            }
        };
        near(info.TrackGainDb, c.expected.TrackGainDb, "track gain");
        near(info.TrackPeak, c.expected.TrackPeak, "track peak");
        near(info.AlbumGainDb, c.expected.AlbumGainDb, "album gain");
        near(info.AlbumPeak, c.expected.AlbumPeak, "album peak");
    }
    // A missing file and a folder both give an empty result rather than an error.
    EXPECT_FALSE(ReadReplayGain(Dir.filePath(QStringLiteral("missing.mp3"))).HasGain());
    EXPECT_FALSE(ReadReplayGain(Dir.path()).HasGain());
}

// The factor per mode: the gain chosen, the fallback to the other gain, the default for
// files without, the preamp, and the peak's limit.
TEST(ReplayGainFactorTest, ModeTable)
{
    // Track gain, track peak, album gain, album peak; the two gains differ so that the result
    // shows which one was chosen.
    const TReplayGainInfo both{-6.0, 0.5, -10.0, 0.8};
    const TReplayGainInfo trackOnly{-6.0, 0.5, std::nullopt, std::nullopt};
    const TReplayGainInfo loudPeak{+6.0, 0.9, std::nullopt, std::nullopt};
    const TReplayGainInfo none{};
    using M = TReplayGainMode;
    struct Case {
        const char *what;
        TReplayGainInfo info;
        TReplayGainSettings settings;
        bool shuffled;
        double db;
    };
    // Settings are mode, preamp, default gain and whether the peak limits the factor. Off ignores
    // the preamp and the default. The preamp adds to a gain that was found (-6 + 2.5 = -3.5) but
    // not to the default, which stays at -4. A lift of 6 dB is a factor of about 1.995; with a
    // peak of 0.9 it is held to 1 / 0.9, about 0.92 dB.
    const Case cases[] = {
        {"off", both, {M::Off, 3, -5, true}, false, 0},
        {"track", both, {M::Track, 0, 0, true}, false, -6},
        {"album", both, {M::Album, 0, 0, true}, false, -10},
        {"auto in order: album", both, {M::Auto, 0, 0, true}, false, -10},
        {"auto shuffled: track", both, {M::Auto, 0, 0, true}, true, -6},
        {"album falls back to track", trackOnly, {M::Album, 0, 0, true}, false, -6},
        {"preamp added", both, {M::Track, 2.5, 0, true}, false, -3.5},
        {"default for none", none, {M::Track, 2.5, -4, true}, false, -4},
        {"peak limits a lift", loudPeak, {M::Track, 0, 0, true}, false, -20 * std::log10(0.9)},
        {"lift without the limit", loudPeak, {M::Track, 0, 0, false}, false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double factor = ReplayGainFactor(c.info, c.settings, c.shuffled);
        // Turns the factor back into decibels for comparison; this needs a factor above zero.
        EXPECT_NEAR(20 * std::log10(factor), c.db, 1e-9);
        // The integer form must be the same factor, rounded with unity at 32768: -6 dB is about
        // 0.5012, which gives 16423.
        EXPECT_EQ(ReplayGainScaleFactor(c.info, c.settings, c.shuffled), std::lround(32768 * factor));
        // Carried by the scale factor beside a flat equaliser, it is what is heard.
        const TEngineEqualizer engine = MapToEngine(TSubbandCurve{}, 0, factor);
        EXPECT_NEAR(engine.HeardDb(0), c.db, 0.14);
    }
}

// Gains no file should get: a lift of +60 dB with a peak that is missing or no use, a
// preamp of 60 dB, a default of +60 dB. The engine's scale factors, as literal numbers
// (32768 is unity): +12 dB is 130452, +24 dB 519338; a peak of 0.25 allows 131072 and
// one of 0.9 allows 36409.
TEST(ReplayGainFactorTest, LiftsAreBoundedByThePeakAndByAMaximum)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using M = TReplayGainMode;
    // Track mode with no preamp, a default of 0 dB and the peak limit on, so that the rows using
    // it differ only in gain and peak.
    const TReplayGainSettings guarded{M::Track, 0, 0, true};
    struct Case {
        const char *what;
        TReplayGainInfo info;
        TReplayGainSettings settings;
        int scale;
    };
    // Without a usable peak, or with the guard off, a lift stops at +12 dB. A usable peak allows 1
    // / peak, itself capped at +24 dB: 0.25 gives 4 * 32768 = 131072, just over the +12 dB figure,
    // while 0.01 would give 100 and is cut to 519338. A NaN preamp counts as 0 and a NaN gain as
    // missing, so both rows with -6.0206 dB halve the scale to 16384. Cuts are not held by these
    // limits: -60 dB is 32.768, rounded to 33.
    const Case cases[] = {
        {"+60 dB, no peak", {60.0, std::nullopt, {}, {}}, guarded, 130452},
        {"+60 dB, peak 0", {60.0, 0.0, {}, {}}, guarded, 130452},
        {"+60 dB, peak 150", {60.0, 150.0, {}, {}}, guarded, 130452},
        {"+60 dB, peak 1e-300", {60.0, 1e-300, {}, {}}, guarded, 130452},
        {"+60 dB, peak NaN", {60.0, nan, {}, {}}, guarded, 130452},
        {"+60 dB, peak 0.25", {60.0, 0.25, {}, {}}, guarded, 131072},
        {"+60 dB, peak 0.01: at most +24 dB", {60.0, 0.01, {}, {}}, guarded, 519338},
        {"+60 dB, peak 0.25, guard off", {60.0, 0.25, {}, {}}, {M::Track, 0, 0, false}, 130452},
        {"preamp 60 dB, peak 0.9", {6.0, 0.9, {}, {}}, {M::Track, 60, 0, true}, 36409},
        {"preamp 60 dB, no peak", {0.0, std::nullopt, {}, {}}, {M::Track, 60, 0, true}, 130452},
        {"preamp NaN", {-6.0206, std::nullopt, {}, {}}, {M::Track, nan, 0, true}, 16384},
        {"default +60 dB", {}, {M::Track, 0, 60, true}, 130452},
        {"gain NaN: the default", {nan, std::nullopt, {}, {}}, {M::Track, 0, -6.0206, true}, 16384},
        {"-60 dB", {-60.0, std::nullopt, {}, {}}, guarded, 33},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplayGainScaleFactor(c.info, c.settings, false), c.scale) << c.what;

    // The settings file's preamp and default are bounded as they are read.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings store(dir.filePath(QStringLiteral("rg.ini")), QSettings::IniFormat);
    store.setValue(QStringLiteral("ReplayGain/Preamp"), QStringLiteral("60"));
    store.setValue(QStringLiteral("ReplayGain/Default"), QStringLiteral("60"));
    const TReplayGainSettings loaded = LoadReplayGainSettings(store);
    // The preamp is held to between -15 and +15 dB, and the default to at most +12 dB, so each 60
    // comes back as its own limit.
    EXPECT_EQ(loaded.PreampDb, 15.0);
    EXPECT_EQ(loaded.DefaultGainDb, 12.0);
    store.setValue(QStringLiteral("ReplayGain/Preamp"), QStringLiteral("-60"));
    EXPECT_EQ(LoadReplayGainSettings(store).PreampDb, -15.0);
}

TEST(ReplayGainFactorTest, TextsAndSettings)
{
    // Spaces around the text are dropped, and the unit may be in either case or absent. A decimal
    // comma, an empty text and a gain as large as 61 dB give no value, not zero.
    EXPECT_EQ(ParseReplayGainDb(QStringLiteral(" -6.48 dB ")), -6.48);
    EXPECT_EQ(ParseReplayGainDb(QStringLiteral("+1.5DB")), 1.5);
    EXPECT_EQ(ParseReplayGainDb(QStringLiteral("3")), 3.0);
    EXPECT_FALSE(ParseReplayGainDb(QStringLiteral("2,5 dB")));
    EXPECT_FALSE(ParseReplayGainDb(QStringLiteral("")));
    EXPECT_FALSE(ParseReplayGainDb(QStringLiteral("61 dB")));
    EXPECT_EQ(ParseReplayGainPeak(QStringLiteral("0.988831")), 0.988831);
    EXPECT_FALSE(ParseReplayGainPeak(QStringLiteral("inf")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TReplayGainSettings settings{TReplayGainMode::Auto, 1.5, -7, false};
    {
        // The inner block ends this store's life, and its destructor writes the settings out
        // before the second store opens the same path.
        QSettings store(dir.filePath(QStringLiteral("rg.ini")), QSettings::IniFormat);
        SaveReplayGainSettings(store, settings);
    }
    QSettings store(dir.filePath(QStringLiteral("rg.ini")), QSettings::IniFormat);
    EXPECT_EQ(LoadReplayGainSettings(store), settings);
    // Damaged entries fall back one by one: an unknown mode becomes Off and a default that is not
    // a number becomes 0.
    store.setValue(QStringLiteral("ReplayGain/Mode"), QStringLiteral("loud"));
    store.setValue(QStringLiteral("ReplayGain/Default"), QStringLiteral("x"));
    const TReplayGainSettings damaged = LoadReplayGainSettings(store);
    EXPECT_EQ(damaged.Mode, TReplayGainMode::Off);
    EXPECT_EQ(damaged.DefaultGainDb, 0.0);
}

} // namespace

namespace {

// A LAME header cut short anywhere gives nothing rather than reading past the bytes.
TEST(ReplayGainLameTest, TruncatedHeadersGiveNothing)
{
    const QByteArray frame = LameFrame(0x00600000, LameGainField(1, -63), LameGainField(2, 20));
    // End of the audiophile gain: header 4, side information 17, "Info" and flags 8, frames 4,
    // bytes 4, seek table 100, quality 4, then 19 for the LAME part (9 of text, 2 single bytes, 4
    // of peak and 2 for each gain). That is 160, and it must change along with LameFrame.
    const qsizetype lameEnd = 4 + 17 + 8 + 4 + 4 + 100 + 4 + 19;
    // Tries each length from nothing to the whole frame. At 159 bytes the last gain is cut and no
    // gain at all may be reported; from 160 on the gains are there, even though the frame's
    // padding is still incomplete.
    for (qsizetype size = 0; size <= frame.size(); ++size) {
        const TReplayGainInfo info = ReadLameReplayGain(frame.left(size));
        EXPECT_EQ(info.HasGain(), size >= lameEnd) << size;
    }
    // An ID3v2 tag that claims more than there is.
    QByteArray lying = tag_blocks::Id3v2(4, {}) + frame;
    // Byte 6 is the highest of the tag's four size bytes, which carry seven bits each. With 0x7f
    // there the tag claims at least 127 * 2^21 bytes, far past the end, so the LAME frame behind
    // it must not be reached.
    lying[6] = 0x7f;
    EXPECT_FALSE(ReadLameReplayGain(lying).HasGain());
}

} // namespace
