// Drawing a picture, or part of one, with one colour treated as transparent.
//
// The slider and its thumb are drawn entirely from small pictures whose background areas
// carry a key colour (olive). Wherever a source pixel equals the key, the destination
// keeps what it already shows.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRgb>

class QPainter;

// The key colour of every default slider picture: olive, RGB 128, 128, 0.
inline constexpr QRgb kSliderKeyColor = qRgb(128, 128, 0);

// The colour that DrawKeyedBitmap treats as transparent. Besides a real colour it may be
// "no colour" (nothing is transparent, the picture is copied as it is) or "default
// colour" (the picture's bottom-left pixel gives the key).
class TKeyColor {
public:
    // An invalid QColor means "no colour".
    TKeyColor(const QColor &color)
        : kind_(color.isValid() ? Kind::Rgb : Kind::None),
          rgb_(color.isValid() ? color.rgb() : 0) {}
    TKeyColor(Qt::GlobalColor color) : TKeyColor(QColor(color)) {}

    static constexpr TKeyColor FromRgb(QRgb rgb) { return TKeyColor(Kind::Rgb, rgb | 0xFF000000u); }
    static constexpr TKeyColor None() { return TKeyColor(Kind::None, 0); }
    static constexpr TKeyColor Default() { return TKeyColor(Kind::Default, 0); }

    constexpr bool IsNone() const { return kind_ == Kind::None; }
    constexpr bool IsDefault() const { return kind_ == Kind::Default; }
    // The colour itself; meaningful only when neither IsNone nor IsDefault.
    constexpr QRgb Rgb() const { return rgb_; }

private:
    enum class Kind { Rgb, None, Default };
    constexpr TKeyColor(Kind kind, QRgb rgb) : kind_(kind), rgb_(rgb) {}

    Kind kind_;
    QRgb rgb_;
};

// Draws the part `source` of `bitmap` into the rectangle at (x, y) of size width x height,
// scaling it to fit (nearest pixel, no smoothing), with every pixel that equals `key`
// left out so that the destination shows through. An empty `source` means the whole
// bitmap; a width or height of 0 (or less) means the source's own size. The source
// rectangle is clipped to the bitmap.
void DrawKeyedBitmap(QPainter &canvas, int x, int y, int width, int height,
                     const QRect &source, const QImage &bitmap, TKeyColor key);

// The same at the source's own size.
void DrawKeyedBitmap(QPainter &canvas, int x, int y, const QRect &source,
                     const QImage &bitmap, TKeyColor key);

// The whole bitmap at its own size.
void DrawKeyedBitmap(QPainter &canvas, int x, int y, const QImage &bitmap, TKeyColor key);
