/*
 * Turns the texts and clicks of a record list into numbers, marks and row orders, with no window
 * involved. Texts that cannot be read fall back to a fixed value. The marks are the only state
 * held here, and reset has to size them before toggle can set one. Sorting hands back indexes and
 * leaves the keys where they are.
 */
#include "datafiles/records/open_record_logic.h"

#include "platform/date_forms.h"
#include "shell/helpers/date_texts.h"
#include "shell/types/logger_types.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace kalvix::records {

int Filter_Group_Of_Entry(const QString& entryText)
{
    // The first star counts: "A*7*2" leaves "7*2", which is no number, so the group is 1.
    const int star = entryText.indexOf(QLatin1Char('*'));
    if (star < 0)
        return 1;
    bool ok = false;
    const int code = entryText.mid(star + 1).trimmed().toInt(&ok);
    return ok ? filterGroupOfCode(code) : 1;
}

int Saved_Filter_Index(const QString& saved, int entryCount)
{
    bool ok = false;
    const int v = saved.trimmed().toInt(&ok);
    if (!ok || v < 0 || v > 255 || v >= entryCount)
        return 0;
    return v;
}

void RecordMarks::reset(int rowCount)
{
    // One slot more than there are rows, so that row numbers index directly; slot 0 is never set.
    m_marks = QList<bool>(qMax(0, rowCount) + 1, false);
    m_count = 0;
}

bool RecordMarks::toggle(int row)
{
    if (row < 1 || row >= m_marks.size())
        return false;
    // Tested before the limit, so a marked row can still be released when 32 are marked.
    if (m_marks[row]) {
        m_marks[row] = false;
        m_count = qMax(0, m_count - 1);
        return false;
    }
    if (m_count >= kMarkLimit)
        return false;
    m_marks[row] = true;
    ++m_count;
    return true;
}

bool RecordMarks::isMarked(int row) const { return row >= 1 && row < m_marks.size() && m_marks[row]; }

QList<int> RecordMarks::markedRows() const
{
    QList<int> out;
    for (int r = 1; r < m_marks.size(); ++r)
        if (m_marks[r])
            out << r;
    return out;
}

int Compare_Record_Cells(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const double x = a.trimmed().toDouble(&okA);
    const double y = b.trimmed().toDouble(&okB);
    if (okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    return QString::localeAwareCompare(a, b);
}

double Record_Date_Value(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QLocale locale;
    // The list's own form first (the short date and the one time format), then the locale's; each
    // read as the wall clock the list shows, so that a day whose local midnight the clock skips
    // sorts as any other.
    const DateLocaleFacts facts = currentDateLocaleFacts();
    const std::pair<QString, QString> forms[] = {
        {fullYearDatePicture(locale), facts.timeFormat},
        {locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::ShortFormat)},
        {locale.dateFormat(QLocale::LongFormat), locale.timeFormat(QLocale::LongFormat)},
    };
    for (const auto& [date, time] : forms)
        if (const std::optional<double> day = parseWallClockDay(t, locale, date, time))
            return *day;
    if (const std::optional<double> day = parseIsoWallClockDay(t))
        return *day;
    // The last try gives no time format; a text that fails here too counts as day 0.
    return parseWallClockDay(t, locale, locale.dateFormat(QLocale::ShortFormat)).value_or(0.0);
}

QList<int> Record_Sort_Order(const QStringList& keys, bool ascending, bool asDates)
{
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (asDates) {
        // Each key is read once here, since the sort calls its comparison many times.
        QList<double> values;
        values.reserve(keys.size());
        for (const QString& k : keys)
            values << Record_Date_Value(k);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ascending ? values[a] < values[b] : values[a] > values[b];
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = Compare_Record_Cells(keys[a], keys[b]);
            // Descending turns the comparison round, not the result: "5", "3", "5" gives 0, 2, 1,
            // while a reversed ascending order would put 2 ahead of its equal 0.
            return ascending ? c < 0 : c > 0;
        });
    }
    return order;
}

} // namespace kalvix::records
