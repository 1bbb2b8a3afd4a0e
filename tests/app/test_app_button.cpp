// Button loggers as a user reaches them: the Read command with the 1-Wire reader chosen finds
// the adapter, downloads the button (the simulator stands on the adapter), shows the download
// on the multi-channel graph, and Save File stores it so that it reopens with the same data.
#include "app/button_read_wiring.h"
#include "app/connect_subsystems.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "serial/ui/issue_tag_window.h"
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/temp_data_root.h"
#include "tagloggers/button/button_seams.h"
#include "tagloggers/history/device_history.h"
#include "platform/profile/ini_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace kalvix {
namespace {

using test::ButtonSimulator;

using Program = test::AppProgram;

using test::pump;

class ButtonWiring : public test::ButtonReadWiring {};

TEST_F(ButtonWiring, ReadShowsEveryButtonTypeAndSaveFileStoresIt)
{
    for (int type : {11, 12, 13, 19, 22, 23}) {
        SCOPED_TRACE(type);
        Program p;
        m_type = type;
        m_prepare = [](ButtonSimulator& sim) {
            onewire::MissionSettings s = sim.missionSettings();
            s.sampleRateSeconds = 300;
            sim.startMissionAt(46000.25, s);
            sim.takeSamples(120);
        };
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        ASSERT_EQ(Logger_Collection().count(), 1);
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        EXPECT_EQ(ds.logger_type, type);
        EXPECT_EQ(ds.Log_Params->Readings, 120);
        const QVector<double> times = w->document().xData();
        const QVector<float> temps = w->document().yData(0);
        QList<QVector<float>> shown;
        for (int subset = 0; subset < (type == 19 ? 4 : 1); ++subset)
            shown.append(w->document().yData(subset));
        if (type == 19) {
            ASSERT_EQ(shown[3].size(), 120);
        }
        ASSERT_EQ(times.size(), 120);
        EXPECT_FLOAT_EQ(temps[7], m_sim->storedTemperatures()[7]);

        // Save File, then the stored record opens again with the same readings.
        const QString path = multichannel::multiDataFilePath(folder(), type, ds.TypeString, ds.Serial_No);
        QFile::remove(path);
        const qsizetype said = m_prompts.messageTexts().size();
        Do_Main_Action(2);
        ASSERT_TRUE(QFile::exists(path)) << m_prompts.messageTexts().join('|').toStdString();
        // The user is told, as for a serial or Mk3 download, and where it went.
        ASSERT_EQ(m_prompts.messageTexts().size(), said + 1);
        EXPECT_EQ(m_prompts.messageTexts().last().trimmed(), QStringLiteral("Data Saved\n\n") + QDir::toNativeSeparators(path));
        w->parentWidget()->close();
        pump();
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        auto* reopened = graphs::NewGraphWindow::instance();
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(reopened->document().xData().size(), 120);
        for (int i = 0; i < 120; i += 17)
            EXPECT_NEAR(reopened->document().xData()[i], times[i], 0.5 / 86400.0);
        EXPECT_EQ(reopened->document().yData(0), temps);
        // Every channel the graph shows comes back as it was downloaded.
        const int channels = type == 19 ? 4 : 1;
        for (int subset = 1; subset < channels; ++subset)
            EXPECT_EQ(reopened->document().yData(subset), shown[subset]) << subset;
        reopened->parentWidget()->close();
        pump();
    }
}

TEST_F(ButtonWiring, AdapterProblemsStopTheReadWithTheirMessage)
{
    Program p;
    m_prepare = [](ButtonSimulator& sim) { sim.state().setUpStatus = onewire::setup::NotConnected; };
    onewire::resetProgramLogger();
    Do_Main_Action(3);
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Interface not connected"));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRead_Tag")));
    EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);

    appConfig().OneWire_Port = 99;
    Do_Main_Action(3);
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Communication port not set."));

    // A button that fails its download says why, and nothing is kept.
    appConfig().OneWire_Port = 0;
    m_prepare = [](ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(50);
        sim.faults().failLogReads = 3;
    };
    onewire::resetProgramLogger();
    Do_Main_Action(3);
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Error obtaining logged data"));
    EXPECT_TRUE(Logger_Collection().isEmpty());
    EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
}

TEST_F(ButtonWiring, AMissionTooShortToShowIsSaidSo)
{
    Program p;
    m_prepare = [](ButtonSimulator& sim) {
        onewire::MissionSettings s = sim.missionSettings();
        s.sampleRateSeconds = 2;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(5);
    };
    onewire::resetProgramLogger();
    Do_Main_Action(3);
    EXPECT_EQ(m_prompts.messages().last().text,
              Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("TOO_FEW_READINGS")));
    EXPECT_EQ(m_prompts.messages().last().icon, PromptIcon::Exclamation);
    EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRead_Tag")));
}

TEST_F(ButtonWiring, IssueDialogShowsTheButtonsSettings)
{
    Program p;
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

// Answers the issue summary with OK as soon as it shows.
class SummaryAnswer {
public:
    SummaryAnswer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<serial::IssueSummaryWindow*>(w); s && s->isVisible())
                    s->cmdOk_Click();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

// The main window's Issue with the 1-Wire reader: the dialog's settings reach the button, the
// device history tells of the issue, and a different button on the adapter fails the issue.
TEST_F(ButtonWiring, IssueFromTheDialogProgramsTheButton)
{
    test::FakeClock clock;
    Program p;
    m_type = 22;
    m_prepare = [](ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(20);
    };
    onewire::resetProgramLogger();
    Do_Main_Action(4);
    auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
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
    EXPECT_TRUE(m_prompts.messageTexts().contains(resText(564))) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(m_sim->state().running);
}

// The issue dialog in each interface language: its blink and bleep choices, its frames and its
// calibration tab speak the language, times count 24 hours outside English, and every tab
// caption is shown whole (none behind scroll arrows, however long the language makes it).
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
        {kLanguageEnglish, "OFF", "6 Sec", "Alarm Settings", "Calibration", "2:05:"},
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
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        Program p;
        onewire::resetProgramLogger();
        Do_Main_Action(4);
        auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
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
        EXPECT_EQ(w->lblRead_Start_Time->text().endsWith(QLatin1String(" PM")), c.language == kLanguageEnglish);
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
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST_F(ButtonWiring, SwitchingTheReaderOffEndsTheSession)
{
    Program p;
    onewire::resetProgramLogger();
    onewire::programLogger();
    p.reader.Switch_Reader_Off(11);
    EXPECT_EQ(m_sim->sessionsClosed(), 1);
}

} // namespace
} // namespace kalvix
