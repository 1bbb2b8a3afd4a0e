/*
 * Takes a fresh snapshot of the serial ports from QSerialPortInfo at each call and copies it into
 * plain entries, so callers need no Qt serial types.
 */
#include "platform/serialport/serial_port_list.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace kalvix {

QList<SerialPortEntry> availableSerialPorts()
{
    constexpr quint16 kFtdiVendorId = 0x0403;
    QList<SerialPortEntry> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry e;
        e.name = info.portName();
        e.systemLocation = info.systemLocation();
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        // Either sign is enough: the USB vendor number, when the system reports one, or the
        // maker's name in any letter case.
        e.usbAdapter = (info.hasVendorIdentifier() && info.vendorIdentifier() == kFtdiVendorId)
            || info.manufacturer().contains(QLatin1String("FTDI"), Qt::CaseInsensitive);
        out.append(e);
    }
    // Names compare as text, so ttyUSB10 comes before ttyUSB2.
    std::sort(out.begin(), out.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.name < b.name; });
    return out;
}

} // namespace kalvix
