#pragma once

#include <QDateTime>
#include <QLocale>
#include <QPicture>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPainter;

// One printed page of a reading table: the page frame, the title, the column headings, up to
// 66 rows and a footer with the page number and the print date, drawn in page units of
// 4000 x 4500 (origin top left). Pages are kept as page records (QPicture) that are played onto
// the printer, a PDF or an image.
namespace kalvix::graphs {

inline constexpr int kTablePageWidth = 4000;
inline constexpr int kTablePageHeight = 4500;
inline constexpr int kTableRowsPerPage = 66;

// A table to print. Row 0 holds the column headings; rows 1.. the readings. Column 0 is not
// printed: each row shows its own row number in its place.
struct TablePrintSource {
    QString title;
    int rowCount = 0;       // heading row included
    int columnCount = 0;
    std::function<QString(int row, int column)> cell;

    // A source over rows held in memory.
    static TablePrintSource fromRows(const QString& title, const QVector<QStringList>& rows);
};

// Distance between the columns from the third on: 2500 / (columns - 2), rounded, at most 400.
int tableColumnStep(int columnCount);
// x of a column's text on the page (column 0: the row number).
int tableColumnX(int column, int columnStep);

// " Tue 05 March 2024  14:03:09": the day's short name, day, month name, year, two blanks and
// the time, in the given locale's names.
QString tablePrintDateText(const QDateTime& at, const QLocale& locale = QLocale());

struct TablePageFooter {
    int pageNumber = 1;
    int pageCount = 1;
    QString printDate;      // as tablePrintDateText gives it
};

// Draws the page that starts at startRow onto a painter already mapped to page units and
// returns the row the next page starts with (past the last row when the table ended here).
int Render_Table_Page(QPainter& painter, const TablePrintSource& source, int startRow, const TablePageFooter& footer);

// The same page as a page record; *nextRow receives the next page's first row.
QPicture recordTablePage(const TablePrintSource& source, int startRow, const TablePageFooter& footer, int* nextRow);

// Plays a page record onto a page of the given size (device units) the way the table print
// places it: 90 % of the paper's width and height, centred.
void playTablePage(QPainter& painter, const QPicture& page, const QSizeF& paper);

} // namespace kalvix::graphs
