/*
 * Checks the wording shown for a logger's tag and the live countdown to its next reading. The text
 * tests feed setup records into the formatting functions and compare the strings, flags and
 * colours that come back, with no window involved. The last test puts the same kind of record
 * behind a real dialog and drives it by hand under a fake clock. Times are held as fractional
 * days, so seconds are divided by 86400 throughout.
 */
#include "serial/download/tag_info_texts.h"
#include "serial/ui/tag_info_dialog.h"
#include "support/fake_clock.h"
#include "shell/ole_date.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// Baseline record that each test narrows by overriding fields. The serial number is padded with
// blanks on purpose, so a match on the bare number proves trimming. Both alarm times are non-zero
// because a zero time makes its setpoint read N/A.
TagInfoInputs inputsFor(int type, const QString& reason)
{
    TagInfoInputs in;
    in.setup.logger_type = type;
    in.setup.Manufacturer_Serial_No = QStringLiteral("  QS-104711 ");
    in.setup.Customer_Tag_Number = 4711;
    in.setup.Start_DateTime = oledate::fromMoment(QDate(2026, 12, 14), QTime(9, 0));
    in.setup.Sample_Rate = 300.0 / 86400.0;
    in.setup.Alarm_Max_Temperature = 25.0f;
    in.setup.Alarm_Min_Temperature = 2.0f;
    in.setup.Alarm_Max_Time = 2;
    in.setup.Alarm_Min_Time = 3;
    in.reason = reason;
    return in;
}

} // namespace

TEST(TagInfoTexts, SampleRatesAndDelays)
{
    struct Rate {
        int type;
        double seconds;
        QString text;
    };
    // The wording depends on the type as well as the interval: 86400 s on type 10 stays "24
    // Hours", while 172800 s on type 5 becomes "2 Days". A part minute is not cut off, so 90 s
    // reads "2 mins".
    for (const Rate& r : {Rate{5, 172800, "2 Days"}, Rate{3, 90, "2 mins"}, Rate{3, 30, "30 Sec(s)"}, Rate{6, 3600, "1 Hour"},
                          Rate{4, 60, "1 min"}, Rate{10, 86400, "24 Hours"}, Rate{1, 900, "15 mins"}, Rate{2, 60, "1 min"}})
        EXPECT_EQ(sampleRateText(r.type, r.seconds / 86400.0), r.text) << r.type << " " << r.seconds;

    struct Delay {
        qint32 d;
        qint64 effective;
        QString text;
    };
    // Short delays come back as the whole minutes plus one more: 600 s gives 660 and 31 s gives
    // 60. The two long ones, 32768 and 172800, come back unchanged. The text drops leftover
    // seconds, so 32768 s (9 h 6 min 8 s) reads "9 Hours 6 mins", and the form with days starts
    // with a blank.
    for (const Delay& d : {Delay{600, 660, "0 Hours 11 mins"}, Delay{5400, 5460, "1 Hour 31 mins"},
                           Delay{172800, 172800, " 2 Days 0 Hours 0 mins"}, Delay{32768, 32768, "9 Hours 6 mins"},
                           Delay{31, 60, "0 Hours 1 min"}}) {
        EXPECT_EQ(effectiveStartDelaySeconds(d.d), d.effective) << d.d;
        EXPECT_EQ(delayedStartText(d.effective), d.text) << d.d;
    }
}

TEST(TagInfoTexts, ReasonsDecideWhatIsShown)
{
    // The record still holds a valid start time and sample rate; the reason alone turns them into
    // N/A.
    const TagInfoTexts stopped = tagInfoTexts(inputsFor(6, "Logger not logging."));
    EXPECT_EQ(stopped.startDate, QStringLiteral("N/A"));
    EXPECT_EQ(stopped.sampleRate, QStringLiteral("N/A"));
    EXPECT_EQ(stopped.delayedStart, QStringLiteral("N/A"));
    EXPECT_TRUE(stopped.closeEnabled);
    EXPECT_FALSE(stopped.countdown);
    EXPECT_EQ(stopped.serialNumber, QStringLiteral("QS-104711"));
    EXPECT_EQ(stopped.tagNumber, QStringLiteral("4711"));

    TagInfoInputs waiting = inputsFor(6, "Logger Contains No Readings");
    waiting.setup.Delay_Start_Period = 600;
    // Day and month names follow the default locale, so it is pinned while the texts are built and
    // restored before the checks, keeping other tests unaffected.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const TagInfoTexts w = tagInfoTexts(waiting);
    QLocale::setDefault(previous);
    EXPECT_EQ(w.delayedStart, QStringLiteral("0 Hours 11 mins"));
    EXPECT_TRUE(w.countdown);
    EXPECT_FALSE(w.closeEnabled);
    EXPECT_EQ(w.startDate, QStringLiteral(" Monday, 14 December 2026 09:00:00"));
    EXPECT_EQ(w.highSetpoint, QStringLiteral("25.0°C"));

    TagInfoInputs noHigh = inputsFor(3, "Download aborted by user.");
    // A zero alarm time hides the high setpoint even though its temperature is still 25. The low
    // one stays and is converted: 2 °C × 1.8 + 32 = 35.6 °F.
    noHigh.setup.Alarm_Max_Time = 0;
    // A field filled with 0xFF characters counts as never written.
    noHigh.setup.Owner_Manifest_Text = QString(64, QChar(0xFF));
    // The user text is cut into 64-character lines with their padding removed. Four lines are
    // joined, so the two empty ones leave the trailing line breaks.
    noHigh.setup.User_Manifest_Text = QStringLiteral("First").leftJustified(64) + QStringLiteral("Second");
    noHigh.temperatureScale = 1;
    const TagInfoTexts n = tagInfoTexts(noHigh);
    EXPECT_EQ(n.highSetpoint, QStringLiteral("N/A"));
    EXPECT_EQ(n.lowSetpoint, QStringLiteral("35.6°F"));
    EXPECT_EQ(n.ownerManifest, QStringLiteral("Not Set"));
    EXPECT_EQ(n.manifest, QStringLiteral("First\nSecond\n\n"));
    EXPECT_TRUE(n.closeEnabled);

    TagInfoInputs process = inputsFor(9, "Logger Contains Too Few Readings.");
    process.temperatureReadings = false;
    process.setup.Eng_Units = QStringLiteral("bar ");
    // Zero and span map current to units as zero + span × mA. The high setpoint of 25 is therefore
    // (25 + 25) / 6.25 = 8 mA in the electrical view.
    process.setup.Eng_Zero = -25;
    process.setup.Eng_Span = 6.25f;
    EXPECT_EQ(tagInfoTexts(process).highSetpoint, QStringLiteral("25 bar"));
    // In electrical units as every window shows them: three decimals and the electrical unit.
    process.electricalUnitsView = true;
    EXPECT_EQ(tagInfoTexts(process).highSetpoint, QStringLiteral("8.000 mA"));
    // A setpoint held as a single shows its shortest text, not the binary noise around it (nor
    // fewer digits than tell it from its neighbours).
    process.electricalUnitsView = false;
    process.setup.Alarm_Max_Temperature = 83.1439972f;
    EXPECT_EQ(tagInfoTexts(process).highSetpoint, QStringLiteral("83.144 bar"));
    process.setup.Alarm_Max_Temperature = 15.000001f;
    EXPECT_EQ(tagInfoTexts(process).highSetpoint, QStringLiteral("15.000001 bar"));

    TagInfoInputs first = inputsFor(2, "Logger Contains No Readings");
    // For this type the first line is 35 characters wide, not 64, so the second must start at
    // offset 35.
    first.setup.manifest_text = QStringLiteral("Line one").leftJustified(35) + QStringLiteral("Line two").leftJustified(32);
    const TagInfoTexts f = tagInfoTexts(first);
    EXPECT_EQ(f.manifest, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(f.ownerManifest, QStringLiteral("N/A"));
    EXPECT_EQ(f.delayedStart, QStringLiteral("N/A"));
}

TEST(TagInfoTexts, CountdownToTheNextReading)
{
    TagSetup s = inputsFor(6, "").setup;
    s.Delay_Start_Period = 600;
    s.Temperature_log_Size = 0;
    // In days, as the tick function takes it; 600 s counts as 660 s here too.
    const double delay = effectiveStartDelaySeconds(600) / 86400.0;
    // Due 660 s plus one sample interval after the issue time.
    const double due = s.Start_DateTime + (660.0 + 300.0) / 86400.0;
    struct Case {
        int type;
        // Distance from the moment the reading is due; a negative value lies after it.
        double secondsBefore;
        QString countdown;
        TagInfoTick::Colour colour;
        bool due;
    };
    // Type 6 moves up to hours and days and colours its text, while type 2 stays in minutes (7200
    // s is "120 mins") and keeps the default colour. With 20 s left, type 6 says "< 1 min" but
    // type 2 shows seconds, 23 rather than 20.
    const Case cases[] = {
        {6, 600, "( 10 mins )", TagInfoTick::Colour::Blue, false},
        {6, 20, "( < 1 min )", TagInfoTick::Colour::Blue, false},
        {6, 7200, "( 2 Hours )", TagInfoTick::Colour::Blue, false},
        {6, 2 * 86400, "( 2 Days )", TagInfoTick::Colour::Blue, false},
        {6, 0, "", TagInfoTick::Colour::Red, true},
        {2, 20, "( 23 Sec(s) )", TagInfoTick::Colour::Default, false},
        {2, 7200, "( 120 mins )", TagInfoTick::Colour::Default, false},
        {2, -5, "", TagInfoTick::Colour::Default, true},
    };
    for (const Case& c : cases) {
        TagSetup t = s;
        t.logger_type = c.type;
        const double d = c.type == 2 ? 0.0 : delay;
        // Type 2 has no start delay, so its first reading falls one 300 s interval after the
        // start.
        const double next = c.type == 2 ? s.Start_DateTime + 300.0 / 86400.0 : due;
        const TagInfoTick tick = tagInfoTick(t, d, next - c.secondsBefore / 86400.0);
        EXPECT_EQ(tick.countdown, c.countdown) << c.type << " " << c.secondsBefore;
        EXPECT_EQ(tick.colour, c.colour) << c.type << " " << c.secondsBefore;
        EXPECT_EQ(tick.due, c.due);
        if (c.due) {
            EXPECT_EQ(tick.nextReading, QStringLiteral("Reading Due"));
        }
    }
}

TEST(TagInfoDialog, ShowsTheSetupAndCountsDown)
{
    // Ten minutes after the 9:00 start. Declared before the dialog, so it is also destroyed after
    // it.
    test::FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 10, 0)));
    TagInfoInputs in = inputsFor(6, "Logger Contains No Readings");
    in.setup.Delay_Start_Period = 600;
    TagInfoDialog dialog(in);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tag Information."));
    EXPECT_EQ(dialog.label("lblTitle_Serial_Number")->text(), QStringLiteral("Serial Number:"));
    EXPECT_EQ(dialog.label("lblSerial_Number")->text(), QStringLiteral("QS-104711"));
    EXPECT_EQ(dialog.label("lblDelayed_Start")->text(), QStringLiteral("0 Hours 11 mins"));
    EXPECT_EQ(dialog.label("lblINFO")->text(), QStringLiteral("Logger Contains No Readings"));
    EXPECT_TRUE(dialog.countdownRunning());
    // Closing stays blocked until the first tick has run.
    EXPECT_FALSE(dialog.closeButton()->isEnabled());
    dialog.tick();
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
    // Due at 9:16:00: six minutes to go.
    EXPECT_EQ(dialog.label("lblNext_Reading_CountDown")->text(), QStringLiteral("( 6 mins )"));
    // Milliseconds: seven minutes takes the clock to 9:17, one minute past due.
    clock.advance(7 * 60 * 1000);
    dialog.tick();
    EXPECT_EQ(dialog.label("lblNext_Reading")->text(), QStringLiteral("Reading Due"));
    EXPECT_TRUE(dialog.label("lblNext_Reading_CountDown")->text().isEmpty());
    dialog.resize(540, 420);
    // The picture is written only on request, so ordinary runs leave no file behind.
    if (qEnvironmentVariableIsSet("KALVIX_SCREENSHOTS"))
        dialog.grab().save(QStringLiteral("/tmp/frmTag_Info.png"));
}
