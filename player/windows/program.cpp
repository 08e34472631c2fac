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
            line.Files.append(TDesktopService::AbsoluteName(file));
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

    // On X11 the windows are painted over the socket rather than through shared memory:
    // the player repaints small strips (the time and the seek bar with the 50 ms position
    // poll, the spectrum ten times a second), and each shared-memory repaint waits for
    // the server's completion event on a thread of its own. Measured over 15 s of playing
    // with twenty spectrum pictures a second, those repaints took about 145 ms of CPU
    // that way and 50 ms sending the few kB each strip holds. A user who sets the
    // variable keeps their own choice.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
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

    const QDBusConnection bus = QDBusConnection::sessionBus();

    // The main window; its creation handler loads the engine. A failed load is shown
    // and the window comes up all the same. It stays hidden until this start is known
    // to be the player.
    TMainForm mainForm;
    MainForm = &mainForm;

    // One player at a time. The bus name decides, and the bus gives it to one start
    // only, however many come at the same moment: the start that takes it is the player
    // (and answers the desktop's media keys and controls, MPRIS); every other one hands
    // its files (or, without files, a call to come to the front) to the holder and
    // ends. Without a session bus every start is a player of its own.
    TDesktopService desktop(*mainForm.Controller, bus);
    if (bus.isConnected()) {
        constexpr int kAttempts = 3;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (desktop.Register())
                break;
            if (TDesktopService::HandOver(bus, line.Files)) {
                MainForm = nullptr;
                return 0;
            }
            // The holder quit between the two steps: take the name again. One that
            // holds it and does not answer leaves this start to play on its own.
            if (!TDesktopService::NameTaken(bus))
                continue;
            std::fprintf(stderr,
                         "orvaneplayer: the player holding %s does not answer; playing here "
                         "without media controls\n",
                         qPrintable(TDesktopService::kServiceName));
            break;
        }
    }

    // The about window, hidden until the "¿" is clicked.
    TForm2 aboutForm;
    Form2 = &aboutForm;

    QObject::connect(mainForm.Controller, &PlayerController::mediaChanged, &desktop,
                     &TDesktopService::PublishChanges);
    QObject::connect(mainForm.Controller, &PlayerController::seeked, &desktop,
                     &TDesktopService::PublishSeeked);

    QObject::connect(&mainForm, &TMainForm::closed, &app, &QCoreApplication::quit);
    mainForm.show();

    if (!line.Files.isEmpty()) {
        // Once the window is up, so that an error box has a window to stand on.
        QTimer::singleShot(0, &mainForm,
                           [&mainForm, files = line.Files] { mainForm.Controller->OpenFiles(files); });
    }

    const int exitCode = app.exec();
    Form2 = nullptr;
    MainForm = nullptr;
    return exitCode;
}
