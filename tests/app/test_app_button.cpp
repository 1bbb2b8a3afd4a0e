// Button loggers as a user reaches them: the Read command with the 1-Wire reader chosen finds
// the adapter, downloads the button (the simulator stands on the adapter), shows the download
// on the multi-channel graph, and Save File stores it so that it reopens with the same data.
#include "app/button_wiring.h"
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
#include "serial/ui/issue_tag_window.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/free_port.h"
#include "support/owserver_sim/fake_owserver.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"
#include "tagloggers/button/button_issue.h"
#include "tagloggers/button/button_seams.h"
#include "output/pdf_report_file.h"
#include "platform/clock.h"
#include "shell/ole_date.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvix {
namespace {

using test::ButtonSimulator;
using test::ButtonWiring;
using test::SummaryAnswer;

using test::pump;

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
