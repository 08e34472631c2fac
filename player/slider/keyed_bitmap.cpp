#include "keyed_bitmap.h"

#include <QPainter>

namespace {

// The destination rectangle: the given size, or the source's size when either side of
// the given one is missing.
QRect DestinationRect(int x, int y, int width, int height, const QRect &source)
{
    if (width > 0 && height > 0)
        return QRect(x, y, width, height);
    return QRect(QPoint(x, y), source.size());
}

// Copies the source area, turns every pixel that matches the key fully transparent (the
// mask built from the key), and draws the result over the destination.
void MaskedCopy(QPainter &canvas, const QRect &target, const QRect &source,
                const QImage &bitmap, QRgb key)
{
    QImage part = bitmap.copy(source).convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = key & 0x00FFFFFFu;
    for (int row = 0; row < part.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(part.scanLine(row));
        for (int column = 0; column < part.width(); ++column) {
            if ((line[column] & 0x00FFFFFFu) == keyRgb)
                line[column] = 0;
        }
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(target, part);
    canvas.restore();
}

}  // namespace

void DrawKeyedBitmap(QPainter &canvas, int x, int y, int width, int height,
                     const QRect &source, const QImage &bitmap, TKeyColor key)
{
    if (bitmap.isNull())
        return;
    const QRect area = (source.isEmpty() ? bitmap.rect() : source).intersected(bitmap.rect());
    if (area.isEmpty())
        return;
    const QRect target = DestinationRect(x, y, width, height, area);

    if (key.IsNone()) {
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        canvas.drawImage(target, bitmap, area);
        canvas.restore();
        return;
    }
    const QRgb keyRgb = key.IsDefault() ? bitmap.pixel(0, bitmap.height() - 1) : key.Rgb();
    MaskedCopy(canvas, target, area, bitmap, keyRgb);
}

void DrawKeyedBitmap(QPainter &canvas, int x, int y, const QRect &source,
                     const QImage &bitmap, TKeyColor key)
{
    DrawKeyedBitmap(canvas, x, y, 0, 0, source, bitmap, key);
}

void DrawKeyedBitmap(QPainter &canvas, int x, int y, const QImage &bitmap, TKeyColor key)
{
    DrawKeyedBitmap(canvas, x, y, 0, 0, QRect(), bitmap, key);
}
