#pragma once

#include "shell/helpers/date_texts.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

// Local_Date_Text with the time for many day values in a row, as a reading table and its
// export need them: the locale facts are read once, a day's date text is made once, and the
// time of day is written from the locale's time picture without a QDateTime per value. Every
// text is the one Local_Date_Text gives of the day value's date and time with the time; where that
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
    // The same as a cell of a file of separated values that needs no quotes: nullptr also when
    // the text holds the separator, a quote or a line break (the cell is then written from
    // text()). Whether a day's date or the time picture holds one is found out once.
    char* writeCsvCell(double dayValue, char* p, char* end, char separator);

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
        char checkedSeparator = 0;      // the separator dateAscii was last checked for
        bool plainForSeparator = false; // and whether it is a cell without quotes then
    };
    bool compileTimePicture();
    void compileFixedTime();
    // The time at p; p needs room for maxTimeBytes().
    char* writeTime(int secondsOfDay, char* p) const;
    qsizetype maxTimeBytes() const;
    Day& day(qint64 index);
    char* writeAscii(double dayValue, const Day* day, int secondsOfDay, char* p, char* end);
    QString slowText(double dayValue) const;

    DateLocaleFacts m_facts;
    std::vector<TimePart> m_time;
    bool m_fastTime = false;
    // A time picture of two-digit fields and AM/PM texts of one length ("HH:mm:ss") is a
    // template of fixed length with the fields at fixed places.
    struct TimeSlot {
        int part = 0;   // of m_time
        int at = 0;     // in the template
    };
    bool m_fixedTime = false;
    QByteArray m_timeTemplate;
    std::vector<TimeSlot> m_timeSlots;
    // The characters of the time picture's literals and AM/PM texts (ASCII).
    std::array<bool, 128> m_timeChars{};
    qsizetype m_maxTimeBytes = 0;
    bool m_dateHasTime = false;
    Day m_day;
    bool m_haveDay = false;
    QHash<int, QString> m_timeTexts;   // when the picture is not the fast writer's
};

} // namespace kalvix
