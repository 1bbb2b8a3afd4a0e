/*
 * Saves the current download and keeps the main window's commands in step with the outcome.
 * Save_Logger_File switches the commands off, lets routeDownload choose the writer, and reads the
 * writer's code: -1 means stored, and only then do the graph and report windows show a saved
 * state. The windows and the single-trace writer are registered beforehand through the setters;
 * while one is null, its branch is skipped or the default writer is used.
 */
#include "datafiles/save_file.h"

#include "datafiles/multichannel/multi_save.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "shell/command_states.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <QStringList>

#include <exception>

namespace kalvix {

namespace {

// Returns a reference to the pointer, so the setter and the readers share one slot. The window is
// not owned here: whoever registers it must set null before destroying it.
MultiChannelGraphWindow*& graphWindow()
{
    static MultiChannelGraphWindow* w = nullptr;
    return w;
}
ReportGraphWindow*& reportWindow()
{
    static ReportGraphWindow* w = nullptr;
    return w;
}
SingleTraceWriter& singleTraceWriter()
{
    static SingleTraceWriter w = nullptr;
    return w;
}

// Turns the bool of the store into the codes the caller tests: true gives -1, false gives 0.
qint16 defaultSingleTraceWriter() { return Store_Logger_Download(appConfig().Logger_File_Path) ? -1 : 0; }

// The lock works on the main window's own controls through the command host.
void setEnabled(const QStringList& controls, bool enabled)
{
    // Without a command host nothing is switched, and the save still runs.
    if (CommandHost* host = commandHost())
        for (const auto& name : controls)
            host->applyCommand(CommandSetting{name, enabled, std::nullopt});
}

QString button(int index) { return Toolbar_Button_Control(index); }

qint16 routeDownload()
{
    // This test comes before the graph window's, so with Tag_Security 1 a confirmed download goes
    // to the single-trace writer even while a graph window is registered. Any answer but Yes
    // returns 0, which the caller treats as not stored.
    if (TAG_SETUP.Tag_Security == 1) {
        if (showProgramMessage(resText(1124) + QStringLiteral("\r\n\r\n") + resText(1125), PromptIcon::Question,
                               PromptButtons::YesNo)
            != PromptResult::Yes) {
            showProgramMessage(resText(183), PromptIcon::Information);
            return 0;
        }
        // The conditional only picks the function; the trailing parentheses call it.
        return (singleTraceWriter() ? singleTraceWriter() : defaultSingleTraceWriter)();
    }
    if (auto* graph = graphWindow())
        return multichannel::Save_Multi_Data_File(graph->graphReadings());
    return (singleTraceWriter() ? singleTraceWriter() : defaultSingleTraceWriter)();
}

} // namespace

void setMultiChannelGraphWindow(MultiChannelGraphWindow* window) { graphWindow() = window; }
MultiChannelGraphWindow* multiChannelGraphWindow() { return graphWindow(); }
void setReportGraphWindow(ReportGraphWindow* window) { reportWindow() = window; }
ReportGraphWindow* reportGraphWindow() { return reportWindow(); }
void setSingleTraceWriter(SingleTraceWriter writer) { singleTraceWriter() = writer; }

qint16 Save_Logger_File()
{
    Write_Log(QStringLiteral("Save File"));
    setEnabled({button(1), QStringLiteral("mnuOpen_Tag_File"), button(2), QStringLiteral("mnuSave_Graph_File"),
                QStringLiteral("mnu_Export_File"), button(3), QStringLiteral("mnuRead_Tag"), button(4),
                QStringLiteral("mnuIssue_Tag"), button(5), QStringLiteral("mnuQM9000_MAP"), button(8),
                QStringLiteral("mnuConfig"), QStringLiteral("mnuClose_Tag_Graph")},
               false);
    qint16 result = 0;
    try {
        result = routeDownload();
        auto& config = appConfig();
        if (auto* graph = graphWindow(); graph && result == -1) {
            config.Data_From_File = true;
            config.Annotations_Changed = true;
            setEnabled({QStringLiteral("mnuSave_Graph_File")}, false);
            graph->showSavedState(Language_Text(QStringLiteral("GRAPH_BUTTON_BAR"), QStringLiteral("SAVE_CHANGES")));
        }
        // Independent of the graph window. With a failed checksum, types 3 to 10 get the red text,
        // while type 2 or 11 leaves the report as it was.
        if (auto* report = reportWindow(); report && result == -1) {
            if (TAG_SETUP.Log_Checksum_OK)
                report->showDataSecurity(resText(1591), resText(1590), QColor(Qt::blue));
            else if (TAG_SETUP.logger_type >= 3 && TAG_SETUP.logger_type <= 10)
                report->showDataSecurity(QString(), resText(1118), QColor(Qt::red));
        }
    } catch (const std::exception& e) {
        showProgramMessage(QStringLiteral("%1 - %2").arg(QString::fromUtf8(e.what())).arg(0), PromptIcon::Exclamation);
        return 0;
    }
    // These come back on whatever the result, so also after a declined question (0).
    setEnabled({QStringLiteral("mnu_Export_File"), button(8), QStringLiteral("mnuConfig"),
                QStringLiteral("mnuClose_Tag_Graph")},
               true);
    // Save stays on only while something is left to save: a stored download has nothing.
    setEnabled({button(2), QStringLiteral("mnuSave_Graph_File")}, result != -1);
    return result;
}

} // namespace kalvix
