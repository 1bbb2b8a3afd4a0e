// A simulated serial logger on a pseudo-terminal, for trying the program without hardware.
//
//   kalvix_serial_sim --type 4 --readings 500 --interval 600
//
// prints the device path (for example /dev/pts/5); choose that port in the program's options
// (or put it into SERIAL_PORT_NAME) and read the logger as if it hung on a USB adapter.

#include "support/serial_sim/pty_logger_server.h"

#include "pty_tool_serve.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

// Sets up a simulated logger from the command line and serves it on a pseudo-terminal. main checks
// the type, creates the server, configures its simulator through withSimulator(), and then hands
// over to servePtyUntilStopped(), which opens the terminal, prints its path and blocks until a
// signal. Everything is configured before the terminal opens, so the first request meets the
// finished logger. The exit code is 2 for an unknown type, 1 if the terminal cannot be opened and
// 0 after a normal stop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalvix_serial_sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated serial data logger on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption type({QStringLiteral("t"), QStringLiteral("type")},
                                  QStringLiteral("Logger type: 1 to 10 or 14 to 17 (default 4)."), QStringLiteral("type"),
                                  QStringLiteral("4"));
    const QCommandLineOption readings({QStringLiteral("r"), QStringLiteral("readings")},
                                      QStringLiteral("Readings already logged (default 200; 0: a stopped logger)."),
                                      QStringLiteral("count"), QStringLiteral("200"));
    const QCommandLineOption interval({QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Sample interval in seconds (default 600)."), QStringLiteral("seconds"),
                                      QStringLiteral("600"));
    const QCommandLineOption noPace(QStringLiteral("no-pace"), QStringLiteral("Answer at once instead of at 9600 baud."));
    const QCommandLineOption link({QStringLiteral("l"), QStringLiteral("link")},
                                  QStringLiteral("Also make a symbolic link to the device at this path."),
                                  QStringLiteral("path"));
    const QCommandLineOption lateFrame(QStringLiteral("late-frame"),
                                       QStringLiteral("This reply frame, counted from the start (1: the first), "
                                                      "reaches the program late, as on a loaded machine."),
                                       QStringLiteral("n"));
    const QCommandLineOption lateMs(QStringLiteral("late-ms"),
                                    QStringLiteral("How late that frame comes, in milliseconds (default 1500)."),
                                    QStringLiteral("ms"), QStringLiteral("1500"));
    parser.addOptions({type, readings, interval, noPace, link, lateFrame, lateMs});
    parser.process(app);

    // Text that is not a number converts to 0, which is not in the list below, so it is refused
    // like 11 to 13.
    const int loggerType = parser.value(type).toInt();
    const QList<int> known{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17};
    if (!known.contains(loggerType)) {
        std::fprintf(stderr, "Unknown logger type %d\n", loggerType);
        return 2;
    }
    kalvix::test::PtyLoggerServer server(loggerType);
    server.setPacing(!parser.isSet(noPace));
    server.withSimulator([&](kalvix::test::LoggerSimulator& sim) {
        // A function is passed, not a fixed time, so the logger's clock moves on while the tool
        // runs. It is set before the mission is preloaded, so the clock is already in place then.
        sim.setClockSource([] { return kalvix::test::LoggerSimulator::toLoggerSeconds(QDateTime::currentDateTime()); });
        // Zero, a negative number or unreadable text skips the preload. For the interval, max()
        // has to come before the cast: -1 turned straight into quint32 would be 4294967295
        // seconds.
        const int count = parser.value(readings).toInt();
        if (count > 0)
            sim.preloadMission(count, quint32(std::max(1, parser.value(interval).toInt())));
        // Without the option the empty text converts to 0, which matches no frame because they are
        // counted from 1.
        sim.faults().lateFrame = std::max(0, parser.value(lateFrame).toInt());
        sim.faults().lateByMs = std::max(0, parser.value(lateMs).toInt());
    });
    // Without --link the path is empty and no link is made. Otherwise whatever file is at that
    // path is replaced by the link, and the link is removed again on a normal stop.
    return kalvix::test::servePtyUntilStopped(server, parser.value(link));
}
