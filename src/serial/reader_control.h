#pragma once

#include "platform/serialport/byte_port.h"
#include "platform/serialport/serial_port_list.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The serial port of the program and the power of the reader that hangs on it. A reader
// takes its power from the port's control lines: the QM46x reader from RTS, the QM34x/QM35x
// reader from RTS and DTR. Every settle wait goes through appClock().
namespace kalvix::serial {

class TagLink;

// What the main window's first status-bar panel shows.
struct PortPanel {
    QString text;
    QString picture;   // "Port_Open", "Port_Closed", "USB" or empty
    // Where the text is a string-table text (with the device it names, if any): its id and
    // English, so that words() writes it again in the language of the moment.
    int textId = 0;
    const char* english = nullptr;
    QString device;

    // A string-table text, "%1" standing for the device where one is given.
    static PortPanel fromTable(int id, const char* english, const QString& device, const QString& picture);
    QString words() const;
    bool operator==(const PortPanel& other) const { return text == other.text && picture == other.picture; }
};

struct OpenPortOutcome {
    bool opened = false;
    bool failureShown = false;        // the "Open Communication Port n Failed." box was shown
    bool disableReadAndIssue = false; // toolbar buttons Read Tag and Issue Tag
    bool disableNetworkList = false;  // toolbar button of the network list
};

// One entry of the options dialog's port list.
struct SerialPortItem {
    QString text;       // "Not Set", or the port as the user sees it
    QString portName;   // device path ("" for "Not Set")
    int number = 0;     // the number kept in the settings (0 = "Not Set")
};

// What became of the configured port, for the messages of Read and Issue.
enum class PortState {
    NotSet,        // no port configured
    Open,
    Missing,       // the device does not exist
    OpenFailed,    // it exists but could not be opened (permission, busy, ...)
    Lost,          // it was open and went away
    OneWire,       // a 1-Wire or network family: no serial port of ours
};

class ReaderControl {
public:
    using PortFactory = std::function<std::unique_ptr<BytePort>(const QString& portName)>;

    // factory makes the port for a device path; the default opens real serial devices.
    explicit ReaderControl(PortFactory factory = {});
    ~ReaderControl();

    // The link whose transaction flags (Done, Reader_On) this control keeps, and which is
    // pointed at the port once it is open. The link may be destroyed before or after this
    // control: each lets go of the other.
    void setLink(TagLink* link);
    // Told after every open, switch on and switch off, so the main window's status bar shows
    // panel 1 (port or adapter) and panel 2 (the reader letter) as they are.
    void setPanelSink(std::function<void(const PortPanel& panel1, const QString& panel2)> sink)
    {
        m_panelSink = std::move(sink);
    }
    // Where the diagnostic lines go (the program's log by default).
    void setLogSink(std::function<void(const QString&)> sink) { m_log = std::move(sink); }

    // Closes the port if open and opens the configured one: portName is the device path;
    // when it is empty, a port number above 0 stands for /dev/ttyS<number - 1>. Never opens
    // another port than the one asked for.
    OpenPortOutcome Open_Comm_Port(int readerFamily, int portNumber, const QString& portName);

    // Powers the reader of the reader family (1 QM46x, 5 QM34x/QM35x, 1-Wire and network
    // codes close the serial port). A port that cannot drive its control lines (a
    // pseudo-terminal) is noted in the log and the switch goes on.
    void Switch_Reader_On(int readerFamily);
    // Switch_Reader_On, then true in every case.
    bool Tag_Reader_On(int readerFamily);
    void Switch_Reader_Off(int readerFamily);

    // Closes the port (program shutdown).
    void closePort();

    BytePort* port() const { return m_port.get(); }
    bool portOpen() const { return m_port && m_port->isOpen(); }
    bool readerOn() const { return m_readerOn; }
    const PortPanel& panel1() const { return m_panel1; }
    const QString& panel2() const { return m_panel2; }
    PortState portState() const { return m_state; }
    // The device last asked for ("/dev/ttyUSB0"); empty when none.
    const QString& deviceName() const { return m_device; }
    // What Read and Issue tell the user when the port is not open: what is wrong and what to
    // do. Empty when the port is open or none is configured.
    QString portProblemText() const;
    // Called with the first status panel whenever it changes outside Open_Comm_Port (the port
    // lost while open).
    void setPanelListener(std::function<void(const PortPanel&)> listener) { m_panelListener = std::move(listener); }
    // The QM46x reader also carries Mk3 tags, reached through the tag's own port: switching the
    // reader off calls this, which powers the tag's line when that port is open.
    void setMk3LineKeeper(std::function<void()> keeper) { m_mk3LineKeeper = std::move(keeper); }

private:
    void setReaderOn(bool on);
    void setDone();
    void closeIfOpen();
    bool driveLine(bool rts, bool high);
    void log(const QString& line) const;
    void portLost();
    void panelsChanged() const;

    PortFactory m_factory;
    std::function<void(const QString&)> m_log;
    std::function<void(const PortPanel&, const QString&)> m_panelSink;
    std::unique_ptr<BytePort> m_port;
    QPointer<TagLink> m_link;
    bool m_readerOn = false;
    int m_portNumber = 0;
    PortPanel m_panel1;
    QString m_panel2;
    PortState m_state = PortState::NotSet;
    QString m_device;
    std::function<void(const PortPanel&)> m_panelListener;
    std::function<void()> m_mk3LineKeeper;
};

// The system's reason for a failed open as the user reads it, with what to do about it.
QString Port_Failure_Reason(PortFailure failure, const QString& systemText);

// The program's port and reader control (nullptr until the shell installs one); the caller
// keeps ownership.
ReaderControl* readerControl();
void setReaderControl(ReaderControl* control);

// The number at the end of a port name: for each start position from the first character,
// the first tail that reads as a number (COM12 gives 12); 0 when no tail is numeric.
qint16 Port_Number_From_Name(const QString& name);

// The options dialog's port list: "Not Set", then one item per serial device, "USB Adapter: "
// in front of an FTDI adapter. Items are numbered from 1 in list order. panel receives the
// status-bar text when no port exists.
QList<SerialPortItem> Find_Serial_Ports(const QList<SerialPortEntry>& ports, PortPanel* panel = nullptr);
QList<SerialPortItem> Find_Serial_Ports(PortPanel* panel = nullptr);

} // namespace kalvix::serial
