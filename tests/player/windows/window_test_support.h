// Shared pieces of the window tests: the application object with settings of its own, a
// recorder that takes the place of the error box, and the fake engine with the engine's
// rules.
#ifndef ORVANE_WINDOW_TEST_SUPPORT_H
#define ORVANE_WINDOW_TEST_SUPPORT_H

#include "exception_guard.h"

#include "fake_engine_control.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "queue_file.h"

#include <string>
#include <vector>

// The player's remembered settings live in a scratch folder for the whole test
// program: no test reads or writes the user's own. Set before anything reads them.
inline const QString &TestSettingsFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path() + QStringLiteral("/data")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        return folder.path();
    }();
    return path;
}

// Forgets everything the player remembered, so that a window comes up as on a first run.
inline void ForgetRememberedSettings()
{
    TestSettingsFolder();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvaneplayer"),
                       QStringLiteral("orvaneplayer"));
    settings.clear();
    settings.sync();
    QFile::remove(DefaultQueueFileName());
}

// One QApplication for the whole test program, titled as the player titles it.
inline QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "orvaneplayer-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        TestSettingsFolder();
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

// The fake engine with the engine's rules, loaded by the test itself before the window
// loads it, so that its state survives the window's unloading and can be inspected
// afterwards.
class FakeEngine : public FakeEngineControl {
public:
    FakeEngine() : FakeEngineControl(Folder())
    {
        if (Loaded())
            SetEngineRules(1);
    }

    static std::string Folder() { return FAKE_FULL_DIR; }
    static std::string Path() { return Folder() + "/libtaramil2.so"; }
};

#endif
