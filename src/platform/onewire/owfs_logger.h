#pragma once

#include "platform/onewire/onewire_logger.h"

#include <QStringList>

// The real backend: a 1-Wire adapter served by owserver (OWFS), reached through libownet.
// owserver owns the adapter (its own command line names it: --usb, --device=/dev/ttyUSB0...),
// so the program's adapter type and port only label what the user set up. The address of
// owserver comes from KALVIX_OWSERVER ("host:port"; default localhost:4304).
//
// What OWFS offers for mission loggers (device list, family, ROM id, mission/ and log/
// properties, memory pages) is mapped; what it cannot do (the maker's calibration record and
// reader log, the humidity correction) is reported as not available, never made up.
namespace kalvix::onewire {

class OwfsLogger final : public OneWireLogger {
public:
    explicit OwfsLogger(QString address = {});
    ~OwfsLogger() override;

    void setAdapter(int adapterType, int port) override;
    int setUpAdapter() override;
    void closeSession() override;
    QString controlVersion() const override;
    QString driverVersion() const override;
    QString lastError() const override { return m_error; }

    void selectDevice() override;
    bool deviceReady() override;
    QString serialNumber() override;
    int familyCode() override;
    bool adapterWithoutDevice() override;
    bool isMakersLogger() override;
    std::optional<QByteArray> readPage(int page) override;
    bool writePage(int page, const QByteArray& data) override;
    std::optional<UserCalibration> userCalibration() override;
    bool setUserCalibration(const UserCalibration& calibration) override;
    MissionState missionState() override;
    MissionSettings missionSettings() override;
    bool setMissionSettings(const MissionSettings& settings) override;
    bool stopMission() override;
    bool clearMemory() override;
    bool startMission() override;
    LogRead readTemperatureLog(const QString& company) override;
    LogRead readBasicLog(const QString& company) override;
    LogRead readHumidityLog() override;
    float compensateHumidity(float temperature, float humidity) override;
    std::optional<ReaderLogEntry> readReaderLogEntry(int index) override;
    float storableAlarmValue(const QString& text) override;

    // The devices owserver lists ("41.67C6697351FF" ...), and a property of one as text;
    // nullopt when it cannot be read.
    QStringList devices();
    std::optional<QByteArray> read(const QString& path);
    // The OWFS device the program works with ("" before selectDevice found one).
    QString selectedDevice() const { return m_device; }
    // OWFS's chip name of the selected device ("DS1922L", "DS1921"...).
    QString chipType();
    // The selected device's present temperature (degrees C).
    std::optional<double> liveTemperature();

private:
    bool connect();
    std::optional<double> readNumber(const QString& property);
    bool write(const QString& property, const QByteArray& value);
    LogRead readLog(const QString& property, int failureCode);
    bool unsupported(const QString& what);

    QString m_address;
    int m_handle = -1;
    QString m_device;
    QString m_error;
};

} // namespace kalvix::onewire
