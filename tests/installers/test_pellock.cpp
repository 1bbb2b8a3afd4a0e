/*
 * Runs Run_Pellock against a fake machine, a fake clock and a view that notes what it is shown and
 * when, so a run of several seconds is checked without waiting. The system facts decide between
 * the x64 and the x86 package, the file set decides whether that package is there, and the open
 * flag decides whether the desktop accepts it. The second test puts the real window in the place
 * of the recording view.
 */
#include "installers/pellock/pellock.h"
#include "installers/pellock/ui/pellock_window.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSet>

namespace kalvix::pellock {
namespace {

// The two flags are separate because the answer of the query counts only where the query exists:
// windows(false, true) is expected to give the x86 package, windows(true, true) the x64 one.
sysinfo::OsFacts windows(bool wow64EntryPresent, bool wow64)
{
    sysinfo::OsFacts f;
    f.isWindows = true;
    f.versionKnown = true;
    f.platformId = 2;
    f.majorVersion = 10;
    f.wow64EntryPresent = wow64EntryPresent;
    f.wow64 = wow64;
    return f;
}

sysinfo::OsFacts linuxFacts(bool is64)
{
    sysinfo::OsFacts f;
    f.os64Bit = is64;
    f.cpuArchitecture = is64 ? "x86_64" : "i386";
    return f;
}

class FakePlatform final : public PellockPlatform {
public:
    sysinfo::OsFacts facts;
    QSet<QString> files;
    bool openWorks = true;
    QStringList opened;

    sysinfo::OsFacts osFacts() override { return facts; }
    QString programFolder() override { return "/opt/drivers"; }
    bool fileExists(const QString& path) override { return files.contains(path); }
    bool openDocument(const QString& path) override
    {
        // Noted before the result is returned, so a refused open still shows which path was tried;
        // the OpenFailed case expects kX64 here.
        opened << path;
        return openWorks;
    }
};

// What the window showed, and when.
class RecordingView final : public PellockView {
public:
    explicit RecordingView(const Clock& clock) : m_clock(clock) {}
    void showStatus(const QString& text) override { shown.append({m_clock.elapsedMs(), text}); }
    QList<QPair<qint64, QString>> shown;

private:
    const Clock& m_clock;
};

// Both paths start with what programFolder() returns, because fileExists() looks for the exact
// string in the set.
const QString kX64 = "/opt/drivers/1wire_driver_x64_v403.msi";
const QString kX86 = "/opt/drivers/1wire_driver_x86_v403.msi";

TEST(Pellock, OpensThePackageOfThisMachinesBitnessAndSaysSoOnlyWhenItOpened)
{
    struct Case {
        const char* name;
        sysinfo::OsFacts facts;
        QSet<QString> files;
        bool openWorks;
        PellockOutcome outcome;
        QString opened;          // empty: nothing handed to the desktop
        QStringList lines;       // the status text after each step
        // Opened ends 750 ms after the second status text at 250 ms, a failure 5000 ms after it,
        // at 5250 ms.
        qint64 endsAtMs;         // the program ends this long after the tick
    };
    // A 64-bit system with only the x86 package must report its own package missing and open
    // nothing, not fall back to the other one.
    const Case cases[] = {
        {"64-bit Windows, both packages", windows(true, true), {kX64, kX86}, true, PellockOutcome::Opened, kX64,
         {"64bit OS found", "64bit OS found\nStart 1-wire Wizard"}, 1000},
        {"64-bit Linux", linuxFacts(true), {kX64, kX86}, true, PellockOutcome::Opened, kX64,
         {"64bit OS found", "64bit OS found\nStart 1-wire Wizard"}, 1000},
        {"32-bit Linux", linuxFacts(false), {kX64, kX86}, true, PellockOutcome::Opened, kX86,
         {"32bit OS found", "32bit OS found\nStart 1-wire Wizard"}, 1000},
        {"Windows without the 32-on-64 query", windows(false, true), {kX64, kX86}, true, PellockOutcome::Opened, kX86,
         {"32bit OS found", "32bit OS found\nStart 1-wire Wizard"}, 1000},
        {"64-bit with only the x86 package", windows(true, true), {kX86}, true, PellockOutcome::PackageMissing, "",
         {"64bit OS found", "64bit OS found\nUnable to locate 64bit Driver MSI"}, 5250},
        {"32-bit with no package", linuxFacts(false), {}, true, PellockOutcome::PackageMissing, "",
         {"32bit OS found", "32bit OS found\nUnable to locate 32bit Driver MSI"}, 5250},
        {"the desktop cannot open it", linuxFacts(true), {kX64}, false, PellockOutcome::OpenFailed, kX64,
         {"64bit OS found", "64bit OS found\nUnable to open 64bit Driver MSI"}, 5250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the view, which keeps only a reference to it; a new one per case starts
        // the times at zero.
        test::FakeClock clock;
        FakePlatform platform;
        platform.facts = c.facts;
        platform.files = c.files;
        platform.openWorks = c.openWorks;
        RecordingView view(clock);

        const PellockOutcome outcome = Run_Pellock(platform, view, clock);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(exitCodeFor(outcome), c.outcome == PellockOutcome::Opened ? 0 : 1);
        // An empty string in braces would make a list of one empty entry, so a case with nothing
        // opened needs a list without entries.
        EXPECT_EQ(platform.opened, c.opened.isEmpty() ? QStringList{} : QStringList{c.opened});
        QStringList lines;
        for (const auto& s : view.shown)
            lines << s.second;
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(view.shown.size(), 2);
        EXPECT_EQ(view.shown[0].first, 0);      // painted before the first wait
        EXPECT_EQ(view.shown[1].first, 250);
        EXPECT_EQ(clock.elapsedMs(), c.endsAtMs);
    }
}

TEST(Pellock, WindowShowsTheStatusLines)
{
    PellockWindow window;
    EXPECT_EQ(window.windowTitle(), "Pellock");
    EXPECT_EQ(window.objectName(), "frmMain");
    test::FakeClock clock;
    FakePlatform platform;
    // No files are set, so the run ends with the text for a missing package.
    platform.facts = linuxFacts(true);
    Run_Pellock(platform, window, clock);
    auto* label = window.findChild<QLabel*>("lblInfo");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "64bit OS found\nUnable to locate 64bit Driver MSI");
    EXPECT_EQ(window.status(), label->text());
}

} // namespace
} // namespace kalvix::pellock
