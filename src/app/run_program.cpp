#include "app/run_program.h"

#include "app/connect_subsystems.h"
#include "platform/memory_tuning.h"
#include "platform/ui/chart/plot_export_dialog.h"
#include "platform/ui/printer_dialogs.h"
#include "platform/ui/window_file_dialogs.h"
#include "platform/ui/window_prompts.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/helpers/date_texts.h"
#include "shell/instance_lock.h"
#include "shell/qt_translations.h"
#include "shell/startup.h"
#include "shell/stop_signals.h"
#include "shell/strings.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/main_window.h"
#include "shell/ui/password/software_password_window.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

namespace kalvix {

namespace {
// How long a start waits for a copy that is ending to let go of the one-copy lock.
constexpr int kEndingCopyWaitMs = 3000;
} // namespace

int runKalvix4(QApplication& app)
{
    keepLargeBlocksForReuse();
    // Numbers and dates in the interface language's form from the first window on, whatever
    // the desktop's locale; the wiring keeps it so when the language changes.
    Apply_Interface_Locale(currentLanguageOffset());
    QApplication::setApplicationName(QStringLiteral("Kalvix4"));
    QApplication::setOrganizationName(QStringLiteral("Kestraven Ltd"));
    QApplication::setApplicationVersion(Program_Version_Text());
    QApplication::setWindowIcon(Program_Icon(QStringLiteral("kalvix")));
    installWindowPrompts();
    installWindowFileDialogs();
    installWindowPrinterDialogs();
    chart::installPlotExportDialog();
    installLocalDateLogFormatter();
    Install_Software_Password_Window();

    // Ctrl+C or SIGTERM ends every event loop; the lock and the rest are let go as they go out
    // of scope.
    StopSignals stop;
    // Taken before anything else, so a second copy changes none of the first one's files. A copy
    // that is ending (stopped by a logout or shutdown, or its last window closed) lets go of it
    // within moments: a start meanwhile waits that long for it rather than being turned away by
    // a copy about to be gone. A copy that runs on still turns it away, that much later.
    InstanceLock lock;
    const bool firstCopy = lock.tryLock(kEndingCopyWaitMs);

    serial::TagLink link;
    serial::ReaderControl reader;
    MainWindow window;
    connectSubsystems(window, reader, link);

    StartupEnvironment environment;
    StartupSequence startup(environment, firstCopy ? &window : nullptr, firstCopy);
    if (startup.run() == StartupOutcome::Ended || stop.received() != 0) {
        window.setEndingWithoutShutdown(true);
        window.close();
        return stop.received() != 0 ? stop.exitCode() : 1;
    }
    const int code = app.exec();
    if (stop.received() != 0) {
        window.setEndingWithoutShutdown(true);
        return stop.exitCode();
    }
    return code;
}

DesktopSettings desktopSettings(int argc, char** argv)
{
    DesktopSettings s{qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
    // Qt takes its own options with one dash or two, and the command line over the environment.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            s.platform = argv[i + 1];
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            s.display = argv[i + 1];
    }
    return s;
}

namespace {

// How to try the program where there is no desktop to open its windows on.
QString withoutDesktopHints(const QString& program)
{
    return QStringLiteral("To try it without a desktop:\n  QT_QPA_PLATFORM=offscreen ") + program
           + QStringLiteral("\n      windows that nobody sees: a first start waits, unseen, at its password window\n"
                            "      (stop it with Ctrl+C)\n  xvfb-run ")
           + program + QStringLiteral("\n      on a virtual display (Debian package xvfb)\n");
}

// The lines Qt writes while the application object is made, and the words the program puts
// after them should Qt give up.
QtMessageHandler g_qtHandler = nullptr;
QByteArray g_noWindowSystemWords;

void noWindowSystemHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_qtHandler)
            g_qtHandler(type, context, message);
        return;
    }
    // Qt's own last words advise reinstalling, which would not help: ours replace them.
    std::fputs(g_noWindowSystemWords.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

QString noDesktopText(const DesktopSettings& settings, const QString& program)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!settings.platform.isEmpty() || !settings.display.isEmpty() || !settings.waylandDisplay.isEmpty())
        return {};
    return QStringLiteral("Kalvix4 needs a desktop: no display is set here (neither DISPLAY nor WAYLAND_DISPLAY),\n"
                          "so it cannot open its windows. ")
           + withoutDesktopHints(program);
#else
    // Elsewhere Qt's default platform is the desktop itself.
    Q_UNUSED(settings);
    Q_UNUSED(program);
    return {};
#endif
}

std::optional<bool> xDisplayAnswers(const QByteArray& display, int timeoutMs)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Loaded, not linked: the program needs the library only where it would use it.
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return std::nullopt;
    // A display on a host that does not reply could hold the connection for minutes: the answer
    // is awaited as long as the deadline, and a connection still pending then is left behind.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    std::thread([answer, name = display, connect, hasError, disconnect] {
        void* connection = connect(name.constData(), nullptr);
        const bool ok = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
        answer->set_value(ok);
    }).detach();
    if (answered.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return false;
    return answered.get();
#else
    Q_UNUSED(display);
    Q_UNUSED(timeoutMs);
    return std::nullopt;
#endif
}

QString unreachableDisplayText(const DesktopSettings& settings, const QString& program, const XDisplayProbe& probe)
{
    // Qt takes X where it is chosen, and where nothing else is: with a Wayland display named too,
    // the choice is Qt's (its fatal words are then caught by sayWhenNoWindowSystemStarts).
    const bool xChosen = settings.platform == "xcb" || settings.platform.startsWith("xcb:");
    const bool xByDefault = settings.platform.isEmpty() && settings.waylandDisplay.isEmpty();
    if ((!xChosen && !xByDefault) || settings.display.isEmpty() || !probe)
        return {};
    if (probe(settings.display, kDisplayProbeTimeoutMs).value_or(true))
        return {};
    return QStringLiteral("Kalvix4 cannot reach the desktop: the display \"%1\" (DISPLAY) does not answer, or does not\n"
                          "let this user in, so it cannot open its windows. Start it from a terminal of the desktop,\n"
                          "where DISPLAY names that desktop's display. ")
               .arg(QString::fromLocal8Bit(settings.display))
           + withoutDesktopHints(program);
}

void sayWhenNoWindowSystemStarts(const QString& program)
{
    g_noWindowSystemWords = (QStringLiteral("Kalvix4 cannot reach the desktop: no window system answered (the lines above\n"
                                            "say what Qt tried), so it cannot open its windows. ")
                             + withoutDesktopHints(program))
                                .toLocal8Bit();
    g_qtHandler = qInstallMessageHandler(noWindowSystemHandler);
}

void stopSayingWhenNoWindowSystemStarts() { qInstallMessageHandler(g_qtHandler); }

} // namespace kalvix
