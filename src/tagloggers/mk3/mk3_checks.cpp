/*
 * Judges a tag from plain numbers and dates, with today passed in by the caller. Tag dates are OLE
 * day numbers that dateOf() turns into calendar dates. Battery age and remaining life both count
 * through monthBoundaries(), so they share its rule that the day of the month is ignored.
 */
#include "tagloggers/mk3/mk3_checks.h"

#include "platform/mk3tag/mk3_tag.h"
#include "shell/helpers/calibration_due.h"
#include "shell/ole_date.h"

#include <algorithm>

namespace kalvix::mk3 {

namespace {

QDate dateOf(double day)
{
    // A number that is no valid moment becomes the origin date, so callers get a usable date.
    const auto m = oledate::toMoment(day);
    return m ? m->date : oledate::originDate();
}

} // namespace

std::optional<qint64> calibrationDueDays(double calibrationDate, int intervalMonths, const QDate& today)
{
    const std::optional<QDate> due = calibrationDueDate(calibrationDate, intervalMonths);
    return due ? std::optional<qint64>(today.daysTo(*due)) : std::nullopt;
}

CalibrationNotice calibrationNotice(qint64 days)
{
    // Zero days, due today, already counts as overdue.
    if (days < 1)
        return CalibrationNotice::Overdue;
    if (days <= 30)
        return CalibrationNotice::DueSoon;
    return CalibrationNotice::None;
}

int monthBoundaries(const QDate& a, const QDate& b)
{
    // 31 January to 1 February is 1 month; 1 to 31 January is 0.
    return (b.year() - a.year()) * 12 + (b.month() - a.month());
}

std::optional<int> batteryWarningMonths(int loggerType, double firstUse, const QDate& today)
{
    if (firstUse == mk3tag::kNeverUsed)
        return std::nullopt;
    const int age = monthBoundaries(dateOf(firstUse), today);
    // The limit itself gives no warning: type 20 warns from 48, other types from 42.
    const int limit = loggerType == 20 ? 47 : 41;
    if (age > limit)
        return age;
    return std::nullopt;
}

LoggerLife loggerLife(double manufactureDate, double firstUseDate, const QDate& today)
{
    LoggerLife life;
    life.manufactured = dateOf(manufactureDate);
    const bool neverUsed = firstUseDate == mk3tag::kNeverUsed;
    life.firstUse = neverUsed ? life.manufactured : dateOf(firstUseDate);
    const QDate shelfEnd = life.manufactured.addMonths(36);
    // Made January 2020 and first used June 2021: life starts June 2021 and expires June 2025.
    life.lifeStart = (!neverUsed && life.firstUse < shelfEnd) ? life.firstUse : shelfEnd;
    life.expiry = life.lifeStart.addMonths(48);
    life.monthsLeft = monthBoundaries(today, life.expiry);
    return life;
}

LifeColour lifeColour(int monthsLeft)
{
    if (monthsLeft > 2)
        return LifeColour::White;
    if (monthsLeft >= 1)
        return LifeColour::Yellow;
    return LifeColour::Red;
}

SetPoints correctedSetPoints(float high, float low)
{
    SetPoints p{high, low};
    if (p.high < -30 || p.high > 60)
        p.high = 60;
    if (p.low < -30 || p.low > 60)
        p.low = -30;
    if (p.high == p.low)
        p.high = p.low + 1;
    return p;
}

int memorySizeInReadings(qint32 modelCode, qint32 logSize)
{
    if (modelCode == 1)
        return mk3tag::kQM460TLogSize;
    return std::min(logSize, mk3tag::kMaxLogSize);
}

} // namespace kalvix::mk3
