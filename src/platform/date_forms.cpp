/*
 * Builds the date and time pictures from the locale's own and formats values with them. The year
 * is widened by a scan that respects quoted text, and the time picture has to prove itself by a
 * round trip before it is used; the text functions rest on both.
 */
#include "platform/date_forms.h"

namespace kalvix {

QString pictureWithFullYear(const QString& picture, QChar yearLetter)
{
    QString out;
    bool quoted = false;
    bool done = false;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != yearLetter) {
            out += c;
            continue;
        }
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run] == yearLetter)
            ++run;
        // In "dd.MM.yy" the run of 2 becomes 4; a run of 4 or more, or a second year field, keeps
        // its length.
        out += QString((done || run >= 4) ? run : 4, yearLetter);
        done = true;
        i += run - 1;
    }
    return out;
}

QString fullYearDatePicture(const QLocale& locale) { return pictureWithFullYear(locale.dateFormat(QLocale::ShortFormat)); }

QString timeOfDayPicture(const QLocale& locale)
{
    // The program's date-times carry no time zone.
    QString picture = locale.timeFormat(QLocale::LongFormat);
    picture.remove(QLatin1Char('t'));
    picture = picture.trimmed();
    // A picture without an hour or seconds, or one the locale does not read back, is no use.
    const QTime probe(13, 45, 30);
    const QString text = locale.toString(probe, picture);
    // The afternoon probe exposes a 12-hour picture without its day half: 13:45:30 would read back
    // as 01:45:30.
    const bool usable = picture.contains(QLatin1Char('s')) && locale.toTime(text, picture) == probe;
    return usable ? picture : QStringLiteral("HH:mm:ss");
}

QString shortDateText(const QDate& date, const QLocale& locale)
{
    return date.isValid() ? locale.toString(date, fullYearDatePicture(locale)) : QString();
}

QString shortDateTimeText(const QDateTime& dateTime, const QLocale& locale)
{
    if (!dateTime.isValid())
        return QString();
    return shortDateText(dateTime.date(), locale) + QLatin1Char(' ') + locale.toString(dateTime.time(), timeOfDayPicture(locale));
}

} // namespace kalvix
