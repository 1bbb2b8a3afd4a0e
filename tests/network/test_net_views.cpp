#include "network/netlogger/debug_setting.h"
#include "network/netlogger/device_list.h"
#include "network/netlogger/download_progress.h"
#include "network/netlogger/realtime_view.h"

#include "shell/ole_date.h"
#include "shell/strings.h"
#include "support/fake_clock.h"
#include "support/temp_data_root.h"
#include "support/netlogger_sim/in_process_network_logger.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::network;
using namespace kalvix::test;

namespace {

// Language texts as their keys in brackets, so a test sees which key was used.
QString keyText(const QString& key) { return QLatin1Char('<') + key + QLatin1Char('>'); }

NetworkStatusRecord status(qint32 state, qint32 readings, qint32 maxReadings, bool full)
{
    NetworkStatusRecord s;
    s.systemState = state;
    s.readings = readings;
    s.maxReadings = maxReadings;
    s.full = full;
    return s;
}

NetworkLogSetupRecord setup(qint32 logSize, bool wrap)
{
    NetworkLogSetupRecord s;
    s.logSize = logSize;
    s.wrapWhenFull = wrap;
    return s;
}

TEST(DeviceListColumns, StateAndReadingsTexts)
{
    struct Case {
        NetworkStatusRecord status;
        NetworkLogSetupRecord setup;
        const char* state;
        const char* readings;
    };
    const Case cases[] = {
        {status(1, 500, 8000, false), setup(7999, false), "<Logging>", "500"},
        // Nap: the count shows 0 whatever the record holds, with the FULL mark when full.
        {status(0, 3000, 8000, false), setup(7999, false), "<Nap>", "0"},
        {status(0, 3000, 3000, true), setup(3000, false), "<Nap> [<FULL>]", "0 [<FULL>]"},
        // A log size below 600 counts as 600.
        {status(1, 300, 8000, false), setup(100, false), "<Logging>", "300"},
        // Wrapping: the log size (one more in active states), WRAPPED and the count.
        {status(1, 9500, 7999, true), setup(7999, true), "<Logging>", "8000 [<WRAPPED> 9500 ]"},
        // Full without wrap, count above the log size: the log size is shown.
        {status(5, 9000, 9500, true), setup(7999, false), "<Full>", "8000 [<FULL>]"},
        {status(1, 9000, 9500, true), setup(7999, false), "<Logging> [<FULL>]", "8000 [<FULL>]"},
        // The memory's maximum caps a count that passed it without wrapping.
        {status(1, 9000, 700, false), setup(8000, false), "<Logging>", "700"},
        {status(6, 0, 0, false), setup(0, false), "<New>", "0"},
        {status(9, 10, 100, false), setup(1000, false), "Unknown", "10"},
        {status(3, 10, 100, false), setup(1000, false), "<Calibrate>", "0"},
        // The bus's largest numbers: the log size and one more are counted in 64 bits.
        {status(1, 2147483647, 2147483647, false), setup(2147483647, true), "<Logging>", "2147483647"},
        {status(5, 2147483647, 2147483647, true), setup(2147483647, false), "<Full>", "2147483647 [<FULL>]"},
    };
    for (const Case& c : cases) {
        const ReadingsColumns cols = readingsColumns(c.status, c.setup, keyText);
        EXPECT_EQ(cols.stateText, QLatin1String(c.state)) << c.readings;
        EXPECT_EQ(cols.readingsText, QLatin1String(c.readings)) << c.state;
    }
}

// The shipped languages: a full logger says so once, and each language brackets the wrapped count
// its own way (English keeps its blank before the bracket).
TEST(DeviceListColumns, TheShippedLanguagesMarkAFullOrWrappedLogOnce)
{
    test::TempDataRoot root;
    ASSERT_GT(Install_Language_Files(), 0);
    const struct {
        int language;
        const char* full;
        const char* wrapped;
    } cases[] = {{kLanguageEnglish, "Full", "1001 [Wrapped 2897 ]"},
                 {kLanguageGerman, "Voll", "1001 [\xC3\x9C" "berschrieben 2897]"},
                 {kLanguageFrench, "Plein", nullptr}};
    for (const auto& c : cases) {
        setCurrentLanguageOffset(c.language);
        const MapText text = [](const QString& key) { return Language_Text(QStringLiteral("USB_MAP_FORM"), key); };
        EXPECT_EQ(readingsColumns(status(5, 3000, 3000, true), setup(2999, false), text).stateText, QString::fromUtf8(c.full));
        const QString wrapped = readingsColumns(status(1, 2897, 999, true), setup(1000, true), text).readingsText;
        if (c.wrapped) {
            EXPECT_EQ(wrapped, QString::fromUtf8(c.wrapped));
        }
        EXPECT_FALSE(wrapped.endsWith(QStringLiteral(" ]")) && c.language != kLanguageEnglish) << wrapped.toStdString();
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST(DeviceListColumns, CalibrationMarks)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    auto day = [](const QDateTime& t) { return oledate::fromDateTime(t); };
    EXPECT_EQ(calibrationMark(day(now.addMonths(-11).addDays(-2)), 12, now), CalibrationMark::DueSoon);
    EXPECT_EQ(calibrationMark(day(now.addMonths(-13)), 12, now), CalibrationMark::Overdue);
    EXPECT_EQ(calibrationMark(day(now.addMonths(-6)), 12, now), CalibrationMark::None);
    EXPECT_EQ(calibrationMark(day(now.addDays(-3)), 1, now), CalibrationMark::DueSoon);
    EXPECT_EQ(calibrationMark(day(now.addMonths(-30)), 0, now), CalibrationMark::None);
    // A calibration date of 0 (30 December 1899) is none known: never overdue.
    EXPECT_EQ(calibrationMark(0, 12, now), CalibrationMark::None);
}

class DeviceListFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus.setClock([this] { return oledate::fromDateTime(now); });
        SimNetLogger a = makeSimLogger(QStringLiteral("A1"));
        a.calibration.calibrationDate = oledate::fromDateTime(now.addMonths(-11).addDays(-2));
        a.hardware.lowBattery = 1;   // not -1: the battery counts as OK
        bus.plug(a);
        SimNetLogger b = makeSimLogger(QStringLiteral("B2"));
        b.calibration.calibrationDate = oledate::fromDateTime(now.addMonths(-13));
        b.hardware.lowBattery = -1;
        b.alarmStates.at(6) = 4;
        bus.plug(b);
        bus.plug(makeSimLogger(QStringLiteral("C3")));
    }
    DeviceListFill fill(int interval)
    {
        return fillDeviceList(control, bus.getDevices(), interval, now, keyText,
                              [](double d) { return QString::number(d); });
    }
    QDateTime now{QDate(2026, 12, 14), QTime(12, 0)};
    SimulatedNetworkBus bus;
    InProcessNetworkLogger control{bus};
};

TEST_F(DeviceListFillTest, RowsMarksAndFailures)
{
    bus.injectFault(QStringLiteral("C3"), QStringLiteral("Net_Read_Calibration"), 19);
    const DeviceListFill f = fill(12);
    ASSERT_EQ(f.rows.size(), 2);   // C3 left out, without a message
    EXPECT_EQ(f.lastStatus, 19);
    const DeviceRow& a = f.rows[0];
    EXPECT_EQ(a.key, QStringLiteral("SER=A1"));
    EXPECT_EQ(a.serialText, QStringLiteral("  A1"));
    EXPECT_EQ(a.typeText, QStringLiteral("QM9000"));
    EXPECT_EQ(a.location, QStringLiteral("Laboratory"));
    EXPECT_EQ(a.batteryText, QStringLiteral("<OK>"));
    EXPECT_EQ(a.calibration, CalibrationMark::DueSoon);
    EXPECT_FALSE(a.alarm);
    const DeviceRow& b = f.rows[1];
    EXPECT_EQ(b.batteryText, QStringLiteral("<Low>"));
    EXPECT_TRUE(b.batteryLow);
    EXPECT_EQ(b.calibration, CalibrationMark::Overdue);
    EXPECT_TRUE(b.alarm);
    EXPECT_TRUE(f.overdue && f.dueSoon);   // the window shows only the overdue message then
    EXPECT_EQ(calibrationWarning(f, "Overdue.", "Due soon.", "Serial"), QStringLiteral("Overdue.\n\nSerial B2"));
    DeviceListFill noneOverdue = f;
    noneOverdue.rows.removeAt(1);
    EXPECT_EQ(calibrationWarning(noneOverdue, "Overdue.", "Due soon.", "Serial"), QStringLiteral("Due soon.\n\nSerial A1"));
    EXPECT_EQ(calibrationWarning(fill(0), "Overdue.", "Due soon.", "Serial"), QString());
    EXPECT_FALSE(fill(0).overdue);
    EXPECT_EQ(fill(0).rows[0].calibration, CalibrationMark::None);

    // A logger whose calibration date reads 0 shows it as not set, and is neither overdue nor due.
    bus.clearFaults();
    SimNetLogger d = makeSimLogger(QStringLiteral("D4"));
    d.calibration.calibrationDate = 0;
    bus.plug(d);
    const DeviceListFill withUnknown = fill(12);
    const auto unknown = std::find_if(withUnknown.rows.begin(), withUnknown.rows.end(),
                                      [](const DeviceRow& r) { return r.serial == QLatin1String("D4"); });
    ASSERT_NE(unknown, withUnknown.rows.end());
    EXPECT_EQ(unknown->calibration, CalibrationMark::None);
    EXPECT_EQ(unknown->calibrationText, QStringLiteral("Not Set"));
}

TEST_F(DeviceListFillTest, HotPlugChangesTheNextFill)
{
    int notified = 0;
    QObject::connect(&control, &NetworkLoggerControl::ListNotify, [&] { ++notified; });
    bus.plug(makeSimLogger(QStringLiteral("D4")));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fill(0).rows.size(), 4);
    bus.unplug(QStringLiteral("A1"));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(fill(0).rows.first().serial, QStringLiteral("B2"));
}

TEST_F(DeviceListFillTest, RowRefreshKeepsTheAlarmImageAndStopsOnFailure)
{
    DeviceRow row = fill(0).rows[1];   // B2, alarm
    bus.logger(QStringLiteral("B2"))->alarmStates.fill(0);
    bus.startMission(QStringLiteral("B2"), oledate::fromDateTime(now) - 0.1);
    qint32 st = -1;
    ASSERT_TRUE(refreshDeviceRow(control, row, st, keyText));
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(row.alarm);   // never set back by a press
    EXPECT_EQ(row.stateText, QStringLiteral("<Logging>"));
    EXPECT_EQ(row.readingsText, QStringLiteral("145"));
    const DeviceRow before = row;
    bus.injectFault(QStringLiteral("B2"), QStringLiteral("Net_Read_Alarm_States"), 2);
    EXPECT_FALSE(refreshDeviceRow(control, row, st, keyText));
    EXPECT_EQ(st, 2);
    EXPECT_EQ(row.readingsText, before.readingsText);
}

// The columns fill the list; one whose heading or texts need more than its share ("Batterie",
// "1001 [Overwritten]") gets what it needs and the others share what is left, so the last
// columns are not pushed past the list's right edge while there is room for them.
TEST(DeviceListColumns, WidthsFillTheListAndCoverEveryText)
{
    struct Case {
        std::vector<int> needs;
        int available;
        std::vector<int> widths;
    } cases[] = {
        // Room for everything: shares of 1.5, 1, 1, 1, 1, 1, 1.5 of 800.
        {{50, 50, 50, 50, 50, 50, 50}, 800, {150, 100, 100, 100, 100, 100, 150}},
        // The readings column needs 180: the others share the rest by the same weights.
        {{50, 50, 50, 50, 180, 50, 50}, 800, {132, 88, 88, 88, 180, 88, 132}},
        // Not enough room: every column as wide as it needs (the list scrolls).
        {{200, 150, 150, 120, 180, 100, 110}, 800, {200, 150, 150, 120, 180, 100, 110}},
        {{}, 500, {}},
    };
    for (const Case& c : cases) {
        const std::vector<int> w = deviceListColumnWidths(c.needs, c.available);
        EXPECT_EQ(w, c.widths) << c.available;
        for (std::size_t i = 0; i < w.size(); ++i)
            EXPECT_GE(w[i], c.needs[i]);
        int sum = 0;
        for (int x : w)
            sum += x;
        int need = 0;
        for (int x : c.needs)
            need += x;
        if (need <= c.available) {
            EXPECT_LE(sum, c.available);
        }
    }
}

TEST(DevicePopup, EnablingByStateAndReadings)
{
    struct Case {
        qint32 state;
        qint32 readings;
        bool wrap;
        bool download, manifest, realtime;
    };
    const Case cases[] = {
        {1, 1, false, false, true, true},     // logging with one reading
        {1, 5, false, true, true, true},
        {2, 5000, true, false, false, true},  // monitor wrapping
        {2, 5000, false, true, true, true},
        {0, 0, false, false, false, false},   // nap (its count shows as 0)
        {4, 0, false, false, false, true},    // trigger
        {5, 2, false, true, true, false},     // full
        {5, 1, false, false, false, false},
        {6, 0, false, false, false, false},   // new
        {3, 0, false, false, false, true},    // calibrate
    };
    for (const Case& c : cases) {
        const PopupEnabling e = popupEnabling(c.state, c.readings, c.wrap);
        EXPECT_EQ(e.download, c.download) << c.state << "/" << c.readings;
        EXPECT_EQ(e.manifest, c.manifest) << c.state << "/" << c.readings;
        EXPECT_EQ(e.realtime, c.realtime) << c.state << "/" << c.readings;
    }
}

TEST(DevicePopup, SerialFromCaption)
{
    EXPECT_EQ(serialFromCaption(QStringLiteral("Download:  QM9-1001")), QStringLiteral("QM9-1001"));
    EXPECT_EQ(serialFromCaption(QStringLiteral("Configure  QM9-1001 ")), QStringLiteral("Configure  QM9-1001"));
    EXPECT_EQ(serialFromCaption(QStringLiteral("a:b:c")), QStringLiteral("b:c"));
}

TEST(DownloadProgress, PercentLabelAndEstimate)
{
    // Configuration read: no times.
    DownloadProgressView v = downloadProgressView(100, 0, 40, 0, 1000, keyText);
    EXPECT_EQ(v.percent, 40);
    EXPECT_EQ(v.label, QStringLiteral("<DOWNLOADING_CONFIG>"));
    EXPECT_TRUE(v.repaint);
    // Dump at 25 % after 60 s: 180 s to go.
    v = downloadProgressView(1000000, 0, 250000, 1000, 1060, keyText);
    EXPECT_EQ(v.percent, 25);
    EXPECT_DOUBLE_EQ(v.remainingSeconds, 180);
    EXPECT_EQ(v.label, QStringLiteral("<DOWNLOAD_READINGS> 00:01:00 (<DOWNLOAD_ESTIMATED> 00:03:00)"));
    EXPECT_FALSE(v.repaint);
    // At 1 % or less there is no pace yet: the elapsed time plus a millisecond per remaining step.
    v = downloadProgressView(10000, 0, 100, 1000, 1010, keyText);
    EXPECT_DOUBLE_EQ(v.remainingSeconds, 10 + 9.9);
    // An empty span leaves the percent at 0.
    EXPECT_EQ(downloadProgressView(5, 5, 5, 0, 0, keyText).percent, 0);
}

// A dump at an even pace, timed as the windows time it (the application clock as a day value,
// in seconds): what is left follows the pace so far from the first tenth on, slow dump or fast.
TEST(DownloadProgress, TimeLeftFollowsAnEvenPace)
{
    struct Case {
        qint32 minimum, maximum; // the bar's range for the dump
        int dumpSeconds;         // what the whole dump takes
        int doneParts, parts;    // how much of it has come
        const char* taken;
        const char* left;
    };
    const Case cases[] = {
        {0, 10000, 600, 1, 10, "00:01:00", "00:09:00"}, // a small dump, a slow reader
        {0, 10000, 600, 1, 4, "00:02:30", "00:07:30"},
        {0, 10000, 600, 1, 2, "00:05:00", "00:05:00"},
        {0, 2000000, 2000, 1, 10, "00:03:20", "00:30:00"}, // a large one, a fast reader
        {0, 2000000, 2000, 1, 4, "00:08:20", "00:25:00"},
        {0, 2000000, 2000, 1, 2, "00:16:40", "00:16:40"},
        {5000, 45000, 2000, 1, 10, "00:03:20", "00:30:00"}, // a bar that does not start at 0
        {5000, 45000, 2000, 1, 4, "00:08:20", "00:25:00"},
        {5000, 45000, 2000, 1, 2, "00:16:40", "00:16:40"},
    };
    for (const Case& c : cases) {
        // Midday today: no clock change falls inside a dump of minutes.
        FakeClock clock(QDateTime(QDate::currentDate(), QTime(12, 0)));
        const double dumpStart = oledate::fromDateTime(clock.now()) * 86400.0;
        clock.advance(qint64(c.dumpSeconds) * 1000 * c.doneParts / c.parts);
        const qint32 value = c.minimum + (c.maximum - c.minimum) / c.parts * c.doneParts;
        const DownloadProgressView v = downloadProgressView(c.maximum, c.minimum, value, dumpStart,
                                                            oledate::fromDateTime(clock.now()) * 86400.0, keyText);
        EXPECT_EQ(v.label.toStdString(), std::string("<DOWNLOAD_READINGS> ") + c.taken + " (<DOWNLOAD_ESTIMATED> " + c.left + ")")
            << c.minimum << ".." << c.maximum << " at " << c.doneParts << "/" << c.parts;
    }
}

TEST(NetworkDebugSwitch, OnlyTheTextOne)
{
    EXPECT_TRUE(debugSwitchOn(QStringLiteral("1")));
    for (const char* off : {"1 ", "01", "", "true", "0"})
        EXPECT_FALSE(debugSwitchOn(QLatin1String(off))) << off;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QM9000ActiveX.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nDebugToFile=1\n");
    f.close();
    EXPECT_TRUE(Read_Debug_Setting(path));
    EXPECT_FALSE(Read_Debug_Setting(dir.filePath(QStringLiteral("missing.conf"))));
}

TEST(RealtimeTiming, IntervalBySampleRate)
{
    const std::pair<int, int> cases[] = {{0, 2000}, {1, 2000}, {2, 2000}, {10, 10000}, {29, 29000}, {30, 30000}, {600, 30000}};
    for (auto [s, ms] : cases)
        EXPECT_EQ(realtimeIntervalMs(s), ms) << s;
}

TEST(RealtimeTexts, InputTypeText)
{
    const std::tuple<int, int, const char*> cases[] = {
        {0, 0, "<VOLTAGE_10V>,  <LINEAR>"},
        {0, 5, "<VOLTAGE_10V>,"},               // no key: the text ends with the comma
        {3, 16, "<CURRENT_4_20mA>,  <ROOT_3_2>"},
        {4, 12, "<RTD>, <RTD_OHMS>"},
        {9, 18, "<RTD>, <COPPER_10>"},
        {5, 7, "<SLIDEWIRE>, <LINEAR>"},
        {6, 20, "<THERMISTOR>, <TH003>"},
        {6, 1, "<THERMISTOR>, <UNKNOWN>"},
        {7, 22, "<THERMOCOUPLE>,  mV"},
        {7, 8, "<THERMOCOUPLE>, <TC_B>"},
        {8, 0, "<HUMIDITY>"},
        {99, 3, "<FREQUENCY>,  <LINEAR>"},
        {100, 0, "<TEMPERATURE>"},
        {101, 0, "<DEW_POINT>"},
        {55, 0, ""},
    };
    for (const auto& [type, lin, want] : cases)
        EXPECT_EQ(Input_Type_Text(type, lin, keyText), QString::fromUtf8(want)) << type << "," << lin;
}

class RealtimeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus.setClock([] { return 46005.5; });
        bus.plug(makeSimLogger(QStringLiteral("R1")));
        bus.startMission(QStringLiteral("R1"), 46005.0);
    }
    RealtimeView view(bool fahrenheit = false)
    {
        RealtimeTexts t;
        t.realtime = keyText;
        t.graphTree = keyText;
        t.temperatureUnit = fahrenheit ? QStringLiteral("\u00B0F") : QStringLiteral("\u00B0C");
        t.fahrenheit = fahrenheit;
        t.locale = QLocale::c();
        return RealtimeView(QStringLiteral("R1"), t);
    }
    SimulatedNetworkBus bus;
    InProcessNetworkLogger control{bus};
};

TEST_F(RealtimeViewTest, ValueFormats)
{
    RealtimeView v = view();
    ASSERT_EQ(v.refresh(control), 0);   // reads the channel set-up
    auto& ch = bus.logger(QStringLiteral("R1"))->channels;
    struct Case {
        int channel;
        int type, lin;
        bool scaling;
        int icon;
        const char* units;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 0, false, 0, "", 25.004f, "25.0\u00B0C"},
        {1, 0, 0, false, 0, "", 25.456f, "25.46\u00B0C"},
        {2, 0, 0, false, 0, "", 45.06f, "45.1<HUMIDITY_UNITS>"},
        {9, 0, 0, false, 0, "", 1234.4f, "1234 Hz"},
        {5, 4, 12, false, 0, "", 108.5f, "108.50 ohms"},
        {5, 4, 9, false, 0, "", 20.0f, "20.0\u00B0C"},
        {5, 7, 22, false, 0, "", 1.23456f, "1.235 mV"},
        {5, 6, 11, false, 0, "", 18.25f, "18.25\u00B0C"},
        {5, 3, 0, true, 0, "", 12.3456f, "12.346mA"},
        {5, 3, 0, true, 2, "", 2.5f, "2.5\u00B0C"},
        {5, 3, 0, true, 4, "", 50.0f, "50%"},
        {5, 0, 0, true, 9, "l/min", 1.234567f, "1.2346 l/min"},
        {5, 0, 0, true, 9, "?", 1.234567f, "1.23457"},
        {5, 5, 0, true, 4, "", 33.333f, "33.33%"},   // slidewire ignores scaling
        {5, 3, 0, false, 0, "", 12.0f, "12mA"},
        {5, 2, 0, false, 0, "", 55.125f, "55.125mV"},
        {5, 1, 0, false, 0, "", 0.12345f, "0.1235V"},   // float 0.12345 lies just above the half
        {5, 0, 0, false, 0, "", 7.5f, "7.5V"},
        {5, 42, 0, false, 0, "", 0.1234567f, "0.123457"},
    };
    for (const Case& c : cases) {
        ch.inputType.at(0) = c.type;
        ch.linearisation.at(0) = c.lin;
        ch.scalingEnabled.at(0) = c.scaling;
        ch.customIcon.at(0) = c.icon;
        ch.scaledUnits.at(0) = QString::fromUtf8(c.units);
        RealtimeView fresh = view();
        fresh.refresh(control);
        EXPECT_EQ(fresh.valueText(c.channel, c.value), QString::fromUtf8(c.text)) << c.channel << " " << c.text;
    }
    // Degrees F shows the converted value; the range test stays in degrees C.
    RealtimeView f = view(true);
    f.refresh(control);
    EXPECT_EQ(f.valueText(1, 20.0f), QStringLiteral("68.0\u00B0F"));
}

// The values come in the interface's decimal character (the program's locale), not the
// system's: "20,96°C" in German.
TEST_F(RealtimeViewTest, ValuesInTheInterfacesDecimalCharacter)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RealtimeTexts t;
    t.realtime = keyText;
    t.graphTree = keyText;
    t.temperatureUnit = QStringLiteral("\u00B0C");
    RealtimeView v(QStringLiteral("R1"), t);
    auto& ch = bus.logger(QStringLiteral("R1"))->channels;
    ch.inputType.at(0) = 0;
    ch.scalingEnabled.at(0) = false;
    ASSERT_EQ(v.refresh(control), 0);
    EXPECT_EQ(v.valueText(1, 20.96f), QStringLiteral("20,96\u00B0C"));
    EXPECT_EQ(v.valueText(5, 3.976f), QStringLiteral("3,976V"));
    QLocale::setDefault(before);
}

TEST_F(RealtimeViewTest, OutOfRangeAndTrends)
{
    struct Step {
        float t1, h1, t2, h2;
        int trend1, trend2, trend3, trend4;
    };
    // Previous values start at 0.
    const Step steps[] = {
        {25.0f, 50.0f, 86.0f, -9.5f, kRisingImage, kRisingImage, kRisingImage, kFallingImage},
        {25.004f, 50.02f, 123.5f, -9.6f, kSteadyImage, kSteadyImage, kRisingImage, kOutOfRangeImage},
        {86.01f, 49.0f, 123.6f, -9.0f, kOutOfRangeImage, kFallingImage, kOutOfRangeImage, kRisingImage},
        {24.0f, 49.0f, 100.0f, -9.0f, kFallingImage, kSteadyImage, kFallingImage, kSteadyImage},
    };
    RealtimeView v = view();
    // The live values come from this table instead of the curves.
    class TableControl : public InProcessNetworkLogger {
    public:
        using InProcessNetworkLogger::InProcessNetworkLogger;
        NetworkRealtimeRecord next;
        qint32 Net_Read_Realtime(const QString& s, NetworkRealtimeRecord& o) override
        {
            const qint32 st = InProcessNetworkLogger::Net_Read_Realtime(s, o);
            o.temperature1 = next.temperature1;
            o.humidity1 = next.humidity1;
            o.temperature2 = next.temperature2;
            o.humidity2 = next.humidity2;
            return st;
        }
    } table(bus);
    for (const Step& s : steps) {
        table.next.temperature1 = s.t1;
        table.next.humidity1 = s.h1;
        table.next.temperature2 = s.t2;
        table.next.humidity2 = s.h2;
        ASSERT_EQ(v.refresh(table), 0);
        const auto& r = v.rows();
        ASSERT_EQ(r.size(), 9);
        EXPECT_EQ(r[0].trend, s.trend1) << s.t1;
        EXPECT_EQ(r[1].trend, s.trend2) << s.h1;
        EXPECT_EQ(r[2].trend, s.trend3) << s.t2;
        EXPECT_EQ(r[3].trend, s.trend4) << s.h2;
        if (s.trend1 == kOutOfRangeImage) {
            EXPECT_EQ(r[0].valueText, QStringLiteral("<ERROR>"));
        }
    }
    EXPECT_EQ(v.rows()[0].channelText, QStringLiteral("<CH>1"));
    EXPECT_EQ(v.rows()[0].descriptor, QStringLiteral("Room"));
}

TEST_F(RealtimeViewTest, AFailedReadKeepsTheLastValuesAndTheSetUpIsReadUntilItSucceeds)
{
    // The first refresh fails on the channel set-up: nothing shown yet, set-up not taken.
    bus.injectFault(QStringLiteral("R1"), QStringLiteral("Net_Read_Channels"), 19);
    RealtimeView v = view();
    EXPECT_EQ(v.refresh(control), 19);
    EXPECT_FALSE(v.setupRead());
    EXPECT_TRUE(v.rows().isEmpty());
    // The next one reads it: every channel enabled, sample interval 10 s.
    EXPECT_EQ(v.refresh(control), 0);
    EXPECT_TRUE(v.setupRead());
    EXPECT_EQ(v.intervalMs(), 10000);
    EXPECT_EQ(v.caption(), QStringLiteral("<SERIAL_NO>  R1    <SAMPLE_RATE> 00:00:10"));
    const QList<RealtimeRow> good = v.rows();
    EXPECT_NE(good[0].valueText, QStringLiteral("<NA>"));
    // A failed live read keeps the rows of the last good refresh.
    bus.injectFault(QStringLiteral("R1"), QStringLiteral("Net_Read_Realtime"), 2);
    EXPECT_EQ(v.refresh(control), 2);
    EXPECT_EQ(v.lastStatus(), 2);
    ASSERT_EQ(v.rows().size(), good.size());
    for (int i = 0; i < good.size(); ++i)
        EXPECT_EQ(v.rows()[i].valueText, good[i].valueText);
}

TEST_F(RealtimeViewTest, DisabledChannelAndAlarmImage)
{
    bus.logger(QStringLiteral("R1"))->channels.channelEnabled(7) = false;
    bus.logger(QStringLiteral("R1"))->alarmStates.at(6) = 4;
    RealtimeView v = view();
    ASSERT_EQ(v.refresh(control), 0);
    const RealtimeRow& r = v.rows()[6];
    EXPECT_EQ(r.valueText, QStringLiteral("<NA>"));
    EXPECT_TRUE(r.typeText.isEmpty());
    EXPECT_EQ(r.trend, kNoImage);
    EXPECT_TRUE(r.alarm);
    EXPECT_EQ(r.descriptor, QStringLiteral("Oven RTD"));
}

} // namespace
