#pragma once

#include "platform/onewire/onewire_logger.h"
#include "platform/onewire/owserver_client.h"

#include <QStringList>

#include <chrono>

// The real backend: a 1-Wire adapter served by owserver (OWFS), reached through our own
// owserver client (owserver_client.h), which bounds every answer and every call.
// owserver owns the adapter (its own command line names it: --usb, --device=/dev/ttyUSB0...),
// so the program's adapter type and port only label what the user set up. The address of
// owserver comes from KALVIX_OWSERVER ("host:port"; default localhost:4304).
//
// What OWFS offers for mission loggers (device list, family, ROM id, mission/ and log/
// properties, memory pages) is mapped; what it cannot do (the maker's calibration record and
// reader log, the humidity correction) is reported as not available, never made up.
// Which issue steps it can do is asked of owserver itself (its /structure tree says which
// properties of a family are writable): OWFS 3.2 offers a mission start (mission/frequency)
// for the DS1921 only, so the DS1922/DS1923 families can be read but not issued.
namespace kalvix::onewire {

class OwfsLogger final : public OneWireLogger {
public:
    // deadline: the most one call to owserver may take.
    explicit OwfsLogger(QString address = {}, std::chrono::milliseconds deadline = std::chrono::seconds(15),
                        OwserverLimits limits = {});
    ~OwfsLogger() override;

    void setAdapter(int adapterType, int port) override;
    int setUpAdapter() override;
    void closeSession() override;
    QString controlVersion() const override;
    QString driverVersion() const override;
    QString lastError() const override { return m_error; }
    CallFailure lastFailure() const override { return m_failure; }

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
    std::optional<bool> canDo(IssueStep step, int familyCode, int page = 0) override;
    LogRead readTemperatureLog(const QString& company) override;
    LogRead readBasicLog(const QString& company) override;
    LogRead readHumidityLog() override;
    float compensateHumidity(float temperature, float humidity) override;
    std::optional<ReaderLogEntry> readReaderLogEntry(int index) override;
    std::optional<float> storableAlarmValue(double celsius) override;

    // The devices owserver lists, named as it names them ("41.67C6697351FF", or in the form
    // its -f option chose: "4167C6697351FF.8D"...), and a property of one as text; nullopt when
    // it cannot be read.
    QStringList devices();
    std::optional<QByteArray> read(const QString& path);
    // The OWFS device the program works with ("" before selectDevice found one).
    QString selectedDevice() const { return m_device; }
    // OWFS's chip name of the selected device ("DS1922L", "DS1921"...).
    QString chipType();
    // The selected device's present temperature (degrees C).
    std::optional<double> liveTemperature();

private:
    std::optional<double> readNumber(const QString& property, double minimum, double maximum);
    bool write(const QString& property, const QByteArray& value);
    // Writes a number and reads it back: false unless the device holds it within tolerance.
    bool writeChecked(const QString& property, double value, double tolerance);
    LogRead readLog(const QString& property, int failureCode);
    bool unsupported(const QString& what);
    void fail(CallFailure kind, const QString& why);
    // After a read of the selected device's property that owserver answered with an error: not
    // offered when owserver describes no such property for the device's family (its /structure
    // tree), else the button did not answer.
    CallFailure whyNotRead(const QString& property);
    // The OWFS family of the selected device ("21", "41", "" when none).
    QString owfsFamily() const;

    OwserverClient m_client;
    bool m_adapterReady = false;
    QString m_device;
    QString m_error;
    CallFailure m_failure = CallFailure::None;
    int m_pendingFrequencyMinutes = 0;   // the sample rate the mission start writes
    std::optional<double> m_missionSamples; // the count the last mission state read
};

} // namespace kalvix::onewire
