// TSliderThumb: the slider's thumb, a small child window that shows one state of its face.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

class TSliderThumb : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor KeyColor READ KeyColor WRITE SetKeyColor)
    Q_PROPERTY(bool Pressed READ Pressed WRITE SetPressed)
    Q_PROPERTY(int StateCount READ StateCount WRITE SetStateCount)

public:
    // The thumb's mouse events, handed on to whoever drives the thumb (the slider). Positions
    // are in the thumb's own pixels; `buttons` are the buttons held after the event.
    using MouseButtonEvent = std::function<void(QObject *sender, Qt::MouseButton button,
                                                Qt::MouseButtons buttons,
                                                Qt::KeyboardModifiers modifiers, int x, int y)>;
    using MouseMoveEvent = std::function<void(QObject *sender, Qt::MouseButtons buttons,
                                              Qt::KeyboardModifiers modifiers, int x, int y)>;

    explicit TSliderThumb(QWidget *parent = nullptr);
    ~TSliderThumb() override;

    // The picture of the thumb: one state, or two states side by side (idle left, pressed
    // right).
    const QImage &Face() const { return face_; }
    // Takes a copy of `picture` as the face and sizes the thumb to one state of it.
    void LoadFace(const QImage &picture);
    // Keeps the thumb's left and top and sizes it to one state of the face.
    void FitToFace();

    QColor KeyColor() const { return keyColor_; }
    void SetKeyColor(const QColor &color);
    bool Pressed() const { return pressed_; }
    void SetPressed(bool pressed);
    int StateCount() const { return stateCount_; }
    // Takes 1 or 2; other counts are ignored.
    void SetStateCount(int count);

    MouseButtonEvent OnMouseDown;
    MouseMoveEvent OnMouseMove;
    MouseButtonEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage face_;
    QColor keyColor_;
    bool pressed_ = false;
    int stateCount_ = 2;
};
