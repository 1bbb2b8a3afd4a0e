#pragma once

#include "graphs/cursors/cursor_calc.h"
#include "graphs/cursors/cursor_table.h"
#include "graphs/graph_button_bar.h"

#include <QString>

#include <vector>

// The cursors of the multi-channel graph on its document: the CURSOR column of the tree that
// follows the mouse, the values captured when T1 or T2 is let go, the lethality and time
// above between them, and the table under the plot. The window passes the mouse events on.
namespace kalvix::graphs {

class NewGraphDocument;

struct CursorSettings {
    bool calcEnabled = false;
    int calcType = 0;
    double z = 10;
    double minimumDegC = 90;
    double referenceDegC = 121.11;      // by the calculation type
    QString units;
    bool timeAboveEnabled = false;
    qint32 requiredSeconds = 0;
    double thresholdDegC = 0;
    bool fahrenheit = false;
    bool singleByteCodePage = true;
    // The settings of the program (App_Config).
    static CursorSettings current();
};

// The reference temperature of a calculation type: F0 121.11, PU 60, A0 80, custom its own.
double referenceDegCForType(int calcType, double customReference);

class GraphCursors {
public:
    explicit GraphCursors(NewGraphDocument& doc) : m_doc(doc) {}

    void setSettings(const CursorSettings& s) { m_settings = s; }
    const CursorSettings& settings() const { return m_settings; }
    void setTexts(const LanguageTexts& texts) { m_texts = texts; }

    // The mouse at day value x: every trace's value there into the tree's CURSOR column and
    // the table laid out again (its value cells kept).
    void pointerMoved(double x);
    // T1 (line 0) or T2 (line 1) let go where it now stands: its values, the calculations
    // and the whole table.
    void cursorReleased(int line);
    // Measure: T1 and T2 to 2 % and 98 % of the readings, their values, the calculations, the
    // table shown. Measure mode off hides the table and the cursors; they keep their places.
    void measure();
    void endMeasure();
    bool measureMode() const { return m_measure; }

    // Construct_Table_Annotation over the visible channels.
    void buildTable(bool fillValues);
    // The calculations between the cursors where they are switched on.
    void calculate();

    const CursorResults& results() const { return m_results; }
    const std::vector<float>& pointerValues() const { return m_pointer; }
    double pointerX() const { return m_pointerX; }
    // The reading interval of the data set in minutes.
    double intervalMinutes() const;

private:
    std::vector<float> valuesAt(double x, int decimals) const;
    std::vector<CursorTrace> traces(bool timeAbove) const;

    NewGraphDocument& m_doc;
    CursorSettings m_settings;
    LanguageTexts m_texts;
    CursorResults m_results;
    std::vector<float> m_pointer;
    double m_pointerX = 0;
    bool m_measure = false;
};

} // namespace kalvix::graphs
