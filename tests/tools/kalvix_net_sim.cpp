// A bus of simulated QM9000 network loggers behind a TCP server on localhost, for trying the
// program without hardware.
//
//   kalvix_net_sim                      # six loggers on 127.0.0.1:47900
//   kalvix_net_sim --port 47901 --hotplug 20 --fault QM9-1002:Net_Dump_Log:19
//   kalvix_net_sim --gather QM9-1001:15              # that logger gathers its log for 15 s
//   kalvix_net_sim --gather QM9-1001:60 --progress-offset QM9-1001:9223372036854000000
//
// The program looks for the bus at 127.0.0.1:47900, or where KALVIX_NETLOGGER_BUS
// ("host:port") says; open the network device list (QM9000 Network) to see the loggers.

#include "support/netlogger_sim/demo_bus.h"
#include "support/netlogger_sim/network_bus_server.h"

#include "platform/netlogger/socket_network_logger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
// Serves a bus of demo loggers from the Qt event loop until SIGINT or SIGTERM. main reads the
// options, adds the loggers, applies faults, gather times and progress offsets to them, and only
// then starts listening, so the first client already meets the changed bus. Access to the bus goes
// through server.withBus(), also for the logger plugged in later by a timer. onSignal ends the
// event loop, after which main stops the server.
void onSignal(int) { QCoreApplication::quit(); }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalvix_net_sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated QM9000 network loggers on a localhost bus."));
    parser.addHelpOption();
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("TCP port on 127.0.0.1 (default 47900)."), QStringLiteral("port"),
                                  QString::number(kalvix::netlogger::kDefaultBusPort));
    const QCommandLineOption hotplug(QStringLiteral("hotplug"),
                                     QStringLiteral("Plug in one more logger after this many seconds."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("serial:operation:status - that call always fails with the status "
                                                  "(-1: never answers). May be repeated."),
                                   QStringLiteral("fault"));
    const QCommandLineOption gather(QStringLiteral("gather"),
                                    QStringLiteral("serial:seconds - that logger takes so long to gather its log for "
                                                   "a dump, its progress rising meanwhile. May be repeated."),
                                    QStringLiteral("gather"));
    const QCommandLineOption offset(QStringLiteral("progress-offset"),
                                    QStringLiteral("serial:number - added to every number of that logger's dump "
                                                   "progress (a counter beyond 32 bits). May be repeated."),
                                    QStringLiteral("offset"));
    parser.addOptions({port, hotplug, fault, gather, offset});
    parser.process(app);

    kalvix::test::NetworkBusServer server;
    // The demo loggers have to be added first, because the gather and offset options look them up
    // by serial number.
    server.withBus([&](kalvix::test::SimulatedNetworkBus& bus) {
        kalvix::test::addDemoLoggers(bus);
        // QM9-1002:Net_Dump_Log:19 splits into three parts and becomes a fault with status 19.
        // Only the number of parts is checked here, and a bad entry is reported and skipped
        // without ending the program.
        for (const QString& text : parser.values(fault)) {
            const QStringList f = text.split(QLatin1Char(':'));
            if (f.size() == 3)
                bus.injectFault(f[0], f[1], f[2].toInt(), -1);
            else
                std::fprintf(stderr, "Ignored fault %s (serial:operation:status)\n", qPrintable(text));
        }
        for (const QString& text : parser.values(gather)) {
            const QStringList g = text.split(QLatin1Char(':'));
            // The size check comes first so that g[0] and g[1] are read only when both exist. A
            // null pointer then stands for a malformed entry as well as an unknown serial.
            kalvix::test::SimNetLogger* l = g.size() == 2 ? bus.logger(g[0]) : nullptr;
            bool ok = false;
            // ok stays false unless the conversion succeeds, so a wrong number of parts also ends
            // in the message below.
            const double seconds = g.size() == 2 ? g[1].toDouble(&ok) : 0;
            // The upper bound keeps the milliseconds well inside an int: 3600 s gives 3600000.
            // Fractions work too, 1.5 s becoming 1500.
            if (l && ok && seconds >= 0 && seconds <= 3600)
                l->dumpGatherMs = int(seconds * 1000);
            else
                std::fprintf(stderr, "Ignored gather %s (serial:seconds of a logger on the bus)\n", qPrintable(text));
        }
        for (const QString& text : parser.values(offset)) {
            const QStringList o = text.split(QLatin1Char(':'));
            kalvix::test::SimNetLogger* l = o.size() == 2 ? bus.logger(o[0]) : nullptr;
            bool ok = false;
            // Read as 64 bits because the option is meant for counters beyond 32. The limit is
            // 9223372036854775807; a larger number leaves ok false and the entry is ignored.
            const qint64 value = o.size() == 2 ? o[1].toLongLong(&ok) : 0;
            if (l && ok)
                l->dumpProgressOffset = value;
            else
                std::fprintf(stderr, "Ignored progress offset %s (serial:number of a logger on the bus)\n", qPrintable(text));
        }
    });
    if (!server.start(quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(port)));
        return 1;
    }
    // Prints the port the server reports, not the option text. The flush matters when stdout is a
    // pipe, where the line could otherwise stay buffered while the event loop runs.
    std::printf("Network logger bus on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    // The delay starts counting here and the timer fires once, inside app.exec(). Capturing server
    // by reference works because it lives in main until after the loop has ended.
    if (parser.isSet(hotplug))
        QTimer::singleShot(parser.value(hotplug).toInt() * 1000, [&server] {
            server.withBus([](kalvix::test::SimulatedNetworkBus& bus) {
                // The logger is created when the timer fires, so it gets the bus time of that
                // moment and not that of the program start.
                bus.plug(kalvix::test::demoHotPlugLogger(bus.now()));
            });
            std::printf("Plugged in QM9-1007\n");
            std::fflush(stdout);
        });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Blocks until onSignal calls quit(), which makes exec() return 0. The server is stopped
    // afterwards, while the application object still exists.
    const int rc = app.exec();
    server.stop();
    return rc;
}
