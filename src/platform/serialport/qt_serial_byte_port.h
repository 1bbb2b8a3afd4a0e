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

private:
    QString m_name;
    QSerialPort m_port;
    QString m_error;
};

} // namespace kalvix
