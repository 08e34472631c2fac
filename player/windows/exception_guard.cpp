#include "exception_guard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>

#include <cstdio>

namespace {

TMessageBoxHook &MessageBoxHook()
{
    static TMessageBoxHook hook;
    return hook;
}

// Texts whose box is on screen right now. A modal box runs its own event loop, in which
// the poll timer goes on ticking; an error that repeats on every tick would otherwise
// stack a new box every 50 ms on top of the one the user has not answered yet.
QStringList &TextsOnScreen()
{
    static QStringList texts;
    return texts;
}

} // namespace

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook)
{
    TMessageBoxHook previous = std::move(MessageBoxHook());
    MessageBoxHook() = std::move(hook);
    return previous;
}

namespace {

QString &StoredTitle()
{
    static QString title;
    return title;
}

} // namespace

QString ApplicationTitle()
{
    return StoredTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : StoredTitle();
}

void SetApplicationTitle(const QString &title)
{
    StoredTitle() = title;
}

QString WithFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorMessage(const QString &message)
{
    const QString title = ApplicationTitle();
    const QString text = WithFullStop(message);
    try {
        if (MessageBoxHook()) {
            MessageBoxHook()(title, text, QMessageBox::Critical);
            return;
        }
        // Also on the terminal, for whoever started the player from one.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        if (TextsOnScreen().contains(text))
            return;
        struct OnScreen {
            const QString &Text;
            explicit OnScreen(const QString &text) : Text(text) { TextsOnScreen().append(Text); }
            ~OnScreen() { TextsOnScreen().removeOne(Text); }
        } onScreen(text);
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    } catch (...) {
        // Nothing may leave an event handler; the terminal is the last place to tell.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
}

void ShowNotice(const QString &message)
{
    // Enough lines to tell what happened to a queue, few enough for a small box.
    constexpr int kLinesKept = 6;
    static QPointer<QMessageBox> box;
    const QString title = ApplicationTitle();
    const QString text = WithFullStop(message);
    try {
        if (MessageBoxHook()) {
            MessageBoxHook()(title, text, QMessageBox::Warning);
            return;
        }
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        if (box && box->isVisible()) {
            QStringList lines = box->text().split(QLatin1Char('\n'));
            lines.append(text);
            while (lines.size() > kLinesKept)
                lines.removeFirst();
            box->setText(lines.join(QLatin1Char('\n')));
            return;
        }
        delete box;
        box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok,
                              QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
        box->show();
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
}

void ShowException(const std::exception &error)
{
    ShowErrorMessage(QString::fromUtf8(error.what()));
}
