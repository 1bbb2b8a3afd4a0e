/*
 * Holds the rules for a mission's start time, log size, duration and end, per logger type.
 * maximumLogSize is the base of the size rules: above zero the user may choose a size up to it,
 * and zero means the size is fixed. The calendar functions work on one chosen date and time: the
 * text is parsed, a start too close today is moved ahead, and a start already past is refused on
 * closing. Callers pass the current time in.
 */
#include "serial/issuedialog/start_settings.h"

#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"

#include <algorithm>
#include <cmath>

namespace kalvix::serial::issuedialog {

bool delayedStartOffered(int t)
{
    return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17;
}

QDateTime proposedDelayedStart(const QDateTime& now)
{
    return now.addSecs(600);
}

int maximumLogSize(int t)
{
    switch (t) {
    case 4: case 6: case 10: case 15: case 17: return 16384;
    case 7: case 8: return 8192;
    default: return 0;
    }
}

bool logSizeIsCustom(int t) { return maximumLogSize(t) > 0; }

int serialLogSize(int t, const QString& captionText)
{
    const int m = maximumLogSize(t);
    // A custom size counts only from 100 up to the type's maximum; anything else, including text
    // that is no number, gives the maximum. For type 7, "9000" gives 8192.
    if (m > 0) {
        bool ok = false;
        const double v = captionText.trimmed().toDouble(&ok);
        if (ok && v >= 100 && v <= m)
            return static_cast<int>(roundHalfEvenToInteger(std::fabs(v)));
        return m;
    }
    if (t == 3)
        return 16384;
    if (t == 5 || t == 9 || t == 14 || t == 16)
        return 2048;
    return 1948;
}

int buttonLogSize(int t, bool eightBit, bool humidityChannel)
{
    // buttonMemorySize takes the resolution flag the other way round, hence the negation. 2046 is
    // used when it returns no positive size.
    const int size = buttonMemorySize(t, !eightBit, true, humidityChannel);
    return size > 0 ? size : 2046;
}

LogSizeAnswer checkCustomLogSize(int t, const QString& answer)
{
    bool ok = false;
    const double v = answer.trimmed().toDouble(&ok);
    if (!ok)
        return LogSizeAnswer::NotNumeric;
    // The same limits as in serialLogSize, so both must change together. For a type whose maximum
    // is 0, even 100 is out of range.
    if (v < 100 || v > maximumLogSize(t))
        return LogSizeAnswer::OutOfRange;
    return LogSizeAnswer::Accepted;
}

namespace {

// Serial form: one decimal (halves to even) in its shortest text.
QString serialNumber(double v) { return formNumberText(static_cast<double>(static_cast<float>(v)), 1); }

} // namespace

QString logDurationText(int r, int n, bool buttonForm)
{
    // The numbers in the forms' decimal character; each unit text brings its own blank.
    const auto text = [](const QString& number, int unitId) { return joinWords({number, resText(unitId)}); };
    // Each unit is worked out afresh from seconds times readings, and the first one under its
    // limit is used. 2048 readings at 60 seconds are 2048 minutes, over 120, then about 34.13
    // hours, under 48: the button form shows two decimals and the serial form one.
    const float m = static_cast<float>(r) / 60.0f * n;
    if (m <= 120.0f)
        return text(buttonForm ? shortestSingleText(m) : serialNumber(m), 1279);
    const double h = static_cast<double>(r) / 3600.0 * n;
    if (h < 48)
        return text(buttonForm ? formFixedText(h, 2) : serialNumber(h), 1278);
    const double d = static_cast<double>(r) / 86400.0 * n;
    if (d < 60)
        return text(buttonForm ? formFixedText(d, 2) : serialNumber(d), 1277);
    const double w = static_cast<double>(r) / 604800.0 * n;
    if (w < 102)
        return text(buttonForm ? formFixedText(w, 1) : serialNumber(w), 1276);
    double y = static_cast<double>(r) / 31536000.0 * n;
    // Only the serial form caps the duration at ten years.
    if (!buttonForm)
        y = std::min(y, 10.0);
    return text(buttonForm ? formFixedText(y, 1) : serialNumber(y), 1275);
}

QDateTime serialMissionEnd(int t, const QDateTime& now, const std::optional<QDateTime>& delayedStart,
                           int listPosition, int intervalSeconds, int readings)
{
    // These types use a plain minute list, so the interval is the position plus one in minutes and
    // intervalSeconds is not used.
    if (t == 1 || t == 2)
        return now.addSecs(static_cast<qint64>(readings) * (listPosition + 1) * 60);
    const QDateTime start = delayedStart && delayedStartOffered(t) ? *delayedStart : now;
    // Widened before multiplying: 16384 readings at seven days exceed 9.9 billion seconds, more
    // than an int holds.
    return start.addSecs(static_cast<qint64>(readings) * intervalSeconds);
}

std::optional<QString> customerTagNumber(const QString& answer)
{
    if (answer.isEmpty())
        return std::nullopt;
    for (QChar c : answer) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // The whole answer is checked before the cut, so a letter in tenth place still refuses it.
    // Nine digits fit the 32-bit customerTag.
    return answer.left(9);
}

QDate calendarMaximumDate(const QDate& today, int t)
{
    return t == 11 ? today.addDays(45) : today.addMonths(12);
}

QDateTime keepStartAhead(const QDate& chosenDate, const QTime& chosenTime, const QDateTime& now)
{
    const QDateTime chosen(chosenDate, chosenTime);
    const QDateTime earliest = now.addSecs(600);
    // Only today's date is adjusted: at 14:00 a choice of 14:05 becomes 14:10. Close to midnight
    // the result moves to the next date, as 23:55 gives 00:05.
    if (chosenDate == now.date() && chosen < earliest)
        return earliest;
    return chosen;
}

std::optional<QTime> parseCalendarTime(const QString& text)
{
    // Seconds are required, so "14:05" gives nullopt.
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> calendarCloseStart(const QDate& chosenDate, const QTime& chosenTime,
                                            const QDateTime& now)
{
    const QDateTime start(chosenDate, chosenTime);
    // A start equal to now passes here; the two-minute margin is the business of
    // checkDelayedStart.
    if (!start.isValid() || start < now)
        return std::nullopt;
    return start;
}

} // namespace kalvix::serial::issuedialog
