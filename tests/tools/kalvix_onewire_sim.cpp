// Kalvix4 with a simulated button logger on its 1-Wire adapter, for trying the button read
// without hardware:
//
//   kalvix_onewire_sim --type 19 --readings 500 --interval 600
//   kalvix_onewire_sim --clock 2070-01-01     # the button's clock says 2070: the read refuses it
//   kalvix_onewire_sim --delay 120            # issued now, waiting 120 minutes for its start
//
// starts the program itself (same windows, same settings folder) with the simulator in
// place of the OWFS adapter; choose the 1-Wire reader in Options and use Read.

#include "app/run_program.h"
#include "shell/ole_date.h"
#include "support/onewire_sim/button_simulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>

#include <cmath>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kalvix4 with a simulated button logger on the 1-Wire adapter."));
    parser.addHelpOption();
    const QCommandLineOption type({QStringLiteral("t"), QStringLiteral("type")},
                                  QStringLiteral("Button type: 11, 12, 13, 19, 22 or 23 (default 12)."),
                                  QStringLiteral("type"), QStringLiteral("12"));
    const QCommandLineOption readings({QStringLiteral("r"), QStringLiteral("readings")},
                                      QStringLiteral("Samples taken in the mission (default 300)."), QStringLiteral("count"),
                                      QStringLiteral("300"));
    const QCommandLineOption interval({QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Sample interval in seconds (default 600)."), QStringLiteral("seconds"),
                                      QStringLiteral("600"));
    const QCommandLineOption clock(QStringLiteral("clock"),
                                   QStringLiteral("The button's clock, yyyy-MM-dd: its mission ends then (default now)."),
                                   QStringLiteral("date"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("A mission set up now that starts after this many minutes (no "
                                                  "samples yet; --readings is left out)."),
                                   QStringLiteral("minutes"));
    parser.addOptions({type, readings, interval, clock, delay});
    parser.process(app);
    const int loggerType = parser.value(type).toInt();
    const int samples = parser.value(readings).toInt();
    const int rate = std::max(1, parser.value(interval).toInt());
    const int delayMinutes = std::max(0, parser.value(delay).toInt());
    const QDate clockDate = QDate::fromString(parser.value(clock), Qt::ISODate);
    const double buttonNow = clockDate.isValid() ? kalvix::oledate::fromMoment(clockDate, QTime(12, 0))
                                                 : kalvix::oledate::fromDateTime(QDateTime::currentDateTime());

    kalvix::onewire::setLoggerFactory([=] {
        auto sim = std::make_unique<kalvix::test::ButtonSimulator>(loggerType);
        kalvix::onewire::MissionSettings s = sim->missionSettings();
        s.sampleRateSeconds = rate;
        s.temperatureResolution = 1;
        // A day's swing around 5 degrees C (a cold room), humidity following it.
        sim->state().temperature = [rate](int i) { return 5.0 + 3.0 * std::sin(i * rate * 2 * M_PI / 86400.0); };
        sim->state().humidity = [rate](int i) { return 60.0 - 10.0 * std::sin(i * rate * 2 * M_PI / 86400.0); };
        sim->state().now = buttonNow;
        if (delayMinutes > 0) {
            s.startDelayMinutes = delayMinutes;
            sim->startMissionAt(buttonNow, s);
            return sim;
        }
        sim->startMissionAt(buttonNow - double(samples) * rate / 86400.0, s);
        sim->takeSamples(samples);
        return sim;
    });

    return kalvix::runKalvix4(app);
}
