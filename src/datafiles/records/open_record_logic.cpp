#include "datafiles/records/open_record_logic.h"

#include "shell/types/logger_types.h"

namespace kalvix::records {

int Filter_Group_Of_Entry(const QString& entryText)
{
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
    m_marks = QList<bool>(qMax(0, rowCount) + 1, false);
    m_count = 0;
}

bool RecordMarks::toggle(int row)
{
    if (row < 1 || row >= m_marks.size())
        return false;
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

} // namespace kalvix::records
