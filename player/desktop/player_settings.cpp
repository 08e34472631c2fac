/*
 * Keeps the player's settings in an INI file, with typed getters and setters built on Value() and
 * Keep(). The constructor decides once where values live: in the QSettings object FStore or, when
 * the path is not usable, in the map FUnkept, which is lost with this object. Callers see no
 * difference between the two. Getters supply the default for a missing key.
 */
#include "player_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {

const QString kLastFolder = QStringLiteral("OpenDialog/LastFolder");
const QString kVolume = QStringLiteral("Playback/Volume");
const QString kRemainingTime = QStringLiteral("Display/RemainingTime");
const QString kSpectrum = QStringLiteral("Display/Spectrum");
const QString kWindowPosition = QStringLiteral("Window/Position");
const QString kTopfix = QStringLiteral("Window/Topfix");

// Whether Path is something the settings can be read from and written to without
// waiting: missing (it is made on the first change) or a regular file. A FIFO would
// block the first read until some other program writes to it; a device or a socket is
// no better.
bool UsableSettingsFile(const QString &path)
{
    // stat() follows links, so a link to a regular file passes and a link to a FIFO does not.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return true;
    return S_ISREG(status.st_mode);
}

} // namespace

QString TPlayerSettings::DefaultFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("orvaneplayer/orvaneplayer.ini"));
}

TPlayerSettings::TPlayerSettings() : FFileName(DefaultFileName())
{
    if (UsableSettingsFile(FFileName)) {
        FStore = new QSettings(FFileName, QSettings::IniFormat);
    } else {
        // FStore stays null here, and that is what Value() and Keep() test before they turn to
        // FUnkept.
        std::fprintf(stderr,
                     "orvaneplayer: %s is not a regular file; the settings are not read "
                     "or kept this time\n",
                     qPrintable(FFileName));
    }
}

TPlayerSettings::~TPlayerSettings()
{
    delete FStore;
}

QString TPlayerSettings::FileName() const
{
    return FFileName;
}

QVariant TPlayerSettings::Value(const QString &key, const QVariant &otherwise) const
{
    if (FStore)
        return FStore->value(key, otherwise);
    return FUnkept.value(key, otherwise);
}

void TPlayerSettings::Keep(const QString &key, const QVariant &value)
{
    if (!FStore) {
        FUnkept.insert(key, value);
        return;
    }
    FStore->setValue(key, value);
    // Writes the change out now instead of when QSettings next gets to it, so a later crash does
    // not lose it.
    FStore->sync();
}

QString TPlayerSettings::LastFolder() const
{
    return Value(kLastFolder).toString();
}

void TPlayerSettings::SetLastFolder(const QString &folder)
{
    Keep(kLastFolder, folder);
}

int TPlayerSettings::Volume() const
{
    bool ok = false;
    // The file may hold anything: text that is no number gives kDefaultVolume, while a number out
    // of range moves to the nearer end, 250 to 100 and -5 to 0.
    const int percent = Value(kVolume, kDefaultVolume).toInt(&ok);
    return ok ? std::clamp(percent, 0, 100) : kDefaultVolume;
}

void TPlayerSettings::SetVolume(int percent)
{
    Keep(kVolume, std::clamp(percent, 0, 100));
}

std::optional<QPoint> TPlayerSettings::WindowPosition() const
{
    const QVariant stored = Value(kWindowPosition);
    // Nothing stored is reported as nullopt, because toPoint() would turn it into (0, 0), which is
    // also a valid position.
    if (!stored.isValid() || !stored.canConvert<QPoint>())
        return std::nullopt;
    return stored.toPoint();
}

void TPlayerSettings::SetWindowPosition(const QPoint &position)
{
    Keep(kWindowPosition, position);
}

bool TPlayerSettings::Topfix() const
{
    return Value(kTopfix, false).toBool();
}

void TPlayerSettings::SetTopfix(bool onTop)
{
    Keep(kTopfix, onTop);
}

bool TPlayerSettings::SpectrumOn() const
{
    // On by default, unlike the other switches here, which start as false.
    return Value(kSpectrum, true).toBool();
}

void TPlayerSettings::SetSpectrumOn(bool on)
{
    Keep(kSpectrum, on);
}

bool TPlayerSettings::RemainingTime() const
{
    return Value(kRemainingTime, false).toBool();
}

void TPlayerSettings::SetRemainingTime(bool remaining)
{
    Keep(kRemainingTime, remaining);
}

bool TPlayerSettings::Muted() const
{
    // A key without a group; the INI format puts it under [General].
    return Value(QStringLiteral("Muted"), false).toBool();
}

void TPlayerSettings::SetMuted(bool muted)
{
    Keep(QStringLiteral("Muted"), muted);
}

bool TPlayerSettings::WindowShown(const QString &window) const
{
    // The window's name is the group, so each name has its own Shown and Geometry: "List" gives
    // "List/Shown". Reading and writing must use the same name.
    return Value(window + QStringLiteral("/Shown"), false).toBool();
}

void TPlayerSettings::SetWindowShown(const QString &window, bool shown)
{
    Keep(window + QStringLiteral("/Shown"), shown);
}

QByteArray TPlayerSettings::WindowGeometry(const QString &window) const
{
    // An empty array means that no geometry was stored yet.
    return Value(window + QStringLiteral("/Geometry")).toByteArray();
}

void TPlayerSettings::SetWindowGeometry(const QString &window, const QByteArray &geometry)
{
    Keep(window + QStringLiteral("/Geometry"), geometry);
}
