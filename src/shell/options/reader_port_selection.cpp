/*
 * Builds the reader list and the port list of the Device page, keeps what is selected in them, and
 * settles the result at OK, Close and Unload. A family button sets Reader_Family, Show_Reader_Type
 * then fills the reader list, and selectReader fills the port list from the reader chosen, so
 * every step relies on the one before. The port list is rebuilt on the way, so a port the user
 * picks is also remembered outside it. Reader_Family and the limited-rates flag go into the record
 * at once, the port and the adapter only in applyOk. The status bar, the serial port and the main
 * window's commands are reached through optionsHooks, where a hook is tested before it is called.
 */
#include "shell/options/reader_port_selection.h"

#include "platform/profile/ini_file.h"
#include "shell/msgbox.h"
#include "shell/options/options_hooks.h"
#include "shell/options/resource_text.h"
#include "shell/strings.h"
#include "shell/security/password_guard.h"
#include "shell/types/reader_family.h"
#include "shell/language_text.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace kalvix {

using options::Resource_Text;

namespace {

// While this is empty, Available_Serial_Ports asks the system; a lister set here replaces that
// answer completely.
std::function<QList<SerialPortFact>()> g_lister;

// Highest number a serial port gets. Further ports share it, so above this limit only the device
// path tells two ports apart.
constexpr int kMaxSerialPortNumber = 16;
// Kept in OneWire_Port for "Not Set". Zero cannot serve there, because the USB adapter entries are
// numbered from 0.
constexpr int kOneWirePortNotSet = 99;

QList<SerialPortFact> systemPorts()
{
    QList<SerialPortFact> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortFact fact;
        fact.systemLocation = info.systemLocation();
        fact.description = info.description();
        fact.usb = info.hasVendorIdentifier();
        fact.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        ports.append(fact);
    }
    return ports;
}

void informPortNotSelected()
{
    showProgramMessage(Resource_Text(246), PromptIcon::Information);
}

} // namespace

// The one set of hooks for the whole program, made on the first call. It is returned by reference,
// so what an owner installs is seen by later callers.
OptionsHooks& optionsHooks()
{
    static OptionsHooks hooks;
    return hooks;
}

void setSerialPortLister(std::function<QList<SerialPortFact>()> lister) { g_lister = std::move(lister); }

QList<SerialPortFact> Available_Serial_Ports()
{
    QList<SerialPortFact> ports = g_lister ? g_lister() : systemPorts();
    // Serial_Port_Entries numbers the ports in this order, so an installed lister's result is
    // sorted too. The comparison is by character: "/dev/ttyUSB10" comes before "/dev/ttyUSB2".
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortFact& a, const SerialPortFact& b) { return a.systemLocation < b.systemLocation; });
    return ports;
}

QString Usb_Vendor_Name(quint16 vendorId)
{
    switch (vendorId) {
    case 0x0403: return QStringLiteral("FTDI");
    case 0x067B: return QStringLiteral("Prolific");
    case 0x10C4: return QStringLiteral("Silicon Labs");
    case 0x1A86: return QStringLiteral("WCH");
    case 0x04D8: return QStringLiteral("Microchip");
    default: return {};
    }
}

// "Not Set" is put first, so index 0 means no port and the first real port has both index 1 and
// number 1. The list is made afresh on every call, so a port's number can change when devices come
// or go.
QList<PortEntry> ReaderPortSelection::Serial_Port_Entries()
{
    QList<PortEntry> entries;
    PortEntry notSet;
    notSet.text = Resource_Text(212);
    notSet.notSet = true;
    entries.append(notSet);
    int number = 0;
    for (const SerialPortFact& port : Available_Serial_Ports()) {
        PortEntry entry;
        entry.portName = port.systemLocation;
        // The count goes on but the number stops at 16: the 16th, 17th and 18th port all get 16.
        entry.number = std::min(++number, kMaxSerialPortNumber);
        entry.text = port.systemLocation;
        if (port.usb) {
            // The maker and the driver's description tell one adapter from another.
            QStringList about;
            const QString vendor = Usb_Vendor_Name(port.vendorId);
            const QString description = port.description.trimmed();
            // The maker is left out when the description already names it, whatever the case, so
            // that it is not shown twice.
            if (!vendor.isEmpty() && !description.contains(vendor, Qt::CaseInsensitive))
                about << vendor;
            if (!description.isEmpty())
                about << description;
            entry.text = Language_Text_Or("KALVIX_CONFIG", "USB_ADAPTER", "USB Adapter:") + QLatin1Char(' ') + port.systemLocation
                + (about.isEmpty() ? QString() : QStringLiteral(" (") + about.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        entries.append(entry);
    }
    return entries;
}

// "ttyUSB0" becomes "/dev/ttyUSB0" and " pts/3 " becomes "/dev/pts/3". A path that begins with a
// slash is only trimmed, and blank text gives an empty string rather than "/dev/".
QString ReaderPortSelection::Normalised_Device_Path(const QString& typed)
{
    const QString path = typed.trimmed();
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("/dev/") + path;
}

PortEntry ReaderPortSelection::Device_Path_Entry(const QString& devicePath, int number)
{
    PortEntry entry;
    entry.portName = devicePath;
    // The lower limit is 1 because 0 in the settings means that no serial port is set.
    entry.number = std::clamp(number, 1, kMaxSerialPortNumber);
    entry.absent = !QFileInfo::exists(devicePath);
    entry.text = entry.absent ? Resource_Text(1780).arg(devicePath) : devicePath;
    return entry;
}

// Returns the index of the entry for this path. A path already in the list is not added again, so
// the caller can select the result either way.
int ReaderPortSelection::addDevicePath(const QString& devicePath)
{
    for (int i = 0; i < m_ports.size(); ++i)
        if (!m_ports[i].notSet && m_ports[i].portName == devicePath)
            return i;
    // The size before appending continues the list's own numbering: with "Not Set" and two ports
    // it is 3, so the new entry gets number 3 at index 3.
    m_ports.append(Device_Path_Entry(devicePath, int(m_ports.size())));
    return int(m_ports.size()) - 1;
}

bool ReaderPortSelection::portsTypeable() const
{
    const int family = m_config.Reader_Family;
    return !isOneWireReaderCode(family) && family != 18;
}

bool ReaderPortSelection::choosePortText(const QString& text)
{
    if (!portsTypeable() || text.trimmed().isEmpty())
        return false;
    // The shown text is tried before the text is read as a path, because a USB adapter's entry
    // shows more than its path and would otherwise become a wrong device name.
    for (int i = 0; i < m_ports.size(); ++i)
        if (m_ports[i].text == text) {
            selectPort(i);
            return true;
        }
    const QString path = Normalised_Device_Path(text);
    if (path.compare(Resource_Text(212), Qt::CaseInsensitive) == 0)
        return false;
    selectPort(addDevicePath(path));
    return true;
}

void ReaderPortSelection::selectPort(int index)
{
    if (index < 0 || index >= m_ports.size())
        return;
    m_selectedPort = index;
    rememberChosenPort();
}

// Keeps the user's choice for the next time selectReader rebuilds the port list. The 1-Wire choice
// is a number alone, the serial choice a number with its device path. The network family's single
// entry is not kept, so passing through that family leaves both choices as they were.
void ReaderPortSelection::rememberChosenPort()
{
    if (m_selectedPort < 0 || m_selectedPort >= m_ports.size())
        return;
    const PortEntry& port = m_ports[m_selectedPort];
    if (isOneWireReaderCode(m_config.Reader_Family))
        m_chosenOneWirePort = port.notSet ? kOneWirePortNotSet : port.number;
    else if (m_config.Reader_Family != 18)
        m_chosenSerialPort = std::make_pair(port.notSet ? 0 : port.number, port.portName);
}

// Numbers run from 0 to 15 and equal the index. There is no "Not Set" entry here, so 0 is a real
// adapter number.
QList<PortEntry> ReaderPortSelection::Usb_Adapter_Entries()
{
    QList<PortEntry> entries;
    for (int n = 0; n < 16; ++n) {
        PortEntry entry;
        entry.text = Resource_Text(1447) + QString::number(n);
        entry.number = n;
        entries.append(entry);
    }
    return entries;
}

ReaderPortSelection::ReaderPortSelection(App_Config& config) : m_config(config) {}

namespace {

// "Port Closed" in the language of the moment.
StatusText portClosed()
{
    return StatusText([] { return Resource_Text(396); });
}

} // namespace

void ReaderPortSelection::setStatus(const StatusText& text, const QString& picture)
{
    if (optionsHooks().setStatusPanel)
        optionsHooks().setStatusPanel(text, picture);
}

// A family code without a case of its own opens as QM46x, and familyButtonClick then writes 1 into
// Reader_Family. For family 11, a BUTTON_TYPE other than "0", an empty one included, selects
// QM2xUSB.
void ReaderPortSelection::load(const QString& buttonTypeValue)
{
    m_singleTrace = false;
    switch (m_config.Reader_Family) {
    case 1: familyButtonClick(QM46x); break;
    case 5: familyButtonClick(QM34x); break;
    case 11:
        familyButtonClick(buttonTypeValue.trimmed() == QStringLiteral("0") ? QM2x : QM2xUSB);
        m_limitedVisible = true;
        break;
    case 18: familyButtonClick(QM9xxx); break;
    default: familyButtonClick(QM46x); break;
    }
    Show_Reader_Type(m_config.Reader_Family);
    // Must come after Show_Reader_Type, which clears the box for every family but the 1-Wire one.
    m_limitedChecked = m_config.Limit_Fast_Rates;
}

// Both QM2x buttons store family 11, so m_button alone tells them apart and has to be set before
// the lists are filled. An index without a case leaves Reader_Family as it is.
void ReaderPortSelection::familyButtonClick(int index)
{
    m_button = index;
    m_singleTrace = false;
    m_limitedVisible = false;
    switch (index) {
    case QM46x:
        m_config.Reader_Family = 1;
        m_singleTrace = true;
        break;
    case QM34x:
        m_config.Reader_Family = 5;
        m_singleTrace = true;
        break;
    case QM2x:
    case QM2xUSB:
        m_config.Reader_Family = 11;
        m_limitedVisible = true;
        break;
    case QM9xxx:
        m_config.Reader_Family = 18;
        break;
    default:
        break;
    }
    // Reader_Family has to be assigned by now, since selectReader reads the family from the record
    // and not from this argument.
    Show_Reader_Type(m_config.Reader_Family);
}

// Starts from empty lists, so a family code that no branch takes leaves nothing selected. The
// family passed must be the one in the record, because selectReader goes by the record.
void ReaderPortSelection::Show_Reader_Type(int readerFamily)
{
    m_limitedChecked = false;
    m_readers.clear();
    m_selectedReader = -1;
    m_ports.clear();
    m_selectedPort = -1;
    if (readerFamily >= 1 && readerFamily <= 4) {
        m_readers << Resource_Text(1433);
        m_picture = QStringLiteral("QM460R");
        selectReader(0);
    } else if (readerFamily >= 5 && readerFamily <= 10) {
        m_readers << Resource_Text(1434);
        m_picture = QStringLiteral("QM340R");
        selectReader(0);
    } else if (isOneWireReaderCode(readerFamily)) {
        m_limitedChecked = m_config.Limit_Fast_Rates;
        Fill_Adapter_List();
        // The reader index depends on the button: with QM2xUSB the USB adapter is the only entry,
        // at index 0, while with QM2x it is the second, at index 1.
        if (m_button == QM2xUSB) {
            selectReader(0);
            setStatus(QStringLiteral("QM2x USB"), QStringLiteral("USB"));
        } else if (m_config.OneWire_Adapter == 5) {
            selectReader(0);
            setStatus(QStringLiteral("QM2x: ") + Resource_Text(1444), QString());
        } else if (m_config.OneWire_Adapter == 6) {
            selectReader(1);
            setStatus(QStringLiteral("QM2x USB"), QStringLiteral("USB"));
        } else {
            selectReader(1);
        }
    } else if (readerFamily == 18) {
        m_readers << Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("QM9000_READER_TYPE"));
        m_picture = QStringLiteral("USB_MINI");
        selectReader(0);
    }
}

void ReaderPortSelection::Fill_Adapter_List()
{
    m_readers.clear();
    if (m_button == QM2xUSB)
        m_readers << Resource_Text(1445);
    else
        m_readers << Resource_Text(1444) << Resource_Text(1445);
}

void ReaderPortSelection::selectStoredPort(int storedNumber, const QString& storedName)
{
    m_selectedPort = m_ports.isEmpty() ? -1 : 0;
    // A port stored by name is found by its name only: never another port in its place. One
    // that is not there now (unplugged, or a device the system does not list) stays chosen,
    // so that OK keeps it.
    if (!storedName.isEmpty()) {
        // The size before the call shows whether addDevicePath had to add the port.
        const qsizetype before = m_ports.size();
        m_selectedPort = addDevicePath(storedName);
        // An added entry gets back its stored number, so OK writes the same pair again. With one
        // port listed, a missing "/dev/ttyUSB3" stored with number 4 is first added as 2 and then
        // set to 4. A port that was found keeps the number of today's list.
        if (m_ports.size() > before && storedNumber > 0)
            m_ports[m_selectedPort].number = storedNumber;
        return;
    }
    // Used when no name is stored. The search runs from the end, so of several ports numbered 16
    // the last one is taken. A number that is not found leaves the first entry selected.
    for (int i = int(m_ports.size()) - 1; i >= 0; --i)
        if (!m_ports[i].notSet && m_ports[i].number == storedNumber) {
            m_selectedPort = i;
            return;
        }
}

// Rebuilds the port list for the chosen reader and selects a port in it. That selection does not
// pass through selectPort, so a stored port shown here does not count as a choice of the user.
void ReaderPortSelection::selectReader(int index)
{
    if (index < 0 || index >= m_readers.size())
        return;
    m_selectedReader = index;
    const QString chosen = m_readers[index];
    const int family = m_config.Reader_Family;
    if (isOneWireReaderCode(family)) {
        // The adapter is recognised by its text, so the entries must have been filled in the
        // language that Resource_Text gives now.
        if (chosen == Resource_Text(1444)) {
            m_ports = Serial_Port_Entries();
            m_picture = QStringLiteral("DS9097U");
        } else if (chosen == Resource_Text(1445)) {
            m_ports = Usb_Adapter_Entries();
            m_picture = QStringLiteral("DS9490R");
        }
        // A port picked since the dialog opened goes before the one in the record, which still
        // holds the old value until OK.
        const int port = m_chosenOneWirePort.value_or(m_config.OneWire_Port);
        if (port == kOneWirePortNotSet)
            m_selectedPort = int(m_ports.size()) - 1;
        else
            selectStoredPort(port, QString());
    } else if (family == 18) {
        PortEntry usb;
        usb.text = QStringLiteral("USB");
        m_ports = {usb};
        m_selectedPort = 0;
    } else {
        m_ports = Serial_Port_Entries();
        // The remembered pair replaces both stored fields together, so a new number is never
        // combined with an old path. For "Not Set" the pair is 0 and an empty path.
        if (m_chosenSerialPort)
            selectStoredPort(m_chosenSerialPort->first, m_chosenSerialPort->second);
        else
            selectStoredPort(m_config.Serial_Port, m_config.Serial_Port_Name);
    }
}

void ReaderPortSelection::limitedRatesPressed()
{
    if (!Show_Software_Password(1))
        return;
    // The record is changed first and the box copied from it, so the two agree. A refused password
    // leaves both alone.
    m_config.Limit_Fast_Rates = !m_config.Limit_Fast_Rates;
    m_limitedChecked = m_config.Limit_Fast_Rates;
}

void ReaderPortSelection::applyOk(App_Config& config, const QString& languageIniPath)
{
    const OptionsHooks& hooks = optionsHooks();
    const PortEntry* port = m_selectedPort >= 0 && m_selectedPort < m_ports.size() ? &m_ports[m_selectedPort] : nullptr;
    const bool oneWireButton = m_button == QM2x || m_button == QM2xUSB;
    // No selection at all is treated like "Not Set".
    const bool notSet = !port || port->notSet;

    // 1. The port. Both 1-Wire buttons keep their port in the 1-Wire setting. The network
    // family reaches its loggers without a serial port: its "USB" entry is no port choice,
    // so the serial readers' port stays set for a return to them (the open port is closed).
    bool switchOff = notSet;
    if (oneWireButton) {
        config.OneWire_Port = notSet ? qint16(kOneWirePortNotSet) : qint16(port->number);
    } else if (m_button == QM9xxx) {
        switchOff = true;
    } else if (notSet || port->portName.isEmpty()) {
        // Number and path are cleared together: a path left behind would be found by name in
        // selectStoredPort and select the port again.
        config.Serial_Port = 0;
        config.Serial_Port_Name.clear();
        switchOff = true;
    } else {
        config.Serial_Port = qint16(std::clamp(port->number, 0, kMaxSerialPortNumber));
        config.Serial_Port_Name = port->portName;
    }
    // Done before the family step, which may open a port or show the message that none is set.
    if (switchOff && hooks.closeReaderPort)
        hooks.closeReaderPort();

    // 2. By family.
    const int family = config.Reader_Family;
    // The adapter code follows from the reader's text: the entry of text 1445 gives 6, and 5 is
    // also the result when no reader is selected. Show_Reader_Type uses the code to select the
    // reader again.
    if (isOneWireReaderCode(family)) {
        const QString reader = m_selectedReader >= 0 && m_selectedReader < m_readers.size() ? m_readers[m_selectedReader] : QString();
        if (reader == Resource_Text(1442))
            config.OneWire_Adapter = 1;
        else if (reader == Resource_Text(1443))
            config.OneWire_Adapter = 2;
        else if (reader == Resource_Text(1445))
            config.OneWire_Adapter = 6;
        else
            config.OneWire_Adapter = 5;
        // Reader_Family is 11 for both buttons, so this value is what lets load choose between
        // them next time.
        Write_Ini_String(languageIniPath, QStringLiteral("KALVIX_CONFIG"), QStringLiteral("BUTTON_TYPE"),
                         m_button == QM2xUSB ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (family == 18) {
        setStatus(QStringLiteral("QM9000 USB"), QStringLiteral("USB"));
    } else if (config.Serial_Port != 0) {
        // The port's own open reports a failure (device and reason); reading and issuing
        // then stay off, as they would after a failed open at start-up.
        const bool opened = !hooks.openReaderPort || hooks.openReaderPort(config.Serial_Port_Name);
        bool busy = false;
        // Read and Issue stay disabled while one of these four windows is open, even if the port
        // was opened.
        if (hooks.isFormLoaded)
            for (const char* name : {"frmGraphRpt", "frmIssue_Tag", "frmRead_Tag", "frmOpen_Tag_file"})
                busy = busy || hooks.isFormLoaded(QString::fromLatin1(name));
        if (hooks.setReadIssueCommandsEnabled)
            hooks.setReadIssueCommandsEnabled(opened && !busy);
    } else {
        setStatus(StatusText([] { return Resource_Text(248); }), QStringLiteral("Port_Closed"));
        informPortNotSelected();
    }
}

// The port fields still hold their values from before the dialog, since only applyOk writes them,
// but Reader_Family may already have followed a button.
void ReaderPortSelection::applyClose()
{
    const OptionsHooks& hooks = optionsHooks();
    const int family = m_config.Reader_Family;
    // Close changes nothing, so it has nothing to warn about: the status bar alone tells
    // that no port is set.
    if (isOneWireReaderCode(family)) {
        if (m_config.OneWire_Port == kOneWirePortNotSet)
            setStatus(portClosed(), QStringLiteral("Port_Closed"));
    } else if (family == 18) {
        setStatus(QStringLiteral("QM9000 USB"), QStringLiteral("USB"));
    } else if (m_config.Serial_Port != 0) {
        const QString open = hooks.openReaderPortName ? hooks.openReaderPortName() : QString();
        // A port that is already open under the stored name is left alone. A closed port gives an
        // empty name, which differs, so it is opened.
        if (open != m_config.Serial_Port_Name && hooks.openReaderPort)
            hooks.openReaderPort(m_config.Serial_Port_Name);
    } else {
        setStatus(portClosed(), QStringLiteral("Port_Closed"));
    }
}

// Goes only by the record passed in, not by the state of the page. The serial families change
// nothing here, and neither does an adapter code without a case.
void ReaderPortSelection::applyUnload(const App_Config& config)
{
    const OptionsHooks& hooks = optionsHooks();
    auto status = [&hooks](const StatusText& text, const QString& picture) {
        if (hooks.setStatusPanel)
            hooks.setStatusPanel(text, picture);
    };
    if (isOneWireReaderCode(config.Reader_Family)) {
        switch (config.OneWire_Adapter) {
        case 1: status(QStringLiteral("QM2x: ") + Resource_Text(1442), QString()); break;
        case 2: status(QStringLiteral("QM2x: ") + Resource_Text(1443), QString()); break;
        case 5: status(QStringLiteral("QM2x: ") + Resource_Text(1444), QString()); break;
        case 6: status(QStringLiteral("QM2x USB"), QStringLiteral("USB")); break;
        default: break;
        }
    } else if (config.Reader_Family == 18) {
        status(QStringLiteral("QM9000 USB"), QStringLiteral("USB"));
        if (hooks.setNetworkListEnabled)
            hooks.setNetworkListEnabled(true);
    }
}

} // namespace kalvix
