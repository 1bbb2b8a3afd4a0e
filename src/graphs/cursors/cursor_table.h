#pragma once

#include "platform/chart/plot_model.h"

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

// The table drawn under the multi-channel graph: the times of the cursors T1 and T2 and their
// difference, each visible channel's value at both and the change, and, when the calculations
// are on, the lethality and the time above a temperature with its PASS/FAIL mark.
namespace kalvix::graphs {

struct CursorTableChannel {
    QString descriptor;
    QColor colour;
    int subset = 0;
    int decimals = 2;     // of the channel's readings
    int inputType = 0;
};

// What the cursor calculations hold, one element per subset.
struct CursorResults {
    std::vector<float> t1Values;
    std::vector<float> t2Values;
    std::vector<float> lethality;      // minutes; negative: not worked out
    std::vector<qint32> timeAbove;     // seconds; negative: not worked out
    // Every array one element per subset, keeping what they hold.
    void resize(int subsets);
};

struct CursorTableSettings {
    QString timeDateHeader;            // [MULTI_GRAPH] TIMEDATE
    QString differenceLabel;           // [MULTI_GRAPH] DIFF; "Diff" when the language file lacks it
    bool calcEnabled = false;          // [GRAPH_CALCULATIONS]
    QString calcUnits;                 // two characters
    double zSlope = 10;
    int calcType = 0;                  // 2: A0, shown in seconds
    bool timeAboveEnabled = false;     // [GRAPH_CALCULATIONS2]
    qint32 requiredSeconds = 0;
    double thresholdDegC = 0;
    bool fahrenheit = false;
    QString temperatureUnit;           // "°C" / "°F"
    // [GRAPH_CALC] TIME_AT_OR_ABOVE ("Time >= %1", %1 the threshold and its unit), PASS and
    // FAIL; the English texts where the language file lacks them.
    QString thresholdLabel;
    QString passMark;
    QString failMark;
    // The cursor's date and time ("short date", three blanks, "HH:MM:SS").
    std::function<QString(double day)> cursorTimeText;
    // The time from T1 to T2, given (T2, T1): "-" first when T1 is the later.
    std::function<QString(double t2, double t1)> elapsedText;
};

// Construct_Table_Annotation: lays the table out in `table` for the visible channels. With
// fillValues false (while the mouse moves) the value cells of the channel columns keep the
// text they held. A lethality above a week is stored back capped.
void Construct_Table_Annotation(chart::TableAnnotation& table, double t1, double t2,
                                const std::vector<CursorTableChannel>& visible, CursorResults& results,
                                const CursorTableSettings& s, bool fillValues);

// The cell texts of a lethality (minutes) and of a time above (seconds) as the table shows them.
QString lethalityCellText(float minutes, int calcType);
QString timeAboveCellText(qint32 seconds, qint32 requiredSeconds, int inputType,
                          const QString& passMark = QStringLiteral("[PASS]"),
                          const QString& failMark = QStringLiteral("[FAIL]"));

} // namespace kalvix::graphs
