#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The Open Record window's own rules, kept free of widgets: the device filter's group, the
// saved filter index and the marks on the record list.
namespace kalvix::records {

// The filter group of a device filter entry text ("<name><64 blanks>*<code>"): the group of the
// number after the first "*", 1 for "ALL" and unknown codes.
int Filter_Group_Of_Entry(const QString& entryText);

// The saved "Default_File" value as an entry index: a whole number from 0 to 255 naming one of
// entryCount entries, else 0.
int Saved_Filter_Index(const QString& saved, int entryCount);

inline constexpr int kMarkLimit = 32;

// Marks of the record list's rows (rows counted from 1, after the header).
class RecordMarks {
public:
    void reset(int rowCount);
    // A click on a mark cell: unmarks a marked row, marks an unmarked one while fewer than 32
    // rows are marked. Returns whether the row is marked afterwards.
    bool toggle(int row);
    bool isMarked(int row) const;
    int count() const { return m_count; }
    // The marked rows in row order.
    QList<int> markedRows() const;

private:
    QList<bool> m_marks;
    int m_count = 0;
};

// Orders two cells of the record list as the list's own sort does: two numbers by value,
// anything else as text. Negative, zero or positive.
int Compare_Record_Cells(const QString& a, const QString& b);

// A date cell of the record list back as a day value; 0 for a text that is no date.
double Record_Date_Value(const QString& text);

// The row order (indexes into keys) of a sort over one column. asDates compares the keys as
// dates (latest first when descending); otherwise as Compare_Record_Cells does. Rows with equal
// keys keep their order.
QList<int> Record_Sort_Order(const QStringList& keys, bool ascending, bool asDates);

// Column widths of the record list, in twips as the per-user settings keep them.
inline constexpr int kGridWidthFloor = 50;
// A width as it is stored: never below 50.
inline int Stored_Column_Width(int twips) { return twips < kGridWidthFloor ? kGridWidthFloor : twips; }

} // namespace kalvix::records
