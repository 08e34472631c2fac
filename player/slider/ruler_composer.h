// Building the slider's ruler at the control's length from a short ruler picture.
//
// The picture's first and last `edge` pixels along its length are end caps, copied once;
// the pixels between them repeat as often as the length needs. Lengths are widths for a
// horizontal ruler and heights for a vertical one, all in pixels.
#pragma once

#include <QImage>
#include <vector>

// One strip copied from the picture into the composed ruler, across its full breadth.
struct TRulerPiece {
    int dest;    // where the strip starts in the composed ruler
    int source;  // where it starts in the picture
    int length;  // its length, the same in both

    bool operator==(const TRulerPiece &) const = default;
};

// The strips that make a ruler `composedLength` long from a picture `sourceLength` long.
//
// The first strip holds the leading cap and the whole middle; the middle then repeats;
// the last strip holds the last pixels of the middle and the trailing cap. When the
// length is shorter than the picture, only the first strip is copied (clipped by the
// caller) and the trailing cap does not appear.
//
// A picture not longer than twice `edge` has no middle to repeat. The caps are then
// narrowed to (sourceLength - 1) / 2 pixels each, leaving a middle of one or two pixels,
// so nothing divides by zero and no strip reads outside the picture. A negative edge
// counts as 0. An empty picture or a length of 0 gives no strips.
std::vector<TRulerPiece> PlanRulerPieces(int composedLength, int sourceLength, int edge);

// The ruler `composedLength` long (a negative length counts as 0) built from `picture`,
// as wide (horizontal) or high (vertical) across as the picture. Pixels that no strip
// covers hold the slider's key colour, so they stay transparent.
QImage ComposeRuler(const QImage &picture, int composedLength, int edge, bool vertical);
