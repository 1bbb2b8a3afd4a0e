// A simulated Mk3 tag on its reader behind a pseudo-terminal, for trying the program without
// hardware.
//
//   kalvix_mk3_sim --type 21 --readings 300 --interval 600
//   kalvix_mk3_sim --delay 3600      # issued now, waiting an hour for its delayed start
//   kalvix_mk3_sim --readings 300 --owner erased --manifest 'Vaccines\0Shelf 4'
//
// prints the device path (for example /dev/pts/6); choose that port in the program's options
// (QM46x reader) and read or issue the tag as if it sat on the reader.

#include "shell/ole_date.h"
#include "support/mk3_sim/pty_mk3_server.h"

#include "pty_tool_serve.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// A manifest as the tag's memory holds it: "erased" for memory never written (code 255
// throughout), else the text with "\0" standing for a NUL character.
QString heldText(const QString& option, int length)
{
    // The length matters for erased memory alone, which is filled to the end. A typed text is
    // passed on as it is, neither padded nor cut.
    if (option == QLatin1String("erased"))
        return QString(length, QChar(0xFF));
    // A command line argument ends at its first NUL, so the character has to be typed as a
    // backslash and a zero. QString(QChar(0)) is a string of one character, not an empty one.
    return QString(option).replace(QStringLiteral("\\0"), QString(QChar(0)));
}

} // namespace

// Reads the options, prepares the simulated tag's model from them and then serves the
// pseudo-terminal until stopped. The exit code is 2 for an unknown type, otherwise what the
// serving function returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalvix_mk3_sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated Mk3 tag on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption type({QStringLiteral("t"), QStringLiteral("type")},
                                  QStringLiteral("Logger type: 20 (QM460T) or 21 (QM461T); default 21."),
                                  QStringLiteral("type"), QStringLiteral("21"));
    const QCommandLineOption readings({QStringLiteral("r"), QStringLiteral("readings")},
                                      QStringLiteral("Readings already logged (default 0: a new, never issued tag)."),
                                      QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption interval({QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Sample interval in seconds (default 600)."),
                                      QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption pass({QStringLiteral("p"), QStringLiteral("passcode")},
                                  QStringLiteral("Pass-code of a tag preloaded with readings (default 4711)."),
                                  QStringLiteral("code"), QStringLiteral("4711"));
    // Has no default value, so the model's own date stays when the option is left out. A date that
    // cannot be parsed has the same effect, without a message.
    const QCommandLineOption made(QStringLiteral("manufactured"),
                                  QStringLiteral("Date of manufacture, yyyy-MM-dd (default 2025-03-01)."),
                                  QStringLiteral("date"));
    const QCommandLineOption link({QStringLiteral("l"), QStringLiteral("link")},
                                  QStringLiteral("Also make a symbolic link to the device at this path."),
                                  QStringLiteral("path"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("A tag issued now that takes its first reading after this many "
                                                  "seconds (--readings is left out)."),
                                   QStringLiteral("seconds"));
    const QCommandLineOption owner(QStringLiteral("owner"),
                                   QStringLiteral("The owner manifest the tag holds: a text (\\0 a NUL character) or "
                                                  "\"erased\" for memory never written."),
                                   QStringLiteral("text"));
    const QCommandLineOption manifest(QStringLiteral("manifest"),
                                      QStringLiteral("The user manifest the tag holds (128 characters), as --owner."),
                                      QStringLiteral("text"));
    parser.addOptions({type, readings, interval, pass, made, link, delay, owner, manifest});
    // Handles --help and unknown options itself and ends the program there, before a server is
    // created.
    parser.process(app);

    // Text that is not a number becomes 0 and is refused like any other unknown type.
    const int loggerType = parser.value(type).toInt();
    if (loggerType != 20 && loggerType != 21) {
        std::fprintf(stderr, "Unknown Mk3 type %d\n", loggerType);
        return 2;
    }
    kalvix::test::PtyMk3Server server(loggerType);
    // The tag is fully prepared in this one call, before serving starts, so the first command from
    // the program already meets the final state.
    server.withModel([&](kalvix::test::Mk3TagModel& model) {
        if (parser.isSet(made)) {
            const QDate d = QDate::fromString(parser.value(made), Qt::ISODate);
            if (d.isValid())
                model.state().factory.Manufacture_Date = kalvix::oledate::fromMoment(d, QTime(0, 0));
        }
        if (parser.isSet(owner))
            model.state().ownerManifest = heldText(parser.value(owner), 64);
        if (parser.isSet(manifest))
            model.state().userManifest = heldText(parser.value(manifest), 128);
        const int count = parser.value(readings).toInt();
        // An interval below the type's minimum is raised to it, 60 seconds for type 20 and 30 for
        // type 21. With --interval 10 a type 21 tag samples every 30 seconds. A value that is not
        // a number counts as 0 and ends at the minimum too.
        const int rate = std::max(loggerType == 20 ? 60 : 30, parser.value(interval).toInt());
        const int delaySeconds = parser.value(delay).toInt();
        // A delay takes precedence over --readings. Without either the tag stays as the server
        // created it, never issued.
        if (delaySeconds > 0) {
            // Loading a mission of one reading sets the interval and the pass-code. The lines
            // after it move the start into the future, so they have to follow this call.
            model.preloadMission(1, rate, parser.value(pass).toInt());
            // The time is taken once, so the issue and the first sample are exactly the delay
            // apart.
            const double now = model.now();
            model.state().start.Issue_Time = now;
            model.state().start.Delay_Secs = delaySeconds;
            // The delay is kept in seconds above but added here in days: 3600 seconds are 3600 /
            // 86400, about 0.0417 of a day.
            model.state().firstSampleTime = now + delaySeconds / 86400.0;
        } else if (count > 0) {
            model.preloadMission(count, rate, parser.value(pass).toInt());
        }
    });
    return kalvix::test::servePtyUntilStopped(server, parser.value(link));
}
