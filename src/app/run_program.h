#pragma once

#include <QByteArray>
#include <QString>

class QApplication;

namespace kalvix {

// The program as a user starts it, in the application object the caller made: its names and
// window services, the one-copy lock, the subsystems joined by connectSubsystems(), the
// start-up sequence and the event loop. Returns the exit code. The developer tools that start
// Kalvix4 with a simulated device call it too, so they run exactly what main() runs.
int runKalvix4(QApplication& app);

// What decides, before the application object is made, where Qt would open the windows.
struct DesktopSettings {
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray platform;       // QT_QPA_PLATFORM, or the value of -platform on the command line
};
DesktopSettings desktopSettings(int argc, char** argv);

// Empty when Qt has somewhere to open the windows: a platform chosen (offscreen, minimal, xcb
// with its own display...) is taken as asked, else DISPLAY or WAYLAND_DISPLAY must name a
// display. Otherwise what to tell the user who started `program` (its path, as typed) instead
// of Qt's abort with advice about reinstalling: that Kalvix4 needs a desktop, and how to try it
// without one.
QString noDesktopText(const DesktopSettings& settings, const QString& program);

} // namespace kalvix
