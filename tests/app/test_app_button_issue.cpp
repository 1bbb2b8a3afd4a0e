// The issue dialog of a button logger as a user reaches it with the 1-Wire reader chosen: what it
// shows of the button on the adapter, what its Issue programs into the button, in every interface
// language, its levels as the button will hold them, and the one-time owner manifest.
#include "app/button_wiring.h"
#include "platform/clock.h"
#include "platform/profile/ini_file.h"
#include "serial/issue/owner_manifest_rules.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/ui/issue_tag_window.h"
#include "serial/ui/owner_manifest_window.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "tagloggers/button/button_issue.h"
#include "tagloggers/history/device_history.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace kalvix {
namespace {

using test::ButtonSimulator;
using test::ButtonWiring;
using test::SummaryAnswer;

using test::pump;

TEST_F(ButtonWiring, IssueDialogShowsTheButtonsSettings)
{
    test::AppProgram p;
    m_type = 19;
    m_prepare = [](ButtonSimulator& sim) {
        onewire::MissionSettings s = sim.missionSettings();
        s.sampleRateSeconds = 600;
        s.rolloverEnabled = true;
        s.temperatureAlarmHigh = 25.5f;
        s.temperatureAlarmLow = -3;
        s.humidityAlarmHigh = 75;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(20);
        sim.state().calibration.temperatureOffset = 1.0f;
    };
    onewire::resetProgramLogger();
    appConfig().Temperature_Scale = 1;
    Do_Main_Action(4);
    auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(w->lblManuf_Serial_No->text(), m_sim->state().serial);
    EXPECT_EQ(w->cboUnitType4SensorType->currentData().toInt(), 19);
    EXPECT_TRUE(w->optMemoryMode[1]->isChecked());
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("77.9"));
    EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("26.6"));
    EXPECT_EQ(w->txtHigh_Hum_Alarm_Point->text(), QStringLiteral("75"));
    EXPECT_TRUE(w->chkEnableHumidityChannel->isChecked());
    EXPECT_TRUE(w->cmbSample_Rate->currentData().toString().trimmed().endsWith(QLatin1String("*600")));
    EXPECT_EQ(w->txtManifest_Text[0]->text(), QStringLiteral("Cold store 4"));
    EXPECT_EQ(w->txtOwner_Manifest->text(), QStringLiteral("Not Set"));
    // An offset of 1 degree C is 1.8 degrees F (a difference, not a temperature).
    EXPECT_EQ(w->lblCurrentTemperatureOffset->text(), QStringLiteral("1.8"));
    EXPECT_TRUE(w->optUserCal[1]->isChecked());
    w->close();
    pump();
}

// The main window's Issue with the 1-Wire reader: the dialog's settings reach the button, the
// device history tells of the issue, and a different button on the adapter fails the issue.
TEST_F(ButtonWiring, IssueFromTheDialogProgramsTheButton)
{
    test::FakeClock clock;
    test::AppProgram p;
    auto* w = issueDialogOfAButton();
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    w->txtHigh_Alarm_Point->setText(QStringLiteral("40"));
    w->txtLow_Alarm_Point->setText(QStringLiteral("20"));
    w->optMemoryMode[0]->setChecked(true);
    w->txtManifest_Text[0]->setText(QStringLiteral("Line 1"));
    m_prompts.answer(PromptResult::No);   // no owner manifest
    {
        SummaryAnswer ok;
        w->cmdIssue_Tag_Click();
    }
    pump();
    EXPECT_TRUE(m_prompts.messageTexts().contains(resText(563))) << m_prompts.messageTexts().join('|').toStdString();
    const test::ButtonSimState& s = m_sim->state();
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.missionSamples, 0);
    EXPECT_FALSE(s.settings.rolloverEnabled);
    EXPECT_FLOAT_EQ(s.settings.temperatureAlarmHigh, 40);
    EXPECT_FLOAT_EQ(s.settings.temperatureAlarmLow, 20);
    EXPECT_EQ(s.pages[4].trimmed(), QByteArray("Line 1"));
    const QString history = history::RMA_Model_Folder(10) + history::RMA_File_Name(s.serial, 10);
    EXPECT_EQ(Read_Ini_String(history, QStringLiteral("LAST_UPDATE"), QStringLiteral("TYPE")), QStringLiteral("ISSUE"));
    EXPECT_EQ(Read_Ini_String(history, QStringLiteral("ISSUE_HISTORY1"), QStringLiteral("MEM_MODE")), QStringLiteral("0"));
    EXPECT_TRUE(Logger_Collection().isEmpty());

    // Another button laid on the adapter after the read: nothing is written to it.
    onewire::resetProgramLogger();
    Do_Main_Action(4);
    w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    ASSERT_NE(w, nullptr);
    m_sim->state().serial = QStringLiteral("7A000000ABCDEF41");
    m_sim->state().running = true;
    {
        SummaryAnswer ok;
        w->cmdIssue_Tag_Click();
    }
    pump();
    // The failure says why: another logger than the one read lies on the adapter.
    EXPECT_TRUE(m_prompts.messageTexts().contains(resText(564) + QStringLiteral("\n\n") + resText(1425)))
        << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(m_sim->state().running);
}

// Delayed Start › Select Time/Date: the day picked and the time typed stay when Enter is
// pressed (Enter confirms; it never resets the start), and the issue then says when the button
// starts logging instead of that it logs.
TEST_F(ButtonWiring, EnterKeepsTheChosenStartAndTheIssueSaysWhenLoggingStarts)
{
    test::FakeClock clock;   // 14 Dec 2026 10:00
    test::AppProgram p;
    auto* w = issueDialogOfAButton();
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    w->optDelay_Start_Click(0);
    ASSERT_TRUE(w->cmdShow_Calander->isEnabled());

    const QDateTime chosen(QDate(2026, 12, 16), QTime(9, 0, 0));
    bool closedByEnter = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* calendar = qobject_cast<serial::CalendarWindow*>(top);
            if (!calendar || !calendar->isVisible())
                continue;
            calendar->timer1Tick();   // Close comes live after its first second
            calendar->MonthView1->setSelectedDate(chosen.date());
            calendar->txtTime->setText(chosen.time().toString(QStringLiteral("HH:mm:ss")));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(calendar->txtTime, &enter);
            closedByEnter = !calendar->isVisible();
            if (!closedByEnter)
                calendar->reject();
        }
    });
    w->cmdShow_Calander->click();
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(serial::issuedialog::parseDelayStartText(w->Delay_Start_DateTime_String), chosen)
        << w->Delay_Start_DateTime_String.toStdString();

    m_prompts.answer(PromptResult::No);   // no owner manifest
    {
        SummaryAnswer ok;
        w->cmdIssue_Tag_Click();
    }
    pump();
    const QString expected =
        QStringLiteral("Logger issued. It waits and starts logging at ") + Display_Date_Time_Text(chosen, DateForm::Entry) + u'.';
    EXPECT_TRUE(m_prompts.messageTexts().contains(expected)) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(m_prompts.messageTexts().contains(resText(563)));
    EXPECT_NEAR(m_sim->state().settings.startDelayMinutes, appClock().now().secsTo(chosen) / 60.0, 2.0);
}

// The issue dialog in each interface language: its blink and bleep choices, its frames and its
// calibration tab speak the language, times are written as the language's locale writes them
// (24 hours; the system here names no locale of its own), and every tab caption is shown whole
// (none behind scroll arrows, however long the language makes it).
TEST_F(ButtonWiring, IssueDialogSpeaksEachInterfaceLanguageAndShowsEveryTabWhole)
{
    struct Case {
        int language;
        const char* off;
        const char* sixSeconds;
        const char* alarmFrame;
        const char* calibrationTab;
        const char* startTime;
    };
    const Case cases[] = {
        {kLanguageEnglish, "OFF", "6 Sec", "Alarm Settings", "Calibration", "14:05"},
        {kLanguageDutch, "UIT", "6 s", "Alarminstellingen", "Kalibratie", "14:05"},
        {kLanguageFrench, "ARRÊT", "6 s", "Paramètres d'alarme", "Étalonnage", "14:05"},
        {kLanguageGerman, "AUS", "6 Sek.", "Alarmeinstellungen", "Kalibrierung", "14:05"},
        {kLanguagePortuguese, "DESLIGADO", "6 s", "Definições de alarme", "Calibração", "14:05"},
    };
    test::FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 5, 9)));
    m_type = 22;
    m_prepare = [](ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(20);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        test::AppProgram p;
        auto* w = openIssueDialog();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(w->optBLEEP_RATE[0]->text(), QString::fromUtf8(c.off));
        EXPECT_EQ(w->optBLEEP_RATE[1]->text(), QString::fromUtf8(c.sixSeconds));
        EXPECT_EQ(w->optLED_FLASH[2]->text(), QString::fromUtf8(c.sixSeconds));
        auto* alarms = w->findChild<QGroupBox*>(QStringLiteral("fraAlarm_Settings"));
        ASSERT_NE(alarms, nullptr);
        EXPECT_EQ(alarms->title(), QString::fromUtf8(c.alarmFrame));
        EXPECT_EQ(w->tabSettings->tabText(6), QString::fromUtf8(c.calibrationTab));
        // The clock runs on while the dialog reads: the hour and minute are what counts.
        EXPECT_TRUE(w->lblRead_Start_Time->text().startsWith(QString::fromUtf8(c.startTime).left(5)))
            << w->lblRead_Start_Time->text().toStdString();
        EXPECT_FALSE(w->lblRead_Start_Time->text().contains(QLatin1String("PM")));
        pump();
        QTabBar* bar = w->tabSettings->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i)) {
                EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
                EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                    << bar->tabText(i).toStdString();
            }
        w->close();
        pump();
    }
    useLanguage(kLanguageEnglish);
}

// The issue dialog takes back what it filled in itself, in every interface language: its
// alarm limits and the calibration tab's values are written in the language's decimal
// character and read in it, so the button is issued with them unchanged and its calibration
// is not rewritten. Its dates and numbers are those of the language too.
TEST_F(ButtonWiring, IssueTakesTheValuesItFilledInInEachLanguage)
{
    struct Case {
        int language;
        QChar decimal;
        const char* startDate;   // the General and Delayed Start tabs alike
    };
    const Case cases[] = {
        {kLanguageEnglish, u'.', "14 Dec 2026"},
        {kLanguageDutch, u',', "14-12-2026"},
        {kLanguageFrench, u',', "14/12/2026"},
        {kLanguageGerman, u',', "14.12.2026"},
        {kLanguagePortuguese, u',', "14/12/2026"},
    };
    // Run again as on a desktop with a language (test_app_desktop_locale.cpp): that desktop it is.
    if (const QString desktop = qEnvironmentVariable("KALVIX_TEST_DESKTOP"); !desktop.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), desktop.section(u'.', 0, 0));
    }
    test::FakeClock clock;   // 14 Dec 2026 10:00
    m_type = 19;
    m_prepare = [](ButtonSimulator& sim) {
        onewire::MissionSettings s = sim.missionSettings();
        s.temperatureAlarmHigh = 30;
        s.temperatureAlarmLow = 2;
        s.humidityAlarmHigh = 80.5f;
        s.humidityAlarmLow = 10;
        s.humidityLogging = true;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(20);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        test::AppProgram p;
        auto* w = openIssueDialog();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const auto dec = [&c](const char* number) { return QString::fromLatin1(number).replace(u'.', c.decimal); };
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), dec("30.0"));
        EXPECT_EQ(w->txtLow_Alarm_Point->text(), dec("2.0"));
        EXPECT_EQ(w->txtHigh_Hum_Alarm_Point->text(), dec("80.5"));
        EXPECT_EQ(w->lblCurrentTemperatureOffset->text(), dec("0.25"));
        EXPECT_EQ(w->lblCurrentRHOffset->text(), dec("-1.5"));
        EXPECT_EQ(w->lblCurrentRHGain->text(), dec("1.02"));
        EXPECT_TRUE(w->optSampleRes[1]->text().contains(dec("0.063"))) << w->optSampleRes[1]->text().toStdString();
        EXPECT_FALSE(w->optSampleRes[1]->text().contains(QLatin1String("  "))) << w->optSampleRes[1]->text().toStdString();
        EXPECT_TRUE(w->lblLog_Length->text().startsWith(dec("28.44"))) << w->lblLog_Length->text().toStdString();
        // One date form in the dialog: the start on the General tab and the clock on the Delayed
        // Start tab, no English month in another language.
        w->tick();
        EXPECT_EQ(w->lblRead_Start_Date->text(), QString::fromLatin1(c.startDate));
        EXPECT_TRUE(w->picTime_Now->text().startsWith(QString::fromLatin1(c.startDate))) << w->picTime_Now->text().toStdString();

        const qsizetype said = m_prompts.messageTexts().size();
        m_prompts.answer(PromptResult::No);   // no owner manifest
        {
            SummaryAnswer ok;
            w->cmdIssue_Tag_Click();
        }
        pump();
        const QStringList shown = m_prompts.messageTexts().mid(said);
        EXPECT_TRUE(shown.contains(resText(563))) << shown.join('|').toStdString();
        const test::ButtonSimState& s = m_sim->state();
        EXPECT_TRUE(s.running);
        EXPECT_FLOAT_EQ(s.settings.temperatureAlarmHigh, 30);
        EXPECT_FLOAT_EQ(s.settings.temperatureAlarmLow, 2);
        EXPECT_FLOAT_EQ(s.settings.humidityAlarmHigh, 80.5f);
        EXPECT_FLOAT_EQ(s.settings.humidityAlarmLow, 10);
        EXPECT_FLOAT_EQ(s.calibration.temperatureOffset, 0.25f);
        EXPECT_FLOAT_EQ(s.calibration.humidityOffset, -1.5f);
        EXPECT_FLOAT_EQ(s.calibration.humidityGain, 1.02f);
        EXPECT_FLOAT_EQ(s.calibration.temperatureGain, 1.0f);
    }
    useLanguage(kLanguageEnglish);
}

// Levels typed at a quarter degree and issued straight away (the boxes never left) reopen as the
// button holds them, at its half degrees ("28,5", never "28,2"), its humidity levels with every
// digit, and the dialog issued again unchanged gives the button the very same levels.
TEST_F(ButtonWiring, TheIssueDialogReopensTheLevelsTheButtonHolds)
{
    const struct {
        int language;
        int scale;
        const char* high;
        const char* low;
        const char* humidityHigh;
        const char* heldHigh;   // as the dialog reopens them
        const char* heldLow;
    } cases[] = {
        {kLanguageGerman, kScaleCelsius, "28,25", "-2,75", "80,125", "28,5", "-3,0"},
        {kLanguageFrench, kScaleFahrenheit, "82,85", "27,05", "79,5", "83,3", "26,6"},
        {kLanguageEnglish, kScaleCelsius, "28.25", "-2.75", "80.125", "28.5", "-3.0"},
    };
    test::FakeClock clock;
    m_type = 19;
    m_prepare = [](ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(20);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        useLanguage(c.language);
        appConfig().Temperature_Scale = c.scale;
        test::AppProgram p;
        auto* w = openIssueDialog();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        w->txtHigh_Alarm_Point->setText(QString::fromUtf8(c.high));
        w->txtLow_Alarm_Point->setText(QString::fromUtf8(c.low));
        w->txtHigh_Hum_Alarm_Point->setText(QString::fromUtf8(c.humidityHigh));
        issueFromDialog(w);
        const onewire::MissionSettings issued = m_sim->state().settings;
        ASSERT_TRUE(m_sim->state().running) << m_prompts.messageTexts().join('|').toStdString();

        // Reopened on the same button: what it holds.
        w = reopenIssueDialog();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QString::fromUtf8(c.heldHigh));
        EXPECT_EQ(w->txtLow_Alarm_Point->text(), QString::fromUtf8(c.heldLow));
        EXPECT_EQ(w->txtHigh_Hum_Alarm_Point->text(), QString::fromUtf8(c.humidityHigh));
        issueFromDialog(w);
        const onewire::MissionSettings again = m_sim->state().settings;
        EXPECT_EQ(again.temperatureAlarmHigh, issued.temperatureAlarmHigh);
        EXPECT_EQ(again.temperatureAlarmLow, issued.temperatureAlarmLow);
        EXPECT_EQ(again.humidityAlarmHigh, issued.humidityAlarmHigh);
        EXPECT_EQ(again.humidityAlarmLow, issued.humidityAlarmLow);
        EXPECT_EQ(issued.temperatureAlarmHigh, 28.5f);
        EXPECT_EQ(issued.temperatureAlarmLow, -3.0f);
    }
    useLanguage(kLanguageEnglish);
    appConfig().Temperature_Scale = kScaleCelsius;
}

// A button's manifest pages as it holds them (erased, a NUL between words): the issue dialog shows
// them as every window does, and an issue leaves each user manifest page the user left alone as
// the button holds it; a line typed over is written.
TEST_F(ButtonWiring, TheIssueDialogShowsTheManifestPagesAsEveryWindowAndTheIssueKeepsWhatTheUserLeft)
{
    const QByteArray erased(32, char(0xFF));
    const auto page = [](const char* bytes, int size) { return QByteArray(bytes, size).leftJustified(32, ' '); };
    const struct {
        const char* what;
        QByteArray owner, line1, line2;           // pages 3, 4 and 5
        QString ownerBox, box1, box2;             // what the dialog shows
        std::optional<QString> typed1;
        QByteArray line1After;
    } cases[] = {
        {"erased, left alone", erased, erased, erased, QStringLiteral("Not Set"), {}, {}, std::nullopt, erased},
        {"erased, the first line typed", QByteArray(32, '\0'), erased, erased, QStringLiteral("Not Set"), {}, {},
         QStringLiteral("Line 1"), button::buttonPageBytes(QStringLiteral("Line 1"))},
        {"a NUL between words, left alone", page("Kestraven\0QA", 12), page("Vaccines\0Shelf 4", 16), page("Pump\0\0" "3", 7),
         QStringLiteral("Kestraven QA"), QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3"), std::nullopt,
         page("Vaccines\0Shelf 4", 16)},
    };
    m_type = 22;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_prepare = [&c](ButtonSimulator& sim) {
            sim.state().pages[3] = c.owner;
            sim.state().pages[4] = c.line1;
            sim.state().pages[5] = c.line2;
            sim.startMissionAt(46000.25, sim.missionSettings());
            sim.takeSamples(20);
        };
        test::AppProgram p;
        auto* w = openIssueDialog();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(w->txtOwner_Manifest->text().toStdString(), c.ownerBox.toStdString());
        EXPECT_EQ(w->txtManifest_Text[0]->text().toStdString(), c.box1.toStdString());
        EXPECT_EQ(w->txtManifest_Text[1]->text().toStdString(), c.box2.toStdString());
        if (c.typed1)
            w->txtManifest_Text[0]->setText(*c.typed1);
        issueFromDialog(w);
        ASSERT_TRUE(m_sim->state().running) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(m_sim->state().pages[4], c.line1After);
        EXPECT_EQ(m_sim->state().pages[5], c.line2);
    }
}

// Leaving a level box: it shows the level the button will hold (its half degrees, in the shown
// scale and the language's number form), the button is issued exactly that, the dialog reopens
// with it, and an unchanged issue gives the button the same bytes. Without a button on the
// adapter the box keeps what was typed.
TEST_F(ButtonWiring, ALevelBoxLeftShowsTheLevelTheButtonWillHold)
{
    // Typed at a quarter degree (a level between two the button holds) within every type's range.
    const struct {
        int type;
        const char *high, *low;           // typed in degrees C
        const char *highF, *lowF;         // the same levels typed in degrees F
        float heldHigh, heldLow;          // degrees C
        const char *shownHigh, *shownLow; // the box left, in degrees C
        const char *shownHighF, *shownLowF;
    } types[] = {
        {11, "28.25", "-2.75", "82.85", "27.05", 28.5f, -3.0f, "28.5", "-3.0", "83.3", "26.6"},
        {12, "28.25", "-2.75", "82.85", "27.05", 28.5f, -3.0f, "28.5", "-3.0", "83.3", "26.6"},
        {13, "28.25", "2.75", "82.85", "36.95", 28.5f, 3.0f, "28.5", "3.0", "83.3", "37.4"},
        {19, "28.25", "-2.75", "82.85", "27.05", 28.5f, -3.0f, "28.5", "-3.0", "83.3", "26.6"},
        {22, "28.2", "20.75", "82.76", "69.35", 28.0f, 21.0f, "28.0", "21.0", "82.4", "69.8"},
        {23, "28.25", "20.75", "82.85", "69.35", 28.5f, 21.0f, "28.5", "21.0", "83.3", "69.8"},
    };
    // Each type in both scales and both languages, each pairing of the two for half of the types.
    const struct {
        int scale;
        int language;
        QChar decimal;
    } forms[] = {{kScaleCelsius, kLanguageEnglish, u'.'},
                 {kScaleCelsius, kLanguageGerman, u','},
                 {kScaleFahrenheit, kLanguageEnglish, u'.'},
                 {kScaleFahrenheit, kLanguageGerman, u','}};
    test::FakeClock clock;
    m_prepare = [](ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(20);
    };
    const auto bytes = [](float v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
    test::AppProgram p;
    // The read's pauses let the windows repaint between its steps: nothing needs them here.
    button::buttonSeams().pause = [](int) { QCoreApplication::processEvents(); };
    for (size_t i = 0; i < std::size(types); ++i) {
        const auto& t = types[i];
        for (const size_t k : {i % 4, 3 - i % 4}) {
            const auto& l = forms[k];
            const bool f = l.scale == kScaleFahrenheit;
            const auto form = [&l](const char* text) { return QString::fromLatin1(text).replace(u'.', l.decimal); };
            const QString high = form(f ? t.highF : t.high), low = form(f ? t.lowF : t.low);
            SCOPED_TRACE(QStringLiteral("type %1, %2 / %3").arg(t.type).arg(high, low).toStdString());
            useLanguage(l.language);
            appConfig().Temperature_Scale = l.scale;
            m_type = t.type;
            auto* w = openIssueDialog();
            ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
            const qsizetype said = m_prompts.messages().size();
            w->txtHigh_Alarm_Point->setText(high);
            EXPECT_TRUE(w->txtHigh_Alarm_Point_Validate());
            w->txtLow_Alarm_Point->setText(low);
            EXPECT_TRUE(w->txtLow_Alarm_Point_Validate());
            EXPECT_EQ(m_prompts.messages().size(), said) << m_prompts.messageTexts().join('|').toStdString();
            const QString shownHigh = form(f ? t.shownHighF : t.shownHigh);
            const QString shownLow = form(f ? t.shownLowF : t.shownLow);
            EXPECT_EQ(w->txtHigh_Alarm_Point->text(), shownHigh);
            EXPECT_EQ(w->txtLow_Alarm_Point->text(), shownLow);

            issueFromDialog(w);
            const onewire::MissionSettings issued = m_sim->state().settings;
            ASSERT_TRUE(m_sim->state().running) << m_prompts.messageTexts().join('|').toStdString();
            EXPECT_EQ(issued.temperatureAlarmHigh, t.heldHigh);
            EXPECT_EQ(issued.temperatureAlarmLow, t.heldLow);

            // Reopened: the same levels in the same form (one decimal at least: "28,0").
            w = reopenIssueDialog();
            ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
            EXPECT_EQ(w->txtHigh_Alarm_Point->text(), shownHigh);
            EXPECT_EQ(w->txtLow_Alarm_Point->text(), shownLow);
            issueFromDialog(w);
            EXPECT_EQ(bytes(m_sim->state().settings.temperatureAlarmHigh), bytes(issued.temperatureAlarmHigh));
            EXPECT_EQ(bytes(m_sim->state().settings.temperatureAlarmLow), bytes(issued.temperatureAlarmLow));
        }
    }

    // The button taken off the adapter after the read: nobody can tell what it would hold.
    useLanguage(kLanguageGerman);
    appConfig().Temperature_Scale = kScaleCelsius;
    m_type = 12;
    auto* w = openIssueDialog();
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    m_sim->state().buttonPresent = false;
    w->txtHigh_Alarm_Point->setText(QStringLiteral("28,25"));
    EXPECT_TRUE(w->txtHigh_Alarm_Point_Validate());
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("28,25"));
    w->close();
    pump();
    useLanguage(kLanguageEnglish);
}

// A first issue of a button whose one-time owner manifest page is blank, the user saying Yes to
// giving one: leaving the window by Escape or by its close box, whatever was typed, is Continue
// with nothing typed. The question confirms the very text the page then gets, "Not Set" in the
// interface language; No to it keeps the window open.
TEST_F(ButtonWiring, AnOwnerManifestLeftEmptyIsConfirmedAsThePageGetsIt)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        useLanguage(kLanguageGerman);
        test::AppProgram p;
        auto* w = issueDialogOfAButton();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const QString notSet = resText(212).trimmed();
        ASSERT_EQ(notSet, QStringLiteral("Nicht festgelegt"));
        const qsizetype said = m_prompts.messageTexts().size();
        m_prompts.answer(PromptResult::Yes);   // an owner manifest, please
        m_prompts.answer(PromptResult::No);    // not confirmed: back to the window
        m_prompts.answer(PromptResult::Yes);   // confirmed
        bool stayed = false, left = false;
        // The window, once the issue has found the page blank and shows it.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            serial::OwnerManifestWindow* owner = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* o = qobject_cast<serial::OwnerManifestWindow*>(top); o && o->isVisible())
                    owner = o;
            if (!owner)
                return;
            watch.stop();
            owner->textBox()->setText(QStringLiteral("Typed, then left"));
            const auto leave = [&] {
                if (escape)
                    QTest::keyClick(owner, Qt::Key_Escape);
                else
                    owner->close();
            };
            leave();
            stayed = owner->isVisible();
            leave();
            left = !owner->isVisible();
        });
        watch.start(10);
        {
            SummaryAnswer ok;
            w->cmdIssue_Tag_Click();
        }
        watch.stop();
        pump();
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(left);
        const QString confirmation = serial::ownerManifestConfirmText(notSet);
        EXPECT_EQ(m_prompts.messageTexts().mid(said).count(confirmation), 2) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(QString::fromLatin1(m_sim->state().pages[3]).trimmed(), notSet);
        EXPECT_TRUE(m_sim->state().running);
        useLanguage(kLanguageEnglish);
    }
}

} // namespace
} // namespace kalvix
