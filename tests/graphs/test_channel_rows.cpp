#include "datafiles/multi/multi_fixture.h"
#include "graphs/channel_rows.h"
#include "shell/strings.h"
#include "support/temp_data_root.h"
#include "support/program_locale.h"
#include "support/key_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

using test::keyOnly;

double fahrenheit(double c) { return c * 9.0 / 5.0 + 32.0; }

// MKT written out from its definition, in degrees C.
double mktOf(const std::vector<double>& celsius, double h)
{
    const double r = 0.0083144;
    double sum = 0;
    for (double v : celsius)
        sum += std::exp(-h / (r * (v + 273.15)));
    return -(h / r) / std::log(sum / celsius.size()) - 273.15;
}

DataSet oneChannel(qint32 inputType, qint32 lin)
{
    iButton_Class b;
    b.logger_type = 18;
    Graph_Information g;
    g.InputType = inputType;
    g.lin = lin;
    g.ShowOnGraph = true;
    g.Descriptor = QStringLiteral("Probe");
    b.Graph_Info.add(g, QStringLiteral("CH1"));
    return DataSet(std::move(b));
}

} // namespace

TEST(ChannelRows, NumbersAreRoundedHalfToEvenAndShownShortest)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {21.567, 2, "21.57"}, {21.5, 2, "21.5"},  {20.0, 2, "20"},   {2.5, 0, "2"},
        {3.5, 0, "4"},        {-0.004, 2, "0"},   {double(0.01234567f), -1, "0.01234567"},
        {0.01234567, 6, "0.012346"},              {18.2f, 2, "18.2"},
        // A single by the readings' rule: its shortest text rounded once ("1.015", the single
        // 1.01499999, is 1.02 at two decimals; a double that is no single rounds as it is).
        {double(1.015f), 2, "1.02"},              {1.015, 2, "1.01"},   {double(-0.005f), 2, "0"},
        {double(2.675f), 2, "2.68"},              {double(0.125f), 2, "0.12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowNumber(c.value, c.decimals), QLatin1String(c.text)) << c.value << " / " << c.decimals;
}

// The byte writer gives rowNumber's text wherever it gives one, and gives none where the
// locale's number is not plain ASCII.
TEST(ChannelRows, NumberWriterWritesTheRowNumberText)
{
    const double values[] = {21.567, 21.5, 20.0, 2.5, 3.5, -0.004, double(0.01234567f), 0.01234567, 18.2f, -0.5,
                             0.125, 99.995, 1e14, -123456.789, 1e16, 5e-11, 0.0, -0.0, 7.0f / 3.0f};
    for (const char* name : {"C", "de_DE", "sv_SE", "ar_EG"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        const RowNumberWriter writer;
        for (const double v : values)
            for (const int decimals : {-1, 0, 1, 2, 3, 4, 6}) {
                char buf[RowNumberWriter::kMaxBytes];
                const char* end = writer.write(buf, v, decimals);
                const QString text = rowNumber(v, decimals);
                if (end)
                    EXPECT_EQ(QString::fromLatin1(buf, end - buf), text) << name << " " << v << " / " << decimals;
                else
                    EXPECT_TRUE(QString(name) != QLatin1String("C") || std::fabs(v) * std::pow(10.0, decimals < 0 ? 10 : decimals) >= 1e14)
                        << v << " / " << decimals;
            }
    }
    kalvix::test::restoreProgramLocale();
}

// Steps of 10^-decimals of every length, at every column's decimals, as their decimal text
// without trailing zeros: the whole part of one to fifteen digits, decimals of every length.
TEST(ChannelRows, NumberWriterWritesStepsOfEveryLength)
{
    QLocale::setDefault(QLocale::c());
    const RowNumberWriter writer;
    std::vector<long long> steps = {0, 1, 5, 9, 10, 99, 100, 999999999999999LL};
    std::uint64_t seed = 7;
    for (int digits = 1; digits <= 15; ++digits) {
        long long top = 1;
        for (int i = 1; i < digits; ++i)
            top *= 10;
        steps.push_back(top);
        steps.push_back(top * 10 - 1);
        for (int k = 0; k < 40; ++k) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            long long v = top + (long long)((seed >> 11) % std::uint64_t(top * 9));
            // Some with trailing zeros.
            for (int z = int(seed % 5); z > 0 && v % 10 != 0 && v >= 10; --z)
                v = v / 10 * 10;
            steps.push_back(v);
        }
    }
    for (const long long magnitude : steps)
        for (const long long s : {magnitude, -magnitude})
            for (int decimals = 0; decimals <= 15; ++decimals) {
                // The expected text: the digits with the point `decimals` from the right.
                char digitBuf[32];
                std::string digits(digitBuf, std::to_chars(digitBuf, digitBuf + sizeof digitBuf, magnitude).ptr);
                digits.insert(0, std::size_t(std::max(0, decimals + 1 - int(digits.size()))), '0');
                std::string whole = digits.substr(0, digits.size() - std::size_t(decimals));
                std::string fraction = digits.substr(digits.size() - std::size_t(decimals));
                while (!fraction.empty() && fraction.back() == '0')
                    fraction.pop_back();
                const std::string expected = (s < 0 ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
                char buf[RowNumberWriter::kMaxBytes];
                const char* end = writer.writeSteps(buf, s, decimals);
                ASSERT_NE(end, nullptr);
                ASSERT_EQ(std::string(buf, std::size_t(end - buf)), expected) << s << " at " << decimals;
            }
    kalvix::test::restoreProgramLocale();
}

TEST(ChannelRows, InputTextAndTemperatureClassByInputAndLinearisation)
{
    struct Case {
        qint32 type, lin;
        const char* text;
        bool temperature;
    } cases[] = {
        {0, 0, "VOLTAGE_10V,  LINEAR", false},      {1, 1, "VOLTAGE_1V,  SQRT", false},
        {2, 16, "VOLTAGE_100mV,  ROOT_3_2", false}, {3, 5, "CURRENT_4_20mA,  ", false},
        {4, 9, "RTD, RTD_EURO", true},              {9, 18, "RTD, COPPER_10", true},
        {4, 12, "RTD, RTD_OHMS", false},            {4, 2, "RTD, ", false},
        {5, 0, "SLIDEWIRE, LINEAR", false},         {6, 19, "THERMISTOR, TH002", true},
        {6, 3, "THERMISTOR, UNKNOWN", false},       {7, 2, "THERMOCOUPLE, TC_K", true},
        {7, 22, "THERMOCOUPLE,  mV", false},        {7, 30, "THERMOCOUPLE, UNKNOWN", false},
        {8, 0, "HUMIDITY", false},                  {99, 0, "FREQUENCY,  LINEAR", false},
        {100, 0, "TEMPERATURE", true},              {101, 0, "DEW_POINT", false},
        {102, 0, "ABSOLUTE_HUMIDITY", false},       {55, 0, "", false},
    };
    for (const Case& c : cases) {
        const InputDescription d = describeInput(oneChannel(c.type, c.lin), 1, keyOnly, true);
        EXPECT_EQ(d.text, QLatin1String(c.text)) << c.type << "/" << c.lin;
        EXPECT_EQ(d.temperature, c.temperature) << c.type << "/" << c.lin;
    }
}

// The English texts keep their two blanks after the comma; each translation its own one.
TEST(ChannelRows, EachLanguageJoinsAnInputAndItsLinearisationItsOwnWay)
{
    test::TempDataRoot root;
    ASSERT_GT(Install_Language_Files(), 0);
    const struct {
        int language;
        const char* text;
    } cases[] = {{kLanguageEnglish, "Current 4-20mA,  Linear"}, {kLanguageFrench, "Courant 4-20mA, Lin\xC3\xA9" "aire"},
                 {kLanguageGerman, "Strom 4-20mA, Linear"}};
    for (const auto& c : cases) {
        setCurrentLanguageOffset(c.language);
        EXPECT_EQ(describeInput(oneChannel(3, 0), 1, currentLanguageTexts(), true).text, QString::fromUtf8(c.text));
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}

// A channel's figures carry the decimals its readings show in the table, wherever they stand.
TEST(ChannelRows, FiguresTakeTheDecimalsOfTheChannelsReadings)
{
    using namespace test::multi;
    Download d = networkDownload(10);
    auto& q = std::get<QM9000_Class>(d.dataSet);
    auto decimalsOf = [&](int channel, qint32 inputType) {
        Graph_Information g;
        g.InputType = inputType;
        return channelReadingDecimals(d.dataSet, channel, g);
    };
    EXPECT_EQ(decimalsOf(1, 100), 2);
    EXPECT_EQ(decimalsOf(2, 101), 2);   // a dew point has a reading's decimals, not a volt's
    EXPECT_EQ(decimalsOf(4, 102), 2);
    EXPECT_EQ(decimalsOf(5, 7), 2);     // thermocouple
    EXPECT_EQ(decimalsOf(6, 0), 6);     // 10 V input
    EXPECT_EQ(decimalsOf(8, 3), 6);     // 4-20 mA
    q.Frequency->Scaling_Enabled = false;
    EXPECT_EQ(decimalsOf(9, 99), 2);
    q.Frequency->Scaling_Enabled = true;
    EXPECT_EQ(decimalsOf(9, 99), 6);

    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {58.262641, 2, "58.26"},   // an interpolated value at the pointer
        {-2.195083, 2, "-2.2"},    // shortest text: no trailing zero
        {7.48, 2, "7.48"},         {6.1784, 2, "6.18"},
        {0.2375, 2, "0.24"},       {4.958061, 6, "4.95806"},   // no more than a single holds
        {85.0000012, 6, "85"},     {std::numeric_limits<double>::quiet_NaN(), 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelFigureText(c.value, c.decimals), QLatin1String(c.text)) << c.value << " / " << c.decimals;
}

TEST(ChannelRows, ScaledNetworkInputsShowTheirRangeBeforeTheInputText)
{
    using namespace test::multi;
    Download d = networkDownload(10);
    auto& q = std::get<QM9000_Class>(d.dataSet);
    q.Universal_Input.item(2).Custom_Icon = 1;   // channel 6 in volts
    // Channel 5: 4-20 mA scaled 0..100 in the channel's own units; channel 6: 0-10 V in V;
    // channel 9: the frequency input's units alone; channel 7: scaling off.
    EXPECT_EQ(describeInput(d.dataSet, 5, keyOnly, true).text, QStringLiteral("0 to 100 bar [CURRENT_4_20mA,  LINEAR]"));
    EXPECT_EQ(describeInput(d.dataSet, 6, keyOnly, true).text, QStringLiteral("0 to 100 V [VOLTAGE_10V,  SQRT]"));
    EXPECT_EQ(describeInput(d.dataSet, 9, keyOnly, true).text, QStringLiteral("rpm [FREQUENCY,  LINEAR]"));
    EXPECT_EQ(describeInput(d.dataSet, 7, keyOnly, true).text, QStringLiteral("RTD, RTD_EURO"));
    q.Universal_Input.item(2).Custom_Icon = 2;
    EXPECT_EQ(Scaled_Units_Text(q, 6, true), QStringLiteral("0 to 100 °C"));
    EXPECT_EQ(Scaled_Units_Text(q, 6, false), QStringLiteral("0 to 100 C"));
    // One blank before every unit, a per cent sign included.
    q.Universal_Input.item(2).Custom_Icon = 4;
    EXPECT_EQ(Scaled_Units_Text(q, 6, true), QStringLiteral("0 to 100 %"));
}

TEST(ChannelRows, RangeStatisticsLeaveOutMissingReadingsAndWorkInCelsius)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StatsSettings s;
    s.activationEnergy = 83.144;
    s.calcEnabled = true;
    s.referenceDegC = 121.11;
    s.zSlope = 10;
    s.minimumDegC = 90;
    const std::vector<double> celsius = {118.0, 121.11, 124.0, 121.11, 119.5};
    QVector<float> inC, inF;
    for (double v : celsius) {
        inC << float(v);
        inF << float(fahrenheit(v));
    }
    // The same readings shown in C and in F give the same MKT (in the shown unit) and the same
    // lethality: the formulas need degrees C.
    const RangeStats c = Range_Statistics(inC, 0, 4, true, 1.0, false, s);
    const RangeStats f = Range_Statistics(inF, 4, 0, true, 1.0, true, s);
    ASSERT_TRUE(c.mkt && f.mkt);
    EXPECT_NEAR(*c.mkt, mktOf(celsius, 83.144), 0.006);
    EXPECT_NEAR(*f.mkt, fahrenheit(*c.mkt), 1e-6);
    double lethality = 0;
    for (std::size_t i = 1; i < celsius.size(); ++i)
        lethality += std::pow(10.0, ((celsius[i] + celsius[i - 1]) / 2 - 121.11) / 10);
    EXPECT_NEAR(c.lethality, lethality, 0.0011);
    EXPECT_NEAR(f.lethality, c.lethality, 0.0011);
    EXPECT_NEAR(f.max, fahrenheit(124.0), 1e-4);
    EXPECT_NEAR(f.mean, fahrenheit(120.744), 1e-3);

    // A missing reading counts nowhere, and breaks the lethality pairs around it.
    QVector<float> gap = inC;
    gap[2] = nan;
    const RangeStats g = Range_Statistics(gap, 0, 4, true, 1.0, false, s);
    EXPECT_EQ(g.count, 4);
    EXPECT_NEAR(g.mean, (118.0 + 121.11 + 121.11 + 119.5) / 4, 1e-4);
    EXPECT_FLOAT_EQ(float(g.max), 121.11f);
    EXPECT_NEAR(*g.mkt, mktOf({118.0, 121.11, 121.11, 119.5}, 83.144), 0.006);
    EXPECT_NEAR(g.lethality,
                std::pow(10.0, ((118.0 + 121.11) / 2 - 121.11) / 10) + std::pow(10.0, ((119.5 + 121.11) / 2 - 121.11) / 10),
                0.0011);

    // Without the temperature flag: no MKT, no lethality; an end beyond the last value is cut.
    const RangeStats plain = Range_Statistics(inC, 1, 99, false, 1.0, false, s);
    EXPECT_FALSE(plain.mkt);
    EXPECT_EQ(plain.lethality, 0);
    EXPECT_EQ(plain.count, 4);
}

// The lethality of a range sums the pair of each reading with the one before it, the range's
// first reading included (its pair reaches back before the range); only reading 0 has none.
// Values 100, 130, 100, 130 every 0.5 min: every pair averages 115 degrees, 0.5 x 10^-0.611
// = 0.122456 minutes each.
TEST(ChannelRows, RangeLethalityPairsTheFirstReadingWithTheOneBefore)
{
    StatsSettings s;
    s.activationEnergy = 83.144;
    s.calcEnabled = true;
    s.referenceDegC = 121.11;
    s.zSlope = 10;
    s.minimumDegC = 90;
    const QVector<float> values{100, 130, 100, 130};
    struct Case { int start, end; double lethality; };
    const Case cases[] = {
        {1, 3, 0.367},   // the last three readings: three pairs, not two (0.245)
        {0, 3, 0.367},   // the whole recording: reading 0 has no pair
        {3, 3, 0.122},   // one reading: its own pair
        {0, 0, 0.0},
        {3, 2, 0.245},   // ends swapped
    };
    for (const Case& c : cases) {
        const RangeStats r = Range_Statistics(values, c.start, c.end, true, 0.5, false, s);
        EXPECT_DOUBLE_EQ(r.lethality, c.lethality) << c.start << ".." << c.end;
    }
}

TEST(ChannelRows, RowAtLoadFollowsTheInputAndTheAlarmFacts)
{
    ChannelRowValues v;
    v.maximum = 21.567f;
    v.minimum = 18.2f;
    v.mean = 20.0f;
    v.deviation = 3.367f;
    v.mkt = 20.0f;
    struct Case {
        bool fromFile, badChecksum, alarm;
        const char* column;
    } alarms[] = {
        {false, false, true, "ALARM_TRIGGERED"},
        {false, true, true, "ALARM_TRIGGERED"},
        {true, true, true, "ALARM_TRIGGERED [ALARM_BAD_CHECKSUM]"},
        {true, true, false, "ALARM_BAD_CHECKSUM"},
        {true, false, true, "ALARM_TRIGGERED"},
        {true, false, false, ""},
    };
    for (const Case& c : alarms) {
        v.alarm = c.alarm;
        const QStringList row = channelRowAtLoad(oneChannel(100, 0), v, keyOnly, true, true, {c.fromFile, c.badChecksum});
        EXPECT_EQ(row[kColAlarm], QLatin1String(c.column)) << c.fromFile << c.badChecksum << c.alarm;
    }
    // A language file without these texts (installed by an earlier version) gives the English.
    v.alarm = true;
    const LanguageTexts noTexts = [](const QString&, const QString&) { return QStringLiteral("?"); };
    EXPECT_EQ(channelRowAtLoad(oneChannel(100, 0), v, noTexts, true, true, {true, true})[kColAlarm],
              QStringLiteral("Yes [Bad Checksum]"));
    const QStringList temp = channelRowAtLoad(oneChannel(100, 0), v, keyOnly, true, true, {});
    EXPECT_EQ(temp.mid(0, kColAlarm),
              (QStringList{"CHANNELS 1", "Probe", "TEMPERATURE", "0", "21.57", "18.2", "20", "3.37", "20", "0"}));
    // A humidity or process channel on channels 1 to 4 has readings of 2 decimals; its MKT does
    // not apply.
    const QStringList rh = channelRowAtLoad(oneChannel(8, 0), v, keyOnly, true, false, {});
    EXPECT_EQ(rh[kColMax], QStringLiteral("21.57"));
    EXPECT_EQ(rh[kColMkt], QStringLiteral("N/A"));
    EXPECT_EQ(rh[kColCalculation], QStringLiteral("N/A"));
    v.maximum = 0.01234567f;
    EXPECT_EQ(channelRowAtLoad(oneChannel(2, 0), v, keyOnly, true, false, {})[kColMax], QStringLiteral("0.01"));
}

TEST(ChannelRows, RecalculatedColumnsByInputType)
{
    RangeStats stats;
    stats.count = 10;
    stats.max = 21.567;
    stats.min = 18.2;
    stats.mean = 20;
    stats.mkt = 20.4567;
    stats.lethality = 1.23456;
    StatsSettings on;
    on.calcEnabled = true;
    StatsSettings a0 = on;
    a0.calcType = 2;
    struct Case {
        qint32 type, lin;
        StatsSettings settings;
        bool mkt;   // what the temperature flag gave Range_Statistics
        int decimals;          // of the channel's readings
        QStringList columns;   // 3 to 9
    } cases[] = {
        {100, 0, on, true, 2, {"", "21.57", "18.2", "20", "3.37", "20.46", "1.235"}},
        {100, 0, a0, true, 2, {"", "21.57", "18.2", "20", "3.37", "20.46", "74.1"}},
        {100, 0, StatsSettings{}, true, 2, {"", "21.57", "18.2", "20", "3.37", "20.46", "N/A"}},
        {8, 0, on, false, 2, {"", "21.57", "18.2", "20", "3.37", "N/A", "N/A"}},
        {101, 0, on, false, 2, {"", "21.57", "18.2", "20", "3.37", "N/A", "N/A"}},
        {4, 12, on, false, 2, {"", "21.57", "18.2", "20", "3.37", "N/A", "N/A"}},
        {7, 22, on, false, 2, {"", "21.57", "18.2", "20", "3.37", "N/A", "0"}},
        {2, 0, on, false, 6, {"", "21.567", "18.2", "20", "3.367", "N/A", "N/A"}},
    };
    for (const Case& c : cases) {
        RangeStats s = stats;
        if (!c.mkt)
            s.mkt.reset();
        if (c.type == 7)
            s.lethality = 0;
        Graph_Information g;
        g.InputType = c.type;
        g.lin = c.lin;
        QStringList row(kTreeColumnCount);
        row[kColCursor] = QStringLiteral("0");
        row[kColAlarm] = QStringLiteral("True");
        recalculateRow(row, g, s, false, c.settings, c.decimals);
        EXPECT_EQ(row.mid(kColCursor, 7), c.columns) << c.type << "/" << c.lin;
        EXPECT_EQ(row[kColAlarm], QStringLiteral("True"));
    }
    // A scaled input's singles: no more digits than a single holds, so its noise does not show.
    {
        RangeStats noisy;
        noisy.count = 10;
        noisy.max = double(85.0f);
        noisy.min = double(15.000001f);
        noisy.mean = 52.1454451;
        Graph_Information g;
        g.InputType = 2;
        QStringList row(kTreeColumnCount);
        recalculateRow(row, g, noisy, false, on, 6);
        EXPECT_EQ(row.mid(kColMax, 4), (QStringList{"85", "15", "52.1454", "70"}));
    }
    // Outside the zoom: columns 3 to 8 "N/A", the calculation column kept.
    Graph_Information g;
    g.InputType = 100;
    QStringList row(kTreeColumnCount);
    row[kColCalculation] = QStringLiteral("3.5");
    recalculateRow(row, g, stats, true, on, 2);
    EXPECT_EQ(row.mid(kColCursor, 7), (QStringList{"N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "3.5"}));
}
