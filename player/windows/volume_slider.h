// TVolumeSlider: the player's small volume control, red on black as the main window.
//
// A speaker mark at the left and a wedge that fills from the left as far as the volume
// (0..100 %). A press or a drag on the wedge sets the volume at the pointer; the wheel
// and the arrow keys step it (kStep per notch or key, Page Up/Down kPageStep, Home/End
// to 0 and 100 %). A click on the speaker mark or the M key mutes and unmutes; while
// muted the speaker is crossed out and the wedge dimmed, and changing the volume unmutes.
//
// The signals tell of the user's changes only: SetVolume and SetMuted, through which the
// owner shows its own state, emit nothing, so the two can be bound both ways without
// feedback.
#ifndef ORVANE_VOLUME_SLIDER_H
#define ORVANE_VOLUME_SLIDER_H

#include <QRect>
#include <QWidget>

class TVolumeSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStep = 5;      // percent per key or wheel notch
    static constexpr int kPageStep = 20; // percent per Page Up/Down

    explicit TVolumeSlider(QWidget *parent = nullptr);

    int Volume() const { return FVolume; }
    void SetVolume(int percent);
    bool Muted() const { return FMuted; }
    void SetMuted(bool muted);

    // Where the speaker mark and the wedge lie (widget pixels), for tests and tools.
    QRect SpeakerRect() const;
    QRect WedgeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void VolumeChanged(int percent);
    void MuteToggled(bool muted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ChangeByUser(int percent);
    void ToggleMuteByUser();
    int PercentAt(int x) const;
    void UpdateToolTip();

    int FVolume = 100;
    bool FMuted = false;
    bool FDragging = false;
    int FWheelRemainder = 0; // eighths of a degree not yet turned into a step
};

#endif
