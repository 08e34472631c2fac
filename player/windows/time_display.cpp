#include "time_display.h"

#include <QTimer>

#include <algorithm>

TTimeDisplay::TTimeDisplay(QWidget *parent) : TLabel(parent), FVolumeTimer(new QTimer(this))
{
    SetAutoSize(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FVolumeTimer->setSingleShot(true);
    FVolumeTimer->setInterval(kVolumeShowMs);
    connect(FVolumeTimer, &QTimer::timeout, this, &TTimeDisplay::Refresh);
    connect(this, &TImage::clicked, this, [this] { SetRemaining(!FRemaining); });
}

QString TTimeDisplay::TimeText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secondsText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

QString TTimeDisplay::VolumeText(int percent)
{
    return QStringLiteral("Volume %1%").arg(percent);
}

void TTimeDisplay::SetRemaining(bool remaining)
{
    if (remaining == FRemaining)
        return;
    FRemaining = remaining;
    // A click while the volume shows brings the time back at once.
    FVolumeTimer->stop();
    Refresh();
    emit remainingChanged(remaining);
}

void TTimeDisplay::ShowTime(qint64 positionMs, qint64 lengthMs)
{
    FHasTime = true;
    FPositionMs = positionMs;
    FLengthMs = lengthMs;
    if (!ShowingVolume())
        Refresh();
}

void TTimeDisplay::ClearTime()
{
    FHasTime = false;
    if (!ShowingVolume())
        Refresh();
}

void TTimeDisplay::ShowVolume(int percent)
{
    if (!ShowingVolume())
        FHome = geometry();
    const QString text = VolumeText(percent);
    // Wider than the time: the text grows to the left, over the end of the file's name.
    const int width = std::max(FHome.width(), fontMetrics().horizontalAdvance(text) + 6);
    setGeometry(FHome.right() + 1 - width, FHome.y(), width, FHome.height());
    raise();
    setText(text);
    FShownSeconds = -1;
    FVolumeTimer->start();
}

bool TTimeDisplay::ShowingVolume() const
{
    return FVolumeTimer->isActive();
}

void TTimeDisplay::Refresh()
{
    if (FHome.isValid() && !ShowingVolume() && geometry() != FHome)
        setGeometry(FHome);
    if (!FHasTime) {
        setText(QString());
        FShownSeconds = -1;
        return;
    }
    const qint64 ms = FRemaining ? std::max<qint64>(FLengthMs - FPositionMs, 0) : FPositionMs;
    // The position arrives 20 times a second and the text changes once: the text is
    // made only when the whole second shown, or the kind of time, is another.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds == FShownSeconds && FRemaining == FShownRemaining)
        return;
    setText(FRemaining ? QLatin1Char('-') + TimeText(ms) : TimeText(ms));
    FShownSeconds = seconds;
    FShownRemaining = FRemaining;
}
