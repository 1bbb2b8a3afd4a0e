#pragma once

#include "platform/mk3tag/mk3_frames.h"
#include "platform/mk3tag/mk3_tag.h"
#include "platform/serialport/byte_port.h"

#include <functional>
#include <memory>

// The Mk3 tag behind the QM46x reader on a serial device: each call is one request frame and
// one answer frame (mk3_frames.h). The tag is powered from the reader's RTS line. Waits go
// through appClock(), so tests run the line in virtual time.
namespace kalvix::mk3tag {

class SerialMk3Tag final : public Mk3Tag {
public:
    // Makes the port of a device name; the default opens real serial devices.
    using PortFactory = std::function<std::unique_ptr<BytePort>(const QString& deviceName)>;
    explicit SerialMk3Tag(PortFactory factory = {});
    ~SerialMk3Tag() override;

    // Time allowed for one answer.
    void setAnswerTimeoutMs(int ms) { m_timeoutMs = ms; }

    void setCommPort(const QString& deviceName) override;
    QString commPort() const override { return m_device; }
    bool openPort() override;
    void closePort() override;
    bool portOpen() const override;
    void setLinePower(bool on) override;
    bool linePower() const override { return m_linePower; }

    qint32 getIdentity(QByteArray& identity) override;
    qint32 getFirmware(QByteArray& firmware) override;
    qint32 getFactoryRecord(FactoryRecord& r) override;
    qint32 getLogStatus(LogStatusRecord& r) override;
    qint32 getSystemState(SystemStateRecord& r) override;
    qint32 getCalibration(CalibrationRecord& r) override;
    qint32 getConfig(ConfigRecord& r) override;
    qint32 getStartSettings(StartRecord& r) override;
    qint32 getOwnerManifest(QString& text) override;
    qint32 getUserManifest(QString& text, int index, bool whole) override;
    qint32 getFirstUseDate(double& date) override;
    qint32 readLog(const QString& readerName, LogReadout& log) override;
    qint32 getReaderLogEntry(int index, QString& name, double& date) override;
    qint32 stopLogging(qint32 passCode) override;
    qint32 setOwnerManifest(const QString& text) override;
    qint32 setConfig(const ConfigRecord& r) override;
    qint32 setUserManifest(const QString& text, int index, bool whole) override;
    qint32 startLogging(const StartRecord& r, qint32 passCode) override;
    QString driverVersion() const override;

private:
    // One exchange: the answer's data in data; NoComms when nothing sound came back.
    qint32 call(Command command, const QByteArray& payload, QByteArray* data = nullptr);
    qint32 callOnce(Command command, const QByteArray& payload, QByteArray* data, bool& corrupt);
    template <typename Record>
    qint32 getRecord(Command command, Record& r);

    PortFactory m_factory;
    std::unique_ptr<BytePort> m_port;
    QString m_device;
    bool m_linePower = false;
    int m_timeoutMs = 3000;
};

} // namespace kalvix::mk3tag
