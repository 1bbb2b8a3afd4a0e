/*
 * Checks how a failed open of a serial port is sorted into a PortFailure. The mapping is first
 * called alone with made-up error, exists and mayUse values, then a real QtSerialBytePort goes
 * through open(), openFailure() and errorString().
 */
#include "platform/serialport/qt_serial_byte_port.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix;

TEST(SerialPortFailure, TheSystemsErrorBecomesAReasonTheUserCanActOn)
{
    struct Case {
        QSerialPort::SerialPortError error;
        bool exists;
        bool mayUse;
        PortFailure kind;
    };
    const Case cases[] = {
        {QSerialPort::NoError, true, true, PortFailure::None},
        {QSerialPort::DeviceNotFoundError, false, false, PortFailure::NotFound},
        // The system says "permission" for a forbidden device and for one another program holds.
        {QSerialPort::PermissionError, true, false, PortFailure::PermissionDenied},
        {QSerialPort::PermissionError, true, true, PortFailure::Busy},
        {QSerialPort::PermissionError, false, false, PortFailure::NotFound},
        {QSerialPort::OpenError, true, true, PortFailure::Other},
        {QSerialPort::UnknownError, false, false, PortFailure::NotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Port_Failure_Kind(c.error, c.exists, c.mayUse), c.kind) << int(c.error) << c.exists << c.mayUse;
}

TEST(SerialPortFailure, OpeningADeviceThatIsNotThereSaysSo)
{
    // Nothing has been created in the fresh temporary directory, so the path cannot exist and the
    // open fails without needing serial hardware on the machine.
    QTemporaryDir dir;
    QtSerialBytePort missing(dir.path() + QStringLiteral("/ttyUSB-gone"));
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.openFailure(), PortFailure::NotFound);
    EXPECT_FALSE(missing.errorString().isEmpty());
}
