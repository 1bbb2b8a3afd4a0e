/*
 * Runs the driver opener once behind a small status window and returns its result as the exit
 * code, which stays 1 if the window is closed before the work starts.
 */
#include "installers/pellock/pellock.h"
#include "installers/pellock/ui/pellock_window.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kalvix::pellock::PellockWindow window;
    window.showStatus(QString());
    window.show();
    kalvix::pellock::DesktopPellockPlatform platform;
    int code = 1;
    // The work starts once the window is on the screen.
    QTimer::singleShot(222, &window, [&] {
        code = kalvix::pellock::exitCodeFor(kalvix::pellock::Run_Pellock(platform, window, kalvix::appClock()));
        app.quit();
    });
    app.exec();
    return code;
}
