/*
 * Checks the conversions between a logger's setup record and what the issue dialog shows, in both
 * directions. Going in, a rate held as a fraction of a day becomes a list position and a set of
 * alarm delays, levels become text, and fillFromSetup gathers these with the manifests and the
 * engineering ends. Going back, buildIssueRequest turns the dialog's texts and positions into
 * numbers for the logger. The cases pass plain values and need no window or logger. The interface
 * language is shared by the whole program, so the case that changes it must put it back.
 */
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/tag_setup.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial::issuedialog;

TEST(IssueFill, AlarmDelayEntriesForAPeriod)
{
    struct Case {
        qint64 period;
        int count;               // entries, "NOT SET" included
        const char* first;
        const char* last;
    };
    // The list holds "NOT SET" and then the multiples of the period that stay below one day, at
    // most 255 of them and at least one. So 600 s gives 143 delays (143 * 600 = 85800 s, 23 h 50
    // min), 30 s stops at the cap (255 * 30 = 7650 s, 2 h 7 min 30 s), and 172800 s still gets its
    // single delay.
    const Case cases[] = {
        // One blank between each number and its unit, though the units carry their own; the
        // singular for one alone.
        {600, 144, "0 Hours 10 mins", "23 Hours 50 mins"},
        {30, 256, "0 Hours 0 mins 30 Sec(s)", "2 Hours 7 mins 30 Sec(s)"},
        {3660, 24, "1 Hour 1 min", "23 Hours 23 mins"},
        {172800, 2, "2 Days 0 Hours 0 mins", "2 Days 0 Hours 0 mins"},
        {86400, 2, "1 Day 0 Hours 0 mins", "1 Day 0 Hours 0 mins"},
        {86399, 2, "23 Hours 59 mins", "23 Hours 59 mins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const QStringList e = alarmDelayEntries(c.period);
        // This must stop the case on a mismatch, because the lines below index the list.
        ASSERT_EQ(e.size(), c.count);
        EXPECT_EQ(e[0], QStringLiteral("NOT SET"));
        EXPECT_EQ(e[1], QLatin1String(c.first));
        EXPECT_EQ(e.last(), QLatin1String(c.last));
    }
    // A position kept from an earlier list survives only if the new list has it; one past the end,
    // or -1 for no selection, falls back to 0, "NOT SET".
    EXPECT_EQ(reselectDelayPosition(3, 144), 3);
    EXPECT_EQ(reselectDelayPosition(200, 144), 0);
    EXPECT_EQ(reselectDelayPosition(-1, 144), 0);
}

// The alarm delays in each language, a count of none and of one among them: French takes the
// singular below two, the others for one alone ("0 Stunde 20 Min." was German's).
TEST(IssueFill, AlarmDelayEntriesCountInTheInterfaceLanguage)
{
    const struct {
        int language;
        const char *none, *one, *two;
    } cases[] = {
        {kLanguageEnglish, "0 Hours 10 mins", "1 Hour 0 mins", "2 Hours 0 mins"},
        {kLanguageGerman, "0 Stunden 10 Min.", "1 Stunde 0 Min.", "2 Stunden 0 Min."},
        {kLanguageFrench, "0 heure 10 min", "1 heure 0 min", "2 heures 0 min"},
        {kLanguagePortuguese, "0 horas 10 min", "1 hora 0 min", "2 horas 0 min"},
        {kLanguageDutch, "0 uur 10 min", "1 uur 0 min", "2 uur 0 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        const QStringList e = alarmDelayEntries(600);
        // English comes back before the first assertion, since a failing ASSERT leaves the
        // function at once and would hand this language to the tests that follow.
        setCurrentLanguageOffset(kLanguageEnglish);
        ASSERT_GE(e.size(), 13);
        // With a 600 s period, entry n stands for n * 10 minutes, so entries 1, 6 and 12 are 0, 1
        // and 2 hours. That is why at least 13 entries are needed.
        EXPECT_EQ(e[1], QString::fromUtf8(c.none));
        EXPECT_EQ(e[6], QString::fromUtf8(c.one));
        EXPECT_EQ(e[12], QString::fromUtf8(c.two));
    }
}

TEST(IssueFill, RatePositionFromTheLoggersRate)
{
    SampleRateContext ctx;
    ctx.loggerType = 6;
    ctx.softwareVersion = QStringLiteral("KF1014-3");
    const QStringList items = buildSampleRateList(ctx);
    // The same context is reused with another type, so the two lists differ by logger type alone.
    ctx.loggerType = 2;
    const QStringList minutes = buildSampleRateList(ctx);
    struct Case {
        int type;
        double seconds;
        bool disabled;
        int expected;            // -2: the item ending in "*300", -4: in "*14400"
    };
    // Type 2 counts whole minutes from 1, so 900 s is position 15 - 1 = 14. That is also the
    // fallback for a rate of zero or one beyond the list, such as 5 hours = 300 minutes against a
    // last item of 255. Type 6 falls back to its last item instead, both when disabled and for a
    // rate it does not list, such as 7 s.
    const Case cases[] = {
        {2, 900, false, 14}, {2, 60, false, 0}, {2, 0, false, 14}, {2, 5 * 3600, false, 14},
        {6, 300, false, -2}, {6, 300, true, int(items.size()) - 1}, {6, 7, false, int(items.size()) - 1},
        {6, 1e15, false, -4},    // a rate that cannot be held becomes four hours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.seconds));
        const QStringList& list = c.type == 2 ? minutes : items;
        // The rate goes in as a fraction of a day, the way the setup record holds it: 300 s is 300
        // / 86400.
        const int pos = ratePositionFor(c.type, c.seconds / 86400.0, list, c.disabled);
        if (c.expected == -2) {
            EXPECT_TRUE(list[pos].endsWith(QStringLiteral("*300")));
        } else if (c.expected == -4) {
            EXPECT_TRUE(list[pos].endsWith(QStringLiteral("*14400")));
        } else {
            EXPECT_EQ(pos, c.expected);
        }
    }
}

TEST(IssueFill, AlarmLevelAndOwnerManifestTexts)
{
    // One decimal, or as many as it takes for the level issued again to be the level held: a
    // QM461T (type 3) keeps a single, types 1 and 2 steps of 1/256 degree (read to two decimals).
    const struct {
        float level;
        // Scale 1 shows a Celsius level in Fahrenheit, but only where the reading is a
        // temperature: -5.25 * 1.8 + 32 = 22.55, while 12.345 in engineering units stays as it is.
        int scale;
        bool temperature;
        int type;
        QChar decimal;
        const char* shown;
    } cases[] = {
        {25.0f, 0, true, 3, u'.', "25.0"},        {25.0f, 1, true, 3, u'.', "77.0"},
        {-10.25f, 0, true, 3, u',', "-10,25"},    {-5.25f, 1, true, 3, u',', "22,55"},
        {-0.04f, 0, true, 3, u'.', "-0.04"},      {12.345f, 1, false, 9, u'.', "12.345"},   // engineering units
        {25.3f, 0, true, 1, u'.', "25.3"},  {25.01f, 0, true, 2, u'.', "25.01"},   // 3/256 read as .01
        {25.01f, 1, true, 2, u'.', "77.02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alarmLevelText(c.level, true, c.temperature, c.scale, c.decimal, c.type), QLatin1String(c.shown))
            << c.level << " type " << c.type;
    // The flag decides, not the number: an alarm that is not set shows the words even though a
    // level of 25 is passed.
    EXPECT_EQ(alarmLevelText(25.0f, false, true, 0, u'.', 3), QStringLiteral("Not Set"));
}

TEST(IssueFill, FillFromARecord)
{
    TagSetup s;
    s.logger_type = 2;
    // The two manifest lines share one string at fixed widths, 35 and then 32 characters. The fill
    // cuts by position and drops the padding, so a first line of the wrong width would shift the
    // second.
    s.manifest_text = QStringLiteral("First line").leftJustified(35) + QStringLiteral("Second").leftJustified(32);
    // A delay of 0 marks the alarm as not set: the high text reads "Not Set" and its delay box is
    // off, whatever level the record holds.
    s.Alarm_Max_Time = 0;
    s.Alarm_Min_Time = 3;
    s.Alarm_Min_Temperature = -5.0f;
    // The logger's own interval also drives the delay list: 600 s gives the 144 entries expected
    // below.
    s.Sample_Rate = 600.0 / 86400;
    s.Date_Of_Manufacture = oledate::fromDateTime(QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    FillContext ctx;
    ctx.unitText = QStringLiteral("°C");
    const IssueFill f = fillFromSetup(s, ctx);
    EXPECT_EQ(f.manifests, QStringList({QStringLiteral("First line"), QStringLiteral("Second")}));
    EXPECT_FALSE(f.fourManifests);
    EXPECT_EQ(f.highAlarmText, QStringLiteral("Not Set"));
    EXPECT_FALSE(f.highDelayEnabled);
    EXPECT_EQ(f.lowAlarmText, QStringLiteral("-5.0"));
    EXPECT_EQ(f.lowDelay, 3);
    EXPECT_EQ(f.delayEntries.size(), 144);
    EXPECT_EQ(f.factoryLines[0], QStringLiteral("DOM: 15 Mar 2024"));   // the dialog's one date form
    EXPECT_EQ(f.resolutionCaption, QStringLiteral("12 Bit (0.06°C)"));
    EXPECT_FALSE(f.delayedStartEnabled);

    // The same record goes on as another type, so the fields set above stay in force unless they
    // are replaced here.
    s.logger_type = 6;
    // From this type the four manifests come from User_Manifest_Text, cut at 64, 128 and 192; the
    // fourth takes the rest, up to 258 characters.
    s.User_Manifest_Text = QStringLiteral("A").leftJustified(64) + QStringLiteral("B").leftJustified(64)
        + QStringLiteral("C").leftJustified(64) + QStringLiteral("D");
    const IssueFill g = fillFromSetup(s, ctx);
    EXPECT_EQ(g.manifests, QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(g.manifestMaxLengths, QList<int>({64, 64, 64, 258}));
    EXPECT_EQ(g.unitTypes.last().text, QStringLiteral("QM341TR"));
    EXPECT_EQ(g.unitTypes.last().itemData, 121);
    EXPECT_TRUE(g.bleepEnabled);
    EXPECT_TRUE(g.delayedStartEnabled);

    s.logger_type = 9;
    // The record keeps a line, value = zero + span * mA, and the fill works its ends out: -25 +
    // 6.25 * 4 = 0 and -25 + 6.25 * 20 = 100.
    s.Eng_Zero = -25.0f;
    s.Eng_Span = 6.25f;
    ctx.temperatureReadings = false;
    const IssueFill p = fillFromSetup(s, ctx);
    EXPECT_TRUE(p.engineeringTab);
    EXPECT_EQ(p.electricalLow, QStringLiteral("4"));
    EXPECT_EQ(p.electricalHigh, QStringLiteral("20"));
    EXPECT_EQ(p.engineeringLow, QStringLiteral("0"));
    EXPECT_EQ(p.engineeringHigh, QStringLiteral("100"));
    EXPECT_EQ(p.electricalRangeInfoId, 1527);
}

TEST(IssueFill, LayoutPerType)
{
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        const SerialLayout l = serialLayout(t);
        const bool delayed = t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17;
        EXPECT_EQ(l.delayedStart, delayed);
        EXPECT_EQ(l.engineeringTab, t == 9 || t == 10 || t >= 14);
        EXPECT_EQ(l.bleep, t == 6 || t == 10 || t == 15 || t == 17);
        // Here 0 means that the type has no fixed log size. Among these types, only type 3 has
        // both a fixed size and a delayed start.
        const int fixed = (t == 1 || t == 2) ? 1948 : t == 3 ? 16384 : (t == 5 || t == 9 || t == 14 || t == 16) ? 2048 : 0;
        EXPECT_EQ(l.fixedLogSize, fixed);
    }
}

TEST(IssueFill, DelayStartTextRoundTrip)
{
    // The last seconds of a year show that the seconds survive and that day and month are not
    // swapped, as 31 can only be a day.
    const QDateTime t(QDate(2026, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(parseDelayStartText(delayStartText(t)), t);
    // "Not Set" in any case, with blanks around it, and text that is no date all give an empty
    // result, so a caller cannot tell them apart by it.
    EXPECT_FALSE(parseDelayStartText(QStringLiteral("Not Set")).has_value());
    EXPECT_FALSE(parseDelayStartText(QStringLiteral(" NOT SET ")).has_value());
    EXPECT_FALSE(parseDelayStartText(QStringLiteral("tomorrow")).has_value());
    EXPECT_EQ(parseDelayStartText(QStringLiteral("2027-01-02 08:00:00")), QDateTime(QDate(2027, 1, 2), QTime(8, 0)));
}

TEST(IssueFill, RequestFromTheDialogsSettings)
{
    DialogSettings s;
    s.loggerType = 6;
    // A rate item is its visible text, padding, and then "*" with the seconds. The request carries
    // this through, and sampleRateSeconds reads the 300 from it.
    s.rateItem = QStringLiteral("5 mins") + QString(34, u' ') + QStringLiteral("*300");
    s.ratePosition = 20;
    s.highAlarmText = QStringLiteral("8,5");
    s.lowAlarmText = QStringLiteral("-2");
    s.highDelay = 2;
    s.lowDelay = 3;
    s.decimalChar = u',';
    s.ledOption = 2;
    s.bleepOption = 0;
    serial::IssueRequest r = buildIssueRequest(s);
    EXPECT_EQ(r.highAlarmLevel, 8.5);
    EXPECT_EQ(r.lowAlarmLevel, -2.0);
    EXPECT_EQ(r.highAlarmDelay, 2);
    EXPECT_EQ(r.lowAlarmDelay, 3);
    EXPECT_EQ(r.ledFlashOption, 2);
    EXPECT_EQ(r.bleepOption, 0);
    EXPECT_EQ(serial::sampleRateSeconds(r.sampleRateText), 300u);
    // A point is the decimal character of a comma language too.
    s.highAlarmText = QStringLiteral("8.5");
    EXPECT_EQ(buildIssueRequest(s).highAlarmLevel, 8.5);
    // Alarms not set, or not numbers: nothing is set.
    for (const char* high : {"Not Set", "8,5,", ""}) {
        s.highAlarmText = QLatin1String(high);
        r = buildIssueRequest(s);
        EXPECT_EQ(r.highAlarmDelay, 0) << high;
        EXPECT_EQ(r.lowAlarmDelay, 0) << high;
    }
}
