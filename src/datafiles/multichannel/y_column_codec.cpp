/*
 * Converts one channel's readings between the graph's float values and the stored column text, in
 * both directions. Get_YData_Hex undoes the display conversions, encodes each value to a 16-bit
 * count and writes four hex digits; Transfer_YData goes back through transferY, which parses the
 * digits, applies the input's scale and then any engineering scaling. Both directions take that
 * scaling from scalingOf, so a column must be read with the same settings it was written with.
 * Neither hands out a partly converted column: the first bad reading ends the call with an error
 * text.
 */
#include "datafiles/multichannel/y_column_codec.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/channel_scaling.h"
#include "platform/netlogger/reading_codec.h"
#include "shell/helpers/temperature.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace kalvix::multichannel {

namespace {

struct Scaling {
    bool enabled = false;
    float engLo = 0;
    float engHi = 0;
};

// The engineering scaling of a network channel 5..9, when the data set has one switched on.
Scaling scalingOf(const DataSet* ds, int channel, qint32 inputType)
{
    // A null data set, or one holding another alternative than QM9000_Class, gives the default
    // Scaling, which is switched off.
    const auto* net = ds ? std::get_if<QM9000_Class>(ds) : nullptr;
    if (!net || !takesEngineeringScaling(inputType))
        return {};
    if (channel >= 5 && channel <= 8) {
        // Universal_Input is counted from 1: channel 5 uses item 1 and channel 8 item 4, so
        // channel 8 needs at least four items.
        if (net->Universal_Input.count() < channel - 4)
            return {};
        const auto& u = net->Universal_Input.item(channel - 4);
        return {u.Scaling_Enabled, u.Eng_Lo, u.Eng_Hi};
    }
    if (channel == 9 && net->Frequency)
        return {net->Frequency->Scaling_Enabled, net->Frequency->Eng_Lo, net->Frequency->Eng_Hi};
    return {};
}


} // namespace

QString columnText(const QString& stored)
{
    // Trimming serves the test alone; text that holds anything is returned with its outer spaces
    // intact.
    if (stored == kEmptyColumnMarker || stored.trimmed().isEmpty())
        return QString();
    return stored;
}

YEncodeResult Get_YData_Hex(const DataSet& dataSet, int channel, const GraphReadingsSource& readings,
                            int temperatureScale)
{
    const auto& info = graphInfo(dataSet);
    // The range and the count are checked before item(channel) is touched. This fault concerns the
    // whole channel, so reading stays 0.
    if (channel < 1 || channel > 9 || info.count() < channel)
        return {QString(), QStringLiteral("Channel %1 has no graph settings.").arg(channel)};
    const auto& g = info.item(channel);
    // A hidden channel is a success, not an error: the marker goes out with an empty error, so
    // ok() is true.
    if (!g.ShowOnGraph)
        return {kEmptyColumnMarker, QString()};

    const int type = loggerType(dataSet);
    const bool mk3 = type == 20 || type == 21;
    // For types 20 and 21 the fixed pair 2 and 0 is used for encoding only; the Fahrenheit test
    // and the scaling still go by the channel's own settings.
    const qint32 encodeType = mk3 ? 2 : g.InputType;
    const qint32 encodeLin = mk3 ? 0 : g.lin;
    const Scaling scaling = scalingOf(&dataSet, channel, g.InputType);
    // The graph showed the channel in degrees F by the same rule: undone by any other, a
    // download read in F would be stored in F.
    const bool toCelsius = temperatureScale == 1 && channel <= 8 && Is_Temperature_Type(g.InputType, g.lin);

    const QVector<float> values = readings.yData(g.SubSet);
    const int n = readings.pointCount();
    if (values.size() < n)
        return {QString(), QStringLiteral("Channel %1 holds %2 readings of %3.").arg(channel).arg(values.size()).arg(n)};

    static const char digits[] = "0123456789ABCDEF";
    // The buffer starts uninitialised, so each pass of the loop must fill its four characters; the
    // early returns drop it whole.
    QString text(n * 4, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < n; ++i) {
        float v = values[i];
        // Degrees are undone first, then the engineering scaling, and the encoder comes last
        // because it expects the input's own unit.
        if (toCelsius)
            v = singleFahrenheitToCelsius(v);
        if (scaling.enabled) {
            const auto e = unscaleInput(channel, g.InputType, g.lin, v, scaling.engLo, scaling.engHi);
            if (!e)
                return {QString(), QStringLiteral("Channel %1: reading %2 cannot be unscaled.").arg(channel).arg(i + 1), i + 1};
            v = *e;
        }
        const auto raw = netlogger::Encode_Reading(v, encodeType, encodeLin);
        if (!raw)
            return {QString(),
                    QStringLiteral("Channel %1: reading %2 cannot be encoded (input type %3).").arg(channel).arg(i + 1).arg(encodeType),
                    i + 1};
        // The low 16 bits are written with the highest digit first: a count of 2591 is 0x0A1F and
        // becomes "0A1F".
        const quint16 r = quint16(*raw & 0xFFFF);
        out[4 * i] = QLatin1Char(digits[(r >> 12) & 0xF]);
        out[4 * i + 1] = QLatin1Char(digits[(r >> 8) & 0xF]);
        out[4 * i + 2] = QLatin1Char(digits[(r >> 4) & 0xF]);
        out[4 * i + 3] = QLatin1Char(digits[r & 0xF]);
    }
    return {text, QString()};
}

namespace {

// True for the empty-column marker and for blank texts (what columnText() gives "" for).
template <typename Unit>
bool blankColumn(const Unit* p, qsizetype n)
{
    // The marker needs its own test, as a NUL is not a space. An empty text skips the loop below
    // and counts as blank too.
    if (n == 1 && p[0] == 0)
        return true;
    for (qsizetype i = 0; i < n; ++i)
        if (!QChar(char16_t(p[i])).isSpace())
            return false;
    return true;
}

// The table has 256 entries, so a 16-bit unit beyond them must be turned away before indexing; an
// 8-bit unit always fits.
int digitValueOf(const std::array<qint8, 256>& table, char16_t u) { return u < 256 ? table[u] : -1; }
int digitValueOf(const std::array<qint8, 256>& table, uchar u) { return table[u]; }

// Transfer_YData of a text of code units into values (sized to count).
template <typename Unit>
std::optional<QString> transferY(const Unit* in, qsizetype size, int count, int channel, qint32 inputType,
                                 qint32 linearisation, const DataSet* scalingSource, QVector<float>& values)
{
    // A blank column becomes zero readings before the length test, so three spaces are accepted
    // and yield a column of zeros.
    if (blankColumn(in, size))
        size = 0;
    if (size % 4 != 0)
        return QStringLiteral("Transfer_YData: channel %1 text length %2 is not a whole number of readings")
            .arg(channel).arg(size);
    const qsizetype groups = size / 4;
    if (groups > count)
        return QStringLiteral("Transfer_YData: channel %1 holds %2 readings, more than the %3 sample times")
            .arg(channel).arg(groups).arg(count);
    const bool humidity = inputType == 8;
    const qint32 decodeLin = humidity ? 0 : linearisation;
    const auto scale = netlogger::inputScale(inputType, decodeLin);
    // Channel 9 gets by without a scale because its count is used as it is; the others cannot be
    // decoded without one.
    if (channel != 9 && !scale)
        return QStringLiteral("Transfer_YData: channel %1 has unknown input type %2").arg(channel).arg(inputType);
    const Scaling scaling = scalingOf(scalingSource, channel, inputType);

    const double low = scale ? scale->low : 0.0;
    const double step = scale ? scale->step : 1.0;
    // A reading costs four lookups in the digit table.
    const auto& digitValue = hexDigitTable();

    // Starting from zeros covers a short text: with 10 sample times and 24 characters, six
    // readings are decoded and the last four stay 0.
    values = QVector<float>(count, 0.0f);
    float* out = values.data();
    // Decodes readings [from, to) with convert; the number (from 1) of the first reading that
    // is not hexadecimal, or 0.
    const auto decode = [&](qsizetype from, qsizetype to, auto convert) -> qsizetype {
        for (qsizetype i = from; i < to; ++i) {
            const auto* g = in + 4 * i;
            const int h0 = digitValueOf(digitValue, g[0]);
            const int h1 = digitValueOf(digitValue, g[1]);
            const int h2 = digitValueOf(digitValue, g[2]);
            const int h3 = digitValueOf(digitValue, g[3]);
            // A digit that is not hexadecimal is negative, and the OR of the four is negative as
            // soon as one of them is, so one test covers the group.
            if ((h0 | h1 | h2 | h3) < 0)
                return i + 1;
            out[i] = convert((h0 << 12) | (h1 << 8) | (h2 << 4) | h3);
        }
        return 0;
    };
    // Decode_Reading, with the scale looked up once for the column.
    const auto reading = [&](int raw) { return float(low + double(raw) * step); };
    const auto anyReading = [&](int raw) {
        float v = float(raw);
        if (channel != 9) {
            v = reading(raw);
            if (humidity)
                v = std::clamp(v, 0.004f, 99.996f);
        }
        // Scaling comes after the decoding and the humidity limits, mirroring Get_YData_Hex, which
        // unscales before it encodes.
        if (scaling.enabled)
            v = scaleInput(channel, inputType, linearisation, v, scaling.engLo, scaling.engHi);
        return v;
    };
    // Columns that need neither limits nor scaling take the shorter conversion, sparing those
    // tests on each reading.
    const bool plain = channel != 9 && !humidity && !scaling.enabled;
    // Pending window events run every 5000 readings of a long column.
    const bool pumpEvents = groups > 8192;
    // 12000 readings run as 0 to 5000, 5000 to 10000 and 10000 to 12000; up to 8192 go in a single
    // block.
    const qsizetype block = pumpEvents ? 5000 : std::max<qsizetype>(groups, 1);
    for (qsizetype from = 0; from < groups; from += block) {
        const qsizetype to = std::min(groups, from + block);
        const qsizetype bad = plain ? decode(from, to, reading) : decode(from, to, anyReading);
        if (bad)
            return QStringLiteral("Transfer_YData: channel %1 reading %2 is not hexadecimal").arg(channel).arg(bad);
        // Event handlers can run here, before trace has received anything, so the text viewed and
        // the trace must outlive them.
        if (pumpEvents)
            QCoreApplication::processEvents();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> Transfer_YData(TraceRecord& trace, QAnyStringView text, int channel, qint32 inputType,
                                      qint32 linearisation, const DataSet* scalingSource)
{
    if (channel < 1 || channel > 9)
        return QStringLiteral("Transfer_YData: channel %1 out of range").arg(channel);
    QVector<float> values;
    // The lambda is generic so that transferY is built for the code unit the text is stored in.
    // The number of sample times is taken once, at the start.
    const auto error = visitCodeUnits(text, [&](const auto* in, qsizetype size) {
        return transferY(in, size, int(trace.XData.size()), channel, inputType, linearisation, scalingSource, values);
    });
    // Values are moved in only after the whole text has decoded, which keeps the channel's earlier
    // readings on an error.
    if (!error)
        trace.y(channel) = std::move(values);
    return error;
}

} // namespace kalvix::multichannel
