// Button loggers as a user reaches them: the Read command with the 1-Wire reader chosen finds
// the adapter, downloads the button (the simulator stands on the adapter), shows the download
// on the multi-channel graph, and Save File stores it so that it reopens with the same data.
#include "app/button_read_wiring.h"
#include "app/connect_subsystems.h"
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/onewire/owfs_logger.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/download_refusals.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/ui/issue_tag_window.h"
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/free_port.h"
#include "support/owserver_sim/fake_owserver.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"
#include "tagloggers/button/button_issue.h"
#include "tagloggers/button/button_seams.h"
#include "output/pdf_report_file.h"
#include "tagloggers/history/device_history.h"
#include "platform/profile/ini_file.h"
#include "platform/clock.h"
#include "shell/helpers/date_texts.h"
#include "shell/ole_date.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvix {
namespace {

using test::ButtonSimulator;

using test::pump;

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

class ButtonWiring : public test::ButtonReadWiring {
protected:
    // Save File for the graph's download, then the stored record opened again: its graph, or
    // null (with the failure reported) when either step fails.
    // Issue with a QM25T-A on the adapter, in the middle of a mission: the issue dialog.
    serial::IssueTagWindow* issueDialogOfAButton()
    {
        m_type = 22;
        m_prepare = [](ButtonSimulator& sim) {
            sim.startMissionAt(46000.25, sim.missionSettings());
            sim.takeSamples(20);
        };
        return openIssueDialog();
    }
    // Issue with the button on the adapter: its issue dialog, or null.
    static serial::IssueTagWindow* openIssueDialog()
    {
        onewire::resetProgramLogger();
        Do_Main_Action(4);
        return qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    }
    // Issue from the open dialog, the owner manifest declined and the summary answered.
    void issueFromDialog(serial::IssueTagWindow* w)
    {
        m_prompts.answer(PromptResult::No);
        {
            SummaryAnswer ok;
            w->cmdIssue_Tag_Click();
        }
        pump();
    }
    // Issue again on the same button: its dialog, or null.
    static serial::IssueTagWindow* reopenIssueDialog()
    {
        Do_Main_Action(4);
        return qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    }
    // The interface language, as Options sets it.
    static void useLanguage(int language)
    {
        appConfig().Language_Offset = language;
        setCurrentLanguageOffset(language);
    }

    graphs::NewGraphWindow* saveAndReopen(graphs::NewGraphWindow* shown, const QString& path)
    {
        const qsizetype said = m_prompts.messageTexts().size();
        Do_Main_Action(2);
        if (!QFile::exists(path)) {
            ADD_FAILURE() << "not saved: " << m_prompts.messageTexts().join('|').toStdString();
            return nullptr;
        }
        // The user is told, as for a serial or Mk3 download, and where it went.
        EXPECT_EQ(m_prompts.messageTexts().size(), said + 1);
        EXPECT_EQ(m_prompts.messageTexts().last().trimmed(), QStringLiteral("Data Saved\n\n") + QDir::toNativeSeparators(path));
        shown->parentWidget()->close();
        pump();
        EXPECT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        return graphs::NewGraphWindow::instance();
    }
};

TEST_F(ButtonWiring, ReadShowsEveryButtonTypeAndSaveFileStoresIt)
{
    for (int type : {11, 12, 13, 19, 22, 23}) {
        SCOPED_TRACE(type);
        test::AppProgram p;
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
        auto* reopened = saveAndReopen(w, path);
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

// A button whose calibration date reads 0 (always so through OWFS, which cannot read that
// record) has no known calibration: it is not overdue, and the graph says the date is not set.
TEST_F(ButtonWiring, AnUnknownCalibrationDateIsNotOverdue)
{
    const double today = std::floor(oledate::fromDateTime(appClock().now()));
    struct Case {
        const char* name;
        double calibrated;   // 0: the page reads as zeros
        bool overdue;
    };
    const Case cases[] = {
        {"unknown", 0, false},
        {"recent", today - 10, false},
        {"two years ago", today - 800, true},
    };
    appConfig().Cal_Interval = 12;
    QStringList beyondTheButton;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.calibrated != 0 && !oledate::toLoggerSeconds(c.calibrated)) {
            beyondTheButton << QLatin1String(c.name);
            continue;
        }
        test::AppProgram p;
        m_prepare = [&c](ButtonSimulator& sim) {
            sim.state().pages[2] = c.calibrated == 0 ? QByteArray(32, '\0') : test::buttonDatePage(c.calibrated);
            sim.startMissionAt(46000.25, sim.missionSettings());
            sim.takeSamples(60);
        };
        onewire::resetProgramLogger();
        const qsizetype before = m_prompts.messages().size();
        Do_Main_Action(3);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const QStringList shown = m_prompts.messageTexts().mid(before);
        const bool boxShown = std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.startsWith(resText(1457)); });
        EXPECT_EQ(boxShown, c.overdue) << shown.join('|').toStdString();

        const auto& rows = w->document().treeRows();
        const auto row = std::find_if(rows.begin(), rows.end(), [](const graphs::TreeRow& r) { return r.key == "DATEOFCAL"; });
        ASSERT_NE(row, rows.end());
        const QString expected = c.calibrated == 0 ? resText(212) : Local_Date_Text(c.calibrated, false);
        EXPECT_EQ(row->columns[0], Language_Text("GRAPH_TREE", "DATE_OF_CALIBRATION") + ' ' + expected);
        w->parentWidget()->close();
        pump();
    }
    if (!beyondTheButton.isEmpty())
        GTEST_SKIP() << "a button's date record ends on 5 Feb 2036, before the calibration date of: "
                     << beyondTheButton.join(QStringLiteral(", ")).toStdString();
}

// Every button type read at its memory's capacity saves and opens again whole; one reading
// past it is refused at the read with the reason, before anything can be saved.
TEST_F(ButtonWiring, EachTypeSavesAndReopensAtItsCapacityAndRefusesOnePast)
{
    for (int type : {11, 12, 13, 19, 22, 23}) {
        const int capacity = loggerTypeInfo(type)->maxStoredReadings;
        for (const bool onePast : {true, false}) {
            SCOPED_TRACE(type * 10 + int(onePast));
            test::AppProgram p;
            m_type = type;
            m_prepare = [capacity, onePast](ButtonSimulator& sim) {
                onewire::MissionSettings s = sim.missionSettings();
                s.sampleRateSeconds = 600;
                s.humidityLogging = false;   // the whole memory for one quantity
                s.rolloverEnabled = onePast;
                sim.startMissionAt(46000.25, s);
                sim.takeSamples(capacity + (onePast ? 1 : 0));
                sim.faults().heldBeyondMemory = onePast ? 1 : 0;
            };
            onewire::resetProgramLogger();
            const int shown = m_prompts.messages().size();
            Do_Main_Action(3);
            const QString path = multichannel::multiDataFilePath(folder(), type, modelName(type), m_sim->state().serial);
            if (onePast) {
                ASSERT_EQ(m_prompts.messages().size(), shown + 1);
                EXPECT_EQ(m_prompts.messages().last().text, readingsBeyondMemoryText(type, capacity + 1, capacity));
                EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
                EXPECT_TRUE(Logger_Collection().isEmpty());
                Do_Main_Action(2);
                EXPECT_FALSE(QFile::exists(path));
                continue;
            }
            auto* w = graphs::NewGraphWindow::instance();
            ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
            ASSERT_EQ(w->document().xData().size(), capacity);
            auto* reopened = saveAndReopen(w, path);
            ASSERT_NE(reopened, nullptr);
            EXPECT_EQ(reopened->document().xData().size(), capacity);
            reopened->parentWidget()->close();
            pump();
        }
    }
}

// owserver names the button in the form it was asked for or started with: in each the Read
// command reads the button, and the graph shows it under its own serial number.
TEST_F(ButtonWiring, OwserverNamingTheButtonInAnyFormShowsItUnderItsSerialNumber)
{
    using Form = test::FakeOwserver::NameForm;
    for (const Form form : {Form::FamilyDotIdDotCrc, Form::FamilyIdCrc, Form::FamilyDotId, Form::FamilyIdDotCrc}) {
        test::AppProgram p;
        test::FakeOwserver server;
        server.setNameForm(form);
        SCOPED_TRACE(server.listedName().toStdString());
        onewire::setLoggerFactory(
            [&server] { return std::make_unique<onewire::OwfsLogger>(server.address(), std::chrono::milliseconds(2000)); });
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_TRUE(w->document().plot().title.endsWith(QStringLiteral(" 214AEC29CDBAAB59"))) << w->document().plot().title.toStdString();
        EXPECT_EQ(w->document().xData().size(), 70);
        w->parentWidget()->close();
        pump();
        onewire::resetProgramLogger();
    }
}

// A button whose clock lies beyond what a data file holds (a mission set up after 19 Jan 2068
// on the simulated adapter, one started in 2071 on owserver) is refused by the read in words
// that name its first reading: no graph, and Save File stores nothing.
TEST_F(ButtonWiring, AClockBeyondTheDataFileIsRefusedAtTheRead)
{
    const double y2068 = oledate::fromMoment(QDate(2068, 6, 1), QTime(0, 0));
    const double owserverStart = oledate::fromDateTime(QDateTime::fromSecsSinceEpoch(3187296000));   // 1 Jan 2071
    for (const bool onOwserver : {false, true}) {
        SCOPED_TRACE(onOwserver);
        test::AppProgram p;
        test::FakeOwserver server;
        server.setProperty(QStringLiteral("mission/udate"), "3187296000");
        m_type = 12;
        m_prepare = [y2068](ButtonSimulator& sim) {
            onewire::MissionSettings s = sim.missionSettings();
            s.startDelayMinutes = 10;
            sim.startMissionAt(y2068, s);
            sim.takeSamples(40);
        };
        if (onOwserver)
            onewire::setLoggerFactory(
                [&server] { return std::make_unique<onewire::OwfsLogger>(server.address(), std::chrono::milliseconds(2000)); });
        onewire::resetProgramLogger();
        const qsizetype shown = m_prompts.messages().size();
        Do_Main_Action(3);
        const double first = onOwserver ? owserverStart : m_sim->missionState().startTime;
        ASSERT_EQ(m_prompts.messages().size(), shown + 1);
        const QString refusal = timeBeyondFileText(first, firstStorableSampleTime(), lastStorableSampleTime());
        EXPECT_EQ(m_prompts.messages().last().text, refusal) << m_prompts.messages().last().text.toStdString();
        EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
        EXPECT_TRUE(Logger_Collection().isEmpty());
        Do_Main_Action(2);
        const QString serial = onOwserver ? QStringLiteral("214AEC29CDBAAB59") : m_sim->state().serial;
        const int type = onOwserver ? 11 : 12;
        EXPECT_FALSE(QFile::exists(multichannel::multiDataFilePath(folder(), type, modelName(type), serial)));
        onewire::resetProgramLogger();
    }
}

TEST_F(ButtonWiring, AdapterProblemsStopTheReadWithTheirMessage)
{
    test::AppProgram p;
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

// Whether a window of the type was ever shown while it lived (the issue dialog, its summary).
template <typename Window>
class ShownWatch : public QObject {
public:
    ShownWatch() { qApp->installEventFilter(this); }
    ~ShownWatch() override { qApp->removeEventFilter(this); }
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<Window*>(o))
            m_shown = true;
        return false;
    }

private:
    bool m_shown = false;
};

// owserver's own fake devices (`owserver --fake=41`: a DS1923 as OWFS 3.2 serves it) on a port
// of their own, for the length of a test; ready() is false where owserver is not installed.
class OwserverFake {
public:
    OwserverFake()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("owserver"));
        if (program.isEmpty())
            return;
        m_address = QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort());
        m_server.start(program, {QStringLiteral("--fake=41"), QStringLiteral("--foreground"), QStringLiteral("-p"), m_address});
        if (!m_server.waitForStarted(5000))
            return;
        // owserver listens shortly after it starts: asked until it answers.
        for (int i = 0; i < 100 && !m_ready; ++i) {
            onewire::OwfsLogger probe(m_address, std::chrono::milliseconds(1000));
            m_ready = probe.setUpAdapter() == onewire::setup::Ready;
            if (!m_ready)
                QThread::msleep(50);
        }
    }
    ~OwserverFake()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
    bool ready() const { return m_ready; }
    QString address() const { return m_address; }

private:
    QProcess m_server;
    QString m_address;
    bool m_ready = false;
};

class OwserverButtons : public ButtonWiring {
protected:
    // Read and Issue of the DS1923 (a QM24TH) owserver at address serves, in each interface
    // language but English: the read says that this adapter cannot read the logger's readings,
    // in its box and on the status bar; Issue says what the adapter cannot do before its form or
    // summary is offered; and nothing is written to the button. writes: the server's count of
    // writes, where the test can see it.
    void readAndIssueAreRefusedInWords(const QString& address, const std::function<int()>& writes)
    {
        const int before = writes ? writes() : 0;
        for (const int language : {kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
            SCOPED_TRACE(language);
            useLanguage(language);
            test::AppProgram p;
            onewire::setLoggerFactory(
                [address] { return std::make_unique<onewire::OwfsLogger>(address, std::chrono::milliseconds(2000)); });
            onewire::resetProgramLogger();

            Do_Main_Action(3);
            const QString unread = Language_Text_Or("QM20_SERIES_ERROR", "LOGGED_DATA", "") + QStringLiteral("\r\n\r\n")
                                   + Language_Text_Or("QM20_SERIES_ERROR", "ADAPTER_CANNOT_READ", "").arg(QStringLiteral("QM24TH"));
            ASSERT_FALSE(m_prompts.messages().isEmpty());
            EXPECT_EQ(m_prompts.messages().last().text, unread);
            EXPECT_EQ(m_prompts.messages().last().icon, PromptIcon::Exclamation);
            EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
            EXPECT_TRUE(Logger_Collection().isEmpty());
            QLabel* outcome = p.window.statusPanel(4);
            EXPECT_EQ(outcome->toolTip(), resText(1792).arg(unread)) << outcome->toolTip().toStdString();

            const ShownWatch<serial::IssueTagWindow> form;
            const ShownWatch<serial::IssueSummaryWindow> summary;
            const qsizetype told = m_prompts.messages().size();
            onewire::resetProgramLogger();
            Do_Main_Action(4);
            pump();
            const auto words = [](const char* key) { return Language_Text_Or("ISSUE_BUTTON", key, ""); };
            const QString step = QStringLiteral("\n  \u2022 ");
            const QString refused = words("ADAPTER_CANNOT").arg(QStringLiteral("QM24TH")) + step + words("CANNOT_CLEAR")
                                    + step + words("CANNOT_PROGRAM") + step + words("CANNOT_START")
                                    + QStringLiteral("\n\n") + words("NOTHING_WRITTEN");
            ASSERT_EQ(m_prompts.messages().size(), told + 1) << m_prompts.messageTexts().join('|').toStdString();
            EXPECT_EQ(m_prompts.messages().last().text, refused);
            EXPECT_FALSE(form.shown());
            EXPECT_FALSE(summary.shown());
            EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssue_Tag")));
            // Every word is the language's own: none of the English texts slipped in.
            for (const QString& said : {unread, refused})
                EXPECT_FALSE(said.contains(QLatin1String("adapter cannot")) || said.contains(QLatin1String("Error obtaining")))
                    << said.toStdString();
            onewire::resetProgramLogger();
        }
        useLanguage(kLanguageEnglish);
        if (writes) {
            EXPECT_EQ(writes(), before);
        }
    }
};

TEST_F(OwserverButtons, ALoggerTheAdapterCannotServeIsRefusedInWordsBeforeAnythingIsWritten)
{
    if (const QString desktop = qEnvironmentVariable("KALVIX_TEST_DESKTOP"); !desktop.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), desktop.section(u'.', 0, 0));
    }
    test::FakeOwserver server(test::FakeOwserver::Chip::DS1923);
    readAndIssueAreRefusedInWords(server.address(), [&server] { return server.writes(); });
    // The Dutch words themselves, once.
    useLanguage(kLanguageDutch);
    EXPECT_EQ(Language_Text_Or("ISSUE_BUTTON", "CANNOT_CLEAR", ""), QStringLiteral("het geheugen wissen"));
    useLanguage(kLanguageEnglish);
}

TEST_F(OwserverButtons, OwserversOwnFakeLoggerIsRefusedInWordsToo)
{
    OwserverFake server;
    if (!server.ready())
        GTEST_SKIP() << "owserver is not installed here, or its fake devices did not answer (scripts/deps.sh installs it)";
    readAndIssueAreRefusedInWords(server.address(), {});
}

TEST_F(ButtonWiring, AMissionTooShortToShowIsSaidSo)
{
    test::AppProgram p;
    // A day before the program's now, whatever the date the test runs at.
    const double started = oledate::fromDateTime(appClock().now()) - 1.0;
    m_prepare = [started](ButtonSimulator& sim) {
        onewire::MissionSettings s = sim.missionSettings();
        s.sampleRateSeconds = 2;
        sim.startMissionAt(started, s);
        sim.takeSamples(5);
    };
    onewire::resetProgramLogger();
    Do_Main_Action(3);
    // The button logs on (its next reading long due by its clock, so no time is named): it is
    // told as holding too few readings, an information, no failure.
    EXPECT_EQ(m_prompts.messages().last().text,
              Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("TOO_FEW_READINGS")));
    EXPECT_EQ(m_prompts.messages().last().icon, PromptIcon::Information);
    EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRead_Tag")));
}

// A button never given an owner manifest holds its erased page (0xFF; NULs from some adapters):
// its report prints no owner line under "Created:", and no "ÿ" anywhere. A manifest that was
// written is printed on every page.
TEST_F(ButtonWiring, TheReportPrintsAnOwnerManifestOnlyWhereOneWasWritten)
{
    struct Case {
        const char* what;
        QByteArray page;
        QString printed;
    } cases[] = {
        {"erased", QByteArray(32, char(0xFF)), {}},
        {"zeroed", QByteArray(32, '\0'), {}},
        {"written", button::buttonPageBytes(QStringLiteral("ACME Cold Chain")), QStringLiteral("ACME Cold Chain")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppProgram p;
        m_prepare = [&c](ButtonSimulator& sim) {
            sim.state().pages[3] = c.page;
            sim.startMissionAt(46000.25, sim.missionSettings());
            sim.takeSamples(50);
        };
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        QDir prints(output::PDF_Prints_Folder());
        for (const QString& old : prints.entryList({QStringLiteral("*.pdf")}))
            prints.remove(old);
        w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::EnhancedPrint))->click();
        pump();
        const QStringList written = prints.entryList({QStringLiteral("*.pdf")});
        ASSERT_EQ(written.size(), 1) << m_prompts.messageTexts().join('|').toStdString();
        auto pdf = test::PdfReadBack::open(prints.filePath(written.first()));
        ASSERT_TRUE(pdf);
        for (int page = 0; page < pdf->pageCount(); ++page) {
            const QString text = pdf->text(page);
            EXPECT_FALSE(text.contains(QChar(0xFF))) << page << ": " << text.left(200).toStdString();
            EXPECT_FALSE(text.contains(QChar(0))) << page;
            if (!c.printed.isEmpty()) {
                EXPECT_TRUE(pdf->find(page, c.printed)) << page;
            }
        }
        w->parentWidget()->close();
        pump();
    }
}

// A button waiting for its delayed start (or with one reading so far) was read: the user is
// told that it waits and when its first (or next) reading is due, and the status bar says so
// without the failure mark. A button whose logging was switched off is a read that got nothing.
TEST_F(ButtonWiring, AButtonWaitingForReadingsIsNoFailedRead)
{
    const double now = oledate::fromDateTime(appClock().now());
    const double minute = 1.0 / 1440.0;
    struct Case {
        const char* what;
        int type;
        int samples;
        bool disabled;
        bool failed;
        std::function<QString()> told;   // in the language of the moment
    } cases[] = {{"delayed start ahead", 22, 0, false, false, [=] { return waitingForStartText(now + 120 * minute); }},
                 {"QM21T, delayed start ahead", 11, 0, false, false, [=] { return waitingForStartText(now + 120 * minute); }},
                 {"one reading so far", 22, 1, false, false, [=] { return tooFewReadingsText(now + 10 * minute); }},
                 {"logging switched off", 22, 0, true, true, [] { return tooFewReadingsText(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppProgram p;
        m_type = c.type;
        m_prepare = [&c, now](ButtonSimulator& sim) {
            sim.state().now = now;
            onewire::MissionSettings s = sim.missionSettings();
            s.sampleRateSeconds = 600;
            s.startDelayMinutes = c.samples == 0 ? 120 : 0;
            s.temperatureLogging = !c.disabled;
            s.humidityLogging = false;
            sim.startMissionAt(sim.state().now, s);
            sim.takeSamples(c.samples);
        };
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
        ASSERT_FALSE(m_prompts.messages().isEmpty());
        const QString told = c.told();
        EXPECT_EQ(m_prompts.messages().last().text, told);
        EXPECT_EQ(m_prompts.messages().last().icon, c.failed ? PromptIcon::Exclamation : PromptIcon::Information);
        QLabel* outcome = p.window.statusPanel(4);
        EXPECT_TRUE(outcome->toolTip().endsWith(told)) << outcome->toolTip().toStdString();
        EXPECT_EQ(outcome->styleSheet().contains(QStringLiteral("color")), c.failed)
            << outcome->toolTip().toStdString() << " | " << m_prompts.messageTexts().join('|').toStdString();
        // Another language chosen: the whole outcome is said in it.
        setCurrentLanguageOffset(kLanguagePortuguese);
        EXPECT_EQ(outcome->toolTip(), resText(c.failed ? 1792 : 1850).arg(c.told()));
        EXPECT_FALSE(outcome->toolTip().contains(told));
        setCurrentLanguageOffset(kLanguageEnglish);
    }
}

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

TEST_F(ButtonWiring, SwitchingTheReaderOffEndsTheSession)
{
    test::AppProgram p;
    onewire::resetProgramLogger();
    onewire::programLogger();
    p.reader.Switch_Reader_Off(11);
    EXPECT_EQ(m_sim->sessionsClosed(), 1);
}

} // namespace
} // namespace kalvix
