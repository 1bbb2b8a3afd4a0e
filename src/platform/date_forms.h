#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The one short form of a date every window, page and export of the program writes: the
// interface language's short date (the default QLocale's) with the year in full. Several
// languages write their short date with a two-digit year ("17.12.26", "17/12/26"), which in a
// record kept for years reads either way.
namespace kalvix {

// A date picture with its year field (outside quoted text) four digits long: "dd.MM.yy" gives
// "dd.MM.yyyy"; a picture already so is returned as it is. yearLetter is the picture's own
// ('Y' in the upper-cased pictures of the program's own formatter).
QString pictureWithFullYear(const QString& picture, QChar yearLetter = QLatin1Char('y'));
// The locale's short date picture with its year in full.
QString fullYearDatePicture(const QLocale& locale = QLocale());
// The locale's time picture with its seconds and without a time zone ("HH:mm:ss").
QString timeOfDayPicture(const QLocale& locale = QLocale());

// A date in the short form with the year in full ("17.12.2026", "17/12/2026", "17 Dec 2026").
QString shortDateText(const QDate& date, const QLocale& locale = QLocale());
// That date, one blank and the time of day ("17.12.2026 22:57:49").
QString shortDateTimeText(const QDateTime& dateTime, const QLocale& locale = QLocale());

} // namespace kalvix
