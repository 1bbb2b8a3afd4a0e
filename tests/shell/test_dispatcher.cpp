/*
 * Calls Do_Main_Action with the action numbers of the main window and checks what follows: which
 * subsystem hooks run and in which order, which messages appear, and whether the print button ends
 * up enabled. A fake window and recording hooks stand in for the real subsystems and append short
 * texts to two call lists. Settings reach the dispatcher through the global record, the stored
 * security level and the fixture's switches, so a test sets these before it calls the action.
 * Hooks, password handler and window context are process-wide and point into the fixture, so they
 * are removed after each test.
 */
#include "platform/paths.h"
#include "shell/dispatcher.h"
#include "shell/log.h"
#include "shell/security/password_guard.h"
#include "shell/security/software_password.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <new>
#include <stdexcept>
#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

// The main window as the dispatcher sees it.
class FakeWindow : public CommandHost, public PrintChoicePopup {
public:
    bool isFormLoaded(const QString& name) const override { return loaded.contains(name); }
    bool serialPortOpen() const override { return false; }
    bool reportGraphAtFullView() const override { return true; }
    // Also takes the name out of the loaded set, so a later isFormLoaded call answers as it would
    // after a real unload.
    void unloadForm(const QString& name) override
    {
        calls << QStringLiteral("unload ") + name;
        loaded.remove(name);
    }
    void maximiseForm(const QString&) override {}
    // A command may set either state or neither. A state that is not given leaves the last
    // recorded one alone, so the maps hold the latest explicit setting of each control.
    void applyCommand(const CommandSetting& s) override
    {
        if (s.enabled)
            enabled[s.control] = *s.enabled;
        if (s.visible)
            visible[s.control] = *s.visible;
    }
    void openPrintChoice(const QString& graph, const QString& whole, const QString& selected, bool showWhole,
                         bool showSelected) override
    {
        popupTexts = {graph, whole, selected};
        popupWhole = showWhole;
        popupSelected = showSelected;
        calls << QStringLiteral("print pop-up");
        // The choice is made before this call returns, as with a pop-up that blocks until it is
        // answered. With no function set, the pop-up counts as dismissed.
        if (choose)
            choose();
    }

    QSet<QString> loaded;
    QMap<QString, bool> enabled, visible;
    QStringList calls, popupTexts;
    bool popupWhole = false, popupSelected = false;
    std::function<void()> choose;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
        QDir().mkpath(paths::programDir());
        appConfig() = App_Config{};
        shellHooks() = ShellHooks{};
        // The same object is passed twice, once as the command host and once as the print pop-up.
        setMainActionContext({&window, &window});
        // Stands in for the password window. The handler returns nothing; its answer travels
        // through Password_Accepted in the global record, and passwordRight is read at the moment
        // of the call.
        setPasswordWindowHandler([this](int screenType) {
            calls << QStringLiteral("password %1").arg(screenType);
            appConfig().Password_Accepted = passwordRight;
        });
        ShellHooks& h = shellHooks();
        h.showOpenRecord = [this] { calls << QStringLiteral("open record"); };
        h.saveLoggerFile = [this] { calls << QStringLiteral("save"); };
        h.keepNewGraphCommentPositions = [this] { calls << QStringLiteral("keep comments"); };
        h.runReadDialog = [this] { calls << QStringLiteral("read dialog"); };
        h.openIssueDialog = [this] { calls << QStringLiteral("issue dialog"); };
        // An empty text means the adapter was found. Any other text is the problem, which the
        // dispatcher shows as its message before giving up the action.
        h.searchOneWireAdapter = [this] {
            calls << QStringLiteral("search adapter");
            return adapterProblem;
        };
        h.serialPortOpen = [this] { return portOpen; };
        h.showNetworkDeviceList = [this] { calls << QStringLiteral("network list"); };
        h.showOptions = [this] { calls << QStringLiteral("options"); };
        h.unzoomReportGraph = [this] { calls << QStringLiteral("redraw report graph"); };
        h.undoNewGraphZoom = [this] { calls << QStringLiteral("undo zoom"); };
        h.printReportGraph = [this] { calls << QStringLiteral("print graph"); };
        h.printTable = [this] { calls << QStringLiteral("print table"); };
        h.reportTableSelected = [this] { return tableSelected; };
    }
    void TearDown() override
    {
        // The handler, the context and the hooks refer to members of this fixture and must not
        // outlive it.
        setPasswordWindowHandler({});
        setMainActionContext({});
        shellHooks() = ShellHooks{};
        appConfig() = App_Config{};
    }
    QStringList messageTexts() const { return prompts.messageTexts(); }

    test::TempDataRoot root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    FakeWindow window;
    // Holds the calls of hooks and password handler; the window keeps a list of its own. The order
    // between the two lists is not recorded.
    QStringList calls;
    bool passwordRight = true;
    bool portOpen = true;
    bool tableSelected = false;
    QString adapterProblem;
};

// One action with its starting state and expected outcome. Calls are written as one text, so
// "password 1|search adapter|issue dialog" means three calls in that order.
struct ActionCase {
    const char* label;
    int action;
    int family;
    bool portOpen;
    int securityLevel;
    bool passwordRight;
    const char* adapterProblem;
    const char* loaded;          // windows open
    const char* expectedCalls;   // "|"-separated
    const char* expectedMessage; // "" for none
};

// The rows fix the order of the checks. For issuing, a closed port is reported before any password
// is asked (family 5), and the password comes before the adapter search (family 11). Issuing asks
// at level 3 but not at level 2, while options already ask at level 2. Families 11, 12 and 23 go
// through the adapter search, so their closed port does not matter.
const ActionCase kActionCases[] = {
    {"open", 1, 1, true, 1, true, "", "", "open record", ""},
    {"save without graph window", 2, 1, true, 1, true, "", "", "save", ""},
    {"save keeps comment positions first", 2, 11, true, 1, true, "", "frmNewGraph", "keep comments|save", ""},
    {"read through serial reader", 3, 1, true, 1, true, "", "", "read dialog", ""},
    {"read with port closed", 3, 5, false, 1, true, "", "", "", "Port not set"},
    {"read through 1-Wire", 3, 11, false, 1, true, "", "", "search adapter|read dialog", ""},
    {"read through 1-Wire without adapter", 3, 12, false, 1, true, "No adapter found", "", "search adapter",
     "No adapter found"},
    {"issue at level 2 needs no password", 4, 1, true, 2, true, "", "", "issue dialog", ""},
    {"issue at level 3 asks", 4, 1, true, 3, true, "", "", "password 1|issue dialog", ""},
    {"issue at level 3, wrong password", 4, 1, true, 3, false, "", "", "password 1", "Operation Cancelled."},
    {"issue with port closed asks nothing", 4, 5, false, 3, true, "", "", "", "Port not set"},
    {"issue through 1-Wire asks before searching", 4, 11, false, 3, true, "", "", "password 1|search adapter|issue dialog",
     ""},
    {"issue through 1-Wire without adapter", 4, 23, false, 1, true, "Adapter busy", "", "search adapter", "Adapter busy"},
    {"network list", 5, 18, false, 1, true, "", "", "network list", ""},
    {"network list opens a fresh one", 5, 18, false, 1, true, "", "frmUSB_MAP", "unload frmUSB_MAP|network list", ""},
    {"unzoom report graph", 7, 1, true, 1, true, "", "frmGraphRpt", "redraw report graph", ""},
    {"unzoom multi-channel graph", 7, 11, true, 1, true, "", "frmNewGraph", "undo zoom", ""},
    {"unzoom without graph does nothing", 7, 1, true, 1, true, "", "", "", ""},
    {"options at level 1", 8, 1, true, 1, true, "", "", "options", ""},
    {"options at level 2 asks", 8, 1, true, 2, true, "", "", "password 1|options", ""},
    {"options at level 3, cancelled", 8, 1, true, 3, false, "", "", "password 1", "Operation Cancelled."},
    {"unknown code", 12, 1, true, 1, true, "", "", "", ""},
};

class DispatcherActionTest : public DispatcherTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(DispatcherActionTest, ChecksThenRunsTheAction)
{
    const ActionCase& tc = GetParam();
    appConfig().Reader_Family = tc.family;
    // Gives the title a value so that the check at the end can see whether the action cleared it.
    appConfig().Graph_Title = QStringLiteral("old title");
    portOpen = tc.portOpen;
    passwordRight = tc.passwordRight;
    adapterProblem = QLatin1String(tc.adapterProblem);
    // The level is stored through the security code and not set in the record, so a failed store
    // has to end the case here; the action would otherwise run at some other level.
    ASSERT_TRUE(Save_Security_Level(tc.securityLevel));
    for (const QString& w : QString::fromLatin1(tc.loaded).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        window.loaded.insert(w);

    Do_Main_Action(tc.action);

    const QStringList expected = QString::fromLatin1(tc.expectedCalls).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // The only window call among these actions (unloading) comes before the subsystem's.
    const QStringList all = window.calls + calls;
    EXPECT_EQ(all, expected) << tc.label;
    // The first character of an empty text is its terminating zero, so this branch is taken only
    // for rows that expect a message.
    if (*tc.expectedMessage) {
        ASSERT_EQ(messageTexts().size(), 1) << tc.label;
        EXPECT_EQ(messageTexts().first(), QLatin1String(tc.expectedMessage)) << tc.label;
    } else {
        EXPECT_TRUE(messageTexts().isEmpty()) << tc.label << ": " << messageTexts().join(QLatin1Char('/')).toStdString();
    }
    // Reading and the network list clear the old title. This holds for refused reads too, as the
    // rows with a closed port or a missing adapter also pass through here.
    if (tc.action == 3 || tc.action == 5) {
        EXPECT_TRUE(appConfig().Graph_Title.isEmpty());
    }
}

// Cases are named by their index because test names allow just letters, digits and underscores,
// and the labels contain blanks. The label appears in the failure text instead.
INSTANTIATE_TEST_SUITE_P(Actions, DispatcherActionTest, ::testing::ValuesIn(kActionCases),
                         [](const ::testing::TestParamInfo<ActionCase>& info) { return std::to_string(info.index); });

TEST_F(DispatcherTest, UnknownCodeIsLogged)
{
    Do_Main_Action(9);
    QFile log(Log_File_Path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Unknown toolbar button??????????????????"));
}

// When the port can explain its problem, that text replaces the plain "Port not set" of the table
// above. Both actions stop at the port check, so there are two messages and no recorded call.
TEST_F(DispatcherTest, ReadAndIssueOverAClosedPortSayWhatIsWrongWithIt)
{
    appConfig().Reader_Family = 5;
    portOpen = false;
    shellHooks().serialPortProblem = [] { return QStringLiteral("The serial port /dev/ttyUSB0 is not present."); };
    Do_Main_Action(3);
    Do_Main_Action(4);
    EXPECT_EQ(messageTexts(), QStringList({"The serial port /dev/ttyUSB0 is not present.",
                                           "The serial port /dev/ttyUSB0 is not present."}));
    EXPECT_EQ(prompts.messages()[0].icon, PromptIcon::Exclamation);
    EXPECT_TRUE(calls.isEmpty());
}

// An empty hook must lead to a message and not to a call through an empty function, which would
// throw.
TEST_F(DispatcherTest, AMissingSubsystemIsToldNotSilentlyIgnored)
{
    shellHooks().showOpenRecord = nullptr;
    Do_Main_Action(1);
    EXPECT_EQ(messageTexts(), QStringList{Not_Available_Text()});
}

TEST_F(DispatcherTest, TheOneWireReaderWithoutButtonLoggersPointsToTheSerialReader)
{
    // A fresh install's reader is the 1-Wire adapter; until the button loggers exist, Read
    // says where to choose a reader that works instead of "not available".
    shellHooks().searchOneWireAdapter = nullptr;
    appConfig().Reader_Family = 11;
    Do_Main_Action(3);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_EQ(messageTexts().first(), One_Wire_Not_Available_Text());
    EXPECT_TRUE(messageTexts().first().contains(QStringLiteral("Options")));
    EXPECT_TRUE(calls.isEmpty());
}

// No choose function is set, so the pop-up returns with neither print flag set. Nothing may be
// printed, and the button that the action disables must be enabled again.
TEST_F(DispatcherTest, DismissedPrintChoicePrintsNothingAndEnablesPrintAgain)
{
    appConfig().Show_Table = false;
    window.loaded.insert(QStringLiteral("frmGraphRpt"));
    Do_Main_Action(6);
    EXPECT_EQ(window.popupTexts, (QStringList{QStringLiteral("Print Graph"), QStringLiteral("Print Whole Table"),
                                              QStringLiteral("Print Selected Table")}));
    // With the table hidden only "Print Graph" is offered.
    EXPECT_FALSE(window.popupWhole);
    EXPECT_FALSE(window.popupSelected);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(window.enabled.value(Toolbar_Button_Control(6)));
    // The time is measured on the fake clock, which has to have moved on by at least two seconds
    // during the action.
    EXPECT_GE(clock.elapsedMs(), 2000);
}

// Runs three choices on one fixture. The first round leaves the graph choice set and the test does
// not clear it, so the later rounds, which expect just "print table", also show that an earlier
// choice is not carried over.
TEST_F(DispatcherTest, PrintChoiceRunsTheChosenPrint)
{
    struct Case {
        bool showTable, selected;
        bool chooseGraph, wholeTable;
        const char* expected;
        bool whole, selectedShown;
    } const cases[] = {
        {true, false, true, true, "print graph", true, false},
        {true, true, false, true, "print table", true, true},
        {true, true, false, false, "print table", true, true},
    };
    for (const Case& tc : cases) {
        calls.clear();
        appConfig().Show_Table = tc.showTable;
        tableSelected = tc.selected;
        window.loaded = {QStringLiteral("frmGraphRpt")};
        // Plays the user's answer. It refers to the current row and is replaced in each round
        // before the action runs.
        window.choose = [&] {
            if (tc.chooseGraph) {
                appConfig().Print_Graph_Chosen = true;
            } else {
                appConfig().Print_Table_Chosen = true;
                appConfig().Print_Whole_Table = tc.wholeTable;
            }
        };
        Do_Main_Action(6);
        EXPECT_EQ(calls, QStringList{QLatin1String(tc.expected)});
        EXPECT_EQ(window.popupWhole, tc.whole);
        EXPECT_EQ(window.popupSelected, tc.selectedShown);
        // The whole-table flag is true in the first two rows and false in the third. In the first
        // row the answer does not touch it, so true is what it must hold when the graph is chosen.
        EXPECT_EQ(appConfig().Print_Whole_Table, tc.chooseGraph || tc.wholeTable);
        EXPECT_TRUE(window.enabled.value(Toolbar_Button_Control(6)));
    }
}

TEST_F(DispatcherTest, PrintChosenWithoutReportGraphLeavesPrintDisabled)
{
    window.choose = [] { appConfig().Print_Graph_Chosen = true; };
    Do_Main_Action(6);
    EXPECT_TRUE(calls.isEmpty());
    // The default of true makes a missing entry fail, so the button must have been disabled
    // explicitly. In the tests above the default is false, which demands an explicit enable in the
    // same way.
    EXPECT_FALSE(window.enabled.value(Toolbar_Button_Control(6), true));
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

// A hook that throws bad_alloc stands for memory running out. The terminator is replaced by one
// that just notes the code, so the test process lives on to check the message, the closed port and
// exit code 1.
TEST_F(DispatcherTest, OutOfMemoryEndsTheProgramAfterClosingThePort)
{
    int exitCode = -1;
    bool portClosed = false;
    setProgramTerminator([&](int code) { exitCode = code; });
    shellHooks().closeCommPort = [&] { portClosed = true; };
    shellHooks().showOpenRecord = [] { throw std::bad_alloc(); };
    Do_Main_Action(1);
    // The replacement refers to local variables of this test, so it is removed before they go out
    // of scope.
    setProgramTerminator({});
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(portClosed);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_EQ(messageTexts().first(), QStringLiteral("Out of Memory. Kalvix will now close.\r\n\r\nYou must restart Windows."));
    EXPECT_EQ(prompts.messages().first().icon, PromptIcon::Critical);
}

// Any other exception becomes a message made of its text and " - 0". The exit code keeps its
// starting value of -1, which shows that the terminator was not called.
TEST_F(DispatcherTest, OtherFailuresAreShownAndTheProgramGoesOn)
{
    int exitCode = -1;
    setProgramTerminator([&](int code) { exitCode = code; });
    shellHooks().saveLoggerFile = [] { throw std::runtime_error("Disk full"); };
    Do_Main_Action(2);
    setProgramTerminator({});
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Disk full - 0")});
}

} // namespace
} // namespace kalvix
