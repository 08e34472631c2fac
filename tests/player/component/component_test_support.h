// Shared helpers for the component's tests: a Qt application for the poll timer, event
// pumping, and the control side of the fake engine library.
#ifndef ORVANE_COMPONENT_TEST_SUPPORT_H
#define ORVANE_COMPONENT_TEST_SUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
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

// The fake engine's control functions, bound from the library at `dir`. Holding this
// keeps the library resident, so its state and call log survive the component's own
// load and unload.
class FakeEngineControl {
public:
    explicit FakeEngineControl(const std::string &dir)
    {
        const std::string file = dir + "/libtaramil2.so";
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr)
            throw std::runtime_error("cannot load the fake engine " + file);
        Bind(Reset, "Fake_Reset");
        Bind(FailCall, "Fake_FailCall");
        Bind(ClearFailures, "Fake_ClearFailures");
        Bind(SetInitResult, "Fake_SetInitResult");
        Bind(SetPlayState, "Fake_SetPlayState");
        Bind(SetPlayResult, "Fake_SetPlayResult");
        Bind(SetPosition, "Fake_SetPosition");
        Bind(SetLength, "Fake_SetLength");
        Bind(SetEndOfStream, "Fake_SetEndOfStream");
        Bind(SetTag, "Fake_SetTag");
        Bind(LogCount, "Fake_LogCount");
        Bind(LogEntry, "Fake_LogEntry");
        Bind(ClearLog, "Fake_ClearLog");
        Bind(HeldInputFilename, "Fake_HeldInputFilename");
        Bind(HeldWAVFilename, "Fake_HeldWAVFilename");
        Bind(EngineExists, "Fake_EngineExists");
        Reset();
    }
    ~FakeEngineControl() { dlclose(handle_); }
    FakeEngineControl(const FakeEngineControl &) = delete;
    FakeEngineControl &operator=(const FakeEngineControl &) = delete;

    // The calls since the log was cleared; MPEG_LastError only when asked for.
    std::vector<std::string> Calls(bool withLastError = false) const
    {
        std::vector<std::string> calls;
        for (int i = 0; i < LogCount(); ++i) {
            std::string entry = LogEntry(i);
            if (withLastError || entry != "MPEG_LastError")
                calls.push_back(std::move(entry));
        }
        return calls;
    }

    void (*Reset)(void) = nullptr;
    void (*FailCall)(const char *name, int code) = nullptr;
    void (*ClearFailures)(void) = nullptr;
    void (*SetInitResult)(int succeeds, int code) = nullptr;
    void (*SetPlayState)(int state) = nullptr;
    void (*SetPlayResult)(int result) = nullptr;
    void (*SetPosition)(int ms) = nullptr;
    void (*SetLength)(int ms) = nullptr;
    void (*SetEndOfStream)(int ended) = nullptr;
    void (*SetTag)(const void *block128) = nullptr;
    int (*LogCount)(void) = nullptr;
    const char *(*LogEntry)(int index) = nullptr;
    void (*ClearLog)(void) = nullptr;
    const char *(*HeldInputFilename)(void) = nullptr;
    const char *(*HeldWAVFilename)(void) = nullptr;
    int (*EngineExists)(void) = nullptr;

private:
    template <typename F> void Bind(F &slot, const char *name)
    {
        slot = reinterpret_cast<F>(dlsym(handle_, name));
        if (slot == nullptr)
            throw std::runtime_error(std::string("fake engine lacks ") + name);
    }

    void *handle_ = nullptr;
};

#endif
