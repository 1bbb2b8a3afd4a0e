#include "datafiles/multichannel/dew_point_mend.h"

#include "platform/netlogger/reading_codec.h"
#include "shell/helpers/temperature.h"

#include <array>
#include <cmath>

namespace kalvix::multichannel {

namespace {

constexpr qint32 kDewPointInput = 101;
// Past this many conversions every dew point a button measures lies at an end of the stored
// scale (-200 or 455.35), where more conversions change nothing.
constexpr int kMostConversions = 8;
// What the open holds a stored humidity to: a reading there may have been more or less at the
// read, and its dew point is not worked out again exactly.
constexpr float kHumidityFloor = 0.004f;
constexpr float kHumidityCeiling = 99.996f;

// A value as the download stored it: through the encoder of the input type and back.
std::optional<float> stored(float value, qint32 inputType)
{
    const auto raw = netlogger::Encode_Reading(value, inputType, 0);
    return raw ? netlogger::Decode_Reading(*raw, inputType, 0) : std::nullopt;
}

std::optional<float> storedFromFahrenheit(float fahrenheit)
{
    return stored(float(fahrenheitToCelsius(fahrenheit)), kDewPointInput);
}

bool atScaleEnd(float value)
{
    const auto scale = netlogger::inputScale(kDewPointInput, 0);
    return value <= scale->low + scale->step / 2 || value >= scale->high() - scale->step / 2;
}

// One count of the stored dew point, and as much again for the arithmetic of an earlier
// release; each conversion magnifies it by 1.8.
double tolerance(int conversions) { return 0.0101 * std::pow(1.8, conversions); }

bool isHumidityButton(const DataSet& dataSet)
{
    const auto* button = std::get_if<iButton_Class>(&dataSet);
    if (!button || button->logger_type != 19 || button->Graph_Info.count() < 3)
        return false;
    const auto& g = button->Graph_Info;
    return g.item(1).ShowOnGraph && g.item(1).InputType == 100 && g.item(2).ShowOnGraph && g.item(2).InputType == 8
           && g.item(3).ShowOnGraph && g.item(3).InputType == kDewPointInput;
}

} // namespace

DewPointCheck mendDewPointStoredInFahrenheit(const DataSet& dataSet, TraceRecord& trace)
{
    if (!isHumidityButton(dataSet))
        return {};
    const qsizetype n = trace.XData.size();
    const QVector<float>& temperature = trace.y(1);
    const QVector<float>& humidity = trace.y(2);
    QVector<float>& dew = trace.y(3);
    if (n == 0 || temperature.size() != n || humidity.size() != n || dew.size() != n)
        return {};

    // Which numbers of conversions every telling reading allows; the dew point each reading read.
    std::array<bool, kMostConversions + 1> possible;
    possible.fill(true);
    QVector<std::optional<float>> read(n);
    bool told = false;
    for (qsizetype i = 0; i < n; ++i) {
        const float h = humidity[i];
        if (!(h > kHumidityFloor && h < kHumidityCeiling) || !std::isfinite(temperature[i]) || !std::isfinite(dew[i]))
            continue;
        const std::optional<float> worked = dewPointOf(temperature[i], h);
        std::optional<float> chain = worked ? stored(*worked, kDewPointInput) : std::nullopt;
        if (!chain)
            continue;
        read[i] = chain;
        told = true;
        for (int k = 0; k <= kMostConversions && chain; ++k) {
            possible[size_t(k)] = possible[size_t(k)] && std::fabs(double(dew[i]) - double(*chain)) <= tolerance(k);
            chain = stored(float(celsiusToFahrenheit(*chain)), kDewPointInput);
        }
    }
    if (!told)
        return {};
    if (possible[0])
        return {DewPointFinding::Sound, 0};
    int conversions = 0;
    for (int k = 1; k <= kMostConversions && conversions == 0; ++k)
        if (possible[size_t(k)])
            conversions = k;
    if (conversions == 0)
        return {};

    for (qsizetype i = 0; i < n; ++i) {
        if (read[i]) {
            dew[i] = *read[i];
            continue;
        }
        // A reading whose dew point cannot be worked out again exactly: the conversions undone,
        // unless the stored value lies at an end of its scale, where they lost it; then the
        // nearest the readings beside it give.
        std::optional<float> back;
        if (std::isfinite(dew[i]) && !atScaleEnd(dew[i])) {
            back = dew[i];
            for (int k = 0; k < conversions && back; ++k)
                back = storedFromFahrenheit(*back);
        } else if (const std::optional<float> worked = dewPointOf(temperature[i], humidity[i])) {
            back = stored(*worked, kDewPointInput);
        }
        if (back)
            dew[i] = *back;
    }
    return {DewPointFinding::StoredInFahrenheit, conversions};
}

} // namespace kalvix::multichannel
