#include "program.h"

#include "about_form.h"
#include "desktop_service.h"
#include "exception_guard.h"
#include "main_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>

namespace {

struct CommandLine {
    bool Done = false;   // answered on the terminal (help, version, a mistake)
    int ExitCode = 0;
    QStringList Files;   // the files to play, in order; the first at once
};

// Arguments is the command line without Qt's own options (-platform, -display, ...),
// which the application object takes out.
CommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Orvane Player 1.0: plays MPEG-1/2 audio files (Layers I, II and III)."));
    const QCommandLineOption help = options.addHelpOption();
    const QCommandLineOption version = options.addVersionOption();
    options.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("MPEG audio files to play one after the other. When the player "
                       "already runs, it plays them and this start ends."),
        QStringLiteral("[FILE...]"));

    CommandLine line;
    if (!options.parse(arguments)) {
        std::fprintf(stderr, "orvaneplayer: %s\n", qPrintable(options.errorText()));
        line.Done = true;
        line.ExitCode = 2;
    } else if (options.isSet(help) || options.isSet(QStringLiteral("help-all"))) {
        QString text = options.helpText();
        text.replace(QLatin1String("<executable_name>"), QLatin1String("orvaneplayer"));
        std::fputs(qPrintable(text), stdout);
        line.Done = true;
    } else if (options.isSet(version)) {
        std::fputs("orvaneplayer 1.0\n", stdout);
        line.Done = true;
    } else {
        for (const QString &file : options.positionalArguments())
            line.Files.append(QFileInfo(file).absoluteFilePath());
    }
    return line;
}

// Help and version are answered before the application object exists, so that they
// work without a display.
bool AsksForHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "--help-all" ||
            argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int RunOrvanePlayer(int argc, char **argv)
{
    if (AsksForHelpOrVersion(argc, argv)) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return ReadCommandLine(arguments).ExitCode;
    }

    QApplication app(argc, argv);
    const CommandLine line = ReadCommandLine(QApplication::arguments());
    if (line.Done)
        return line.ExitCode;
    QApplication::setApplicationName(QStringLiteral("orvaneplayer"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    SetApplicationTitle(QStringLiteral("Orvane Player"));
    QApplication::setDesktopFileName(QStringLiteral("orvaneplayer"));
    QIcon icon(QStringLiteral(":/pictures/icon.png"));
    icon.addFile(QStringLiteral(":/pictures/icon128.png"));
    QApplication::setWindowIcon(icon);

    // One player at a time: when one already runs on this desktop, it takes the files
    // (or, without files, comes to the front) and this start ends. Without a session
    // bus every start is a player of its own.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (TDesktopService::HandOver(bus, line.Files))
        return 0;

    // The main window; its creation handler loads the engine. A failed load is shown
    // and the window comes up all the same.
    TMainForm mainForm;
    MainForm = &mainForm;
    // The about window, hidden until the "¿" is clicked.
    TForm2 aboutForm;
    Form2 = &aboutForm;

    // The desktop's media keys and controls (MPRIS), and the name that makes this the
    // one instance. Taken by a player that started at the same moment, it is left to
    // that one; this window still plays.
    TDesktopService desktop(mainForm, bus);
    if (bus.isConnected() && !desktop.Register())
        std::fprintf(stderr, "orvaneplayer: another player holds %s; no media controls here\n",
                     qPrintable(TDesktopService::kServiceName));
    QObject::connect(&mainForm, &TMainForm::mediaChanged, &desktop,
                     &TDesktopService::PublishChanges);
    QObject::connect(&mainForm, &TMainForm::seeked, &desktop, &TDesktopService::PublishSeeked);

    QObject::connect(&mainForm, &TMainForm::closed, &app, &QCoreApplication::quit);
    mainForm.show();

    if (!line.Files.isEmpty()) {
        // Once the window is up, so that an error box has a window to stand on.
        QTimer::singleShot(0, &mainForm,
                           [&mainForm, files = line.Files] { mainForm.OpenFiles(files); });
    }

    const int exitCode = app.exec();
    Form2 = nullptr;
    MainForm = nullptr;
    return exitCode;
}
