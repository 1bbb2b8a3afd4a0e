/*
 * Carries out the toolbar's main actions by number. Do_Main_Action is the entry: it passes the
 * number to runAction, which calls a hook directly or through an action function that first checks
 * the password, adapter or port. The real work sits behind shellHooks(), whose entries may be
 * empty; forms and commands are reached through the context given to setMainActionContext.
 * Exceptions derived from std::exception end in Do_Main_Action, where running out of memory closes
 * the program and others only show a message.
 */
#include "shell/dispatcher.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/security/password_guard.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace kalvix {

namespace {

// Empty until setMainActionContext is called, so each use tests host or printPopup first. Without
// a host, forms count as not loaded and command settings are dropped.
MainActionContext g_context;
std::function<void(int)> g_terminator;

const QString kAppTitleText = QStringLiteral("Kalvix4");

// Read and Issue over a closed port: what went wrong with the configured port, or the plain
// "Port not set" when none is configured.
void tellPortNotOpen()
{
    const QString problem = shellHooks().serialPortProblem ? shellHooks().serialPortProblem() : QString();
    showProgramMessage(problem.isEmpty() ? Language_Text_Or("MESSAGES", "PORT_NOT_SET", "Port not set") : problem,
                       PromptIcon::Exclamation);
}

// The fallback is used only when the lookup gives nothing for this id and language. It is read as
// Latin-1, so it must not hold UTF-8 text.
QString res(int id, const char* fallback)
{
    const auto t = Resource_String(id, appConfig().Language_Offset);
    return t ? *t : QLatin1String(fallback);
}

bool loaded(const char* name) { return g_context.host && g_context.host->isFormLoaded(QLatin1String(name)); }

void set(const QString& control, std::optional<bool> enabled, std::optional<bool> visible = std::nullopt)
{
    if (g_context.host)
        g_context.host->applyCommand(CommandSetting{control, enabled, visible});
}

// Runs a subsystem's entry, or tells the user that it is not part of this build.
bool run(const std::function<void()>& hook)
{
    // The result tells only whether a hook was there to call, not whether its work succeeded.
    if (!hook) {
        showProgramMessage(Not_Available_Text(), PromptIcon::Information);
        return false;
    }
    hook();
    return true;
}

// A missing hook counts as a closed port, so Read and Issue then end in the port message.
bool serialPortOpen() { return shellHooks().serialPortOpen && shellHooks().serialPortOpen(); }

// The software password where the stored level asks for it; "Operation Cancelled." otherwise.
bool passwordAllows(GuardedAction action)
{
    if (Password_Allows(action))
        return true;
    showProgramMessage(res(183, "Operation Cancelled."), PromptIcon::Information);
    return false;
}

// Nothing else to do when the adapter search reports a problem (its text is shown).
bool oneWireAdapterFound()
{
    if (!shellHooks().searchOneWireAdapter) {
        // The settings' default reader: tell the user the way to a reader that works.
        showProgramMessage(One_Wire_Not_Available_Text(), PromptIcon::Information);
        return false;
    }
    // An empty text means the adapter was found; any other text is the problem to show.
    const QString problem = shellHooks().searchOneWireAdapter();
    if (!problem.isEmpty()) {
        showProgramMessage(problem, PromptIcon::Exclamation);
        return false;
    }
    return true;
}

void actionSave()
{
    // The comment positions are handed over before the save starts. This hook is optional and
    // skipped silently, whereas a missing save hook gets the message from run.
    if (loaded("frmNewGraph") && shellHooks().keepNewGraphCommentPositions)
        shellHooks().keepNewGraphCommentPositions();
    run(shellHooks().saveLoggerFile);
}

void actionRead()
{
    // Cleared before the adapter and port checks, so the title is also empty after a read that was
    // refused.
    appConfig().Graph_Title.clear();
    if (isOneWireReaderCode(appConfig().Reader_Family)) {
        if (!oneWireAdapterFound())
            return;
        run(shellHooks().runReadDialog);
        return;
    }
    if (!serialPortOpen()) {
        tellPortNotOpen();
        return;
    }
    run(shellHooks().runReadDialog);
}

void actionIssue()
{
    // The order of checks depends on the reader. With 1-Wire the password comes before the adapter
    // search; with a serial reader the port comes first, so nobody is asked for a password when
    // the port is closed.
    if (isOneWireReaderCode(appConfig().Reader_Family)) {
        if (!passwordAllows(GuardedAction::IssueLogger))
            return;
        if (!oneWireAdapterFound())
            return;
        run(shellHooks().openIssueDialog);
        return;
    }
    if (!serialPortOpen()) {
        tellPortNotOpen();
        return;
    }
    if (!passwordAllows(GuardedAction::IssueLogger))
        return;
    run(shellHooks().openIssueDialog);
}

void actionNetwork()
{
    appConfig().Graph_Title.clear();
    if (loaded("frmUSB_MAP") && g_context.host)
        g_context.host->unloadForm(QStringLiteral("frmUSB_MAP"));
    run(shellHooks().showNetworkDeviceList);
}

void actionPrint()
{
    App_Config& c = appConfig();
    Write_Log(QStringLiteral("Print Actioned"));
    const QString button6 = Toolbar_Button_Control(6);
    set(button6, false);
    // Both choices are cleared before the popup opens, so one left from an earlier print cannot
    // end the wait below.
    c.Print_Graph_Chosen = false;
    c.Print_Table_Chosen = false;
    c.Print_Whole_Table = true;

    const bool selected = shellHooks().reportTableSelected && shellHooks().reportTableSelected();
    bool showWhole = false, showSelected = false;
    if (c.Show_Table) {
        showWhole = true;
        showSelected = selected;
        set(QStringLiteral("mnuPrint_Selected_Table"), std::nullopt, selected);
    }
    // The clock starts before the popup opens, so time spent inside that call counts towards the
    // two seconds. The flags are then polled every 50 ms, about 40 times at most, until a choice
    // is made or the time is up.
    const qint64 start = appClock().elapsedMs();
    if (g_context.printPopup)
        g_context.printPopup->openPrintChoice(res(111, "Print Graph"), res(112, "Print Whole Table"),
                                             res(113, "Print Selected Table"), showWhole, showSelected);
    while (appClock().elapsedMs() - start < 2000 && !c.Print_Graph_Chosen && !c.Print_Table_Chosen)
        appClock().sleepMs(50);

    if (!c.Print_Graph_Chosen && !c.Print_Table_Chosen) {
        set(button6, true);
        return;
    }
    if (!loaded("frmGraphRpt"))
        return;
    // If both flags are set, the graph is printed and the table is not. The chosen menu entry is
    // disabled while its hook runs.
    if (c.Print_Graph_Chosen) {
        set(QStringLiteral("mnuPrint_Graph"), false);
        run(shellHooks().printReportGraph);
        set(QStringLiteral("mnuPrint_Graph"), true);
    } else {
        set(QStringLiteral("mnuPrint_Whole_Table"), false);
        run(shellHooks().printTable);
        set(QStringLiteral("mnuPrint_Whole_Table"), true);
    }
    set(button6, true);
    if (loaded("frmTable_Print") && g_context.host)
        g_context.host->unloadForm(QStringLiteral("frmTable_Print"));
}

void actionUnzoom()
{
    // A loaded report graph takes precedence; the new graph is unzoomed only when no report form
    // is loaded. With neither loaded, or with the hook missing, nothing happens and no message
    // appears.
    if (loaded("frmGraphRpt")) {
        if (shellHooks().unzoomReportGraph)
            shellHooks().unzoomReportGraph();
    } else if (loaded("frmNewGraph")) {
        if (shellHooks().undoNewGraphZoom)
            shellHooks().undoNewGraphZoom();
    }
}

void actionOptions()
{
    if (!passwordAllows(GuardedAction::Options))
        return;
    run(shellHooks().showOptions);
}

} // namespace

ShellHooks& shellHooks()
{
    // One shared set of hooks, returned by reference, so whoever assigns an entry changes it for
    // all callers.
    static ShellHooks hooks;
    return hooks;
}

void setMainActionContext(const MainActionContext& context) { g_context = context; }
MainActionContext mainActionContext() { return g_context; }

QString Not_Available_Text() { return QStringLiteral("This function is not available in this version."); }

QString One_Wire_Not_Available_Text()
{
    const QString text = Language_Text(QStringLiteral("GENERIC_ERRORS"), QStringLiteral("ONE_WIRE_NOT_AVAILABLE"));
    if (!text.trimmed().isEmpty() && text != QLatin1String("?"))
        return text;
    return QStringLiteral("Button loggers on the 1-Wire adapter cannot be read in this version. "
                          "To read a serial logger, choose its reader in Options > Device.");
}

void setProgramTerminator(std::function<void(int)> terminator) { g_terminator = std::move(terminator); }

namespace {

void runAction(int action)
{
    // The case numbers are the toolbar button numbers, so a reordered toolbar needs the same
    // change here; Print also uses number 6 to find its own button. An unknown number is only
    // logged.
    switch (action) {
    case 1: run(shellHooks().showOpenRecord); break;
    case 2: actionSave(); break;
    case 3: actionRead(); break;
    case 4: actionIssue(); break;
    case 5: actionNetwork(); break;
    case 6: actionPrint(); break;
    case 7: actionUnzoom(); break;
    case 8: actionOptions(); break;
    default: Write_Log(QStringLiteral("Unknown toolbar button??????????????????")); break;
    }
}

} // namespace

void Do_Main_Action(int action)
{
    // The bad_alloc handler must stand before the one for std::exception, its base class, or it
    // would never be reached.
    try {
        runAction(action);
    } catch (const std::bad_alloc&) {
        MessageRequest r;
        r.title = kAppTitleText;
        r.icon = PromptIcon::Critical;
        r.text = res(194, "Out of Memory. Kalvix will now close.") + QStringLiteral("\r\n\r\n")
                 + res(195, "You must restart Windows.");
        prompts().message(r);
        // The port is closed before the program ends, since std::exit does not unwind the stack
        // and local objects are not destroyed.
        if (shellHooks().closeCommPort)
            shellHooks().closeCommPort();
        // An installed terminator replaces std::exit. If it returns, this function returns
        // normally too.
        if (g_terminator)
            g_terminator(1);
        else
            std::exit(1);
    } catch (const std::exception& e) {
        // Any other standard exception is shown with its text and the program carries on; only the
        // action that threw is abandoned.
        MessageRequest r;
        r.title = kAppTitleText;
        r.icon = PromptIcon::Critical;
        r.text = QString::fromLocal8Bit(e.what()) + QStringLiteral(" - 0");
        prompts().message(r);
    }
}

} // namespace kalvix
