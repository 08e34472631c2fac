// TTimeDisplay: the time in the player's display, at the right end of the file-name line.
//
// It shows the elapsed time of the open file ("1:23", or "1:02:03" past an hour), or,
// after a click on it, the time that remains ("-2:37"); another click switches back.
// When the volume changes it shows the volume ("Volume 80%") for a moment instead,
// reaching further left over the display as far as the text needs. It is empty while no
// file is open.
#ifndef ORVANE_TIME_DISPLAY_H
#define ORVANE_TIME_DISPLAY_H

#include "picture_controls.h"

#include <QRect>
#include <QtGlobal>

class QTimer;

class TTimeDisplay : public TLabel {
    Q_OBJECT
    Q_PROPERTY(bool Remaining READ Remaining WRITE SetRemaining NOTIFY remainingChanged)

public:
    explicit TTimeDisplay(QWidget *parent = nullptr);

    // How long the volume stays in place of the time, in ms.
    static constexpr int kVolumeShowMs = 1500;

    bool Remaining() const { return FRemaining; }
    void SetRemaining(bool remaining);

    // The position and length of the open file, in ms.
    void ShowTime(qint64 positionMs, qint64 lengthMs);
    // No file open: nothing to show.
    void ClearTime();
    // Shows the volume (percent) for kVolumeShowMs, then the time again.
    void ShowVolume(int percent);
    bool ShowingVolume() const;

    // "m:ss" below an hour, "h:mm:ss" from an hour on; whole seconds, cut toward zero.
    static QString TimeText(qint64 ms);
    static QString VolumeText(int percent);

signals:
    void remainingChanged(bool remaining);

private:
    void Refresh();

    bool FRemaining = false;
    bool FHasTime = false;
    qint64 FPositionMs = 0;
    qint64 FLengthMs = 0;
    QTimer *FVolumeTimer;
    QRect FHome; // the place of the time; the volume may take more room to the left
    // The whole seconds the text shows now and whether they are the remaining time;
    // -1 while the text shows something else.
    qint64 FShownSeconds = -1;
    bool FShownRemaining = false;
};

#endif
