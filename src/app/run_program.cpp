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

#include <cstring>

namespace kalvix {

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
    // Taken before anything else, so a second copy changes none of the first one's files.
    InstanceLock lock;
    const bool firstCopy = lock.tryLock();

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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            s.platform = argv[i + 1];
    return s;
}

QString noDesktopText(const DesktopSettings& settings, const QString& program)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!settings.platform.isEmpty() || !settings.display.isEmpty() || !settings.waylandDisplay.isEmpty())
        return {};
    return QStringLiteral("Kalvix4 needs a desktop: no display is set here (neither DISPLAY nor WAYLAND_DISPLAY),\n"
                          "so it cannot open its windows. To try it without a desktop:\n  QT_QPA_PLATFORM=offscreen ")
           + program
           + QStringLiteral("\n      windows that nobody sees: a first start waits, unseen, at its password window\n"
                            "      (stop it with Ctrl+C)\n  xvfb-run ")
           + program + QStringLiteral("\n      on a virtual display (Debian package xvfb)\n");
#else
    // Elsewhere Qt's default platform is the desktop itself.
    Q_UNUSED(settings);
    Q_UNUSED(program);
    return {};
#endif
}

} // namespace kalvix
