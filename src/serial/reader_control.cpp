/*
 * Opens, closes and powers the serial reader, and records the port state, the reader flag and the
 * two status panels. Open_Comm_Port picks a device, owns the port object and lends it to the
 * TagLink; Switch_Reader_On and Switch_Reader_Off then drive RTS and DTR on that port according to
 * the reader family. The port's lost signal leads to portLost, which ends a running command as a
 * failure. Free functions at the end list the ports and read a number out of a port name.
 */
#include "serial/reader_control.h"

#include "platform/clock.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/prompt.h"
#include "platform/serialport/qt_serial_byte_port.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/types/reader_family.h"
#include "shell/language_text.h"

#include <cmath>

namespace kalvix::serial {

namespace {

ReaderControl* g_control = nullptr;

// Runs its action when the scope ends, whichever return path it takes.
struct AtScopeEnd {
    std::function<void()> action;
    ~AtScopeEnd() { action(); }
};

} // namespace

PortPanel PortPanel::fromTable(int id, const char* english, const QString& device, const QString& picture)
{
    PortPanel panel;
    panel.picture = picture;
    panel.textId = id;
    panel.english = english;
    panel.device = device;
    panel.text = panel.words();
    return panel;
}

QString PortPanel::words() const
{
    // Id 0 marks a panel with literal text, which is returned without a table lookup.
    if (textId == 0)
        return text;
    const QString words = resourceText(textId, english ? english : "");
    return device.isEmpty() ? words : words.arg(device);
}

ReaderControl::ReaderControl(PortFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](const QString& name) { return std::make_unique<QtSerialBytePort>(name); };
    m_log = [](const QString& line) { logLine(line); };
}

void ReaderControl::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

ReaderControl* readerControl() { return g_control; }
void setReaderControl(ReaderControl* control) { g_control = control; }

ReaderControl::~ReaderControl()
{
    // Another control may have been registered since; its registration must survive.
    if (g_control == this)
        g_control = nullptr;
    // The link may still point at the port, so it must let go before m_port is destroyed.
    setLink(nullptr);
}

void ReaderControl::setLink(TagLink* link)
{
    // The link must not keep a port this control owns once they part.
    if (m_link && m_port && m_link->port() == m_port.get())
        m_link->setPort(nullptr);
    m_link = link;
}

void ReaderControl::setReaderOn(bool on)
{
    // The flag is kept here as well as in the transaction, so it holds while no link is set.
    m_readerOn = on;
    if (m_link)
        m_link->transaction().Reader_On = on;
}

void ReaderControl::setDone()
{
    if (m_link)
        m_link->transaction().Done = true;
}

void ReaderControl::closeIfOpen()
{
    if (m_port && m_port->isOpen())
        m_port->close();
}

bool ReaderControl::driveLine(bool rts, bool high)
{
    // A missing or closed port gives false without a log line; only a line that an open port fails
    // to drive is reported.
    if (!m_port || !m_port->isOpen())
        return false;
    const bool ok = rts ? m_port->setRequestToSend(high) : m_port->setDataTerminalReady(high);
    if (!ok)
        log(QStringLiteral("Reader power line ") + (rts ? QStringLiteral("RTS") : QStringLiteral("DTR"))
                + QStringLiteral(" cannot be driven on ") + m_port->portName() + QStringLiteral(": ")
                + m_port->errorString());
    return ok;
}

void ReaderControl::closePort()
{
    closeIfOpen();
    setReaderOn(false);
}

void ReaderControl::panelsChanged() const
{
    if (m_panelSink)
        m_panelSink(m_panel1, m_panel2);
}

OpenPortOutcome ReaderControl::Open_Comm_Port(int readerFamily, int portNumber, const QString& portName)
{
    const AtScopeEnd notify{[this] { panelsChanged(); }};
    OpenPortOutcome out;
    m_panel1 = PortPanel::fromTable(396, "Port Closed", QString(), QStringLiteral("Port_Closed"));
    // A command under way is marked done and the reader off before its port is closed below.
    setDone();
    setReaderOn(false);
    if (m_port && m_port->isOpen()) {
        // RTS goes low first, since a closed port can no longer drive it.
        m_port->setRequestToSend(false);
        m_port->close();
        appClock().sleepMs(200);
    }
    if (isOneWireReaderCode(readerFamily)) {
        m_state = PortState::OneWire;
        return out;
    }

    m_portNumber = portNumber;
    QString device = portName;
    // Port numbers start at 1 and ttyS names at 0: number 1 means /dev/ttyS0. A given name takes
    // precedence.
    if (device.isEmpty() && portNumber > 0)
        device = QStringLiteral("/dev/ttyS") + QString::number(portNumber - 1);
    m_device = device;
    if (device.isEmpty()) {
        // No port configured: nothing to try, and nothing to tell the user yet.
        closeIfOpen();
        m_state = PortState::NotSet;
        m_panel1 = PortPanel::fromTable(396, "Port Closed", QString(), QStringLiteral("Port_Closed"));
        out.disableReadAndIssue = true;
        return out;
    }
    // The port object is kept when the device is unchanged, so its lost signal stays connected
    // just once. Otherwise the link must drop the old port first, because the assignment destroys
    // it.
    if (!m_port || m_port->portName() != device) {
        if (m_link && m_link->port() == m_port.get())
            m_link->setPort(nullptr);
        m_port = m_factory(device);
        QObject::connect(m_port.get(), &BytePort::lost, m_port.get(), [this] { portLost(); });
    }
    // Up to three tries, each followed by 50 ms, the successful one included.
    for (int attempt = 0; attempt < 3 && !m_port->isOpen(); ++attempt) {
        m_port->open();
        appClock().sleepMs(50);
    }
    if (m_port->isOpen()) {
        m_state = PortState::Open;
        // The status bar names the device: a number means nothing on this system.
        m_panel1 = PortPanel::fromTable(1789, "%1: Open", device, QStringLiteral("Port_Open"));
        log(device + QStringLiteral(" Open"));
        // Bytes that arrived before this point belong to no new command, so they go before the
        // link gets the port.
        m_port->discardInput();
        if (m_link)
            m_link->setPort(m_port.get());
        out.opened = true;
        return out;
    }
    const PortFailure failure = m_port->openFailure();
    // Missing and OpenFailed are kept apart so that the panel below and portProblemText later can
    // give fitting advice.
    m_state = failure == PortFailure::NotFound ? PortState::Missing : PortState::OpenFailed;
    MessageRequest box;
    box.text = resourceText(397, "Open Communication Port ") + device + resourceText(398, " Failed.")
        + QStringLiteral("\n\n") + Port_Failure_Reason(failure, m_port->errorString());
    box.icon = PromptIcon::Information;
    prompts().message(box);
    out.failureShown = true;
    // The status bar keeps saying what is wrong while Read and Issue are off.
    m_panel1 = m_state == PortState::Missing
                   ? PortPanel::fromTable(1794, "%1: Not present", device, QStringLiteral("Port_Closed"))
                   : PortPanel::fromTable(1795, "%1: Could not be opened", device, QStringLiteral("Port_Closed"));
    out.disableReadAndIssue = true;
    out.disableNetworkList = true;
    log(QStringLiteral("Failed to open ") + device + QStringLiteral(" (") + m_port->errorString() + QStringLiteral(")"));
    return out;
}

void ReaderControl::portLost()
{
    // Just the first loss of an open port counts; a repeated signal finds the state changed and
    // does nothing.
    if (m_state != PortState::Open)
        return;
    m_state = PortState::Lost;
    setReaderOn(false);
    // A command under way when the line goes ends as a failure: an empty error text would
    // count as a reply received.
    if (m_link && !m_link->transaction().Done && m_link->transaction().Error_Text.isEmpty())
        m_link->transaction().Error_Text = resourceText(1790, "%1: Connection lost").arg(m_device);
    // Done may be set only after the error text: the test above looks at Done, and with it set
    // first the command would end with an empty error.
    setDone();
    log(QStringLiteral("Serial port lost: ") + m_device + QStringLiteral(" (")
        + (m_port ? m_port->errorString() : QString()) + QStringLiteral(")"));
    m_panel1 = PortPanel::fromTable(1790, "%1: Connection lost", m_device, QStringLiteral("Port_Closed"));
    // Only the first panel changes here, so just the listener is told, not the sink for both
    // panels.
    if (m_panelListener)
        m_panelListener(m_panel1);
}

QString ReaderControl::portProblemText() const
{
    switch (m_state) {
    case PortState::Missing:
        return resourceText(1786, "The serial port %1 is not present. Connect the reader, or choose its port in "
                                  "Options, Device, then press OK.").arg(m_device);
    case PortState::OpenFailed:
        return resourceText(1787, "The serial port %1 could not be opened. Check the port in Options, Device, "
                                  "then press OK.").arg(m_device);
    case PortState::Lost:
        return resourceText(1788, "The connection to the serial port %1 was lost. Reconnect the reader, then "
                                  "press OK in Options, Device to open the port again.").arg(m_device);
    case PortState::NotSet:
    case PortState::Open:
    case PortState::OneWire:
        break;
    }
    // An empty text means there is no port problem to explain.
    return {};
}

QString Port_Failure_Reason(PortFailure failure, const QString& systemText)
{
    switch (failure) {
    case PortFailure::NotFound:
        return portMissingText();
    case PortFailure::PermissionDenied:
        return resourceText(1783, "Permission denied: your user must be a member of the 'dialout' group to use "
                                  "serial ports (sudo adduser $USER dialout, then log out and in again).");
    case PortFailure::Busy:
        return portBusyText();
    case PortFailure::None:
    case PortFailure::Other:
        break;
    }
    // The system's own wording is passed on just where no known cause applies.
    return portSystemErrorText(systemText);
}

void ReaderControl::Switch_Reader_On(int readerFamily)
{
    const AtScopeEnd notify{[this] { panelsChanged(); }};
    if (readerFamily == 1) {
        // Family 1 gets both lines low for 350 ms, then RTS alone high; DTR stays low. The waits
        // run even when the port is closed.
        driveLine(true, false);
        driveLine(false, false);
        appClock().sleepMs(350);
        // The flag follows whether the port is open, not whether the line could be driven;
        // driveLine logs that failure.
        if (portOpen()) {
            driveLine(true, true);
            setReaderOn(true);
            log(QStringLiteral("Reader switched ON"));
        } else {
            setReaderOn(false);
        }
        m_panel2 = QStringLiteral("L");
        appClock().sleepMs(750);
        return;
    }
    if (readerFamily == 5) {
        driveLine(true, true);
        driveLine(false, true);
        appClock().sleepMs(500);
        if (portOpen()) {
            setReaderOn(true);
            log(QStringLiteral("Reader switched ON"));
        } else {
            setReaderOn(false);
        }
        m_panel2 = QStringLiteral("IR");
        appClock().sleepMs(750);
        return;
    }
    if (isOneWireReaderCode(readerFamily)) {
        closeIfOpen();
        setReaderOn(false);
        return;
    }
    if (readerFamily == 18) {
        // Only the text is replaced; the picture already shown is kept.
        m_panel1 = PortPanel{QStringLiteral("QM9000 USB"), m_panel1.picture};
        closeIfOpen();
        setReaderOn(false);
        return;
    }
    MessageRequest box;
    box.text = Language_Text_Or("MESSAGES", "UNKNOWN_READER_TYPE", "Unknown reader type set");
    box.icon = PromptIcon::Exclamation;
    prompts().message(box);
}

bool ReaderControl::Tag_Reader_On(int readerFamily)
{
    Switch_Reader_On(readerFamily);
    return true;
}

void ReaderControl::Switch_Reader_Off(int readerFamily)
{
    const AtScopeEnd notify{[this] { panelsChanged(); }};
    // Families 1 and 3 lose only RTS; DTR is left as it was and the port is not closed here.
    if (readerFamily == 1 || readerFamily == 3) {
        appClock().sleepMs(100);
        driveLine(true, false);
        m_panel2 = QStringLiteral("L");
        if (m_mk3LineKeeper)
            m_mk3LineKeeper();
    } else if ((readerFamily >= 5 && readerFamily <= 10) || (readerFamily >= 14 && readerFamily <= 17)) {
        appClock().sleepMs(100);
        driveLine(true, false);
        driveLine(false, false);
        m_panel2.clear();
    } else if (isOneWireReaderCode(readerFamily)) {
        closeIfOpen();
        onewire::programLogger().closeSession();
        m_panel2.clear();
        m_panel1 = {QString(), QStringLiteral("Port_Closed")};
    } else if (readerFamily == 18) {
        closeIfOpen();
        m_panel1 = {QStringLiteral("QM9000 USB"), QStringLiteral("USB")};
    }
    // Reached by unknown codes too, so the reader counts as off whatever the family.
    setReaderOn(false);
    log(QStringLiteral("Turn Reader OFF"));
}

qint16 Port_Number_From_Name(const QString& name)
{
    // Cuts characters from the left until the rest reads as a number, so the longest numeric tail
    // wins: ttyS12 gives 12, not 2. A name without one gives 0.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QString tail = name.mid(i).trimmed();
        if (tail.isEmpty())
            continue;
        bool ok = false;
        const double v = tail.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            continue;
        const double r = std::nearbyint(v);
        // Tested before the cast, as an out-of-range double has no defined conversion; 40000 gives
        // 0.
        if (r < -32768.0 || r > 32767.0)
            return 0;
        return qint16(r);
    }
    return 0;
}

QList<SerialPortItem> Find_Serial_Ports(const QList<SerialPortEntry>& ports, PortPanel* panel)
{
    logLine(QStringLiteral("Find Serial Ports"));
    QList<SerialPortItem> items;
    // The list begins with this entry, number 0, even when no port is found.
    items.append({resourceText(212, "Not Set"), QString(), 0});
    logLine(QStringLiteral("Serial Port Count = ") + QString::number(ports.size()));
    if (ports.isEmpty()) {
        logLine(QStringLiteral("No Serial Ports  Available"));
        if (panel)
            *panel = PortPanel::fromTable(1083, "Port Closed", QString(), QStringLiteral("Port_Closed"));
        return items;
    }
    int number = 0;
    for (const SerialPortEntry& p : ports) {
        if (p.systemLocation.isEmpty())
            continue;
        // Numbers count the entries that have a location, in list order, and do not come from the
        // name: ttyUSB0 listed second gets 2.
        ++number;
        const QString prefix = p.usbAdapter ? QStringLiteral("USB Adapter: ") : QString();
        logLine(p.name + QStringLiteral(" Exists,  ") + p.systemLocation + QStringLiteral("---") + p.name);
        items.append({prefix + p.systemLocation, p.systemLocation, number});
    }
    return items;
}

QList<SerialPortItem> Find_Serial_Ports(PortPanel* panel) { return Find_Serial_Ports(availableSerialPorts(), panel); }

} // namespace kalvix::serial
