// The configuration dialog's rules without widgets, the scaling calculator, and the issue of
// simulated network loggers read back record by record (with the dialog's boxes where what they
// show of a logger's texts is the point).
#include "datafiles/model/logger_collection.h"
#include "network/netlogger/network_config.h"
#include "network/netlogger/network_download.h"
#include "network/netlogger/network_issue.h"
#include "network/netlogger/device_list.h"
#include "network/netlogger/scaling_calculator.h"
#include "network/ui/config_window.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "support/fake_clock.h"
#include "support/netlogger_sim/in_process_network_logger.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::network;
using namespace kalvix::test;

namespace {

const QLocale kC = QLocale::c();

TimeWords plainWords()
{
    return [](const QString& key) { return key; };
}

ConfigTexts plainTexts()
{
    ConfigTexts t;
    t.words = plainWords();
    return t;
}

// ---- Rate lists -------------------------------------------------------------------------

TEST(NetworkConfigLists, SampleStoreAndScanLists)
{
    const QStringList old = sampleRateItems(false, plainWords(), QStringLiteral("Disabled"));
    const QStringList fresh = sampleRateItems(true, plainWords(), QStringLiteral("Disabled"));
    ASSERT_EQ(old.size(), 58);
    ASSERT_EQ(fresh.size(), 59);
    EXPECT_EQ(old.first(), QStringLiteral("1 Sec") + QString(36, ' ') + QStringLiteral("#1"));
    EXPECT_EQ(rateSeconds(old.last()), 86400);
    EXPECT_EQ(old[14], QStringLiteral("1 Min") + QString(35, ' ') + QStringLiteral("#60"));
    EXPECT_FALSE(rateSeconds(fresh.last()));

    struct Case {
        int sampleSeconds;
        int items;
        int at;
        QString text;   // the item at that index, words before the blanks
    };
    const Case cases[] = {
        {43200, 2, 1, QStringLiteral("1 Day")},          // 12 h: spot readings and one day
        {10, 254, 5, QStringLiteral("1 Min")},           // k = 6
        {10, 254, 8, QStringLiteral("1.5 Mins")},        // k = 9: 90 s
        {1800, 48, 1, QStringLiteral("1 Hour")},
        {1800, 48, 2, QStringLiteral("1.5 Hours")},
        {86400, 1, 0, QStringLiteral("Spot Readings")},
    };
    for (const Case& c : cases) {
        const QString sample = QStringLiteral("x#") + QString::number(c.sampleSeconds);
        const QStringList store = storeRateItems(sample, plainWords(), QStringLiteral("Spot Readings"), QStringLiteral("Disabled"), kC);
        ASSERT_EQ(store.size(), c.items) << c.sampleSeconds;
        EXPECT_EQ(store[c.at].section(QString(35, ' '), 0, 0), c.text) << c.sampleSeconds;
    }
    const QStringList disabled = storeRateItems(fresh.last(), plainWords(), QStringLiteral("Spot"), QStringLiteral("Disabled"));
    ASSERT_EQ(disabled.size(), 1);
    EXPECT_TRUE(disabled.first().endsWith(QStringLiteral("#DISABLED")));

    const QStringList scan = scanRateItems(plainWords());
    ASSERT_EQ(scan.size(), 127);
    EXPECT_EQ(scan.first(), QStringLiteral("2 Secs") + QString(37, ' ') + QStringLiteral("#2"));
    for (auto [rate, index] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 0}, {8, 3}, {9, 3}, {254, 126}, {255, 126}})
        EXPECT_EQ(scanRateIndex(rate), index) << rate;

    for (auto [onboard, expansion, size] : {std::tuple{true, true, 129000}, {true, false, 63000}, {false, true, 63000}, {false, false, 0}})
        EXPECT_EQ(memoryLogSize(onboard, expansion), size);
}

// ---- The dialog filled from a data set, its couplings and its tick ----------------------

QM9000_Class dataSetFrom(const SimNetLogger& logger, SimulatedNetworkBus& bus)
{
    InProcessNetworkLogger control(bus);
    DataSetSettings s;
    s.now = bus.now();
    bus.plug(logger);
    NetworkDownloadResult r = downloadNetworkLogger(control, logger.serial, false, s, {});
    EXPECT_EQ(r.status, 0);
    return r.dataSet.value_or(QM9000_Class{});
}

class NetworkConfigForms : public ::testing::Test {
protected:
    void SetUp() override { bus.setClock([] { return 46005.5; }); }
    NetworkConfigForm fill(QM9000_Class& ds, bool fahrenheit = false)
    {
        ConfigSettings s;
        s.fahrenheit = fahrenheit;
        s.now = oledate::toDateTime(46005.5);
        s.locale = kC;
        return fillConfigForm(ds, plainTexts(), s);
    }
    // A logger that ran a mission and sleeps (its own settings are shown).
    SimNetLogger issued(const QString& serial)
    {
        SimNetLogger l = makeSimLogger(serial);
        l.state = kStateNap;
        l.versionText = QStringLiteral("1.17");
        l.versionBytes = "QM9K 01.17";
        return l;
    }
    SimulatedNetworkBus bus;
    ScriptedPrompts prompts;
};

TEST_F(NetworkConfigForms, RowsFollowTheHardwareAndTheScale)
{
    SimNetLogger l = issued(QStringLiteral("N1"));
    l.state = kStateLogging;
    l.hardware.onboardHumidity = false;
    l.hardware.expansionAdc = false;
    const size_t ch1 = size_t(NetworkChannelRecord::slot(1));
    l.channels.alarm.at(ch1) = {30, -20};
    l.channels.alarmTime.at(ch1) = 255;
    // Channel 6 a humidity input, channel 5 a 4-20 mA input with decimals.
    l.channels.inputType = {3, 8, 4, 7};
    l.channels.linearisation = {0, 0, 9, 2};
    l.channels.alarm.at(0) = {12.345f, 4.5f};
    l.channels.alarm.at(1) = {80.26f, 10.04f};
    QM9000_Class ds = dataSetFrom(l, bus);
    const NetworkConfigForm f = fill(ds, true);

    struct Case {
        int row;
        bool available;
    };
    for (const Case c : {Case{0, true}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {7, false}, {8, true}})
        EXPECT_EQ(f.rows[size_t(c.row)].available, c.available) << c.row;
    EXPECT_DOUBLE_EQ(f.rows[0].alarmHigh, 86.0);
    EXPECT_DOUBLE_EQ(f.rows[0].alarmLow, -4.0);
    EXPECT_EQ(f.rows[0].alarmTime, 254);
    EXPECT_EQ(ds.Temp_Hum_Input.item(QStringLiteral("1")).Alarm_Time, 254);   // stored back
    EXPECT_FLOAT_EQ(float(f.rows[4].alarmHigh), 12.345f);                     // 4-20 mA as stored
    EXPECT_FLOAT_EQ(float(f.rows[5].alarmHigh), 80.26f);                      // humidity: as held, not converted
    EXPECT_EQ(levelText(f.rows[5], f.rows[5].alarmHigh, true, kC), QStringLiteral("80.26"));
    EXPECT_FALSE(rowIsTemperature(f.rows[5]));
    EXPECT_TRUE(f.rows[8].frequencyInput);
    EXPECT_EQ(f.firmware, 17);
    EXPECT_EQ(f.memoryLogSize, 129000);
}

// A level box shows the level in the digits it is made for, whole: temperatures and humidity
// with the decimals of their shortest text in the display scale, at least one and at most two
// (rounded once, halves to even), any other input with every digit it holds. A level typed in
// degrees F and shown later in degrees C (32.5 F is 0.2777778 C) reads "0,28", never the
// single's "0,2777778" that a narrow box cut to its last digits.
TEST(NetworkLevelBoxes, ShowTheLevelInTheDigitsTheBoxIsMadeFor)
{
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    ChannelRow temperature;
    temperature.temperatureMode = true;
    ChannelRow humidity;
    humidity.humidityMode = true;
    ChannelRow current;   // a 4-20 mA universal input
    current.universal = true;
    current.inputType = 3;
    ChannelRow rtd;       // a resistance thermometer on a universal input
    rtd.universal = true;
    rtd.inputType = 4;
    rtd.linearisation = 9;
    ChannelRow rtdOhms = rtd;
    rtdOhms.linearisation = 12;
    const float fromFahrenheit = float(fahrenheitToCelsius(32.5));   // 0.2777778
    const struct {
        const char* name;
        const ChannelRow& row;
        double shown;
        bool fahrenheit;
        const char* text;
    } cases[] = {
        {"typed in F, shown in C", temperature, double(fromFahrenheit), false, "0,28"},
        {"the same in F", temperature, celsiusToFahrenheit(double(fromFahrenheit)), true, "32,5"},
        {"two decimals kept", temperature, double(-5.25f), false, "-5,25"},
        {"a whole level", temperature, 30.0, false, "30,0"},
        {"three decimals: halves to even", temperature, double(20.125f), false, "20,12"},
        {"nearly zero below", temperature, double(-0.004f), false, "0,0"},
        {"F of a C level", temperature, celsiusToFahrenheit(double(30.0f)), true, "86,0"},
        {"humidity, never converted", humidity, double(80.26f), true, "80,26"},
        {"a universal temperature", rtd, double(fromFahrenheit), false, "0,28"},
        {"a universal temperature in F", rtd, celsiusToFahrenheit(double(28.25f)), true, "82,85"},
        {"4-20 mA, every digit", current, double(12.345f), false, "12,345"},
        {"ohms, every digit", rtdOhms, double(110.125f), true, "110,125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levelText(c.row, c.shown, c.fahrenheit, dutch), QString::fromUtf8(c.text)) << c.name;
}

TEST_F(NetworkConfigForms, NewFirmwareAsleepOpensDisabled)
{
    SimNetLogger l = issued(QStringLiteral("N2"));
    l.versionText = QStringLiteral("1.18");
    l.versionBytes = "QM9K 01.18";
    QM9000_Class ds = dataSetFrom(l, bus);
    NetworkConfigForm f = fill(ds);
    EXPECT_EQ(f.sampleIndex, 58);
    ASSERT_EQ(f.storeItems.size(), 1);
    EXPECT_TRUE(f.storeItems.first().endsWith(QStringLiteral("#DISABLED")));
    EXPECT_TRUE(f.staysDisabled());
    TickTexts texts;
    texts.words = plainWords();
    const TickResult t = configTick(f, texts, oledate::toDateTime(46005.5), kC);
    EXPECT_EQ(t.startText, QStringLiteral("Disabled"));
    EXPECT_EQ(t.endText, QStringLiteral("Disabled"));
}

TEST_F(NetworkConfigForms, CouplingsAndTheTick)
{
    SimNetLogger l = issued(QStringLiteral("N3"));
    l.channels.enabled.fill(false);
    for (int ch : {1, 3, 4})
        l.channels.channelEnabled(ch) = true;
    QM9000_Class ds = dataSetFrom(l, bus);
    NetworkConfigForm f = fill(ds);
    const QDateTime now = oledate::toDateTime(46005.5);
    TickTexts texts;
    texts.words = plainWords();

    // 10 s, the average of every sixth sample stored: what the logger had.
    EXPECT_EQ(rateSeconds(f.selectedSampleItem()), 10);
    EXPECT_EQ(f.logType, 1);
    EXPECT_EQ(f.storeIndex, 5);
    EXPECT_TRUE(f.storeEnabled);
    configTick(f, texts, now, kC);
    EXPECT_EQ(f.logSizeDefaultText, QStringLiteral("43000"));

    // A custom size below 100 gives the per-channel size back; above it is lowered.
    f.customLogSize = true;
    f.logSizeCustomText = QStringLiteral("50");
    customLogSizeLeft(f);
    EXPECT_EQ(f.logSizeCustomText, QStringLiteral("43000"));
    f.logSizeCustomText = QStringLiteral("90000");
    configTick(f, texts, now, kC);
    EXPECT_EQ(f.logSizeCustomText, QStringLiteral("43000"));

    // 12 h: two store items; average would need the fourth: "Error", back to point.
    const int twelveHours = int(f.sampleItems.indexOf(f.sampleItems.filter(QStringLiteral("#43200")).first()));
    sampleRateChanged(f, twelveHours, plainTexts(), kC);
    EXPECT_EQ(f.storeItems.size(), 2);
    EXPECT_EQ(logTypeChanged(f, 1), QStringLiteral("Error"));
    EXPECT_EQ(f.logType, 0);
    EXPECT_FALSE(f.storeEnabled);

    // Magnetic start clears and disables the delayed start; clearing it enables it again.
    delayedStartClicked(f, true, now);
    EXPECT_TRUE(f.rows[4].delayedStart);
    startOptionClicked(f, true, true);
    EXPECT_FALSE(f.delayedStart);
    EXPECT_FALSE(f.delayedStartEnabled);
    EXPECT_EQ(configTick(f, texts, now, kC).startText, QStringLiteral("Trigger Start"));
    startOptionClicked(f, true, false);
    EXPECT_TRUE(f.delayedStartEnabled);

    // A delayed start too early or not a date becomes ten minutes ahead.
    f.delayedStartText = QStringLiteral("not a date");
    EXPECT_EQ(delayedStartLeft(f, now), QStringLiteral("InvalidDate"));
    EXPECT_EQ(parseDelayedStart(f.delayedStartText, kC), now.addSecs(600));
    f.delayedStartText = delayedStartText(now.addSecs(30), kC);
    EXPECT_EQ(delayedStartLeft(f, now), QStringLiteral("DelayStarttoShort"));

    // No channel: row 1 comes back with the warning.
    for (ChannelRow& row : f.rows)
        row.enabled = false;
    EXPECT_TRUE(configTick(f, texts, now, kC).noChannelWarning);
    EXPECT_TRUE(f.rows[0].enabled);
    EXPECT_EQ(f.logSizeDefaultText, QStringLiteral("129000"));
}

TEST_F(NetworkConfigForms, HumidityNeedsItsTemperatureChannel)
{
    NetworkConfigForm f;
    struct Case {
        bool ch3, ch4;
        int row;
        bool enable;
        bool ruleApplies;
    };
    const Case cases[] = {
        {true, true, 2, false, true},     // disabling 3 while 4 is on
        {false, false, 3, true, true},    // enabling 4 while 3 is off
        {true, false, 2, false, false},
        {true, false, 3, true, false},
        {false, true, 3, false, false},
        {true, true, 0, false, false},
    };
    for (const Case& c : cases) {
        f.rows[2].enabled = c.ch3;
        f.rows[3].enabled = c.ch4;
        EXPECT_EQ(channelEnableChanged(f, c.row, c.enable), c.ruleApplies) << c.row << c.enable;
        if (c.ruleApplies) {
            EXPECT_TRUE(f.rows[2].enabled);
        }
    }
}

// The boxes show the single the logger keeps, in the shortest text the form reads back to it,
// never with an exponent (which no box reads).
TEST(NetworkConfigTexts, NumbersShowTheDigitsTheyHave)
{
    const QLocale c = QLocale::c();
    struct Case {
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {double(83.144f), "83.144"},   // a device single, widened
        {double(15.000001f), "15.000001"},
        {double(-40.1f), "-40.1"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.33333334"},    // the single that is written
        {250, "250"},
        {double(30.0012341f), "30.001234"},
        {double(0.00005f), "0.00005"},
        {1e10, "10000000000"},
        {1e39, ""},                    // no single holds it
    };
    for (const Case& k : cases) {
        const QString shown = numberText(k.value, c);
        EXPECT_EQ(shown, QString::fromLatin1(k.shown)) << k.shown;
        if (!shown.isEmpty()) {
            EXPECT_EQ(singleFromText(shown, c), float(k.value)) << k.shown;
        }
    }
    EXPECT_EQ(numberText(double(0.00005f), QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("0,00005"));
    // A point is the decimal character of a German form too.
    EXPECT_EQ(numberFromText(QStringLiteral("23.5"), QLocale(QLocale::German, QLocale::Germany)), 23.5);
}

// The trim boxes judge the text an edit would make, not the key against the old text: a minus
// typed over a selected "-0,1" makes "-", which an offset takes; an exponent's letter stays for
// Issue to refuse in words; a gain takes no minus and no box takes a letter.
TEST(NetworkConfigTrim, TextFiltersAndReset)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        bool offset;
        TrimText state;
    };
    const Case cases[] = {
        {"-", true, TrimText::Incomplete},     {"-0,2", true, TrimText::Complete},    {"-0.2", true, TrimText::Complete},
        {"0,00005", false, TrimText::Complete}, {"5E", true, TrimText::Incomplete},   {"5E-05", true, TrimText::Incomplete},
        {"", false, TrimText::Incomplete},     {"1,5,", false, TrimText::Incomplete}, {"-1", false, TrimText::Refused},
        {"1a", true, TrimText::Refused},       {"1/2", false, TrimText::Refused},     {"+1", false, TrimText::Complete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimTextState(QString::fromLatin1(c.text), c.offset, german), c.state) << c.text << c.offset;
    NetworkConfigForm f;
    f.gainText.fill(QStringLiteral("1.2"));
    f.offsetText.fill(QStringLiteral("-3"));
    resetUserCalibration(f);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(f.gainText[i], QStringLiteral("1"));
        EXPECT_EQ(f.offsetText[i], QStringLiteral("0"));
    }
}

// ---- Records ----------------------------------------------------------------------------

NetworkConfigForm plainForm(const QDateTime& now)
{
    NetworkConfigForm f;
    f.serial = QStringLiteral("N9");
    f.firmware = 18;
    f.sampleItems = sampleRateItems(true, plainWords(), QStringLiteral("Disabled"));
    f.sampleIndex = 6;   // 8 s
    f.storeItems = storeRateItems(f.selectedSampleItem(), plainWords(), QStringLiteral("Spot"), QStringLiteral("Disabled"), kC);
    f.scanItems = scanRateItems(plainWords());
    f.scanIndex = 3;
    f.logSizeDefaultText = QStringLiteral("43000");
    f.logSizeCustomText = QStringLiteral("43000");
    f.delayedStartText = delayedStartText(now.addSecs(600), kC);
    f.location = QStringLiteral(" STORE 2 ");
    for (size_t i = 0; i < 9; ++i) {
        f.rows[i].available = true;
        f.rows[i].enabled = true;
        f.gainText[i] = QStringLiteral("1");
        f.offsetText[i] = QStringLiteral("0");
    }
    f.rows[0].temperatureMode = f.rows[2].temperatureMode = true;
    for (size_t i = 4; i < 8; ++i)
        f.rows[i].universal = true;
    return f;
}

TEST(NetworkConfigRecords, LogSetupFieldsFromTheDialog)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    struct Case {
        const char* what;
        std::function<void(NetworkConfigForm&)> change;
        std::function<void(const netlogger::NetworkLogSetupRecord&)> check;
    };
    const Case cases[] = {
        {"plain", [](NetworkConfigForm&) {},
         [](const auto& r) {
             EXPECT_EQ(r.sampleSeconds, 8);
             EXPECT_EQ(r.storeMultiplier, 1);
             EXPECT_EQ(r.scanSeconds, 8);
             EXPECT_EQ(r.logSize, 43000);
             EXPECT_EQ(r.delayedStart, 0);
             EXPECT_EQ(r.location, QStringLiteral("STORE 2"));
         }},
        {"custom size below 600", [](auto& f) { f.customLogSize = true; f.logSizeCustomText = QStringLiteral("150"); },
         [](const auto& r) { EXPECT_EQ(r.logSize, 600); }},
        {"delayed ten minutes", [](auto& f) { f.delayedStart = true; f.magneticStart = true; },
         [](const auto& r) {
             EXPECT_EQ(r.delayedStart, 599);
             EXPECT_FALSE(r.magneticStart);
         }},
        {"disabled on new firmware", [](auto& f) { f.sampleIndex = 58; }, [](const auto& r) { EXPECT_EQ(r.sampleSeconds, 86400); }},
        {"disabled on old firmware", [](auto& f) { f.sampleIndex = 58; f.firmware = 17; },
         [](const auto& r) { EXPECT_EQ(r.sampleSeconds, 600); }},
        {"average stores at least every second sample", [](auto& f) { f.logType = 1; f.storeIndex = 0; },
         [](const auto& r) { EXPECT_EQ(r.storeMultiplier, 2); EXPECT_EQ(r.logType, 1); }},
        {"average every fourth", [](auto& f) { f.logType = 1; f.storeIndex = 3; }, [](const auto& r) { EXPECT_EQ(r.storeMultiplier, 4); }},
        {"wrap and nap", [](auto& f) { f.wrapWhenFull = true; f.napWhenFull = true; },
         [](const auto& r) { EXPECT_TRUE(r.wrapWhenFull); EXPECT_TRUE(r.stopWhenFull); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkConfigForm f = plainForm(now);
        c.change(f);
        c.check(buildLogSetup(f, now, kC));
    }
}

TEST(NetworkConfigRecords, TemperaturesGoBackInCelsiusWithOneTest)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    NetworkConfigForm f = plainForm(now);
    f.fahrenheit = true;
    f.rows[0].alarmHigh = 86;          // channel 1: F -> C
    f.rows[1].alarmHigh = 86;          // channel 2 humidity: as shown
    f.rows[4].inputType = 101;         // dew point: a temperature by the one rule, converted both ways
    f.rows[4].alarmHigh = 68;
    f.rows[5].inputType = 6;           // a temperature input: converted both ways
    f.rows[5].alarmHigh = 212;
    f.rows[1].available = false;       // no humidity sensor: never written as enabled
    const netlogger::NetworkChannelRecord c = buildChannels(f);
    EXPECT_FLOAT_EQ(c.alarm.at(size_t(netlogger::NetworkChannelRecord::slot(1))).high, 30.0f);
    EXPECT_FLOAT_EQ(c.alarm.at(size_t(netlogger::NetworkChannelRecord::slot(2))).high, 86.0f);
    EXPECT_FLOAT_EQ(c.alarm.at(size_t(netlogger::NetworkChannelRecord::slot(5))).high, 20.0f);
    EXPECT_FLOAT_EQ(c.alarm.at(size_t(netlogger::NetworkChannelRecord::slot(6))).high, 100.0f);
    EXPECT_FALSE(c.channelEnabled(2));
    EXPECT_EQ(c.temperatureUnits, 1);
    // The form shows a row converted by the same test: ohms and millivolts never are.
    const struct {
        int type, lin;
        bool temperature;
    } inputs[] = {{101, 0, true}, {4, 12, false}, {4, 9, true}, {7, 22, false}, {8, 0, false}};
    for (const auto& input : inputs) {
        ChannelRow row;
        row.universal = true;
        row.inputType = input.type;
        row.linearisation = input.lin;
        EXPECT_EQ(rowIsTemperature(row), input.temperature) << input.type << "," << input.lin;
    }
}

TEST(NetworkConfigRecords, EveryFieldIsCheckedBeforeAnyWrite)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    struct Case {
        const char* what;
        std::function<void(NetworkConfigForm&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"as filled", [](NetworkConfigForm&) {}, true},
        {"gain not a number", [](auto& f) { f.gainText[4] = QStringLiteral("1.2.3"); }, false},
        {"offset empty", [](auto& f) { f.offsetText[8] = QString(); }, false},
        {"comma decimal", [](auto& f) { f.gainText[0] = QStringLiteral("1,5"); }, false},   // C locale
        {"beyond a single", [](auto& f) { f.offsetText[1] = QStringLiteral("1") + QString(39, u'0'); }, false},
        {"trim the form wrote", [](auto& f) { f.offsetText[0] = numberText(double(0.00005f), kC); }, true},
        {"delayed start not a date", [](auto& f) { f.delayedStart = true; f.delayedStartText = QStringLiteral("soon"); }, false},
        {"no sample rate", [](auto& f) { f.sampleIndex = -1; }, false},
    };
    for (const Case& c : cases) {
        NetworkConfigForm f = plainForm(now);
        c.change(f);
        EXPECT_EQ(validateConfigForm(f, now, kC).isEmpty(), c.valid) << c.what;
    }
}

// ---- Scaling calculator -----------------------------------------------------------------

TEST(ScalingCalculator, RangesToleranceAndErrors)
{
    struct Case {
        qint32 type;
        const char *eH, *eL, *EH, *EL;
        std::optional<std::pair<double, double>> result;
    };
    const Case cases[] = {
        {3, "20", "4", "100", "0", std::pair{100.0, 0.0}},
        {3, "18", "6", "70", "10", std::pair{80.0, 0.0}},
        {3, "20.8", "3.2", "100", "0", std::pair{16.8 / 17.6 * 100, 0.8 / 17.6 * 100}},
        {3, "21", "4", "100", "0", std::nullopt},
        {3, "20", "3.1", "100", "0", std::nullopt},
        {1, "1", "0", "150", "-50", std::pair{150.0, -50.0}},
        {2, "100", "0", "10", "0", std::pair{10.0, 0.0}},
        {0, "5", "5", "10", "0", std::nullopt},
        {0, "10", "0", "7", "7", std::nullopt},
        {0, "ten", "0", "1", "0", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = calculateScaling(calculatorRange(c.type), c.eH, c.eL, c.EH, c.EL, kC);
        ASSERT_EQ(r.has_value(), c.result.has_value()) << c.type << c.eH;
        if (r) {
            EXPECT_NEAR(r->high, c.result->first, 1e-9);
            EXPECT_NEAR(r->low, c.result->second, 1e-9);
        }
    }
    EXPECT_EQ(calculatorRange(2).unit, QStringLiteral(" (mV)"));
    EXPECT_EQ(calculatorRange(99).high, 65535);
    EXPECT_EQ(calculatorRange(42).unit, QStringLiteral("(?)"));
}

// ---- The issue against the simulated bus ------------------------------------------------

void installFileStore()
{
    secrets::setPassCodeStore(std::make_unique<secrets::PassCodeStore>(
        nullptr, std::make_unique<secrets::FileSecretStore>(&secrets::FileSecretStore::defaultPath)));
}

// A logger that takes the start but stays asleep.
class NeverStarts : public InProcessNetworkLogger {
public:
    using InProcessNetworkLogger::InProcessNetworkLogger;
    qint32 Net_Start_Logging(const QString&, double, qint32) override { return kStatusOk; }
};

class NetworkIssue : public ::testing::Test {
protected:
    void SetUp() override
    {
        installFileStore();
        bus.setClock([this] { return oledate::fromDateTime(clock.now()); });
        settings.devicePassCode = 517293651;
        settings.networkUserName = QStringLiteral("operator");
    }
    void TearDown() override { installFileStore(); }

    // The dialog as the Configure command would open it for that logger.
    NetworkConfigForm openDialog(const QString& serial)
    {
        DataSetSettings s;
        s.now = bus.now();
        NetworkDownloadResult r = downloadNetworkLogger(control, serial, false, s, {});
        EXPECT_EQ(r.status, 0);
        dataSet = r.dataSet.value_or(QM9000_Class{});
        ConfigSettings cs;
        cs.now = clock.now();
        cs.locale = kC;
        return fillConfigForm(dataSet, plainTexts(), cs);
    }
    qint32 issue(const NetworkConfigForm& f, bool* disabled = nullptr)
    {
        NetworkIssuer issuer(control, settings);
        bool left = false;
        const qint32 st = issuer.configure(f, left);
        error = issuer.errorText();
        if (disabled)
            *disabled = left;
        return st;
    }
    SimNetLogger& logger(const QString& s) { return *bus.logger(s); }

    TempDataRoot root;
    FakeClock clock;
    ScriptedPrompts prompts;
    SimulatedNetworkBus bus;
    InProcessNetworkLogger control{bus};
    NetworkIssueSettings settings;
    QM9000_Class dataSet;
    QString error;
};

TEST_F(NetworkIssue, EachHardwareVariantReadsBackWhatWasWritten)
{
    struct Variant {
        const char* serial;
        std::function<void(SimNetLogger&)> hardware;
    };
    const Variant variants[] = {
        {"V-FULL", [](SimNetLogger&) {}},
        {"V-NORH", [](SimNetLogger& l) { l.hardware.onboardHumidity = false; }},
        {"V-NOEXP", [](SimNetLogger& l) { l.hardware.expansionAdc = false; l.hardware.expansionEeprom = false; }},
        {"V-NOADC", [](SimNetLogger& l) { l.hardware.onboardAdc = false; l.hardware.expansionAdc = false; }},
        {"V-OLDFW", [](SimNetLogger& l) { l.versionText = QStringLiteral("1.17"); l.versionBytes = "QM9K 01.17"; l.state = kStateNap; }},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.serial);
        SimNetLogger l = makeSimLogger(QLatin1String(v.serial));
        v.hardware(l);
        bus.plug(l);
        NetworkConfigForm f = openDialog(l.serial);
        f.location = QStringLiteral("BAY 7");
        f.userManifest = QStringLiteral("  Batch 42 ");
        f.rows[4].alarmEnabled = true;
        f.rows[4].alarmHigh = 18.5;
        f.gainText[2] = QStringLiteral("1.05");
        f.offsetText[2] = QStringLiteral("-0.25");
        sampleRateChanged(f, 14, plainTexts(), kC);   // 1 minute
        storeRateChanged(f, 0);                        // spot readings: a point log
        logTypeChanged(f, 1);                          // an average: of every fourth sample
        prompts.answer(PromptResult::No);   // owner name: not set
        ASSERT_EQ(issue(f), 0) << error.toStdString();

        const SimNetLogger& after = logger(l.serial);
        EXPECT_EQ(after.state, kStateLogging);
        EXPECT_EQ(after.setup, buildLogSetup(f, clock.now(), kC));
        EXPECT_EQ(after.setup.sampleSeconds, 60);
        EXPECT_EQ(after.setup.storeMultiplier, 4);
        EXPECT_EQ(after.channels, buildChannels(f));
        EXPECT_EQ(after.channels.channelEnabled(2), l.hardware.onboardHumidity);
        EXPECT_EQ(after.channels.channelEnabled(5), l.hardware.onboardAdc);
        EXPECT_EQ(after.channels.channelEnabled(7), l.hardware.onboardAdc && l.hardware.expansionAdc);
        EXPECT_FLOAT_EQ(after.userCal.gain[2], 1.05f);
        EXPECT_FLOAT_EQ(after.userCal.offset[2], -0.25f);
        EXPECT_EQ(after.userManifest, QStringLiteral("Batch 42"));
        EXPECT_EQ(after.ownerManifest, Language_Text(QStringLiteral("FIRST_TIME_ISSUE"), QStringLiteral("NOT_SET")));
        EXPECT_EQ(after.hardware.batteryDate, l.hardware.batteryDate);   // not changed: not written
        EXPECT_EQ(after.passCode, settings.devicePassCode);

        // Opened again, the dialog shows what the logger now holds.
        const NetworkConfigForm again = openDialog(l.serial);
        EXPECT_EQ(again.location, QStringLiteral("BAY 7"));
        std::array<ChannelRow, 9> expected = f.rows;
        for (ChannelRow& row : expected)
            row.enabled = row.enabled && row.available;
        EXPECT_EQ(again.rows, expected);
        EXPECT_EQ(again.gainText[2], QStringLiteral("1.05"));
        EXPECT_EQ(rateSeconds(again.selectedSampleItem()), 60);
        EXPECT_EQ(again.storeIndex, 3);
    }
}

// What the logger stores shows as it is and an issue left unchanged writes it back: its log type,
// and how many samples each stored reading stands for. A point log stores every sample, so the
// window shows spot readings and writes a multiplier of 1 for it, whatever multiplier a point
// logger reported.
TEST_F(NetworkIssue, AnIssueLeftUnchangedWritesBackTheLogTypeAndStoreRate)
{
    const struct {
        const char* serial;
        qint32 logType;
        quint8 multiplier;
        quint8 written;
    } cases[] = {
        {"LT-POINT", 0, 1, 1}, {"LT-AVERAGE", 1, 6, 6}, {"LT-MIN", 2, 2, 2}, {"LT-MAX", 3, 30, 30},
        {"LT-POINT6", 0, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        SimNetLogger l = makeSimLogger(QLatin1String(c.serial));
        l.setup.logType = c.logType;
        l.setup.storeMultiplier = c.multiplier;
        bus.plug(l);
        bus.startMission(l.serial, bus.now() - 1);
        const NetworkConfigForm f = openDialog(l.serial);
        EXPECT_EQ(f.logType, c.logType);
        EXPECT_EQ(f.storeIndex, c.written - 1);
        EXPECT_EQ(f.storeEnabled, c.logType != 0);
        EXPECT_EQ(rateSeconds(f.selectedSampleItem()), 10);
        ASSERT_EQ(issue(f), 0) << error.toStdString();   // a logger issued before: no first-issue questions
        NetworkLogSetupRecord expected = l.setup;
        expected.storeMultiplier = c.written;
        EXPECT_EQ(logger(l.serial).setup, expected);
    }
    EXPECT_EQ(prompts.unansweredCount(), 0);
}

// A logger's texts as it holds them (erased memory, a NUL between words, lines): the device list
// and the configuration dialog show them as every window does, and an issue gives the logger back
// what it holds of each box the user left alone, the typed text of a box the user changed.
TEST_F(NetworkIssue, TheDialogShowsTheLoggersTextsAsEveryWindowAndTheIssueKeepsWhatTheUserLeft)
{
    const QChar nul(0);
    const QString erased(255, QChar(0xFF));
    struct Case {
        const char* serial;
        QString location, manifest, owner;                     // what the logger holds
        QString locationBox, manifestBox, ownerLabel;          // what the dialog shows
        std::optional<QString> typedLocation, typedManifest;
        QString locationAfter, manifestAfter;                  // what the logger holds after the issue
    };
    const Case cases[] = {
        {"ERASED", erased.left(12), erased, erased.left(64), {}, {}, {}, std::nullopt, std::nullopt, erased.left(12), erased},
        {"ERASED-TYPED", erased.left(12), erased, erased.left(64), {}, {}, {}, QStringLiteral("BAY 7"),
         QStringLiteral(" Batch 42 "), QStringLiteral("BAY 7"), QStringLiteral("Batch 42")},
        {"NUL", QStringLiteral("LAB") + nul + QStringLiteral(" 2"), QStringLiteral("Vaccines") + nul + QStringLiteral("Shelf 4"),
         QStringLiteral("Kestraven") + nul + QStringLiteral("QA"), QStringLiteral("LAB  2"), QStringLiteral("Vaccines Shelf 4"),
         QStringLiteral("Kestraven QA"), std::nullopt, std::nullopt, QStringLiteral("LAB") + nul + QStringLiteral(" 2"),
         QStringLiteral("Vaccines") + nul + QStringLiteral("Shelf 4")},
        {"LINES", QStringLiteral("STORE"), QStringLiteral("Line one\r\nLine two\tend"), QStringLiteral("Owner"),
         QStringLiteral("STORE"), QStringLiteral("Line one\nLine two end"), QStringLiteral("Owner"), std::nullopt,
         std::nullopt, QStringLiteral("STORE"), QStringLiteral("Line one\r\nLine two\tend")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        SimNetLogger l = makeSimLogger(QLatin1String(c.serial));
        l.setup.location = c.location;
        l.userManifest = c.manifest;
        l.ownerManifest = c.owner;
        bus.plug(l);
        bus.startMission(l.serial, bus.now() - 1);   // issued before: its owner name is kept

        const DeviceListFill list = fillDeviceList(control, {l.serial}, 12, clock.now(), [](const QString& k) { return k; },
                                                   [](double d) { return QString::number(d); });
        ASSERT_EQ(list.rows.size(), 1);
        EXPECT_EQ(list.rows[0].location.toStdString(), c.locationBox.toStdString());

        openDialog(l.serial);
        Logger_Collection().clear();
        Logger_Collection().add(dataSet, l.serial);
        auto* dialog = new frmNew_Config(control);
        auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("txtLocation"));
        auto* manifest = dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtUser_Manifest"));
        EXPECT_EQ(location->text().toStdString(), c.locationBox.toStdString());
        EXPECT_EQ(manifest->toPlainText().toStdString(), c.manifestBox.toStdString());
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblOwnerName"))->text().toStdString(), c.ownerLabel.toStdString());
        if (c.typedLocation)
            location->setText(*c.typedLocation);
        if (c.typedManifest)
            manifest->setPlainText(*c.typedManifest);
        ASSERT_EQ(issue(dialog->form()), 0) << error.toStdString();
        dialog->closeWithoutQuestion();
        EXPECT_EQ(logger(l.serial).setup.location.toStdString(), c.locationAfter.toStdString());
        EXPECT_EQ(logger(l.serial).userManifest.toStdString(), c.manifestAfter.toStdString());
        EXPECT_EQ(logger(l.serial).ownerManifest, c.owner);
    }
    Logger_Collection().clear();
    EXPECT_EQ(prompts.unansweredCount(), 0);
}

TEST_F(NetworkIssue, ChosenPassCodeIsKeptAndUsedAfterARestart)
{
    settings.promptForPassCode = true;
    bus.plug(makeSimLogger(QStringLiteral("P-1")));
    NetworkConfigForm f = openDialog(QStringLiteral("P-1"));
    prompts.answer(PromptResult::Yes);            // record an owner name
    prompts.answerInput(QStringLiteral(" Cold Chain Ltd "));
    prompts.answer(PromptResult::Yes);            // the name is right
    prompts.answer(PromptResult::No);             // not the options' pass-code
    prompts.answerInput(QStringLiteral("abc"));   // not a number
    prompts.answerInput(QStringLiteral("0"));     // out of range
    prompts.answerInput(QStringLiteral("12.7"));
    prompts.answerInput(QStringLiteral("13"));    // typed again wrongly: asked again
    prompts.answerInput(QStringLiteral("12.7"));
    prompts.answerInput(QStringLiteral("12"));
    ASSERT_EQ(issue(f), 0) << error.toStdString();
    EXPECT_EQ(prompts.unansweredCount(), 0);
    EXPECT_EQ(logger(QStringLiteral("P-1")).passCode, 12);
    EXPECT_EQ(logger(QStringLiteral("P-1")).ownerManifest, QStringLiteral("Cold Chain Ltd"));
    EXPECT_EQ(secrets::passCodeStore().read(networkPassCodeKey(QStringLiteral("P-1"))).value, QStringLiteral("12"));
    const QStringList shown = prompts.messageTexts();
    EXPECT_TRUE(shown.contains(Language_Text(QStringLiteral("PASSCODE_SETTING"), QStringLiteral("PROMPT6"))));
    EXPECT_TRUE(shown.contains(Language_Text(QStringLiteral("PASSCODE_SETTING"), QStringLiteral("PROMPT7"))));
    for (const QString& t : shown)
        EXPECT_FALSE(t.contains(QStringLiteral("12"))) << t.toStdString();
    for (const InputRequest& r : prompts.inputs().mid(1))
        EXPECT_TRUE(r.masked);

    // A restart: a new store object over the same file, a new dialog; no question asked.
    installFileStore();
    clock.advance(3600 * 1000);
    NetworkConfigForm next = openDialog(QStringLiteral("P-1"));
    sampleRateChanged(next, 20, plainTexts(), kC);
    ASSERT_EQ(issue(next), 0) << error.toStdString();
    EXPECT_EQ(logger(QStringLiteral("P-1")).state, kStateLogging);
    EXPECT_EQ(logger(QStringLiteral("P-1")).passCode, 12);
    EXPECT_EQ(logger(QStringLiteral("P-1")).setup.sampleSeconds, rateSeconds(next.sampleItems[20]));

    // Another installation (an empty store) unlocks with its device pass-code: refused,
    // nothing written.
    secrets::passCodeStore().remove(networkPassCodeKey(QStringLiteral("P-1")));
    NetworkConfigForm other = next;
    other.location = QStringLiteral("ELSEWHERE");
    EXPECT_EQ(issue(other), kStatusInvalidPassCode);
    EXPECT_NE(logger(QStringLiteral("P-1")).setup.location, QStringLiteral("ELSEWHERE"));
}

TEST_F(NetworkIssue, RefusalsLeaveTheLoggerAsItWas)
{
    SimNetLogger running = makeSimLogger(QStringLiteral("R-1"));
    bus.plug(running);
    bus.startMission(running.serial, bus.now() - 0.5);
    const NetworkConfigForm base = openDialog(running.serial);
    const SimNetLogger before = logger(running.serial);

    // An invalid trim is found before the logger is even stopped.
    NetworkConfigForm bad = base;
    bad.gainText[6] = QStringLiteral("x");
    EXPECT_EQ(issue(bad), kStatusUnexpected);
    EXPECT_TRUE(error.contains(QStringLiteral("Channel 7 - User Gain\n\"x\" is not a number."))) << error.toStdString();
    EXPECT_EQ(logger(running.serial).state, kStateLogging);
    EXPECT_EQ(logger(running.serial).setup, before.setup);

    // A logger that goes on logging after the stop is not written.
    logger(running.serial).ignoresStop = true;
    EXPECT_EQ(issue(base), kStatusUnexpected);
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Unable to Stop logging")));
    EXPECT_EQ(logger(running.serial).channels, before.channels);
    logger(running.serial).ignoresStop = false;

    // A time-out on a write stops the sequence there with its status.
    bus.injectFault(running.serial, QStringLiteral("Net_Write_Log_Setup"), kStatusTimeout);
    EXPECT_EQ(issue(base), kStatusTimeout);
    EXPECT_EQ(Device_Status(), kStatusTimeout);
    EXPECT_EQ(logger(running.serial).setup, before.setup);
}

TEST_F(NetworkIssue, FinalStateDisabledAndBatteryDate)
{
    bus.plug(makeSimLogger(QStringLiteral("S-1")));
    // "Disabled" on new firmware: left asleep with a one-day interval.
    NetworkConfigForm f = openDialog(QStringLiteral("S-1"));
    sampleRateChanged(f, 58, plainTexts(), kC);
    f.batteryDate = 46000;
    f.batteryDateChanged = true;
    prompts.answer(PromptResult::No);
    bool disabled = false;
    ASSERT_EQ(issue(f, &disabled), 0) << error.toStdString();
    EXPECT_TRUE(disabled);
    EXPECT_EQ(logger(QStringLiteral("S-1")).state, kStateNap);
    EXPECT_EQ(logger(QStringLiteral("S-1")).setup.sampleSeconds, 86400);
    EXPECT_EQ(logger(QStringLiteral("S-1")).hardware.batteryDate, 46000);

    // A delayed start waits in Trigger, which is what such a start should report.
    NetworkConfigForm delayed = openDialog(QStringLiteral("S-1"));
    sampleRateChanged(delayed, 10, plainTexts(), kC);
    delayedStartClicked(delayed, true, clock.now());
    ASSERT_EQ(issue(delayed), 0) << error.toStdString();
    EXPECT_EQ(logger(QStringLiteral("S-1")).state, kStateTrigger);
    // Ten minutes less the logger's own pauses before the set-up is written.
    EXPECT_NEAR(logger(QStringLiteral("S-1")).setup.delayedStart, 599, 3);

    // A logger that stays asleep after the start is a failure, never "issued".
    NeverStarts stubborn(bus);
    NetworkIssuer issuer(stubborn, settings);
    NetworkConfigForm plain = openDialog(QStringLiteral("S-1"));
    sampleRateChanged(plain, 10, plainTexts(), kC);
    bool left = true;
    EXPECT_EQ(issuer.configure(plain, left), kStatusUnexpected);
    EXPECT_EQ(Device_Status(), kStatusUnexpected);
    EXPECT_FALSE(left);
}

TEST_F(NetworkIssue, ButtonQuestionsAndCancelledPassCode)
{
    bus.plug(makeSimLogger(QStringLiteral("B-1")));
    NetworkConfigForm f = openDialog(QStringLiteral("B-1"));
    f.lowBattery = true;
    prompts.answer(PromptResult::No);
    EXPECT_EQ(runIssueButton(control, f, settings), IssueOutcome::Declined);
    prompts.answer(PromptResult::Yes);
    prompts.answer(PromptResult::No);   // low battery: no
    EXPECT_EQ(runIssueButton(control, f, settings), IssueOutcome::Declined);
    EXPECT_EQ(logger(QStringLiteral("B-1")).state, kStateNew);

    // Cancel in the pass-code box ends the issue instead of asking again.
    settings.promptForPassCode = true;
    prompts.answer(PromptResult::Yes);
    prompts.answer(PromptResult::Yes);
    prompts.answer(PromptResult::No);    // owner: not set
    prompts.answer(PromptResult::No);    // own pass-code
    prompts.answerInput(std::nullopt);
    EXPECT_EQ(runIssueButton(control, f, settings), IssueOutcome::Failed);
    EXPECT_EQ(prompts.unansweredCount(), 0);
    EXPECT_TRUE(logger(QStringLiteral("B-1")).ownerManifest.isEmpty());
    EXPECT_EQ(secrets::passCodeStore().read(networkPassCodeKey(QStringLiteral("B-1"))).status, secrets::SecretStatus::NotFound);

    settings.promptForPassCode = false;
    prompts.answer(PromptResult::Yes);
    prompts.answer(PromptResult::Yes);
    prompts.answer(PromptResult::No);    // owner: not set
    EXPECT_EQ(runIssueButton(control, f, settings), IssueOutcome::Issued);
    EXPECT_EQ(prompts.messages().last().text, Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("LoggerIssued")));
}

} // namespace
