#pragma once

#include "datafiles/model/logger_collection.h"
#include "graphs/graph_button_bar.h"
#include "platform/chart/plot_model.h"

#include <QColor>
#include <QString>

// The Y axes of a multi-channel data set: channels that measure one quantity share an axis
// titled by that quantity; a channel added by a download is given its axis (and, for custom
// units, its scale code) here. Also the default trace colours by subset number.
namespace kalvix::graphs {

// GraphScale codes.
enum GraphScaleCode : qint32 {
    kScaleTemperature = 0,
    kScaleHumidity = 1,
    kScaleVolts = 2,
    kScaleMillivolts = 3,
    kScaleCurrent = 4,
    kScaleOhms = 5,
    kScaleSlidewire = 6,
    kScaleCounts = 7,
    kScaleCustomFirst = 8,
    kScaleCustomLast = 12,
    kScaleAbsoluteHumidity = 14,
};

// The axis of a channel of that scale being added to the collection: the axis of the first
// shown channel of the same scale, else one more than the highest axis in use (1 when none).
// Entries whose YaxisIndex is still 0 are skipped.
int Next_Yaxis_Index(const KeyedCollection<Graph_Information>& channels, qint32 scale);

// The custom-units scale (8 to 12) of a channel with these units: the first of 8 to 11 that is
// free or already holds exactly these units, else 12.
qint32 Custom_Units_Scale(const KeyedCollection<Graph_Information>& channels, const QString& units);

// Number of Y axes: 1 for the button and Mk3 loggers, else the highest YaxisIndex (at least 1).
int Number_Of_Scales(const DataSet& dataSet);
// Number of channels on the graph (ShowOnGraph), at least 1.
int Number_Of_Profiles(const DataSet& dataSet);

// Title and label decimals of a Y axis (from 1), decided by the first channel on it. "?" and
// decimals untouched when no channel is on it or the title is empty. temperatureUnit is the
// unit text shown ("°C", "°F" ...).
QString Axis_Title_Text(const DataSet& dataSet, int axis, int& decimals, const LanguageTexts& texts,
                        const QString& temperatureUnit);
// The same title with its texts from the given language-file section (the overlay has its own).
QString Axis_Title_Text_From(const QString& section, const DataSet& dataSet, int axis, int& decimals,
                             const LanguageTexts& texts, const QString& temperatureUnit);
// The title and label decimals of an axis that holds this channel ("?" and decimals untouched
// for a custom unit without a name).
QString Channel_Axis_Title(const QString& section, const Graph_Information& channel, int& decimals,
                           const LanguageTexts& texts, const QString& temperatureUnit);

// A relative-humidity axis held to 0 to 100 %RH, widened to the next ten past readings of its
// channels that lie outside (a sensor reading 101 %RH).
void setHumidityAxisRange(chart::PlotModel& plot, int axis);

// Default trace colour of subset n; n becomes n & 15.
QColor Default_Trace_Colour(int& n);
QColor defaultTraceColour(int n);

} // namespace kalvix::graphs
