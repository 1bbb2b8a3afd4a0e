#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/y_column_codec.h"
#include "datafiles/multi/multi_fixture.h"
#include "shell/helpers/temperature.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::multichannel;

// Channel 9 keeps the raw counts, so a column's digits are seen exactly as read.
TEST(YColumnDecode, EveryDigitIsCheckedAndReadingsKeepTheirCounts)
{
    struct Case {
        const char* what;
        QString text;
        bool ok;
        QVector<float> expected;   // the readings, padded to the sample count with zeros
    };
    const Case cases[] = {
        {"upper and lower case digits", QStringLiteral("00FF2b107FFF"), true, {255.0f, 11024.0f, 32767.0f, 0.0f}},
        {"empty marker", QString(QChar(0)), true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"letter past F in the first digit", QStringLiteral("G000"), false, {}},
        {"space in the last digit of the second reading", QStringLiteral("00010 0 "), false, {}},
        {"character code 0 inside a reading", QStringLiteral("00") + QChar(0) + QStringLiteral("1"), false, {}},
        {"wide letter that looks like a digit", QStringLiteral("000") + QChar(0xFF21), false, {}},
        {"digit plus 128", QStringLiteral("000") + QChar(0xB1), false, {}},
        {"blank text", QStringLiteral("    "), true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"digit plus 128 in the low byte", QStringLiteral("000") + QChar(0x0130), false, {}},
        {"text not a whole number of readings", QStringLiteral("00010"), false, {}},
        {"more readings than sample times", QStringLiteral("00000000000000000000"), false, {}},
    };
    for (const Case& c : cases) {
        TraceRecord trace = TraceRecord::empty();
        trace.XData = {1.0, 2.0, 3.0, 4.0};
        const auto error = Transfer_YData(trace, c.text, 9, 0, 0, nullptr);
        EXPECT_EQ(!error.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(trace.y(9), c.expected) << c.what;
        }
        // The same text as single bytes (as long columns are read from a file) decodes alike.
        const QByteArray latin1 = c.text.toLatin1();
        if (QString::fromLatin1(latin1) != c.text)
            continue;
        TraceRecord fromBytes = TraceRecord::empty();
        fromBytes.XData = trace.XData;
        const auto byteError = Transfer_YData(fromBytes, QLatin1StringView(latin1), 9, 0, 0, nullptr);
        EXPECT_EQ(byteError, error) << c.what;
        EXPECT_EQ(fromBytes.y(9), trace.y(9)) << c.what;
    }
}

namespace {

// Readings of one input, shown the way the graph shows them in a scale and stored back from there.
struct StoredFromScale {
    QVector<float> shown;
    QString column;
};

StoredFromScale storedFromScale(const DataSet& ds, const TraceRecord& trace, int channel, int scale)
{
    const TraceReadingsSource source(trace, ds, scale);
    const auto encoded = Get_YData_Hex(ds, channel, source, scale);
    EXPECT_TRUE(encoded.ok()) << encoded.error.toStdString();
    return {source.yData(graphInfo(ds).item(channel).SubSet), encoded.text};
}

} // namespace

// Every input a universal channel takes, shown in degrees F and stored back: the very column
// the same readings give in degrees C. Only the temperature inputs are shown converted (a dew
// point is; an RTD measuring ohms, a thermocouple input measuring millivolts and humidity are
// not), and the save undoes exactly that.
TEST(YColumnEncode, ReadingsShownInFahrenheitAreStoredAsInCelsius)
{
    const struct {
        qint32 type, lin;
        bool temperature;
    } inputs[] = {{4, 9, true},  {4, 12, false}, {9, 10, true},  {6, 11, true},    {7, 2, true},   {7, 22, false},
                  {8, 0, false}, {100, 0, true}, {101, 0, true}, {102, 0, false}, {2, 0, false}, {3, 0, false}};
    for (const auto& in : inputs) {
        SCOPED_TRACE(testing::Message() << "input " << in.type << ", linearisation " << in.lin);
        test::multi::Download d = test::multi::networkDownload(200);
        auto& g = graphInfo(d.dataSet).item(7);
        g.InputType = in.type;
        g.lin = in.lin;
        auto& y = d.trace.y(7);
        for (int i = 0; i < y.size(); ++i)
            y[i] = test::multi::onGrid(float(-30.0 + 0.137 * i), in.type, in.lin);
        const StoredFromScale celsius = storedFromScale(d.dataSet, d.trace, 7, 0);
        const StoredFromScale fahrenheit = storedFromScale(d.dataSet, d.trace, 7, 1);
        EXPECT_EQ(fahrenheit.column, celsius.column);
        EXPECT_EQ(Is_Temperature_Type(in.type, in.lin), in.temperature);
        QVector<float> expected = celsius.shown;
        if (in.temperature)
            for (float& v : expected)
                v = float(celsiusToFahrenheit(v));
        EXPECT_EQ(fahrenheit.shown, expected);
    }
}
