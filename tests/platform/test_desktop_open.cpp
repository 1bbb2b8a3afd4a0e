// "Open with the desktop": the desktop is asked first which application opens a target, so a
// desktop with none is told at once and nothing is started.
#include "platform/desktop/desktop_open.h"

#include "support/fake_desktop.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kalvix;
using namespace kalvix::desktop;

namespace {

// Each row starts from a fresh FakeDesktop, changes only what it needs and states the answer
// findHandler must give. Found takes a whole chain: a default for the type, an installed entry
// behind it, a program that is there and, for a terminal application, a terminal to run it in. The
// None rows each leave out one link.
TEST(DesktopOpen, TheDesktopsApplicationMustBeSetUpAndAbleToRun)
{
    const QUrl pdf = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    const QUrl web(QStringLiteral("https://example.com/help"));
    const struct {
        const char* what;
        std::function<void(test::FakeDesktop&)> setUp;
        QUrl url;
        // None and Unknown are kept apart because openWithDesktop treats them differently: it
        // refuses on None but goes ahead on Unknown.
        HandlerAnswer answer;
    } cases[] = {
        {"a viewer set up for the type", [](test::FakeDesktop& d) {
             d.application(QStringLiteral("application/pdf"), QStringLiteral("viewer.desktop"), QStringLiteral("viewer"));
         }, pdf, HandlerAnswer::Found},
        {"nothing set up for the type", [](test::FakeDesktop&) {}, pdf, HandlerAnswer::None},
        {"an entry that is not installed", [](test::FakeDesktop& d) {
             // Only the default is named here; no entry of that name is written, so the chain
             // breaks at its second link.
             d.defaultFor(QStringLiteral("application/pdf"), QStringLiteral("gone.desktop"));
         }, pdf, HandlerAnswer::None},
        {"an entry whose program is not there", [](test::FakeDesktop& d) {
             d.defaultFor(QStringLiteral("application/pdf"), QStringLiteral("viewer.desktop"));
             // The entry exists, but without a programThere call its program does not, and an
             // installed entry alone is not enough.
             d.entry(QStringLiteral("viewer.desktop"), QStringLiteral("viewer"));
         }, pdf, HandlerAnswer::None},
        {"an editor in a terminal, without a terminal program", [](test::FakeDesktop& d) {
             // The last argument marks the application as one that runs in a terminal. The same
             // set-up gives Found in the next row, where only a terminal is added.
             d.application(QStringLiteral("application/pdf"), QStringLiteral("vim.desktop"), QStringLiteral("vim"), true);
         }, pdf, HandlerAnswer::None},
        {"an editor in a terminal, with one", [](test::FakeDesktop& d) {
             d.application(QStringLiteral("application/pdf"), QStringLiteral("vim.desktop"), QStringLiteral("vim"), true);
             d.programThere(QStringLiteral("x-terminal-emulator"));
         }, pdf, HandlerAnswer::Found},
        {"an editor in a terminal, with only a desktop's own terminal", [](test::FakeDesktop& d) {
             d.application(QStringLiteral("application/pdf"), QStringLiteral("vim.desktop"), QStringLiteral("vim"), true);
             d.programThere(QStringLiteral("konsole"));
         }, pdf, HandlerAnswer::Found},
        {"an editor in a terminal, $TERMINAL naming one that is not there", [](test::FakeDesktop& d) {
             d.application(QStringLiteral("application/pdf"), QStringLiteral("vim.desktop"), QStringLiteral("vim"), true);
             // The value carries an argument after the program name, so the check has to look for
             // gone-term and not for the whole string.
             qputenv("TERMINAL", "gone-term -e");
         }, pdf, HandlerAnswer::None},
        {"an entry in a vendor's folder", [](test::FakeDesktop& d) {
             d.defaultFor(QStringLiteral("application/pdf"), QStringLiteral("kde4-viewer.desktop"));
             // A dash in a desktop file's id can stand for a folder: kde4-viewer.desktop is looked
             // up as kde4/viewer.desktop.
             d.entry(QStringLiteral("kde4/viewer.desktop"), QStringLiteral("viewer"));
             d.programThere(QStringLiteral("viewer"));
         }, pdf, HandlerAnswer::Found},
        {"a web address without a default, no browser", [](test::FakeDesktop&) {}, web, HandlerAnswer::None},
        {"a web address without a default, a browser", [](test::FakeDesktop& d) {
             // Nothing is registered for https here; a browser under the general name
             // x-www-browser is enough for a web address.
             d.programThere(QStringLiteral("x-www-browser"));
         }, web, HandlerAnswer::Found},
        {"a desktop that cannot be asked", [](test::FakeDesktop& d) {
             // Without xdg-mime the question cannot be put at all, which must not be mistaken for
             // a desktop that answered with no application.
             QFile::remove(d.bin() + QStringLiteral("/xdg-mime"));
         }, pdf, HandlerAnswer::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeDesktop desktop;
        // The file type is known in every row, so a None for the PDF comes from the missing
        // application and not from an unrecognised file.
        desktop.fileType(QStringLiteral("application/pdf"));
        c.setUp(desktop);
        const Handler h = findHandler(c.url);
        EXPECT_EQ(h.answer, c.answer);
        // The type is filled in for None as well as Found. A local file is asked about by its
        // content type, a web address by its scheme, as x-scheme-handler/https.
        if (c.answer != HandlerAnswer::Unknown) {
            EXPECT_EQ(h.mimeType, c.url.isLocalFile() ? QStringLiteral("application/pdf") : QStringLiteral("x-scheme-handler/https"));
        }
    }
}

// Programs are added from the least to the most preferred and none is taken away, so each step
// shows the newcomer winning over all those before it. Adding them in the opposite order would
// prove nothing about precedence.
TEST(DesktopOpen, TheTerminalIsTheChosenOneThenDebiansThenADesktopsOwn)
{
    test::FakeDesktop desktop;
    EXPECT_EQ(terminalProgram(), QString());
    desktop.programThere(QStringLiteral("xterm"));
    EXPECT_EQ(terminalProgram(), QStringLiteral("xterm"));
    desktop.programThere(QStringLiteral("gnome-terminal"));
    EXPECT_EQ(terminalProgram(), QStringLiteral("gnome-terminal"));
    desktop.programThere(QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(terminalProgram(), QStringLiteral("x-terminal-emulator"));
    desktop.programThere(QStringLiteral("myterm"));
    // Only the first word names the program; the arguments after it are not part of the result.
    qputenv("TERMINAL", "myterm --title x");
    EXPECT_EQ(terminalProgram(), QStringLiteral("myterm"));
}

// A desktop that does not answer within the deadline leaves the question open: the open goes
// on as before rather than refusing what might work, and the whole open keeps to the deadline.
TEST(DesktopOpen, ADesktopThatDoesNotAnswerIsNotWaitedForPastTheDeadline)
{
    test::FakeDesktop desktop;
    // Here xdg-mime is present but gives no answer, unlike the row above that removes it; both
    // must end in Unknown.
    desktop.silentXdgMime();
    const QUrl pdf = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    EXPECT_EQ(findHandler(pdf, QDeadlineTimer(300)).answer, HandlerAnswer::Unknown);

    QElapsedTimer took;
    took.start();
    Handler checked;
    // Unknown still leads to an attempt, hence Opened; the handler passed in receives what the
    // check found, so a caller can tell the two cases apart.
    EXPECT_EQ(openWithDesktop(pdf, {}, &checked, QDeadlineTimer(400)), OpenResult::Opened);
    EXPECT_EQ(checked.answer, HandlerAnswer::Unknown);
    // The deadline, and the moment killing the silent question takes; never the 1.5 s given to
    // xdg-open when there is time left.
    EXPECT_LT(took.elapsed(), 1400);
}

// While the desktop is asked, the window thread goes on with its events: the windows repaint,
// timers run. Nothing the user does reaches them until the answer is in.
TEST(DesktopOpen, TheWindowsGoOnWhileTheDesktopIsAsked)
{
    test::FakeDesktop desktop;
    desktop.fileType(QStringLiteral("application/pdf"));
    desktop.application(QStringLiteral("application/pdf"), QStringLiteral("viewer.desktop"), QStringLiteral("viewer"));
    // The delay has to be long against the 50 ms tick below, or too few ticks would fit into the
    // wait to tell a running event loop from a blocked one.
    desktop.slowXdgMime("0.4");
    bool opening = false;
    int ticksWhileOpening = 0;
    QTimer tick;
    // Ticks count only between the two assignments to opening, so events handled outside the call
    // cannot make the test pass.
    QObject::connect(&tick, &QTimer::timeout, [&] { ticksWhileOpening += opening ? 1 : 0; });
    tick.start(50);
    opening = true;
    EXPECT_EQ(openWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))), OpenResult::Opened);
    opening = false;
    // About eight ticks fit into 0.4 s; asking for four leaves room for a busy machine. A wait
    // that blocked the thread would leave the count at 0.
    EXPECT_GE(ticksWhileOpening, 4);
    // The target arrives once, and as a plain path rather than a file URL.
    EXPECT_EQ(desktop.openedTargets(), QStringList{QStringLiteral("/tmp/report.pdf")});
}

TEST(DesktopOpen, NothingIsStartedWhenTheDesktopHasNoApplication)
{
    test::FakeDesktop desktop;
    desktop.fileType(QStringLiteral("application/pdf"));
    const QUrl pdf = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    Handler checked;
    EXPECT_EQ(openWithDesktop(pdf, {}, &checked), OpenResult::NoHandler);
    // The type is reported even when the open is refused, so the caller can say what kind of file
    // has no application.
    EXPECT_EQ(checked.mimeType, QStringLiteral("application/pdf"));
    EXPECT_TRUE(desktop.openedTargets().isEmpty());

    desktop.application(QStringLiteral("application/pdf"), QStringLiteral("viewer.desktop"), QStringLiteral("viewer"));
    // The same desktop, now with a viewer: the open succeeds, so the earlier refusal was due to
    // the missing application and was not remembered.
    EXPECT_EQ(openWithDesktop(pdf), OpenResult::Opened);
    EXPECT_EQ(desktop.openedTargets(), QStringList{QStringLiteral("/tmp/report.pdf")});
}

} // namespace
