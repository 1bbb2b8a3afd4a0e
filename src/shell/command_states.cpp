#include "shell/command_states.h"

#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"

#include <initializer_list>

namespace kalvix {

namespace {

CommandHost* g_host = nullptr;
// The state the commands were last set to.
std::optional<CommandState> g_lastState;

// The windows that lock the commands while they are open. The read dialog reports only its
// closing (it locks what it needs itself when it loads), but while it is open nothing another
// window leaves behind may unlock a read or an issue.
const char* const kLockingWindows[] = {"frmOpen_tag_file", "frmConfig",    "frmNew_Config",      "frmUSB_MAP",
                                       "frmIssue_Tag",     "frmRead_Tag", "frmIssueQM46xMk3Tag"};

// A cell of the state table.
enum class Cell {
    E,            // enabled
    D,            // disabled
    H,            // hidden
    S,            // shown
    ES,           // enabled and shown
    DH,           // disabled and hidden
    FileD_E,      // disabled when the data came from a file, else enabled
    FileDH_ES,    // disabled and hidden when from a file, else enabled and shown
    FullD_E,      // disabled at full view (nothing to unzoom), else enabled
    FullDH_ES,    // disabled and hidden at full view, else enabled and shown
    SaveD_E,      // Save: disabled when nothing is left to save (from a file, or stored), else enabled
    SaveDH_ES,    // Save: as SaveD_E, and hidden when the data came from a file
};

struct Row {
    QString control;
    Cell cell;
};

CommandSetting settingOf(const Row& row, const CommandFacts& f)
{
    CommandSetting s{row.control, std::nullopt, std::nullopt};
    auto both = [&](bool on) { s.enabled = on; s.visible = on; };
    switch (row.cell) {
    case Cell::E: s.enabled = true; break;
    case Cell::D: s.enabled = false; break;
    case Cell::H: s.visible = false; break;
    case Cell::S: s.visible = true; break;
    case Cell::ES: both(true); break;
    case Cell::DH: both(false); break;
    case Cell::FileD_E: s.enabled = !f.dataFromFile; break;
    case Cell::FileDH_ES: both(!f.dataFromFile); break;
    case Cell::FullD_E: s.enabled = !f.reportGraphFullView; break;
    case Cell::FullDH_ES: both(!f.reportGraphFullView); break;
    case Cell::SaveD_E: s.enabled = !f.dataFromFile && !f.downloadSaved; break;
    case Cell::SaveDH_ES:
        s.enabled = !f.dataFromFile && !f.downloadSaved;
        s.visible = !f.dataFromFile;
        break;
    }
    return s;
}

QString B(int i) { return Toolbar_Button_Control(i); }

std::vector<Row> rowsOf(CommandState state, const CommandFacts& f)
{
    using enum Cell;
    switch (state) {
    case CommandState::Idle: {
        std::vector<Row> rows = {
            {QStringLiteral("mnuTag_Commands_Top_Level"), E},
            {kMainWindowControl, E},
            {kToolbarControl, E},
            {B(1), E},
            {B(2), D},
            {kToolbarControl, S},
        };
        const QString read = QStringLiteral("mnuRead_Tag"), issue = QStringLiteral("mnuIssue_Tag"),
                      network = QStringLiteral("mnuQM9000_MAP");
        if (isOneWireReaderCode(f.readerFamily)) {
            rows.insert(rows.end(), {{B(3), E}, {B(4), E}, {B(5), D}, {read, E}, {issue, E}, {network, D}});
        } else if (f.readerFamily == 18) {
            rows.insert(rows.end(), {{B(3), D}, {B(4), D}, {B(5), E}, {read, D}, {issue, D}, {network, E}});
        } else if (f.serialPortOpen) {
            rows.insert(rows.end(), {{B(3), E}, {B(4), E}, {B(5), D}, {read, E}, {issue, E}, {network, D}});
        } else {
            // Button 5 is left as it is for a serial reader whose port is closed.
            rows.insert(rows.end(), {{B(3), D}, {B(4), D}, {read, D}, {issue, D}, {network, D}});
        }
        rows.insert(rows.end(), {
            {B(6), D}, {B(7), D}, {B(8), E},
            {QStringLiteral("mnuOpen_Tag_File"), ES},
            {QStringLiteral("mnuClose_Tag_Graph"), DH},
            {QStringLiteral("mnuSave_Graph_File"), DH},
            {QStringLiteral("mnu_Export_File"), DH},
            {QStringLiteral("mnuPrint_Graph"), DH},
            {QStringLiteral("mnuPrint_Whole_Table"), DH},
            {QStringLiteral("mnuPrint_Selected_Table"), DH},
            {QStringLiteral("mnuEmail_Graph"), DH},
            {QStringLiteral("mnuPaste_To_Clipboard"), DH},
            {QStringLiteral("mnuBlank_1"), H},
            {QStringLiteral("mnuBlank_3"), H},
            {QStringLiteral("mnuBlank_10"), H},
            {QStringLiteral("mnuBlank_42"), H},
            {QStringLiteral("mnuConfig"), E},
            {QStringLiteral("mnuView_Top_Level"), D},
            {QStringLiteral("mnuShow_Table"), DH},
            {QStringLiteral("mnuGraph_Info"), DH},
            {QStringLiteral("mnuUnZoom_Graph"), DH},
            {QStringLiteral("mnuChangeLogDescriptor"), DH},
            {QStringLiteral("mnuShow_Process_Logger_electrical"), DH},
            {QStringLiteral("mnuPOP_UNZOOM"), D},
        });
        return rows;
    }
    case CommandState::ReportGraphAfterOptions:
        return {
            // The options dialog locked the logger menu and Close; the graph it leaves open has
            // them as the report-graph state does.
            {QStringLiteral("mnuTag_Commands_Top_Level"), E},
            {B(1), D}, {B(2), SaveD_E}, {B(3), D}, {B(4), D}, {B(6), E}, {B(7), FullD_E}, {B(8), E},
            {QStringLiteral("mnuOpen_Tag_File"), DH},
            {QStringLiteral("mnuClose_Tag_Graph"), ES},
            {QStringLiteral("mnuSave_Graph_File"), SaveDH_ES},
            {QStringLiteral("mnu_Export_File"), ES},
            {QStringLiteral("mnuPrint_Graph"), ES},
            {QStringLiteral("mnuPrint_Whole_Table"), ES},
            {QStringLiteral("mnuEmail_Graph"), ES},
            {QStringLiteral("mnuPaste_To_Clipboard"), ES},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuConfig"), E},
            {QStringLiteral("mnuShow_Table"), ES},
            {QStringLiteral("mnuGraph_Info"), ES},
            {QStringLiteral("mnuUnZoom_Graph"), FullDH_ES},
            {QStringLiteral("mnuChangeLogDescriptor"), FileDH_ES},
            {QStringLiteral("mnuShow_Process_Logger_electrical"), ES},
            {QStringLiteral("mnuPOP_UNZOOM"), FullD_E},
        };
    case CommandState::ReadOverReportGraph:
        return {
            {B(3), D}, {B(4), D}, {B(8), E},
            {QStringLiteral("mnuClose_Tag_Graph"), E},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuConfig"), E},
        };
    case CommandState::ReadOverMultiGraph:
        return {
            {kToolbarControl, H},
            {QStringLiteral("mnuClose_Tag_Graph"), E},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuConfig"), D},
        };
    case CommandState::ReadOverIssue:
        return {
            {B(3), D}, {B(4), D}, {B(8), D},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuConfig"), D},
        };
    case CommandState::Unlocked:
        return {
            {kToolbarControl, S},
            {QStringLiteral("mnuFile_Top_Level"), E},
            {QStringLiteral("mnuTag_Commands_Top_Level"), E},
            {QStringLiteral("mnuConfig"), E},
            {QStringLiteral("mnuView_Top_Level"), E},
        };
    case CommandState::ReportGraph:
        return {
            {B(1), D}, {B(2), SaveD_E}, {B(3), D}, {B(4), D}, {B(5), D}, {B(6), E}, {B(7), D},
            {QStringLiteral("mnuOpen_Tag_File"), DH},
            // Shown too: idle hides it, and the graph is closed from there (or by F8, which a
            // hidden item does not take).
            {QStringLiteral("mnuClose_Tag_Graph"), ES},
            {QStringLiteral("mnuSave_Graph_File"), SaveDH_ES},
            {QStringLiteral("mnu_Export_File"), ES},
            {QStringLiteral("mnuPrint_Graph"), ES},
            {QStringLiteral("mnuPrint_Whole_Table"), ES},
            {QStringLiteral("mnuEmail_Graph"), ES},
            {QStringLiteral("mnuPaste_To_Clipboard"), ES},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuQM9000_MAP"), D},
            {QStringLiteral("mnuView_Top_Level"), E},
            {QStringLiteral("mnuShow_Table"), ES},
            {QStringLiteral("mnuGraph_Info"), ES},
            {QStringLiteral("mnuUnZoom_Graph"), D},
            {QStringLiteral("mnuChangeLogDescriptor"), FileDH_ES},
            {QStringLiteral("mnuShow_Process_Logger_electrical"), ES},
            {QStringLiteral("mnuPOP_UNZOOM"), D},
        };
    case CommandState::MultiChannel:
    case CommandState::Overlay: {
        const bool overlay = state == CommandState::Overlay;
        return {
            {kToolbarControl, H},
            {B(1), D}, {B(2), D}, {B(3), D}, {B(4), D}, {B(5), D}, {B(6), D}, {B(7), D}, {B(8), D},
            {QStringLiteral("mnuOpen_Tag_File"), DH},
            {QStringLiteral("mnuClose_Tag_Graph"), ES},
            {QStringLiteral("mnuSave_Graph_File"), overlay ? E : FileD_E},
            {QStringLiteral("mnu_Export_File"), DH},
            {QStringLiteral("mnuPrint_Graph"), DH},
            {QStringLiteral("mnuPrint_Whole_Table"), DH},
            {QStringLiteral("mnuPrint_Selected_Table"), DH},
            // Shown as well on the multi-channel graph, whose picture they send or copy (idle hides
            // them, and an item that is on but hidden cannot be used).
            {QStringLiteral("mnuEmail_Graph"), overlay ? E : ES},
            {QStringLiteral("mnuPaste_To_Clipboard"), overlay ? E : ES},
            {QStringLiteral("mnuTag_Commands_Top_Level"), D},
            {QStringLiteral("mnuRead_Tag"), D},
            {QStringLiteral("mnuIssue_Tag"), D},
            {QStringLiteral("mnuQM9000_MAP"), D},
            {QStringLiteral("mnuConfig"), D},
            {QStringLiteral("mnuShow_Table"), DH},
            {QStringLiteral("mnuGraph_Info"), DH},
            {QStringLiteral("mnuUnZoom_Graph"), DH},
            {QStringLiteral("mnuChangeLogDescriptor"), DH},
            {QStringLiteral("mnuShow_Process_Logger_electrical"), DH},
            {QStringLiteral("mnuPOP_UNZOOM"), D},
            overlay ? Row{kOverlayGraphBarItem2, E} : Row{kNewGraphBarItem2, FileD_E},
        };
    }
    case CommandState::Locked: {
        std::vector<Row> rows;
        for (int i = 1; i <= 8; ++i)
            rows.push_back({B(i), D});
        rows.push_back({QStringLiteral("mnuOpen_Tag_File"), DH});
        for (const char* name : {"mnuClose_Tag_Graph", "mnuSave_Graph_File", "mnu_Export_File", "mnuPrint_Graph",
                                 "mnuPrint_Whole_Table", "mnuPrint_Selected_Table", "mnuEmail_Graph",
                                 "mnuPaste_To_Clipboard", "mnuTag_Commands_Top_Level", "mnuRead_Tag", "mnuIssue_Tag",
                                 "mnuQM9000_MAP", "mnuConfig", "mnuShow_Table", "mnuGraph_Info", "mnuUnZoom_Graph",
                                 "mnuChangeLogDescriptor", "mnuShow_Process_Logger_electrical", "mnuPOP_UNZOOM"})
            rows.push_back({QLatin1String(name), D});
        return rows;
    }
    }
    return {};
}

} // namespace

QString Toolbar_Button_Control(int index) { return QStringLiteral("Toolbar1.Button%1").arg(index); }

std::vector<CommandSetting> Command_State_Settings(CommandState state, const CommandFacts& facts)
{
    std::vector<CommandSetting> out;
    for (const Row& row : rowsOf(state, facts))
        out.push_back(settingOf(row, facts));
    return out;
}

std::vector<CommandReason> Command_Off_Reasons(CommandState state)
{
    CommandReason options{QStringLiteral("mnuConfig"), QString()};
    switch (state) {
    case CommandState::MultiChannel:
    case CommandState::Overlay:
    case CommandState::ReadOverMultiGraph: {
        // Where the graph is closed, in the menu's own words.
        const QString close = resTextOr(102, "&File").remove(QLatin1Char('&')) + QStringLiteral(", ")
                              + Language_Text_Or("MAIN_FORM_TOOLBAR", "CLOSE_FILE", "Close File");
        options.reason = Language_Text_Or("MESSAGES", "OPTIONS_NEED_GRAPH_CLOSED",
                                          "The options cannot be changed while this graph is shown, as the graph "
                                          "would not follow them. Close the graph first (%1).")
                             .arg(close);
        break;
    }
    default:
        break;
    }
    return {options};
}

std::vector<CommandSetting> Open_Windows_Settings(CommandState state, const CommandFacts& facts)
{
    // The start-up unlock only turns menus on over what start-up set.
    if (state == CommandState::Unlocked)
        return Command_State_Settings(state, facts);
    // Every other state is laid over the idle one, so that no command keeps what an earlier
    // state left: each setting follows from the windows open now.
    std::vector<CommandSetting> out = Command_State_Settings(CommandState::Idle, facts);
    if (state == CommandState::Idle)
        return out;
    const auto add = [&out, &facts](CommandState s) {
        for (const CommandSetting& c : Command_State_Settings(s, facts))
            out.push_back(c);
    };
    switch (state) {
    case CommandState::ReportGraph:
    case CommandState::ReportGraphAfterOptions:
    case CommandState::ReadOverReportGraph:
        // The report graph's commands, its unzoom as its view allows.
        add(CommandState::ReportGraph);
        add(CommandState::ReportGraphAfterOptions);
        break;
    case CommandState::ReadOverMultiGraph:
        add(CommandState::MultiChannel);
        break;
    case CommandState::ReadOverIssue:
        add(CommandState::Locked);
        break;
    default:
        add(state);
        break;
    }
    return out;
}

void setCommandHost(CommandHost* host) { g_host = host; }
CommandHost* commandHost() { return g_host; }

namespace {

// Which windows are open: those the host has loaded, less one that is closing, plus one that
// reports its opening before the host counts it as loaded.
struct OpenWindows {
    const CommandHost& host;
    QString closing;
    QString opening;
    bool operator()(const char* name) const
    {
        const QLatin1String n(name);
        if (closing == n)
            return false;
        return opening == n || host.isFormLoaded(n);
    }
};

bool anyLockingWindowOpen(const OpenWindows& open)
{
    for (const char* name : kLockingWindows)
        if (open(name))
            return true;
    return false;
}

bool anyLockingWindowOpen(const CommandHost& host) { return anyLockingWindowOpen(OpenWindows{host, {}, {}}); }

// The state of the windows open now. A multi-channel or overlay graph takes its own state even
// beside a locking window (a download from the device list, which stays open behind it): that
// state already disables every command a locking window disables, and leaves the graph its own
// (save, close, e-mail, copy). Otherwise a locking window, else the report graph, else idle.
CommandState stateOfOpenWindows(const OpenWindows& open)
{
    if (open("frmNewGraph"))
        return CommandState::MultiChannel;
    if (open("frmOverlayGraph"))
        return CommandState::Overlay;
    if (anyLockingWindowOpen(open))
        return CommandState::Locked;
    if (open("frmGraphRpt"))
        return CommandState::ReportGraph;
    return CommandState::Idle;
}

std::optional<CommandState> chooseByName(CommandHost& host, const QString& name, bool closing, bool onlyIfLoaded)
{
    if (onlyIfLoaded && !host.isFormLoaded(name))
        return std::nullopt;
    const QString graphRpt = QStringLiteral("frmGraphRpt");
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name == QLatin1String(n))
                return true;
        return false;
    };
    if (closing) {
        if (is({"frmOpen_tag_file"}))
            return CommandState::Idle;
        if (is({"frmConfig"}))
            return host.isFormLoaded(graphRpt) ? CommandState::ReportGraphAfterOptions : CommandState::Idle;
        if (is({"frmGraphRpt", "frmNewGraph", "frmOverlayGraph"}))
            return host.isFormLoaded(QStringLiteral("frmConfig")) ? std::nullopt : std::optional(CommandState::Idle);
        if (is({"frmIssue_Tag", "frmNew_Config", "frmUSB_MAP", "frmIssueQM46xMk3Tag"})) {
            if (host.isFormLoaded(graphRpt))
                host.unloadForm(graphRpt);
            return CommandState::Idle;
        }
        if (is({"frmRead_Tag"})) {
            if (host.isFormLoaded(graphRpt))
                return CommandState::ReadOverReportGraph;
            if (host.isFormLoaded(QStringLiteral("frmNewGraph")))
                return CommandState::ReadOverMultiGraph;
            if (host.isFormLoaded(QStringLiteral("frmIssue_Tag")))
                return CommandState::ReadOverIssue;
            return CommandState::Idle;
        }
        if (is({"Clear_Admin_Warning_LockOut"}))
            return CommandState::Unlocked;
        return std::nullopt;
    }
    if (is({"frmOpen_tag_file", "frmConfig", "frmNew_Config", "frmUSB_MAP", "frmIssue_Tag", "frmIssueQM46xMk3Tag"}))
        return CommandState::Locked;
    if (is({"frmGraphRpt"}))
        return CommandState::ReportGraph;
    if (is({"frmNewGraph"}))
        return CommandState::MultiChannel;
    if (is({"frmOverlayGraph"}))
        return CommandState::Overlay;
    return std::nullopt;
}

} // namespace

std::optional<CommandState> Choose_Command_State(CommandHost& host, const QString& name, bool closing,
                                                 bool onlyIfLoaded)
{
    const std::optional<CommandState> named = chooseByName(host, name, closing, onlyIfLoaded);
    if (!named || *named == CommandState::Unlocked)
        return named;
    // The call says only that the commands are due to change; what they become is what the
    // windows open now allow, whatever the order in which the others opened and closed (a
    // device list left open behind a closing view keeps them locked, Open Record closing behind
    // the graph it opened leaves them to that graph).
    const OpenWindows open{host, closing ? name : QString(), closing ? QString() : name};
    const CommandState state = stateOfOpenWindows(open);
    // The options dialog gives a report graph back maximised, its unzoom as its view allows.
    if (state == CommandState::ReportGraph && *named == CommandState::ReportGraphAfterOptions)
        return CommandState::ReportGraphAfterOptions;
    return state;
}

namespace {

void applyState(CommandHost& host, CommandState state)
{
    g_lastState = state;
    CommandFacts facts;
    facts.readerFamily = appConfig().Reader_Family;
    facts.dataFromFile = appConfig().Data_From_File;
    facts.downloadSaved = appConfig().Download_Saved;
    facts.serialPortOpen = host.serialPortOpen();
    facts.reportGraphFullView = host.reportGraphAtFullView();
    for (const CommandSetting& s : Open_Windows_Settings(state, facts))
        host.applyCommand(s);
    for (const CommandReason& r : Command_Off_Reasons(state))
        host.setCommandReason(r);
    if (state == CommandState::ReportGraphAfterOptions)
        host.maximiseForm(QStringLiteral("frmGraphRpt"));
}

// Whether the window a state was set for is still open (the idle states need none).
bool stateStillHeld(const CommandHost& host, CommandState state)
{
    switch (state) {
    case CommandState::Idle:
    case CommandState::Unlocked:
        return true;
    case CommandState::Locked:
        return anyLockingWindowOpen(host);
    case CommandState::ReportGraph:
    case CommandState::ReportGraphAfterOptions:
    case CommandState::ReadOverReportGraph:
        return host.isFormLoaded(QStringLiteral("frmGraphRpt"));
    case CommandState::MultiChannel:
    case CommandState::ReadOverMultiGraph:
        return host.isFormLoaded(QStringLiteral("frmNewGraph"));
    case CommandState::Overlay:
        return host.isFormLoaded(QStringLiteral("frmOverlayGraph"));
    case CommandState::ReadOverIssue:
        return host.isFormLoaded(QStringLiteral("frmIssue_Tag"));
    }
    return true;
}

} // namespace

void Set_Main_Commands(CommandHost& host, const QString& name, bool closing, bool onlyIfLoaded)
{
    const std::optional<CommandState> state = Choose_Command_State(host, name, closing, onlyIfLoaded);
    if (!state)
        return;
    applyState(host, *state);
    if (!closing)
        host.watchForm(name);
}

void Restore_Main_Commands(CommandHost& host)
{
    if (!g_lastState || stateStillHeld(host, *g_lastState))
        return;
    applyState(host, stateOfOpenWindows(OpenWindows{host, {}, {}}));
}

void Set_Main_Commands(const QString& name, bool closing, bool onlyIfLoaded)
{
    if (g_host)
        Set_Main_Commands(*g_host, name, closing, onlyIfLoaded);
}

} // namespace kalvix
