// Numbers as a user types them into the forms, and the ways out of the forms, through the program
// main() puts together: the keys and clicks go through the window system's delivery, as a
// user's do. A number is never read as another (a point is the decimal character in the comma
// languages too), a box that holds no number is named in words and keeps what was typed, the
// focus goes where the user clicks, and every dialog can be left by Cancel, Escape and its X,
// the main window's commands coming back.
#include "app/app_program.h"
#include "app/mk3_program.h"
#include "app/network_bus_wiring.h"
#include "app/user_hand.h"
#include "datafiles/model/logger_collection.h"
#include "network/netlogger/network_config.h"
#include "network/ui/config_window.h"
#include "network/ui/device_list_window.h"
#include "platform/secrets/pass_code_store.h"
#include "serial/reader_control.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/security/password_guard.h"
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
#include "support/wait_for.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/mk3/mk3_issue.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>

namespace kalvix {
namespace {

using test::pump;

using test::clickInto;
using test::pressKey;
using test::showActive;
using test::typeInto;
using test::typeText;
using test::useLanguage;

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

enum class Dismissal { Cancel, Escape, WindowX };

const char* nameOf(Dismissal way)
{
    return way == Dismissal::Cancel ? "Cancel" : way == Dismissal::Escape ? "Escape" : "X";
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

    for (Dismissal way : {Dismissal::Cancel, Dismissal::Escape, Dismissal::WindowX}) {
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
        case Dismissal::Cancel: clickInto(w->cmdExit_Form[1]); break;
        case Dismissal::Escape: pressKey(Qt::Key_Escape); break;
        case Dismissal::WindowX: w->close(); break;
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

// A current logger's engineering values beyond what the box holds (-9999 to 9999), pasted past
// the key filter, or "1.000" in a comma language, are refused in words naming the box, as the
// box is left and again at Issue: the text stays, the span is never "inf", and nothing is issued
// with the scaling the logger had before.
TEST_F(TypedSerialNumbers, EngineeringValuesBeyondTheirRangeAreRefusedInWords)
{
    Install_Language_Files();
    const QString forty = QStringLiteral("1") + QString(39, u'0');
    const struct {
        int language;
        QString pasted;
        const char* said;   // the reason, in the language
    } cases[] = {
        {kLanguageEnglish, forty, "\" is out of range: this box holds -9999 to 9999."},
        {kLanguageEnglish, QStringLiteral("-10000"), "\" is out of range: this box holds -9999 to 9999."},
        {kLanguageGerman, forty, "“ liegt außerhalb des Bereichs: Dieses Feld nimmt -9999 bis 9999 auf."},
        {kLanguageGerman, QStringLiteral("1.000"), "“ kann tausend oder eine Dezimalzahl sein"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        test::AppProgram p;
        test::PtyLoggerServer server(9);
        if (!openSimulatedPort(server))
            GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
        useLanguage(c.language);
        showActive(&p.window);
        serial::IssueTagWindow* w = openIssue();
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join('|').toStdString();
        QByteArray before;
        server.withSimulator([&](test::LoggerSimulator& sim) { before = sim.state().engineeringBlock; });
        w->tabSettings->setCurrentIndex(4);
        QGuiApplication::clipboard()->setText(c.pasted);
        clickInto(w->txtEngineering_High);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        pressKey(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w->txtEngineering_High->text(), c.pasted);
        const qsizetype asked = prompts.messages().size();
        clickInto(w->txtEngineering_Low);
        ASSERT_EQ(prompts.messages().size(), asked + 1) << prompts.messageTexts().join('|').toStdString();
        QString said = prompts.messageTexts().last();
        EXPECT_TRUE(said.contains(c.pasted + QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(w->txtEngineering_High->text(), c.pasted);
        EXPECT_EQ(w->lblEng_Span->text(), QStringLiteral("?"));

        // Issue says it again, shows the box with the focus in it, and writes nothing.
        w->tick();
        w->cmdIssue_Tag[4]->click();
        pump();
        said = prompts.messageTexts().last();
        EXPECT_TRUE(said.contains(c.pasted + QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), w->txtEngineering_High);
        EXPECT_TRUE(w->isVisible());
        QByteArray after;
        server.withSimulator([&](test::LoggerSimulator& sim) { after = sim.state().engineeringBlock; });
        EXPECT_EQ(after, before);
        w->close();
        pump();
        server.stop();
    }
    useLanguage(kLanguageEnglish);
}

// ---- The Mk3 issue form --------------------------------------------------------------------------

using test::Mk3Program;

using test::acceptSummarySoon;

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

    // Issue in the language, on the alarm page, the rate at ten minutes.
    static mk3::Mk3IssueWindow* openOnAlarmPage(Mk3Program& p, int language)
    {
        useLanguage(language);
        showActive(&p.window);
        mk3::Mk3IssueWindow* w = openIssue();
        if (!w)
            return nullptr;
        w->cmbSample_Rate->setCurrentIndex(w->cmbSample_Rate->findData(600));
        w->tabSettings->setCurrentIndex(1);
        return w;
    }
    // Issue pressed for the new tag: its first pass-code, no owner manifest, the summary accepted.
    void issueNewTag(mk3::Mk3IssueWindow* w)
    {
        prompts.answerInput(QStringLiteral("24680"));
        prompts.answer(PromptResult::No);
        acceptSummarySoon();
        w->issueClicked();
        pump();
    }

    test::FakeClock clock;
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    test::InProcessMk3Tag sim{21};
};

// French: "22.5" typed in the high alarm, a click on the low alarm, "3,5" typed: each box holds
// what was typed into it (the high one, left, shows it in the form's number form, "22,5"), and
// the tag is issued with 22.5 and 3.5. Letters in the high alarm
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
        mk3::Mk3IssueWindow* w = openOnAlarmPage(p, kLanguageFrench);
        ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
        const qsizetype asked = prompts.messages().size();
        typeInto(w->txtHigh_Alarm_Point, QString::fromLatin1(c.high));
        clickInto(w->txtLow_Alarm_Point);   // the click selects the box's text ("-40", its default now)
        EXPECT_EQ(QApplication::focusWidget(), w->txtLow_Alarm_Point);
        typeText(QStringLiteral("3,5"));
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), c.refused ? QString::fromLatin1(c.high) : QStringLiteral("22,5"));
        EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("3,5"));
        if (c.refused) {
            ASSERT_EQ(prompts.messages().size(), asked + 1) << prompts.messageTexts().join(" | ").toStdString();
            EXPECT_TRUE(prompts.messageTexts().last().contains(QStringLiteral("« , »"))) << prompts.messageTexts().last().toStdString();
            w->close();
            pump();
            continue;
        }
        EXPECT_EQ(prompts.messages().size(), asked) << prompts.messageTexts().join(" | ").toStdString();
        issueNewTag(w);
        EXPECT_EQ(sim.model().state().loggingState, 1) << prompts.messageTexts().join(" | ").toStdString();
        EXPECT_FLOAT_EQ(sim.model().state().config.Alarm_High, 22.5f);
        EXPECT_FLOAT_EQ(sim.model().state().config.Alarm_Low, 3.5f);
    }
}

// German: a tag's alarm levels are shown as a tag is given them, to one decimal, halves to even
// ("23,75" is "23,8", "-5,25" is "-5,2"). A level beyond what a tag holds (-40 to 60 °C) is
// refused in words naming its box and the range, as the box is left and at Issue, and nothing is
// written; typed again within the range, the box shows the level the tag is then given.
TEST_F(TypedMk3Numbers, LevelsAreShownAsHeldAndRefusedBeyondTheTagsRange)
{
    Install_Language_Files();
    sim.model().state().config.Alarm_High = 23.75f;
    sim.model().state().config.Alarm_Low = -5.25f;
    sim.model().state().config.High_Delay = 2;
    sim.model().state().config.Low_Delay = 2;
    Mk3Program p(sim);
    mk3::Mk3IssueWindow* w = openOnAlarmPage(p, kLanguageGerman);
    ASSERT_NE(w, nullptr) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("23,8"));
    EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("-5,2"));

    const qsizetype asked = prompts.messages().size();
    typeInto(w->txtHigh_Alarm_Point, QStringLiteral("100000"));
    clickInto(w->txtLow_Alarm_Point);
    ASSERT_EQ(prompts.messages().size(), asked + 1) << prompts.messageTexts().join(" | ").toStdString();
    const QString said = prompts.messageTexts().last();
    EXPECT_TRUE(said.contains(QStringLiteral("„100000“ liegt außerhalb des Bereichs: Dieses Feld nimmt -40 bis 60")))
        << said.toStdString();
    QString caption = serial::resourceText(441, "High Alarm Setpoint:").trimmed();
    if (caption.endsWith(u':'))
        caption = caption.chopped(1).trimmed();
    EXPECT_TRUE(said.startsWith(caption + QLatin1Char('\n'))) << said.toStdString();
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("100000"));
    w->issueClicked();
    pump();
    EXPECT_EQ(prompts.messageTexts().last(), said);
    EXPECT_EQ(QApplication::focusWidget(), w->txtHigh_Alarm_Point);
    EXPECT_EQ(sim.model().state().loggingState, 0);
    EXPECT_EQ(sim.model().state().config.Alarm_High, 23.75f);

    typeInto(w->txtHigh_Alarm_Point, QStringLiteral("23,75"));
    clickInto(w->txtLow_Alarm_Point);
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("23,8"));
    issueNewTag(w);
    EXPECT_EQ(sim.model().state().loggingState, 1) << prompts.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(sim.model().state().config.Alarm_High, 23.8f);
    EXPECT_EQ(sim.model().state().config.Alarm_Low, -5.2f);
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
    for (Dismissal way : {Dismissal::Cancel, Dismissal::Escape, Dismissal::WindowX}) {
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
        case Dismissal::Cancel: clickInto(w->cmdExit_Form[1]); break;
        case Dismissal::Escape: pressKey(Qt::Key_Escape); break;
        case Dismissal::WindowX: w->close(); break;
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
        return test::waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); });
    }
    // Configure in the language, the window on screen and active as the user has it.
    network::frmNew_Config* configureShown(test::NetworkProgram& p, int language, int row)
    {
        useLanguage(language);
        showActive(&p.window);
        network::frmNew_Config* dialog = configure(p, row);
        if (dialog)
            showActive(dialog);
        return dialog;
    }
    // The Input Setup page shown, with the alarm of the channel of that row switched on.
    static void alarmOn(network::frmNew_Config* dialog, int row)
    {
        showActive(dialog);
        dialog->showPage(1);
        pump();
        dialog->findChildren<QCheckBox*>(QStringLiteral("chkAlarm")).at(row)->setChecked(true);
    }
    // Program pressed and its question answered Yes (and, at a logger's first issue, no owner
    // name given): true when the window has gone.
    bool issue(network::frmNew_Config* dialog, bool firstIssue, const char* button = "cmdIssue_1")
    {
        prompts.answer(PromptResult::Yes);
        if (firstIssue)
            prompts.answer(PromptResult::No);
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
        return waitClosed();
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
            alarmOn(dialog, 0);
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
            ASSERT_TRUE(issue(dialog, first)) << prompts.messageTexts().join('|').toStdString();
            first = false;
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

// The trim boxes of the Calibration page, unlocked as the user unlocks them.
QLineEdit* unlockedTrim(network::frmNew_Config* dialog, const char* name)
{
    dialog->showPage(3);
    pump();
    setPasswordWindowHandler([](int) { appConfig().Password_Accepted = true; });
    dialog->findChild<QPushButton*>(QStringLiteral("cmdInput_Trim_Security"))->click();
    setPasswordWindowHandler(nullptr);
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

// French, the Calibration page, channel 6's user offset "-0,1": its text selected and "-0,2"
// typed over it shows "-0,2", and Program writes -0.2 (the minus is judged on the text it makes,
// not refused because the old text held one). Select all works in a trim box as in any other:
// "0,00005" typed over the selection is that number, and "5E-05" stays as typed, to be refused in
// words at Program rather than turned into another number by dropped keys.
TEST_F(TypedNetworkNumbers, AMinusTypedOverASelectedNegativeTrimStays)
{
    const QString serial = QStringLiteral("QM9-1001");
    Install_Language_Files();
    const struct {
        int language;
        const char* shownBefore;
        const char* typed;
        std::optional<float> written;   // none: refused at Program, in these words
        const char* said;
    } cases[] = {
        {kLanguageFrench, "-0,1", "-0,2", -0.2f, nullptr},
        {kLanguageFrench, "-0,1", "0,00005", 0.00005f, nullptr},
        {kLanguageFrench, "-0,1", "5E-05", std::nullopt, "« 5E-05 » n'est pas un nombre."},
        {kLanguageEnglish, "-0.1", "-0.2", -0.2f, nullptr},
        {kLanguagePortuguese, "-0,1", "-,25", -0.25f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        server.withBus([&](test::SimulatedNetworkBus& bus) { bus.logger(serial)->userCal.offset.at(5) = -0.1f; });
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureShown(p, c.language, 0);
        ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
        QLineEdit* offset = unlockedTrim(dialog, "txtUSER_CAL_OFFSET_5");
        ASSERT_NE(offset, nullptr);
        ASSERT_TRUE(offset->isEnabled());
        EXPECT_EQ(offset->text(), QLatin1String(c.shownBefore));
        typeInto(offset, QString::fromUtf8(c.typed));
        EXPECT_EQ(offset->text(), QString::fromUtf8(c.typed));
        const qsizetype asked = prompts.messages().size();
        if (!c.written) {
            dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
            ASSERT_EQ(prompts.messages().size(), asked + 1);
            EXPECT_TRUE(prompts.messageTexts().last().contains(QString::fromUtf8(c.said)))
                << prompts.messageTexts().last().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), offset);
            EXPECT_EQ(logger(serial).userCal.offset.at(5), -0.1f);
            prompts.answer(PromptResult::Yes);   // leave without issuing
            dialog->close();
            ASSERT_TRUE(waitClosed());
            continue;
        }
        ASSERT_TRUE(issue(dialog, false, "cmdIssue_0")) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(logger(serial).userCal.offset.at(5), *c.written);
    }
}

// German, channel 1: alarm levels of two decimals typed and issued, shown by the next Configure
// as the logger holds them ("-5,25", never "-5,2"), and issued again without a change: the logger
// keeps exactly what it was given. In degrees F the same levels are shown and typed as F.
TEST_F(TypedNetworkNumbers, AnAlarmOfTwoDecimalsIsShownAndIssuedBackAsHeld)
{
    Install_Language_Files();
    const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
    const struct {
        int scale;
        const char* low;
        const char* high;
    } cases[] = {{0, "-5,25", "23,75"}, {1, "22,55", "74,75"}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        {
            test::NetworkProgram p;
            useLanguage(kLanguageGerman);
            appConfig().Temperature_Scale = c.scale;
            showActive(&p.window);
            network::frmNew_Config* dialog = configure(p);
            ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
            alarmOn(dialog, 0);
            typeInto(dialog->findChildren<QLineEdit*>(QStringLiteral("txtAlarmLow")).at(0), QLatin1String(c.low));
            typeInto(dialog->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0), QLatin1String(c.high));
            pressKey(Qt::Key_Tab);
            ASSERT_TRUE(issue(dialog, first)) << prompts.messageTexts().join('|').toStdString();
            first = false;
            EXPECT_EQ(logger().channels.alarm.at(ch1).high, 23.75f);
            EXPECT_EQ(logger().channels.alarm.at(ch1).low, -5.25f);
        }
        pump();
        // Read back, shown as held, and issued again as shown.
        test::NetworkProgram again;
        useLanguage(kLanguageGerman);
        network::frmNew_Config* reread = configure(again);
        ASSERT_NE(reread, nullptr) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(reread->findChildren<QLineEdit*>(QStringLiteral("txtAlarmLow")).at(0)->text(), QLatin1String(c.low));
        EXPECT_EQ(reread->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0)->text(), QLatin1String(c.high));
        ASSERT_TRUE(issue(reread, false)) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(logger().channels.alarm.at(ch1).high, 23.75f);
        EXPECT_EQ(logger().channels.alarm.at(ch1).low, -5.25f);
    }
    appConfig().Temperature_Scale = 0;
}

// A logger holding the largest single shows it in full and takes it back unchanged; a typed
// text of many digits is rounded once, straight to the nearest single; a number beyond a single
// is refused as out of range, with the range, and "1.000" in a comma language as ambiguous,
// each in the interface language's words, the box named and nothing written.
TEST_F(TypedNetworkNumbers, NumbersAtAndBeyondTheRangeAreReadOnceAndRefusedInWords)
{
    const QString serial = QStringLiteral("QM9-1001");
    const float top = std::numeric_limits<float>::max();
    server.withBus([&](test::SimulatedNetworkBus& bus) { bus.logger(serial)->userCal.gain.at(2) = top; });
    Install_Language_Files();
    {
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureShown(p, kLanguageGerman, 0);
        ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(unlockedTrim(dialog, "txtUSER_CAL_GAIN_2")->text(), QStringLiteral("340282350000000000000000000000000000000"));
        typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("txtUSER_CAL_GAIN_3")), QStringLiteral("16777217,000000001"));
        ASSERT_TRUE(issue(dialog, false, "cmdIssue_0")) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(logger(serial).userCal.gain.at(2), top);
        EXPECT_EQ(logger(serial).userCal.gain.at(3), 16777218.0f);
    }
    pump();
    const QString beyond = QStringLiteral("-1") + QString(39, u'0');
    const struct {
        int language;
        const char* box;
        int page;
        QString typed;
        const char* said;
    } cases[] = {
        {kLanguageGerman, "txtUSER_CAL_OFFSET_4", 3, beyond,
         "“ liegt außerhalb des Bereichs: Dieses Feld nimmt -340282350000000000000000000000000000000 bis "
         "340282350000000000000000000000000000000 auf."},
        {kLanguageEnglish, "txtUSER_CAL_OFFSET_4", 3, beyond, "\" is out of range: this box holds -3402823500"},
        {kLanguageGerman, "txtAlarmHigh", 1, QStringLiteral("1.000"), "“ kann tausend oder eine Dezimalzahl sein"},
        {kLanguageDutch, "txtEngHigh", 1, QStringLiteral("12.500"), "\" kan duizend of een decimaal getal zijn"},
        {kLanguageFrench, "txtAlarmLow", 1, beyond, " » est hors plage : ce champ accepte de -3402823500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureShown(p, c.language, 0);
        ASSERT_NE(dialog, nullptr) << prompts.messageTexts().join('|').toStdString();
        QLineEdit* box = nullptr;
        if (c.page == 3) {
            box = unlockedTrim(dialog, c.box);
        } else {
            alarmOn(dialog, 4);
            dialog->findChildren<QCheckBox*>(QStringLiteral("chkScaling")).at(4)->setChecked(true);
            box = dialog->findChildren<QLineEdit*>(QLatin1String(c.box)).at(4);   // channel 5
        }
        ASSERT_NE(box, nullptr);
        typeInto(box, c.typed);
        const test::SimNetLogger before = logger(serial);
        const qsizetype asked = prompts.messages().size();
        dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        const QString said = prompts.messageTexts().last();
        EXPECT_TRUE(said.contains(c.typed + QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(box->text(), c.typed);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(logger(serial).userCal, before.userCal);
        EXPECT_EQ(logger(serial).channels, before.channels);
        prompts.answer(PromptResult::Yes);   // leave without issuing
        dialog->close();
        ASSERT_TRUE(waitClosed());
    }
}

} // namespace
} // namespace kalvix
