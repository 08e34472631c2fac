// Shared pieces of the view tests: one QApplication for the program (offscreen without a
// display), a recorder for notices, and reading back what a widget painted.
#ifndef ORVANE_VIEWS_TEST_SUPPORT_H
#define ORVANE_VIEWS_TEST_SUPPORT_H

#include "exception_guard.h"

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

inline QApplication &ViewsTestApp()
{
    static int argc = 1;
    static char name[] = "orvaneplayer-views-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *created = new QApplication(argc, argv);
        SetApplicationTitle(QStringLiteral("Orvane Player"));
        return created;
    }();
    return *app;
}

// A first base of fixtures whose members are widgets.
struct WithViewsApp {
    WithViewsApp() { ViewsTestApp(); }
};

// Takes the place of the message boxes while it lives; keeps their texts.
struct NoticeRecorder {
    std::vector<QString> Texts;
    TMessageBoxHook Previous;

    NoticeRecorder()
    {
        Previous = SetMessageBoxHook(
            [this](const QString &, const QString &text, QMessageBox::Icon) { Texts.push_back(text); });
    }
    ~NoticeRecorder() { SetMessageBoxHook(Previous); }
};

// What the widget shows, one image pixel per widget pixel.
inline QImage Painted(QWidget &widget)
{
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != widget.size())
        image = image.scaled(widget.size());
    return image;
}

// How many pixels of column x have exactly the colour.
inline int CountInColumn(const QImage &image, int x, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

#endif
