#pragma once

#include "shell/helpers/date_texts.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// Local_Date_Text with the time for many day values in a row, as a reading table and its
// export need them: the locale facts are read once, a day's date text is made once, and the
// time of day is written from the locale's time picture without a QDateTime per value. Every
// text is the one Local_Date_Text(oledate::toDateTime(day), true, facts) gives; where that
// cannot be told from the picture and the day alone (a day with a daylight-saving change,
// pictures with fields the fast writer does not know) the text is made by Local_Date_Text.
namespace kalvix {

class DateTimeTexts {
public:
    explicit DateTimeTexts(DateLocaleFacts facts = currentDateLocaleFacts());

    QString text(double dayValue);
    // The same text as ASCII bytes at p, up to end: the end of the text, or nullptr when the
    // text holds anything else or does not fit.
    char* writeAscii(double dayValue, char* p, char* end);

private:
    // One piece of the time picture.
    struct TimePart {
        enum Kind { Literal, Hour24, Hour12, Minute, Second, AmPm } kind = Literal;
        int width = 1;
        QByteArray text;   // Literal; AmPm: the morning text
        QByteArray pmText;
    };
    struct Day {
        qint64 index = -1;        // days from the origin
        QDate date;
        bool fast = false;        // date part and time part can be put together here
        QString dateText;         // with the blank before the time
        QByteArray dateAscii;     // the same, when ASCII
        bool dateIsAscii = false;
    };
    bool compileTimePicture();
    // The time at p; p needs room for maxTimeBytes().
    char* writeTime(int secondsOfDay, char* p) const;
    qsizetype maxTimeBytes() const;
    const Day& day(qint64 index);
    QString slowText(double dayValue) const;

    DateLocaleFacts m_facts;
    std::vector<TimePart> m_time;
    bool m_fastTime = false;
    qsizetype m_maxTimeBytes = 0;
    bool m_dateHasTime = false;
    Day m_day;
    bool m_haveDay = false;
    QHash<int, QString> m_timeTexts;   // when the picture is not the fast writer's
};

} // namespace kalvix
