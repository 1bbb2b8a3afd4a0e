#pragma once

#include "shell/helpers/status_text.h"

#include "shell/types/app_config.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace kalvix {

// A serial port of the machine as the port list shows it.
struct SerialPortFact {
    QString systemLocation;   // "/dev/ttyUSB0": the port's identity in the settings
    QString description;      // the driver's description, may be empty
    bool usb = false;         // a USB serial adapter (the port has a USB vendor)
    quint16 vendorId = 0;
};

// The machine's serial ports, sorted by name. From QSerialPortInfo unless a lister is
// installed (tests).
QList<SerialPortFact> Available_Serial_Ports();
void setSerialPortLister(std::function<QList<SerialPortFact>()> lister);
// Name of a known USB serial adapter maker by USB vendor id; empty when not known.
QString Usb_Vendor_Name(quint16 vendorId);

// One entry of the port list.
struct PortEntry {
    QString text;         // as shown
    QString portName;     // serial port identity; empty for "Not Set", USB 1-Wire and network entries
    int number = 0;       // the number the settings keep (0 for "Not Set" and the network "USB")
    bool notSet = false;
    bool absent = false;  // configured or typed, but not on the machine now
};

// The Device page of the options dialog without its widgets: the five family buttons, the
// reader/adapter list, the port list, the limited-rates box and the reader picture.
class ReaderPortSelection {
public:
    enum Button { QM46x = 0, QM34x = 1, QM2x = 2, QM9xxx = 3, QM2xUSB = 4 };

    // The record whose Reader_Family follows the buttons at once.
    explicit ReaderPortSelection(App_Config& config);

    // The dialog's Load: chooses the button of Reader_Family (for the 1-Wire family the
    // language file's BUTTON_TYPE tells QM2x from QM2xUSB).
    void load(const QString& buttonTypeValue);

    void familyButtonClick(int index);
    void Show_Reader_Type(int readerFamily);
    void Fill_Adapter_List();
    // A reader entry chosen: fills the port list and selects the stored port.
    void selectReader(int index);
    // A port entry chosen: it stays chosen while the user switches between readers of the same
    // kind (QM46x and QM34x share the serial port; QM2x and QM2xUSB the 1-Wire port) until OK.
    void selectPort(int index);
    // Whether the port box takes a typed device path (the serial reader families).
    bool portsTypeable() const;
    // The port box's text on leaving it or at OK: an entry's own text selects that entry;
    // anything else is a device path ("/dev/pts/3", "ttyUSB0" for /dev/ttyUSB0), added and
    // selected. False (nothing changed) for an empty text or where no path can be typed.
    bool choosePortText(const QString& text);
    // The limited-rates box pressed: asks the password at every level; toggles on success.
    void limitedRatesPressed();

    // The dialog's OK: the port, adapter and BUTTON_TYPE into the record and the language
    // file, and the reader port settled (through the options hooks).
    void applyOk(App_Config& config, const QString& languageIniPath);
    // The dialog's Close (cancel) and Unload.
    void applyClose();
    static void applyUnload(const App_Config& config);

    int button() const { return m_button; }
    bool singleTraceEnabled() const { return m_singleTrace; }
    bool limitedVisible() const { return m_limitedVisible; }
    bool limitedChecked() const { return m_limitedChecked; }
    const QStringList& readerEntries() const { return m_readers; }
    int selectedReader() const { return m_selectedReader; }
    const QList<PortEntry>& portEntries() const { return m_ports; }
    int selectedPort() const { return m_selectedPort; }
    QString readerPicture() const { return m_picture; }

    // The port list of the serial readers: "Not Set", then every serial port.
    static QList<PortEntry> Serial_Port_Entries();
    // The entry of a device that is not in the machine's list (typed, or configured and
    // absent now); marked absent when no such device exists.
    static PortEntry Device_Path_Entry(const QString& devicePath, int number);
    // A typed port: blanks trimmed, a bare name taken from /dev.
    static QString Normalised_Device_Path(const QString& typed);
    // The sixteen entries of the USB 1-Wire adapter.
    static QList<PortEntry> Usb_Adapter_Entries();

private:
    void setStatus(const StatusText& text, const QString& picture);
    void rememberChosenPort();
    void selectStoredPort(int storedNumber, const QString& storedName);
    int addDevicePath(const QString& devicePath);

    App_Config& m_config;
    int m_button = QM46x;
    bool m_singleTrace = false;
    bool m_limitedVisible = false;
    bool m_limitedChecked = false;
    QStringList m_readers;
    int m_selectedReader = -1;
    QList<PortEntry> m_ports;
    int m_selectedPort = -1;
    QString m_picture;
    // The ports chosen in this dialog and not yet taken by OK: number and device path.
    std::optional<std::pair<int, QString>> m_chosenSerialPort;
    std::optional<int> m_chosenOneWirePort;
};

} // namespace kalvix
