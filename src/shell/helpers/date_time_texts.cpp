/*
 * Turns day values into text by joining a date part, kept for the last day asked for, with a time
 * part written digit by digit. The constructor compiles the locale's time picture into parts and
 * keeps this writer if it matches Local_Time_Text on a set of sample times. A day value is then
 * split into day and second, day() supplies the date text and writeTime() adds the time. Days that
 * fail the checks go through slowText(), and an unsuitable time picture through a hash of texts by
 * second. Both caches change on use, so even asking for a text needs a non-const object.
 */
#include "shell/helpers/date_time_texts.h"

#include "shell/helpers/digit_pairs.h"
#include "shell/ole_date.h"

#include <QTime>

#include <algorithm>
#include <cstring>

namespace kalvix {

namespace {

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Returns the place after the last digit. The value must lie between 0 and 99: with width 1, 7
// gives "7" and 12 still gives "12"; with width 2, 7 gives "07".
char* writeNumber(char* p, int value, int width)
{
    if (width >= 2 || value >= 10)
        *p++ = char('0' + value / 10);
    *p++ = char('0' + value % 10);
    return p;
}

// The date picture draws on the time of day (hours, seconds, AM/PM) outside quoted text.
bool pictureHasTimeFields(const QString& picture)
{
    // Holds the character that opened the current quoted stretch, null outside one. The same
    // character must close it, so an apostrophe between double quotes does not end the stretch.
    QChar quote;
    for (const QChar c : picture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        // Upper case lets one comparison cover both spellings of a field. A hit keeps day() from
        // marking days as fast, since the date text could then change within the day.
        const QChar u = c.toUpper();
        if (u == QLatin1Char('H') || u == QLatin1Char('S') || u == QLatin1Char('A'))
            return true;
    }
    return false;
}

} // namespace

DateTimeTexts::DateTimeTexts(DateLocaleFacts facts) : m_facts(std::move(facts))
{
    m_dateHasTime = pictureHasTimeFields(m_facts.shortDateFormat);
    // A failed compilation can leave parts in m_time, so m_fastTime has to be checked before they
    // are used.
    m_fastTime = compileTimePicture();
}

bool DateTimeTexts::compileTimePicture()
{
    const QString& f = m_facts.timeFormat;
    // The writer produces the digits "0" to "9", so a locale with other digits is left to
    // Local_Time_Text.
    if (f.isEmpty() || m_facts.locale.zeroDigit() != QLatin1String("0"))
        return false;
    // An AM/PM field anywhere outside quotes makes "h" count hours 1 to 12.
    bool twelveHour = false;
    bool quoted = false;
    for (const QChar c : f) {
        // A doubled quote flips the flag twice and so leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            twelveHour = true;
    }
    // Extends the last part when that is a literal already, so neighbouring characters and quoted
    // text become one piece. Text outside ASCII makes the caller give up the fast writer.
    auto literal = [this](const QString& text) {
        if (!isAscii(text))
            return false;
        if (m_time.empty() || m_time.back().kind != TimePart::Literal)
            m_time.push_back({});
        m_time.back().text += text.toLatin1();
        return true;
    };
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return false;
            // "''" is a quote; quoted text with a quote inside is left to the locale.
            if (end == i + 1) {
                if (!literal(QStringLiteral("'")))
                    return false;
            } else if ((end + 1 < f.size() && f[end + 1] == QLatin1Char('\'')) || !literal(f.mid(i + 1, end - i - 1))) {
                // In 'o''clock' the first stretch ends right before another quote, which leads
                // here.
                return false;
            }
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run] == c)
            ++run;
        // A field takes at most two letters and i moves on by that width, so "hhh" is read as "hh"
        // and then "h". The sample check below decides whether the locale reads it the same way.
        const int width = int(std::min<qsizetype>(run, 2));
        TimePart part;
        part.width = width;
        if (c == QLatin1Char('h'))
            part.kind = twelveHour ? TimePart::Hour12 : TimePart::Hour24;
        else if (c == QLatin1Char('H'))
            part.kind = TimePart::Hour24;
        else if (c == QLatin1Char('m'))
            part.kind = TimePart::Minute;
        else if (c == QLatin1Char('s'))
            part.kind = TimePart::Second;
        else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            // The marker is either one letter or the pair "AP" or "ap"; its first letter sets the
            // case of both texts.
            const bool pair = i + 1 < f.size() && f[i + 1].toLower() == QLatin1Char('p');
            if (pair && f[i + 1] != (c == QLatin1Char('A') ? QLatin1Char('P') : QLatin1Char('p')))
                return false;   // "Ap", "aP": the locale's own spelling
            const bool upper = c == QLatin1Char('A');
            const QString am = upper ? m_facts.locale.amText().toUpper() : m_facts.locale.amText().toLower();
            const QString pm = upper ? m_facts.locale.pmText().toUpper() : m_facts.locale.pmText().toLower();
            if (!isAscii(am) || !isAscii(pm))
                return false;
            part.kind = TimePart::AmPm;
            part.text = am.toLatin1();
            part.pmText = pm.toLatin1();
            // The step depends on the marker's length and not on the run of equal letters, so this
            // branch adds its part itself and skips the common ending.
            m_time.push_back(part);
            i += pair ? 2 : 1;
            continue;
        } else if (c.isLetter()) {
            return false;   // milliseconds, zones and the like: the locale writes them
        } else {
            if (!literal(QString(c)))
                return false;
            ++i;
            continue;
        }
        m_time.push_back(part);
        i += width;
    }
    // The writer must give what the locale gives, parsed back as a time or not: compared on a
    // spread of times before it is trusted.
    m_maxTimeBytes = 0;
    for (const TimePart& p : m_time)
        m_maxTimeBytes += p.kind == TimePart::Literal ? p.text.size()
                          : p.kind == TimePart::AmPm  ? std::max(p.text.size(), p.pmText.size())
                                                      : 2;
    for (const TimePart& p : m_time)
        for (const QByteArray& text : {p.text, p.pmText})
            for (const char c : text)
                m_timeChars[std::size_t(static_cast<unsigned char>(c) & 0x7F)] = true;   // ASCII, as compiled
    // Comes before the samples so that they run through the same branch of writeTime() as later
    // calls.
    compileFixedTime();
    // 24 hours with five pairs of minute and second make 120 samples, with midnight, noon and
    // values of one and two digits among them. A single difference gives up the fast writer.
    for (int h = 0; h < 24; ++h)
        for (const auto& [m, s] : {std::pair{0, 0}, {5, 9}, {10, 30}, {30, 7}, {59, 59}}) {
            QByteArray mine(m_maxTimeBytes, Qt::Uninitialized);
            mine.truncate(writeTime(h * 3600 + m * 60 + s, mine.data()) - mine.constData());
            if (QString::fromLatin1(mine) != Local_Time_Text(QTime(h, m, s), m_facts))
                return false;
        }
    return true;
}

// Puts "00" where a number goes and the morning text where AM/PM goes, and notes their places:
// "HH:mm:ss" becomes "00:00:00" with slots at 0, 3 and 6.
void DateTimeTexts::compileFixedTime()
{
    m_timeTemplate.clear();
    m_timeSlots.clear();
    for (std::size_t i = 0; i < m_time.size(); ++i) {
        const TimePart& p = m_time[i];
        if (p.kind == TimePart::Literal) {
            m_timeTemplate += p.text;
            continue;
        }
        // A field of changing length, such as "h" or AM/PM texts of unequal size, would shift what
        // follows it. m_fixedTime then stays false and the half-built template is not used.
        if (p.kind == TimePart::AmPm ? p.text.size() != p.pmText.size() : p.width != 2)
            return;
        m_timeSlots.push_back({int(i), int(m_timeTemplate.size())});
        m_timeTemplate += p.kind == TimePart::AmPm ? p.text : QByteArray("00");
    }
    m_fixedTime = true;
}

qsizetype DateTimeTexts::maxTimeBytes() const { return m_maxTimeBytes; }

char* DateTimeTexts::writeTime(int secondsOfDay, char* out) const
{
    // Expects 0 to 86399. For 47105 the hour is 13, the minute 785 % 60 = 5 and the second 5.
    const int h = secondsOfDay / 3600;
    if (m_fixedTime) {
        // The template, then each field in its place.
        std::memcpy(out, m_timeTemplate.constData(), std::size_t(m_timeTemplate.size()));
        for (const TimeSlot& slot : m_timeSlots) {
            const TimePart& p = m_time[std::size_t(slot.part)];
            int value = 0;
            switch (p.kind) {
            case TimePart::Hour24: value = h; break;
            // Hours 0 and 12 both leave 0 and are shown as 12, while 13 becomes 1.
            case TimePart::Hour12: value = h % 12 == 0 ? 12 : h % 12; break;
            case TimePart::Minute: value = secondsOfDay / 60 % 60; break;
            case TimePart::Second: value = secondsOfDay % 60; break;
            case TimePart::AmPm: {
                const QByteArray& t = h < 12 ? p.text : p.pmText;
                std::memcpy(out + slot.at, t.constData(), std::size_t(t.size()));
                // Goes on with the next slot; the two-digit copy below the switch would overwrite
                // the AM/PM text.
                continue;
            }
            case TimePart::Literal: continue;
            }
            // The pair for a value starts at twice that value: 7 copies bytes 14 and 15, "07".
            std::memcpy(out + slot.at, &kDigitPairs[std::size_t(2 * value)], 2);
        }
        return out + m_timeTemplate.size();
    }
    for (const TimePart& p : m_time) {
        switch (p.kind) {
        case TimePart::Literal:
            for (const char c : p.text)
                *out++ = c;
            break;
        case TimePart::Hour24: out = writeNumber(out, h, p.width); break;
        case TimePart::Hour12: out = writeNumber(out, h % 12 == 0 ? 12 : h % 12, p.width); break;
        case TimePart::Minute: out = writeNumber(out, secondsOfDay / 60 % 60, p.width); break;
        case TimePart::Second: out = writeNumber(out, secondsOfDay % 60, p.width); break;
        case TimePart::AmPm: {
            const QByteArray& t = h < 12 ? p.text : p.pmText;
            std::memcpy(out, t.constData(), std::size_t(t.size()));
            out += t.size();
            break;
        }
        }
    }
    return out;
}

// Keeps a single day. The reference is to m_day itself, so a call with another index changes what
// an earlier caller still holds.
DateTimeTexts::Day& DateTimeTexts::day(qint64 index)
{
    // The initial index -1 is also the number of the day before the origin, so m_haveDay is what
    // tells an empty cache.
    if (m_haveDay && m_day.index == index)
        return m_day;
    m_haveDay = true;
    // A full reset also drops the remembered separator check, which belonged to the previous date
    // text.
    m_day = Day{};
    m_day.index = index;
    const QDate date = QDate::fromJulianDay(oledate::originDate().toJulianDay() + index);
    m_day.date = date;
    // A day whose local time runs without a daylight-saving change: every time of it is held
    // by a QDateTime as it is, so the date part is the same all day.
    const QDateTime start(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime end(date, QTime(23, 59, 59), Qt::LocalTime);
    // The times are read back because a clock change can make midnight or the last second missing.
    // Different offsets at the two ends show a change in between.
    m_day.fast = date.isValid() && !m_dateHasTime && !m_facts.shortDateFormat.isEmpty() && start.isValid() && end.isValid()
                 && start.time() == QTime(0, 0) && end.time() == QTime(23, 59, 59)
                 && start.offsetFromUtc() == end.offsetFromUtc();
    if (m_day.fast) {
        m_day.dateText = Local_Date_Text(date, m_facts) + QLatin1Char(' ');
        m_day.dateIsAscii = isAscii(m_day.dateText);
        if (m_day.dateIsAscii)
            m_day.dateAscii = m_day.dateText.toLatin1();
    }
    return m_day;
}

QString DateTimeTexts::slowText(double dayValue) const
{
    // A value without a moment is passed on as a null QDateTime, which leaves the resulting text
    // to Local_Date_Text.
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(dayValue);
    return m ? Local_Date_Text(m->date, m->time, true, m_facts) : Local_Date_Text(QDateTime(), true, m_facts);
}

QString DateTimeTexts::text(double dayValue)
{
    const auto moment = oledate::toDaySecond(dayValue);
    if (!moment)
        return slowText(dayValue);
    const Day& d = day(moment->day);
    if (!d.fast)
        return slowText(dayValue);
    const int seconds = moment->second;
    if (m_fastTime) {
        // Sized for the longest time and then cut to what was written: "h:mm" reserves 5 bytes,
        // and 9:05 uses 4.
        QByteArray time(m_maxTimeBytes, Qt::Uninitialized);
        time.truncate(writeTime(seconds, time.data()) - time.constData());
        return d.dateText + QString::fromLatin1(time);
    }
    // The key is the second of the day without the date, so a time met on one day is reused on
    // others: 3661 finds the text of 01:01:01.
    auto it = m_timeTexts.constFind(seconds);
    if (it == m_timeTexts.cend())
        it = m_timeTexts.insert(seconds, Local_Time_Text(QTime(0, 0).addSecs(seconds), m_facts));
    return d.dateText + *it;
}

char* DateTimeTexts::writeAscii(double dayValue, char* p, char* end)
{
    const auto moment = oledate::toDaySecond(dayValue);
    return writeAscii(dayValue, moment ? &day(moment->day) : nullptr, moment ? moment->second : 0, p, end);
}

char* DateTimeTexts::writeAscii(double dayValue, const Day* d, int secondsOfDay, char* p, char* end)
{
    if (!d || !d->fast || !m_fastTime) {
        const QString t = text(dayValue);
        // In ASCII text one UTF-16 unit becomes one byte, so size() can be compared with the room
        // left.
        if (!isAscii(t) || t.size() > end - p)
            return nullptr;
        for (const QChar c : t)
            *p++ = char(c.unicode());
        return p;
    }
    // writeTime() does not know end, so room for the longest time is required before the first
    // byte is written.
    if (!d->dateIsAscii || d->dateAscii.size() + m_maxTimeBytes > end - p)
        return nullptr;
    std::memcpy(p, d->dateAscii.constData(), std::size_t(d->dateAscii.size()));
    return writeTime(secondsOfDay, p + d->dateAscii.size());
}

char* DateTimeTexts::writeCsvCell(double dayValue, char* p, char* end, char separator)
{
    const auto moment = oledate::toDaySecond(dayValue);
    Day* d = moment ? &day(moment->day) : nullptr;
    const int seconds = moment ? moment->second : 0;
    const auto special = [separator](char c) { return c == separator || c == '"' || c == '\r' || c == '\n'; };
    const bool asciiSeparator = static_cast<unsigned char>(separator) < 0x80;
    // The time's digits and the time picture's literals, and each day's date, are checked for
    // the separator once; a separator among the digits (or not ASCII) is looked for in the text.
    if (!d || !d->fast || !m_fastTime || !asciiSeparator || (separator >= '0' && separator <= '9')) {
        // The text is written first and searched afterwards, so bytes from p on may have changed
        // even when the result is nullptr.
        char* const text = writeAscii(dayValue, d, seconds, p, end);
        return text && std::none_of(p, text, special) ? text : nullptr;
    }
    // The separator can be an index here because values from 0x80 up have left through the branch
    // above; the table has 128 entries.
    if (m_timeChars[std::size_t(separator)] || m_timeChars['"'] || m_timeChars['\r'] || m_timeChars['\n'])
        return nullptr;
    if (d->checkedSeparator != separator) {
        d->checkedSeparator = separator;
        // A date that is not ASCII has an empty dateAscii and passes this test; writeAscii() then
        // refuses it by dateIsAscii.
        d->plainForSeparator = std::none_of(d->dateAscii.cbegin(), d->dateAscii.cend(), special);
    }
    return d->plainForSeparator ? writeAscii(dayValue, d, seconds, p, end) : nullptr;
}

} // namespace kalvix
