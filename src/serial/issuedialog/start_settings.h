#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Start, log size and duration of a new mission, and the start-time calendar's date/time rules.
namespace kalvix::serial::issuedialog {

// Types whose readings are time-stamped after a start delay (3, 4, 6, 7, 8, 10, 15, 17).
// Only these are offered a delayed start: 14 and 16 would time-stamp their readings wrongly.
bool delayedStartOffered(int loggerType);

// The start proposed when a delayed start is switched on: a full date-time ten minutes after
// now, so a start proposed near midnight falls on the next day.
QDateTime proposedDelayedStart(const QDateTime& now);

// Serial log size n for the caption (types 4, 6, 7, 8, 10, 15, 17 take the typed size when it
// is a number from 100 to their maximum, rounded; otherwise fixed per type).
int maximumLogSize(int loggerType);       // 16384, 8192, or 0 when the size is fixed
bool logSizeIsCustom(int loggerType);
int serialLogSize(int loggerType, const QString& captionText);
// Button loggers (1-Wire): fixed by type, resolution and humidity channel.
int buttonLogSize(int loggerType, bool eightBit, bool humidityChannel);

enum class LogSizeAnswer { Accepted, NotNumeric, OutOfRange };
// Checks an answer of the custom log size question (limits 100 to maximumLogSize).
LogSizeAnswer checkCustomLogSize(int loggerType, const QString& answer);

// Log duration text for n readings at r seconds. Serial form: one decimal, halves to even,
// years limited to 10; button form: "0.00" for hours and days, "0.0" for weeks and years.
QString logDurationText(int intervalSeconds, int readings, bool buttonForm);

// Mission end of a serial logger (types 1 and 2: minute-index lists, no delay).
QDateTime serialMissionEnd(int loggerType, const QDateTime& now, const std::optional<QDateTime>& delayedStart,
                           int listPosition, int intervalSeconds, int readings);

// Customer tag number answer: digits only, first nine kept; nullopt when refused or empty.
std::optional<QString> customerTagNumber(const QString& answer);

// --- Start-time calendar ---
// Latest selectable date: today + 45 days for type 11, else today + 12 months.
QDate calendarMaximumDate(const QDate& today, int loggerType);
// A start chosen for today less than ten minutes ahead moves to now + 10 minutes; when that
// crosses midnight the date moves to the next day too (the result is a full date-time).
QDateTime keepStartAhead(const QDate& chosenDate, const QTime& chosenTime, const QDateTime& now);
// Time box text "HH:MM:SS" as a time; nullopt when it is not a valid time.
std::optional<QTime> parseCalendarTime(const QString& text);
// Close: the start to write, or nullopt when it lies before now (refused).
std::optional<QDateTime> calendarCloseStart(const QDate& chosenDate, const QTime& chosenTime,
                                            const QDateTime& now);

} // namespace kalvix::serial::issuedialog
