#include "player_settings.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kLastFolder = QStringLiteral("OpenDialog/LastFolder");
const QString kVolume = QStringLiteral("Playback/Volume");
const QString kRemainingTime = QStringLiteral("Display/RemainingTime");
const QString kWindowPosition = QStringLiteral("Window/Position");
const QString kTopfix = QStringLiteral("Window/Topfix");

} // namespace

TPlayerSettings::TPlayerSettings()
    : FStore(new QSettings(QSettings::IniFormat, QSettings::UserScope,
                           QStringLiteral("orvaneplayer"), QStringLiteral("orvaneplayer")))
{
}

TPlayerSettings::~TPlayerSettings()
{
    delete FStore;
}

QString TPlayerSettings::FileName() const
{
    return FStore->fileName();
}

QString TPlayerSettings::LastFolder() const
{
    return FStore->value(kLastFolder).toString();
}

void TPlayerSettings::SetLastFolder(const QString &folder)
{
    FStore->setValue(kLastFolder, folder);
    FStore->sync();
}

int TPlayerSettings::Volume() const
{
    bool ok = false;
    const int percent = FStore->value(kVolume, kDefaultVolume).toInt(&ok);
    return ok ? std::clamp(percent, 0, 100) : kDefaultVolume;
}

void TPlayerSettings::SetVolume(int percent)
{
    FStore->setValue(kVolume, std::clamp(percent, 0, 100));
    FStore->sync();
}

std::optional<QPoint> TPlayerSettings::WindowPosition() const
{
    const QVariant stored = FStore->value(kWindowPosition);
    if (!stored.isValid() || !stored.canConvert<QPoint>())
        return std::nullopt;
    return stored.toPoint();
}

void TPlayerSettings::SetWindowPosition(const QPoint &position)
{
    FStore->setValue(kWindowPosition, position);
    FStore->sync();
}

bool TPlayerSettings::Topfix() const
{
    return FStore->value(kTopfix, false).toBool();
}

void TPlayerSettings::SetTopfix(bool onTop)
{
    FStore->setValue(kTopfix, onTop);
    FStore->sync();
}

bool TPlayerSettings::RemainingTime() const
{
    return FStore->value(kRemainingTime, false).toBool();
}

void TPlayerSettings::SetRemainingTime(bool remaining)
{
    FStore->setValue(kRemainingTime, remaining);
    FStore->sync();
}
