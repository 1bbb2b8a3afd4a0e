#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QApplication;

namespace kalvix {

// The program as a user starts it, in the application object the caller made: its names and
// window services, the one-copy lock, the subsystems joined by connectSubsystems(), the
// start-up sequence and the event loop. Returns the exit code. The developer tools that start
// Kalvix4 with a simulated device call it too, so they run exactly what main() runs.
int runKalvix4(QApplication& app);

// What decides, before the application object is made, where Qt would open the windows.
struct DesktopSettings {
    QByteArray display;        // DISPLAY, or the value of -display on the command line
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

// Whether the X display named (DISPLAY's form: ":0", "host:1.0") lets this program in, asked
// through the X library Qt's own xcb platform uses, within `timeoutMs`: true or false, or nullopt
// where the library cannot be loaded (Qt's xcb platform cannot run then either, and says why).
using XDisplayProbe = std::function<std::optional<bool>(const QByteArray& display, int timeoutMs)>;
std::optional<bool> xDisplayAnswers(const QByteArray& display, int timeoutMs);
inline constexpr int kDisplayProbeTimeoutMs = 20000;

// Empty unless Qt would open the windows on an X display (xcb chosen, or no platform chosen and
// no Wayland display named) that does not answer the probe: then what to tell the user who
// started `program`, instead of Qt's abort with advice about reinstalling.
QString unreachableDisplayText(const DesktopSettings& settings, const QString& program, const XDisplayProbe& probe);

// While the application object is made: should Qt still find no window system (a Wayland display
// that does not answer, a platform that cannot load), the program says so in its own words,
// beside Qt's own lines, and ends with exit code 1 instead of Qt's abort. Ended by the second
// call, once the application object stands.
void sayWhenNoWindowSystemStarts(const QString& program);
void stopSayingWhenNoWindowSystemStarts();

} // namespace kalvix
