#pragma once

#include <QList>
#include <QString>

namespace kalvix {

// A serial device present on this computer.
struct SerialPortEntry {
    QString name;            // short name (ttyUSB0)
    QString systemLocation;  // device path (/dev/ttyUSB0)
    QString description;
    QString manufacturer;
    bool usbAdapter = false; // an FTDI USB serial adapter
};

// The serial devices of this computer, sorted by name.
QList<SerialPortEntry> availableSerialPorts();

} // namespace kalvix
