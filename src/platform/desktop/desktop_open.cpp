#include "platform/desktop/desktop_open.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace kalvix::desktop {

namespace {

// An answer of xdg-mime is one line; anything beyond a few kilobytes is not one.
constexpr qint64 kAnswerBytes = 4096;
// A desktop entry is a small text file.
constexpr qint64 kDesktopEntryBytes = 64 * 1024;

int remainingMs(const QDeadlineTimer& deadline) { return int(std::max<qint64>(0, deadline.remainingTime())); }

// The first line xdg-mime prints, or nothing when it could not be run, failed or did not
// answer before the deadline (it is then stopped).
std::optional<QString> ask(const QString& xdgMime, const QStringList& arguments, const QDeadlineTimer& deadline)
{
    QProcess process;
    process.setProgram(xdgMime);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(remainingMs(deadline)))
        return std::nullopt;
    if (!process.waitForFinished(remainingMs(deadline))) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(process.read(kAnswerBytes));
    return out.section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool programThere(const QString& program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The program a desktop entry's Exec (or TryExec) line starts: its first word, quotes removed.
QString firstWord(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('"'))) {
        const qsizetype end = t.indexOf(QLatin1Char('"'), 1);
        return end > 0 ? t.mid(1, end - 1) : QString();
    }
    return t.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

struct DesktopEntry {
    QString exec;
    QString tryExec;
    bool terminal = false;
    bool hidden = false;
};

// The installed desktop entry of an application id ("vim.desktop"; "kde4-okular.desktop" may
// also live at "kde4/okular.desktop"), from the applications folders of the data directories.
std::optional<DesktopEntry> findDesktopEntry(const QString& id)
{
    QStringList names{id};
    if (const qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0)
        names << id.left(dash) + QLatin1Char('/') + id.mid(dash + 1);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& name : names) {
            QFile file(dir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            DesktopEntry entry;
            bool inEntry = false;
            const QStringList lines = QString::fromUtf8(file.read(kDesktopEntryBytes)).split(QLatin1Char('\n'));
            for (const QString& raw : lines) {
                const QString line = raw.trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    inEntry = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!inEntry)
                    continue;
                const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
                const QString value = line.section(QLatin1Char('='), 1).trimmed();
                if (key == QLatin1String("Exec"))
                    entry.exec = firstWord(value);
                else if (key == QLatin1String("TryExec"))
                    entry.tryExec = value;
                else if (key == QLatin1String("Terminal"))
                    entry.terminal = value == QLatin1String("true");
                else if (key == QLatin1String("Hidden"))
                    entry.hidden = value == QLatin1String("true");
            }
            return entry;
        }
    }
    return std::nullopt;
}

// The moment xdg-open is given to fail at once (no program, a program that cannot start).
constexpr int kQuickFailureMs = 1500;

// Runs work on a thread of its own when called on the application's thread, which meanwhile
// goes on with its events (painting, timers) but holds back the user's input until the answer
// is in; elsewhere (a worker, no application) it runs here.
template <typename Work>
auto offTheWindowThread(Work work) -> decltype(work())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    std::optional<decltype(work())> result;
    QEventLoop loop;
    QThread* worker = QThread::create([&result, &work] { result = work(); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return *result;
}

// Waits until the process has ended or the time is up, the application's events going on
// meanwhile (input held back). True when it ended.
bool finishedWithin(QProcess& process, int ms)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    if (ms <= 0)
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(ms);
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return process.state() == QProcess::NotRunning;
}

// The browser xdg-open turns to for a web address without a default application.
QString browser()
{
    for (const QString& entry : qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (const QString program = firstWord(entry); programThere(program))
            return program;
    for (const char* program : {"x-www-browser", "www-browser"})
        if (programThere(QLatin1String(program)))
            return QLatin1String(program);
    return QString();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

Handler findHandler(const QUrl& url, QDeadlineTimer deadline)
{
    Handler h;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || !url.isValid() || url.isEmpty())
        return h;
    if (url.isLocalFile()) {
        const std::optional<QString> type =
            ask(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), url.toLocalFile()}, deadline);
        if (!type || type->isEmpty())
            return h;
        h.mimeType = type->section(QLatin1Char(';'), 0, 0).trimmed();
    } else {
        h.mimeType = QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    }
    const std::optional<QString> id = ask(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), h.mimeType}, deadline);
    if (!id)
        return h;
    h.application = *id;
    if (h.application.isEmpty()) {
        h.application = isWebAddress(url) ? browser() : QString();
        h.answer = h.application.isEmpty() ? HandlerAnswer::None : HandlerAnswer::Found;
        return h;
    }
    const std::optional<DesktopEntry> entry = findDesktopEntry(h.application);
    const bool runs = entry && !entry->hidden && programThere(entry->tryExec.isEmpty() ? entry->exec : entry->tryExec)
                      && programThere(entry->exec) && (!entry->terminal || !terminalProgram().isEmpty());
    h.answer = runs ? HandlerAnswer::Found : HandlerAnswer::None;
    return h;
}

QString terminalProgram()
{
    if (const QString chosen = firstWord(qEnvironmentVariable("TERMINAL")); programThere(chosen))
        return chosen;
    // Debian's alternative first, then the proposed standard launcher, then what the desktops'
    // own openers look for (GLib's list, and the terminals of KDE, LXDE/LXQt and others).
    static const char* const known[] = {
        "x-terminal-emulator", "xdg-terminal-exec", "kgx", "gnome-terminal", "mate-terminal", "xfce4-terminal",
        "tilix", "konsole", "lxterminal", "qterminal", "terminator", "alacritty", "kitty", "foot",
        "urxvt", "rxvt", "nxterm", "color-xterm", "dtterm", "xterm",
    };
    for (const char* program : known)
        if (programThere(QLatin1String(program)))
            return QLatin1String(program);
    return QString();
}

OpenResult openWithDesktop(const QUrl& url, std::function<void()> lateFailure, Handler* checked, QDeadlineTimer deadline)
{
    if (!url.isValid() || url.isEmpty())
        return OpenResult::Failed;
    const Handler handler = offTheWindowThread([&url, deadline] { return findHandler(url, deadline); });
    if (checked)
        *checked = handler;
    if (handler.answer == HandlerAnswer::None)
        return OpenResult::NoHandler;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty() || !QCoreApplication::instance())
        return QDesktopServices::openUrl(url) ? OpenResult::Opened : OpenResult::Failed;
    // xdg-open reports a failure only in its exit code, which QDesktopServices never reads: it
    // is run here, and a failure that comes within a moment is returned, one that comes later
    // (a viewer run in the foreground that fails) is passed on when it does.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(xdgOpen);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // Starting is a fork and an exec: a moment, which the deadline does not cut short.
    if (!process->waitForStarted(std::max(1000, remainingMs(deadline)))) {
        delete process;
        return OpenResult::Failed;
    }
    if (finishedWithin(*process, std::min(kQuickFailureMs, remainingMs(deadline)))) {
        const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return ok ? OpenResult::Opened : OpenResult::Failed;
    }
    QObject::connect(process, &QProcess::finished, process,
                     [process, lateFailure = std::move(lateFailure)](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && lateFailure)
                             lateFailure();
                         process->deleteLater();
                     });
    return OpenResult::Opened;
}

} // namespace kalvix::desktop
