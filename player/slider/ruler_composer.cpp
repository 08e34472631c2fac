/*
 * Plans which strips of a ruler picture fill a requested length, then paints them onto a
 * key-coloured image. The plan works on lengths alone, so both orientations share it and only the
 * painting swaps axes.
 */
#include "ruler_composer.h"

#include <QPainter>
#include <algorithm>

#include "keyed_bitmap.h"

std::vector<TRulerPiece> PlanRulerPieces(int composedLength, int sourceLength, int edge)
{
    std::vector<TRulerPiece> pieces;
    if (sourceLength <= 0 || composedLength <= 0)
        return pieces;
    const int capped = std::clamp(edge, 0, (sourceLength - 1) / 2);
    const int middle = sourceLength - 2 * capped;  // at least 1
    const int span = composedLength - 2 * capped;  // the length between the two caps
    // For length 50, source 20 and edge 2, the middle is 16 and the span 46, giving count 3 and
    // remainder 14: strips land at 0 (18 long), 18 (16) and 34 (16), ending exactly at 50.
    const int count = span / middle + 1;
    const int remainder = span % middle;
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            pieces.push_back({0, 0, sourceLength - capped});
        else if (i < count - 1)
            pieces.push_back({capped + i * middle, capped, middle});
        else if (capped + remainder > 0)  // with no caps and no remainder, nothing is left
            pieces.push_back({capped + i * middle, capped + middle - remainder,
                              capped + remainder});
    }
    return pieces;
}

QImage ComposeRuler(const QImage &picture, int composedLength, int edge, bool vertical)
{
    const int length = std::max(composedLength, 0);
    const int breadth = vertical ? picture.width() : picture.height();
    const int sourceLength = vertical ? picture.height() : picture.width();
    // A zero side yields a null image, which a painter cannot draw on, so this returns before one
    // is opened.
    if (length == 0 || breadth <= 0)
        return vertical ? QImage(breadth, length, QImage::Format_ARGB32)
                        : QImage(length, breadth, QImage::Format_ARGB32);

    QImage composed = vertical ? QImage(breadth, length, QImage::Format_ARGB32)
                               : QImage(length, breadth, QImage::Format_ARGB32);
    composed.fill(kSliderKeyColor);
    QPainter painter(&composed);
    // Source mode replaces the key fill outright, so translucent picture pixels keep their alpha
    // instead of blending with olive.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const TRulerPiece &piece : PlanRulerPieces(length, sourceLength, edge)) {
        if (vertical)
            painter.drawImage(QRect(0, piece.dest, breadth, piece.length), picture,
                              QRect(0, piece.source, breadth, piece.length));
        else
            painter.drawImage(QRect(piece.dest, 0, piece.length, breadth), picture,
                              QRect(piece.source, 0, piece.length, breadth));
    }
    return composed;
}
