/*
 * Finds the loudness correction of an MP3 file and turns it into a factor for its samples.
 * ReadReplayGain asks the ID3v2 tag, then the APE tag, then the encoder's header in the first
 * audio frame; each source fills only what the earlier ones left unset. ReplayGainFactor combines
 * the values found with the user's settings, and ReplayGainScaleFactor gives the result as an
 * integer. Values are bounded both when parsed and when used, so a damaged tag or settings file
 * cannot produce an extreme factor.
 */
#include "replay_gain.h"

#include "leading_tags.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cmath>

namespace {

// Parsing refuses a value beyond this, while ReplayGainFactor clamps to it.
constexpr double kMaxGainDb = 60.0;

QString ToQString(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true)).trimmed();
}

// Fills what is still missing from a lookup by item name.
template <class Lookup>
void FillFrom(TReplayGainInfo &info, Lookup lookup)
{
    // A value that does not parse leaves the field unset, so the next source still gets its turn.
    if (!info.TrackGainDb)
        info.TrackGainDb = ParseReplayGainDb(lookup("REPLAYGAIN_TRACK_GAIN"));
    if (!info.TrackPeak)
        info.TrackPeak = ParseReplayGainPeak(lookup("REPLAYGAIN_TRACK_PEAK"));
    if (!info.AlbumGainDb)
        info.AlbumGainDb = ParseReplayGainDb(lookup("REPLAYGAIN_ALBUM_GAIN"));
    if (!info.AlbumPeak)
        info.AlbumPeak = ParseReplayGainPeak(lookup("REPLAYGAIN_ALBUM_PEAK"));
}

void ReadId3v2(TReplayGainInfo &info, TagLib::ID3v2::Tag *tag)
{
    if (tag == nullptr)
        return;
    const TagLib::ID3v2::FrameList frames = tag->frameList("TXXX");
    FillFrom(info, [&frames](const char *name) {
        for (TagLib::ID3v2::Frame *frame : frames) {
            auto *text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            if (text == nullptr || ToQString(text->description()).compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                continue;
            // A matching frame without a value is passed over, and a later one of the same name
            // can still answer.
            const TagLib::StringList fields = text->fieldList();
            // The first field repeats the description.
            if (fields.size() >= 2)
                return ToQString(fields[1]);
        }
        return QString();
    });
}

void ReadApe(TReplayGainInfo &info, TagLib::APE::Tag *tag)
{
    if (tag == nullptr)
        return;
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    FillFrom(info, [&items](const char *name) {
        // Names are compared one by one because their case varies between writers.
        for (auto it = items.begin(); it != items.end(); ++it)
            if (ToQString(it->first).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return ToQString(it->second.toString());
        return QString();
    });
}

quint32 BigEndian(const QByteArray &bytes, qsizetype at, int count)
{
    quint32 value = 0;
    // The caller makes sure that the bytes exist. The cast to quint8 matters where char is signed:
    // 0xFF would otherwise widen to all ones and overwrite the higher bytes.
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// A LAME gain field: name (3 bits: 1 radio, 2 audiophile), originator (3 bits), sign,
// nine bits of tenths of a dB.
std::optional<double> LameGain(quint32 field, int name)
{
    // For 0x2E40 the top three bits give name 1, bit 0x200 is set and the low nine bits are 64, so
    // the result is -6.4 dB. A field of zero has name 0 and counts as unset.
    if (int(field >> 13) != name)
        return std::nullopt;
    const double db = (field & 0x1ff) / 10.0;
    return (field & 0x200) ? -db : db;
}

} // namespace

QString ReplayGainModeName(TReplayGainMode mode)
{
    switch (mode) {
    case TReplayGainMode::Track:
        return QStringLiteral("track");
    case TReplayGainMode::Album:
        return QStringLiteral("album");
    case TReplayGainMode::Auto:
        return QStringLiteral("auto");
    case TReplayGainMode::Off:
        break;
    }
    return QStringLiteral("off");
}

TReplayGainMode ReplayGainModeFromName(const QString &name)
{
    // Comparing with ReplayGainModeName keeps both directions in agreement; an unknown name means
    // Off.
    for (const TReplayGainMode mode : {TReplayGainMode::Track, TReplayGainMode::Album, TReplayGainMode::Auto})
        if (name == ReplayGainModeName(mode))
            return mode;
    return TReplayGainMode::Off;
}

std::optional<double> ParseReplayGainDb(const QString &text)
{
    // "-6.48 dB" loses its unit, then the space before it, and gives -6.48. A bare number is
    // accepted too.
    QString number = text.trimmed();
    if (number.endsWith(QStringLiteral("db"), Qt::CaseInsensitive))
        number.chop(2);
    bool ok = false;
    const double db = number.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(db) || std::abs(db) > kMaxGainDb)
        return std::nullopt;
    return db;
}

std::optional<double> ParseReplayGainPeak(const QString &text)
{
    bool ok = false;
    const double peak = text.trimmed().toDouble(&ok);
    // A peak is linear, with 1.0 as full scale. This is only a rough range; IsUsablePeak decides
    // later whether the value may limit the factor.
    if (!ok || !std::isfinite(peak) || peak < 0 || peak > 100)
        return std::nullopt;
    return peak;
}

TReplayGainInfo ReadLameReplayGain(const QByteArray &head)
{
    TReplayGainInfo info;
    qsizetype at = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        // The tag length uses seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. With the
        // ten header bytes the audio starts at 267, or ten later when the footer flag is set.
        const quint32 size = (quint32(head[6] & 0x7f) << 21) | (quint32(head[7] & 0x7f) << 14)
                             | (quint32(head[8] & 0x7f) << 7) | quint32(head[9] & 0x7f);
        at = 10 + qsizetype(size) + ((head[5] & 0x10) ? 10 : 0);
    }
    // The first frame header: eleven sync bits, not the reserved version, Layer III.
    for (; at + 4 <= head.size(); ++at) {
        const quint32 header = BigEndian(head, at, 4);
        // The bytes FF FB pass: eleven set bits, version 3 (MPEG-1), layer 1 (Layer III). The
        // search moves on by single bytes, so padding after the tag does no harm.
        if ((header >> 21) == 0x7ff && ((header >> 19) & 3) != 1 && ((header >> 17) & 3) == 1)
            break;
    }
    if (at + 4 > head.size())
        return info;
    const quint32 header = BigEndian(head, at, 4);
    const bool mpeg1 = ((header >> 19) & 3) == 3;
    const bool mono = ((header >> 6) & 3) == 3;
    // The tag sits behind the frame header and the side information, whose length depends on
    // version and channels. In an MPEG-1 stereo frame it starts 4 + 32 = 36 bytes in.
    const qsizetype xing = at + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (xing + 8 > head.size())
        return info;
    const QByteArray tag = head.mid(xing, 4);
    if (tag != "Xing" && tag != "Info")
        return info;
    const quint32 flags = BigEndian(head, xing + 4, 4);
    // Each flag announces an optional block before the encoder part. With all four set it starts 8
    // + 112 = 120 bytes after the tag's start.
    qsizetype lame = xing + 8;
    if (flags & 1) lame += 4;   // frames
    if (flags & 2) lame += 4;   // bytes
    if (flags & 4) lame += 100; // seek table
    if (flags & 8) lame += 4;   // quality
    // Encoder (9 bytes), revision and method, low-pass, peak, radio and audiophile gains.
    if (lame + 19 > head.size())
        return info;
    const QByteArray encoder = head.mid(lame, 4);
    if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf")
        return info;
    // The offsets follow from the layout: 9 + 1 + 1 = 11 for the peak, then four bytes to the
    // first gain and two more to the second.
    const quint32 peak = BigEndian(head, lame + 11, 4);
    info.TrackGainDb = LameGain(BigEndian(head, lame + 15, 2), 1);
    info.AlbumGainDb = LameGain(BigEndian(head, lame + 17, 2), 2);
    // Zero means that no peak was stored. The scale is 2^23 for full scale, so 8388608 gives 1.0.
    // The header has no album peak, so that field stays unset.
    if (peak != 0)
        info.TrackPeak = peak / double(1 << 23);
    return info;
}

TReplayGainInfo ReadReplayGain(const QString &file)
{
    TReplayGainInfo info;
    // Regular files only (reading a FIFO would wait for a writer), and none whose tags
    // at the start are too large to be read in reasonable time (see leading_tags.h).
    if (!MeasureLeadingTags(file).Readable())
        return info;
    {
        const QByteArray name = QFile::encodeName(file);
        // The false skips TagLib's reading of the audio properties, which are not needed here.
        TagLib::MPEG::File source(name.constData(), false);
        if (!source.isOpen())
            return info;
        // With false TagLib creates no missing tag and returns null, which both readers check for.
        // Going first makes ID3v2 win over APE.
        ReadId3v2(info, source.ID3v2Tag(false));
        ReadApe(info, source.APETag(false));
    }
    // A missing album peak alone is no reason to go on, as the encoder's header cannot supply it.
    if (!info.TrackGainDb || !info.AlbumGainDb || !info.TrackPeak) {
        // The first frame lies after the ID3v2 tag, which may be large (pictures):
        // read the tag's length first, then up to 8 KiB past it.
        QFile source(file);
        if (source.open(QIODevice::ReadOnly)) {
            QByteArray head = source.read(10);
            qint64 want = 8192;
            // The length bytes are touched only when all ten were read. A 257-byte tag makes it
            // 8192 + 257 + 10 = 8459 bytes to read.
            if (head.startsWith("ID3") && head.size() == 10)
                want += ((qint64(head[6] & 0x7f) << 21) | (qint64(head[7] & 0x7f) << 14)
                         | (qint64(head[8] & 0x7f) << 7) | qint64(head[9] & 0x7f)) + 10;
            head += source.read(want);
            // The buffer still begins at the start of the file, because ReadLameReplayGain skips
            // the tag itself.
            const TReplayGainInfo lame = ReadLameReplayGain(head);
            if (!info.TrackGainDb)
                info.TrackGainDb = lame.TrackGainDb;
            if (!info.AlbumGainDb)
                info.AlbumGainDb = lame.AlbumGainDb;
            if (!info.TrackPeak)
                info.TrackPeak = lame.TrackPeak;
        }
    }
    return info;
}

bool IsUsablePeak(std::optional<double> peak)
{
    // The peak becomes a divisor in ReplayGainFactor, hence a lower bound as well as an upper one.
    return peak && std::isfinite(*peak) && *peak >= kMinUsablePeak && *peak <= kMaxUsablePeak;
}

double ReplayGainFactor(const TReplayGainInfo &info, const TReplayGainSettings &settings,
                        bool shuffled)
{
    if (settings.Mode == TReplayGainMode::Off)
        return 1.0;
    // Auto keeps the level differences within an album when playing in order, and evens out single
    // tracks when shuffled.
    const bool album = settings.Mode == TReplayGainMode::Album
                       || (settings.Mode == TReplayGainMode::Auto && !shuffled);
    std::optional<double> gain = album ? info.AlbumGainDb : info.TrackGainDb;
    std::optional<double> peak = album ? info.AlbumPeak : info.TrackPeak;
    // Gain and peak change over together, since a peak only limits the gain of the same track or
    // album.
    if (!gain || !std::isfinite(*gain)) {
        gain = album ? info.TrackGainDb : info.AlbumGainDb;
        peak = album ? info.TrackPeak : info.AlbumPeak;
    }
    if (gain && !std::isfinite(*gain))
        gain.reset();
    // The preamp is added only to a known gain; without one the default gain stands alone.
    double db = gain ? std::clamp(*gain, -kMaxGainDb, kMaxGainDb) + BoundedPreampDb(settings.PreampDb)
                     : BoundedDefaultGainDb(settings.DefaultGainDb);
    // A lift is believed only as far as the file's peak allows: with a peak known and the
    // guard on, up to full scale (never past kMaxReplayGainBoostDb); else no more than
    // kMaxUnguardedBoostDb.
    const bool guarded = gain && settings.PreventClipping && IsUsablePeak(peak);
    db = std::min(db, guarded ? kMaxReplayGainBoostDb : kMaxUnguardedBoostDb);
    // Decibels of amplitude: -20 dB gives 0.1, and the floor of -60 dB gives 0.001.
    double factor = std::pow(10.0, std::max(db, -kMaxGainDb) / 20.0);
    // A usable peak of 0.8 holds the factor to 1.25, which brings the loudest sample just to full
    // scale.
    if (guarded)
        factor = std::min(factor, 1.0 / *peak);
    return factor;
}

double BoundedPreampDb(double db)
{
    // Tested first because clamp would pass a NaN through.
    return std::isfinite(db) ? std::clamp(db, -kMaxPreampDb, kMaxPreampDb) : 0.0;
}

double BoundedDefaultGainDb(double db)
{
    // The upper limit is the unguarded one, as this value applies when no gain is known and the
    // peak guard is therefore off.
    return std::isfinite(db) ? std::clamp(db, -kMaxGainDb, kMaxUnguardedBoostDb) : 0.0;
}

int ReplayGainScaleFactor(const TReplayGainInfo &info, const TReplayGainSettings &settings,
                          bool shuffled)
{
    // Fixed point with 32768 as 1.0, so a factor of 0.5 becomes 16384. The lower limit of 1 keeps
    // the result from rounding to silence.
    const double scale = 32768.0 * ReplayGainFactor(info, settings, shuffled);
    return int(std::clamp(std::lround(scale), 1L, long(INT32_MAX / 2)));
}

void SaveReplayGainSettings(QSettings &store, const TReplayGainSettings &settings)
{
    store.beginGroup(QStringLiteral("ReplayGain"));
    // Stored by name, so the order of the enum's values can change without altering saved
    // settings.
    store.setValue(QStringLiteral("Mode"), ReplayGainModeName(settings.Mode));
    store.setValue(QStringLiteral("Preamp"), settings.PreampDb);
    store.setValue(QStringLiteral("Default"), settings.DefaultGainDb);
    store.setValue(QStringLiteral("PreventClipping"), settings.PreventClipping);
    store.endGroup();
}

TReplayGainSettings LoadReplayGainSettings(QSettings &store)
{
    TReplayGainSettings settings;
    store.beginGroup(QStringLiteral("ReplayGain"));
    settings.Mode = ReplayGainModeFromName(store.value(QStringLiteral("Mode")).toString());
    // Read as text and parsed like a tag, so an absent, malformed or over-60 value becomes 0.0
    // before the tighter bound applies.
    settings.PreampDb = BoundedPreampDb(
        ParseReplayGainDb(store.value(QStringLiteral("Preamp")).toString()).value_or(0.0));
    settings.DefaultGainDb = BoundedDefaultGainDb(
        ParseReplayGainDb(store.value(QStringLiteral("Default")).toString()).value_or(0.0));
    // The guard is on unless the store says otherwise.
    settings.PreventClipping = store.value(QStringLiteral("PreventClipping"), true).toBool();
    store.endGroup();
    return settings;
}
