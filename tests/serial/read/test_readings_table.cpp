/*
 * Checks how decoded readings become the headers, rows and texts of the readings table.
 * settingsFor and reading make the smallest input, buildReadingsTable turns it into a table, and
 * the tests compare its cells as text. The last test covers the check for a completely filled grid
 * and the alarm summary, whose due flag and event counts are global, so the order of its calls
 * matters.
 */
#include "serial/decode/readings_table.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// Fixes the locale so the texts do not depend on the machine, and gives dates and times constant
// texts. A test of real dates sets both functions to null again.
ReadingsTableSettings settingsFor(int type)
{
    ReadingsTableSettings s;
    s.loggerType = type;
    s.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    s.reportDate = [](double) { return QStringLiteral("date"); };
    s.reportTime = [](double) { return QStringLiteral("time"); };
    return s;
}

// Value is kept in thousandths, rounded to the nearest: -3.25 becomes -3250. In the alarm bits, 1
// is below the low setpoint, 2 a low alarm, 4 above the high setpoint and 8 a high alarm.
Tag_Reading reading(double value, quint16 bits = 0, double time = 46000.5)
{
    Tag_Reading r;
    r.Value = qint32(std::lround(value * 1000));
    r.Alarm_Bits = bits;
    r.Reading_Time = time;
    return r;
}

} // namespace

// The range text goes before the alarm text: type 5 at 290 has bits 12, which alone would read
// "High Alarm", yet shows "High Range Exceeded". Without a range text the alarm bit goes before
// the point bit: 3 gives "Low Alarm" and 1 gives "Below Low Point".
TEST(ReadingsTable, ValueAndAlarmTextsByBuilder)
{
    struct Case {
        const char* name;
        int type;
        double value;
        quint16 bits;
        // 0 is Celsius and 1 is Fahrenheit: 20 x 1.8 + 32 = 68.
        int scale;
        QString valueText;
        QString alarmText;
    };
    const Case cases[] = {
        {"type 1 within range", 1, 21.5, 0, 0, "+21.50°C", ""},
        {"type 1 low alarm", 1, -3.25, 3, 0, "-3.25°C", "Low Alarm"},
        {"type 1 above 70 shows no alarm", 1, 72.0, 12, 0, "+72.00°C", ""},
        {"type 1 above 75 is faulty", 1, 80.0, 12, 0, "Faulty Reading", ""},
        {"type 1 below -40 is faulty", 1, -41.0, 3, 0, "Faulty Reading", ""},
        {"type 3 invalid reading", 3, -128.0, 3, 0, "Faulty Reading", "Low Range Exceeded"},
        {"type 3 Fahrenheit", 3, 20.0, 0, 1, "+68.00°F", ""},
        {"type 3 above high point", 3, 30.0, 4, 0, "+30.00°C", "Above High Point"},
        {"type 5 beyond its range", 5, 290.0, 12, 0, "+290.00°C", "High Range Exceeded"},
        {"type 7 beyond its range", 7, 150.0, 0, 0, "+150.00°C", "High Range Exceeded"},
        {"type 8 within its range", 8, 140.0, 8 | 4, 0, "+140.00°C", "High Alarm"},
        {"type 4 below low point", 4, 1.0, 1, 0, "+1.00°C", "Below Low Point"},
        {"process reading, no range test", 9, 1234.5, 12, 0, "1234.5", "High Alarm"},
    };
    for (const Case& c : cases) {
        ReadingsTableSettings s = settingsFor(c.type);
        s.temperatureScale = c.scale;
        const ReadingsTable t = buildReadingsTable({reading(c.value, c.bits)}, s);
        ASSERT_EQ(t.rows.size(), 1) << c.name;
        // The columns are sample number, counted from 1, date, time, value and alarm text.
        EXPECT_EQ(t.rows[0][0], QStringLiteral("1")) << c.name;
        EXPECT_EQ(t.rows[0][3], c.valueText) << c.name;
        EXPECT_EQ(t.rows[0][4], c.alarmText) << c.name;
    }
}

TEST(ReadingsTable, HeadersDatesAndProcessFormats)
{
    const double day = 46000.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0;   // 9 Dec 2025 13:05:09
    ReadingsTable t1 = buildReadingsTable({reading(20, 0, day)}, settingsFor(1));
    EXPECT_EQ(t1.headers, (QStringList{"Sample", "Date", "Time", "Channel 1", "Alarms"}));
    EXPECT_EQ(t1.widthTemplates[3], QStringLiteral("  Channel 999    "));

    ReadingsTable t3 = buildReadingsTable({reading(20, 0, day)}, settingsFor(3));
    EXPECT_TRUE(t3.leftCentreFirstFourColumns);

    // Every kind of table writes dates and times one way: the user's short date and time.
    const QLocale previous;
    // The default locale is shared by the whole program, so the one in use before is kept and set
    // again after the loop.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (int type : {1, 3, 9}) {
        ReadingsTableSettings s = settingsFor(type);
        // With no functions given, the table has to fall back on its own date and time texts.
        s.reportDate = nullptr;
        s.reportTime = nullptr;
        const ReadingsTable t = buildReadingsTable({reading(20, 0, day)}, s);
        EXPECT_EQ(t.rows[0][1], QStringLiteral("09/12/2025")) << type;
        EXPECT_EQ(t.rows[0][2], QStringLiteral("13:05:09")) << type;
        // The program's own settings give the same texts.
        ReadingsTableSettings current = currentTableSettings();
        EXPECT_EQ(current.reportDate(day), t.rows[0][1]) << type;
        EXPECT_EQ(current.reportTime(day), t.rows[0][2]) << type;
    }
    QLocale::setDefault(previous);

    struct Pv {
        int type;
        bool electrical;
        QString engUnits;
        double value;
        QString header;
        QString text;
    };
    // In the electrical view the decimals are fixed by type, trailing zeros included: three for
    // types 9 and 16, four for type 14. In engineering units the unit text is trimmed, a blank one
    // becomes "PV " and trailing zeros are dropped.
    for (const Pv& p : {Pv{9, false, "  bar ", 12.25, "bar", "12.25"}, Pv{10, false, "  ", 3.0, "PV ", "3"},
                        Pv{9, true, "bar", 12.25, "mA", "12.250"}, Pv{14, true, "", 0.5, "V", "0.5000"},
                        Pv{16, true, "", 0.5, "V", "0.500"}, Pv{15, false, "", 0.1234567, "PV ", "0.123457"}}) {
        ReadingsTableSettings s = settingsFor(p.type);
        s.electricalUnitsView = p.electrical;
        s.electricalUnitText = p.type <= 10 ? "mA" : "V";
        s.engUnits = p.engUnits;
        s.storeMultiplier = 0.001f;
        Tag_Reading r = reading(0);
        // Undoes the scaling the table applies: 12.25 at multiplier 0.001 is stored as 12250000.
        // 0.1234567 is rounded to 123457 here, which is why the text ends in 57.
        r.Value = qint32(std::lround(p.value / 0.001 * 1000));
        const ReadingsTable t = buildReadingsTable({r}, s);
        EXPECT_EQ(t.headers[3], p.header) << p.type;
        EXPECT_EQ(t.rows[0][3], p.text) << p.type;
        EXPECT_EQ(t.rows[0][1], QStringLiteral("date"));
    }
}

TEST(ReadingsTable, GridCheckAndSummary)
{
    // Row 0 is the heading, so two readings need three rows, and a grid of two rows is incomplete.
    // The alarm cell may stay empty, as in row 1, but an empty time cell makes the grid
    // incomplete.
    const QVector<QVector<QString>> good = {{"", "", "", "", ""}, {"1", "d", "t", "v", ""}, {"2", "d", "t", "v", "x"}};
    // The function returned holds the grid by reference, so the grid must outlive it.
    auto cellOf = [](const QVector<QVector<QString>>& g) { return [&g](int r, int c) { return g[r][c]; }; };
    EXPECT_TRUE(readingsGridComplete(3, cellOf(good), 2));
    EXPECT_FALSE(readingsGridComplete(2, cellOf(good), 2));
    QVector<QVector<QString>> missing = good;
    missing[2][2].clear();
    EXPECT_FALSE(readingsGridComplete(3, cellOf(missing), 2));

    // The low count comes first in the call, although the text names the high alarm first.
    EXPECT_EQ(alarmSummaryText(1, 2), QStringLiteral("High and Low Alarms Triggered."));
    EXPECT_EQ(alarmSummaryText(1, 0), QStringLiteral("Low Alarm Triggered."));
    EXPECT_EQ(alarmSummaryText(0, 3), QStringLiteral("High Alarm Triggered."));
    EXPECT_EQ(alarmSummaryText(0, 0), QString());

    // Told once when due; not again until a new download makes it due; nothing without events.
    test::ScriptedPrompts prompts;
    appConfig().Low_Alarm_Events = 2;
    appConfig().High_Alarm_Events = 1;
    Set_Alarm_Summary_Due(true);
    Show_Alarm_Summary();
    Show_Alarm_Summary();
    Set_Alarm_Summary_Due(false);
    Show_Alarm_Summary();
    Set_Alarm_Summary_Due(true);
    // The summary is due at this point, so the zero counts alone must keep the message away.
    appConfig().Low_Alarm_Events = 0;
    appConfig().High_Alarm_Events = 0;
    Show_Alarm_Summary();
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("High and Low Alarms Triggered.")});
}
