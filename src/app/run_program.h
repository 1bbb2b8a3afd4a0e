#pragma once

class QApplication;

namespace kalvix {

// The program as a user starts it, in the application object the caller made: its names and
// window services, the one-copy lock, the subsystems joined by connectSubsystems(), the
// start-up sequence and the event loop. Returns the exit code. The developer tools that start
// Kalvix4 with a simulated device call it too, so they run exactly what main() runs.
int runKalvix4(QApplication& app);

} // namespace kalvix
