#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <functional>

// Opening a document, folder or address with the desktop's own application: the one way every
// "open it with the desktop" command goes. The desktop is asked first (xdg-mime) which
// application it would use, so that a desktop with none set up is told at once, not after
// xdg-open has tried every fallback it knows (browsers, mailcap) for many seconds. Then
// xdg-open opens it, with an argument list, never a shell command line.
namespace kalvix::desktop {

enum class HandlerAnswer {
    Found,     // an application is set up for it and can run here
    None,      // the desktop names none, or one that cannot run here
    Unknown,   // the desktop could not be asked (no xdg-mime, no answer within the deadline)
};

struct Handler {
    HandlerAnswer answer = HandlerAnswer::Unknown;
    QString mimeType;      // what the desktop takes the target for, e.g. "application/pdf"
    QString application;   // the desktop entry or program it names, e.g. "vim.desktop"
};

// How long an open may take from its start to the answer: the question to the desktop and the
// moment given to xdg-open to fail at once share it.
inline constexpr int kHandlerCheckMs = 5000;

// Which application the desktop opens url with. A local path is typed by the desktop
// ("xdg-mime query filetype"), an address by its scheme ("x-scheme-handler/https"); the
// application is "xdg-mime query default" of that type. An application counts only when its
// desktop entry is installed, its program is there, and, for one that runs in a terminal, a
// terminal program is there too (terminalProgram). A web address without a default goes to a
// browser, as xdg-open does ($BROWSER, x-www-browser, www-browser).
Handler findHandler(const QUrl& url, QDeadlineTimer deadline = QDeadlineTimer(kHandlerCheckMs));

// The terminal the desktop would run a terminal application in, or an empty text when there
// is none: $TERMINAL, Debian's x-terminal-emulator, xdg-terminal-exec, then the terminals of
// the common desktops (GNOME, KDE, Xfce, MATE, LXDE/LXQt ...) and xterm, found on PATH.
QString terminalProgram();

enum class OpenResult { Opened, NoHandler, Failed };

// Asks findHandler, then opens url with xdg-open, both within the one deadline. NoHandler: the
// desktop has no application for it (nothing was started). A failure xdg-open reports within a
// moment is Failed; one it reports later (a viewer that starts and then fails) calls
// lateFailure when it comes. The desktop's answer goes to checked when given.
// Called on the application's thread, the questions run on a thread of their own while this
// one goes on painting its windows (input waits until the answer is in).
OpenResult openWithDesktop(const QUrl& url, std::function<void()> lateFailure = {}, Handler* checked = nullptr,
                           QDeadlineTimer deadline = QDeadlineTimer(kHandlerCheckMs));

} // namespace kalvix::desktop
