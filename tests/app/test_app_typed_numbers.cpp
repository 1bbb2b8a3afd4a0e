// Numbers as a user types them into the forms, and the ways out of the forms, through the program
// main() puts together: the keys and clicks go through the window system's delivery, as a
// user's do. A number is never read as another (a point is the decimal character in the comma
// languages too), a box that holds no number is named in words and keeps what was typed, the
// focus goes where the user clicks, and every dialog can be left by Cancel, Escape and its X,
// the main window's commands coming back.
#include "app/app_program.h"
#include "app/mk3_program.h"
#include "app/network_bus_wiring.h"
#include "datafiles/model/logger_collection.h"
#include "network/netlogger/network_config.h"
#include "network/ui/config_window.h"
#include "network/ui/device_list_window.h"
#include "platform/secrets/pass_code_store.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/mk3/mk3_issue.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace kalvix {
namespace {

using test::pump;

// ---- The user's hand ---------------------------------------------------------------------------

// A click into a widget, delivered as the window system delivers one (the focus follows it).
void clickInto(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pump();
}

// Keys typed into whatever holds the focus.
void typeText(const QString& text)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void pressKey(Qt::Key key)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
    pump();
}

// A box emptied and typed into, as a user selects its text and types over it.
void typeInto(QLineEdit* box, const QString& text)
{
    clickInto(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(text);
}

void showActive(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    pump();
}

// The commands a user finds on the main window, each enabled or not.
std::map<std::string, bool> commandStates(const test::AppProgram& p)
{
    std::map<std::string, bool> states;
    for (const char* name : {"mnuOpen_Tag_File", "mnuRead_Tag", "mnuIssue_Tag", "mnuConfig", "mnuTag_Commands_Top_Level",
                             "Toolbar1.Button1", "Toolbar1.Button3", "Toolbar1.Button4", "Toolbar1.Button8"})
        states[name] = p.enabled(QLatin1String(name));
    return states;
}

// The main window as start-up leaves it, its reader's port open: the idle commands.
void idle(test::AppProgram& p)
{
    showActive(&p.window);
    Set_Main_Commands(p.window, QStringLiteral("frmOpen_tag_file"), true, false);
}

// The interface language as Options sets it (its locale and decimal character come with it).
void useLanguage(int language)
{
    appConfig().Language_Offset = language;
    setCurrentLanguageOffset(language);
}

enum class Way { Cancel, Escape, WindowX };

const char* nameOf(Way way)
{
    return way == Way::Cancel ? "Cancel" : way == Way::Escape ? "Escape" : "X";
}

// ---- The serial issue dialog ----------------------------------------------------------------------

class TypedSerialNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        Tag_Readings.clear();
        appConfig().Logger_File_Path = root.path();
        appConfig().Ask_Log_Descriptor = false;
    }
    void TearDown() override
    {
        QFile::remove(adapterName());
        pump();
    }
    // A QM461T on a serial reader: the adapter's own name for the simulator's terminal.
    bool openSimulatedPort(test::PtyLoggerServer& server)
    {
        server.setPacing(false);
        if (!server.start())
            return false;
        QFile::remove(adapterName());
        if (!QFile::link(server.devicePath(), adapterName()))
            return false;
        appConfig().Reader_Family = 5;
        appConfig().Serial_Port = 0;
        appConfig().Serial_Port_Name = adapterName();
        shellHooks().openCommPort();
        return true;
    }
    QString adapterName() const { return root.path() + QStringLiteral("/ttyLOGGER0"); }
    // Issue, as the user starts it: the logger is read and the dialog shows.
    static serial::IssueTagWindow* openIssue()
    {
        Do_Main_Action(4);
        pump();
        auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
        if (w)
            showActive(w);
        return w;
    }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
};

// A refused value in the high alarm box, then Cancel, Escape or the window's X: the dialog goes
// at once, no box in the way, and the main window's commands are what they were before Issue;
// Issue opens the dialog again.
TEST_F(TypedSerialNumbers, ARefusedValueNeverKeepsTheDialogFromClosing)
{
    test::AppProgram p;
    test::PtyLoggerServer server(3);
    if (!openSimulatedPort(server))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    ASSERT_TRUE(p.reader.portOpen());
    idle(p);
    const std::map<std::string, bool> before = commandStates(p);
    ASSERT_TRUE(before.at("mnuIssue_Tag"));

    for (Way way : {Way::Cancel, Way::Escape, Way::WindowX}) {
        SCOPED_TRACE(nameOf(way));
        serial::IssueTagWindow* w = openIssue();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join('|').toStdString();
        w->tabSettings->setCurrentIndex(1);
        typeInto(w->txtHigh_Alarm_Point, QStringLiteral("abc"));
        clickInto(w->txtLow_Alarm_Point);
        ASSERT_FALSE(prompts.messages().isEmpty());
        const QString said = prompts.messageTexts().last();
        EXPECT_TRUE(said.contains(QStringLiteral("\"abc\""))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("\".\" as the decimal character"))) << said.toStdString();
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("abc"));
        EXPECT_EQ(QApplication::focusWidget(), w->txtLow_Alarm_Point);

        const qsizetype asked = prompts.messages().size();
        switch (way) {
        case Way::Cancel: clickInto(w->cmdExit_Form[1]); break;
        case Way::Escape: pressKey(Qt::Key_Escape); break;
        case Way::WindowX: w->close(); break;
        }
        pump();
        EXPECT_EQ(prompts.messages().size(), asked) << prompts.messageTexts().join('|').toStdString();
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssue_Tag")));
        EXPECT_EQ(commandStates(p), before);
    }
    // The way in is open again.
    serial::IssueTagWindow* again = openIssue();
    ASSERT_NE(again, nullptr);
    again->close();
    pump();
    EXPECT_EQ(commandStates(p), before);
    server.stop();
}

// A refused value, then a click into the other box: the focus goes there, and the next text the
// user types lands there, not in the refused box. A point typed in a comma language is the
// decimal character: the box keeps it as typed and the logger gets the number meant.
TEST_F(TypedSerialNumbers, TheNextTextGoesWhereTheClickWasAndAPointIsADecimalCharacter)
{
    test::AppProgram p;
    test::PtyLoggerServer server(3);
    if (!openSimulatedPort(server))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    showActive(&p.window);
    appConfig().Decimal_Char = ',';   // Portuguese numbers
    serial::IssueTagWindow* w = openIssue();
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join('|').toStdString();
    w->tabSettings->setCurrentIndex(1);

    typeInto(w->txtHigh_Alarm_Point, QStringLiteral("2x6"));
    clickInto(w->txtLow_Alarm_Point);
    EXPECT_TRUE(prompts.messageTexts().join('|').contains(QStringLiteral("\",\" as the decimal character")))
        << prompts.messageTexts().join('|').toStdString();
    typeText(QStringLiteral("3.5"));
    EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("3.5"));
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("2x6"));

    // Issue names the box that holds no number and puts the focus in it, its text kept.
    w->tick();
    w->cmdIssue_Tag[1]->click();
    EXPECT_EQ(QApplication::focusWidget(), w->txtHigh_Alarm_Point);
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("2x6"));
    EXPECT_TRUE(prompts.messageTexts().last().contains(QStringLiteral("\"2x6\"")))
        << prompts.messageTexts().last().toStdString();

    // "26.5" in Portuguese is 26,5: accepted as typed, and the request carries 26.5.
    typeInto(w->txtHigh_Alarm_Point, QStringLiteral("26.5"));
    clickInto(w->txtLow_Alarm_Point);
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("26.5"));
    const serial::IssueRequest request = w->currentRequest();
    EXPECT_FLOAT_EQ(float(request.highAlarmLevel), 26.5f);
    EXPECT_FLOAT_EQ(float(request.lowAlarmLevel), 3.5f);
    w->close();
    pump();
    server.stop();
}

// ---- The Mk3 issue form --------------------------------------------------------------------------

using test::Mk3Program;

class TypedMk3Numbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        appConfig().Logger_File_Path = root.path();
        appConfig().Reader_Family = 1;
        appConfig().Serial_Port_Name = sim.host().portName();
        forgetPassCodes();
    }
    void TearDown() override
    {
        pump();
        forgetPassCodes();
        Release_Logger_Collections();
        appConfig().Language_Offset = kLanguageEnglish;
        setCurrentLanguageOffset(kLanguageEnglish);
    }
    static void forgetPassCodes()
    {
        secrets::passCodeStore().remove(mk3::tagPassCodeKey(QStringLiteral("461456")));
        secrets::passCodeStore().remove(secrets::DeviceSecret::Mk3TagPassCode);
    }
    static mk3::Mk3IssueWindow* openIssue()
    {
        shellHooks().openCommPort();
        Do_Main_Action(4);
        pump();
        auto* w = qobject_cast<mk3::Mk3IssueWindow*>(Find_Loaded_Form(QStringLiteral("frmIssueQM46xMk3Tag")));
        if (w)
            showActive(w);
        return w;
    }

    test::FakeClock clock;
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    test::InProcessMk3Tag sim{21};
};

// Accepts the summary window as soon as it shows.
void acceptSummarySoon()
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIssue_Summary") && w->isVisible())
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK")))
                    return ok->click();
        acceptSummarySoon();
    });
}

// French: "22.5" typed in the high alarm, a click on the low alarm, "3,5" typed: each box holds
// what was typed into it, and the tag is issued with 22.5 and 3.5. Letters in the high alarm
// are refused in words as the box is left, and the next text still goes where the click was.
TEST_F(TypedMk3Numbers, EachTextGoesIntoTheBoxClickedAndIsTheNumberMeant)
{
    Install_Language_Files();
    const struct {
        const char* high;
        bool refused;
    } cases[] = {{"2x5", true}, {"22.5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        Mk3Program p(sim);
        useLanguage(kLanguageFrench);
        showActive(&p.window);
        mk3::Mk3IssueWindow* w = openIssue();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(600));
        w->tabSettings->setCurrentIndex(1);
        const qsizetype asked = prompts.messages().size();
        typeInto(w->txtHigh_Alarm_Point, QString::fromLatin1(c.high));
        clickInto(w->txtLow_Alarm_Point);   // the click selects the box's text ("-40", its default now)
        EXPECT_EQ(QApplication::focusWidget(), w->txtLow_Alarm_Point);
        typeText(QStringLiteral("3,5"));
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QString::fromLatin1(c.high));
        EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("3,5"));
        if (c.refused) {
            ASSERT_EQ(prompts.messages().size(), asked + 1) << prompts.messageTexts().join(" | ").toStdString();
            EXPECT_TRUE(prompts.messageTexts().last().contains(QStringLiteral("« , »"))) << prompts.messageTexts().last().toStdString();
            w->close();
            pump();
            continue;
        }
        EXPECT_EQ(prompts.messages().size(), asked) << prompts.messageTexts().join(" | ").toStdString();
        prompts.answerInput(QStringLiteral("24680"));   // the first pass-code
        prompts.answer(PromptResult::No);               // no owner manifest
        acceptSummarySoon();
        w->issueClicked();
        pump();
        EXPECT_EQ(sim.model().state().loggingState, 1) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_FLOAT_EQ(sim.model().state().config.Alarm_High, 22.5f);
        EXPECT_FLOAT_EQ(sim.model().state().config.Alarm_Low, 3.5f);
    }
}

// A refused value, then Cancel, Escape or the window's X: the form goes and the main window's
// commands come back.
TEST_F(TypedMk3Numbers, ARefusedValueNeverKeepsTheFormFromClosing)
{
    sim.model().preloadMission(150, 600);
    Mk3Program p(sim);
    shellHooks().openCommPort();
    idle(p);
    const std::map<std::string, bool> before = commandStates(p);
    ASSERT_TRUE(before.at("mnuIssue_Tag"));
    for (Way way : {Way::Cancel, Way::Escape, Way::WindowX}) {
        SCOPED_TRACE(nameOf(way));
        mk3::Mk3IssueWindow* w = openIssue();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        w->tabSettings->setCurrentIndex(1);
        typeInto(w->txtHigh_Alarm_Point, QStringLiteral("abc"));
        clickInto(w->txtLow_Alarm_Point);
        EXPECT_TRUE(prompts.messageTexts().last().contains(QStringLiteral("\"abc\"")))
            << prompts.messageTexts().join(" | ").toStdString();
        const qsizetype asked = prompts.messages().size();
        switch (way) {
        case Way::Cancel: clickInto(w->cmdExit_Form[1]); break;
        case Way::Escape: pressKey(Qt::Key_Escape); break;
        case Way::WindowX: w->close(); break;
        }
        pump();
        EXPECT_EQ(prompts.messages().size(), asked) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssueQM46xMk3Tag")));
        EXPECT_EQ(commandStates(p), before);
    }
}

// ---- The network configuration -----------------------------------------------------------------

class TypedNetworkNumbers : public test::NetworkBusWiring {
protected:
    void TearDown() override
    {
        appConfig().Language_Offset = kLanguageEnglish;
        setCurrentLanguageOffset(kLanguageEnglish);
        NetworkBusWiring::TearDown();
    }
    // Configure of a logger of the demo bus (row 3: the never-issued QM9-1004), from the device
    // list's popup.
    network::frmNew_Config* configure(test::NetworkProgram& p, int row = 3)
    {
        Do_Main_Action(5);
        network::frmUSB_MAP* list = network::openDeviceList();
        if (!list)
            return nullptr;
        list->list()->setCurrentItem(list->list()->topLevelItem(row));
        list->Device_Item_Action(2, false);
        p.popupItem("mnuQM9000_Config")->trigger();
        return network::openConfigDialog();
    }
    bool waitClosed()
    {
        QElapsedTimer t;
        t.start();
        while (Is_Form_Loaded(QStringLiteral("frmNew_Config")) && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !Is_Form_Loaded(QStringLiteral("frmNew_Config"));
    }
    test::SimNetLogger logger(const QString& serial = QStringLiteral("QM9-1004"))
    {
        test::SimNetLogger l;
        server.withBus([&](test::SimulatedNetworkBus& bus) { l = *bus.logger(serial); });
        return l;
    }
};

// German: an alarm typed "23.5" or "23,5" and left with Tab stays as typed and reaches the
// logger as 23.5 (never 235); "2x3" is refused at Issue in words that name the box and the
// decimal character, with its text kept and nothing written.
TEST_F(TypedNetworkNumbers, AnAlarmTypedWithAPointOrACommaIsTheNumberMeant)
{
    Install_Language_Files();
    const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {{"2x3", true}, {"23.5", false}, {"23,5", false}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        {
            test::NetworkProgram p;
            useLanguage(kLanguageGerman);
            showActive(&p.window);
            network::frmNew_Config* dialog = configure(p);
            ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
            showActive(dialog);
            dialog->showPage(1);
            pump();
            dialog->findChildren<QCheckBox*>(QStringLiteral("chkAlarm")).at(0)->setChecked(true);
            QLineEdit* high = dialog->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0);
            typeInto(high, QString::fromLatin1(c.typed));
            pressKey(Qt::Key_Tab);
            EXPECT_EQ(high->text(), QString::fromLatin1(c.typed));
            const test::SimNetLogger before = logger();
            const qsizetype asked = prompts.messages().size();
            if (c.refused) {
                dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_1"))->click();
                ASSERT_EQ(prompts.messages().size(), asked + 1);
                const QString said = prompts.messageTexts().last();
                EXPECT_TRUE(said.startsWith(QStringLiteral("Kanal 1 - "))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("„2x3“"))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("„,“ als Dezimalzeichen"))) << said.toStdString();
                EXPECT_EQ(high->text(), QStringLiteral("2x3"));
                EXPECT_EQ(QApplication::focusWidget(), high);
                EXPECT_EQ(logger().channels, before.channels);
                prompts.answer(PromptResult::Yes);   // leave without issuing
                dialog->close();
                ASSERT_TRUE(waitClosed());
                continue;
            }
            prompts.answer(PromptResult::Yes);   // issue now
            if (first)
                prompts.answer(PromptResult::No);   // no owner name
            first = false;
            dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_1"))->click();
            ASSERT_TRUE(waitClosed()) << prompts.messageTexts().join('|').toStdString();
            EXPECT_FLOAT_EQ(logger().channels.alarm.at(ch1).high, 23.5f);
        }
        pump();
        // Read back by the program: the next Configure shows it as the language writes it.
        test::NetworkProgram again;
        useLanguage(kLanguageGerman);
        network::frmNew_Config* reread = configure(again);
        ASSERT_NE(reread, nullptr) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(reread->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0)->text(), QStringLiteral("23,5"));
        reread->closeWithoutQuestion();
        ASSERT_TRUE(waitClosed());
    }
}

// A logger whose trim and scaling hold values the 7-digit general form would write as "5E-05",
// "1e+10" or "30,00123" is configured and issued without a change: every box shows a text the
// form reads back to the same single, and the logger keeps exactly what it held. (QM9-1001 is
// logging: its channels are shown as it holds them.)
TEST_F(TypedNetworkNumbers, ValuesTheFormShowsAreWrittenBackUnchanged)
{
    const QString serial = QStringLiteral("QM9-1001");
    const size_t u5 = size_t(netlogger::NetworkChannelRecord::universal(5));
    const size_t s5 = size_t(netlogger::NetworkChannelRecord::slot(5));
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        test::SimNetLogger* l = bus.logger(serial);
        l->userCal.offset.at(0) = 0.00005f;
        l->userCal.gain.at(1) = 1e10f;
        l->userCal.offset.at(2) = -30.0012341f;
        l->channels.engHigh.at(u5) = 1e10f;
        l->channels.engLow.at(u5) = 0.00005f;
        l->channels.alarm.at(s5).high = 30.0012341f;
    });
    Install_Language_Files();
    for (int language : {kLanguageEnglish, kLanguageGerman}) {
        SCOPED_TRACE(language);
        const test::SimNetLogger before = logger(serial);
        test::NetworkProgram p;
        useLanguage(language);
        network::frmNew_Config* dialog = configure(p, 0);
        ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
        const QChar dec = language == kLanguageEnglish ? u'.' : u',';
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("txtUSER_CAL_OFFSET_0"))->text(),
                  QStringLiteral("0") + dec + QStringLiteral("00005"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("txtUSER_CAL_GAIN_1"))->text(), QStringLiteral("10000000000"));
        prompts.answer(PromptResult::Yes);   // issue now
        dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
        ASSERT_TRUE(waitClosed()) << prompts.messageTexts().join('|').toStdString();
        const test::SimNetLogger after = logger(serial);
        EXPECT_EQ(after.userCal, before.userCal);
        EXPECT_EQ(after.channels.engHigh.at(u5), 1e10f);
        EXPECT_EQ(after.channels.engLow.at(u5), 0.00005f);
        EXPECT_EQ(after.channels.alarm.at(s5).high, 30.0012341f);
    }
}

} // namespace
} // namespace kalvix
