#include "platform/onewire/owfs_logger.h"

#include <ownetapi.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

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

double dayOfUnixSeconds(qint64 seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    return origin.secsTo(t) / 86400.0;
}

} // namespace

OwfsLogger::OwfsLogger(QString address) : m_address(std::move(address))
{
    if (m_address.isEmpty())
        m_address = qEnvironmentVariable("KALVIX_OWSERVER");
}

OwfsLogger::~OwfsLogger() { closeSession(); }

void OwfsLogger::setAdapter(int, int) {}

bool OwfsLogger::connect()
{
    if (m_handle >= 0)
        return true;
    const QByteArray address = m_address.toLocal8Bit();
    m_handle = OWNET_init(address.constData());
    if (m_handle < 0) {
        m_error = QStringLiteral("owserver not reachable at %1").arg(m_address.isEmpty() ? QStringLiteral("localhost:4304")
                                                                                           : m_address);
        return false;
    }
    return true;
}

int OwfsLogger::setUpAdapter()
{
    m_error.clear();
    if (!connect())
        return setup::DriverNotFound;
    char* list = nullptr;
    const int n = OWNET_dirlist(m_handle, "/", &list);
    const QString entries = n >= 0 && list ? QString::fromLatin1(list, n) : QString();
    std::free(list);
    if (n < 0) {
        m_error = QStringLiteral("owserver at %1 does not answer").arg(m_address);
        OWNET_close(m_handle);
        m_handle = -1;
        return setup::DriverNotFound;
    }
    if (!entries.contains(QLatin1String("/bus."))) {
        m_error = QStringLiteral("owserver has no 1-Wire bus");
        return setup::NotConnected;
    }
    return setup::Ready;
}

void OwfsLogger::closeSession()
{
    if (m_handle >= 0)
        OWNET_close(m_handle);
    m_handle = -1;
    m_device.clear();
}

QString OwfsLogger::controlVersion() const { return QStringLiteral("OWFS (libownet)"); }

QString OwfsLogger::driverVersion() const
{
    return QStringLiteral("owserver at %1").arg(m_address.isEmpty() ? QStringLiteral("localhost:4304") : m_address);
}

QStringList OwfsLogger::devices()
{
    QStringList found;
    if (!connect())
        return found;
    char* list = nullptr;
    const int n = OWNET_dirlist(m_handle, "/", &list);
    if (n > 0 && list) {
        static const QRegularExpression device(QStringLiteral("^/?([0-9A-F]{2}\\.[0-9A-F]{12})$"));
        for (const QString& entry : QString::fromLatin1(list, n).split(QLatin1Char(','))) {
            const QRegularExpressionMatch m = device.match(entry.trimmed());
            if (m.hasMatch())
                found.append(m.captured(1));
        }
    }
    std::free(list);
    return found;
}

std::optional<QByteArray> OwfsLogger::read(const QString& path)
{
    if (!connect())
        return std::nullopt;
    char* value = nullptr;
    const QByteArray p = path.toLatin1();
    const int n = OWNET_read(m_handle, p.constData(), &value);
    std::optional<QByteArray> result;
    if (n >= 0)
        result = QByteArray(value ? value : "", n);
    else
        m_error = QStringLiteral("%1: %2").arg(path, kNotByOwfs);
    std::free(value);
    return result;
}

bool OwfsLogger::write(const QString& property, const QByteArray& value)
{
    if (m_device.isEmpty() || !connect())
        return false;
    const QByteArray p = (QLatin1Char('/') + m_device + QLatin1Char('/') + property).toLatin1();
    if (OWNET_put(m_handle, p.constData(), value.constData(), size_t(value.size())) < 0) {
        m_error = QStringLiteral("%1: not written by owserver").arg(property);
        return false;
    }
    return true;
}

std::optional<double> OwfsLogger::readNumber(const QString& property)
{
    if (m_device.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> v = read(QLatin1Char('/') + m_device + QLatin1Char('/') + property);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const double d = QString::fromLatin1(*v).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool OwfsLogger::unsupported(const QString& what)
{
    m_error = what + QStringLiteral(": ") + kNotByOwfs;
    return false;
}

void OwfsLogger::selectDevice()
{
    m_device.clear();
    const QStringList all = devices();
    for (const QString& d : all) {
        if (d.startsWith(QLatin1String("21.")) || d.startsWith(QLatin1String("41."))) {
            m_device = d;
            return;
        }
    }
    if (!all.isEmpty())
        m_device = all.first();
}

bool OwfsLogger::deviceReady()
{
    if (m_device.isEmpty() || !connect())
        return false;
    const QByteArray p = (QLatin1Char('/') + m_device).toLatin1();
    return OWNET_present(m_handle, p.constData()) == 0;
}

QString OwfsLogger::serialNumber()
{
    if (m_device.isEmpty())
        return {};
    const std::optional<QByteArray> a = read(QLatin1Char('/') + m_device + QStringLiteral("/address"));
    return a ? QString::fromLatin1(*a).trimmed() : QString();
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
    return familyOfChip(m_device.left(2), chipType());
}

bool OwfsLogger::adapterWithoutDevice() { return m_handle >= 0 && devices().isEmpty(); }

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
    m.running = readNumber(QStringLiteral("mission/running")).value_or(0) != 0;
    const std::optional<double> samples = readNumber(QStringLiteral("mission/samples"));
    m.complete = samples.has_value();
    m.missionSampleCount = qint32(samples.value_or(0));
    m.deviceSampleCount = qint32(readNumber(QStringLiteral("about/samples")).value_or(m.missionSampleCount));
    const std::optional<double> start = readNumber(QStringLiteral("mission/udate"));
    const double delayMinutes = readNumber(QStringLiteral("mission/delay")).value_or(0);
    if (start) {
        m.startTime = dayOfUnixSeconds(qint64(*start));
        m.programmedTime = m.startTime - delayMinutes / 1440.0;
    }
    return m;
}

MissionSettings OwfsLogger::missionSettings()
{
    MissionSettings s;
    // OWFS gives the DS1921's interval in minutes.
    s.sampleRateSeconds = qint32(readNumber(QStringLiteral("mission/frequency")).value_or(0) * 60);
    s.startDelayMinutes = qint32(readNumber(QStringLiteral("mission/delay")).value_or(0));
    s.rolloverEnabled = readNumber(QStringLiteral("mission/rollover")).value_or(0) != 0;
    s.temperatureLogging = true;
    s.temperatureAlarmHigh = float(readNumber(QStringLiteral("mission/temphigh")).value_or(0));
    s.temperatureAlarmLow = float(readNumber(QStringLiteral("mission/templow")).value_or(0));
    s.temperatureAlarmsEnabled = true;
    return s;
}

bool OwfsLogger::setMissionSettings(const MissionSettings&) { return unsupported(QStringLiteral("mission set-up")); }

bool OwfsLogger::stopMission() { return write(QStringLiteral("mission/running"), "0"); }

bool OwfsLogger::clearMemory() { return write(QStringLiteral("mission/clear"), "1"); }

bool OwfsLogger::startMission() { return unsupported(QStringLiteral("mission start")); }

LogRead OwfsLogger::readLog(const QString& property, int failureCode)
{
    const std::optional<double> samples = readNumber(QStringLiteral("mission/samples"));
    const std::optional<QByteArray> text =
        m_device.isEmpty() ? std::nullopt : read(QLatin1Char('/') + m_device + QLatin1Char('/') + property);
    if (!samples || !text)
        return {failureCode, {}};
    LogRead r;
    r.count = qint32(*samples);
    const QList<QByteArray> parts = text->split(',');
    for (const QByteArray& part : parts) {
        bool ok = false;
        const float v = QString::fromLatin1(part).trimmed().toFloat(&ok);
        if (!ok && !part.trimmed().isEmpty()) {
            m_error = property + QStringLiteral(": unreadable value");
            return {failureCode, {}};
        }
        if (ok)
            r.values.append(v);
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

float OwfsLogger::storableAlarmValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? float(std::round(v * 2) / 2) : 0.0f;
}

std::optional<double> OwfsLogger::liveTemperature() { return readNumber(QStringLiteral("temperature")); }

} // namespace kalvix::onewire
