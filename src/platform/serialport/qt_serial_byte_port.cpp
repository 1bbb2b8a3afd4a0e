#include "platform/serialport/qt_serial_byte_port.h"

namespace kalvix {

QtSerialBytePort::QtSerialBytePort(const QString& portName, QObject* parent)
    : BytePort(parent), m_name(portName)
{
    m_port.setPortName(portName);
    connect(&m_port, &QSerialPort::readyRead, this, &BytePort::readyRead);
}

QtSerialBytePort::~QtSerialBytePort()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QtSerialBytePort::open()
{
    if (m_port.isOpen())
        return true;
    m_port.setPortName(m_name);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        return false;
    }
    const bool configured = m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setDataBits(QSerialPort::Data8)
        && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
        && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        m_error = m_port.errorString();
        m_port.close();
        return false;
    }
    m_port.clearError();
    m_error.clear();
    return true;
}

void QtSerialBytePort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

qint64 QtSerialBytePort::write(const QByteArray& bytes)
{
    const qint64 n = m_port.write(bytes);
    if (n < 0)
        m_error = m_port.errorString();
    return n;
}

QByteArray QtSerialBytePort::readAll() { return m_port.readAll(); }

void QtSerialBytePort::discardInput()
{
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
}

bool QtSerialBytePort::setRequestToSend(bool high)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.setRequestToSend(high))
        return true;
    m_error = m_port.errorString();
    m_port.clearError();
    return false;
}

bool QtSerialBytePort::setDataTerminalReady(bool high)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.setDataTerminalReady(high))
        return true;
    m_error = m_port.errorString();
    m_port.clearError();
    return false;
}

} // namespace kalvix
