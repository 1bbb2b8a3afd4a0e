/*
 * Turns dates, times and durations into text in the conventions of a locale, and reads typed or
 * stored dates back. Date texts start from a DateLocaleFacts snapshot: dateLocaleFacts builds it,
 * Local_Date_Text chooses between the picture formatter and a hand-built text, and the Display
 * functions pick the form on top of that. Overloads without facts take a fresh snapshot from the
 * default locale and the program clock. Typed text goes the other way, through a list of candidate
 * pictures and then a century correction. Duration texts stand apart from the snapshot and depend
 * on the order in which their values are rounded.
 */
#include "shell/helpers/date_texts.h"

#include "platform/clock.h"
#include "platform/date_forms.h"
#include "shell/helpers/rounding.h"
#include "shell/log.h"
#include "shell/ole_date.h"
#include "shell/strings.h"


#include <cmath>

namespace kalvix {

namespace {

// The separator a date picture uses: its first character that is neither a field letter,
// a quote nor a blank.
QString separatorOfPicture(const QString& picture)
{
    // The first character that passes every test wins, so "dd.MM.yyyy" gives "." and the later
    // separators are not looked at.
    for (QChar c : picture) {
        const QChar u = c.toUpper();
        // Direction marks around a separator are not the separator.
        if (u != QLatin1Char('D') && u != QLatin1Char('M') && u != QLatin1Char('Y') && c != QLatin1Char('\'')
            && !c.isSpace() && c.category() != QChar::Other_Format)
            return QString(c);
    }
    // A picture made of field letters alone still needs something to stand for "/" in
    // formatDatePicture.
    return QStringLiteral("/");
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Digits as the locale writes them (some locales have their own digit characters).
QString localDigits(const QString& latin, const QLocale& locale)
{
    // Latin-digit locales leave here with the text unchanged, which spares them the loop.
    const QString zero = locale.zeroDigit();
    if (zero == QLatin1String("0"))
        return latin;
    QString out;
    for (QChar c : latin) {
        // Digits are converted one by one: a whole number given to the locale would lose its
        // leading zeros and could gain group separators.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += locale.toString(c.digitValue());
        else
            out += c;
    }
    return out;
}

QString number(int v, int width, const QLocale& locale)
{
    // Padding comes before the digit conversion, so the filling zero is also turned into the
    // locale's own digit. Day 7 at width 2 becomes "07" first and is then translated.
    return localDigits(width > 1 ? QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')) : QString::number(v), locale);
}

// Any digit characters as Latin digits.
QString latinDigits(const QString& text)
{
    QString out;
    // digitValue gives 0 to 9 for a decimal digit of any script, so adding it to the code of "0"
    // lands on the Latin digit. Other characters pass unchanged.
    for (QChar c : text)
        out += c.isDigit() ? QChar(QLatin1Char('0').unicode() + c.digitValue()) : c;
    return out;
}

} // namespace

QString formatDatePicture(const QDateTime& dateTime, const QString& picture, const QString& dateSeparator,
                          const QLocale& locale)
{
    return formatDatePicture(dateTime.date(), dateTime.time(), picture, dateSeparator, locale);
}

QString formatDatePicture(const QDate& date, const QTime& time, const QString& picture, const QString& dateSeparator,
                          const QLocale& locale)
{
    // Looked up before the loop because the marker usually follows the hour: in "H:MM AP" the hour
    // is written before the scan reaches "AP".
    const bool twelveHour = picture.contains(QStringLiteral("AP"), Qt::CaseInsensitive);
    QString out;
    // Decides whether an M field is a month or minutes. It must live across loop passes, since the
    // hour and its minutes are separate runs with a separator between them.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = picture.indexOf(c, i + 1);
            // A quote without a partner makes the rest of the picture literal text and ends the
            // scan.
            if (end < 0) {
                out += picture.mid(i + 1);
                break;
            }
            // Two single quotes side by side write one quote character; two double quotes side by
            // side write nothing.
            if (end == i + 1 && c == QLatin1Char('\''))
                out += QLatin1Char('\'');
            else
                out += picture.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar u = c.toUpper();
        // A run is counted without regard to case, and its length selects the style of the field.
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run].toUpper() == u)
            ++run;
        // For Monday 1 June 2026, D gives "1", DD gives "01", DDD the short weekday name and DDDD
        // or longer the full one.
        if (u == QLatin1Char('D')) {
            if (run == 1)
                out += number(date.day(), 1, locale);
            else if (run == 2)
                out += number(date.day(), 2, locale);
            else if (run == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        } else if (u == QLatin1Char('M')) {
            // After an hour there are no name forms: any run longer than one is simply two-digit
            // minutes.
            if (afterHour) {
                out += number(time.minute(), run == 1 ? 1 : 2, locale);
            } else if (run == 1) {
                out += number(date.month(), 1, locale);
            } else if (run == 2) {
                out += number(date.month(), 2, locale);
            } else if (run == 3) {
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            } else {
                out += locale.monthName(date.month(), QLocale::LongFormat);
            }
        } else if (u == QLatin1Char('Y')) {
            // The year 2005 gives "5" for Y, "05" for YY and "2005" for three or more letters.
            if (run == 1)
                out += number(date.year() % 100, 1, locale);
            else if (run == 2)
                out += number(date.year() % 100, 2, locale);
            else
                out += number(date.year(), 1, locale);
        } else if (u == QLatin1Char('H')) {
            int h = time.hour();
            if (twelveHour) {
                // The remainder maps 13 to 1, but also 0 and 12 to 0, which a twelve-hour clock
                // writes as 12.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += number(h, run == 1 ? 1 : 2, locale);
        } else if (u == QLatin1Char('S')) {
            out += number(time.second(), run == 1 ? 1 : 2, locale);
        } else if (u == QLatin1Char('A') && i + 1 < picture.size() && picture[i + 1].toUpper() == QLatin1Char('P')) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            // The run counted so far covers only the letter A; setting it to 2 makes the advance
            // below step over the P too.
            run = 2;
        } else if (c == QLatin1Char('/')) {
            // The separator is appended once for each slash because it is a string and may be
            // longer than one character.
            for (qsizetype k = 0; k < run; ++k)
                out += dateSeparator;
        } else {
            out += QString(run, c);
        }
        // Separators and seconds leave the flag alone, so in "DD/MM/YYYY HH:MM:SS" the first MM is
        // the month and the second the minutes. A day or year field ends the time part, and a
        // following M is a month again.
        if (u == QLatin1Char('H'))
            afterHour = true;
        else if (u == QLatin1Char('D') || u == QLatin1Char('Y') || (u == QLatin1Char('M') && !afterHour))
            afterHour = false;
        i += run;
    }
    return out;
}

QString upperCasePicture(const QString& picture)
{
    // Quoted literal text keeps its letters.
    QString out;
    // A doubled quote toggles this twice and so leaves the state as it was.
    bool quoted = false;
    for (QChar c : picture) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        out += quoted ? c : c.toUpper();
    }
    return out;
}

DateLocaleFacts dateLocaleFacts(const QLocale& locale, const QDate& today)
{
    DateLocaleFacts f;
    f.locale = locale;
    // Both the stored picture and the separator come from this one picture, so they cannot
    // disagree.
    const QString picture = fullYearDatePicture(locale);
    f.shortDateFormat = upperCasePicture(picture);
    f.dateSeparator = separatorOfPicture(picture);
    // The locale's own time picture without its zone: Local_Time_Text decides whether it reads.
    f.timeFormat = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    f.languageEnglish = QLocale::languageToString(locale.language());
    // Has to be the same day the year text below is made from: Local_Date_Text compares the two to
    // detect another calendar.
    f.today = today;
    // Native digits are not another calendar: compare the year's value, not its characters.
    f.localeYearOfToday = latinDigits(locale.toString(today, QStringLiteral("yyyy")));
    return f;
}

// Nothing is cached: a change of the default locale or of the day shows in the next text. A caller
// that writes several parts of one text should take the facts once and pass them on.
DateLocaleFacts currentDateLocaleFacts() { return dateLocaleFacts(QLocale(), appClock().now().date()); }

QString Local_Date_Text(const QDate& date, const DateLocaleFacts& facts)
{
    if (!date.isValid() || facts.shortDateFormat.isEmpty())
        return shortDateText(date, facts.locale);

    const QString& f = facts.shortDateFormat;
    const QString sep = facts.dateSeparator;
    // Positions count from 1 and 0 means the field is absent. "DD/MM/YYYY" gives 1 for the day, 4
    // for the month and 7 for the year. Only their order matters below.
    const qsizetype pD = f.indexOf(QLatin1Char('D')) + 1;
    const qsizetype pM = f.indexOf(QLatin1Char('M')) + 1;
    const qsizetype pY = f.indexOf(QLatin1Char('Y')) + 1;

    int y = date.year();
    // The shifted year is used only by the hand-built text below, because formatDatePicture takes
    // the year from the date itself. Here 1969 becomes 2512, while 1970 stays.
    if (facts.languageEnglish.toUpper() == QLatin1String("THAI") && y < 1970)
        y += 543;

    if (facts.localeYearOfToday != QString::number(facts.today.year())) {
        // The locale counts years in another calendar: build the Gregorian date by hand.
        const QString dd = twoDigits(date.day());
        const QString mm = twoDigits(date.month());
        const QString yy = QString::number(y);
        // "YYYY-MM-DD" has its year at 1, its month at 6 and its day at 9, so the text runs year,
        // month, day.
        if (pY < pD && pY < pM)
            return yy + sep + (pM >= pD ? dd + sep + mm : mm + sep + dd);
        return (pM >= pD ? dd + sep + mm : mm + sep + dd) + sep + yy;
    }
    // A date alone has no time of day: a short-date picture with a time field writes midnight.
    return formatDatePicture(date, QTime(0, 0), f, sep, facts.locale);
}

QString Local_Date_Text(const QDate& date, const QTime& time, bool withTime, const DateLocaleFacts& facts)
{
    // Without a usable date or picture the time falls back to a fixed form as well, rather than to
    // the locale's time picture.
    if (!date.isValid() || facts.shortDateFormat.isEmpty()) {
        const QString text = shortDateText(date, facts.locale);
        return withTime ? text + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) : text;
    }
    // The picture route passes the real time of day, so a time field inside the short-date picture
    // shows it even when withTime is false. The hand-built route writes the date alone.
    QString text;
    if (facts.localeYearOfToday != QString::number(facts.today.year()))
        text = Local_Date_Text(date, facts);
    else
        text = formatDatePicture(date, time, facts.shortDateFormat, facts.dateSeparator, facts.locale);
    if (withTime)
        text += QLatin1Char(' ') + Local_Time_Text(time, facts);
    return text;
}

QString Local_Date_Text(const QDateTime& dateTime, bool withTime, const DateLocaleFacts& facts)
{
    // The date and time as they stand: a local time the clock skips (the hour a zone puts its
    // clocks forward, midnight in some zones) makes no valid QDateTime but keeps both.
    return Local_Date_Text(dateTime.date(), dateTime.time(), withTime, facts);
}

QString Local_Time_Text(const QTime& time, const DateLocaleFacts& facts)
{
    // An empty picture leaves this text empty, which the check below turns into the fixed
    // "HH:mm:ss" form.
    const QString t = facts.timeFormat.isEmpty() ? QString() : facts.locale.toString(time, facts.timeFormat);
    // A text counts as a time only when it holds an hour and parses back with the picture.
    bool hasHour = false;
    const QString& f = facts.timeFormat;
    for (qsizetype i = 0; i < f.size() && !hasHour; ++i) {
        if (f[i] == QLatin1Char('\'')) {
            // Quoted text is no field; a quote without its partner is only a character.
            const qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            if (end >= 0) {
                // The loop's own increment then steps past the closing quote. Without this jump
                // the "h" in a picture such as "mm 'h'" would pass for an hour field.
                i = end;
                continue;
            }
        }
        hasHour = f[i] == QLatin1Char('h') || f[i] == QLatin1Char('H');
    }
    // All three conditions are needed: a picture like "mm:ss" can read back as a valid time and
    // still has lost the hour.
    const bool readsAsTime = !t.isEmpty() && hasHour && facts.locale.toTime(t, facts.timeFormat).isValid();
    return readsAsTime ? t : time.toString(QStringLiteral("HH:mm:ss"));
}

QString Local_Time_Text(const QTime& time) { return Local_Time_Text(time, currentDateLocaleFacts()); }

QString Local_Date_Text(const QDate& date) { return Local_Date_Text(date, currentDateLocaleFacts()); }

QString Local_Date_Text(const QDateTime& dateTime, bool withTime)
{
    return Local_Date_Text(dateTime, withTime, currentDateLocaleFacts());
}

QString Local_Date_Text(double dayValue, bool withTime)
{
    // A day value is a calendar date and a time of day: written from those, never through a local
    // QDateTime, which cannot hold a moment the clock skips.
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    // A day value that gives no moment goes through an invalid QDateTime, so it gets the same
    // fallback text as any other invalid date.
    return m ? Local_Date_Text(m->date, m->time, withTime, currentDateLocaleFacts())
             : Local_Date_Text(QDateTime(), withTime);
}

namespace {

// A Qt date picture without its weekday ("dddd" or "ddd") and the blanks and commas that join
// it to the rest: "dddd, d. MMMM yyyy" gives "d. MMMM yyyy". Quoted text stays as it is.
QString pictureWithoutWeekday(const QString& picture)
{
    QString out;
    bool quoted = false;
    bool dropJoin = false;   // after a weekday: the joining blanks and commas go too
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            // A quote begins or ends literal text, so the join after the weekday is over and what
            // follows is kept.
            dropJoin = false;
            out += c;
            continue;
        }
        if (!quoted && c == QLatin1Char('d')) {
            qsizetype run = 1;
            while (i + run < picture.size() && picture[i + run] == QLatin1Char('d'))
                ++run;
            // Three or more letters are a weekday name, one or two the day of the month, which has
            // to stay.
            if (run >= 3) {
                // A weekday at the end takes the join before it.
                while (!out.isEmpty() && (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(','))))
                    out.chop(1);
                dropJoin = true;
            } else {
                out += picture.mid(i, run);
                dropJoin = false;
            }
            // One less than the run, because the loop adds the last step itself.
            i += run - 1;
            continue;
        }
        if (dropJoin && !quoted && (c == QLatin1Char(' ') || c == QLatin1Char(',')))
            continue;
        dropJoin = false;
        out += c;
    }
    out = out.trimmed();
    // If no "d" is left, the picture would print a date without its day, so a fixed picture takes
    // over.
    return out.contains(QLatin1Char('d')) ? out : QStringLiteral("d MMMM yyyy");
}

} // namespace

QString Display_Date_Text(const QDate& date, DateForm form, const DateLocaleFacts& facts)
{
    // An invalid date shows as nothing here, whereas Local_Date_Text would hand it to the
    // short-date fallback.
    if (!date.isValid())
        return QString();
    // An empty long text is not returned: control falls through to the short form at the end, as
    // it does for Named.
    if (form == DateForm::Long) {
        const QString text = facts.locale.toString(date, QLocale::LongFormat);
        if (!text.isEmpty())
            return text;
    }
    if (form == DateForm::Named) {
        const QString text = facts.locale.toString(date, pictureWithoutWeekday(facts.locale.dateFormat(QLocale::LongFormat)));
        if (!text.isEmpty())
            return text;
    }
    if (form == DateForm::Entry) {
        // Works on a copy, as the caller's facts are read-only and only the picture differs. The
        // year letter is passed as "Y" because the picture in the facts is in upper case.
        DateLocaleFacts full = facts;
        full.shortDateFormat = pictureWithFullYear(facts.shortDateFormat, QLatin1Char('Y'));
        return Local_Date_Text(date, full);
    }
    return Local_Date_Text(date, facts);
}

QString Entry_Date_Time_Picture(const DateLocaleFacts& facts)
{
    // Taken from the locale and not from facts.shortDateFormat: Qt pictures tell M for months from
    // m for minutes, so an upper-cased one would not serve an edit box.
    const QString date = fullYearDatePicture(facts.locale);
    // The time as Local_Time_Text writes it: the locale's picture where it reads back.
    const QTime probe(13, 45, 30);
    // Local_Time_Text does not say which picture it used, so its result for a sample time is
    // compared with the locale's own text. If they are equal, the locale's picture can stand in
    // the box; otherwise the fixed one is named.
    const bool ownTime = !facts.timeFormat.isEmpty() && Local_Time_Text(probe, facts) == facts.locale.toString(probe, facts.timeFormat);
    return date + QLatin1Char(' ') + (ownTime ? facts.timeFormat : QStringLiteral("HH:mm:ss"));
}

QString Entry_Date_Time_Picture() { return Entry_Date_Time_Picture(currentDateLocaleFacts()); }

QString Display_Date_Text(const QDate& date, DateForm form)
{
    return Display_Date_Text(date, form, currentDateLocaleFacts());
}

QString Display_Time_Text(const QTime& time) { return Local_Time_Text(time); }

QString Display_Date_Time_Text(const QDateTime& dateTime, DateForm form, const DateLocaleFacts& facts)
{
    // Checked before joining, since two empty parts would still leave the blank between them.
    if (!dateTime.isValid())
        return QString();
    return Display_Date_Text(dateTime.date(), form, facts) + QLatin1Char(' ') + Local_Time_Text(dateTime.time(), facts);
}

QString Display_Date_Time_Text(const QDateTime& dateTime, DateForm form)
{
    return Display_Date_Time_Text(dateTime, form, currentDateLocaleFacts());
}

QString Display_Date_Text(double dayValue, DateForm form)
{
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    return m ? Display_Date_Text(m->date, form) : QString();
}

QString Display_Date_Time_Text(double dayValue, DateForm form)
{
    // From the day value's own date and time: a moment the clock skips is written as it stands.
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    if (!m)
        return QString();
    // Taken once, so that the date and the time of one text follow the same locale.
    const DateLocaleFacts facts = currentDateLocaleFacts();
    return Display_Date_Text(m->date, form, facts) + QLatin1Char(' ') + Local_Time_Text(m->time, facts);
}

int Entry_Year(int typed, bool twoDigitYear)
{
    // The program's dates lie after 1970.
    if (twoDigitYear && typed >= 70 && typed < 100)
        return 1900 + typed;
    // Reached by two-digit years below 70 and by years read in full: 26 becomes 2026, and 85 read
    // under a full-year picture becomes 2085. Values from 100 up and negative ones are returned
    // unchanged.
    return typed >= 0 && typed < 100 ? 2000 + typed : typed;
}

namespace {

// The Qt date pictures a typed date is tried with, and whether the year has two digits there.
QList<std::pair<QString, bool>> entryDatePictures(const QLocale& locale)
{
    const QString shortPicture = locale.dateFormat(QLocale::ShortFormat);
    const QString full = pictureWithFullYear(shortPicture);
    QList<std::pair<QString, bool>> out{{full, false}};
    // A locale whose short picture already has the full year yields one entry. Otherwise its own
    // picture follows as second choice, with the flag that tells intoOurCentury how to take the
    // year.
    if (full != shortPicture)
        out.append({shortPicture, true});
    return out;
}

// A date Qt read with the year by Entry_Year: Qt reads two digits under "yy" into the 1900s
// and under "yyyy" as a year of the first century.
QDate intoOurCentury(const QDate& date, bool twoDigitYear)
{
    if (!date.isValid())
        return date;
    // Recovers the digits as typed. "26" read as 1926 gives 26, Entry_Year makes it 2026 and the
    // date moves by 100 years; "85" read as 1985 gives 85 and moves by none.
    const int typed = twoDigitYear ? date.year() - 1900 : date.year();
    return date.addYears(Entry_Year(typed, twoDigitYear) - date.year());
}

} // namespace

std::optional<QDateTime> Parse_Entry_Date_Time(const QString& text, const DateLocaleFacts& facts)
{
    // Inner runs of blanks shrink to one, because date and time pictures are joined below by
    // exactly one blank.
    const QString t = text.simplified();
    if (t.isEmpty())
        return std::nullopt;
    QStringList times;
    // The locale's own picture is tried first, and one that equals a fixed picture is not listed
    // twice.
    for (const QString& time : {facts.timeFormat, QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")})
        if (!time.isEmpty() && !times.contains(time))
            times << time;
    // The first pair of pictures that reads the text wins, so the order of both lists decides how
    // an ambiguous text is understood.
    for (const auto& [date, twoDigitYear] : entryDatePictures(facts.locale))
        for (const QString& time : times) {
            const QDateTime dt = facts.locale.toDateTime(t, date + QLatin1Char(' ') + time);
            if (dt.isValid())
                return QDateTime(intoOurCentury(dt.date(), twoDigitYear), dt.time());
        }
    // These forms carry the full year, so they skip the century correction. They come last, after
    // every locale picture has failed.
    for (const QDateTime& dt : {QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                QDateTime::fromString(text.trimmed(), Qt::ISODate)})
        if (dt.isValid())
            return dt;
    return std::nullopt;
}

std::optional<QDateTime> Parse_Entry_Date_Time(const QString& text)
{
    return Parse_Entry_Date_Time(text, currentDateLocaleFacts());
}

std::optional<QDate> Parse_Entry_Date(const QString& text, const DateLocaleFacts& facts)
{
    const QString t = text.simplified();
    // No separate check for empty text is needed: it matches none of the pictures nor the ISO form
    // and ends as nullopt.
    for (const auto& [picture, twoDigitYear] : entryDatePictures(facts.locale)) {
        const QDate d = facts.locale.toDate(t, picture);
        if (d.isValid())
            return intoOurCentury(d, twoDigitYear);
    }
    const QDate iso = QDate::fromString(t, Qt::ISODate);
    return iso.isValid() ? std::optional<QDate>(iso) : std::nullopt;
}

std::optional<QDate> Parse_Entry_Date(const QString& text) { return Parse_Entry_Date(text, currentDateLocaleFacts()); }

std::optional<double> parseWallClockDay(const QString& text, const QLocale& locale, const QString& datePicture,
                                        const QString& timePicture)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || datePicture.isEmpty())
        return std::nullopt;
    // Without a time picture the whole text has to match the date picture, so a trailing time
    // makes it fail.
    if (timePicture.isEmpty()) {
        const QDate date = locale.toDate(t, datePicture);
        return date.isValid() ? std::optional<double>(oledate::fromMoment(date, QTime(0, 0))) : std::nullopt;
    }
    // The date and the time read apart, each without a zone, at each blank that may part them (a
    // date picture may hold blanks of its own: "d. M. yyyy").
    for (qsizetype at = t.indexOf(QLatin1Char(' ')); at > 0; at = t.indexOf(QLatin1Char(' '), at + 1)) {
        // For "1. 6. 2026 08:30" and "d. M. yyyy" the cuts give "1.", then "1. 6.", then "1. 6.
        // 2026", which is the first to read as a date. The rest, "08:30", goes to the time
        // picture.
        const QDate date = locale.toDate(t.left(at).trimmed(), datePicture);
        if (!date.isValid())
            continue;
        // All that follows the cut is taken, so a time picture may hold blanks too. If it does not
        // read, the next blank is tried.
        const QTime time = locale.toTime(t.mid(at + 1).trimmed(), timePicture);
        if (time.isValid())
            return oledate::fromMoment(date, time);
    }
    return std::nullopt;
}

std::optional<double> parseIsoWallClockDay(const QString& text)
{
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // A text shorter than ten characters has already failed as an ISO date, so from here on index
    // 10 exists unless the text ends right after the date.
    if (t.size() == 10)
        return oledate::fromMoment(date, QTime(0, 0));
    if (t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' '))
        return std::nullopt;
    const QTime time = QTime::fromString(t.mid(11), Qt::ISODate);
    return time.isValid() ? std::optional<double>(oledate::fromMoment(date, time)) : std::nullopt;
}

QString singleToText(float value, const QLocale& locale)
{
    // A copy, because the number options are set on the locale object itself.
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Seven significant digits hide what widening to double reveals: 0.1 as a float is about
    // 0.100000001 but prints as 0.1.
    return l.toString(static_cast<double>(value), 'g', 7);
}

QString Seconds_To_Min_Sec_Text(qint32 seconds, const QLocale& locale)
{
    const double minutes = seconds / 60.0;
    const qint64 m = static_cast<qint64>(std::trunc(minutes));
    // Whole minutes are settled with integers, so 120 gives "2m 0s" without touching the fraction.
    if (seconds % 60 == 0)
        return QString::number(m) + QStringLiteral("m 0s");
    // For 150 the quotient is 2.5, so m is 2 and the fraction 0.5 times 60 gives 30. Rounding to
    // two places removes the binary residue that quotients such as 100 / 60 leave.
    const double rest = roundHalfEven((minutes - static_cast<double>(m)) * 60.0, 2);
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return QString::number(m) + QStringLiteral("m ") + l.toString(rest, 'g', 15) + QLatin1Char('s');
}

QString Time_Span_Text(double days, const SpanWords& words)
{
    // Infinity and NaN have no whole number of seconds for llround to return.
    if (!std::isfinite(days))
        return {};
    QString out;
    if (days < 0)
        out += QLatin1Char('-');
    // Rounded to whole seconds before it is split, so carries reach every part: 0.999999 days is
    // 86399.91 seconds, which becomes 86400 and counts as one day and 00:00:00, not as 24 hours.
    const qint64 total = std::llround(std::fabs(days) * 86400.0);
    const qint64 wholeDays = total / 86400;
    const qint64 secs = total % 86400;
    // Weeks begin at 14 days: 16.5 days are written as 2 weeks, 2 days and 12:00:00, while 13 days
    // stay in days. Below one day only the clock part is written.
    if (wholeDays >= 14) {
        out += QString::number(wholeDays / 7) + words.weeks + QLatin1Char(' ');
        out += QString::number(wholeDays % 7) + words.days + QLatin1Char(' ');
    } else if (wholeDays >= 2) {
        out += QString::number(wholeDays) + words.days + QLatin1Char(' ');
    } else if (wholeDays == 1) {
        out += QStringLiteral("1 ") + words.day + QLatin1Char(' ');
    }
    out += twoDigits(static_cast<int>(secs / 3600)) + QLatin1Char(':') + twoDigits(static_cast<int>((secs / 60) % 60))
           + QLatin1Char(':') + twoDigits(static_cast<int>(secs % 60));
    return out;
}

QString Minutes_To_Text(qint32 minutes, const UnitWordLookup& words, const QLocale& locale)
{
    const QString section = QStringLiteral("QM9000_ISSUE_FORM");
    // An empty lookup gives an empty word; calling an empty std::function would throw.
    const auto word = [&](const char* key) { return words ? words(section, QString::fromLatin1(key)) : QString(); };
    // One minute, zero and negative values all end here as 0.
    if (minutes <= 1)
        return QStringLiteral("0 ") + word("Min");
    if (minutes <= 60)
        return QString::number(minutes) + QLatin1Char(' ') + word("Mins");
    // Each larger unit is computed from the already rounded smaller one and held as a float, so
    // the order of these steps is part of the result. For example, 100 minutes give 1.67 hours.
    const float hours = static_cast<float>(roundHalfEven(minutes / 60.0, 2));
    if (minutes < 1440)
        return singleToText(hours, locale) + QLatin1Char(' ') + word("hours");
    const float d = static_cast<float>(roundHalfEven(hours / 24.0, 2));
    // Only the exact value takes the singular word: 1440 minutes are 24 hours and so 1.
    if (minutes == 1440)
        return singleToText(d, locale) + QLatin1Char(' ') + word("Day");
    if (minutes < 525600)
        return singleToText(d, locale) + QLatin1Char(' ') + word("Days");
    // 525600 minutes are 365 days, where years begin, with one decimal: 788400 minutes give 13140
    // hours, 547.5 days and 1.5 years.
    const float years = static_cast<float>(roundHalfEven(d / 365.0, 1));
    return singleToText(years, locale) + QLatin1Char(' ') + word("Years");
}

QString Seconds_To_Text(qint32 seconds, const UnitWordLookup& words, const QLocale& locale)
{
    const QString section = QStringLiteral("TIME");
    const auto word = [&](const char* key) { return words ? words(section, QString::fromLatin1(key)) : QString(); };
    if (seconds <= 1)
        return QStringLiteral("0 ") + word("Sec");
    // Seconds are kept up to and including 180; 181 is the first value in minutes and gives 3.02.
    if (seconds <= 180)
        return QString::number(seconds) + QLatin1Char(' ') + word("Secs");
    const float minutes = static_cast<float>(roundHalfEven(seconds / 60.0, 2));
    if (seconds < 3600)
        return singleToText(minutes, locale) + QLatin1Char(' ') + word("Mins");
    // Built on the rounded minutes, as in Minutes_To_Text: 5400 seconds give 90 minutes and then
    // 1.5 hours.
    const float hours = static_cast<float>(roundHalfEven(minutes / 60.0, 2));
    if (seconds == 3600)
        return singleToText(hours, locale) + QLatin1Char(' ') + word("Hour");
    if (seconds < 86400)
        return singleToText(hours, locale) + QLatin1Char(' ') + word("Hours");
    const float d = static_cast<float>(roundHalfEven(hours / 24.0, 2));
    if (seconds == 86400)
        return singleToText(d, locale) + QLatin1Char(' ') + word("Day");
    // The limit is 365 days of 86400 seconds; from there on years are written.
    if (seconds < 31536000)
        return singleToText(d, locale) + QLatin1Char(' ') + word("Days");
    const float years = static_cast<float>(roundHalfEven(d / 365.0, 1));
    return singleToText(years, locale) + QLatin1Char(' ') + word("Years");
}

QString Time_Span_Text(double days)
{
    // Starts with the English defaults, and each one stays in place when the string table has no
    // text for its number.
    SpanWords words;
    if (const auto t = resString(1022))
        words.day = *t;
    if (const auto t = resString(1021))
        words.days = *t;
    if (const auto t = resString(1023))
        words.weeks = *t;
    return Time_Span_Text(days, words);
}

namespace {

QString languageWord(const QString& section, const QString& key) { return Language_Text(section, key, 255); }

// A plain function with one parameter, so that its address can be given to setLogDateFormatter; it
// fixes withTime to true. Each call reads the locale facts again.
QString logDateText(const QDateTime& when) { return Local_Date_Text(when, true); }

} // namespace

QString Minutes_To_Text(qint32 minutes) { return Minutes_To_Text(minutes, languageWord); }

QString Seconds_To_Text(qint32 seconds) { return Seconds_To_Text(seconds, languageWord); }

void installLocalDateLogFormatter() { setLogDateFormatter(&logDateText); }

} // namespace kalvix
