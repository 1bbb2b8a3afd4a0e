// How the program opens and reaches the report graph: Show_Report_Graph and its seams.
#include "reportgraph/ui/report_graph_window.h"

#include "datafiles/save_file.h"
#include "platform/prompt.h"
#include "reportgraph/ui/report_graph_window_internal.h"
#include "serial/decode/readings_table.h"
#include "serial/decode/report_seam.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/download_buffer.h"
#include "shell/language_text.h"
#include "shell/types/app_config.h"
#include "shell/ui/about_windows.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>

namespace kalvix::reportgraph {

using detail::g_window;

// ---------------------------------------------------------------- entry points

ReportGraphWindow* Show_Report_Graph(QWidget* parent)
{
    if (Tag_Readings.size() < 2) {
        MessageRequest m;
        m.title = QStringLiteral("Kalvix4");
        m.text = text(269, "Not enough points to graph.");
        m.icon = PromptIcon::Information;
        prompts().message(m);
        return nullptr;
    }
    if (g_window) {
        // One graph at a time. The old one goes without its closing steps: they would ask to
        // save and empty the logger record that now holds the new readings.
        ReportGraphWindow* old = g_window;
        g_window = nullptr;
        setReportGraphWindow(nullptr);
        old->hide();
        QWidget* oldFrame = qobject_cast<QMdiSubWindow*>(old->parentWidget());
        (oldFrame ? oldFrame : old)->deleteLater();
    }
    // A white trace would not show on the white plot: it becomes black, also in the settings.
    App_Config& c = appConfig();
    if (quint32(c.Trace_Color) == 0xFFFFFF) {
        c.Trace_Color = 0;
        Save_User_Setting(kAppTitle, QStringLiteral("TraceColors"), QStringLiteral("Trace0"), QStringLiteral("0"));
    }
    MainWindow* frame = nullptr;
    if (!parent) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((frame = qobject_cast<MainWindow*>(w)))
                break;
    }
    auto* w = new ReportGraphWindow(parent);
    if (!w->loadGraph()) {
        delete w;
        return nullptr;
    }
    if (frame) {
        frame->addChildWindow(w);
        if (QWidget* sub = w->parentWidget())
            sub->showMaximized();
        w->show();
    } else {
        w->showMaximized();
    }
    Set_Main_Commands(w->objectName(), false, false);
    if (c.Data_From_File && !c.Calibration_Valid) {
        // A logger whose calibration block failed is shown, but its download must not be
        // stored as if it were sound.
        MessageRequest m;
        m.title = QStringLiteral("Kalvix4");
        m.text = text(217, "File save function are disable when calibration checksum is invalid.")
            + QStringLiteral("\n\n") + text(207, "Please return your logger to your supplier for investigation.");
        m.icon = PromptIcon::Information;
        prompts().message(m);
    }
    return w;
}

namespace {

class DecoderSeam : public serial::ReportGraphSeam {
public:
    bool loadReportGraph() override { return Show_Report_Graph() != nullptr; }
    bool reportGraphLoaded() const override { return g_window != nullptr; }
    void fillReadingsTable(const serial::ReadingsTable& table) override
    {
        if (g_window)
            g_window->fillTable(table);
    }
    void clearReadingsTable() override
    {
        if (g_window) {
            g_window->table()->setRowCount(1);
            g_window->table()->setColumnCount(1);
        }
    }
    int gridRowCount() const override { return g_window ? g_window->table()->rowCount() + 1 : 0; }
    QString gridText(int row, int column) const override
    {
        if (!g_window)
            return {};
        if (row == 0) {
            QTableWidgetItem* h = g_window->table()->horizontalHeaderItem(column);
            return h ? h->text() : QString();
        }
        QTableWidgetItem* item = g_window->table()->item(row - 1, column);
        return item ? item->text() : QString();
    }
    void unloadReportGraph() override
    {
        if (g_window) {
            g_window->setDataSaved(true);
            g_window->close();
        }
    }
};

// frmAnalysis as the decoders and the table fill drive it.
class AnalysisWindowSeam final : public serial::AnalysisProgressView {
public:
    void openAnalysis(const QString& caption, int maximum) override
    {
        if (!m_window) {
            QWidget* owner = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((owner = qobject_cast<MainWindow*>(w)))
                    break;
            m_window = new AnalysisWindow(owner);
        }
        if (auto* frame = m_window->findChild<QGroupBox*>())
            frame->setTitle(caption.isEmpty() ? Language_Text_Or("REPORT_GRAPH", "ANALYSING_FILE", "Analysing File") : caption);
        m_window->progress()->setRange(0, std::max(0, maximum));
        m_window->progress()->setValue(0);
        m_window->show();
    }
    void setAnalysisValue(int value) override
    {
        if (m_window)
            m_window->progress()->setValue(value);
    }
    void closeAnalysis() override
    {
        // Gone at once, not at the next turn of the event loop: a window of this name that is
        // still there holds up every close of the graph and of the program.
        delete m_window.data();
    }

private:
    QPointer<AnalysisWindow> m_window;
};

} // namespace

serial::AnalysisProgressView& analysisWindowProgress()
{
    static AnalysisWindowSeam seam;
    return seam;
}

MenuCommandList registerReportGraph()
{
    static DecoderSeam seam;
    serial::setReportGraph(&seam);
    serial::setAnalysisProgress(&analysisWindowProgress());
    ShellHooks& hooks = shellHooks();
    hooks.unzoomReportGraph = [] {
        if (g_window)
            g_window->unzoom();
    };
    hooks.reportTableSelected = [] { return g_window && g_window->tableSelected(); };
    hooks.reportGraphFullView = [] { return !g_window || g_window->fullView(); };
    return {
        {QStringLiteral("mnuGraph_Info"),
         [] {
             if (g_window)
                 g_window->showLoggerInformation();
         }},
        {QStringLiteral("mnuSet_Yaxis"),
         [] {
             if (g_window)
                 g_window->showAxisDialog();
         }},
    };
}

} // namespace kalvix::reportgraph
