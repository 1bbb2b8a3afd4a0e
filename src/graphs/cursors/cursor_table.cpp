/*
 * Lays out the cursor table cell by cell: a heading row, T1, T2 and their difference, then up to
 * two calculation rows, with two leading columns for labels and times and one column per visible
 * channel. The figures come from CursorResults, looked up by each channel's subset, and are turned
 * into text by the shared figure helpers and the two cell-text functions. The results must
 * therefore be worked out before a call that fills values; a call that does not fill them carries
 * the previous texts over.
 */
#include "graphs/cursors/cursor_table.h"

#include "graphs/channel_rows.h"
#include "graphs/cursors/cursor_calc.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

#include <QLocale>

#include <cmath>

namespace kalvix::graphs {

namespace {
const QString kDashes(15, QLatin1Char('-'));

// A language file of an earlier release has no text for it.
QString orEnglish(const QString& text, const char* english)
{
    // A lone "?" counts as a missing text, just like an empty one.
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("?") ? QString::fromUtf8(english) : t;
}

} // namespace

void CursorResults::resize(int subsets)
{
    // A negative count is taken as 0. Elements added to the lethality start as not worked out, so
    // their cells read as not applicable until a calculation fills them.
    const auto n = std::size_t(std::max(subsets, 0));
    t1Values.resize(n, 0.0f);
    t2Values.resize(n, 0.0f);
    lethality.resize(n, kNoLethality);
    timeAbove.resize(n, 0);
}

QString lethalityCellText(float minutes, int calcType)
{
    // The negated test catches NaN as well as the negative kNoLethality.
    if (!(minutes >= 0))
        return notApplicableText();
    // Capping before the conversion keeps the seconds at 604800 or less, well within qint32. For
    // type 2 they are written as a plain number: 1.5 minutes reads "90".
    const double seconds = double(std::min<double>(minutes, kLethalityCap)) * 60.0;
    if (calcType == 2)
        return rowNumber(seconds, -1);
    return Seconds_To_Min_Sec_Text(qint32(roundHalfEvenToInteger(seconds)));
}

QString timeAboveCellText(qint32 seconds, qint32 requiredSeconds, int inputType, const QString& passMark,
                          const QString& failMark)
{
    if (seconds < 0 || !lethalityInputType(inputType))
        return notApplicableText();
    // Reaching exactly the required seconds is a pass.
    return Seconds_To_Min_Sec_Text(seconds) + QLatin1Char(' ') + (seconds < requiredSeconds ? failMark : passMark);
}

void Construct_Table_Annotation(chart::TableAnnotation& table, double t1, double t2,
                                const std::vector<CursorTableChannel>& visible, CursorResults& results,
                                const CursorTableSettings& s, bool fillValues)
{
    const int rows = 4 + (s.calcEnabled ? 1 : 0) + (s.timeAboveEnabled ? 1 : 0);
    const int columns = int(visible.size()) + 2;
    // Copied before the table is resized and rewritten, because the channel cells below take their
    // kept texts from this copy.
    const chart::TableAnnotation old = table;
    table.resize(rows, columns);
    table.background = QColor(245, 255, 255);
    const QColor black(0, 0, 0);
    const int lethalityRow = s.calcEnabled ? 4 : -1;
    // The time-above row moves up to row 4 when the lethality row is absent; -1 marks a row that
    // is not shown.
    const int thresholdRow = s.timeAboveEnabled ? (s.calcEnabled ? 5 : 4) : -1;

    table.setCell(0, 0, kDashes, black);
    table.setCell(0, 1, s.timeDateHeader, black);
    table.setCell(1, 0, QStringLiteral("T1"), black);
    table.setCell(2, 0, QStringLiteral("T2"), black);
    table.setCell(3, 0, orEnglish(s.differenceLabel, "Diff"), black);
    table.setCell(1, 1, s.cursorTimeText ? s.cursorTimeText(t1) : QString(), black);
    table.setCell(2, 1, s.cursorTimeText ? s.cursorTimeText(t2) : QString(), black);
    table.setCell(3, 1, s.elapsedText ? s.elapsedText(t2, t1) : QString(), black);
    if (lethalityRow >= 0) {
        table.setCell(lethalityRow, 0, s.calcUnits + QStringLiteral("(Z=") + rowNumber(s.zSlope, -1) + QLatin1Char(')'),
                      black);
        table.setCell(lethalityRow, 1, kDashes, black);
    }
    if (thresholdRow >= 0) {
        // The threshold as the options tree shows it, rounded once to the heading's decimal.
        const QString threshold = temperatureThresholdText(float(s.thresholdDegC), 1, s.fahrenheit,
                                                           shownDecimalChar());
        table.setCell(thresholdRow, 0, orEnglish(s.thresholdLabel, "Time >= %1").arg(threshold + s.temperatureUnit),
                      black);
        table.setCell(thresholdRow, 1, kDashes, black);
    }

    // Gives NaN for a subset outside the array, so a channel without results gets empty or
    // not-applicable cells instead of a read past the end.
    auto at = [](const auto& v, int i) { return i >= 0 && std::size_t(i) < v.size() ? double(v[std::size_t(i)]) : NAN; };
    for (std::size_t k = 0; k < visible.size(); ++k) {
        const CursorTableChannel& c = visible[k];
        const int col = int(k) + 2;
        table.setCell(0, col, c.descriptor);
        for (int r = 1; r < rows; ++r) {
            // Texts are kept by row and column, not by channel, so after the visible channels or
            // the calculation rows change, a call with fillValues is needed to match figures to
            // their columns again.
            const QString kept = (r < old.rows && col < old.columns) ? old.cell(r, col) : QString();
            table.setCell(r, col, kept, c.colour);
        }
        if (!fillValues)
            continue;
        const double v1 = at(results.t1Values, c.subset);
        const double v2 = at(results.t2Values, c.subset);
        table.setCell(1, col, channelFigureText(v1, c.decimals), c.colour);
        table.setCell(2, col, channelFigureText(v2, c.decimals), c.colour);
        table.setCell(3, col, std::isfinite(v1) && std::isfinite(v2) ? channelDifferenceText(float(v1), float(v2), c.decimals) : QString(),
                      c.colour);
        if (lethalityRow >= 0) {
            float l = float(at(results.lethality, c.subset));
            // NaN fails this test, so the write back happens only for a subset that has an
            // element.
            if (l > kLethalityCap) {
                l = float(kLethalityCap);
                results.lethality[std::size_t(c.subset)] = l;
            }
            table.setCell(lethalityRow, col, lethalityCellText(std::isnan(l) ? -1.0f : l, s.calcType), c.colour);
        }
        if (thresholdRow >= 0) {
            const double secs = at(results.timeAbove, c.subset);
            // NaN is replaced by -1 before the cast, since converting NaN to an integer is
            // undefined; the cell text then reads as not applicable.
            table.setCell(thresholdRow, col,
                          timeAboveCellText(std::isnan(secs) ? -1 : qint32(secs), s.requiredSeconds, c.inputType,
                                            orEnglish(s.passMark, "[PASS]"), orEnglish(s.failMark, "[FAIL]")),
                          c.colour);
        }
    }
}

} // namespace kalvix::graphs
