/*
 * Lays out one page of a table in fixed page units, records it as a picture and plays that picture
 * onto a device. The paper's size enters only at playback, so a recorded page fits different
 * sheets. Pages are chained by one number: the row the renderer returns is the start row of the
 * next page. The first page starts at row 1, because row 0 supplies the headings.
 */
#include "graphs/printing/table_page.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kalvix::graphs {

namespace {

constexpr int kLinePitch = 60;
constexpr int kFirstLineY = 60 + 2 * kLinePitch;      // 180
// Tested after a row is drawn, when y is already on the next line. Headings at 180 put the first
// row at 270, and 66 rows bring y to 270 + 66 x 60 = 4230, the first value past 4220. A change of
// pitch or start changes the rows per page, and kTableRowsPerPage must follow.
constexpr int kPageFullY = 4400 - 3 * kLinePitch;     // 4220
constexpr int kFooterPageY = 4306;                     // 4450 - 2.4 x 60
constexpr int kFooterDateY = 4360;                     // 4450 - 1.5 x 60

// Character cell 60 high; the widths 23 (heading) and 21 (body) follow from the stretch.
QFont tableFont(bool heading)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(50);
    f.setWeight(heading ? QFont::Bold : QFont::Normal);
    f.setStretch(heading ? 100 : 91);
    return f;
}

void textAt(QPainter& p, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    // The box runs to the right edge of the page, so nothing here holds a text to its column's
    // width.
    p.drawText(QRectF(x, y, kTablePageWidth - x, kLinePitch), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip
                                                                 | Qt::TextSingleLine,
               text);
}

} // namespace

TablePrintSource TablePrintSource::fromRows(const QString& title, const QVector<QStringList>& rows)
{
    TablePrintSource s;
    s.title = title;
    s.rowCount = int(rows.size());
    for (const QStringList& r : rows)
        s.columnCount = std::max(s.columnCount, int(r.size()));
    // The rows are captured by value, so the source outlives the caller's table. value() gives an
    // empty text where a row is short.
    s.cell = [rows](int row, int column) { return rows.value(row).value(column); };
    return s;
}

int tableColumnStep(int columnCount)
{
    if (columnCount <= 2)
        return 400;
    // Nine columns give 2500 / 7 = 357; eight would give 417 and are held to 400.
    return std::min(400, int(std::lround(2500.0 / (columnCount - 2))));
}

int tableColumnX(int column, int step)
{
    switch (column) {
    case 0: return 100;
    case 1: return 300;
    case 2: return 950;
    default: return 950 + (column - 2) * step;
    }
}

QString tablePrintDateText(const QDateTime& at, const QLocale& locale)
{
    return QLatin1Char(' ') + locale.toString(at, QStringLiteral("ddd dd MMMM yyyy  HH:mm:ss"));
}

int Render_Table_Page(QPainter& p, const TablePrintSource& source, int startRow, const TablePageFooter& footer)
{
    p.save();
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, 3850, 4450));

    const QFont heading = tableFont(true);
    const QFont body = tableFont(false);
    p.setPen(Qt::black);
    p.setFont(heading);
    textAt(p, 100, 60, source.title);

    const int step = tableColumnStep(source.columnCount);
    auto cell = [&source](int row, int column) { return source.cell ? source.cell(row, column) : QString(); };
    int y = kFirstLineY;
    int next = source.rowCount;
    for (int i = startRow; i < source.rowCount; ++i) {
        if (i == startRow) {
            for (int c = 1; c < source.columnCount; ++c)
                textAt(p, tableColumnX(c, step), y, cell(0, c));
            y += kLinePitch * 3 / 2;
            p.setFont(body);
        }
        textAt(p, tableColumnX(0, step), y, QString::number(i));
        for (int c = 1; c < source.columnCount; ++c)
            textAt(p, tableColumnX(c, step), y, cell(i, c));
        y += kLinePitch;
        if (y >= kPageFullY) {
            next = i + 1;
            break;
        }
    }

    // Set again because a page without rows never enters the loop and still has the heading font.
    p.setFont(body);
    textAt(p, 100, kFooterPageY,
           QStringLiteral("Page %1 of %2").arg(footer.pageNumber).arg(footer.pageCount));
    textAt(p, 100, kFooterDateY, QStringLiteral("Print Date: ") + footer.printDate);
    p.restore();
    // A start row past the table's end comes back unchanged, so the row never goes backwards.
    return std::max(next, startRow);
}

QPicture recordTablePage(const TablePrintSource& source, int startRow, const TablePageFooter& footer, int* nextRow)
{
    QPicture picture;
    QPainter p(&picture);
    const int next = Render_Table_Page(p, source, startRow, footer);
    p.end();
    // The whole page, not only what was drawn on it, so that every page plays at one scale.
    picture.setBoundingRect(QRect(0, 0, kTablePageWidth, kTablePageHeight));
    if (nextRow)
        *nextRow = next;
    return picture;
}

void playTablePage(QPainter& painter, const QPicture& page, const QSizeF& paper)
{
    painter.save();
    painter.translate(paper.width() * 0.05, paper.height() * 0.05);
    // Width and height scale separately, so the page takes the sheet's proportions. On paper 5000
    // units wide it starts at 250 and covers 4500, leaving 250 on the right.
    painter.scale(paper.width() * 0.9 / kTablePageWidth, paper.height() * 0.9 / kTablePageHeight);
    // A page record plays itself larger, text and all, on a device of finer resolution than
    // its own (12 times on a 1200 dpi printer); the page units are already mapped onto the
    // sheet, so that growth is taken back.
    if (const QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(page.logicalDpiX()) / device->logicalDpiX(),
                      double(page.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, page);
    painter.restore();
}

} // namespace kalvix::graphs
