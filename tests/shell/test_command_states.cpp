/*
 * Checks which menu, toolbar and window commands are enabled and shown after a window opens or
 * closes. Set_Main_Commands works out a state from the window's name, the other open windows and
 * the reader facts, and hands its settings to a CommandHost one by one. FakeHost stands in for the
 * main window and keeps two flags per control, which the tests compare with what they expect. One
 * test runs single calls from a table, another replays sequences of windows and compares how they
 * end. The reader facts sit in the shared appConfig(), so tests that change them put the defaults
 * back.
 */
#include "shell/command_states.h"
#include "shell/types/app_config.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

// The names the fake host knows. applyCommand rejects a control that is not listed here, so a
// control newly named by a state has to be added, and rows that start with controls on must then
// expect it unless their state turns it off. Toolbar buttons and graph bar items are written as
// owner, dot, item; the sequence test relies on this to split off the owning form.
const QStringList kAllControls = {
    QStringLiteral("frmQM460"), QStringLiteral("Toolbar1"),
    QStringLiteral("Toolbar1.Button1"), QStringLiteral("Toolbar1.Button2"), QStringLiteral("Toolbar1.Button3"),
    QStringLiteral("Toolbar1.Button4"), QStringLiteral("Toolbar1.Button5"), QStringLiteral("Toolbar1.Button6"),
    QStringLiteral("Toolbar1.Button7"), QStringLiteral("Toolbar1.Button8"), QStringLiteral("Toolbar1.Button9"),
    QStringLiteral("mnuFile_Top_Level"), QStringLiteral("mnuOpen_Tag_File"), QStringLiteral("mnuClose_Tag_Graph"),
    QStringLiteral("mnuSave_Graph_File"), QStringLiteral("mnu_Export_File"), QStringLiteral("mnuPrint_Graph"),
    QStringLiteral("mnuPrint_Whole_Table"), QStringLiteral("mnuPrint_Selected_Table"), QStringLiteral("mnuEmail_Graph"),
    QStringLiteral("mnuPaste_To_Clipboard"), QStringLiteral("mnuBlank_1"), QStringLiteral("mnuBlank_3"),
    QStringLiteral("mnuBlank_10"), QStringLiteral("mnuBlank_42"), QStringLiteral("mnuTag_Commands_Top_Level"),
    QStringLiteral("mnuRead_Tag"), QStringLiteral("mnuIssue_Tag"), QStringLiteral("mnuQM9000_MAP"),
    QStringLiteral("mnuOptions_Top_Level"), QStringLiteral("mnuConfig"), QStringLiteral("mnuView_Top_Level"),
    QStringLiteral("mnuShow_Table"), QStringLiteral("mnuGraph_Info"), QStringLiteral("mnuUnZoom_Graph"),
    QStringLiteral("mnuChangeLogDescriptor"), QStringLiteral("mnuShow_Process_Logger_electrical"),
    QStringLiteral("mnuPOP_UNZOOM"), QStringLiteral("mnuAbout"),
    QStringLiteral("frmNewGraph.ButtonBar1.Item2"), QStringLiteral("frmOverlayGraph.ButtonBar1.Item2"),
};

// A main window reduced to the flags of its controls.
class FakeHost : public CommandHost {
public:
    explicit FakeHost(bool startOn)
    {
        for (const QString& c : kAllControls)
            state[c] = {startOn, startOn};
    }
    bool isFormLoaded(const QString& name) const override { return loaded.contains(name); }
    bool serialPortOpen() const override { return portOpen; }
    bool reportGraphAtFullView() const override { return fullView; }
    // Drops the form at once, so a later isFormLoaded call in the same command update already sees
    // it gone. The unloaded list keeps order and repeats, which lets a test demand exactly one
    // unload.
    void unloadForm(const QString& name) override
    {
        unloaded << name;
        loaded.remove(name);
        // The report graph's own close handling reports its closing.
        if (name == QLatin1String("frmGraphRpt"))
            nestedCalls << name;
    }
    void maximiseForm(const QString& name) override { maximised << name; }
    // Applies one setting. Both flags are optional, and one without a value leaves the stored flag
    // alone: {button 1, true, nullopt} enables the button and keeps its visibility as it was. The
    // name check comes first because operator[] on the map would otherwise quietly add the unknown
    // control; on failure ASSERT_TRUE records the error and returns before anything changes.
    void applyCommand(const CommandSetting& s) override
    {
        ASSERT_TRUE(state.contains(s.control)) << "unknown control " << s.control.toStdString();
        if (s.enabled)
            state[s.control].first = *s.enabled;
        if (s.visible)
            state[s.control].second = *s.visible;
        ++settings;
    }

    QSet<QString> enabled() const
    {
        QSet<QString> out;
        for (auto it = state.begin(); it != state.end(); ++it)
            if (it->first)
                out.insert(it.key());
        return out;
    }
    QSet<QString> shown() const
    {
        QSet<QString> out;
        for (auto it = state.begin(); it != state.end(); ++it)
            if (it->second)
                out.insert(it.key());
        return out;
    }

    QSet<QString> loaded;
    bool portOpen = false;
    bool fullView = true;
    QMap<QString, std::pair<bool, bool>> state;  // enabled, visible
    QStringList unloaded, maximised, nestedCalls;
    int settings = 0;
};

// Turns a space-separated list into a set of control names. A two-character name starting with B
// is a toolbar button: "B3" becomes Toolbar1.Button3, so the short form covers one-digit buttons.
// Longer names pass unchanged. Skipping empty parts makes "" the empty set.
QSet<QString> setOf(const char* names)
{
    QSet<QString> out;
    for (const QString& n : QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(n.startsWith(QLatin1String("B")) && n.size() == 2 ? QStringLiteral("Toolbar1.Button") + n.mid(1) : n);
    return out;
}

// One call of Set_Main_Commands, with the facts it reads and the flags it must leave. The rows are
// filled by position, with several bools side by side that would accept a shifted value without
// complaint, so a new field belongs at the end with a default, as saved has.
struct StateCase {
    const char* label;
    const char* window;
    bool closing;
    // When true, the call does nothing unless the window is among the loaded ones: the row for
    // frmGraphRpt with an empty loaded list expects no change. When false the window need not be
    // open, which the idle and start-up rows use.
    bool onlyIfLoaded;
    // For a closing window this still includes the window itself, since it reports before it goes;
    // the state is chosen from the others. With "frmConfig" alone the result is idle, with
    // "frmConfig frmGraphRpt" it is the report graph's.
    const char* loaded;        // windows open at the call
    // Decides which logger commands idle offers. Family 18 turns on button 5 and mnuQM9000_MAP;
    // family 22 turns on buttons 3 and 4 even with the port closed; family 1 gets those two with
    // the port open, and family 5 with the port closed gets neither group.
    int family;
    bool portOpen;
    // When true, the report graph and multi-channel graph rows leave mnuSave_Graph_File off, since
    // the data already is a file, while the overlay row has it on regardless.
    bool fromFile;
    // Matters for the report graph. When false, button 7, mnuPOP_UNZOOM and mnuUnZoom_Graph come
    // on; at full view they stay off.
    bool fullView;
    bool startOn;              // controls start all enabled and shown (else all off)
    const char* enabled;       // expected enabled controls afterwards ("Bn" = toolbar button n)
    const char* shown;         // expected shown controls afterwards
    // With a stored download, button 2 and mnuSave_Graph_File stay off, though the menu entry is
    // still shown and mnuChangeLogDescriptor still comes on.
    bool saved = false;        // the download on show is stored (Download_Saved)
};

// Starting from "everything off" shows what a state turns on; starting from "everything on"
// shows what it turns off and what it leaves alone.
const StateCase kStateCases[] = {
    {"idle, serial port open", "frmOpen_tag_file", true, false, "", 1, true, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B3 B4 B8 mnuRead_Tag mnuIssue_Tag mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    {"idle, 1-Wire adapter", "frmOpen_tag_file", true, false, "", 22, false, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B3 B4 B8 mnuRead_Tag mnuIssue_Tag mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    {"idle, network", "frmOpen_tag_file", true, false, "", 18, false, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B5 B8 mnuQM9000_MAP mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    {"idle, serial port closed", "frmOpen_tag_file", true, false, "", 5, false, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B8 mnuOpen_Tag_File mnuConfig", "Toolbar1 mnuOpen_Tag_File"},
    // Button 5 is left as it was; separators are hidden but not disabled.
    {"idle from everything on, serial port closed", "frmOpen_tag_file", true, false, "", 5, false, false, true, true,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B5 B8 B9 mnuOpen_Tag_File mnuConfig mnuFile_Top_Level "
     "mnuOptions_Top_Level mnuAbout mnuBlank_1 mnuBlank_3 mnuBlank_10 mnuBlank_42 "
     "frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2",
     "frmQM460 Toolbar1 B1 B2 B3 B4 B5 B6 B7 B8 B9 mnuOpen_Tag_File mnuFile_Top_Level mnuTag_Commands_Top_Level "
     "mnuRead_Tag mnuIssue_Tag mnuQM9000_MAP mnuOptions_Top_Level mnuConfig mnuView_Top_Level mnuPOP_UNZOOM mnuAbout "
     "frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2"},
    {"options closed over an opened report graph at full view", "frmConfig", true, true, "frmConfig frmGraphRpt", 1,
     true, true, true, false,
     "Toolbar1 B6 B8 frmQM460 mnuClose_Tag_Graph mnuConfig mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuShow_Process_Logger_electrical "
     "mnuShow_Table mnuTag_Commands_Top_Level mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info mnuPaste_To_Clipboard mnuPrint_Graph "
     "mnuPrint_Whole_Table mnuShow_Process_Logger_electrical mnuShow_Table mnu_Export_File"},
    {"options closed over a zoomed downloaded report graph", "frmConfig", true, true, "frmConfig frmGraphRpt", 1, true,
     false, false, false,
     "Toolbar1 B2 B6 B7 B8 frmQM460 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuConfig "
     "mnuEmail_Graph mnuGraph_Info mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuPrint_Graph "
     "mnuPrint_Whole_Table mnuSave_Graph_File mnuShow_Process_Logger_electrical mnuShow_Table "
     "mnuTag_Commands_Top_Level mnuUnZoom_Graph mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuUnZoom_Graph mnu_Export_File"},
    // Nothing is left to save of a stored download: Save is shown but off.
    {"options closed over a stored download's zoomed report graph", "frmConfig", true, true, "frmConfig frmGraphRpt",
     1, true, false, false, false,
     "Toolbar1 B6 B7 B8 frmQM460 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuConfig mnuEmail_Graph "
     "mnuGraph_Info mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuTag_Commands_Top_Level mnuUnZoom_Graph "
     "mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuUnZoom_Graph mnu_Export_File",
     true},
    {"options closed alone", "frmConfig", true, true, "frmConfig", 18, false, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B5 B8 mnuQM9000_MAP mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    {"graph closed while options open", "frmGraphRpt", true, true, "frmGraphRpt frmConfig", 1, true, false, true,
     false, "", ""},
    {"multi-channel graph closed while options open", "frmNewGraph", true, true, "frmNewGraph frmConfig", 1, true,
     false, true, false, "", ""},
    {"overlay closed", "frmOverlayGraph", true, true, "frmOverlayGraph", 18, false, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B5 B8 mnuQM9000_MAP mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    // A window that goes while a graph stays gives the commands to that graph, not to idle.
    {"open record closed behind the multi-channel graph it opened", "frmOpen_tag_file", true, true,
     "frmOpen_tag_file frmNewGraph", 11, false, true, true, false,
     "Toolbar1 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard",
     "mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard"},
    {"overlay closed over a multi-channel graph of a download", "frmOverlayGraph", true, true,
     "frmOverlayGraph frmNewGraph", 11, false, false, true, false,
     "Toolbar1 frmNewGraph.ButtonBar1.Item2 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph "
     "mnuPaste_To_Clipboard mnuSave_Graph_File",
     "mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard"},
    {"network configuration closed with the device list still open", "frmNew_Config", true, true,
     "frmNew_Config frmUSB_MAP", 18, false, false, true, true,
     "Toolbar1 B9 frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuAbout "
     "mnuBlank_1 mnuBlank_10 mnuBlank_3 mnuBlank_42 mnuFile_Top_Level mnuOptions_Top_Level",
     "Toolbar1 B1 B2 B3 B4 B5 B6 B7 B8 B9 frmNewGraph.ButtonBar1.Item2 "
     "frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuAbout mnuConfig mnuFile_Top_Level mnuIssue_Tag "
     "mnuOptions_Top_Level mnuPOP_UNZOOM mnuQM9000_MAP mnuRead_Tag mnuTag_Commands_Top_Level "
     "mnuView_Top_Level"},
    {"read closed over report graph", "frmRead_Tag", true, true, "frmRead_Tag frmGraphRpt", 1, true, false, true,
     false,
     "Toolbar1 B2 B6 B8 frmQM460 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuConfig mnuEmail_Graph "
     "mnuGraph_Info mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuTag_Commands_Top_Level mnuView_Top_Level "
     "mnu_Export_File",
     "Toolbar1 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnu_Export_File"},
    {"read closed over multi-channel graph", "frmRead_Tag", true, true, "frmRead_Tag frmNewGraph", 11, false, false,
     true, false,
     "Toolbar1 frmNewGraph.ButtonBar1.Item2 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph "
     "mnuPaste_To_Clipboard mnuSave_Graph_File",
     "mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard"},
    {"read closed over multi-channel graph hides the toolbar", "frmRead_Tag", true, true, "frmRead_Tag frmNewGraph",
     11, false, false, true, true,
     "Toolbar1 B9 frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuAbout "
     "mnuBlank_1 mnuBlank_10 mnuBlank_3 mnuBlank_42 mnuClose_Tag_Graph mnuEmail_Graph "
     "mnuFile_Top_Level mnuOptions_Top_Level mnuPaste_To_Clipboard mnuSave_Graph_File",
     "B1 B2 B3 B4 B5 B6 B7 B8 B9 frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2 "
     "frmQM460 mnuAbout mnuClose_Tag_Graph mnuConfig mnuEmail_Graph mnuFile_Top_Level mnuIssue_Tag "
     "mnuOptions_Top_Level mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuQM9000_MAP mnuRead_Tag "
     "mnuTag_Commands_Top_Level mnuView_Top_Level"},
    {"read closed over issue dialog", "frmRead_Tag", true, true, "frmRead_Tag frmIssue_Tag", 1, true, false, true,
     false,
     "Toolbar1 frmQM460",
     "Toolbar1"},
    {"read closed alone", "frmRead_Tag", true, true, "frmRead_Tag", 1, true, false, true, false,
     "frmQM460 Toolbar1 mnuTag_Commands_Top_Level B1 B3 B4 B8 mnuRead_Tag mnuIssue_Tag mnuOpen_Tag_File mnuConfig",
     "Toolbar1 mnuOpen_Tag_File"},
    {"start-up unlock", "Clear_Admin_Warning_LockOut", true, false, "", 1, true, false, true, false,
     "mnuFile_Top_Level mnuTag_Commands_Top_Level mnuConfig mnuView_Top_Level", "Toolbar1"},
    {"open record opening locks", "frmOpen_tag_file", false, true, "frmOpen_tag_file", 1, true, false, true, true,
     "Toolbar1 B9 frmNewGraph.ButtonBar1.Item2 frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuAbout "
     "mnuBlank_1 mnuBlank_10 mnuBlank_3 mnuBlank_42 mnuFile_Top_Level mnuOptions_Top_Level",
     "Toolbar1 B1 B2 B3 B4 B5 B6 B7 B8 B9 frmNewGraph.ButtonBar1.Item2 "
     "frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuAbout mnuConfig mnuFile_Top_Level mnuIssue_Tag "
     "mnuOptions_Top_Level mnuPOP_UNZOOM mnuQM9000_MAP mnuRead_Tag mnuTag_Commands_Top_Level "
     "mnuView_Top_Level"},
    {"downloaded report graph opening", "frmGraphRpt", false, true, "frmGraphRpt", 1, true, false, false, false,
     "Toolbar1 B2 B6 B7 B8 frmQM460 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuConfig "
     "mnuEmail_Graph mnuGraph_Info mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuPrint_Graph "
     "mnuPrint_Whole_Table mnuSave_Graph_File mnuShow_Process_Logger_electrical mnuShow_Table "
     "mnuTag_Commands_Top_Level mnuUnZoom_Graph mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuUnZoom_Graph mnu_Export_File"},
    {"stored download's report graph opening", "frmGraphRpt", false, true, "frmGraphRpt", 1, true, false, false,
     false,
     "Toolbar1 B6 B7 B8 frmQM460 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuConfig mnuEmail_Graph "
     "mnuGraph_Info mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuTag_Commands_Top_Level mnuUnZoom_Graph "
     "mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuChangeLogDescriptor mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info "
     "mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table mnuSave_Graph_File "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuUnZoom_Graph mnu_Export_File",
     true},
    {"opened report graph opening", "frmGraphRpt", false, true, "frmGraphRpt", 1, true, true, false, false,
     "Toolbar1 B6 B7 B8 frmQM460 mnuClose_Tag_Graph mnuConfig mnuEmail_Graph mnuGraph_Info "
     "mnuPOP_UNZOOM mnuPaste_To_Clipboard mnuPrint_Graph mnuPrint_Whole_Table "
     "mnuShow_Process_Logger_electrical mnuShow_Table mnuTag_Commands_Top_Level mnuUnZoom_Graph "
     "mnuView_Top_Level mnu_Export_File",
     "Toolbar1 mnuClose_Tag_Graph mnuEmail_Graph mnuGraph_Info mnuPaste_To_Clipboard mnuPrint_Graph "
     "mnuPrint_Whole_Table mnuShow_Process_Logger_electrical mnuShow_Table mnuUnZoom_Graph "
     "mnu_Export_File"},
    {"multi-channel graph of a file", "frmNewGraph", false, true, "frmNewGraph", 11, false, true, true, false,
     "Toolbar1 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard",
     "mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard"},
    {"multi-channel graph of a download", "frmNewGraph", false, true, "frmNewGraph", 11, false, false, true, false,
     "Toolbar1 frmNewGraph.ButtonBar1.Item2 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph "
     "mnuPaste_To_Clipboard mnuSave_Graph_File",
     "mnuClose_Tag_Graph mnuEmail_Graph mnuPaste_To_Clipboard"},
    {"overlay graph saves whatever the source", "frmOverlayGraph", false, true, "frmOverlayGraph", 11, false, true,
     true, false,
     "Toolbar1 frmOverlayGraph.ButtonBar1.Item2 frmQM460 mnuClose_Tag_Graph mnuEmail_Graph "
     "mnuPaste_To_Clipboard mnuSave_Graph_File",
     "mnuClose_Tag_Graph"},
    {"window already gone", "frmGraphRpt", true, true, "", 1, true, false, true, false, "", ""},
    {"name compared with its letter case", "frmgraphrpt", false, false, "frmgraphrpt", 1, true, false, true, false,
     "", ""},
    {"window the table does not name", "frmTip", true, false, "frmTip", 1, true, false, true, false, "", ""},
};

class CommandStateTest : public ::testing::TestWithParam<StateCase> {
protected:
    // appConfig() is shared by the whole test program, so the values a row sets would otherwise
    // reach later tests, such as those that do not choose a reader family themselves.
    void TearDown() override { appConfig() = App_Config{}; }
};

TEST_P(CommandStateTest, LeavesExactlyTheExpectedCommandsOn)
{
    const StateCase& tc = GetParam();
    FakeHost host(tc.startOn);
    for (const QString& w : QString::fromLatin1(tc.loaded).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        host.loaded.insert(w);
    host.portOpen = tc.portOpen;
    host.fullView = tc.fullView;
    appConfig().Reader_Family = tc.family;
    appConfig().Data_From_File = tc.fromFile;
    appConfig().Download_Saved = tc.saved;

    Set_Main_Commands(host, QLatin1String(tc.window), tc.closing, tc.onlyIfLoaded);

    const QSet<QString> expectedEnabled = setOf(tc.enabled);
    const QSet<QString> expectedShown = setOf(tc.shown);
    // Each pair of set differences splits a mismatch into surplus and missing names. If buttons 1
    // and 8 are expected and 1 and 5 are on, this line reports 5 and the next reports 8. Both must
    // be empty for the sets to be equal.
    EXPECT_EQ(host.enabled() - expectedEnabled, QSet<QString>()) << tc.label << ": enabled but should not be";
    EXPECT_EQ(expectedEnabled - host.enabled(), QSet<QString>()) << tc.label << ": should be enabled";
    EXPECT_EQ(host.shown() - expectedShown, QSet<QString>()) << tc.label << ": shown but should not be";
    EXPECT_EQ(expectedShown - host.shown(), QSet<QString>()) << tc.label << ": should be shown";
}

// The test name's suffix is the row index, because googletest allows no spaces or commas there and
// the labels contain both. Inserting a row renumbers those after it, so go by the label in the
// failure text.
INSTANTIATE_TEST_SUITE_P(Table, CommandStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::to_string(info.index); });

// Closing one of these four windows with a report graph open ends at idle, not at the graph's
// commands, because the call unloads the graph itself. Closing frmConfig or frmRead_Tag does the
// opposite and hands the commands to the graph that stays.
TEST(CommandStates, ClosingTheIssueDialogAlsoClosesTheReportGraph)
{
    for (const char* window : {"frmIssue_Tag", "frmNew_Config", "frmUSB_MAP", "frmIssueQM46xMk3Tag"}) {
        FakeHost host(false);
        host.loaded = {QLatin1String(window), QStringLiteral("frmGraphRpt")};
        Set_Main_Commands(host, QLatin1String(window), true, true);
        EXPECT_EQ(host.unloaded, QStringList{QStringLiteral("frmGraphRpt")}) << window;
        EXPECT_TRUE(host.enabled().contains(QStringLiteral("mnuOpen_Tag_File")));
    }
    FakeHost host(false);
    host.loaded = {QStringLiteral("frmIssue_Tag")};
    Set_Main_Commands(host, QStringLiteral("frmIssue_Tag"), true, true);
    EXPECT_TRUE(host.unloaded.isEmpty());
}

TEST(CommandStates, OptionsClosedOverReportGraphMaximisesIt)
{
    FakeHost host(false);
    host.loaded = {QStringLiteral("frmConfig"), QStringLiteral("frmGraphRpt")};
    Set_Main_Commands(host, QStringLiteral("frmConfig"), true, true);
    EXPECT_EQ(host.maximised, QStringList{QStringLiteral("frmGraphRpt")});
}

// Checks the settings list itself rather than its effect, because the host applies entries in
// sequence and a later entry for the same control overrides an earlier one. The toolbar comes up
// twice in the opening entries, at index 2 and at index 5, where the latter sets visibility alone.
TEST(CommandStates, IdleStateBeginsWithTheLoggerMenuAndWindowThenButtons)
{
    const auto settings = Command_State_Settings(CommandState::Idle, CommandFacts{1, true, false, true});
    ASSERT_GE(settings.size(), 6u);
    EXPECT_EQ(settings[0].control, QStringLiteral("mnuTag_Commands_Top_Level"));
    EXPECT_EQ(settings[1].control, kMainWindowControl);
    EXPECT_EQ(settings[2].control, kToolbarControl);
    EXPECT_EQ(settings[3], (CommandSetting{Toolbar_Button_Control(1), true, std::nullopt}));
    // A button that idle does not offer gets an explicit false, not a missing entry, so it goes
    // off whatever state was there before.
    EXPECT_EQ(settings[4], (CommandSetting{Toolbar_Button_Control(2), false, std::nullopt}));
    EXPECT_EQ(settings[5], (CommandSetting{kToolbarControl, std::nullopt, true}));
    // Button 9 (Close) is never touched by any state.
    for (CommandState s : {CommandState::Idle, CommandState::ReportGraphAfterOptions, CommandState::ReadOverReportGraph,
                           CommandState::ReadOverMultiGraph, CommandState::ReadOverIssue, CommandState::Unlocked,
                           CommandState::ReportGraph, CommandState::MultiChannel, CommandState::Overlay,
                           CommandState::Locked})
        for (const CommandSetting& c : Command_State_Settings(s, CommandFacts{}))
            EXPECT_NE(c.control, Toolbar_Button_Control(9));
}

// A run of windows opening and closing, each reporting itself as the program's windows do (the
// read dialog reports only its closing), from the state start-up leaves.
struct WindowRun {
    const char* label;
    const char* steps;   // "+name" opens, "-name" closes, in order
};

// Runs that end with the same windows open, each with its own order. Whatever the order, the
// commands end alike.
struct SameEnd {
    // Nothing derives these names from the steps, so a run added here must be written to end with
    // exactly these windows. The comparison also uses the text to decide whether a graph's own bar
    // counts.
    const char* open;    // the windows open at the end
    // The first run is the yardstick for the others, so there must be at least one.
    std::vector<WindowRun> runs;
};

// Each group reaches one set of open windows by different routes. In the first, frmNew_Config
// closes once before and once after frmUSB_MAP, and both routes must end like the run that opens
// nothing. This catches a state that depends on which window closed last instead of on what
// remains.
const SameEnd kSameEnds[] = {
    {"",
     {{"nothing opened", ""},
      {"real-time over the device list, then the list", "+frmUSB_MAP -frmUSB_MAP"},
      {"configuration closed after the list it came from", "+frmUSB_MAP +frmNew_Config -frmUSB_MAP -frmNew_Config"},
      {"list closed after the configuration", "+frmUSB_MAP +frmNew_Config -frmNew_Config -frmUSB_MAP"},
      {"a read over the issue dialog", "+frmIssue_Tag +frmRead_Tag -frmRead_Tag -frmIssue_Tag"},
      {"a graph opened from Open Record, then closed", "+frmOpen_tag_file +frmNewGraph -frmOpen_tag_file -frmNewGraph"},
      {"options over a report graph, then the graph", "+frmGraphRpt +frmConfig -frmConfig -frmGraphRpt"}}},
    {"frmUSB_MAP",
     {{"list opened", "+frmUSB_MAP"},
      {"configuration closed over the list", "+frmUSB_MAP +frmNew_Config -frmNew_Config"},
      {"a list opened after a graph closed", "+frmNewGraph -frmNewGraph +frmUSB_MAP"},
      {"a list opened after options", "+frmConfig -frmConfig +frmUSB_MAP"}}},
    {"frmGraphRpt",
     {{"read into the report graph", "+frmRead_Tag +frmGraphRpt -frmRead_Tag"},
      {"report graph opened from Open Record", "+frmOpen_tag_file +frmGraphRpt -frmOpen_tag_file"},
      {"options closed over the report graph", "+frmRead_Tag +frmGraphRpt -frmRead_Tag +frmConfig -frmConfig"}}},
    {"frmNewGraph",
     {{"read into the multi-channel graph", "+frmRead_Tag +frmNewGraph -frmRead_Tag"},
      {"multi-channel graph opened from Open Record", "+frmOpen_tag_file +frmNewGraph -frmOpen_tag_file"},
      {"overlay closed over the multi-channel graph", "+frmNewGraph +frmOverlayGraph -frmOverlayGraph"},
      {"downloaded from the device list", "+frmUSB_MAP +frmNewGraph -frmUSB_MAP"}}},
    {"frmIssue_Tag",
     {{"issue dialog opened", "+frmIssue_Tag"},
      {"a read closed over it", "+frmIssue_Tag +frmRead_Tag -frmRead_Tag"},
      {"Open Record closed when it opened", "+frmOpen_tag_file +frmIssue_Tag -frmOpen_tag_file"}}},
};

using Flags = QMap<QString, std::pair<bool, bool>>;

// Replays a run on a fresh host and returns the flags it ends with. The reader facts come from
// appConfig() as the caller left them. A window is in loaded during both its opening and its
// closing call, as the table rows also have it.
Flags runWindows(const char* steps, bool startOn)
{
    FakeHost host(startOn);
    // Unlock first, idle second. The unlock turns on mnuFile_Top_Level, which idle leaves alone,
    // and mnuView_Top_Level, which idle turns off again; in the other order the View menu would
    // end up on. Neither window is in loaded, hence false for the last argument.
    Set_Main_Commands(host, QStringLiteral("Clear_Admin_Warning_LockOut"), true, false);
    Set_Main_Commands(host, QStringLiteral("frmOpen_tag_file"), true, false);
    for (const QString& step : QString::fromLatin1(steps).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = step.mid(1);
        if (step.startsWith(QLatin1Char('+'))) {
            // Loaded before the report, because with onlyIfLoaded set a call for a window not yet
            // listed is ignored.
            host.loaded.insert(name);
            if (name != QLatin1String("frmRead_Tag"))
                Set_Main_Commands(host, name, false, true);
        } else {
            // Here the report comes first and the removal second, for the same reason: after the
            // removal the call would do nothing and the commands of the closed window would stay.
            Set_Main_Commands(host, name, true, true);
            host.loaded.remove(name);
        }
    }
    return host.state;
}

TEST(CommandStates, TheCommandsFollowTheWindowsOpenWhateverTheOrder)
{
    // Family 18 gives idle commands that do not depend on the serial port, which the fake host
    // leaves closed, so the difference between locked and idle shows up in button 5 and
    // mnuQM9000_MAP.
    appConfig().Reader_Family = 18;
    appConfig().Data_From_File = false;
    for (const SameEnd& end : kSameEnds) {
        // From controls all off and all on: what no state touches (the Close button) stays as it was.
        for (const bool startOn : {false, true}) {
            // The reference is worked out again for each start value, since controls that no state
            // touches differ between the two.
            const Flags first = runWindows(end.runs.front().steps, startOn);
            for (const WindowRun& run : end.runs) {
                const Flags got = runWindows(run.steps, startOn);
                for (auto it = first.begin(); it != first.end(); ++it) {
                    // A graph's own bar goes with the graph.
                    const QString form = it.key().section(QLatin1Char('.'), 0, 0);
                    // Skips the bars of graphs that are not open at the end. For
                    // frmNewGraph.ButtonBar1.Item2 the part before the dot is frmNewGraph;
                    // starting from off, a run that opened and closed that graph leaves the item
                    // on and one that never opened it leaves it off, because idle does not touch
                    // it. Toolbar1 does not start with frm; the main window does, but is compared
                    // regardless.
                    if (form.startsWith(QLatin1String("frm")) && form != kMainWindowControl
                        && !QString::fromLatin1(end.open).contains(form))
                        continue;
                    EXPECT_EQ(got.value(it.key()), it.value())
                        << "open at the end: [" << end.open << "] " << run.label << ": " << it.key().toStdString();
                }
            }
        }
    }
    // The device list left open keeps every logger command locked, the network command too; with
    // nothing open, the network reader's commands are back.
    const Flags list = runWindows("+frmUSB_MAP +frmNew_Config -frmNew_Config", false);
    const Flags none = runWindows("+frmUSB_MAP +frmNew_Config -frmNew_Config -frmUSB_MAP", false);
    for (const char* c : {"Toolbar1.Button1", "Toolbar1.Button5", "Toolbar1.Button8", "mnuConfig", "mnuQM9000_MAP",
                          "mnuTag_Commands_Top_Level"}) {
        // Start-up had turned these on, so false here means that the open list switched them off,
        // not that nothing ever set them.
        EXPECT_FALSE(list.value(QLatin1String(c)).first) << c;
        EXPECT_TRUE(none.value(QLatin1String(c)).first) << c;
    }
    EXPECT_TRUE(none.value(QStringLiteral("mnuOpen_Tag_File")).second);
    // This test has no fixture to restore the shared settings, so it does so itself. The checks
    // above are EXPECTs, which do not return early, so this line is reached even after a failure.
    appConfig() = App_Config{};
}

// The overload without a host argument uses the one given to setCommandHost. The second half
// repeats the same call with a host set, to show that the first did nothing for want of a host and
// not because the call selects no state.
TEST(CommandStates, WithoutAHostNothingHappens)
{
    setCommandHost(nullptr);
    Set_Main_Commands(QStringLiteral("frmOpen_tag_file"), true, false);  // must not crash
    FakeHost host(false);
    // The host must be unregistered before it goes out of scope. The check in between uses EXPECT,
    // not ASSERT, so a failure still reaches the last line.
    setCommandHost(&host);
    Set_Main_Commands(QStringLiteral("frmOpen_tag_file"), true, false);
    EXPECT_TRUE(host.enabled().contains(QStringLiteral("mnuOpen_Tag_File")));
    setCommandHost(nullptr);
}

} // namespace
} // namespace kalvix
