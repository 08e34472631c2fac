// Shared helpers for the component's tests: a Qt application for the poll timer, event
// pumping, an ID3 block, and the control side of the fake engine library.
#ifndef ORVANE_COMPONENT_TEST_SUPPORT_H
#define ORVANE_COMPONENT_TEST_SUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "fake_engine_control.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// A 128-byte ID3 version 1 block.
inline std::array<unsigned char, 128> TagBlock(const char *title, const char *artist, const char *album,
                                        const char *year, const char *comment, char pad)
{
    std::array<unsigned char, 128> block{};
    std::memcpy(block.data(), "TAG", 3);
    auto put = [&](int offset, int width, const char *text) {
        std::memset(block.data() + offset, pad, static_cast<std::size_t>(width));
        std::memcpy(block.data() + offset, text, std::strlen(text));
    };
    put(3, 30, title);
    put(33, 30, artist);
    put(63, 30, album);
    put(93, 4, year);
    put(97, 30, comment);
    block[127] = 12;
    return block;
}

// QTimer needs an application object on the thread; one lives for the whole process.
inline void EnsureCoreApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "component_test";
        static char *argv[] = {name, nullptr};
        static QCoreApplication *app = new QCoreApplication(argc, argv);
        (void)app;
    }
}

// Runs the event loop (timers included) until done() holds or timeoutMs pass.
inline bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

#endif
