/*
 * Checks how ReaderControl opens a port, hands it to the link, switches the reader's power lines
 * and reports failures. A factory gives the control a RecordingPort in place of a real device, so
 * a test decides beforehand how the port behaves and afterwards reads what was done to it. Waits
 * run on a FakeClock, which lets the tests compare exact milliseconds, while ScriptedPrompts
 * collects the messages a user would see. Results show up in several places that must agree: the
 * outcome of the open, the port state, the two panels and the link's transaction.
 */
#include "platform/system_error_text.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/system_error_words.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// A port that records what is done to it.
class RecordingPort final : public BytePort {
public:
    explicit RecordingPort(QString name) : m_name(std::move(name)) {}
    QString portName() const override { return m_name; }
    bool open() override
    {
        // Counted before the failure check, so that failed attempts show up in the count too.
        ++openAttempts;
        if (failOpen)
            return false;
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    qint64 write(const QByteArray& b) override { return b.size(); }
    QByteArray readAll() override { return {}; }
    void discardInput() override {}
    bool setRequestToSend(bool high) override
    {
        // A closed port, or one without control lines, refuses and leaves the recorded level as it
        // was.
        if (!linesWork || !m_open)
            return false;
        rts = high;
        return true;
    }
    bool setDataTerminalReady(bool high) override
    {
        if (!linesWork || !m_open)
            return false;
        dtr = high;
        return true;
    }
    QString errorString() const override { return error; }
    PortFailure openFailure() const override { return failure; }
    // Acts as an unplugged adapter. The port is marked closed before the signal goes out, so a
    // receiver that asks isOpen already gets false.
    void pullOut()
    {
        m_open = false;
        emit lost();
    }

    int openAttempts = 0;
    QString error = qt_error_string(ENOTTY);
    bool failOpen = false;
    PortFailure failure = PortFailure::Busy;
    bool linesWork = true;
    bool rts = false;
    bool dtr = false;

private:
    QString m_name;
    bool m_open = false;
};

class ReaderFixture {
public:
    // The factory copies failOpen, error, failure and linesWork into the port at the moment the
    // control asks for one. A test must therefore set them before Open_Comm_Port; a later change
    // does not reach a port that already exists.
    ReaderFixture()
        : control([this](const QString& name) {
              auto p = std::make_unique<RecordingPort>(name);
              p->failOpen = failOpen;
              p->error = error;
              p->failure = failure;
              p->linesWork = linesWork;
              last = p.get();
              opened.append(name);
              return p;
          })
    {
        control.setLink(&link);
        control.setLogSink([this](const QString& line) { logLines.append(line); });
    }
    QString logText() const { return logLines.join(QLatin1Char('\n')); }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    TagLink link;
    bool failOpen = false;
    QString error = qt_error_string(ENOTTY);
    PortFailure failure = PortFailure::Busy;
    bool linesWork = true;
    // Not owned: the unique_ptr goes to the control, so this pointer is good only while the
    // control keeps that port. It stays null until a port has been asked for.
    RecordingPort* last = nullptr;
    QStringList opened;
    QStringList logLines;
    // Declared last because its factory uses the members above. It is also destroyed first, while
    // the link and the log list still exist.
    ReaderControl control;
};

TEST(ReaderControl, NoPortConfiguredIsQuiet)
{
    ReaderFixture f;
    // An empty name means that no port is set, which is not an error: reading and issuing are
    // disabled, but no port is created, no message appears and the network list stays available.
    const OpenPortOutcome out = f.control.Open_Comm_Port(5, 0, QString());
    EXPECT_FALSE(out.opened);
    EXPECT_FALSE(out.failureShown);
    EXPECT_TRUE(out.disableReadAndIssue);
    EXPECT_FALSE(out.disableNetworkList);
    EXPECT_EQ(f.control.panel1(), (PortPanel{QStringLiteral("Port Closed"), QStringLiteral("Port_Closed")}));
    EXPECT_TRUE(f.prompts.messages().isEmpty());
    EXPECT_TRUE(f.opened.isEmpty());
}

TEST(ReaderControl, PortInUseIsTriedThreeTimesThenReported)
{
    ReaderFixture f;
    f.failOpen = true;
    const qint64 start = f.clock.elapsedMs();
    const OpenPortOutcome out = f.control.Open_Comm_Port(1, 3, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(out.opened);
    EXPECT_TRUE(out.failureShown);
    EXPECT_TRUE(out.disableReadAndIssue);
    EXPECT_TRUE(out.disableNetworkList);
    ASSERT_NE(f.last, nullptr);
    // The three attempts are made on one port object, as the factory was asked for a single name.
    // Each costs 50 ms, hence the 150 ms checked next.
    EXPECT_EQ(f.last->openAttempts, 3);
    EXPECT_EQ(f.clock.elapsedMs() - start, 150);
    EXPECT_EQ(f.prompts.messageTexts(),
              QStringList{QStringLiteral("Open Communication Port /dev/ttyUSB0 Failed.\n\n"
                                         "The device is busy: another program is using it.")});
    EXPECT_EQ(f.control.portState(), PortState::OpenFailed);
    // Only the port asked for.
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("/dev/ttyUSB0")});
}

TEST(ReaderControl, OpenPortIsGivenToTheLink)
{
    ReaderFixture f;
    const OpenPortOutcome out = f.control.Open_Comm_Port(5, 3, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(out.opened);
    EXPECT_EQ(f.control.panel1(), (PortPanel{QStringLiteral("/dev/ttyUSB0: Open"), QStringLiteral("Port_Open")}));
    EXPECT_TRUE(f.control.portProblemText().isEmpty());
    // Link and control must hold the same port object, otherwise commands would go to a port the
    // control no longer manages.
    EXPECT_EQ(f.link.port(), f.control.port());
    EXPECT_TRUE(f.link.transaction().Done);
    EXPECT_TRUE(f.logText().contains(QStringLiteral("/dev/ttyUSB0 Open")));
    // Reopening closes first and waits 0.2 s before the new attempt.
    const qint64 start = f.clock.elapsedMs();
    EXPECT_TRUE(f.control.Open_Comm_Port(5, 3, QStringLiteral("/dev/ttyUSB0")).opened);
    // 200 ms after the close and 50 ms for the one attempt that succeeds.
    EXPECT_EQ(f.clock.elapsedMs() - start, 200 + 50);
}

TEST(ReaderControl, FailedOpenNamesTheDeviceAndTheReasonAndReadSaysWhatIsWrong)
{
    struct Case {
        PortFailure failure;
        const char* reason;
        PortState state;
        const char* readSays;
    };
    const Case cases[] = {
        {PortFailure::NotFound, "does not exist", PortState::Missing, "is not present"},
        {PortFailure::PermissionDenied, "'dialout' group", PortState::OpenFailed, "could not be opened"},
        {PortFailure::Busy, "busy", PortState::OpenFailed, "could not be opened"},
        {PortFailure::Other, "not a serial port", PortState::OpenFailed, "could not be opened"},
    };
    // The kind of failure picks the wording, and only a device that is not found gives the state
    // Missing. For Other the port's error text decides; the fixture's default, ENOTTY, leads to
    // "not a serial port".
    for (const Case& c : cases) {
        ReaderFixture f;
        f.failOpen = true;
        f.failure = c.failure;
        f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyACM3"));
        ASSERT_EQ(f.prompts.messages().size(), 1);
        const QString shown = f.prompts.messages()[0].text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Open Communication Port /dev/ttyACM3 Failed."))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.reason))) << shown.toStdString();
        EXPECT_EQ(f.control.portState(), c.state);
        EXPECT_TRUE(f.control.portProblemText().contains(QLatin1String(c.readSays)));
        EXPECT_TRUE(f.control.portProblemText().contains(QStringLiteral("/dev/ttyACM3")));
    }
    // No port configured: Read keeps its own "Port not set".
    ReaderFixture none;
    none.control.Open_Comm_Port(5, 0, QString());
    EXPECT_TRUE(none.control.portProblemText().isEmpty());
}

// The system's reason, which Qt gives as the system's text of the errno (in the desktop's
// language), in the program's words where the program knows the error; any other reason as the
// system's own, named as such.
TEST(ReaderControl, TheSystemsReasonForAPortIsSaidInTheProgramsWords)
{
    const struct {
        QString error;
        const char* reason;
    } cases[] = {
        {qt_error_string(ENOTTY), "The device is not a serial port, or does not take a reader's settings"},
        {qt_error_string(EINVAL), "The device is not a serial port, or does not take a reader's settings"},
        {qt_error_string(EIO), "The port does not answer: there may be no serial port behind this name"},
        {qt_error_string(ENXIO), "The device does not exist: the adapter may be unplugged"},
        {qt_error_string(EBUSY), "The device is busy: another program is using it."},
        {qt_error_string(EACCES), "You have no access to this file or folder."},
        {qt_error_string(EPROTO), "The system reports: "},
        // Qt's own words of a failure it met itself.
        {QStringLiteral("Unknown error"), "The system reports: Unknown error"},
    };
    // Installs the program's wording for system errors. The setting is global and not part of the
    // fixture, so it is taken out again at the end to keep it from other tests.
    setSystemErrorWords(&System_Error_Words);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        ReaderFixture f;
        f.failOpen = true;
        // Other makes the control go by the error text; the other kinds are worded without it.
        f.failure = PortFailure::Other;
        f.error = c.error;
        f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyS3"));
        ASSERT_EQ(f.prompts.messages().size(), 1);
        // The message must begin with the program's reason straight after the heading. The
        // system's own text may appear only behind "The system reports", as with EPROTO, for which
        // the program has no words.
        const QString shown = f.prompts.messages()[0].text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Open Communication Port /dev/ttyS3 Failed.\n\n") + QLatin1String(c.reason)))
            << shown.toStdString();
        // The system's own text only where the program has no words of its own.
        EXPECT_EQ(shown.contains(c.error), QByteArray(c.reason).startsWith("The system reports")) << shown.toStdString();
    }
    setSystemErrorWords({});
}

TEST(ReaderControl, APortThatGoesAwayIsShownLost)
{
    ReaderFixture f;
    QList<PortPanel> panels;
    // The listener is set before the port is opened, yet one panel is expected at the end: opening
    // and switching on do not call it, only the loss does.
    f.control.setPanelListener([&](const PortPanel& p) { panels << p; });
    ASSERT_TRUE(f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyUSB0")).opened);
    f.control.Switch_Reader_On(5);
    ASSERT_TRUE(f.control.readerOn());
    f.last->pullOut();
    EXPECT_FALSE(f.control.portOpen());
    // Losing the port also counts as switching the reader off, since its power came through the
    // port's lines.
    EXPECT_FALSE(f.control.readerOn());
    EXPECT_EQ(f.control.portState(), PortState::Lost);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0], (PortPanel{QStringLiteral("/dev/ttyUSB0: Connection lost"), QStringLiteral("Port_Closed")}));
    EXPECT_TRUE(f.control.portProblemText().contains(QStringLiteral("was lost")));
    // Opened again once it is back.
    EXPECT_TRUE(f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyUSB0")).opened);
    EXPECT_EQ(f.control.portState(), PortState::Open);
}

TEST(ReaderControl, ACommandUnderWayWhenThePortGoesEndsAsAFailure)
{
    ReaderFixture f;
    ASSERT_TRUE(f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyUSB0")).opened);
    // Puts the link in the state of a command still waiting for its reply. The loss has to set
    // Done, or a caller waiting for it would go on waiting, and it leaves the panel's text as the
    // error.
    f.link.transaction().Done = false;
    f.link.transaction().Error_Text.clear();
    f.last->pullOut();
    EXPECT_TRUE(f.link.transaction().Done);
    EXPECT_EQ(f.link.transaction().Error_Text, QStringLiteral("/dev/ttyUSB0: Connection lost"));

    // Lost while idle: the last transaction's result stands.
    ReaderFixture idle;
    ASSERT_TRUE(idle.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/ttyUSB0")).opened);
    // With Done already set there is no command to fail, so the loss must not write an error over
    // a finished result.
    idle.link.transaction().Done = true;
    idle.link.transaction().Error_Text.clear();
    idle.last->pullOut();
    EXPECT_TRUE(idle.link.transaction().Error_Text.isEmpty());
}

TEST(ReaderControl, ReaderPowerLinesByFamily)
{
    struct Case {
        int family;
        bool rts;
        bool dtr;
        const char* panel;
        qint64 settleMs;
    } cases[] = {{1, true, false, "L", 350 + 750}, {5, true, true, "IR", 500 + 750}};
    // Family 1 is powered by RTS alone and settles in 350 + 750 = 1100 ms; family 5 needs RTS and
    // DTR and takes 500 + 750 = 1250 ms. The clock is read after the open, so the time spent there
    // does not count.
    for (const Case& c : cases) {
        ReaderFixture f;
        ASSERT_TRUE(f.control.Open_Comm_Port(c.family, 1, QStringLiteral("/dev/ttyS0")).opened);
        const qint64 start = f.clock.elapsedMs();
        EXPECT_TRUE(f.control.Tag_Reader_On(c.family));
        EXPECT_EQ(f.clock.elapsedMs() - start, c.settleMs) << c.family;
        EXPECT_EQ(f.last->rts, c.rts) << c.family;
        EXPECT_EQ(f.last->dtr, c.dtr) << c.family;
        EXPECT_TRUE(f.control.readerOn());
        // The link's transaction keeps its own copy of the reader state, which has to follow the
        // control at both switches.
        EXPECT_TRUE(f.link.transaction().Reader_On);
        EXPECT_EQ(f.control.panel2(), QString::fromLatin1(c.panel));
        f.control.Switch_Reader_Off(c.family);
        EXPECT_FALSE(f.last->rts);
        EXPECT_FALSE(f.last->dtr);
        EXPECT_FALSE(f.link.transaction().Reader_On);
        // Switching off clears the second panel for family 5, but the "L" of family 1 stays.
        EXPECT_EQ(f.control.panel2(), QString::fromLatin1(c.family == 1 ? "L" : ""));
    }
}

TEST(ReaderControl, ClosedPortLeavesTheReaderOff)
{
    ReaderFixture f;
    // No port was opened before this call. The reader stays off, but the panel still shows the
    // family's letter, so panel2 alone does not tell whether the reader has power.
    f.control.Switch_Reader_On(1);
    EXPECT_FALSE(f.control.readerOn());
    EXPECT_EQ(f.control.panel2(), QStringLiteral("L"));
}

TEST(ReaderControl, PortWithoutControlLinesIsLoggedAndTheSwitchGoesOn)
{
    ReaderFixture f;
    f.linesWork = false;
    ASSERT_TRUE(f.control.Open_Comm_Port(5, 0, QStringLiteral("/dev/pts/7")).opened);
    f.control.Switch_Reader_On(5);
    // Lines that cannot be driven do not stop the switch: the reader counts as on, and the failure
    // goes to the log without a message to the user.
    EXPECT_TRUE(f.control.readerOn());
    EXPECT_TRUE(f.logText().contains(QStringLiteral("cannot be driven on /dev/pts/7")));
    EXPECT_TRUE(f.prompts.messages().isEmpty());
}

TEST(ReaderControl, OtherFamilies)
{
    ReaderFixture f;
    ASSERT_TRUE(f.control.Open_Comm_Port(5, 1, QStringLiteral("/dev/ttyS0")).opened);
    // Family 11 does not use the serial port, so switching to it closes the one that is open.
    f.control.Switch_Reader_On(11);
    EXPECT_FALSE(f.control.portOpen());
    // Family 4 is not known to the control and brings up a message. It is the only one expected,
    // so the switch to family 11 before it must have been silent.
    f.control.Switch_Reader_On(4);
    EXPECT_EQ(f.prompts.messageTexts(), QStringList{QStringLiteral("Unknown reader type set")});
    // For family 18 even switching off sets the first panel, which then names the USB device
    // instead of a serial port.
    f.control.Switch_Reader_Off(18);
    EXPECT_EQ(f.control.panel1(), (PortPanel{QStringLiteral("QM9000 USB"), QStringLiteral("USB")}));
    // The 1-Wire families need no serial port at all.
    ReaderFixture g;
    EXPECT_FALSE(g.control.Open_Comm_Port(11, 3, QStringLiteral("/dev/ttyS2")).opened);
    EXPECT_TRUE(g.opened.isEmpty());
}

TEST(ReaderControl, PortNumberFromName)
{
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"COM12", 12}, {"COM1", 1}, {"ttyUSB0", 0}, {"COM", 0}, {"", 0}, {"COM 7", 7}, {"port3x", 0}};
    // Only a name made of COM and a number gives that number, with a blank allowed between them.
    // The digit in "ttyUSB0" or "port3x" is not used, and 0 stands for no number.
    for (const Case& c : cases)
        EXPECT_EQ(Port_Number_From_Name(QString::fromLatin1(c.name)), c.number) << c.name;
}

TEST(ReaderControl, SerialPortList)
{
    test::FakeClock clock;
    PortPanel panel;
    // Even with no ports the list has one item, "Not Set", so that there is something to choose.
    // The panel is filled in through the pointer.
    const QList<SerialPortItem> none = Find_Serial_Ports(QList<SerialPortEntry>{}, &panel);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].text, QStringLiteral("Not Set"));
    EXPECT_EQ(panel.text, QStringLiteral("Port Closed"));

    QList<SerialPortEntry> ports;
    ports.append({QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), {}, {}, false});
    ports.append({QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), {}, QStringLiteral("FTDI"), true});
    // The panel may be null when the caller wants only the list.
    const QList<SerialPortItem> items = Find_Serial_Ports(ports, nullptr);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].text, QStringLiteral("/dev/ttyS0"));
    // The number is the place in the list, not the digit in the name: ttyS0 gets 1 and ttyUSB0
    // gets 2, because "Not Set" takes place 0.
    EXPECT_EQ(items[1].number, 1);
    // The last field of the entry marks a USB adapter. It changes only the text shown; portName
    // keeps the plain device path, which is what opening the port needs.
    EXPECT_EQ(items[2].text, QStringLiteral("USB Adapter: /dev/ttyUSB0"));
    EXPECT_EQ(items[2].portName, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(items[2].number, 2);
}

} // namespace
