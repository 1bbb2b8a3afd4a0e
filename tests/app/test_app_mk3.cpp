// Mk3 tags as the program reaches them: on the QM46x reader's port, found by the serial read's
// probe, read, shown and saved; issued from the issue window's refresh.
#include "app/app_program.h"
#include "app/mk3_program.h"
#include "app/connect_subsystems.h"
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/multi_open.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/chart/plot_model.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/download_refusals.h"
#include "shell/options/system_info.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"
#include "platform/secrets/pass_code_store.h"
#include "platform/mk3tag/mk3_frames.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/mk3/mk3_issue.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <QApplication>
#include <QCoreApplication>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace kalvix {
namespace {

using test::pump;

// Saves the download the graph shows, closes the graph and opens the saved file again: the file,
// or nothing when the save did not leave exactly one data file in the folder or it would not open.
QString saveShownGraphAndOpenItAgain(const QDir& folder)
{
    Do_Main_Action(2);
    pump();
    const QStringList files = folder.entryList({QStringLiteral("*.SDB")}, QDir::Files);
    if (files.size() != 1)
        return {};
    graphs::NewGraphWindow::instance()->parentWidget()->close();
    pump();
    Release_Logger_Collections();
    const QString file = folder.filePath(files.first());
    return multichannel::Open_Selected_dB(file, 1) ? file : QString();
}

class AppMk3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        appConfig().Show_Table = false;
        appConfig().Ask_Log_Descriptor = false;
        appConfig().Logger_File_Path = root.path();
        appConfig().Reader_Family = 1;
        appConfig().Serial_Port_Name = sim.host().portName();
    }
    void TearDown() override
    {
        pump();
        Release_Logger_Collections();
    }

    test::FakeClock clock;
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    test::InProcessMk3Tag sim{21};
};

TEST_F(AppMk3, ReadFindsTheTagOnTheSerialReaderShowsAndSavesItsDownload)
{
    test::Mk3Program p(sim);
    sim.model().preloadMission(150, 600);
    shellHooks().openCommPort();
    ASSERT_TRUE(p.reader.portOpen());

    Do_Main_Action(3);
    pump();
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    ASSERT_EQ(Logger_Collection().count(), 1);
    const auto& ds = std::get<QM46xMk3TagClass>(Logger_Collection().item(1));
    EXPECT_EQ(ds.Serial_No, QStringLiteral("461456"));
    EXPECT_EQ(ds.Log_Params->Readings, 150);
    // The tag let go of the device and the serial reader has it again, switched off.
    EXPECT_FALSE(sim.tag().portOpen());
    EXPECT_TRUE(p.reader.portOpen());
    EXPECT_EQ(p.window.statusPanel(2)->text(), QStringLiteral("L"));
    // Its reader log now names this reader.
    EXPECT_EQ(sim.model().state().readerLog.size(), 1);

    Do_Main_Action(2);   // Save File
    pump();
    const QStringList files = QDir(root.path()).entryList({QStringLiteral("*.SDB")}, QDir::Files);
    EXPECT_EQ(files, QStringList{QStringLiteral("V5_QM461T_MK3_461456.SDB")}) << prompts.messageTexts().join(" | ").toStdString();

    EXPECT_FALSE(deviceVersionSources().mk3Driver().isEmpty());
}

// Both Mk3 types read at the type's capacity save and open again whole; a tag counting one
// reading past it (its own log size allows that) is refused at the read with the reason, and
// nothing is saved.
TEST_F(AppMk3, EachTypeSavesAndReopensAtItsCapacityAndRefusesOnePast)
{
    for (int type : {20, 21}) {
        const int capacity = loggerTypeInfo(type)->maxStoredReadings;
        for (const bool onePast : {false, true}) {
            SCOPED_TRACE(type * 10 + int(onePast));
            test::InProcessMk3Tag tag(type);
            appConfig().Serial_Port_Name = tag.host().portName();
            test::Mk3Program p(tag);
            tag.model().state().config.Log_Size = onePast ? 30000 : capacity;
            tag.model().preloadMission(capacity + (onePast ? 1 : 0), 60);
            shellHooks().openCommPort();
            Do_Main_Action(3);
            pump();
            const QString refusal = readingsBeyondMemoryText(type, capacity + 1, capacity);
            const QDir folder(root.path());
            if (onePast) {
                EXPECT_TRUE(prompts.messageTexts().contains(refusal)) << prompts.messageTexts().join(" | ").toStdString();
                EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
                EXPECT_TRUE(Logger_Collection().isEmpty());
                Do_Main_Action(2);
                pump();
                EXPECT_TRUE(folder.entryList({QStringLiteral("*.SDB")}, QDir::Files).isEmpty());
                continue;
            }
            ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join(" | ").toStdString();
            ASSERT_EQ(std::get<QM46xMk3TagClass>(Logger_Collection().item(1)).Log_Params->Readings, capacity);
            const QString file = saveShownGraphAndOpenItAgain(folder);
            ASSERT_FALSE(file.isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
            EXPECT_EQ(Trace_Data().back().XData.size(), capacity);
            Release_Logger_Collections();
            QFile::remove(file);
        }
    }
}

// A tag whose clock says 2071 gives readings a data file cannot hold: the read refuses them in
// words that name the time, shows no graph, and Save File stores nothing.
TEST_F(AppMk3, ATagClockBeyondTheDataFileIsRefusedAtTheRead)
{
    sim.model().setClock([] { return QDateTime(QDate(2071, 3, 1), QTime(12, 0)); });
    sim.model().preloadMission(150, 600);
    test::Mk3Program p(sim);
    shellHooks().openCommPort();
    Do_Main_Action(3);
    pump();
    const QString refusal =
        timeBeyondFileText(sim.model().state().firstSampleTime, firstStorableSampleTime(), lastStorableSampleTime());
    EXPECT_TRUE(prompts.messageTexts().contains(refusal)) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(Logger_Collection().isEmpty());
    Do_Main_Action(2);
    pump();
    EXPECT_TRUE(QDir(root.path()).entryList({QStringLiteral("*.SDB")}, QDir::Files).isEmpty());
}

// The Alarm item of the Mk3 graph (one trace): with levels set it draws them; a tag issued
// without alarms has none to draw, and the item is disabled and says why instead of doing nothing.
TEST_F(AppMk3, AlarmLevelsOfTheGraphAreDrawnOrTheItemSaysWhyNot)
{
    struct Case {
        qint16 highDelay;
        bool enabled;
    };
    for (const Case& c : {Case{0, false}, Case{2, true}}) {
        SCOPED_TRACE(c.highDelay);
        test::Mk3Program p(sim);
        sim.model().preloadMission(150, 600);
        sim.model().state().config.Alarm_High = 22;
        sim.model().state().config.Alarm_Low = 18;
        sim.model().state().config.High_Delay = c.highDelay;
        sim.model().state().config.Low_Delay = c.highDelay;
        shellHooks().openCommPort();
        Do_Main_Action(3);
        pump();
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        QToolButton* alarm = w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Alarm));
        ASSERT_NE(alarm, nullptr);
        EXPECT_EQ(alarm->isEnabled(), c.enabled);
        EXPECT_EQ(alarm->toolTip().isEmpty(), c.enabled) << alarm->toolTip().toStdString();
        auto levels = [w] {
            QList<double> shown;
            const chart::PlotModel& plot = w->document().plot();
            for (int i = 0; i < chart::PlotModel::kHorizontalLines; ++i)
                if (plot.horizontalLinesShown && plot.horizontalLine(i).used)
                    shown.append(plot.horizontalLine(i).value);
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        if (c.enabled) {
            // Whichever state the load left, one or two clicks show the two levels.
            if (levels().isEmpty())
                alarm->click();
            pump();
            EXPECT_EQ(levels(), (QList<double>{18.0, 22.0}));
            alarm->click();
            pump();
            EXPECT_TRUE(levels().isEmpty());
        } else {
            EXPECT_TRUE(levels().isEmpty());
        }
        w->parentWidget()->close();
        pump();
        Release_Logger_Collections();
    }
}

// The fewest readings a graph takes, for a tag: one waiting for its delayed start, or holding one
// reading, is told as waiting, with when its first (next) reading is due, and nothing is kept;
// one of two readings is shown, saved and opens again whole.
TEST_F(AppMk3, ATagWithFewerThanTwoReadingsIsToldAsWaitingAndTwoAreKept)
{
    const double second = 1.0 / 86400.0;
    struct Case {
        const char* what;
        int readings;   // -1: issued with a delay of an hour, no reading yet
    } cases[] = {{"delayed start ahead", -1}, {"one reading", 1}, {"two readings", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::InProcessMk3Tag tag(21);
        appConfig().Serial_Port_Name = tag.host().portName();
        test::Mk3Program p(tag);
        tag.model().preloadMission(std::max(c.readings, 1), 600);
        test::Mk3SimState& state = tag.model().state();
        const double now = tag.model().now();
        if (c.readings < 0) {
            state.start.Issue_Time = now;
            state.start.Delay_Secs = 3600;
            state.firstSampleTime = now + 3600 * second;
        }
        shellHooks().openCommPort();
        Do_Main_Action(3);
        pump();
        const QDir folder(root.path());
        QLabel* outcome = p.window.statusPanel(4);
        if (c.readings < 2) {
            const QString told = c.readings < 0 ? waitingForStartText(now + 3600 * second)
                                                : tooFewReadingsText(state.firstSampleTime + 600 * second);
            ASSERT_FALSE(prompts.messages().isEmpty());
            EXPECT_EQ(prompts.messages().last().text, told);
            EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Information);
            EXPECT_EQ(outcome->toolTip(), resText(1850).arg(told));
            EXPECT_TRUE(outcome->styleSheet().isEmpty());
            EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
            Do_Main_Action(2);
            pump();
            EXPECT_TRUE(folder.entryList({QStringLiteral("*.SDB")}, QDir::Files).isEmpty());
            continue;
        }
        ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(outcome->toolTip(), resText(1791));
        ASSERT_FALSE(saveShownGraphAndOpenItAgain(folder).isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(Trace_Data().back().XData.size(), 2);
        Release_Logger_Collections();
    }
}

TEST_F(AppMk3, ReadOfAStoppedTagSaysSoAndShowsNoGraph)
{
    test::Mk3Program p(sim);
    shellHooks().openCommPort();
    Do_Main_Action(3);
    pump();
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Information);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(p.reader.portOpen());
}

TEST_F(AppMk3, ATagThatCannotBeReadForTheIssueIsReportedAndTheReaderGetsItsPortBack)
{
    test::Mk3Program p(sim);
    shellHooks().openCommPort();
    sim.model().faults().failCodes[quint8(mk3tag::Command::Calibration)] = mk3tag::BadCalibration;
    Do_Main_Action(4);
    pump();
    EXPECT_EQ(Find_Loaded_Form(QStringLiteral("frmIssueQM46xMk3Tag")), nullptr);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssue_Tag")));
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Tag message time out.")))
        << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_FALSE(sim.tag().portOpen());
    EXPECT_TRUE(p.reader.portOpen());
}

TEST_F(AppMk3, SwitchingTheReaderOffKeepsTheTagPowered)
{
    test::Mk3Program p(sim);
    ASSERT_TRUE(sim.tag().openPort());
    sim.tag().setLinePower(false);
    p.reader.Switch_Reader_Off(1);
    EXPECT_TRUE(sim.tag().linePower());
    sim.tag().closePort();
}

using test::acceptSummarySoon;

mk3::Mk3IssueWindow* issueWindow()
{
    return qobject_cast<mk3::Mk3IssueWindow*>(Find_Loaded_Form(QStringLiteral("frmIssueQM46xMk3Tag")));
}

// The issue window in the interface language, opened as a user opens it: Issue on the reader's
// port, where the refresh finds the tag.
mk3::Mk3IssueWindow* openIssueWindowIn(int language)
{
    appConfig().Language_Offset = language;
    setCurrentLanguageOffset(language);
    shellHooks().openCommPort();
    Do_Main_Action(4);
    pump();
    return issueWindow();
}

// The Mk3 issue window shows every tab caption whole in each interface language.
TEST_F(AppMk3, IssueWindowShowsEveryTabWholeInEachLanguage)
{
    Install_Language_Files();
    for (int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        test::Mk3Program p(sim);
        mk3::Mk3IssueWindow* w = openIssueWindowIn(language);
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        QTabBar* bar = w->tabSettings->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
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

// The summary's text as it shows; its Cancel then leaves the tag as it was.
void readSummarySoon(QString* text)
{
    QTimer::singleShot(0, [text] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIssue_Summary") && w->isVisible()) {
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("Label1")))
                    *text = label->text();
                if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cmdCancel")))
                    return cancel->click();
            }
        readSummarySoon(text);
    });
}

// The Mk3 issue window and its summary write dates, times and numbers as the interface
// language writes them: one date form on every tab, a 24-hour time, the language's decimal
// character in the boxes (and read back from them), the language's grouping of the log size. A
// tag without a calibration date is not called overdue.
TEST_F(AppMk3, IssueWindowWritesDatesAndNumbersInEachLanguage)
{
    Install_Language_Files();
    appConfig().Cal_Interval = 12;
    sim.model().state().calibration.Cal_Date = 0;   // no calibration date known
    struct Case {
        int language;
        const char* date;
        const char* readings;
        QChar decimal;
    };
    const Case cases[] = {
        {kLanguageEnglish, "14 Dec 2026", "24,576", u'.'},
        {kLanguageDutch, "14-12-2026", "24.576", u','},
        {kLanguageFrench, "14/12/2026", "24\u202f576", u','},
        {kLanguageGerman, "14.12.2026", "24.576", u','},
        {kLanguagePortuguese, "14/12/2026", "24\u00a0576", u','},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        test::Mk3Program p(sim);
        mk3::Mk3IssueWindow* w = openIssueWindowIn(c.language);
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_TRUE(w->lblCalibrationDue->isHidden());
        EXPECT_NE(w->cmbFactory_Info->findText(resText(245) + resText(212)), -1);
        w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(600));
        w->periodicUpdate();
        EXPECT_EQ(w->lblRead_Start_Date->text(), QString::fromLatin1(c.date));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^10:0\\d:\\d\\d$")).match(w->lblRead_Start_Time->text()).hasMatch())
            << w->lblRead_Start_Time->text().toStdString();
        EXPECT_TRUE(w->picTime_Now->text().startsWith(QString::fromLatin1(c.date))) << w->picTime_Now->text().toStdString();
        EXPECT_FALSE(w->lblLog_Length->text().contains(QLatin1String("  "))) << w->lblLog_Length->text().toStdString();

        const QString typed = QStringLiteral("30") + c.decimal + u'5';
        w->txtHigh_Alarm_Point->setText(typed);
        w->alarmTyped(true);
        EXPECT_TRUE(w->alarmLeft(true));
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), typed);

        QString summary;
        readSummarySoon(&summary);
        w->issueClicked();
        pump();
        EXPECT_TRUE(summary.contains(QString::fromUtf8(c.readings))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(resText(1421) + u'.')) << summary.toStdString();
        EXPECT_EQ(sim.model().state().loggingState, 0);   // cancelled: nothing issued
        if (QWidget* left = issueWindow())
            left->close();
        pump();
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST_F(AppMk3, IssueFromTheIssueWindowAndIssueAgainAfterARestart)
{
    const QString key = mk3::tagPassCodeKey(QStringLiteral("461456"));
    {
        test::Mk3Program p(sim);
        shellHooks().openCommPort();
        Do_Main_Action(4);   // Issue: the refresh finds the tag and the Mk3 dialog takes over
        pump();
        mk3::Mk3IssueWindow* w = issueWindow();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssue_Tag")));
        EXPECT_FALSE(sim.tag().portOpen());
        EXPECT_TRUE(p.reader.portOpen());
        EXPECT_EQ(w->cmbSample_Rate->currentText(), QStringLiteral("Disabled"));   // a new tag is stopped
        w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(600));
        w->txtHigh_Alarm_Point->setText(QStringLiteral("30"));
        w->alarmTyped(true);
        EXPECT_TRUE(w->alarmLeft(true));
        EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("-40"));

        prompts.answerInput(QStringLiteral("24680"));   // the first pass-code
        prompts.answer(PromptResult::No);               // no owner manifest
        acceptSummarySoon();
        w->issueClicked();
        pump();
        EXPECT_EQ(sim.model().state().loggingState, 1) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(sim.model().state().config.Rate_Secs, 600);
        EXPECT_EQ(sim.model().state().config.High_Delay, 1);
        EXPECT_EQ(sim.model().state().passCode, 24680);
        EXPECT_EQ(secrets::passCodeStore().read(key).value, QStringLiteral("24680"));
        EXPECT_EQ(issueWindow(), nullptr);
        EXPECT_FALSE(sim.tag().portOpen());
        EXPECT_TRUE(p.reader.portOpen());
        EXPECT_TRUE(p.window.toolbarButton(4)->isEnabled());
    }
    // A new session: the pass-code comes from the store, nobody is asked.
    {
        test::Mk3Program p(sim);
        shellHooks().openCommPort();
        const qsizetype inputs = prompts.inputs().size();
        Do_Main_Action(4);
        pump();
        mk3::Mk3IssueWindow* w = issueWindow();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(w->cmbSample_Rate->currentData().toInt(), 600);   // the tag's own rate
        EXPECT_EQ(w->cmbHigh_Alarm_Period->currentIndex(), 1);
        w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(60));
        acceptSummarySoon();
        w->issueClicked();
        pump();
        EXPECT_EQ(prompts.inputs().size(), inputs);
        EXPECT_EQ(sim.model().state().config.Rate_Secs, 60);
        EXPECT_EQ(sim.model().state().loggingState, 1);
    }
    secrets::passCodeStore().remove(key);
    secrets::passCodeStore().remove(secrets::DeviceSecret::Mk3TagPassCode);
}

// The pass-codes a test may have left in the store: none is known at the start.
void forgetPassCodes()
{
    secrets::passCodeStore().remove(mk3::tagPassCodeKey(QStringLiteral("461456")));
    secrets::passCodeStore().remove(secrets::DeviceSecret::Mk3TagPassCode);
}

// The tag number set at Issue is kept by the tag and comes back, with the alarms, when Issue is
// opened again: an issue that never touches it writes back the same number, not 0.
TEST_F(AppMk3, TheTagNumberSetAtIssueComesBackWhenIssueIsOpenedAgain)
{
    forgetPassCodes();
    test::Mk3Program p(sim);
    sim.model().preloadMission(150, 600);   // issued elsewhere with the pass-code 4711
    shellHooks().openCommPort();
    Do_Main_Action(4);
    pump();
    mk3::Mk3IssueWindow* w = issueWindow();
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
    // The manifest lines take what the tag holds and say so.
    EXPECT_EQ(w->txtQM461_Manifest[0]->maxLength(), 64);
    EXPECT_EQ(w->txtQM461_Manifest[0]->toolTip(), QStringLiteral("At most 64 characters."));
    prompts.answerInput(QStringLiteral("4242"));
    prompts.answer(PromptResult::Yes);   // the number is correct
    w->tagNumberClicked();
    ASSERT_EQ(w->lblCustomer_Tag->text(), QStringLiteral("4242"));
    w->txtHigh_Alarm_Point->setText(QStringLiteral("8"));
    w->alarmTyped(true);
    EXPECT_TRUE(w->alarmLeft(true));
    w->txtLow_Alarm_Point->setText(QStringLiteral("2"));
    EXPECT_TRUE(w->alarmLeft(false));
    prompts.answerInput(QStringLiteral("4711"));
    acceptSummarySoon();
    w->issueClicked();
    pump();
    ASSERT_EQ(issueWindow(), nullptr) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(sim.model().state().config.Tag_Number, 4242);

    Do_Main_Action(4);
    pump();
    w = issueWindow();
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(w->lblCustomer_Tag->text(), QStringLiteral("4242"));
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("8.0"));   // to the tag's one decimal
    EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("2.0"));
    // Issued again untouched: the tag keeps its number.
    acceptSummarySoon();
    w->issueClicked();
    pump();
    EXPECT_EQ(sim.model().state().config.Tag_Number, 4242);
    EXPECT_EQ(sim.model().state().loggingState, 1);
    forgetPassCodes();
}

// A wrong pass-code is said once and asked again, up to three codes; the dialog keeps every
// setting meanwhile and after the third refusal, and the right code then issues the tag.
TEST_F(AppMk3, AWrongPassCodeIsAskedAgainAndTheDialogKeepsItsSettings)
{
    forgetPassCodes();
    test::Mk3Program p(sim);
    sim.model().preloadMission(150, 600);   // pass-code 4711
    shellHooks().openCommPort();
    Do_Main_Action(4);
    pump();
    mk3::Mk3IssueWindow* w = issueWindow();
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
    w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(60));

    // Three wrong codes: the tag is left logging as it was, the dialog stays as the user left it.
    for (const char* code : {"1111", "2222", "3333"})
        prompts.answerInput(QString::fromLatin1(code));
    acceptSummarySoon();
    w->issueClicked();
    pump();
    ASSERT_EQ(issueWindow(), w) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->cmdIssue_Tag[0]->isEnabled());
    EXPECT_EQ(w->cmbSample_Rate->currentData().toInt(), 60);
    ASSERT_EQ(prompts.inputs().size(), 3);
    EXPECT_TRUE(prompts.inputs()[1].prompt.startsWith(QStringLiteral("The pass-code is not valid.")))
        << prompts.inputs()[1].prompt.toStdString();
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Passcode Incorrect."));
    EXPECT_EQ(sim.model().state().loggingState, 1);
    EXPECT_EQ(sim.model().state().config.Rate_Secs, 600);

    // A wrong code, then the right one: issued with the settings kept, the code kept for next time.
    prompts.answerInput(QStringLiteral("1234"));
    prompts.answerInput(QStringLiteral("4711"));
    acceptSummarySoon();
    w->issueClicked();
    pump();
    EXPECT_EQ(issueWindow(), nullptr);
    EXPECT_EQ(sim.model().state().config.Rate_Secs, 60) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(sim.model().state().loggingState, 1);
    const QString kept = secrets::passCodeStore().read(mk3::tagPassCodeKey(QStringLiteral("461456"))).value;
    EXPECT_EQ(kept, QStringLiteral("4711"));
    forgetPassCodes();
}

// Letters in an alarm box are no number, and the refusal says so instead of calling them out of
// range; nothing reaches the tag.
TEST_F(AppMk3, LettersInAnAlarmBoxAreRefusedAsNoNumber)
{
    test::Mk3Program p(sim);
    sim.model().preloadMission(150, 600);
    shellHooks().openCommPort();
    Do_Main_Action(4);
    pump();
    mk3::Mk3IssueWindow* w = issueWindow();
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
    w->txtHigh_Alarm_Point->setText(QStringLiteral("8"));
    w->txtLow_Alarm_Point->setText(QStringLiteral("two"));
    sim.model().clearCommandsSeen();
    w->issueClicked();
    pump();
    ASSERT_FALSE(prompts.messages().isEmpty());
    const QString said = prompts.messageTexts().last();
    EXPECT_TRUE(said.contains(QStringLiteral("\"two\""))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("The value must be a number."))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("outside logger operating range"))) << said.toStdString();
    EXPECT_EQ(issueWindow(), w);
    EXPECT_TRUE(sim.model().commandsSeen().isEmpty());
}

} // namespace
} // namespace kalvix
