#include "frequency_bars_view.h"

#include "view_skin.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TSpectrumView::TSpectrumView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Twenty bars is what the analyser gives by default; room for more without growing.
    FBars.reserve(64);
    FPeaks.reserve(64);
    FShownRows.reserve(128);
}

QSize TSpectrumView::sizeHint() const { return {120, 16}; }
QSize TSpectrumView::minimumSizeHint() const { return {20, 4}; }

void TSpectrumView::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    if (!active) {
        FBars.clear();
        FPeaks.clear();
    }
    FShownHeight = -1;
    update();
}

void TSpectrumView::SetBars(const std::vector<float> &bars, const std::vector<float> &peaks)
{
    if (!FActive)
        return;
    // assign() keeps the capacity: no allocation once the vectors are as large as the
    // analyser's bar count.
    FBars.assign(bars.begin(), bars.end());
    FPeaks.assign(peaks.begin(), peaks.end());
    const int h = height();
    bool same = h == FShownHeight && FShownRows.size() == FBars.size() + FPeaks.size();
    FShownRows.resize(FBars.size() + FPeaks.size());
    size_t k = 0;
    for (const std::vector<float> *heights : {&FBars, &FPeaks}) {
        for (const float height : *heights) {
            const int rows = LitRows(height, h);
            same = same && FShownRows[k] == rows;
            FShownRows[k++] = rows;
        }
    }
    FShownHeight = h;
    // Painted at once, in the frame timer's own pass of the event loop: a posted update
    // would cost each picture a second pass of the loop (an eventfd write and a poll).
    if (!same)
        repaint();
}

void TSpectrumView::BarColumns(int i, int n, int w, int &first, int &count)
{
    // Bar i covers [i*w/n, (i+1)*w/n) and leaves its last column dark as a gap when the
    // bars are at least three pixels wide.
    first = i * w / n;
    const int end = (i + 1) * w / n;
    count = end - first;
    if (count >= 3)
        --count;
}

int TSpectrumView::LitRows(float height, int h)
{
    if (!(height > 0))
        return 0;
    return std::clamp(int(std::lround(std::min(height, 1.0f) * h)), 0, h);
}

void TSpectrumView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int n = int(FBars.size());
    if (!FActive || n == 0)
        return;
    const int w = width();
    const int h = height();
    for (int i = 0; i < n; ++i) {
        int first = 0, count = 0;
        BarColumns(i, n, w, first, count);
        if (count <= 0)
            continue;
        const int lit = LitRows(FBars[size_t(i)], h);
        if (lit > 0)
            painter.fillRect(first, h - lit, count, lit, ViewSkin::kText);
        if (size_t(i) < FPeaks.size()) {
            const int peak = LitRows(FPeaks[size_t(i)], h);
            // A peak on or inside its bar would hide under it: shown only above.
            if (peak > lit)
                painter.fillRect(first, h - peak, count, 1, ViewSkin::kHighlight);
        }
    }
}

void TSpectrumView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
