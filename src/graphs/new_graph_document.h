#pragma once

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "graphs/channel_rows.h"
#include "graphs/graph_button_bar.h"
#include "platform/chart/plot_model.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the multi-channel graph window shows, without the window: the current data set (item 1
// of Logger_Collection), its readings in the plot model (the only copy once loaded), the rows
// of the column tree and the state of the alarm item. The window, and later the cursor,
// comment, overlay and export code, work through this object.
namespace kalvix::graphs {

// One row of the column tree. Top-level rows have an empty parent.
struct TreeRow {
    QString key;
    QString parentKey;
    QStringList columns;          // kTreeColumnCount texts; 0 is the node's own text
    QColor colour;                // invalid: the tree's default
    int channel = 0;              // channel rows: 1 to 9
};

// Everything loading takes from outside the data set.
struct LoadEnvironment {
    LanguageTexts texts;
    int temperatureScale = 0;        // 0 C, 1 F
    bool singleByteCodePage = true;
    bool dataFromFile = false;
    bool fileChecksumFailed = false;
    QString graphTitle;
    int lineType = 0;
    int widthClass = 2;              // font step from the window's width
    bool showAlarmPreference = false;   // per-user GRAPH/SHOWALARM
    StatsSettings stats;
    std::function<QString(double day)> dateText;   // a date without time
    // Whether the button bar has more than 13 items (it always has in this program).
    bool barHasAlarmItem = true;
    // The current settings of the program.
    static LoadEnvironment current();
};

// The alarm item of the button bar as loading and the visible-trace choice leave it.
struct AlarmItemState {
    std::optional<bool> enabled;
    std::optional<QString> caption;
    std::optional<int> icon;
    // Why the item is disabled (empty when it is not).
    std::optional<QString> toolTip;
};

struct VisibleTracesOutcome {
    bool fallback = false;         // nothing drawn: every shown channel became visible again
    AlarmItemState alarmItem;
    std::optional<bool> showAlarm;
};

class NewGraphDocument final : public multichannel::GraphReadingsSource {
public:
    explicit NewGraphDocument(chart::PlotModel& plot);

    // Load_Data_Into_Graph: the data set and its readings into the plot and the tree. The trace
    // record is emptied (the plot then holds the readings). False with error() on failure.
    bool load(std::shared_ptr<DataSet> dataSet, TraceRecord& trace, const LoadEnvironment& env);
    const QString& error() const { return m_error; }

    chart::PlotModel& plot() { return m_plot; }
    const chart::PlotModel& plot() const { return m_plot; }
    DataSet* dataSet() const { return m_dataSet.get(); }
    const LoadEnvironment& environment() const { return m_env; }

    const std::vector<TreeRow>& treeRows() const { return m_rows; }
    // The row of a channel, nullptr when that channel is not loaded.
    TreeRow* channelRow(int channel);
    // Channel numbers in subset order (subset k shows channel loadedChannels()[k]).
    const std::vector<int>& loadedChannels() const { return m_channels; }
    int channelOfSubset(int subset) const;
    // The subset of a channel, -1 when it is not loaded.
    int subsetOfChannel(int channel) const;
    // Whether the channel's values are in degrees F (a temperature input, Is_Temperature_Type, shown in F).
    bool channelInFahrenheit(int channel) const;

    // The X range shown and whether it is zoomed.
    chart::ValueRange visibleXRange() const { return m_plot.xRange(); }
    bool isZoomed() const { return m_plot.isZoomed(); }

    // The texts of another language in place of those of `from`: the plot's titles, axis titles,
    // trace and alarm-line labels, and the tree's rows (with the statistics of the range shown).
    // A title the user changed stays.
    void retranslate(const LanguageTexts& from, const LanguageTexts& to);

    // Recalculate_Range_Statistics: columns 3 to 9 of every channel row over the readings
    // between xFrom and xTo (all of them with wholeRange).
    void recalculateRangeStatistics(double xFrom, double xTo, bool wholeRange, int firstAxis, int lastAxis);

    // Set_Visible_Traces: which subsets are drawn; with one drawn channel its alarm lines.
    VisibleTracesOutcome setVisibleTraces();
    // Takes the high and low alarm lines off the plot; the user's own horizontal lines stay.
    void hideAlarmLines();
    // Whether the alarm lines are wanted (ShowAlarm of the window).
    bool showAlarm = true;
    // What loading left the alarm item as.
    const AlarmItemState& alarmItemAfterLoad() const { return m_alarmAfterLoad; }

    // Comments and lines of the data set may be edited and saved (set by loading a download,
    // cleared when the window closes).
    bool annotationsEnabled = false;
    // Number of channel comments that are not blank (0 to 18).
    int Count_Comments() const;
    // Whether line A or B of any record of horizontal lines is shown.
    bool Any_Horizontal_Line_Shown() const;

    // The alarm message shown when the window opens; "" when no shown channel had an alarm.
    QString alarmWarningText() const;

    // ---- GraphReadingsSource (the save reads the readings back from here)
    int pointCount() const override { return m_plot.pointsPerSubset(); }
    QVector<double> xData() const override;
    QVector<float> yData(int subset) const override;

private:
    void addHeaderRows(int readings);
    QString plotTitle(const LanguageTexts& texts) const;
    // The sub-title of a network logger with a location ("Location: Cold room"), else "".
    QString locationSubtitle(const LanguageTexts& texts) const;
    void placeCursors(const QVector<double>& x);

    chart::PlotModel& m_plot;
    std::shared_ptr<DataSet> m_dataSet;
    QString m_serialNo;
    LoadEnvironment m_env;
    QString m_error;
    std::vector<TreeRow> m_rows;
    std::vector<int> m_channels;
    AlarmItemState m_alarmAfterLoad;
};

// T1 and T2 cursor indexes of N readings: 3 % and 97 % of the last index, halves to even.
int cursorIndex(int readings, int percent);

// The store interval of a data set as a day fraction.
double storeIntervalDays(const DataSet& dataSet);

// Text "HH:MM:SS" of the time part of a day fraction.
QString dayFractionTime(double days);

} // namespace kalvix::graphs

namespace kalvix::graphs {
// Set when the last load of the multi-channel graph failed; the opener then closes the window
// and empties Logger_Collection and Trace_Data.
bool& Graph_Load_Failed();

// The colour last chosen in the colour picker (0x00BBGGRR), read by the graph windows once
// the picker has closed.
quint32& Picked_Colour();
// What every colour chosen in the picker does, whichever window opened it: it becomes
// Picked_Colour; white is refused (false: the caller tells the user); any other colour also
// becomes the report graph's trace colour, in the settings too (the caller repaints an open
// report graph).
bool Trace_Colour_Picked(quint32 bgr);
} // namespace kalvix::graphs
