#pragma once

#include "platform/serialport/byte_port.h"

#include <QSerialPort>

namespace kalvix {

// A real serial device through QSerialPort: 9600 8N1, no flow control, binary.
class QtSerialBytePort final : public BytePort {
    Q_OBJECT
public:
    explicit QtSerialBytePort(const QString& portName, QObject* parent = nullptr);
    ~QtSerialBytePort() override;

    QString portName() const override { return m_name; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    qint64 write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override;
    bool setRequestToSend(bool high) override;
    bool setDataTerminalReady(bool high) override;
    QString errorString() const override { return m_error; }
    PortFailure openFailure() const override { return m_failure; }

private:
    QString m_name;
    QSerialPort m_port;
    QString m_error;
    PortFailure m_failure = PortFailure::None;
};

// The kind of an open failure from QSerialPort's error and whether the user may read and
// write the device: the system reports a busy device and a forbidden one alike.
PortFailure Port_Failure_Kind(QSerialPort::SerialPortError error, bool deviceExists, bool userMayUseDevice);

} // namespace kalvix
