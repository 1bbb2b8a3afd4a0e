#pragma once
// A printed readings table as a viewer reads it back: the numbers of its index column and the
// words on one row's line.
#include "support/pdf/pdf_read_back.h"

#include <QList>
#include <QString>

namespace kalvix::test {

// Where the index column stands on the paper (tenths of a millimetre): its left edge, and the
// top below which the rows start (the headings are above it).
struct TableIndexColumn {
    double left = 0;
    double rowsBelow = 0;
};

// The numbers in the index column below the headings, top to bottom.
QList<int> printedIndexes(const PdfReadBack& pdf, int page, TableIndexColumn column);
// The words on the line of the row with the given index, left to right, joined by blanks;
// empty when the page has no such row.
QString printedLine(const PdfReadBack& pdf, int page, int index, TableIndexColumn column);

} // namespace kalvix::test
