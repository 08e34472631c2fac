// The program's one place for errors raised inside its event handlers.
//
// Qt does not carry exceptions through its event loop, so every handler of the windows
// runs inside Guarded(): an exception abandons the handler at the point where it was
// thrown, is shown in a message box with the critical icon, captioned with the
// application title, and the program goes on. Tests replace the box with a hook that
// records what would have been shown.
#ifndef ORVANE_EXCEPTION_GUARD_H
#define ORVANE_EXCEPTION_GUARD_H

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

// Shows (or, with a hook, hands over) one error message.
using TMessageBoxHook =
    std::function<void(const QString &title, const QString &text, QMessageBox::Icon icon)>;

// Replaces the modal message box; an empty hook restores it. Returns the previous hook.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);

// The application title, "Orvane Player": the caption of the error boxes. (Qt's display
// name would also be appended to every window's caption, so the title is kept here.)
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// The text as the box shows it: a full stop is appended when the message ends in a
// character that sorts after '.', such as a letter or a digit; "Stream failure!" stays.
QString WithFullStop(const QString &message);

// Shows an error message: title ApplicationTitle(), critical icon, text WithFullStop().
void ShowErrorMessage(const QString &message);

// Tells of a problem that stops nothing (a file of the queue skipped): a box with the
// warning icon that does not wait for an answer nor take the keyboard from the player's
// window. Notices that come while one is on screen are added to it (the last few kept).
// Also on stderr. The hook, when set, receives it with the warning icon.
void ShowNotice(const QString &message);

// Shows the message of an exception caught by a guard.
void ShowException(const std::exception &error);

// Runs one event handler; anything it throws is shown and stops only that handler.
template <class Handler>
void Guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Unknown Error!"));
    }
}

#endif
