// Builders shared by the slider tests: plain pictures and laid-out sliders.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <functional>
#include <memory>

#include "keyed_bitmap.h"
#include "slider.h"
#include "slider_thumb.h"

namespace slider_test {

inline constexpr QRgb kOlive = kSliderKeyColor;
inline constexpr QRgb kRed = qRgb(255, 0, 0);
inline constexpr QRgb kGreen = qRgb(0, 255, 0);
inline constexpr QRgb kBlue = qRgb(0, 0, 255);
inline constexpr QRgb kWhite = qRgb(255, 255, 255);
inline constexpr QRgb kBlack = qRgb(0, 0, 0);

inline QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A picture whose left half is `left` and right half `right` (a two-state face).
inline QImage TwoHalves(int width, int height, QRgb left, QRgb right)
{
    QImage image = Solid(width, height, left);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, right);
    return image;
}

// A distinct colour for each position along a ruler picture, so that a composed ruler
// tells which source pixel each of its pixels came from.
inline QRgb PositionColour(int position)
{
    return qRgb(10 + 20 * position, 200 - 10 * position, 77);
}

// Returns the source position whose colour `pixel` carries, or -1.
inline int PositionOf(QRgb pixel, int sourceLength)
{
    for (int i = 0; i < sourceLength; ++i)
        if ((pixel | 0xFF000000u) == (PositionColour(i) | 0xFF000000u))
            return i;
    return -1;
}

inline QImage PositionRuler(int length, int breadth, bool vertical)
{
    QImage image = vertical ? Solid(breadth, length, kOlive) : Solid(length, breadth, kOlive);
    for (int a = 0; a < length; ++a)
        for (int b = 0; b < breadth; ++b)
            image.setPixel(vertical ? b : a, vertical ? a : b, PositionColour(a));
    return image;
}

// A slider shown at the given size, laid out for it. Its background is `background` so
// that transparent pixels can be told apart.
inline std::unique_ptr<TSlider> MakeSlider(int width, int height,
                                           TSlider::TSliderOrientation orientation =
                                               TSlider::soHorizontal,
                                           QRgb background = kWhite)
{
    auto slider = std::make_unique<TSlider>();
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(background));
    palette.setColor(QPalette::WindowText, QColor::fromRgb(kBlack));
    slider->setPalette(palette);
    slider->SetOrientation(orientation);
    slider->resize(width, height);
    slider->show();
    QApplication::processEvents();
    return slider;
}

// A horizontal slider with the default pictures (thumb 10 pixels wide) whose thumb
// travels `travel` pixels.
inline std::unique_ptr<TSlider> MakeTravelSlider(int travel, int height = 40)
{
    return MakeSlider(13 + 10 + travel, height);
}

inline QImage Grab(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Waits, processing events, until `done` holds or `timeoutMs` passes.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace slider_test
