// Shared pieces of the window tests: the application object, a recorder that takes the
// place of the error box, and the controls of the stand-in engine library.
#ifndef ORVANE_WINDOW_TEST_SUPPORT_H
#define ORVANE_WINDOW_TEST_SUPPORT_H

#include "exception_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// One QApplication for the whole test program, titled as the player titles it.
inline QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "orvaneplayer-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        auto *created = new QApplication(argc, argv);
        SetApplicationTitle(QStringLiteral("Orvane Player"));
        return created;
    }();
    return *app;
}

// A first base (or member) of fixtures whose members are widgets.
struct WithTestApp {
    WithTestApp() { TestApp(); }
};

// Records the error boxes that would have been shown, while it lives.
struct MessageRecorder {
    struct Box {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon;
    };
    std::vector<Box> Boxes;

    MessageRecorder()
    {
        Previous = SetMessageBoxHook([this](const QString &title, const QString &text,
                                            QMessageBox::Icon icon) {
            Boxes.push_back({title, text, icon});
        });
    }
    ~MessageRecorder() { SetMessageBoxHook(Previous); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList Texts() const
    {
        QStringList texts;
        for (const Box &box : Boxes)
            texts.append(box.Text);
        return texts;
    }

private:
    TMessageBoxHook Previous;
};

// The stand-in engine, loaded by the test itself before the window loads it, so that
// its state survives the window's unloading and can be inspected afterwards.
class FakeEngine {
public:
    FakeEngine()
    {
        Handle = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            return;
        Reset = Bind<void (*)()>("FakeEngine_Reset");
        SetLength = Bind<void (*)(int)>("FakeEngine_SetLength");
        SetPosition = Bind<void (*)(int)>("FakeEngine_SetPosition");
        SetEndOfStream = Bind<void (*)(int)>("FakeEngine_SetEndOfStream");
        FailNext = Bind<void (*)(const char *, int)>("FakeEngine_FailNext");
        LogText = Bind<const char *(*)()>("FakeEngine_Log");
        ClearLog = Bind<void (*)()>("FakeEngine_ClearLog");
        State = Bind<int (*)()>("FakeEngine_State");
        OutputMode = Bind<int (*)()>("FakeEngine_OutputMode");
        Reset();
    }
    ~FakeEngine()
    {
        if (Handle)
            dlclose(Handle);
    }
    FakeEngine(const FakeEngine &) = delete;
    FakeEngine &operator=(const FakeEngine &) = delete;

    bool Loaded() const { return Handle != nullptr; }
    static std::string Folder() { return ORVANE_FAKE_ENGINE_DIR; }
    static std::string Path() { return Folder() + "/libtaramil2.so"; }
    std::string Log() const { return LogText(); }

    void (*Reset)() = nullptr;
    void (*SetLength)(int) = nullptr;
    void (*SetPosition)(int) = nullptr;
    void (*SetEndOfStream)(int) = nullptr;
    void (*FailNext)(const char *, int) = nullptr;
    const char *(*LogText)() = nullptr;
    void (*ClearLog)() = nullptr;
    int (*State)() = nullptr;
    int (*OutputMode)() = nullptr;

private:
    template <class F>
    F Bind(const char *name)
    {
        return reinterpret_cast<F>(dlsym(Handle, name));
    }
    void *Handle = nullptr;
};

#endif
