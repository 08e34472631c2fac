// The player's light-weight controls: pictures and labels that answer clicks.
//
// TImage shows its picture at the top-left corner, unscaled, whatever the control's size
// (a control larger than its picture is clickable over its whole area, unless
// PictureOnly narrows that to the picture). TLabel is a
// transparent text label. Both take the mouse press they receive, so a click on them
// never reaches the window behind, and both report a click (press and release inside
// the control) and a double click. The release that ends a double click is not a click.
#ifndef ORVANE_PICTURE_CONTROLS_H
#define ORVANE_PICTURE_CONTROLS_H

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>

class TImage : public QLabel {
    Q_OBJECT
    // When set, dragging the picture with the left button moves the top-level window
    // (the player has no caption bar to drag).
    Q_PROPERTY(bool DragsWindow READ DragsWindow WRITE SetDragsWindow)

public:
    explicit TImage(QWidget *parent = nullptr);

    bool DragsWindow() const { return FDragsWindow; }
    void SetDragsWindow(bool value) { FDragsWindow = value; }
    // When set, only the drawn picture answers the mouse: a press on the rest of the
    // control goes through to whatever lies under it (as if the control ended there).
    bool PictureOnly() const { return FPictureOnly; }
    void SetPictureOnly(bool value);
    // The part of the control that answers the mouse.
    QRect ClickArea() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void UpdateMask();

    bool FDragsWindow = false;
    bool FPictureOnly = false;
    bool FPressed = false;        // a left press started here and may still be a click
    bool FMovingWindow = false;   // the press turned into a window move
    QPoint FPressGlobal;          // where the press happened, in screen pixels
    QPoint FWindowAtPress;        // the window's position at that moment
};

class TLabel : public TImage {
    Q_OBJECT
    // When set (the default), the label takes the size of its text whenever the text or
    // the font changes, keeping its left and top: a font that falls back to a wider face
    // than the form was laid out with does not clip the text.
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TLabel(QWidget *parent = nullptr);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    // Sets the text, then fits the size to it when AutoSize is set.
    void SetCaption(const QString &text);
    // Fits the size to the text now (when AutoSize is set).
    void AdjustBounds();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool FAutoSize = true;
};

// Makes the pictures compiled into the program available under ":/pictures/". The
// windows call it before they build themselves; it is safe to call again.
void InitPictureResources();

// A font given, as the forms store it, by family name and character height in pixels.
// A family missing on this system falls back to the closest sans-serif face.
QFont PixelFont(const QString &family, int pixelSize, bool bold = false);

// The colour a control draws its text in (labels and edit boxes).
void SetTextColour(QWidget *control, const QColor &colour);
QColor TextColour(const QWidget *control);

// The colour a window or edit box fills its background with.
void SetBackgroundColour(QWidget *control, const QColor &colour);

#endif
