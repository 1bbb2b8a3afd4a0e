/*
 * Wraps a QSerialPort as a BytePort, passing its readyRead on and turning the loss of the device
 * into a single lost() signal. open() must succeed before the control lines can be driven; it
 * opens the device, applies the line settings and records the error text and failure kind if
 * either step fails. Error texts are copied into m_error before the QSerialPort is closed or its
 * error cleared, because both wipe them.
 */
#include "platform/serialport/qt_serial_byte_port.h"

#include <QFileInfo>

#include <unistd.h>

namespace kalvix {

PortFailure Port_Failure_Kind(QSerialPort::SerialPortError error, bool deviceExists, bool userMayUseDevice)
{
    switch (error) {
    case QSerialPort::NoError: return PortFailure::None;
    case QSerialPort::DeviceNotFoundError: return PortFailure::NotFound;
    case QSerialPort::PermissionError:
        // A permission error on a missing node counts as NotFound. If the node exists, the access
        // right decides: a user who may read and write it was stopped by another holder, so Busy;
        // otherwise PermissionDenied.
        if (!deviceExists)
            return PortFailure::NotFound;
        return userMayUseDevice ? PortFailure::Busy : PortFailure::PermissionDenied;
    // Any other error also becomes NotFound once the device node is gone.
    default: return deviceExists ? PortFailure::Other : PortFailure::NotFound;
    }
}

QtSerialBytePort::QtSerialBytePort(const QString& portName, QObject* parent)
    : BytePort(parent), m_name(portName)
{
    m_port.setPortName(portName);
    connect(&m_port, &QSerialPort::readyRead, this, &BytePort::readyRead);
    // An adapter pulled out shows as an error on the open port; the port is of no use after.
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A pseudo-terminal whose other end closed reports a read error and its node is gone.
        const bool gone = error == QSerialPort::ResourceError
            || (error == QSerialPort::ReadError && !QFileInfo::exists(m_name));
        // Errors on a port that is not open, such as those of a failed open(), are reported by the
        // call itself and must not emit lost().
        if (!gone || !m_port.isOpen())
            return;
        m_error = m_port.errorString();
        // The port is closed before the signal, so slots of lost() already see isOpen() as false.
        m_port.close();
        emit lost();
    });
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
        // The file checks need a full path: "ttyUSB0" becomes "/dev/ttyUSB0", while a name that
        // starts with a slash is used as it is.
        const QString device = m_name.startsWith(QLatin1Char('/')) ? m_name : QStringLiteral("/dev/") + m_name;
        m_failure = Port_Failure_Kind(m_port.error(), QFileInfo::exists(device),
                                      ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0);
        m_port.clearError();
        return false;
    }
    // The chain stops at the first setting the device refuses. The port is then closed again, so a
    // failed open() never leaves it open with the wrong settings.
    const bool configured = m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setDataBits(QSerialPort::Data8)
        && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
        && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        m_error = m_port.errorString();
        m_failure = PortFailure::Other;
        m_port.close();
        return false;
    }
    m_port.clearError();
    m_error.clear();
    m_failure = PortFailure::None;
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
    // readAll() empties what QSerialPort has already buffered; clear() also drops input still held
    // by the driver.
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
    // A refused line is reported by the return value alone; clearing the error keeps it from
    // lingering on a port that otherwise works.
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
