#pragma once

#include "datafiles/model/logger_collection.h"
#include "graphs/graph_button_bar.h"
#include "platform/chart/plot_model.h"

#include <QString>

#include <optional>

// The display switches of the multi-channel graph's button bar, without the window: each one
// changes the plot's settings and its own bar item (caption and picture) to offer the opposite
// command next. The window shows the changed items and redraws.
namespace kalvix::graphs {

class GraphCursors;

struct GraphSwitches {
    chart::PlotModel& plot;
    ButtonBar& bar;
    LanguageTexts texts;
    bool& tableShown;
    GraphCursors& cursors;
};

// Carries out a switch; false when the command is none of them (the window's own then). A new
// line type is returned through lineTypeWritten (to be stored as [MULTI_GRAPH] LINE_THICKNESS).
bool applyGraphSwitch(GraphSwitches& s, GraphCommand command, std::optional<int>* lineTypeWritten = nullptr);

// The next line type of the cycle 0, 9, 5, 10, 6, 11, 0; a type outside it stays.
int nextLineType(int lineType);

// The reader-log text: " 01)   <date>,       <name>.          " a line per entry; "" when none.
QString readerLogText(const KeyedCollection<ReaderLogClass>& entries, const std::function<QString(double)>& dateText);
// Whether a logger type keeps a reader log (11, 12, 13, 19, 20, 21, 22).
bool loggerTypeHasReaderLog(int loggerType);
// The manifest the Manifest command shows; "" when there is none (NOT_SET is then shown).
QString manifestText(const DataSet& dataSet);

} // namespace kalvix::graphs
