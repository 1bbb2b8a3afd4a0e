#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kalvix {

// Why a port could not be opened, as far as the system tells.
enum class PortFailure {
    None,
    NotFound,          // no such device (an adapter unplugged, a mistyped name)
    PermissionDenied,  // the user may not use the device (not in the dialout group)
    Busy,              // another program holds the device
    Other,
};

// A byte stream to a logger reader: a serial port at 9600 baud, 8 data bits, no parity,
// one stop bit, binary. The reader takes its power from the RTS and DTR lines, so the
// port also drives those. Implementations: a real serial device (QSerialPort) and an
// in-process pipe that a simulated logger sits on.
class BytePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BytePort() override = default;

    // The device this port stands for (for example /dev/ttyUSB0).
    virtual QString portName() const = 0;
    // Opens the device with the line settings above; false with errorString() on failure.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Queues bytes for sending; returns the number accepted (-1 on error).
    virtual qint64 write(const QByteArray& bytes) = 0;
    // All bytes received and not yet read.
    virtual QByteArray readAll() = 0;
    // Drops whatever input is waiting.
    virtual void discardInput() = 0;

    // Control lines. false when the device cannot drive the line (a pseudo-terminal, for
    // example); the caller decides whether that matters.
    virtual bool setRequestToSend(bool high) = 0;
    virtual bool setDataTerminalReady(bool high) = 0;

    virtual QString errorString() const = 0;
    // The kind of the last failed open().
    virtual PortFailure openFailure() const { return PortFailure::Other; }

signals:
    // New bytes can be read.
    void readyRead();
    // The device went away while open (an adapter pulled out): the port is closed.
    void lost();
};

} // namespace kalvix
