/*
 * Finds table rows from word positions alone. A row is recognised by its number standing in the
 * index column, and the rest of its line by having nearly the same top edge.
 */
#include "support/pdf/table_print_read_back.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace kalvix::test {

namespace {

bool inIndexColumn(const PdfWord& w, TableIndexColumn column)
{
    // Less than 8 units (0.8 mm) from the left edge, so that numbers in other columns are not
    // taken for indexes; with left at 100, a word at 107 counts and one at 108 does not.
    return std::abs(w.box.left() - column.left) < 8 && w.box.top() > column.rowsBelow;
}

} // namespace

QList<int> printedIndexes(const PdfReadBack& pdf, int page, TableIndexColumn column)
{
    QList<int> out;
    for (const PdfWord& w : pdf.words(page)) {
        bool number = false;
        const int n = w.text.toInt(&number);
        if (number && inIndexColumn(w, column))
            out << n;
    }
    return out;
}

QString printedLine(const PdfReadBack& pdf, int page, int index, TableIndexColumn column)
{
    const std::vector<PdfWord> words = pdf.words(page);
    const auto at = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
        // Compared as text, so a printed "07" is not found for index 7.
        return w.text == QString::number(index) && inIndexColumn(w, column);
    });
    if (at == words.end())
        return {};
    std::vector<PdfWord> line;
    // Tops may differ by less than 0.3 mm; the index itself is part of the line.
    std::copy_if(words.begin(), words.end(), std::back_inserter(line),
                 [&](const PdfWord& w) { return std::abs(w.box.top() - at->box.top()) < 3; });
    // words() gives drawing order, which need not run left to right.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
    QStringList texts;
    for (const PdfWord& w : line)
        texts << w.text;
    return texts.join(QLatin1Char(' '));
}

} // namespace kalvix::test
