/*
 * Runs the Mk3 read against a simulated tag in the same process and checks what comes out: the
 * data set, the trace, the error text, the message boxes and the state of the port. A test sets up
 * the simulator's model first, then reads through Mk3Reader or through Read_Mk3_Logger, which
 * works with the program's globals. The fixture points those globals at its own link and tag and
 * clears them afterwards, so a test that changes the tag type has to go through use(). The last
 * test needs no tag and checks the life calculation from a table of dates.
 */
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/model/logger_collection.h"
#include "serial/decode/report_seam.h"
#include "serial/tag_link.h"
#include "shell/download_refusals.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "support/scripted_prompts.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/mk3/mk3_read.h"

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

using mk3tag::Command;

// Stands in for the read dialog and remembers what the read sent to it. Besides the latest value
// it keeps the whole sequence of progress values, because a retried read sets the bar back and the
// final value alone would not show how often it was filled.
class FakeReadView final : public serial::ReadProgressView {
public:
    void setCaption(const QString& c) override { captionText = c; }
    QString caption() const override { return captionText; }
    void setProgressRange(int, int maximum) override { maximumValue = maximum; }
    int progressMaximum() const override { return maximumValue; }
    void setProgressValue(double v) override
    {
        value = v;
        values.append(v);
    }
    double progressValue() const override { return value; }
    void setCancelEnabled(bool) override {}
    bool cancelEnabled() const override { return false; }
    void showView() override {}
    void hideView() override {}
    bool viewVisible() const override { return true; }

    QString captionText;
    int maximumValue = 100;
    double value = 0;
    QList<double> values;
};

// Gives midnight of the date as a day number, the unit in which the model and the data set hold
// times. A span in seconds is therefore divided by 86400 before it is added.
double oleDay(int y, int m, int d) { return oledate::fromMoment(QDate(y, m, d), QTime(0, 0)); }

class Mk3ReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig().Company_Name = QStringLiteral("Acme Labs");
        appConfig().Cal_Interval = 0;
        serial::setTagLink(&link);
        setProgramTag(&sim->tag());
        appConfig().Serial_Port_Name = sim->host().portName();
    }
    // The globals hold pointers to members of this fixture, and the seams may hold lambdas that
    // capture a test's local variables. They are cleared here because TearDown runs before the
    // members are destroyed, and the next test must not find them.
    void TearDown() override
    {
        setProgramTag(nullptr);
        serial::setTagLink(nullptr);
        serial::setReadDialog(nullptr);
        mk3Seams() = Mk3Seams{};
        Release_Logger_Collections();
    }
    // Replaces the simulated tag by a new one of the given type. The program's pointer is cleared
    // first, since assigning to sim destroys the tag it points at. References from model() and
    // readers made earlier belong to the old tag, so fetch them again after this call.
    void use(int type)
    {
        setProgramTag(nullptr);
        sim = std::make_unique<test::InProcessMk3Tag>(type);
        setProgramTag(&sim->tag());
    }
    Mk3Reader reader() { return Mk3Reader(sim->tag(), Mk3ReadContext{sim->host().portName(), QStringLiteral("Acme Labs")}); }
    test::Mk3TagModel& model() { return sim->model(); }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    serial::TagLink link;
    std::unique_ptr<test::InProcessMk3Tag> sim = std::make_unique<test::InProcessMk3Tag>(21);
};

TEST_F(Mk3ReadTest, DownloadOfBothTypesBuildsTheDataSetAndTrace)
{
    for (int type : {20, 21}) {
        SCOPED_TRACE(type);
        use(type);
        model().state().config.Log_Size = 30000;   // a QM461T keeps at most 24576
        model().preloadMission(150, 600);
        Mk3Reader r = reader();
        ASSERT_TRUE(r.read(true)) << r.errorText().toStdString();
        const QM46xMk3TagClass& ds = r.dataSet();
        EXPECT_EQ(ds.logger_type, type);
        EXPECT_EQ(ds.TypeString, type == 20 ? QStringLiteral("QM460T") : QStringLiteral("QM461T"));
        EXPECT_EQ(ds.Serial_No, QString::number(model().state().factory.Serial_Number));
        ASSERT_TRUE(ds.Log_Params);
        // The configured 30000 does not reach the data set: the size comes from the type, 2048 for
        // type 20 and 24576 for type 21.
        EXPECT_EQ(ds.Log_Params->Memory_Size_In_Readings, type == 20 ? 2048 : 24576);
        EXPECT_EQ(ds.Log_Params->Readings, 150);
        EXPECT_DOUBLE_EQ(ds.Log_Params->Sample_Rate, 600 / 86400.0);
        EXPECT_DOUBLE_EQ(r.interval().seconds(), 600);
        EXPECT_DOUBLE_EQ(ds.Log_Params->Start_Time_Stamp, model().state().firstSampleTime);
        // 150 readings have 149 intervals between them, so the last one lies 149 * 600 = 89400
        // seconds, about 1.035 days, after the first.
        EXPECT_DOUBLE_EQ(ds.Log_Params->Last_Reading, model().state().firstSampleTime + 149 * 600 / 86400.0);
        ASSERT_EQ(ds.READERLOG.count(), 1);
        EXPECT_EQ(ds.READERLOG.item(1).nName, QStringLiteral("Acme Labs"));
        EXPECT_TRUE(ds.PassCodeSet);
        EXPECT_EQ(ds.SystemState, 1);
        ASSERT_TRUE(r.trace());
        const TraceRecord& t = *r.trace();
        ASSERT_EQ(t.XData.size(), 150);
        // Compared with a tolerance because subtracting two large day numbers loses the last
        // digits. 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(t.XData[1] - t.XData[0], 600 / 86400.0, 1e-9);
        EXPECT_FLOAT_EQ(t.y(1)[33], mk3tag::rawToTemperature(model().rawSample(33)));
        EXPECT_EQ(t.Trace_Serial_No, ds.Serial_No);
        ASSERT_EQ(ds.Graph_Info.count(), 1);
        EXPECT_EQ(ds.Graph_Info.item(1).InputType, 100);
        EXPECT_EQ(ds.HorzLine_Info.item(1).Horizontal_Line_A_Index, 2);
        // A finished read gives back both the port and the line power, unlike present(), which
        // leaves them on when a tag answers.
        EXPECT_FALSE(sim->tag().portOpen());
        EXPECT_FALSE(sim->tag().linePower());
    }
}

// The log is asked for when the state is 1 and there is at least one reading. A trace needs two
// readings, so the case with one reading has a log and a reader log entry but no trace.
TEST_F(Mk3ReadTest, LogIsReadOnlyFromALoggingTagWithReadings)
{
    struct Case {
        const char* name;
        int state;
        int readings;
        bool logRead;
        int expectReadings;
        bool trace;
    };
    const Case cases[] = {
        {"stopped", 0, 0, false, 0, false},     {"waiting for trigger", 2, 0, false, 0, false},
        {"logging, none yet", 1, 0, false, 0, false}, {"one reading", 1, 1, true, 1, false},
        {"two readings", 1, 2, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(21);
        if (c.readings > 0)
            model().preloadMission(c.readings, 60);
        model().state().loggingState = c.state;
        // Half a day ahead: the tag counts as logging, but its first sample is still twelve hours
        // away.
        if (c.state == 1 && c.readings == 0)
            model().state().firstSampleTime = model().now() + 0.5;   // a delayed start
        Mk3Reader r = reader();
        ASSERT_TRUE(r.read(true));
        // Looks at the commands the tag received, which tells a log that was never requested from
        // one that was read and then dropped.
        EXPECT_EQ(model().commandsSeen().contains(Command::LogHeader), c.logRead);
        EXPECT_EQ(r.dataSet().Log_Params->Readings, c.expectReadings);
        EXPECT_EQ(r.dataSet().READERLOG.count(), c.logRead ? 1 : 0);
        EXPECT_EQ(r.trace().has_value(), c.trace);
        if (!c.logRead) {
            EXPECT_EQ(r.dataSet().Log_Params->Sample_Rate, 0);
        }
    }
}

// The read corrects set points that contradict each other. High -40 with low 70 becomes 60 and
// -30, and the equal pair 20 and 20 becomes 21 and 20. An alarm counts as enabled when at least
// one delay is not 0, and it has occurred when the readings pass a limit whose delay is set: in
// the last case they start at 15, below the low limit of 16.
TEST_F(Mk3ReadTest, SetPointsAndAlarmsAsTheReadKeepsThem)
{
    struct Case {
        float high, low;
        quint8 highDelay, lowDelay;
        float expectHigh, expectLow;
        bool enabled, occurred;
    };
    // The simulated readings run from 15 to 24.75 degrees.
    const Case cases[] = {
        {-40, 70, 1, 1, 60, -30, true, false},
        {20, 20, 2, 0, 21, 20, true, true},
        {30, 16, 0, 0, 30, 16, false, false},   // delays 0: no alarm whatever the readings
        {30, 16, 0, 3, 30, 16, true, true},
    };
    for (const Case& c : cases) {
        model().state().config.Alarm_High = c.high;
        model().state().config.Alarm_Low = c.low;
        model().state().config.High_Delay = c.highDelay;
        model().state().config.Low_Delay = c.lowDelay;
        model().preloadMission(50, 60);
        Mk3Reader r = reader();
        ASSERT_TRUE(r.read(true));
        const Graph_Information& g = r.dataSet().Graph_Info.item(1);
        // The high limit is checked in the channel and the low one in the graph information, so
        // the corrected values are seen to arrive in both places.
        EXPECT_EQ(r.dataSet().Temp_Channel->Alarm_Hi, c.expectHigh);
        EXPECT_EQ(g.AlarmLo, c.expectLow);
        EXPECT_EQ(g.AlarmsEnabled, c.enabled);
        EXPECT_EQ(g.AlarmOccured, c.occurred) << c.high << " " << c.low;
        // The channel has one alarm time, and it takes the high delay even when that is 0 and the
        // low delay is not.
        EXPECT_EQ(r.dataSet().Temp_Channel->Alarm_Time, c.highDelay);
    }
}

TEST_F(Mk3ReadTest, FailedAttemptsAreRetriedTwiceWithPlusesInTheCaption)
{
    FakeReadView view;
    view.captionText = QStringLiteral("Reading");
    serial::setReadDialog(&view);
    model().faults().failCodes[quint8(Command::Calibration)] = mk3tag::BadCalibration;
    // The count limits the failures to two, so the third attempt inside the same read() call
    // succeeds. Each failed attempt shows one message box.
    model().faults().failCounts[quint8(Command::Calibration)] = 2;
    Mk3Reader r = reader();
    EXPECT_TRUE(r.read(false));
    EXPECT_EQ(prompts.messageTexts(), (QStringList{"Unknown Error, 0", "Unknown Error, 0"}));
    // The third attempt's caption replaced the "++" one.
    EXPECT_EQ(view.captionText, QStringLiteral("Analysing  Data.......Please Wait"));

    // A code that fails every time: the bar still reaches 100 in each attempt.
    model().faults().failCounts.remove(quint8(Command::Calibration));
    view.values.clear();
    view.captionText = QStringLiteral("Reading");
    Mk3Reader failing = reader();
    EXPECT_FALSE(failing.read(false));
    EXPECT_EQ(failing.errorText(), QStringLiteral("Bad Calibration"));
    EXPECT_EQ(view.values.count(100.0), 3);
    // One plus is put before the caption for each retry, so the third attempt runs under two. It
    // fails before the analysing caption would replace them.
    EXPECT_EQ(view.captionText, QStringLiteral("++Reading"));
    EXPECT_FALSE(sim->tag().portOpen());
}

TEST_F(Mk3ReadTest, UnknownIdentityFailsAllThreeAttempts)
{
    model().state().identityOverride = QStringLiteral("Kestraven-QM462T2007");
    mk3tag::SystemStateRecord state;
    double next = 0;
    // An older data set is put in the collection first, to show that a failed read leaves the
    // collection empty and not with the previous tag's data.
    Logger_Collection().add(QM46xMk3TagClass{}, QStringLiteral("old"));
    EXPECT_FALSE(Read_Mk3_Logger(true, state, next));
    EXPECT_EQ(prompts.messageTexts().count(QStringLiteral("Unknown Error, 0")), 3);
    EXPECT_EQ(link.transaction().Error_Text, QStringLiteral("Unknown Logger type"));
    EXPECT_TRUE(Logger_Collection().isEmpty());
}

// A tag whose own log size lets it count past what the type holds (the type table's 24576,
// not the tag's word) is refused before its log is read, with the reason; nothing is kept.
TEST_F(Mk3ReadTest, ACountBeyondTheTypesMemoryIsRefusedBeforeTheLog)
{
    for (int type : {20, 21}) {
        SCOPED_TRACE(type);
        use(type);
        model().state().config.Log_Size = 30000;
        // One reading more than 24576. Log_Size is set to 30000 so that the simulated tag can
        // count that far. Type 20 is held to the same 24576 here, although its data set reports a
        // memory of 2048.
        model().preloadMission(24577, 60);
        Mk3Reader r = reader();
        EXPECT_FALSE(r.read(true));
        EXPECT_EQ(r.errorText(), readingsBeyondMemoryText(type, 24577, 24576));
        EXPECT_FALSE(model().commandsSeen().contains(Command::LogHeader));
        EXPECT_FALSE(r.trace());
    }
}

// The tag's clock gives any date: a log whose readings, or a reader log whose dates, the data
// file cannot hold is refused at the read, naming the first such time; nothing is kept.
TEST_F(Mk3ReadTest, TimesTheDataFileCannotHoldAreRefused)
{
    const double y2074 = oleDay(2074, 1, 1);
    struct Case {
        const char* name;
        QDateTime tagNow;
        double readerLogDate;   // 0: no entry before the read's own
        bool refusedForTheReaderLog;
    };
    const Case cases[] = {
        {"a tag clock in 2071", QDateTime(QDate(2071, 3, 1), QTime(12, 0)), 0, false},
        {"a tag clock in 1931", QDateTime(QDate(1931, 3, 1), QTime(12, 0)), 0, false},
        {"a reader log dated 2074", QDateTime(), y2074, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(21);
        if (c.tagNow.isValid())
            model().setClock([t = c.tagNow] { return t; });
        // The clock has to be set before the mission is loaded, because the mission's first sample
        // time follows from it. In the reader log case the clock is left alone, so the readings
        // can be stored and the entry from 2074 is the sole reason for the refusal.
        model().preloadMission(150, 600);
        if (c.readerLogDate != 0)
            model().state().readerLog.append({QStringLiteral("Depot A"), c.readerLogDate});
        Mk3Reader r = reader();
        EXPECT_FALSE(r.read(true));
        EXPECT_EQ(r.errorText(), c.refusedForTheReaderLog
                                     ? timeBeyondFileText(y2074, firstStorableReaderLogDate(), lastStorableReaderLogDate())
                                     : timeBeyondFileText(model().state().firstSampleTime, firstStorableSampleTime(),
                                                          lastStorableSampleTime()));
        EXPECT_FALSE(r.trace());
    }
}

TEST_F(Mk3ReadTest, UserManifestByFirmware)
{
    // Ten characters and 54 spaces fill the first 64, so "second" begins exactly where the second
    // block of the manifest begins.
    model().state().userManifest = QStringLiteral("first half") + QString(54, QLatin1Char(' ')) + QStringLiteral("second");
    Mk3Reader r = reader();
    ASSERT_TRUE(r.read(false));
    EXPECT_EQ(r.dataSet().UserManifestText.size(), 128);
    EXPECT_EQ(r.dataSet().UserManifestText.mid(64).trimmed(), QStringLiteral("second"));
    EXPECT_EQ(model().commandsSeen().count(Command::UserManifest), 2);

    model().state().firmware = QStringLiteral("KF-1023-02");
    // Without this the two manifest commands of the first read would be counted with the one
    // expected now.
    model().clearCommandsSeen();
    Mk3Reader longFirmware = reader();
    ASSERT_TRUE(longFirmware.read(false));
    EXPECT_EQ(model().commandsSeen().count(Command::UserManifest), 1);
    // The manifest set above has 70 characters. It is padded with 64 spaces and cut to 128, the
    // length the read delivers with either firmware.
    EXPECT_EQ(longFirmware.dataSet().UserManifestText, (model().state().userManifest + QString(64, QLatin1Char(' '))).left(128));
}

TEST_F(Mk3ReadTest, PresenceLeavesThePortOpenOnlyForATag)
{
    int serialClosed = 0;
    Mk3ReadContext ctx{sim->host().portName(), {}, 0, {}, {}, [&] { ++serialClosed; }};
    Mk3Reader present(sim->tag(), ctx);
    EXPECT_TRUE(present.present());
    EXPECT_TRUE(sim->tag().portOpen());
    EXPECT_TRUE(sim->tag().linePower());
    EXPECT_EQ(serialClosed, 1);

    // The successful check left the port open, so it is closed here and the second check starts
    // from a closed port.
    sim->tag().closePort();
    model().faults().silent = true;
    Mk3Reader absent(sim->tag(), ctx);
    EXPECT_FALSE(absent.present());
    EXPECT_EQ(absent.errorText(), QStringLiteral("No comms from Tag"));
    EXPECT_FALSE(sim->tag().portOpen());
    EXPECT_FALSE(sim->tag().linePower());
}

// The cases sit on both sides of each limit. A clock counter of 179 is a fault and 180 is not.
// Calibration on 13 Dec plus one month is due on 13 Jan, 30 days from now, and gives a box; one
// day later gives none. The battery box comes at 48 months of use for type 20 and is expected at
// 42 for type 21. An interval of 0 gives no calibration box.
TEST_F(Mk3ReadTest, ChecksAfterARead)
{
    struct Case {
        const char* name;
        int type;
        qint32 clockCounter;
        int calInterval;
        double calibrated;
        double firstUse;
        QStringList boxes;
    };
    // Now is 14 Dec 2026.
    const Case cases[] = {
        {"all well", 21, 180, 12, oleDay(2026, 6, 1), oleDay(2026, 1, 1), {}},
        {"clock fault", 21, 179, 0, oleDay(2026, 6, 1), oleDay(2026, 1, 1), {"RTC-LOW"}},
        {"calibration in 30 days", 21, 1000, 1, oleDay(2026, 12, 13), oleDay(2026, 1, 1), {"Calibration due:30 days."}},
        {"calibration in 31 days", 21, 1000, 1, oleDay(2026, 12, 14), oleDay(2026, 1, 1), {}},
        {"calibration due today", 21, 1000, 1, oleDay(2026, 11, 14), oleDay(2026, 1, 1), {"now due"}},
        {"QM460T battery 48 months", 20, 1000, 0, oleDay(2026, 6, 1), oleDay(2022, 12, 1), {"Battery now 4 years"}},
        {"QM460T battery 47 months", 20, 1000, 0, oleDay(2026, 6, 1), oleDay(2023, 1, 1), {}},
        {"QM460T never used", 20, 1000, 0, oleDay(2026, 6, 1), mk3tag::kNeverUsed, {}},
        {"QM461T battery 42 months", 21, 1000, 0, oleDay(2026, 6, 1), oleDay(2023, 6, 1), {"Battery now 3.5 years"}},
        {"QM461T never used", 21, 1000, 0, oleDay(2026, 6, 1), mk3tag::kNeverUsed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.type);
        // A new recorder for each case, so that boxes from earlier cases are not counted.
        test::ScriptedPrompts boxes;
        model().state().clockCounter = c.clockCounter;
        model().state().calibration.Cal_Date = c.calibrated;
        model().state().firstUse = c.firstUse;
        appConfig().Cal_Interval = qint16(c.calInterval);
        mk3tag::SystemStateRecord state;
        double next = 0;
        EXPECT_TRUE(Read_Mk3_Logger(true, state, next));
        const QStringList shown = boxes.messageTexts();
        // Stops the test when the counts differ, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(shown.size(), c.boxes.size()) << shown.join(" | ").toStdString();
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i].contains(c.boxes[i])) << shown[i].toStdString();
    }
}

TEST_F(Mk3ReadTest, ReadForTheIssueOpensTheIssueDialogAndShowsTheLifeWindow)
{
    QList<bool> lifeShown;
    // Records true when the window is asked for in auto mode while the global flag is set as well.
    // The flag must be off again once the read has returned.
    mk3Seams().showLifeWindow = [&](bool autoMode) { lifeShown.append(autoMode && lifeAutoMode()); };
    int dialogs = 0;
    mk3Seams().showIssueDialog = [&] { return ++dialogs > 0; };
    mk3tag::SystemStateRecord state;
    double next = 0;
    ASSERT_TRUE(Read_Mk3_Logger(false, state, next));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(lifeShown, QList<bool>{true});
    EXPECT_FALSE(lifeAutoMode());
    EXPECT_EQ(Logger_Collection().count(), 1);

    mk3Seams().showIssueDialog = [] { return false; };
    EXPECT_FALSE(Read_Mk3_Logger(false, state, next));
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Error loading issue form")));
    // Still one after two reads: the second data set took the place of the first.
    EXPECT_EQ(Logger_Collection().count(), 1);   // the data set stays
}

TEST(Mk3Checks, LoggerLifeByTable)
{
    struct Case {
        QDate made, firstUse, today;
        QDate start, expiry;
        // Counts calendar months and ignores the day: from 14 Dec 2026 to 10 May 2031 is 5 * 12 -
        // 7 = 53. It is 0 in the month of expiry and negative after it. The colour is white from 3
        // months up, yellow for 2 and 1, and red from 0 down.
        int monthsLeft;
        LifeColour colour;
    };
    // A default QDate is invalid, which the loop below turns into the tag's mark for never used.
    const QDate never;   // 1 Jan 2005
    const Case cases[] = {
        // Never used: life from manufacture + 36 months, not from the date of manufacture.
        {{2024, 5, 10}, never, {2026, 12, 14}, {2027, 5, 10}, {2031, 5, 10}, 53, LifeColour::White},
        // First use before the shelf life ends starts the life.
        {{2022, 1, 1}, {2023, 3, 15}, {2027, 1, 5}, {2023, 3, 15}, {2027, 3, 15}, 2, LifeColour::Yellow},
        {{2022, 1, 1}, {2023, 3, 15}, {2026, 12, 5}, {2023, 3, 15}, {2027, 3, 15}, 3, LifeColour::White},
        {{2022, 1, 1}, {2023, 3, 15}, {2027, 2, 5}, {2023, 3, 15}, {2027, 3, 15}, 1, LifeColour::Yellow},
        // A first use after the shelf life is ignored.
        {{2019, 1, 1}, {2023, 6, 1}, {2026, 1, 20}, {2022, 1, 1}, {2026, 1, 1}, 0, LifeColour::Red},
        {{2019, 1, 1}, {2023, 6, 1}, {2026, 4, 20}, {2022, 1, 1}, {2026, 1, 1}, -3, LifeColour::Red},
    };
    for (const Case& c : cases) {
        const double firstUse = c.firstUse.isValid() ? oleDay(c.firstUse.year(), c.firstUse.month(), c.firstUse.day())
                                                     : mk3tag::kNeverUsed;
        const LoggerLife life = loggerLife(oleDay(c.made.year(), c.made.month(), c.made.day()), firstUse, c.today);
        // A tag never used reports its date of manufacture as first use. A first use after the
        // shelf life is still reported here, although the start of life ignores it.
        EXPECT_EQ(life.firstUse, c.firstUse.isValid() ? c.firstUse : c.made);
        EXPECT_EQ(life.lifeStart, c.start);
        EXPECT_EQ(life.expiry, c.expiry);
        EXPECT_EQ(life.monthsLeft, c.monthsLeft) << c.today.toString().toStdString();
        EXPECT_EQ(lifeColour(life.monthsLeft), c.colour);
    }
}

} // namespace
} // namespace kalvix::mk3
