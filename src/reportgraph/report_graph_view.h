#pragma once

#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "reportgraph/trace_minmax_index.h"

#include <QRect>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>
#include <vector>

// The view of the single-logger report graph: its windows, divisions, snap state and the
// statistics of the visible window. Everything here is widget-free so that the window, the
// printed page and the tests share one set of rules.
namespace kalvix::reportgraph {

// A reading without a value: the trace breaks there and the statistics skip it. Only the
// marker the logger type's decoder stores counts (none for the process loggers, whose every
// value is real).
inline bool isMissingReading(qint32 value, std::optional<qint32> marker) { return marker && value == *marker; }

// Day value of 1 Jan 1980 00:00, the epoch of the time ticks.
inline constexpr double kTickEpoch = 29221.0;

struct Report_Graph_View {
    double Data_Start = 0, Data_End = 0;
    double X_Start = 0, X_End = 0, X_Centre = 0, X_Span = 0;   // days
    int First_Index = 0, Last_Index = 0;
    double Y_Grid_Step = 100;      // reading units, may hold a fraction
    qint32 Y_Label_Step = 500;
    qint32 X_Grid_Step = 3600, X_Label_Step = 14400;   // seconds
    int Print_Line_Height = 16;
    qint32 Y_Min = 0;
    double Y_Max = 0;
    qint32 Y_Centre = 0, Y_Span = 10;
    double Y_Min_Initial = 0;
    qint32 Y_Max_Initial = 0;
    bool X_Full_Range = true, Y_Full_Range = true;
    int Pen_Width = 1;
    bool Snap1_Set = false, Snap2_Set = false;
    double Snap1_Time = 0;
    double Snap_Time = 0, Snap_Value = 0;    // Snap_Value in reading units (Celsius for temperature)
    bool Cursor_Hidden = true;
    bool Graph_Loaded = false;
    double Snap1_Value = 0, Snap1_Minutes = 0;
    // Division captions shown on the information strip.
    QString Y_Large_Caption, Y_Small_Caption, X_Large_Caption, X_Small_Caption;
};

// The settings the graph reads, taken from App_Config by fromAppConfig() (tests fill it directly).
struct GraphSettings {
    float Value_Scale = 1.0f;
    bool Temperature_Readings = true;
    bool Fahrenheit = false;
    bool Electrical_Units_View = false;
    QString Process_Units;           // "mA" or "V" in the electrical view
    quint32 Trace_Color = 0xFF0000;  // 0x00BBGGRR
    int Trace_Width = 1;
    bool Reading_Markers = false;
    bool Show_Max = true, Show_Min = true, Show_Range = true, Show_Mean = true, Show_MKT = true,
         Show_AE = true;
    double Activation_Energy = 83.144;   // kJ/mol
    bool Graph_Scaling = false;
    double Graph_Scale_Min = 0, Graph_Scale_Max = 0;   // degrees C or process units
    QString Unit_Text = QStringLiteral("°C");            // unit text of the shown scale

    static GraphSettings fromAppConfig();
};

// Everything a painter or an operation needs beside the view.
struct GraphData {
    const TagSetup* setup = nullptr;
    const QVector<Tag_Reading>* readings = nullptr;
    GraphSettings settings;
    // Built on the first repaint of a long log and kept while the readings stay the same.
    mutable std::shared_ptr<const TraceMinMaxIndex> traceIndex;

    // The missing-reading marker of the shown logger's type.
    std::optional<qint32> missingMarker() const;
};

// The min/max index of the data's readings, built (again) when missing or out of date.
const TraceMinMaxIndex* traceIndexFor(const GraphData& data);

// --- divisions ---
struct YDivisions {
    qint32 labelStep = 500;
    double gridStep = 100;
    QString largeCaption, smallCaption;
};
YDivisions yDivisionsFor(qint32 ySpan, const GraphData& data);
struct XDivisions {
    qint32 gridStep = 604800, labelStep = 2419200;
    QString largeCaption, smallCaption;
};
XDivisions xDivisionsFor(double xSpanDays);
void Set_Y_Range(Report_Graph_View& view, const GraphData& data);
void Set_X_Tick_Interval(Report_Graph_View& view);

// --- ticks ---
struct Tick {
    int pos = 0;          // pixel (x for time, y for value)
    bool major = false;
    qint64 value = 0;     // seconds since 1 Jan 1980 / reading units
};
std::vector<Tick> timeTicks(const Report_Graph_View& view, int width);
std::vector<Tick> valueTicks(const Report_Graph_View& view, int height);

// --- coordinates and conversions ---
// A reading value in window units (Fahrenheit thousandths when a temperature logger is shown in F).
double toWindowUnits(double readingValue, const GraphSettings& s);
int valueToY(const Report_Graph_View& view, double windowValue, int height);
int timeToX(const Report_Graph_View& view, double time, int width);

// --- load and windows ---
struct InitialRange {
    double minimum = 0;
    qint32 maximum = 0;
};
// The first value window; nullopt when the view's 32-bit window cannot hold it (readings or a
// preset range beyond its edges).
std::optional<InitialRange> Initial_Y_Range(const GraphData& data);
// Builds the view of a freshly loaded graph. False with the message text when nothing can be shown.
bool loadView(Report_Graph_View& view, TagSetup& setup, const GraphData& data, QString* error);
void Visible_Index_Range(Report_Graph_View& view, const QVector<Tag_Reading>& readings);
void resetTimeWindow(Report_Graph_View& view, const GraphData& data);
void resetValueWindow(Report_Graph_View& view, const GraphData& data);
// Clears both snap points (Esc, layout passes).
void clearSnapPoints(Report_Graph_View& view);

// --- zoom ---
// Zooms to a rubber-band rectangle in plot pixels. False (nothing changed) when the drag is
// shorter than 2 % of the plot's width or height.
bool applyZoom(Report_Graph_View& view, const QRect& rect, int width, int height, const GraphData& data);
// The shortest time window in days for a logger type.
double shortestWindowDays(int loggerType);
// Moves the time window by a drag on the time axis; the centre stops at the data limits.
void panTime(Report_Graph_View& view, double startCentre, int dx, int width);
void panValue(Report_Graph_View& view, qint32 startCentre, int dy, int height);

// --- snap ---
// Index of the reading a click at time t snaps to.
int snapIndex(const Report_Graph_View& view, const GraphData& data, double t);
// A click on the plot at pixel (x, y): updates the snap state and returns true when a reading
// was snapped (the caller then updates labels).
bool clickPlot(Report_Graph_View& view, const GraphData& data, int x, int width, bool shift);

// Widens the value window so that the snapped reading lies at least a tenth of it inside.
// True when the window changed.
bool widenValueWindowAroundSnap(Report_Graph_View& view, const GraphData& data);
// A table row was selected: snaps point 1 to that reading, moving the time window (never past
// the data) and widening the value window to show it. True when a window changed (the unzoom
// commands then apply).
bool snapToTableRow(Report_Graph_View& view, const GraphData& data, int readingIndex);

struct PointLabels {
    QString value1, time1, value2, time2, deltaValue, deltaTime;
};
QString pointValueText(double readingValue, const GraphData& data);
// The cursor text once point 1 is placed (by a click or a table row).
QString snapCursorText(const Report_Graph_View& view, const GraphData& data);
// The live read-out of the plot under pixel (x, y): the cursor text and the plot's tooltip.
struct ReadoutTexts {
    QString cursor, tooltip;
};
ReadoutTexts readoutTexts(const Report_Graph_View& view, const GraphData& data, int x, int y, int width, int height);
PointLabels snapLabels(const Report_Graph_View& view, const GraphData& data);

// --- statistics ---
struct GraphStats {
    bool valid = false;
    float highest = 0, lowest = 0;     // shown scale
    double mean = 0;
    float range = 0;
    float mkt = TagSetup::kNoMeanKineticTemperature;   // Celsius, 2 decimals
    int count = 0;
    QString highestText, lowestText, meanText, rangeText;   // "ERR" when not valid
};
GraphStats computeGraphStats(Report_Graph_View& view, const GraphData& data);

// Legend lines drawn at the top of the plot (empty when every item is off).
QStringList legendLines(const GraphStats& stats, const GraphData& data);

// Text of resource id, falling back to its English text when the table has none.
QString text(int id, const char* english);

} // namespace kalvix::reportgraph
