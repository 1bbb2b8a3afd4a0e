#pragma once

#include "datafiles/model/logger_collection.h"
#include "graphs/graph_button_bar.h"
#include "graphs/graph_commands.h"
#include "platform/chart/plot_model.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the overlay graph window shows, without the window: several stored multi-channel data
// sets on one plot (one trace per shown channel, grouped by Y axis, then file, then channel),
// the logger grid of files by channels, each file's time shift and the bar's commands. The
// plot model is the only copy of the readings once loaded.
namespace kalvix::graphs {

// Colour of overlay trace `index`: the index keeps its low five bits (written back); 0 to 15
// are the palette, 16 to 31 black.
QColor Overlay_Trace_Colour(int& index);

// Largest reading count over the readings of all data sets (at least 1).
int Overlay_Number_Of_Points(const TraceDataArray& traces);
// Channels with ShowOnGraph over all data sets, at least 1.
int Overlay_Number_Of_Profiles(const std::vector<const DataSet*>& sets);
// Highest YaxisIndex over every channel of every data set, at least 1.
int Overlay_Number_Of_Scales(const std::vector<const DataSet*>& sets);
// Largest channel count over the data sets.
int Overlay_Max_Channels(const std::vector<const DataSet*>& sets);
// Title of Y axis `axis` for a data set, from the first of its channels on that axis; "?"
// (decimals untouched) when none is or the title is empty.
QString Overlay_Axis_Title(const DataSet& dataSet, int axis, int& decimals, const LanguageTexts& texts,
                           const QString& temperatureUnit);
// The start of a data set's log: its start time stamp, plus the delayed start of a button
// logger.
double overlayFileStart(const DataSet& dataSet);

// ---- time shift

enum class ShiftUnit { Seconds = 0, Minutes, Hours, Days, Weeks, Years };
inline constexpr int kShiftUnits = 6;
// The scroll range of a unit: -range to +range.
int shiftUnitRange(ShiftUnit unit);
// Language key (section TIME) of a unit's caption.
QString shiftUnitKey(ShiftUnit unit);

// A file's shift as six signed counters, indexed by ShiftUnit.
struct ShiftCounters {
    std::array<qint16, kShiftUnits> counts{};
    qint16& operator[](ShiftUnit u) { return counts[std::size_t(u)]; }
    qint16 operator[](ShiftUnit u) const { return counts[std::size_t(u)]; }
    // The total in days (a year is 365 days).
    double days() const;
    bool zero() const { return days() == 0.0; }
    // An offset in days split greedily into years, weeks, days, hours, minutes and whole
    // seconds; a negative offset gives every counter the minus sign.
    static ShiftCounters split(double offsetDays);
    bool operator==(const ShiftCounters&) const = default;
};

// A cell of the logger grid.
struct OverlayCell {
    QString text;
    QColor background;         // invalid: the grid's own
    QColor textColour;         // invalid: the grid's own
    bool unavailable = false;  // a channel the file lacks or does not show
    bool shifted = false;      // a graph start the time shift has moved
};

// Everything loading takes from outside the data sets.
struct OverlayEnvironment {
    LanguageTexts texts;
    int temperatureScale = 0;        // 0 C, 1 F
    QString temperatureUnit;         // as the axis title shows it
    int lineType = 0;
    int widthClass = 2;              // font step from the window's width
    std::function<QString(double day)> dateTimeText;   // a date with its time
    static OverlayEnvironment current();
};

class OverlayDocument {
public:
    // Grid columns.
    static constexpr int kColDevice = 0, kColType = 1, kColSerial = 2, kColFileStart = 3, kColGraphStart = 4,
                         kFirstChannelCol = 5;

    explicit OverlayDocument(chart::PlotModel& plot);

    // The data sets (items 1 to n of Logger_Collection) and their readings (element k - 1 of
    // traces for item k) onto the plot; traces is emptied. Also builds the grid and the bar.
    void load(std::vector<std::shared_ptr<DataSet>> sets, TraceDataArray& traces, const OverlayEnvironment& env);

    chart::PlotModel& plot() { return m_plot; }
    const chart::PlotModel& plot() const { return m_plot; }
    int fileCount() const { return int(m_files.size()); }
    DataSet& dataSet(int file) { return *m_files.at(std::size_t(file - 1)).set; }
    int maxChannels() const { return m_maxChannels; }
    // The subset of channel c of a file, -1 when it has none.
    int subsetOf(int file, int channel) const;

    // Row 0 headings, row k file k; columns as above, then channels, then the manifest.
    const std::vector<std::vector<OverlayCell>>& grid() const { return m_grid; }
    int columnCount() const { return m_maxChannels + 6; }
    const OverlayCell& cell(int row, int col) const { return m_grid.at(std::size_t(row)).at(std::size_t(col)); }

    // ---- time shift
    const ShiftCounters& counters(int file) const { return m_files.at(std::size_t(file - 1)).shift; }
    double fileStart(int file) const { return m_files.at(std::size_t(file - 1)).start; }
    // The file row a cell click selected; -1 when none (or the heading row).
    int selectedFile() const { return m_selected; }
    void selectFile(int row) { m_selected = row >= 1 && row <= fileCount() ? row : -1; }
    // One counter of a file takes a value and the file's traces move to the new total.
    void setCounter(int file, ShiftUnit unit, int value);
    // Every counter of the file 0 and its traces back where they were recorded.
    void resetShift(int file);
    // The file moved by exactly `offsetDays` from where it was recorded, the counters holding
    // the offset split into units.
    void setTraceOffset(int file, double offsetDays);
    // Every file lined up with file 1's graph start.
    void syncTraces();
    bool anyShifted() const;
    // The notice under the plot while any file is shifted.
    void showOffsetNotice();
    // The readings of a file around time T on the plot: (before, after) reading indexes.
    std::pair<int, int> readingIndexAtCursor(int file, double t) const;
    // Each file's channel values at time T into the channel cells.
    void valuesAtCursor(double t);

    // ---- commands of the bar
    ButtonBar& bar() { return m_bar; }
    const ButtonBar& bar() const { return m_bar; }
    // Carries out a bar command on the plot and updates the bar items it changes. The line
    // thickness command reports its new type through saveLineType.
    void runCommand(GraphCommand command);
    std::function<void(int lineType)> saveLineType;
    bool legendShown() const { return m_plot.legendShown; }

    // Trace colour of a channel cell; white is refused (false).
    bool setChannelColour(int file, int channel, const QColor& colour);

private:
    struct File {
        std::shared_ptr<DataSet> set;
        double start = 0;          // where the log started (grid column 3)
        double interval = 0;       // days between readings
        int readings = 0;
        QVector<double> x;         // the recorded times, unshifted
        std::vector<std::pair<int, int>> subsets;   // (channel, subset)
        ShiftCounters shift;
        double applied = 0;        // the offset the traces carry now
    };
    void fillGrid(const OverlayEnvironment& env);
    void loadPlot(TraceDataArray& traces, const OverlayEnvironment& env);
    void applyShift(int file, double offsetDays);
    void setLegend(bool shown);

    chart::PlotModel& m_plot;
    std::vector<File> m_files;
    std::vector<std::vector<OverlayCell>> m_grid;
    int m_maxChannels = 0;
    int m_selected = -1;
    ButtonBar m_bar;
    LanguageTexts m_texts;
    std::function<QString(double day)> m_dateText;
};

} // namespace kalvix::graphs
