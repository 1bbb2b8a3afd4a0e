/*
 * Supplies the handlers behind the report graph's menu items. Each one changes flags in the shared
 * App_Config or the logger record first and then lets the graph or a print hook act on them.
 * Changes to what the report contains go through rebuild(), which makes a new report, while trace
 * colour and reading markers only need applyDisplaySettings() on the open one. The report may be
 * closed at any of these moments, so its pointer is fetched afresh and tested before use.
 */
#include "reportgraph/ui/report_graph_commands.h"

#include "platform/profile/ini_file.h"
#include "platform/prompt.h"
#include "reportgraph/report_commands.h"
#include "reportgraph/ui/report_graph_window.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/logger_names.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QAction>
#include <QTableWidget>

namespace kalvix::reportgraph {

namespace {

// Without a command host this does nothing. The last field stays unset, so the request speaks only
// of enabling.
void enable(const QStringList& controls, bool on)
{
    if (CommandHost* host = commandHost())
        for (const QString& c : controls)
            host->applyCommand({c, on, std::nullopt});
}

// Hooks may be unset, and calling an empty std::function would throw std::bad_function_call.
void run(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// A print command: the print items and the print button are off while it runs and always
// on again afterwards.
void printWith(const QStringList& items, const std::function<void()>& print)
{
    QStringList controls = items;
    controls << Toolbar_Button_Control(6);
    // Switched off before the hook starts, so that events handled during the print find the
    // commands disabled.
    enable(controls, false);
    run(print);
    enable(controls, true);
}

ReportGraphWindow* report() { return ReportGraphWindow::instance(); }

// ReDraw_Graph, then the new report's data-security page from the restored saved state: it
// was built while the rebuild counted the download as saved.
void rebuild()
{
    ReDraw_Graph();
    // Looked up only after ReDraw_Graph, because a pointer taken before would mean the old report.
    if (ReportGraphWindow* w = report())
        w->displayLoggerInformation();
}

void setChecked(MainWindow& window, const char* item, bool checked)
{
    if (QAction* a = window.commandAction(QLatin1String(item))) {
        // An action has to be checkable before it can show a mark.
        a->setCheckable(true);
        a->setChecked(checked);
    }
}

} // namespace

// Does nothing when no report is open or the grid already has more than one column, so the print
// commands can call it each time. Unlike the "Show Table" item it does not write the choice to the
// user settings.
void Table_On(MainWindow& window)
{
    ReportGraphWindow* w = report();
    // The decoders leave the grid at one cell while the table is off.
    if (!w || w->table()->columnCount() > 1)
        return;
    appConfig().Show_Table = true;
    rebuild();
    // No click has toggled the item on this path, so its mark is set by hand.
    window.setShowTableChecked(true);
}

void reportTraceColourPicked(quint32 bgr)
{
    // The top byte is ignored, so 0xFFFFFFFF counts as white too. The refusal comes before any
    // change: the old colour stays in force and in the settings.
    if ((bgr & 0xFFFFFF) == 0xFFFFFF) {
        showProgramMessage(resTextOr(1622, "White trace color is not allowed"), PromptIcon::Exclamation);
        return;
    }
    App_Config& c = appConfig();
    // The masked value always fits a positive qint32 and is stored as a decimal number: 0x0000FF
    // becomes "255" in both the ini file and the user settings.
    c.Trace_Color = qint32(bgr & 0xFFFFFF);
    Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("TRACE_COLOR"),
                     QString::number(c.Trace_Color));
    Save_User_Setting(kAppTitle, QStringLiteral("TraceColors"), QStringLiteral("Trace0"), QString::number(c.Trace_Color));
    if (ReportGraphWindow* w = report())
        w->applyDisplaySettings();
}

MenuCommandList reportGraphCommands(MainWindow& window)
{
    // The handlers run long after this call has returned, so they hold this pointer by value.
    MainWindow* win = &window;
    // The check marks mirror the flags from the start.
    setChecked(window, "mnuShow_Process_Logger_electrical", appConfig().Electrical_Units_Shown);
    setChecked(window, "mnuReadingMarkers", appConfig().Reading_Markers);

    return {
        {QStringLiteral("mnuPrint_Graph"),
         [] {
             App_Config& c = appConfig();
             c.Print_Graph_Chosen = true;
             c.Print_Table_Chosen = false;
             // The hook is read from shellHooks() at the click, so one installed after
             // registration is still used.
             printWith({QStringLiteral("mnuPrint_Graph"), QStringLiteral("mnuPrint_Whole_Table")},
                       shellHooks().printReportGraph);
         }},
        {QStringLiteral("mnuPrint_Whole_Table"),
         [win] {
             // The table must be filled before the hook prints it; this may rebuild the report
             // first.
             Table_On(*win);
             App_Config& c = appConfig();
             c.Print_Table_Chosen = true;
             c.Print_Whole_Table = true;
             printWith({QStringLiteral("mnuPrint_Graph"), QStringLiteral("mnuPrint_Whole_Table")},
                       shellHooks().printTable);
         }},
        {QStringLiteral("mnuPrint_Selected_Table"),
         [win] {
             Table_On(*win);
             App_Config& c = appConfig();
             c.Print_Table_Chosen = true;
             // This flag is what tells the shared printTable hook to print the selection rather
             // than the whole table.
             c.Print_Whole_Table = false;
             printWith({QStringLiteral("mnuPrint_Graph"), QStringLiteral("mnuPrint_Whole_Table"),
                        QStringLiteral("mnuPrint_Selected_Table")},
                       shellHooks().printTable);
         }},
        {QStringLiteral("mnuShow_Table"),
         [win] {
             App_Config& c = appConfig();
             c.Redraw_Busy = false;
             // A checkable item has reversed its mark before its handler runs.
             QAction* item = win->commandAction(QStringLiteral("mnuShow_Table"));
             // If the action cannot be found, the table counts as switched off.
             const bool show = item && item->isChecked();
             c.Show_Table = show;
             if (!show)
                 enable({QStringLiteral("mnuPrint_Selected_Table")}, false);
             // Runs after Show_Table is set, since the new report is built according to that flag.
             rebuild();
             Save_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"),
                               show ? QStringLiteral("1") : QStringLiteral("0"));
         }},
        {QStringLiteral("mnuShow_Process_Logger_electrical"),
         [win] {
             App_Config& c = appConfig();
             // The flag is what gets flipped, and the mark is then set from it, so the two agree
             // whatever the click did to the mark.
             c.Electrical_Units_Shown = !c.Electrical_Units_Shown;
             setChecked(*win, "mnuShow_Process_Logger_electrical", c.Electrical_Units_Shown);
             // For other logger types the flag and mark still change, but the report is not
             // rebuilt.
             if (hasElectricalUnits(TAG_SETUP.logger_type))
                 rebuild();
         }},
        {QStringLiteral("mnuReadingMarkers"),
         [win] {
             App_Config& c = appConfig();
             c.Reading_Markers = !c.Reading_Markers;
             setChecked(*win, "mnuReadingMarkers", c.Reading_Markers);
             if (ReportGraphWindow* w = report())
                 w->applyDisplaySettings();
         }},
        {QStringLiteral("mnuChangeTraceColor"),
         [] {
             const quint32 colour = quint32(appConfig().Trace_Color);
             // Nothing is stored here: the choice arrives in reportTraceColourPicked, which checks
             // and saves it.
             Show_Colour_Picker(colour, colour, &reportTraceColourPicked);
         }},
        {QStringLiteral("mnuChangeLogDescriptor"),
         [] {
             App_Config& c = appConfig();
             c.Ask_Log_Descriptor = false;
             // Without a report, or with data read from a file, the item disables itself and the
             // descriptor stays as it was.
             if (!report() || c.Data_From_File) {
                 enable({QStringLiteral("mnuChangeLogDescriptor")}, false);
                 return;
             }
             InputRequest r;
             r.title = kAppTitle;
             r.prompt = resTextOr(1583, "Change log descriptor");
             r.defaultText = logDescriptorDefault(TAG_SETUP.GraphTitle, Logger_Type_Name(TAG_SETUP.logger_type),
                                                  c.Company_Name);
             // The old title goes in along with the answer, and the result replaces it; an empty
             // result brings up the message below.
             TAG_SETUP.GraphTitle = logDescriptorAfter(prompts().input(r), TAG_SETUP.GraphTitle);
             if (TAG_SETUP.GraphTitle.isEmpty())
                 showProgramMessage(resTextOr(1581, "Log descriptor not set."), PromptIcon::Information);
         }},
    };
}

} // namespace kalvix::reportgraph
