/*
 * Exercises the logic behind the tag issue dialog through plain calls on data sets, forms and
 * typed texts; no test builds a dialog object. Together the tests follow one tag through the
 * dialog: a read fills the form, timing and typed values are corrected, the form is checked before
 * the issue, and a summary or failure message is worded. The wording depends on a language setting
 * shared by the whole process. The tests that change it therefore install the language files under
 * a temporary data root first and select English again when they are done.
 */
#include "serial/byte_arrays.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/temp_data_root.h"
#include "tagloggers/mk3/mk3_error_texts.h"
#include "tagloggers/mk3/mk3_form_texts.h"
#include "tagloggers/mk3/mk3_issue_dialog.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

// A fixed clock, handed to the functions as an argument, keeps the expected delays and calibration
// ages the same on whatever day the tests run.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0));

TEST(Mk3IssueDialog, RateListsAndTheRateAReadSelects)
{
    // Entry i of this list holds i + 1 minutes at the places checked: entry 0 is 1 minute, entry 9
    // is 10. The last entry holds 0 seconds, which stands for Disabled.
    const QList<RateItem> qm460 = rateItems(20);
    ASSERT_EQ(qm460.size(), 256);
    EXPECT_EQ(qm460[0].text, QStringLiteral("1 min"));
    EXPECT_EQ(qm460[9].seconds, 600);
    EXPECT_EQ(qm460[9].text, QStringLiteral("10 mins"));
    EXPECT_EQ(qm460.last().seconds, 0);
    const QList<RateItem> qm461 = rateItems(21);
    // The size is written as its parts: one entry of 30 seconds, 59 of minutes, 23 of hours and
    // Disabled. The hours therefore begin at index 1 + 59 = 60, and 23 hours sits at 60 + 22 = 82.
    ASSERT_EQ(qm461.size(), 1 + 59 + 23 + 1);
    EXPECT_EQ(qm461[0].text, QStringLiteral("30 Sec(s)"));
    EXPECT_EQ(qm461[60].text, QStringLiteral("1 Hour"));
    EXPECT_EQ(qm461[82].seconds, 23 * 3600);

    EXPECT_EQ(initialRateIndex(qm460, 0, 600), 255);   // stopped: Disabled
    EXPECT_EQ(initialRateIndex(qm460, 1, 600), 9);
    // No entry holds 610 seconds. The next slower one, 11 minutes at index 10, is taken although
    // 10 minutes is nearer.
    EXPECT_EQ(initialRateIndex(qm460, 1, 610), 10);
    EXPECT_EQ(initialRateIndex(qm461, 2, 30), 0);
    // 90000 seconds are 25 hours, longer than the 23 hours the list ends with before Disabled, so
    // no entry fits and the index is -1. It must not be used to index the list.
    EXPECT_EQ(initialRateIndex(qm461, 1, 90000), -1);
}

// One data set serves the whole test and is edited between the fills. Later expectations rest on
// the earlier edits and on fields left as they were, so the order of the blocks matters.
TEST(Mk3IssueDialog, FillFromARead)
{
    QM46xMk3TagClass ds;
    ds.logger_type = 21;
    ds.Serial_No = QStringLiteral("461456");
    ds.SystemState = 1;
    ds.LEDblinkRate = 600;
    ds.PassCodeSet = false;
    // The padding puts the second word at position 64. Both manifest fields are later expected
    // without any of these spaces.
    ds.UserManifestText = QStringLiteral("left") + QString(60, QLatin1Char(' ')) + QStringLiteral("right");
    ds.OwnerManifestText = QStringLiteral("Owner");
    Generic_TempRHClass ch;
    ch.Alarm_Time = 0;
    ch.Alarm_Time2 = 5;
    ch.Alarm_Hi = 25;
    ch.Alarm_Lo = 5;
    ch.Trigger_Hi = 20;
    ch.Trigger_Lo = -1.25f;
    ds.Temp_Channel = ch;
    // The sample rate comes in as an argument (30 seconds, index 0 in the list for type 21), apart
    // from LEDblinkRate, which selects the LED option. The flag set to true asks for degrees
    // Fahrenheit.
    Mk3DialogFill f = fillFromDataSet(ds, 30, 0, true, kNow.date());
    EXPECT_EQ(f.rateIndex, 0);
    EXPECT_EQ(f.form.ledOption, 4);
    EXPECT_TRUE(f.ledEnabled);
    EXPECT_EQ(f.form.highAlarmText, QStringLiteral("77.0"));   // degrees F, to the tag's one decimal
    EXPECT_EQ(f.form.highDelayIndex, 1);                     // a zero delay beside a set one becomes 1
    EXPECT_EQ(f.form.lowDelayIndex, 5);
    EXPECT_EQ(f.form.levelLowText, QStringLiteral("29.8"));   // -1.25 C is 29.75 F: to one decimal, halves to even
    EXPECT_EQ(f.ownerText, QStringLiteral("Not Set"));      // never issued: nothing of the tag's manifests
    EXPECT_TRUE(f.form.manifest0.isEmpty());
    EXPECT_FALSE(f.calibration.visible);
    EXPECT_EQ(f.form.logSizeText, QStringLiteral("24576"));

    ds.PassCodeSet = true;
    ds.logger_type = 20;
    // Both delays are now zero. Alarm_Hi still holds 25, yet the high setpoint is expected to read
    // Not Set: a setpoint without a delay is no alarm.
    ds.Temp_Channel->Alarm_Time2 = 0;
    f = fillFromDataSet(ds, 600, 12, false, kNow.date());
    EXPECT_EQ(f.form.manifest0, QStringLiteral("left"));
    EXPECT_EQ(f.form.manifest1, QStringLiteral("right"));
    EXPECT_EQ(f.ownerText, QStringLiteral("Owner"));
    EXPECT_EQ(f.form.highAlarmText, QStringLiteral("Not Set"));
    EXPECT_EQ(f.form.highDelayIndex, 0);
    EXPECT_FALSE(f.delayListsEnabled);
    EXPECT_FALSE(f.ledEnabled);
    // LEDblinkRate is still 600, which gave option 4 for type 21. For type 20 the LED choice is
    // disabled and falls back to option 0.
    EXPECT_EQ(f.form.ledOption, 0);
    EXPECT_EQ(f.form.logSizeText, QStringLiteral("2048"));
    EXPECT_EQ(f.rateIndex, 9);
    // A calibration date of 0 is none known: not overdue, as for every other logger family.
    EXPECT_FALSE(f.calibration.visible);
    EXPECT_TRUE(f.factoryInfo.contains(QStringLiteral("Calibration Date: Not Set"))) << f.factoryInfo.join('|').toStdString();
    ds.Date_Of_Calibration = oledate::fromDateTime(QDateTime(kNow.date().addYears(-2), QTime(0, 0)));
    f = fillFromDataSet(ds, 600, 12, false, kNow.date());
    EXPECT_TRUE(f.calibration.visible);
    EXPECT_EQ(f.calibration.background, QColor(255, 150, 150));   // two years ago: overdue
    // Due in some months, or in a few days: the field holds the days, without a sentence's stop.
    for (int monthsAgo : {6, 11}) {
        // With a calibration lasting a year, these ages leave roughly six months and one month.
        // The pattern is anchored at both ends, so a full stop or any further word in the caption
        // fails.
        ds.Date_Of_Calibration = oledate::fromDateTime(QDateTime(kNow.date().addMonths(-monthsAgo), QTime(0, 0)));
        f = fillFromDataSet(ds, 600, 12, false, kNow.date());
        EXPECT_TRUE(f.calibration.visible);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ days$")).match(f.calibration.caption).hasMatch())
            << f.calibration.caption.toStdString();
    }
}

// Covers the recalculation of the timing part of the form: the log size is brought into the tag's
// range, a delayed start that is too near is moved, and a level start that cannot go with the
// delay is flagged.
TEST(Mk3IssueDialog, PeriodicUpdateByTable)
{
    struct Case {
        const char* name;
        int type;
        qint32 rate;
        QString logSize;
        bool trigger, delayed, level;
        int delayMinutes;        // -1: none set
        QString expectLogSize;
        int expectDelayMinutes;  // -1: none
        bool uncheckLevel;
    };
    // Log sizes outside 100 to 24576 go to the nearer end, and text goes to 24576. In the last row
    // a delay of 30 minutes stays although a sample takes 60, so the least delay is not the sample
    // interval; instead the level start is to be unchecked.
    const Case cases[] = {
        {"QM460T always 2048", 20, 600, "5000", false, false, false, -1, "2048", -1, false},
        {"log size 99", 21, 600, "99", false, false, false, -1, "100", -1, false},
        {"log size 24577", 21, 600, "24577", false, false, false, -1, "24576", -1, false},
        {"log size text", 21, 600, "abc", false, false, false, -1, "24576", -1, false},
        {"delay pushed to ten minutes", 21, 600, "1000", true, true, false, 5, "1000", 10, false},
        {"delay kept", 21, 600, "1000", true, true, false, 30, "1000", 30, false},
        {"delay shorter than a sample", 21, 3600, "1000", true, true, true, 30, "1000", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimingInput in;
        in.loggerType = c.type;
        in.rateSecs = c.rate;
        in.logSizeText = c.logSize;
        in.triggerStart = c.trigger;
        in.delayedStart = c.delayed;
        in.levelStart = c.level;
        // Rows with -1 leave the start time unset, so the function also runs without one.
        if (c.delayMinutes >= 0)
            in.delayedStartAt = kNow.addSecs(c.delayMinutes * 60);
        // The corrected log size is written back into the input, which is why the next check reads
        // it from there and not from the returned labels.
        const TimingLabels l = periodicUpdate(in, kNow);
        EXPECT_EQ(in.logSizeText, c.expectLogSize);
        if (c.expectDelayMinutes >= 0) {
            // ASSERT and not EXPECT, because the next line dereferences the value and must not run
            // when there is none.
            ASSERT_TRUE(l.delayedStart);
            EXPECT_EQ(kNow.secsTo(*l.delayedStart), c.expectDelayMinutes * 60);
        }
        EXPECT_EQ(l.uncheckLevelStart, c.uncheckLevel);
        EXPECT_FALSE(l.endDate.isEmpty());
        EXPECT_FALSE(l.length.startsWith(QLatin1Char('-'))) << l.length.toStdString();
    }
    // A rate of 0 means Disabled and has to be reported as such, since no end date or length can
    // be worked out from it.
    TimingInput disabled;
    disabled.rateSecs = 0;
    EXPECT_TRUE(periodicUpdate(disabled, kNow).disabledRate);
}

TEST(Mk3IssueDialog, TypedValuesByTable)
{
    struct Size {
        const char* answer;
        LogSizeAnswer result;
    };
    // Both ends of the range, 100 and 24576, are accepted. 1e3 is refused as not numeric although
    // a floating-point parser would read it as 1000.
    for (const Size& s : {Size{"100", LogSizeAnswer::Ok}, Size{"24576", LogSizeAnswer::Ok}, Size{"99", LogSizeAnswer::OutOfRange},
                          Size{"24577", LogSizeAnswer::OutOfRange}, Size{"", LogSizeAnswer::NotNumeric},
                          Size{"1e3", LogSizeAnswer::NotNumeric}})
        EXPECT_EQ(checkLogSize(QString::fromLatin1(s.answer), nullptr), s.result) << s.answer;

    QString number;
    // Eleven digits are not an error: the number is cut to its first nine and the answer is still
    // Ok. Blanks alone count as empty, and a sign or letter makes the number invalid.
    EXPECT_EQ(checkTagNumber(QStringLiteral("12345678901"), &number), TagNumberAnswer::Ok);
    EXPECT_EQ(number, QStringLiteral("123456789"));
    EXPECT_EQ(checkTagNumber(QStringLiteral(" "), &number), TagNumberAnswer::Empty);
    EXPECT_EQ(checkTagNumber(QStringLiteral("12a"), &number), TagNumberAnswer::Invalid);
    EXPECT_EQ(checkTagNumber(QStringLiteral("-5"), &number), TagNumberAnswer::Invalid);

    // One row is one alarm box losing the focus. A refusal covers text that is no number as well
    // as a value out of range; a wrong order of the two setpoints is handled differently, by a
    // message and a reset of the box being left.
    struct Leave {
        const char* name;
        bool high;
        const char* highText;
        const char* lowText;
        bool fahrenheit;
        bool refused, disable;  // refused: a text that is no number, said in words
        const char* other;     // "" none
        const char* reset;     // "" none
    };
    // Defaults are the ends of the tag's range, -40 to 60 in Celsius. In Fahrenheit the upper one
    // is 60 * 1.8 + 32 = 140, while -40 is the same in both. So a high box reset after 20 against
    // 20 gets 60, and a low box with 25 above 20 gets -40.
    const Leave leaves[] = {
        {"both not set", true, "Not Set", "Not Set", false, false, true, "", ""},
        {"text in one box", true, "abc", "10", false, true, false, "", ""},
        {"other box gets its default", true, "30", "Not Set", false, false, false, "-40", ""},
        {"high default in F", false, "Not Set", "10", true, false, false, "140", ""},
        {"equal is refused", true, "20", "20", false, false, false, "", "60"},
        {"low above high", false, "20", "25", false, false, false, "", "-40"},
        {"beyond the tag's range", true, "100000", "10", false, true, false, "", ""},
        {"below it in F", false, "140", "-40.5", true, true, false, "", ""},
        {"its ends in F", false, "140", "-40", true, false, false, "", ""},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        const AlarmLeave a = leaveAlarmBox(l.high, QLatin1String(l.highText), QLatin1String(l.lowText), l.fahrenheit);
        EXPECT_EQ(!a.refusal.isEmpty(), l.refused);
        if (l.refused) {
            // The box named, what it holds, and why.
            const QString typed = QLatin1String(l.high ? l.highText : l.lowText);
            EXPECT_TRUE(a.refusal.contains(QLatin1Char('"') + typed + QLatin1Char('"'))) << a.refusal.toStdString();
            EXPECT_TRUE(a.refusal.startsWith(l.high ? QStringLiteral("High Alarm Setpoint") : QStringLiteral("Low Alarm Setpoint")))
                << a.refusal.toStdString();
            // The range is only expected for numbers outside it; abc is refused for not being a
            // number.
            if (typed != QLatin1String("abc")) {
                EXPECT_TRUE(a.refusal.contains(l.fahrenheit ? QStringLiteral("holds -40 to 140") : QStringLiteral("holds -40 to 60")))
                    << a.refusal.toStdString();
            }
        }
        EXPECT_EQ(a.disableAlarms, l.disable);
        // An unset optional becomes an empty string here, which matches the "" that means none in
        // the table.
        EXPECT_EQ(a.otherText.value_or(QString()), QLatin1String(l.other));
        EXPECT_EQ(a.thisText.value_or(QString()), QLatin1String(l.reset));
        // A message appears exactly when the box was reset. Rows that are refused must leave it
        // empty, so the user is not told twice.
        EXPECT_EQ(a.message.isEmpty(), QLatin1String(l.reset).isEmpty());
    }
}

// Checks the last gate before a tag is issued: which tab and which box a refusal points to. Here
// tab 1 goes with the alarm setpoints and tab 2 with the start conditions.
TEST(Mk3IssueDialog, IssueChecksByTable)
{
    struct Case {
        const char* name;
        int delaySecs;          // -999: none
        const char* high;
        const char* low;
        const char* levelHigh;  // with a trigger start
        int tab;                // -2: no refusal
        Mk3Box box;             // the box that keeps its text and gets the focus
    };
    // A start 60 seconds ahead is refused and one 180 seconds ahead passes, so the start needs
    // some lead time and not merely a moment in the future. Start time refusals name no box. The
    // first row shows that Not Set is an accepted setpoint.
    const Case cases[] = {
        {"all fine", -999, "30", "Not Set", "25", -2, Mk3Box::None},
        {"start passed", -60, "30", "10", "25", 2, Mk3Box::None},
        {"start in a minute", 60, "30", "10", "25", 2, Mk3Box::None},
        {"start in three minutes", 180, "30", "10", "25", -2, Mk3Box::None},
        {"high not a number", -999, "x", "10", "25", 1, Mk3Box::HighAlarm},
        {"low not a number", -999, "30", "1,5,", "25", 1, Mk3Box::LowAlarm},
        {"start level not a number", 180, "30", "10", "2x", 2, Mk3Box::LevelHigh},
        {"high beyond the tag's range", -999, "100000", "10", "25", 1, Mk3Box::HighAlarm},
        {"low beyond it", -999, "30", "-41", "25", 1, Mk3Box::LowAlarm},
        {"start level beyond it", 180, "30", "10", "60.5", 2, Mk3Box::LevelHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mk3IssueForm f;
        f.highAlarmText = QLatin1String(c.high);
        f.lowAlarmText = QLatin1String(c.low);
        f.levelHighText = QLatin1String(c.levelHigh);
        // Held at a valid value so that a refusal on the start level can only come from the high
        // one.
        f.levelLowText = QStringLiteral("-5");
        // The marker for no delay is -999 because negative delays are real cases here: -60 is a
        // start already passed.
        if (c.delaySecs != -999) {
            f.triggerStart = f.delayedStart = true;
            f.delayedStartAt = kNow.addSecs(c.delaySecs);
        }
        const auto r = checkIssue(f, kNow);
        if (c.tab == -2) {
            EXPECT_FALSE(r.has_value());
        } else {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->tab, c.tab);
            EXPECT_EQ(r->box, c.box);
        }
    }
}

// The position in the list is the delay in samples, with 0 for Not Set, so the delay indexes of
// the form can be used as counts. An entry added or moved would shift the delays that are picked.
TEST(Mk3IssueDialog, DelayListsHoldNotSetThenTheSampleCounts)
{
    QStringList high;
    // The form texts hold entries for many controls and kinds of target, so both are compared; the
    // order in which the entries come is the order in the list.
    for (const FormText& t : mk3IssueFormTexts())
        if (t.control == QLatin1String("cmbHigh_Alarm_Period") && t.target == TextTarget::ListEntry)
            high.append(*t.text);
    ASSERT_EQ(high.size(), kDelayListSize);
    EXPECT_EQ(high[0], QStringLiteral("Not Set"));
    EXPECT_EQ(high[1], QStringLiteral("1"));
    EXPECT_EQ(high[255], QStringLiteral("255"));
}

TEST(Mk3IssueDialog, LifeButtonAndBlinkRatesSpeakTheInterfaceLanguage)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    Install_Language_Files();
    struct Case {
        int language;
        const char* life;
        const char* off;
        const char* fourSeconds;
        const char* logDuration;
        const char* logDurationTitle;   // a label with its colon, as the labels around it
        const char* calibrationDueTitle;   // the same, where English reads on into its value
    };
    const Case cases[] = {
        {kLanguageEnglish, "LIFE", "OFF", "4 Sec", "24 Weeks", "Log duration:", "Calibration due in "},
        {kLanguageGerman, "LEBENSDAUER", "AUS", "4 Sek.", "24 Wochen", ":", "Kalibrierung fällig in:"},
        {kLanguageFrench, "DURÉE DE VIE", "ARRÊT", "4 s", "24 semaines", " :", "Étalonnage prévu dans :"},
    };
    for (const Case& c : cases) {
        // The language has to be set before the form texts are fetched, as they are worded for the
        // language current at that moment.
        setCurrentLanguageOffset(c.language);
        QHash<QString, QString> shown;
        for (const FormText& t : mk3IssueFormTexts())
            if (t.text)
                shown[t.control] = *t.text;
        EXPECT_EQ(shown.value(QStringLiteral("cmdLife_QM461T")), QString::fromUtf8(c.life)) << c.language;
        // The hash keeps one text per control, the last one seen, which is enough for the buttons
        // and labels looked up here.
        EXPECT_EQ(shown.value(QStringLiteral("optLED_FLASH(0)")), QString::fromUtf8(c.off)) << c.language;
        EXPECT_EQ(shown.value(QStringLiteral("optLED_FLASH(1)")), QString::fromUtf8(c.fourSeconds)) << c.language;
        const QString durationTitle = shown.value(QStringLiteral("lblLog_Duration_Title"));
        EXPECT_TRUE(durationTitle.endsWith(QString::fromUtf8(c.logDurationTitle))) << durationTitle.toStdString();
        // The colon must come once, with at most one space before it. This catches a label whose
        // translation already ends in a colon and gets a second one.
        EXPECT_FALSE(durationTitle.endsWith(QStringLiteral("::")) || durationTitle.endsWith(QStringLiteral("  :")));
        EXPECT_EQ(shown.value(QStringLiteral("lblCalibrationDue_Title")).toStdString(), c.calibrationDueTitle);
        // The log duration of a full log at 10 minutes (24576 readings).
        EXPECT_EQ(Format_Elapsed_Time(46000.0 + 24576 * 600 / 86400.0, 46000.0), QString::fromUtf8(c.logDuration))
            << c.language;
    }
    // Language and configuration outlive the test, so both are put back for the tests that follow.
    // The checks above are all EXPECT, so a failed one does not skip this.
    setCurrentLanguageOffset(kLanguageEnglish);
    appConfig() = App_Config{};
}

TEST(Mk3IssueDialog, SummaryText)
{
    test::TempDataRoot root;
    Install_Language_Files();
    Mk3IssueForm f;
    // 3660 seconds are one hour and one minute, so a mix-up of the fields in 01:01:00 would show
    // as minutes or seconds in the wrong place.
    f.rateSecs = 3660;
    f.logSizeText = QStringLiteral("12000");
    const QString immediate = summaryText(21, f, false);
    EXPECT_TRUE(immediate.contains(QStringLiteral("QM461T has been configured to start logging immediately.")));
    // Each sentence ends with its stop: none runs into the next.
    EXPECT_TRUE(immediate.contains(QStringLiteral("You have chosen a sample rate of 01:01:00. The logger will store 12,000 readings.")))
        << immediate.toStdString();
    EXPECT_TRUE(immediate.contains(QStringLiteral("All alarms are disabled.")));
    EXPECT_FALSE(immediate.contains(QStringLiteral("..")));
    // Every line starts with its first word, in every language.
    for (int language : {kLanguageEnglish, kLanguageFrench, kLanguageGerman, kLanguageDutch, kLanguagePortuguese}) {
        setCurrentLanguageOffset(language);
        for (const QString& line : summaryText(21, f, false).split(QStringLiteral("\r\n")))
            EXPECT_FALSE(line.startsWith(QLatin1Char(' '))) << language << ": " << line.toStdString();
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    // A delay index other than 0 is what turns the alarm sentence from disabled to set; the
    // magnetic start removes the claim that logging begins immediately.
    f.highDelayIndex = 1;
    f.magneticStart = true;
    const QString onEvent = summaryText(20, f, false);
    EXPECT_FALSE(onEvent.contains(QStringLiteral("immediately")));
    // The form still asks for 12000 readings, but type 20 has a fixed log of 2048, and the summary
    // must state what the tag will really store.
    EXPECT_TRUE(onEvent.contains(QStringLiteral("2,048")));
    EXPECT_TRUE(onEvent.contains(QStringLiteral("Alarms have been set.")));
    // No rate: the tag is only stopped, and the summary says that, not a rate of 00:00:00.
    f.rateSecs = 0;
    const QString disabled = summaryText(21, f, false);
    EXPECT_TRUE(disabled.contains(QStringLiteral("You have chosen a sample rate of Disabled. Logging is disabled in this logger.")))
        << disabled.toStdString();
    for (const char* absent : {"00:00:00", "will store", "start logging", "Alarms"})
        EXPECT_FALSE(disabled.contains(QLatin1String(absent))) << absent;
}

// A refusal of the tag speaks the interface language and ends with its stop; the tag's own
// English text of the same code adds nothing to it, a text of the program's does.
TEST(Mk3IssueDialog, FailureMessagesSpeakTheInterfaceLanguage)
{
    test::TempDataRoot root;
    Install_Language_Files();
    // The Portuguese literal is split after \xB3 because a hex escape takes every hex digit that
    // follows, and the d of digo would be read as part of it.
    const struct {
        int language;
        const char* passcode;
    } cases[] = {{kLanguageEnglish, "Passcode Incorrect."}, {kLanguageFrench, "Code d'acc\xC3\xA8s incorrect."},
                 {kLanguageGerman, "Falscher Zugangscode."}, {kLanguageDutch, "Onjuiste toegangscode."},
                 {kLanguagePortuguese, "C\xC3\xB3" "digo de acesso incorreto."}};
    for (const auto& c : cases) {
        setCurrentLanguageOffset(c.language);
        // The tag's English text is tried in each of the two text arguments; neither may be
        // appended to the translated message.
        EXPECT_EQ(issueFailureMessage(mk3tag::PasscodeIncorrect, QString(), QStringLiteral("Passcode Incorrect")),
                  QString::fromUtf8(c.passcode));
        EXPECT_EQ(issueFailureMessage(mk3tag::PasscodeIncorrect, QStringLiteral("Passcode Incorrect"), QString()),
                  QString::fromUtf8(c.passcode));
        EXPECT_NE(mk3ErrorText(999), QString()) << c.language;
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    // This text says more than the code does, so it is kept and follows the message after a blank
    // line.
    EXPECT_EQ(issueFailureMessage(mk3tag::NoComms, QStringLiteral("Communication Error [Start]"), QString()),
              QStringLiteral("No comms from Tag.\n\nCommunication Error [Start]"));
    // An unknown code still gets a text, so a failure is never shown as an empty message; only Ok
    // yields an empty string.
    EXPECT_EQ(mk3ErrorText(999), QStringLiteral("Unknown Error"));
    EXPECT_EQ(mk3ErrorText(mk3tag::Ok), QString());
}

} // namespace
} // namespace kalvix::mk3
