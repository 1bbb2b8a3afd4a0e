#include "platform/onewire/owfs_logger.h"

#include "platform/clock.h"
#include "platform/onewire/alarm_levels.h"
#include "platform/onewire/rom_id.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::onewire {

namespace {

const QString kNotByOwfs = QStringLiteral("not available through OWFS");

// OWFS's chips and the control's family codes of the loggers they are.
int familyOfChip(const QString& family, const QString& chip)
{
    if (family == QLatin1String("21"))
        return 0;
    if (family != QLatin1String("41"))
        return -1;
    if (chip == QLatin1String("DS1922L"))
        return 1;
    if (chip == QLatin1String("DS1922T"))
        return 2;
    if (chip == QLatin1String("DS1923"))
        return 9;
    if (chip == QLatin1String("DS1922E"))
        return 10;
    return -1;
}

// The OWFS family whose properties a control family code's loggers have.
QString owfsFamilyOf(int familyCode)
{
    if (familyCode == 0)
        return QStringLiteral("21");
    if (familyCode == 1 || familyCode == 2 || familyCode == 9 || familyCode == 10 || familyCode == 11)
        return QStringLiteral("41");
    return {};
}

// The properties each issue step writes.
QStringList propertiesOf(IssueStep step, int page)
{
    switch (step) {
    case IssueStep::StopMission: return {QStringLiteral("mission/running")};
    case IssueStep::ClearMemory: return {QStringLiteral("mission/clear")};
    case IssueStep::UserCalibration: return {};
    case IssueStep::MissionSettings:
        return {QStringLiteral("mission/delay"), QStringLiteral("mission/rollover"),
                QStringLiteral("overtemp/temperature"), QStringLiteral("undertemp/temperature"),
                QStringLiteral("mission/temphigh"), QStringLiteral("mission/templow")};
    case IssueStep::StartMission: return {QStringLiteral("clock/udate"), QStringLiteral("mission/frequency")};
    case IssueStep::WritePage: return {QStringLiteral("pages/page.%1").arg(page)};
    }
    return {};
}

constexpr double kCountMax = std::numeric_limits<qint32>::max();
// Temperatures any of the loggers can hold, in degrees C.
constexpr double kTemperatureMin = -60;
constexpr double kTemperatureMax = 200;

// The day value of the local wall-clock time of a moment. Counted on the calendar, not as
// seconds since a local midnight of 1899: that midnight lies in the zone's offset of 1899 (a
// local mean time in Amsterdam, Lisbon and many more), and summer time moves it again.
double dayOfUnixSeconds(qint64 seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

OwfsLogger::OwfsLogger(QString address, std::chrono::milliseconds deadline, OwserverLimits limits)
    : m_client(address.isEmpty() ? qEnvironmentVariable("KALVIX_OWSERVER") : address, deadline, limits)
{
}

OwfsLogger::~OwfsLogger() { closeSession(); }

void OwfsLogger::setAdapter(int, int) {}

int OwfsLogger::setUpAdapter()
{
    fail(CallFailure::None, QString());
    m_adapterReady = false;
    const std::optional<QStringList> entries = m_client.dirAll(QStringLiteral("/"));
    if (!entries) {
        fail(CallFailure::NoAnswer, m_client.answered()
                                        ? QStringLiteral("owserver at %1 does not answer").arg(m_client.address())
                                        : m_client.error());
        return setup::DriverNotFound;
    }
    if (!entries->contains(QStringLiteral("/bus.0"))
        && entries->filter(QRegularExpression(QStringLiteral("^/bus\\.\\d+$"))).isEmpty()) {
        fail(CallFailure::None, QStringLiteral("owserver has no 1-Wire bus"));
        return setup::NotConnected;
    }
    m_adapterReady = true;
    return setup::Ready;
}

void OwfsLogger::closeSession()
{
    m_adapterReady = false;
    m_device.clear();
    m_pendingFrequencyMinutes = 0;
    m_missionSamples.reset();
}

QString OwfsLogger::controlVersion() const { return QStringLiteral("OWFS (owserver protocol)"); }

QString OwfsLogger::driverVersion() const { return QStringLiteral("owserver at %1").arg(m_client.address()); }

QStringList OwfsLogger::devices()
{
    QStringList found;
    const std::optional<QStringList> entries = m_client.dirAll(QStringLiteral("/"));
    if (!entries) {
        fail(CallFailure::NoAnswer, m_client.error());
        return found;
    }
    // Devices in whichever name form owserver was started with; the bus, settings and other
    // entries of the root are no device's name.
    for (const QString& entry : *entries) {
        const QString name = entry.trimmed();
        if (parseOwfsDeviceName(name))
            found.append(name.startsWith(QLatin1Char('/')) ? name.mid(1) : name);
    }
    return found;
}

std::optional<QByteArray> OwfsLogger::read(const QString& path)
{
    std::optional<QByteArray> value = m_client.read(path);
    if (value)
        return value;
    if (!m_client.answered()) {
        fail(CallFailure::NoAnswer, m_client.error());
        return value;
    }
    const QString device = QLatin1Char('/') + m_device + QLatin1Char('/');
    const CallFailure why =
        !m_device.isEmpty() && path.startsWith(device) ? whyNotRead(path.mid(device.size())) : CallFailure::NotOffered;
    fail(why, why == CallFailure::NotOffered ? QStringLiteral("%1: %2").arg(path, kNotByOwfs)
                                             : QStringLiteral("%1: the button did not answer (%2)").arg(path, m_client.error()));
    return value;
}

CallFailure OwfsLogger::whyNotRead(const QString& property)
{
    const QString family = owfsFamily();
    if (family.isEmpty())
        return CallFailure::NotOffered;
    // Asked of the same owserver: its answer to this question does not depend on the button.
    const std::optional<QByteArray> about = m_client.read(QStringLiteral("/structure/%1/%2").arg(family, property));
    if (about)
        return CallFailure::NoAnswer;
    return m_client.answered() ? CallFailure::NotOffered : CallFailure::NoAnswer;
}

void OwfsLogger::fail(CallFailure kind, const QString& why)
{
    m_failure = kind;
    m_error = why;
}

bool OwfsLogger::write(const QString& property, const QByteArray& value)
{
    if (m_device.isEmpty())
        return false;
    if (!m_client.write(QLatin1Char('/') + m_device + QLatin1Char('/') + property, value)) {
        fail(m_client.answered() ? CallFailure::NotOffered : CallFailure::NoAnswer,
             QStringLiteral("%1: not written by owserver (%2)").arg(property, m_client.error()));
        return false;
    }
    return true;
}

bool OwfsLogger::writeChecked(const QString& property, double value, double tolerance)
{
    if (!write(property, QByteArray::number(value, 'f', 4)))
        return false;
    const std::optional<double> back = readNumber(property, -1e12, 1e12);
    if (!back || std::abs(*back - value) > tolerance) {
        if (back)
            fail(CallFailure::None, QStringLiteral("%1: wrote %2, the device holds %3").arg(property).arg(value).arg(*back));
        return false;
    }
    return true;
}

std::optional<double> OwfsLogger::readNumber(const QString& property, double minimum, double maximum)
{
    if (m_device.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> v = read(QLatin1Char('/') + m_device + QLatin1Char('/') + property);
    if (!v)
        return std::nullopt;
    QString why;
    const std::optional<double> d = owserverNumber(*v, minimum, maximum, &why);
    if (!d)
        fail(CallFailure::None, QStringLiteral("%1: no value (%2)").arg(property, why));
    return d;
}

bool OwfsLogger::unsupported(const QString& what)
{
    fail(CallFailure::NotOffered, what + QStringLiteral(": ") + kNotByOwfs);
    return false;
}

void OwfsLogger::selectDevice()
{
    m_device.clear();
    m_pendingFrequencyMinutes = 0;
    m_missionSamples.reset();
    const QStringList all = devices();
    for (const QString& d : all) {
        const QString family = parseOwfsDeviceName(d)->family.toUpper();
        if (family == QLatin1String("21") || family == QLatin1String("41")) {
            m_device = d;
            return;
        }
    }
    if (!all.isEmpty())
        m_device = all.first();
}

QString OwfsLogger::owfsFamily() const
{
    const std::optional<OwfsDeviceName> name = parseOwfsDeviceName(m_device);
    return name ? name->family.toUpper() : QString();
}

bool OwfsLogger::deviceReady()
{
    if (m_device.isEmpty())
        return false;
    const std::optional<bool> present = m_client.present(QLatin1Char('/') + m_device);
    if (!present)
        fail(CallFailure::NoAnswer, m_client.error());
    return present.value_or(false);
}

// The ROM id names the button's data file: only the selected device's own id, with its CRC,
// is taken (its family and id as the device's name gives them, whatever form owserver names
// devices in); anything else owserver gives is no serial number.
QString OwfsLogger::serialNumber()
{
    if (m_device.isEmpty())
        return {};
    const std::optional<QByteArray> a = read(QLatin1Char('/') + m_device + QStringLiteral("/address"));
    if (!a)
        return {};
    const QString id = QString::fromLatin1(*a).trimmed();
    const std::optional<OwfsDeviceName> name = parseOwfsDeviceName(m_device);
    if (!name || !isRomIdOf(id, *name)) {
        fail(CallFailure::None,
             QStringLiteral("address: not the 1-Wire ROM id of %1 (%2 characters)").arg(m_device).arg(a->size()));
        return {};
    }
    return id;
}

QString OwfsLogger::chipType()
{
    if (m_device.isEmpty())
        return {};
    const std::optional<QByteArray> t = read(QLatin1Char('/') + m_device + QStringLiteral("/type"));
    return t ? QString::fromLatin1(*t).trimmed() : QString();
}

int OwfsLogger::familyCode()
{
    if (m_device.isEmpty())
        return -1;
    return familyOfChip(owfsFamily(), chipType());
}

bool OwfsLogger::adapterWithoutDevice() { return m_adapterReady && devices().isEmpty(); }

// The maker's mark is not something OWFS reads: a chip of a served family is taken as one of
// the maker's loggers.
bool OwfsLogger::isMakersLogger() { return familyCode() >= 0; }

std::optional<QByteArray> OwfsLogger::readPage(int page)
{
    if (m_device.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> p = read(QStringLiteral("/%1/pages/page.%2").arg(m_device).arg(page));
    if (!p || p->size() != kPageSize)
        return std::nullopt;
    return p;
}

bool OwfsLogger::writePage(int page, const QByteArray& data)
{
    if (page < 3 || page > 5 || data.size() != kPageSize)
        return false;
    return write(QStringLiteral("pages/page.%1").arg(page), data);
}

std::optional<UserCalibration> OwfsLogger::userCalibration()
{
    unsupported(QStringLiteral("user calibration"));
    return std::nullopt;
}

bool OwfsLogger::setUserCalibration(const UserCalibration&) { return unsupported(QStringLiteral("user calibration")); }

MissionState OwfsLogger::missionState()
{
    MissionState m;
    m.running = readNumber(QStringLiteral("mission/running"), 0, 1).value_or(0) != 0;
    const std::optional<double> samples = readNumber(QStringLiteral("mission/samples"), 0, kCountMax);
    // Why the count is missing is what lastError() tells after this call, whatever the reads
    // after it found.
    const CallFailure countFailure = m_failure;
    const QString countError = m_error;
    m_missionSamples = samples;
    m.complete = samples.has_value();
    m.missionSampleCount = qint32(samples.value_or(0));
    m.deviceSampleCount = qint32(readNumber(QStringLiteral("about/samples"), 0, kCountMax).value_or(m.missionSampleCount));
    const std::optional<double> start = readNumber(QStringLiteral("mission/udate"), 0, 4102444800.0);
    const double delayMinutes = readNumber(QStringLiteral("mission/delay"), 0, 16777215).value_or(0);
    if (start) {
        m.startTime = dayOfUnixSeconds(qint64(*start));
        m.programmedTime = m.startTime - delayMinutes / 1440.0;
    }
    if (!samples)
        fail(countFailure, countError);
    return m;
}

MissionSettings OwfsLogger::missionSettings()
{
    MissionSettings s;
    // OWFS gives the DS1921's interval in minutes.
    s.sampleRateSeconds = qint32(readNumber(QStringLiteral("mission/frequency"), 0, 255).value_or(0) * 60);
    s.startDelayMinutes = qint32(readNumber(QStringLiteral("mission/delay"), 0, 16777215).value_or(0));
    s.rolloverEnabled = readNumber(QStringLiteral("mission/rollover"), 0, 1).value_or(0) != 0;
    s.temperatureLogging = true;
    // The DS1921's alarm levels; mission/temphigh and /templow only say whether they are on.
    s.temperatureAlarmHigh =
        float(readNumber(QStringLiteral("overtemp/temperature"), kTemperatureMin, kTemperatureMax).value_or(0));
    s.temperatureAlarmLow =
        float(readNumber(QStringLiteral("undertemp/temperature"), kTemperatureMin, kTemperatureMax).value_or(0));
    s.temperatureAlarmsEnabled = readNumber(QStringLiteral("mission/temphigh"), 0, 1).value_or(0) != 0
        || readNumber(QStringLiteral("mission/templow"), 0, 1).value_or(0) != 0;
    return s;
}

// Only the DS1921 takes a mission through OWFS. Each setting is read back: one the device did
// not take fails the issue before the mission starts.
bool OwfsLogger::setMissionSettings(const MissionSettings& s)
{
    m_pendingFrequencyMinutes = 0;
    if (owfsFamily() != QLatin1String("21"))
        return unsupported(QStringLiteral("mission set-up"));
    const double alarms = s.temperatureAlarmsEnabled ? 1 : 0;
    // The levels are written as the DS1921 holds them (half degrees), the very values the issue
    // dialog showed: a device that keeps another one fails the issue.
    const double low = heldAlarmLevel(s.temperatureAlarmLow, 0).value_or(s.temperatureAlarmLow);
    const double high = heldAlarmLevel(s.temperatureAlarmHigh, 0).value_or(s.temperatureAlarmHigh);
    if (!writeChecked(QStringLiteral("mission/rollover"), s.rolloverEnabled ? 1 : 0, 0)
        || !writeChecked(QStringLiteral("mission/delay"), std::clamp(s.startDelayMinutes, 0, 65535), 0)
        || !writeChecked(QStringLiteral("undertemp/temperature"), low, 0.001)
        || !writeChecked(QStringLiteral("overtemp/temperature"), high, 0.001)
        || !writeChecked(QStringLiteral("mission/templow"), alarms, 0)
        || !writeChecked(QStringLiteral("mission/temphigh"), alarms, 0))
        return false;
    m_pendingFrequencyMinutes = std::clamp(int(std::lround(s.sampleRateSeconds / 60.0)), 1, 255);
    return true;
}

bool OwfsLogger::stopMission()
{
    return write(QStringLiteral("mission/running"), "0")
        && readNumber(QStringLiteral("mission/running"), 0, 1).value_or(1) == 0;
}

bool OwfsLogger::clearMemory()
{
    m_missionSamples.reset();
    return write(QStringLiteral("mission/clear"), "1");
}

// Writing the DS1921's sample rate starts its mission (after the delay programmed before); the
// device clock is set first, since the mission's times come from it.
bool OwfsLogger::startMission()
{
    m_missionSamples.reset();
    if (owfsFamily() != QLatin1String("21") || m_pendingFrequencyMinutes <= 0)
        return unsupported(QStringLiteral("mission start"));
    const qint64 now = appClock().now().toSecsSinceEpoch();
    if (!writeChecked(QStringLiteral("clock/udate"), double(now), 5)
        || !writeChecked(QStringLiteral("mission/frequency"), m_pendingFrequencyMinutes, 0))
        return false;
    if (readNumber(QStringLiteral("mission/running"), 0, 1).value_or(0) != 1) {
        fail(CallFailure::None, QStringLiteral("mission/running: the mission did not start"));
        return false;
    }
    return true;
}

std::optional<bool> OwfsLogger::canDo(IssueStep step, int familyCode, int page)
{
    const QString family = owfsFamilyOf(familyCode);
    const QStringList properties = propertiesOf(step, page);
    if (family.isEmpty() || properties.isEmpty())
        return false;
    for (const QString& property : properties) {
        // owserver describes each property of a family: type, index, count, access, size...
        const QString path = QStringLiteral("/structure/%1/%2").arg(family, property);
        const std::optional<QByteArray> about = m_client.read(path);
        if (!about && !m_client.answered()) {
            fail(CallFailure::NoAnswer, m_client.error());
            return std::nullopt;
        }
        const QList<QByteArray> fields = about ? about->split(',') : QList<QByteArray>();
        const QByteArray access = fields.size() > 3 ? fields.at(3).trimmed() : QByteArray();
        if (access != "rw" && access != "wo") {
            fail(CallFailure::NotOffered, QStringLiteral("%1: not writable through OWFS").arg(property));
            return false;
        }
    }
    return true;
}

// The count is the one the mission state read (a download reads it once and checks the log
// against it); read here only when no mission state was read before.
LogRead OwfsLogger::readLog(const QString& property, int failureCode)
{
    const std::optional<double> samples =
        m_missionSamples ? m_missionSamples : readNumber(QStringLiteral("mission/samples"), 0, kCountMax);
    const std::optional<QByteArray> text =
        m_device.isEmpty() ? std::nullopt : read(QLatin1Char('/') + m_device + QLatin1Char('/') + property);
    if (!samples || !text)
        return {failureCode, {}};
    LogRead r;
    r.count = qint32(*samples);
    const QList<QByteArray> parts = text->split(',');
    for (const QByteArray& part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        QString why;
        const std::optional<double> v = owserverNumber(part, kTemperatureMin, kTemperatureMax, &why);
        if (!v) {
            fail(CallFailure::None, property + QStringLiteral(": unreadable value (") + why + QLatin1Char(')'));
            return {failureCode, {}};
        }
        r.values.append(float(*v));
    }
    reportProgress(int(r.values.size()), 0, int(r.values.size()));
    return r;
}

LogRead OwfsLogger::readTemperatureLog(const QString&) { return readLog(QStringLiteral("log/temperature.ALL"), kLogReadFailed); }

LogRead OwfsLogger::readBasicLog(const QString&) { return readLog(QStringLiteral("log/temperature.ALL"), kBasicLogReadFailed); }

LogRead OwfsLogger::readHumidityLog() { return readLog(QStringLiteral("log/humidity.ALL"), kLogReadFailed); }

// OWFS gives the humidity the chip's own conversion already corrected.
float OwfsLogger::compensateHumidity(float, float humidity) { return humidity; }

std::optional<ReaderLogEntry> OwfsLogger::readReaderLogEntry(int)
{
    unsupported(QStringLiteral("reader log"));
    return std::nullopt;
}

// The dialog asks while the user types, after the read closed the session: the button is
// looked for again. Without one that answers there is nothing to tell.
std::optional<float> OwfsLogger::storableAlarmValue(double celsius)
{
    if (m_device.isEmpty())
        selectDevice();
    if (!deviceReady())
        return std::nullopt;
    return storableAlarmLevel(celsius, familyCode());
}

std::optional<double> OwfsLogger::liveTemperature()
{
    return readNumber(QStringLiteral("temperature"), kTemperatureMin, kTemperatureMax);
}

} // namespace kalvix::onewire
