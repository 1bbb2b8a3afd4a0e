#pragma once

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/channel_scaling.h"
#include "graphs/graph_button_bar.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <optional>

// The channel rows of the graph window's column tree: the input text of a channel, the
// statistics of a range of its readings (maximum, minimum, mean, MKT, lethality) and the
// texts of the columns, at load and after a zoom or unzoom.
namespace kalvix::graphs {

// Columns of a tree row: 0 the node's own text, then 1 to 10.
enum TreeColumn {
    kColText = 0,
    kColDescription,
    kColInputType,
    kColCursor,
    kColMax,
    kColMin,
    kColMean,
    kColDeviation,
    kColMkt,
    kColCalculation,
    kColAlarm,
    kTreeColumnCount
};

// A value rounded to `decimals` (halves to the even digit; -1: all the digits of a single)
// as its shortest text in the locale's number format (21.50 -> "21.5", 20.00 -> "20"). A value
// that is a single is rounded by the readings' rule, on its shortest text (1.015f is "1.02"
// at two decimals, as the readings table writes that reading); any other double on its value.
QString rowNumber(double value, int decimals);

// The decimals of a channel's readings as the readings table shows them: 2, or 6 for the
// voltage, current and slidewire inputs of channels 5 to 8 and a scaled frequency channel.
int channelReadingDecimals(const DataSet& dataSet, int channel, const Graph_Information& g);
// A figure shown beside a channel's readings (a value at the pointer or a cursor, a maximum,
// minimum, mean, spread or MKT): rowNumber with the readings' decimals, and no more digits
// than a single holds (6 significant), so that neither a single's noise nor an interpolated
// value's extra digits show. The column tree, its cursor column and the Measure table all
// write their figures through here; empty for a value that is not finite.
QString channelFigureText(double value, int readingDecimals);
// The change from one figure to another (two singles) as channelFigureText writes a figure: the
// exact difference of their decimals by the readings' rule, rounded once.
QString channelDifferenceText(float from, float to, int readingDecimals);
// What a cell shows where its figure does not apply, in the interface language.
QString notApplicableText();

// rowNumber's texts as ASCII bytes, for writing many of them: the locale's number format is
// read once. write() puts the text at p (p needs room for kMaxBytes) and gives its end; nullptr
// where the text is not plain ASCII (a locale with other digits, minus sign or decimal
// character) or the number too large for it.
class RowNumberWriter {
public:
    static constexpr int kMaxBytes = 40;
    RowNumberWriter();
    char* write(char* p, double value, int decimals) const;
    // A value already rounded to `decimals` places, given as its number of steps of
    // 10^-decimals (|steps| < 10^15): rowNumber's text of it.
    char* writeSteps(char* p, long long steps, int decimals) const;
    char decimalPoint() const { return m_point; }

private:
    char m_point = 0;   // the locale's decimal character; 0 when its numbers are not ASCII
};

// A range as the interface language writes it, "0 to 100": [MULTI_GRAPH] RANGE ("%1 to %2";
// the English where the language file lacks it).
QString rangeText(const LanguageTexts& texts, const QString& low, const QString& high);

// The range text of a scaled network input (channels 5 to 9), "" when scaling is off.
QString Scaled_Units_Text(const QM9000_Class& logger, int channel, bool singleByteCodePage,
                          const LanguageTexts& texts = {});

struct InputDescription {
    QString text;
    bool temperature = false; // MKT shown at load
};
InputDescription describeInput(const DataSet& dataSet, int channel, const LanguageTexts& texts,
                               bool singleByteCodePage);

// What the statistics need of the settings.
struct StatsSettings {
    double activationEnergy = 83.144;   // kJ/mol
    bool calcEnabled = false;
    int calcType = 0;                   // 0 F0, 1 PU, 2 A0 (seconds), 3 custom
    double referenceDegC = 121.11;
    double zSlope = 10;
    double minimumDegC = 90;
    static StatsSettings fromAppConfig();
};

struct RangeStats {
    int count = 0;                       // readings present in the range
    double max = -9000000000.0;
    double min = 90000000000.0;
    double mean = 0;
    std::optional<double> mkt;           // in the unit of the values
    double lethality = 0;                // minutes
};

// Statistics of values[start..end] (swapped when end comes first, end limited to the last
// value). Missing readings (NaN) are left out of everything. MKT and lethality are worked
// out in degrees C whatever unit the values are in (valuesInFahrenheit), and the MKT is given
// back in the values' unit.
RangeStats Range_Statistics(const QVector<float>& values, int start, int end, bool temperature,
                            double intervalMinutes, bool valuesInFahrenheit, const StatsSettings& settings);

// One channel row as loading adds it (Add_Channel_Row): the node text and columns 1 to 10.
struct ChannelRowValues {
    int channel = 1;
    float cursor = 0;
    float maximum = 0;
    float minimum = 0;
    float mean = 0;
    float deviation = 0;
    float mkt = 0;
    bool alarm = false;
};
struct AlarmFacts {
    bool dataFromFile = false;
    bool fileChecksumFailed = false;
};
QString channelRowKey(const LanguageTexts& texts, int channel);
QStringList channelRowAtLoad(const DataSet& dataSet, const ChannelRowValues& v, const LanguageTexts& texts,
                             bool singleByteCodePage, bool calcEnabled, const AlarmFacts& facts);

// Columns 3 to 9 of a row after a recalculation, the figures with the channel's reading
// decimals. notApplicable: the channel lies outside the zoomed window; columns 3 to 8 read
// "N/A" and the rest is kept.
void recalculateRow(QStringList& row, const Graph_Information& channel, const RangeStats& stats,
                    bool notApplicable, const StatsSettings& settings, int readingDecimals);

} // namespace kalvix::graphs
