/*
 * Turns issues, reads and reported errors of a button logger into entries of its INI file. Issues
 * and reads get the path from Open_RMA_Record, which makes the file on first use; errors only go
 * to a file that already exists. Each event rewrites fields of the LAST_UPDATE section and then
 * fills one slot of its own ring. Slots are chosen by reading back the dates written earlier, so
 * the date texts and parseHistoryDate have to stay in step. A read also carries the running
 * TOTAL_CYCLES forward, for which it needs the mission's earlier slot before that is overwritten.
 * Between calls the state lives in the files alone.
 */
#include "tagloggers/history/device_history.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/helpers/date_texts.h"
#include "shell/log.h"
#include "shell/ole_date.h"
#include "shell/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace kalvix::history {

namespace {

// Slots count from 1 and the number is appended to the ring's name to give the section, so the
// tenth read slot is "READ_HISTORY10".
constexpr int kSlots = 10;
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
const QString kTimeForm = QStringLiteral("HH:mm:ss");
const QString kLast = QStringLiteral("LAST_UPDATE");

void put(const QString& path, const QString& section, const char* key, const QString& value)
{
    Write_Ini_String(path, section, QLatin1String(key), value);
}

QString get(const QString& path, const QString& section, const char* key)
{
    return Read_Ini_String(path, section, QLatin1String(key));
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
// Seven significant digits hide the noise of widening a float to double: 0.1f is written as 0.1.
// The decimal sign is a point whatever the locale.
QString floatText(float v) { return QString::number(double(v), 'g', 7); }
QString nowText() { return historyDateTimeText(oledate::fromDateTime(appClock().now())); }

// Only ASCII letters and digits pass, so an accented letter becomes '_' too. Serials that differ
// only in replaced characters share one name ("A.1" and "A:1" both give "A_1"). A blank serial
// gives "", which callers have to test for.
QString safeSerial(const QString& serial)
{
    QString s = serial.trimmed();
    for (QChar& c : s) {
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return s;
}

// The ring slot a new record goes to: the first one never used, else the first one whose key
// is not a date, else the one with the oldest date (the lowest among equal dates). Every slot
// chosen is one that is read back.
int chooseSlot(const QString& path, const QString& ring, const char* key)
{
    // Unused slots are looked for in a pass of their own, so an unused slot 7 is taken before a
    // slot 2 whose date cannot be read.
    for (int n = 1; n <= kSlots; ++n)
        if (get(path, ring + QString::number(n), key) == kIniAbsent)
            return n;
    int oldest = 1;
    std::optional<double> oldestDate;
    for (int n = 1; n <= kSlots; ++n) {
        const std::optional<double> d = parseHistoryDate(get(path, ring + QString::number(n), key));
        if (!d)
            return n;
        if (!oldestDate || *d < *oldestDate) {
            oldest = n;
            oldestDate = d;
        }
    }
    return oldest;
}

// TOTAL_CYCLES sits in the same section but is not written here; RMA_Log_Read alone carries it
// forward.
void writeLastUpdate(const QString& path, const char* type, const QString& stamp, qint32 samples, double dom,
                     double doc)
{
    put(path, kLast, "TYPE", QLatin1String(type));
    put(path, kLast, "STAMP", stamp);
    put(path, kLast, "DALLAS", QString::number(samples));
    put(path, kLast, "DOM", historyDateText(dom));
    put(path, kLast, "DOC", historyDateText(doc));
}

std::optional<qint64> integer(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

// Example: total 120, cycles 50 and 30 of them counted before give 170 - 30 = 140. The sum is also
// refused when more was counted before than total and cycles hold together.
std::optional<qint64> cycleTotal(qint64 total, qint64 cycles, qint64 countedBefore)
{
    // Counts are never negative; a sum beyond the range is no count either.
    if (total < 0 || cycles < 0 || countedBefore < 0)
        return std::nullopt;
    qint64 sum = 0;
    // The builtins report overflow instead of wrapping, and the tests run left to right, so the
    // subtraction only sees a valid sum.
    if (__builtin_add_overflow(total, cycles, &sum) || __builtin_sub_overflow(sum, countedBefore, &sum) || sum < 0)
        return std::nullopt;
    return sum;
}

QString historyDateTimeText(double dayValue)
{
    // The day value's own date and time: a moment the local clock skips is written as any other.
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    return m ? m->date.toString(kDateForm) + QLatin1Char(' ') + m->time.toString(kTimeForm) : QString();
}

QString historyDateText(double dayValue)
{
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    return m ? m->date.toString(kDateForm) : QString();
}

std::optional<double> parseHistoryDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == kIniAbsent)
        return std::nullopt;
    // Each form read as the wall clock that wrote it: a day whose local midnight the clock skips,
    // or a time of the hour it skips, is a date as any other.
    if (const std::optional<double> day = parseIsoWallClockDay(t))
        return day;
    // Files written before the fixed form hold the locale's short forms.
    for (const QLocale& locale : {QLocale(), QLocale::system()}) {
        // The program's default locale is tried before the system's and the first match wins, so a
        // text both could read, such as 03/04, takes the default locale's order of day and month.
        // The empty time form at the end of the list is for dates stored alone.
        const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
        for (const QString& time : {locale.timeFormat(QLocale::LongFormat), kTimeForm,
                                    locale.timeFormat(QLocale::ShortFormat), QString()}) {
            const std::optional<double> day = parseWallClockDay(t, locale, shortDate, time);
            const std::optional<oledate::LocalMoment> m = day ? oledate::toMoment(*day) : std::nullopt;
            if (!m)
                continue;
            // Short forms carry two-digit years, which the parser puts in the 1900s.
            return m->date.year() < 1950 ? oledate::fromMoment(m->date.addYears(100), m->time) : *day;
        }
    }
    return std::nullopt;
}

QString RMA_Folder() { return paths::dataRoot() + QStringLiteral("/RMA/"); }

QString modelOfFamily(int familyCode)
{
    // Codes 3 to 8 have no model either. The empty result is what keeps Open_RMA_Record from
    // making a file for such a family.
    switch (familyCode) {
    case 0: return QStringLiteral("QM21");
    case 1: return QStringLiteral("QM22");
    case 2: return QStringLiteral("QM23");
    case 9: return QStringLiteral("QM24");
    case 10: return QStringLiteral("QM25");
    case 11: return QStringLiteral("QM26");
    default: return {};
    }
}

QString RMA_Model_Folder(int familyCode)
{
    const QString model = modelOfFamily(familyCode);
    return model.isEmpty() ? QString() : RMA_Folder() + QStringLiteral("Buttons/") + model + QLatin1Char('/');
}

QString RMA_File_Name(const QString& serial, int familyCode)
{
    QString model = modelOfFamily(familyCode);
    if (model.isEmpty())
        model = QStringLiteral("UNKNOWN");
    return QLatin1Char('#') + model + QStringLiteral("__") + safeSerial(serial) + QStringLiteral(".ini");
}

QString Open_RMA_Record(const QString& serial, int familyCode)
{
    const QString folder = RMA_Model_Folder(familyCode);
    // The serial is tested as well as the folder: without that, all blank serials would share one
    // file named "#<model>__.ini".
    if (folder.isEmpty() || safeSerial(serial).isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = folder + RMA_File_Name(serial, familyCode);
    if (!QFileInfo::exists(path)) {
        put(path, QStringLiteral("CREATED"), "STAMP", historyDateText(oledate::fromDateTime(appClock().now())));
        put(path, QStringLiteral("CREATED"), "APP_VERSION",
            QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
        // Keeps the serial as given apart from outer blanks, since the file name may have lost
        // some of its characters.
        put(path, QStringLiteral("LOGGER"), "SERIAL", serial.trimmed());
        put(path, QStringLiteral("LOGGER"), "TYPE", QString::number(familyCode));
    }
    // The writes above return no result that is looked at, so a file that could not be made shows
    // up here, and callers then log nothing.
    return QFileInfo(path).isFile() ? path : QString();
}

void RMA_Log_Issue(const IssueRecord& r)
{
    const QString path = Open_RMA_Record(r.serial, r.familyCode);
    if (path.isEmpty())
        return;
    const QString stamp = historyDateTimeText(r.issueTime);
    writeLastUpdate(path, "ISSUE", stamp, r.samplesSinceNew, r.dateOfManufacture, r.dateOfCalibration);
    const QString ring = QStringLiteral("ISSUE_HISTORY");
    // The key given to chooseSlot must be the one that receives the date just below; otherwise the
    // slot would keep looking unused and be taken again each time.
    const QString slot = ring + QString::number(chooseSlot(path, ring, "STAMP"));
    put(path, slot, "STAMP", stamp);
    put(path, slot, "DALLAS", QString::number(r.samplesSinceNew));
    put(path, slot, "SAMPLERATE", QString::number(r.sampleRateSeconds));
    put(path, slot, "RESOLUTION", QString::number(r.resolution));
    put(path, slot, "MEM_MODE", QString::number(r.memoryMode));
    if (r.familyCode == 9)
        put(path, slot, "RH_ENABLED", flag(r.humidityEnabled));
    put(path, slot, "STARTonAlarm", flag(r.startOnAlarm));
    put(path, slot, "DOC", historyDateText(r.dateOfCalibration));
}

void RMA_Log_Read(const button::ButtonReadRecord& r)
{
    const QString path = Open_RMA_Record(r.serial, r.familyCode);
    if (path.isEmpty())
        return;
    // The stamp here is the time of the read, while the ring slot below is dated by the start of
    // the mission.
    writeLastUpdate(path, "READ", nowText(), r.samplesSinceNew, r.dateOfManufacture, r.dateOfCalibration);

    // The same mission read again keeps its slot, and its cycles are counted once.
    const QString ring = QStringLiteral("READ_HISTORY");
    // The start goes through its text and back so that it has the same whole-second precision as
    // the stored STARTTIME; the raw day value could differ by a fraction and miss its own mission.
    const QString start = historyDateTimeText(r.issueTimeStamp);
    const std::optional<double> startDate = parseHistoryDate(start);
    int same = 0;
    qint64 counted = 0;
    for (int n = 1; n <= kSlots && startDate && !same; ++n) {
        const QString section = ring + QString::number(n);
        const std::optional<double> d = parseHistoryDate(get(path, section, "STARTTIME"));
        const std::optional<qint64> cycles = integer(get(path, section, "CYCLES"));
        // A slot whose CYCLES is not a number does not count as the same mission, since what was
        // counted from it is unknown.
        if (d && *d == *startDate && cycles) {
            same = n;
            counted = *cycles;
        }
    }
    std::optional<qint64> total = integer(get(path, kLast, "TOTAL_CYCLES"));
    // A negative total is still a number, so it passes here and is turned down by cycleTotal.
    if (!total) {
        put(path, kLast, "TOTAL_CYCLES", QStringLiteral("0"));
        total = 0;
    }
    // A wrapped mission read again may hold fewer cycles than its last read: the older ones
    // were written over, and were counted then. Only an increase is new.
    const qint64 cycles = r.temperatureCycles;
    // With total 500 and 40 counted before, a new read of 55 gives 515; a read of 30 is raised to
    // 40 and leaves 500.
    const std::optional<qint64> sum = same ? cycleTotal(*total, std::max(cycles, counted), counted) : cycleTotal(*total, cycles, 0);
    if (sum)
        put(path, kLast, "TOTAL_CYCLES", QString::number(*sum));
    else
        Write_Log(QStringLiteral("Device history of %1: the temperature cycle total is damaged and was left as it is, file = %2")
                      .arg(r.serial.trimmed(), path));

    const QString slot = ring + QString::number(same ? same : chooseSlot(path, ring, "STARTTIME"));
    put(path, slot, "STARTTIME", start);
    put(path, slot, "LASTREADING", historyDateTimeText(r.lastReading));
    put(path, slot, "MISSION_COUNT", QString::number(r.missionCount));
    put(path, slot, "DALLAS", QString::number(r.samplesSinceNew));
    put(path, slot, "SAMPLERATE", QString::number(r.sampleRateSeconds));
    put(path, slot, "RESOLUTION", QString::number(r.resolution));
    put(path, slot, "MEM_MODE", QString::number(r.memoryMode));
    put(path, slot, "ROLLOVEROCCURED", flag(r.rollover));
    put(path, slot, "LOGGER_FULL", flag(r.loggerFull));
    put(path, slot, "DOC", historyDateText(r.dateOfCalibration));
    put(path, slot, "TEMP_MAX", floatText(r.temperatureMaximum));
    put(path, slot, "TEMP_AVE", floatText(r.temperatureMean));
    put(path, slot, "TEMP_MIN", floatText(r.temperatureMinimum));
    // Replaces the earlier count even when it is lower, so the next read of this mission is
    // compared with this one. The search for the same mission must therefore come before these
    // writes.
    put(path, slot, "CYCLES", QString::number(r.temperatureCycles));
    if (r.familyCode == 9) {
        put(path, slot, "RH_ENABLED", flag(r.humidityEnabled));
        put(path, slot, "RH_MAX", floatText(r.humidityMaximum));
        put(path, slot, "RH_AVE", floatText(r.humidityMean));
        put(path, slot, "RH_MIN", floatText(r.humidityMinimum));
    }
}

void RMA_Log_Error(const QString& deviceId, const QString& errorText, double when)
{
    // The id gets the same replacement as the serial in the file names, or the comparison below
    // would miss devices with replaced characters.
    const QString id = safeSerial(deviceId);
    if (id.isEmpty() || !QFileInfo(RMA_Folder()).isDir())
        return;
    QDirIterator it(RMA_Folder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        // "#<model>__<serial>.ini": the serial part must be the whole device id.
        const int sep = name.indexOf(QStringLiteral("__"));
        if (!name.startsWith(QLatin1Char('#')) || sep < 0 || !name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
            continue;
        // Cuts off the two underscores and the four characters of ".ini": "#QM24__AB12.ini" has 15
        // characters and sep 5, so 4 characters from position 7 give "AB12". No model name holds
        // "__", so the first one is the separator even if the serial has its own.
        const QString serial = name.mid(sep + 2, name.size() - sep - 2 - 4);
        if (serial.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        // The search goes on after a match, so a serial with files under several models gets the
        // error in each.
        put(path, kLast, "TYPE", QStringLiteral("ERROR"));
        put(path, kLast, "STAMP", nowText());
        for (const char* key : {"DALLAS", "DOM", "DOC"})
            put(path, kLast, key, QStringLiteral("N/A"));
        const QString ring = QStringLiteral("ERROR_HISTORY");
        const QString slot = ring + QString::number(chooseSlot(path, ring, "TIME"));
        // The ring takes the time given for the error, while LAST_UPDATE above has the time it was
        // logged.
        put(path, slot, "TIME", historyDateTimeText(when));
        put(path, slot, "ERROR", errorText);
    }
}

} // namespace kalvix::history
