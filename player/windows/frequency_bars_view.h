// TSpectrumView: the bars of the spectrum analyser in the main window's display strip.
//
// SetBars takes the analyser's heights (0..1, lowest frequency first) and its peak marks,
// on the GUI thread, and repaints. The bars share the widget's width (a pixel between
// two bars where there is room) and grow from the bottom: a bar of height h lights
// round(h * height()) rows. Peaks are a row in the highlight colour above their bar.
// Inactive (no sound, or the user turned it off) the view is plain black and SetBars
// only returns. A picture is painted only when it differs from the one on screen (the
// rows lit by each bar and peak): each repaint is a pass of Qt's repaint path and a
// write to the X server. Painting allocates nothing: the heights are kept in vectors
// that keep their capacity.
#ifndef ORVANE_FREQUENCY_BARS_VIEW_H
#define ORVANE_FREQUENCY_BARS_VIEW_H

#include <QWidget>

#include <vector>

class TSpectrumView : public QWidget {
    Q_OBJECT

public:
    explicit TSpectrumView(QWidget *parent = nullptr);

    void SetBars(const std::vector<float> &bars, const std::vector<float> &peaks);
    bool Active() const { return FActive; }
    void SetActive(bool active);

    const std::vector<float> &Bars() const { return FBars; }
    // The pixel columns of bar i (of n) in a view w pixels wide: [first, first + count).
    static void BarColumns(int i, int n, int w, int &first, int &count);
    // The rows a height lights in a view h pixels high.
    static int LitRows(float height, int h);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click toggles the view on and off (as the user asks; the owner decides).
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool FActive = false;
    std::vector<float> FBars;
    std::vector<float> FPeaks;
    // The rows of each bar and peak in the picture last asked for, and at which height.
    std::vector<int> FShownRows;
    int FShownHeight = -1;
};

#endif
