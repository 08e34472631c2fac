#include "program.h"

#include "about_form.h"
#include "exception_guard.h"
#include "main_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

int RunOrvanePlayer(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvaneplayer"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // The application title: it captions the error boxes.
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane Player"));
    QApplication::setDesktopFileName(QStringLiteral("orvaneplayer"));
    QIcon icon(QStringLiteral(":/pictures/icon.png"));
    icon.addFile(QStringLiteral(":/pictures/icon128.png"));
    QApplication::setWindowIcon(icon);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Plays MPEG-1/2 audio files (Layers I, II and III)."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("An MPEG audio file to play at once."),
                                  QStringLiteral("[FILE]"));
    options.process(app);

    // The main window; its creation handler loads the engine. A failed load is shown
    // and the window comes up all the same.
    TMainForm mainForm;
    MainForm = &mainForm;
    // The about window, hidden until the "¿" is clicked.
    TForm2 aboutForm;
    Form2 = &aboutForm;

    QObject::connect(&mainForm, &TMainForm::closed, &app, &QCoreApplication::quit);
    mainForm.show();

    const QStringList files = options.positionalArguments();
    if (!files.isEmpty()) {
        const QString file = QFileInfo(files.first()).absoluteFilePath();
        // Once the window is up, so that an error box has a window to stand on.
        QTimer::singleShot(0, &mainForm, [&mainForm, file] {
            Guarded([&mainForm, &file] { mainForm.OpenFile(file); });
        });
    }

    const int exitCode = app.exec();
    Form2 = nullptr;
    MainForm = nullptr;
    return exitCode;
}
