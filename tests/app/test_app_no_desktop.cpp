// Started with no window system, the program says so in its own words and ends cleanly, before
// Qt aborts with its advice about reinstalling; a platform chosen by the user is still taken.
#include "app/program_process.h"
#include "app/run_program.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvix {
namespace {

// Only where Qt's default platform needs a display named in the environment.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#define SKIP_WITHOUT_DISPLAY_VARIABLES()
#else
#define SKIP_WITHOUT_DISPLAY_VARIABLES() GTEST_SKIP() << "Qt's default platform here is the desktop itself"
#endif

TEST(NoDesktop, OnlyNoDisplayAndNoChosenPlatformIsRefused)
{
    SKIP_WITHOUT_DISPLAY_VARIABLES();
    struct Case {
        const char *display, *wayland, *platform;
        bool refused;
    };
    const Case cases[] = {
        {"", "", "", true},
        {":0", "", "", false},
        {"", "wayland-0", "", false},
        {"", "", "offscreen", false},
        {"", "", "minimal", false},
        {"", "", "xcb", false}, // the user's own choice: Qt says what it lacks
        {"", "", "vnc:size=800x600", false},
    };
    for (const Case& c : cases) {
        const QString text = noDesktopText({c.display, c.wayland, c.platform}, QStringLiteral("bin/kalvix4"));
        EXPECT_EQ(!text.isEmpty(), c.refused) << c.display << "|" << c.wayland << "|" << c.platform;
    }
    const std::string text =
        noDesktopText({}, QStringLiteral("build/src/app/kalvix4")).toStdString();
    for (const char* words : {"needs a desktop", "DISPLAY", "WAYLAND_DISPLAY",
                              "QT_QPA_PLATFORM=offscreen build/src/app/kalvix4", "password window",
                              "xvfb-run build/src/app/kalvix4"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in:\n" << text;
}

TEST(NoDesktop, APlatformOnTheCommandLineCountsAsChosen)
{
    struct Case {
        std::vector<const char*> args;
        const char* platform; // nullptr: the environment's
    };
    const Case cases[] = {
        {{"kalvix4", "-platform", "minimal"}, "minimal"},
        {{"kalvix4", "--platform", "offscreen"}, "offscreen"},
        {{"kalvix4", "-platform"}, nullptr}, // no value: Qt takes none either
        {{"kalvix4"}, nullptr},
    };
    const QByteArray fromEnvironment = qgetenv("QT_QPA_PLATFORM");
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        const DesktopSettings s = desktopSettings(int(argv.size()), argv.data());
        EXPECT_EQ(s.platform, c.platform ? QByteArray(c.platform) : fromEnvironment) << c.args.size();
    }
}

// The program itself, as a user starts it from a terminal without a desktop.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    std::string output;
};

ProgramRun runWithoutDisplay(const char* platform, const char* display = nullptr)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (platform)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    if (display)
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // Should it ever get as far as starting, it touches nothing of the user's.
    QProcess run;
    test::startProgramIn(run, home.path(), env);
    ProgramRun r;
    if (!run.waitForFinished(120000)) {
        run.kill();
        run.waitForFinished();
        r.output = "still running after 120 s";
        return r;
    }
    r.exitCode = run.exitCode();
    r.status = run.exitStatus();
    r.output = run.readAll().toStdString();
    return r;
}

TEST(NoDesktop, TheProgramSaysItNeedsADesktopAndEndsCleanly)
{
    SKIP_WITHOUT_DISPLAY_VARIABLES();
    const ProgramRun r = runWithoutDisplay(nullptr);
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const char* words : {"Kalvix4 needs a desktop", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                              "xvfb-run"})
        EXPECT_NE(r.output.find(words), std::string::npos) << words << " in:\n" << r.output;
    EXPECT_EQ(r.output.find("einstall"), std::string::npos) << r.output;
}

TEST(NoDesktop, TheProgramLeavesAChosenPlatformToQt)
{
    // A platform no Qt has: Qt itself reports it, so the choice reached Qt; its abort with advice
    // about reinstalling gives way to the program's own words and a clean end.
    const ProgramRun r = runWithoutDisplay("kalvix-no-such-platform");
    EXPECT_NE(r.output.find("kalvix-no-such-platform"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("needs a desktop"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Kalvix4 cannot reach the desktop"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("einstall"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
}

// Which settings have the X display asked before Qt starts, and what is said when it does not
// answer: the display named, and how to try the program without a desktop.
TEST(NoDesktop, AnXDisplayThatDoesNotAnswerIsSaidInWords)
{
    SKIP_WITHOUT_DISPLAY_VARIABLES();
    struct Case {
        const char *display, *wayland, *platform;
        std::optional<bool> answers;
        bool asked, refused;
    };
    const Case cases[] = {
        {":7", "", "", false, true, true},
        {":7", "", "", true, true, false},
        {":7", "", "", std::nullopt, true, false},   // no X library: Qt says what it lacks
        {":7", "", "xcb", false, true, true},
        {":7", "", "xcb:nograb", false, true, true},
        {":7", "wayland-0", "", false, false, false},   // Qt may take Wayland
        {":7", "", "offscreen", false, false, false},
        {"", "", "xcb", false, false, false},           // no display named: Qt says so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + "|" + c.wayland + "|" + c.platform);
        QByteArray askedFor;
        const XDisplayProbe probe = [&](const QByteArray& display, int timeoutMs) {
            askedFor = display;
            EXPECT_GT(timeoutMs, 0);
            return c.answers;
        };
        const QString text = unreachableDisplayText({c.display, c.wayland, c.platform}, QStringLiteral("bin/kalvix4"), probe);
        EXPECT_EQ(!askedFor.isEmpty(), c.asked);
        EXPECT_EQ(!text.isEmpty(), c.refused) << text.toStdString();
        if (c.refused) {
            for (const char* words : {"cannot reach the desktop", "\":7\"", "DISPLAY", "QT_QPA_PLATFORM=offscreen bin/kalvix4",
                                      "xvfb-run bin/kalvix4"})
                EXPECT_TRUE(text.contains(QLatin1String(words))) << words << " in:\n" << text.toStdString();
        }
    }
}

TEST(NoDesktop, TheProgramOnADisplayWithNoServerSaysSoAndEndsCleanly)
{
    SKIP_WITHOUT_DISPLAY_VARIABLES();
    // A display number no server here listens on.
    int number = 59731;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) && number < 59800)
        ++number;
    const QByteArray display = ":" + QByteArray::number(number);
    if (xDisplayAnswers(display, kDisplayProbeTimeoutMs).value_or(true))
        GTEST_SKIP() << "the X library is missing here, or display " << display.constData() << " answers";
    const ProgramRun r = runWithoutDisplay(nullptr, display.constData());
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string& words : {std::string("Kalvix4 cannot reach the desktop"), "\"" + display.toStdString() + "\"",
                                    std::string("xvfb-run")})
        EXPECT_NE(r.output.find(words), std::string::npos) << words << " in:\n" << r.output;
    EXPECT_EQ(r.output.find("einstall"), std::string::npos) << r.output;
}

} // namespace
} // namespace kalvix
