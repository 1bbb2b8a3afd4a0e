/*
 * Turns the records read from the bus into the texts, marks and flags of a logger list.
 * fillDeviceList asks the control for all summaries at once and builds a row for each logger that
 * answered, using readingsColumns for state and count and calibrationMark for the due date;
 * calibrationWarning then works from those rows. refreshDeviceRow later rereads one logger and
 * updates part of its row. The remaining functions decide which popup commands are enabled, how
 * wide the columns are and which serial a caption holds.
 */
#include "network/netlogger/device_list.h"

#include "shell/helpers/calibration_due.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/ole_date.h"
#include "shell/strings.h"

#include <algorithm>
#include <cmath>

namespace kalvix::network {

QString stateText(qint32 systemState, const MapText& text)
{
    static const char* const kKeys[] = {"Nap", "Logging", "Monitor", "Calibrate", "Trigger", "Full", "New"};
    // The state comes from the bus and indexes the table below, so anything outside its seven
    // entries must be turned away first.
    if (systemState < 0 || systemState > 6)
        return QStringLiteral("Unknown");
    return text(QLatin1String(kKeys[systemState]));
}

namespace {

// "8000 [Wrapped 9500 ]": the form of the language where its file has one (the blank before
// the bracket is the English texts' own).
QString wrappedReadingsText(qint64 logSize, qint64 readings, const MapText& text)
{
    QString form = text(QStringLiteral("WRAPPED_READINGS"));
    // A form without %3 would lose the reading count, so it is replaced by the built-in one.
    if (form.trimmed().isEmpty() || form == QLatin1String("?") || !form.contains(QLatin1String("%3")))
        form = QStringLiteral("%1 [%2 %3 ]");
    return form.arg(QString::number(logSize), text(QStringLiteral("WRAPPED")), QString::number(readings));
}

} // namespace

ReadingsColumns readingsColumns(const NetworkStatusRecord& status, const NetworkLogSetupRecord& setup,
                                const MapText& text, bool fullClamp)
{
    // The bus's counts may be any 32-bit numbers: the sums are made in 64 bits.
    qint64 readings = status.readings;
    qint64 logSize = setup.logSize;
    const bool wrap = setup.wrapWhenFull;
    const bool full = status.full;
    // A logger that does not wrap cannot hold more than maxReadings. With fullClamp the limit
    // applies only once the logger reports itself full; without it, it applies at any time.
    if (!wrap && (!fullClamp || full) && status.maxReadings < readings)
        readings = status.maxReadings;
    const qint32 s = status.systemState;
    // In the states New, Nap and Calibrate the count shows as 0. In the others the size grows by
    // one, so with a logSize of 8000 a wrapping logger shows 8000 readings as a plain number and
    // 9500 as wrapped, with 8001 in front.
    if (s != kStateNew && s != kStateNap && s != kStateCalibrate)
        logSize += 1;
    else
        readings = 0;
    // Sizes below 600, zero and negative ones included, count as 600.
    logSize = std::max<qint64>(600, logSize);

    ReadingsColumns out;
    const QString fullMark = QStringLiteral(" [") + text(QStringLiteral("FULL")) + QLatin1Char(']');
    out.stateText = stateText(s, text);
    // A logger whose state is Full says so once, not "Full [Full]".
    if (full && !wrap && s != kStateFull)
        out.stateText += fullMark;
    // The plain or wrapped form serves loggers that wrap or are not yet full. One that is full and
    // does not wrap gets its count, limited to the size, with the full mark.
    if (wrap || !full) {
        if (readings < logSize)
            out.readingsText = QString::number(readings);
        else
            out.readingsText = wrappedReadingsText(logSize, readings, text);
    } else {
        if (logSize < readings)
            readings = logSize;
        out.readingsText = QString::number(readings) + fullMark;
    }
    out.readings = qint32(readings);   // never above the bus's own 32-bit count
    return out;
}

CalibrationMark calibrationMark(double calibrationDate, int intervalMonths, const QDateTime& now)
{
    // An interval of 0 switches the marking off.
    if (intervalMonths == 0 || !calibrationDateKnown(calibrationDate))
        return CalibrationMark::None;
    // Compared as the wall-clock day values the dates are: a calibration on a day whose local
    // midnight the clock skips falls due as any other.
    const std::optional<oledate::LocalMoment> cal = oledate::toMoment(calibrationDate);
    if (!cal)
        return CalibrationMark::None;
    const double nowDay = oledate::fromDateTime(now);
    // addMonths falls back to the last day of a shorter month, so a calibration on the 31st can
    // fall due on the 30th. The comparison is strict: the exact due moment is not yet past.
    const auto dueBefore = [&](int months) { return oledate::fromMoment(cal->date.addMonths(months), cal->time) < nowDay; };
    // Overdue has to be tested first, because an overdue date also passes the due-soon test. With
    // an interval of 12, due soon starts after 11 months and overdue after 12.
    if (dueBefore(intervalMonths))
        return CalibrationMark::Overdue;
    if (dueBefore(intervalMonths - 1))
        return CalibrationMark::DueSoon;
    return CalibrationMark::None;
}

QString calibrationWarning(const DeviceListFill& fill, const QString& overdueText, const QString& dueSoonText,
                           const QString& serialTitle)
{
    QStringList overdue, dueSoon;
    for (const DeviceRow& row : fill.rows) {
        if (row.calibration == CalibrationMark::Overdue)
            overdue << row.serial;
        else if (row.calibration == CalibrationMark::DueSoon)
            dueSoon << row.serial;
    }
    // Loggers that are due soon are named only when none is overdue, so the serials always match
    // the heading chosen below.
    const QStringList& named = overdue.isEmpty() ? dueSoon : overdue;
    if (named.isEmpty())
        return {};
    return (overdue.isEmpty() ? dueSoonText : overdueText) + QStringLiteral("\n\n") + serialTitle + QLatin1Char(' ')
           + named.join(QStringLiteral(", "));
}

QString busListCutMessage()
{
    return QStringLiteral("The bus lists more than %1 loggers, far more than a bus can hold: only the first %1 are "
                          "shown. The bus server may be faulty.")
        .arg(kMaxBusLoggers);
}

DeviceListFill fillDeviceList(NetworkLoggerControl& control, const QStringList& serials, int calIntervalMonths,
                              const QDateTime& now, const MapText& text,
                              const std::function<QString(double)>& dateText)
{
    DeviceListFill fill;
    const QList<DeviceSummary> summaries = control.readSummaries(serials);
    // Summaries are matched to serials by position; the double bound keeps the loop inside both
    // lists if their lengths differ.
    for (qsizetype i = 0; i < serials.size() && i < summaries.size(); ++i) {
        const QString& serial = serials.at(i);
        const DeviceSummary& d = summaries.at(i);
        const std::array<quint8, 6>& type = d.type;
        const NetworkStatusRecord& status = d.state;
        const NetworkLogSetupRecord& setup = d.setup;
        const NetworkAlarmStates& alarms = d.alarms;
        const NetworkHardwareRecord& hardware = d.hardware;
        const NetworkCalibrationRecord& calibration = d.calibration;
        // Set before the skip, so the status of a logger that failed is recorded although it gets
        // no row. After the loop it holds the status of the last one visited.
        fill.lastStatus = d.status;
        if (d.status != kStatusOk)
            continue;

        DeviceRow row;
        row.serial = serial;
        row.key = QStringLiteral("SER=") + serial;
        row.serialText = QStringLiteral("  ") + serial;
        QString t;
        // Each type byte becomes one character of the same code, and showableText then prepares
        // the text for display.
        for (quint8 b : type)
            t += QChar(b);
        row.typeText = showableText(t).trimmed();
        row.location = fieldText(setup.location);
        const ReadingsColumns cols = readingsColumns(status, setup, text);
        row.stateText = cols.stateText;
        row.readingsText = cols.readingsText;
        row.readingsShown = cols.readings;
        row.systemState = status.systemState;
        row.wrapWhenFull = setup.wrapWhenFull;
        // Only -1 counts as low; every other value shows as OK.
        row.batteryLow = hardware.lowBattery == -1;
        row.batteryText = text(row.batteryLow ? QStringLiteral("Low") : QStringLiteral("OK"));
        row.calibrationText = calibrationDateKnown(calibration.calibrationDate) ? dateText(calibration.calibrationDate)
                                                                                : resTextOr(212, "Not Set");
        row.calibration = calibrationMark(calibration.calibrationDate, calIntervalMonths, now);
        fill.overdue = fill.overdue || row.calibration == CalibrationMark::Overdue;
        fill.dueSoon = fill.dueSoon || row.calibration == CalibrationMark::DueSoon;
        row.alarm = alarms.anyOccurred();
        fill.rows << row;
    }
    return fill;
}

// Three reads run in turn, each only if the one before succeeded, so status ends as the first
// failure or as kStatusOk. The row is touched only after all three succeed and otherwise keeps its
// old contents. Battery, calibration, type and location are not reread.
bool refreshDeviceRow(NetworkLoggerControl& control, DeviceRow& row, qint32& status, const MapText& text)
{
    NetworkStatusRecord st;
    NetworkAlarmStates alarms;
    NetworkLogSetupRecord setup;
    status = control.Net_Read_Status(row.serial, st);
    if (status == kStatusOk)
        status = control.Net_Read_Alarm_States(row.serial, alarms);
    if (status == kStatusOk)
        status = control.Net_Read_Log_Setup(row.serial, setup);
    if (status != kStatusOk)
        return false;
    if (alarms.anyOccurred())
        row.alarm = true;   // a press never clears the alarm image
    const ReadingsColumns cols = readingsColumns(st, setup, text, true);
    row.stateText = cols.stateText;
    row.readingsText = cols.readingsText;
    row.readingsShown = cols.readings;
    row.systemState = st.systemState;
    row.wrapWhenFull = setup.wrapWhenFull;
    return true;
}

// Downloading needs at least two readings and a logger that is logging, full, or monitoring
// without wrap. A logging one with 0 or 1 readings still offers the manifest. Realtime depends on
// the state alone.
PopupEnabling popupEnabling(qint32 s, qint32 n, bool wrapWhenFull)
{
    PopupEnabling e;
    if (s == kStateLogging && n > 1)
        e.download = e.manifest = true;
    else if (s == kStateLogging && n >= 0)
        e.manifest = true;
    else if (n > 1 && s == kStateMonitor && !wrapWhenFull)
        e.download = e.manifest = true;
    else if (n > 1 && s == kStateFull)
        e.download = e.manifest = true;
    e.realtime = s != kStateNap && s != kStateFull && s != kStateNew;
    return e;
}

std::vector<int> deviceListColumnWidths(const std::vector<int>& needs, int available)
{
    const std::size_t n = needs.size();
    std::vector<int> widths(needs);
    if (n == 0)
        return widths;
    // From four columns on, the first and last weigh half as much again as the others; with fewer,
    // all weigh the same.
    const auto weight = [n](std::size_t c) { return n >= 4 && (c == 0 || c + 1 == n) ? 1.5 : 1.0; };
    // Columns that need more than their share get what they need; the others share the rest
    // by weight, again and again until every share covers its column's need.
    std::vector<bool> fixed(n, false);
    // Needs of 50, 50, 200 and 50 in 500 first give shares of 150, 100, 100 and 150. The third is
    // too small, so it is fixed at 200, and the other 300 splits into 112, 75 and 112. Every
    // repeated pass fixes at least one more column, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        int room = available;
        double weights = 0;
        for (std::size_t c = 0; c < n; ++c) {
            if (fixed[c])
                room -= needs[c];
            else
                weights += weight(c);
        }
        // Every column is fixed at its need, so nothing is left to share and the division below
        // would be by zero. The total may then exceed the available width.
        if (weights == 0)
            break;
        for (std::size_t c = 0; c < n; ++c) {
            if (fixed[c])
                continue;
            const int share = int(std::floor(room * weight(c) / weights));
            if (share < needs[c]) {
                fixed[c] = true;
                changed = true;
            }
            widths[c] = std::max(share, needs[c]);
        }
    }
    return widths;
}

QString serialFromCaption(const QString& caption)
{
    // Cuts at the first colon, so "Logger: 1234" gives "1234"; a caption without a colon is taken
    // whole.
    const qsizetype colon = caption.indexOf(QLatin1Char(':'));
    return (colon < 0 ? caption : caption.mid(colon + 1)).trimmed();
}

} // namespace kalvix::network
