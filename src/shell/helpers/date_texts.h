#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// Date, time and duration texts of the user's locale.
namespace kalvix {

// The locale facts Local_Date_Text works from; currentDateLocaleFacts() reads them from the
// user's locale, tests build their own.
struct DateLocaleFacts {
    QString shortDateFormat;   // the short-date picture with the year in full, upper case ("DD/MM/YYYY")
    QString dateSeparator;     // "/" in a picture stands for it
    QString timeFormat;        // the time picture as the locale gives it ("HH:mm:ss")
    QString languageEnglish;   // English name of the locale's language ("Thai")
    QString localeYearOfToday; // today's year as the locale writes it with the picture "YYYY"
    QDate today;
    QLocale locale;            // month and day names, the short-date fallback
};
DateLocaleFacts currentDateLocaleFacts();
DateLocaleFacts dateLocaleFacts(const QLocale& locale, const QDate& today);
// A Qt date picture in upper case, quoted literal text left as it is.
QString upperCasePicture(const QString& picture);

// A date-time as the user's locale writes it, with a hand-built form for locales whose
// calendar is not the Gregorian one, and the time appended when withTime is set. Written from
// the date and time fields as they stand, on every day of every zone: a local time the clock
// skips (midnight, where a zone puts its clocks forward at midnight) is no valid QDateTime but is
// written all the same, and without withTime no time is written at all.
QString Local_Date_Text(const QDate& date, const QTime& time, bool withTime, const DateLocaleFacts& facts);
QString Local_Date_Text(const QDateTime& dateTime, bool withTime, const DateLocaleFacts& facts);
QString Local_Date_Text(const QDateTime& dateTime, bool withTime);
QString Local_Date_Text(double dayValue, bool withTime);
// A date alone: the QDate itself formatted, never a local midnight.
QString Local_Date_Text(const QDate& date, const DateLocaleFacts& facts);
QString Local_Date_Text(const QDate& date);
// A time of day in the one time format every window uses (the locale's, with seconds).
QString Local_Time_Text(const QTime& time, const DateLocaleFacts& facts);
QString Local_Time_Text(const QTime& time);

// Every date a window shows goes through these, so that one program writes one date one way:
// a date in the locale's short form with the year in full (Local_Date_Text, "15.12.2026", never
// "15.12.26") or long form (weekday and month names), a time in the one time format
// (Local_Time_Text), and a date-time as the date, one blank and the time. Lists, tables and
// graph read-outs use the short form; the information pages that show a few dates use the long
// one. Texts that go into files keep their own fixed pictures and do not use these. The forms
// (the issue dialogs and their summaries) show every date in the Entry form, the short one,
// which reads back into the right century when offered in a box to be typed over (also from
// facts made with a two-digit picture). The Named form is the long one without its weekday
// ("1. Juni 2026", "1 juin 2026"): a date beside others on a printed page.
enum class DateForm { Short, Long, Entry, Named };
QString Display_Date_Text(const QDate& date, DateForm form, const DateLocaleFacts& facts);
QString Display_Date_Text(const QDate& date, DateForm form = DateForm::Short);
QString Display_Time_Text(const QTime& time);
QString Display_Date_Time_Text(const QDateTime& dateTime, DateForm form, const DateLocaleFacts& facts);
QString Display_Date_Time_Text(const QDateTime& dateTime, DateForm form = DateForm::Short);
// The same for a day value (days since 30 December 1899).
QString Display_Date_Text(double dayValue, DateForm form = DateForm::Short);
QString Display_Date_Time_Text(double dayValue, DateForm form = DateForm::Short);
// A date-time a user typed or was offered in the Entry form, read back: the date as the locale's
// short picture writes it (with the year in two digits or in full), the time in the locale's
// time picture or as "H:mm:ss"; also the ISO form "yyyy-MM-dd HH:mm:ss".
std::optional<QDateTime> Parse_Entry_Date_Time(const QString& text, const DateLocaleFacts& facts);
std::optional<QDateTime> Parse_Entry_Date_Time(const QString& text);
// The same for a date alone.
std::optional<QDate> Parse_Entry_Date(const QString& text, const DateLocaleFacts& facts);
std::optional<QDate> Parse_Entry_Date(const QString& text);
// A date and a time of day read from a text as the wall clock shows them, with Qt pictures: the
// date picture, a blank and the time picture (without a time picture, a date alone, at the start
// of its day), as a day value. No time zone enters: a day whose local midnight the clock skips,
// and a time of the hour it skips, read as written, where a QDateTime of them is invalid. nullopt
// for a text not so written.
std::optional<double> parseWallClockDay(const QString& text, const QLocale& locale, const QString& datePicture,
                                        const QString& timePicture = {});
// The same for the ISO forms "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss" and "yyyy-MM-dd HH:mm:ss".
std::optional<double> parseIsoWallClockDay(const QString& text);
// The year of a typed date as the Entry form reads it: a year typed in two digits (or one) is
// 2000-2069 for 00-69 and 1970-1999 for 70-99; one typed in full below 100 lies in this century.
int Entry_Year(int typed, bool twoDigitYear);

// The picture of a date-time box (QDateTimeEdit) that shows its value in the Entry form: the
// short date with the year in full, one blank, the one time format.
QString Entry_Date_Time_Picture(const DateLocaleFacts& facts);
QString Entry_Date_Time_Picture();

// Formats a date-time with an upper-cased date picture (D, M, Y; "M" after "H" means
// minutes; "/" is the date separator; quoted text is copied).
QString formatDatePicture(const QDateTime& dateTime, const QString& picture, const QString& dateSeparator,
                          const QLocale& locale);
QString formatDatePicture(const QDate& date, const QTime& time, const QString& picture, const QString& dateSeparator,
                          const QLocale& locale);

// 150 -> "2m 30s", 120 -> "2m 0s".
QString Seconds_To_Min_Sec_Text(qint32 seconds, const QLocale& locale = QLocale());

// Words of Time_Span_Text: string-table texts 1022 " Day", 1021 " Days", 1023 " Weeks"
// of the current language (each begins with a blank).
struct SpanWords {
    QString day = QStringLiteral(" Day");
    QString days = QStringLiteral(" Days");
    QString weeks = QStringLiteral(" Weeks");
};
// A span in days: "-" for a negative span, then days or weeks and days, then "HH:MM:SS".
QString Time_Span_Text(double days, const SpanWords& words);
// The same with the words of the current language's string table.
QString Time_Span_Text(double days);

// Looks up a unit word of the current language file: (section, key) -> text.
using UnitWordLookup = std::function<QString(const QString& section, const QString& key)>;

// A duration as a number, one blank and a unit word ([QM9000_ISSUE_FORM] Min, Mins, hours,
// Day, Days, Years for minutes; [TIME] Sec, Secs, Mins, Hour, Hours, Day, Days, Years for
// seconds).
QString Minutes_To_Text(qint32 minutes, const UnitWordLookup& words, const QLocale& locale = QLocale());
QString Seconds_To_Text(qint32 seconds, const UnitWordLookup& words, const QLocale& locale = QLocale());
// The same with the words of the current language file (at most 254 characters each).
QString Minutes_To_Text(qint32 minutes);
QString Seconds_To_Text(qint32 seconds);

// Makes the diagnostic log stamp its lines with Local_Date_Text (with time).
void installLocalDateLogFormatter();

// A Single as the program writes numbers: up to 7 significant digits, the locale's decimal
// character, no group separators.
QString singleToText(float value, const QLocale& locale = QLocale());

} // namespace kalvix
