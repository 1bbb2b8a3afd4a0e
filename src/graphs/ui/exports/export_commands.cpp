/*
 * Carries out the export, copy, e-mail and print commands reached from the main window's menus. A
 * command looks up an open graph window's GraphExportSource when it is triggered, asks for a file
 * name or destination where it needs one, and passes the source's callbacks to the writers, the
 * clipboard or the printer. Picture exports may wrap the drawing in PictureExportScope, so the
 * begin and end callbacks bracket the rendering and have finished before the result is reported.
 * Which window wins when several are open depends on the command. The logger CSV is the exception:
 * it needs no graph window and takes its start name from TAG_SETUP.
 */
#include "graphs/ui/exports/export_commands.h"

#include "graphs/exports/chart_export.h"
#include "graphs/exports/csv_text.h"
#include "graphs/exports/export_paths.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/exports/logger_csv.h"
#include "graphs/ui/exports/table_print_window.h"
#include "graphs/ui/graph_window_commands.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/save_file_choice.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/main_window.h"
#include "shell/ui/window_print.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>

namespace kalvix::graphs {

namespace {

void cannotWrite(const QString& path, const QString& reason) { showFileNotWritten(path, reason); }

// Returned by reference because the target functions below hand out the addresses of its members.
GraphExportSources& sources() { return graphExportSources(); }

// The window a picture export acts on: the multi-channel graph, else the overlay graph.
GraphExportSource* pictureTarget()
{
    if (sources().multiChannel.open())
        return &sources().multiChannel;
    if (sources().overlay.open())
        return &sources().overlay;
    return nullptr;
}

// A source without a pixelSize callback, or one that reports an unset or empty size, is drawn at
// 1000 by 700. A size of 800 by 0 counts as empty, so it takes the fallback too.
QSize graphSize(const GraphExportSource& s)
{
    const QSize size = s.pixelSize ? s.pixelSize() : QSize();
    return size.isValid() && !size.isEmpty() ? size : QSize(1000, 700);
}

QString resFolder() { return QDir(paths::programDir()).filePath(QStringLiteral("Res")); }

// The zoomed value range is kept for the picture and the window's scale restored afterwards,
// also when the export fails.
struct PictureExportScope {
    // Both callbacks are optional. The scope keeps a reference, so the source has to outlive it.
    explicit PictureExportScope(GraphExportSource& s) : source(s)
    {
        if (source.beginPictureExport)
            source.beginPictureExport();
    }
    // Runs on leaving the enclosing block. For the multi-channel graph, the end callback makes the
    // zoomed Y ranges the manual scale of the axes and applies the plot again.
    ~PictureExportScope()
    {
        if (source.endPictureExport)
            source.endPictureExport();
    }
    GraphExportSource& source;
};

// Picks the target, asks for the file name, and renders through the source's paint callback. With
// no graph open, or when the file dialog is cancelled, it returns without a message.
void exportPicture(PictureFormat format)
{
    GraphExportSource* target = pictureTarget();
    if (!target)
        return;
    struct Kind {
        ExportKind key;
        QString filter;
    };
    // Pairs the key under which the path is remembered with the dialog's single filter. Any format
    // other than Jpg and Bmp ends in the metafile branch, so a new PictureFormat value needs its
    // own case here.
    const Kind kind = format == PictureFormat::Jpg
        ? Kind{ExportKind::Jpg, fileTypeFilter("TYPE_JPG", "JPEG File Interchange Format", QStringLiteral("*.jpg"))}
        : format == PictureFormat::Bmp
        ? Kind{ExportKind::Bmp, fileTypeFilter("TYPE_BMP", "BMP Windows Bitmap", QStringLiteral("*.bmp"))}
        : Kind{ExportKind::Meta, fileTypeFilter("TYPE_EMF", "emf  Windows Enhanced Metafile", QStringLiteral("*.emf"))};
    SaveFileRequest request;
    request.startName = exportStartName(kind.key);
    request.filters = {kind.filter};
    const std::optional<QString> name = chooseSaveFile(request);
    if (!name)
        return;
    // Stored before the write, so the chosen path is remembered even when writing fails.
    storeExportPath(kind.key, *name);
    QString error;
    bool written = false;
    {
        // The inner block ends the scope before a message appears, so the end callback has already
        // run while the user reads it.
        PictureExportScope scope(*target);
        // A JPG has a fixed size whatever the window measures; the other formats follow the
        // graph's size on screen.
        const QSize size = format == PictureFormat::Jpg ? kJpgExportSize : graphSize(*target);
        written = writeGraphPicture(*name, format, size, target->paint, &error);
    }
    if (written)
        showFileWritten(*name);
    else
        cannotWrite(*name, error);
}

void exportTableCsv()
{
    GraphExportSource& multi = sources().multiChannel;
    if (!multi.open() || !multi.tableForCsv)
        return;
    // This one flag decides the path key, the filters and the separator, which have to agree: a
    // Swiss setup offers just *.txt, the others *.csv and *.txt.
    const bool swiss = Country_Is_Switzerland();
    SaveFileRequest request;
    request.startName = exportStartName(swiss ? ExportKind::Txt : ExportKind::Csv);
    request.filters = swiss ? QStringList{fileTypeFilter("TYPE_TEXT_FILE", "Text File", QStringLiteral("*.txt"))}
                            : QStringList{fileTypeFilter("TYPE_CSV", "Comma Separated Values", QStringLiteral("*.csv")),
                                          fileTypeFilter("TYPE_TEXT", "Text", QStringLiteral("*.txt"))};
    const std::optional<QString> name = chooseSaveFile(request);
    if (!name)
        return;
    storeExportPath(swiss ? ExportKind::Txt : ExportKind::Csv, *name);
    // The table is collected after the dialog has closed, so cancelling costs nothing and the file
    // gets the readings as they are at that moment.
    TableCsvInput input = multi.tableForCsv();
    input.createdText = Local_Date_Text(appClock().now(), true);
    const App_Config& c = appConfig();
    // Decimal_Char holds a character code: 44 gives a comma, while zero or a negative value falls
    // back to a point.
    const QChar decimal = c.Decimal_Char > 0 ? QChar(char16_t(c.Decimal_Char)) : QLatin1Char('.');
    QString error;
    switch (writeTableCsv(*name, input, TableCsvTexts::fromLanguageFile(), tableCsvSeparator(swiss, decimal), &error)) {
    case TableCsvWrite::Failed:
        cannotWrite(*name, error);
        break;
    case TableCsvWrite::Written:
        showFileWritten(*name);
        break;
    // An empty result is neither a success nor an error, so no message is shown.
    case TableCsvWrite::NothingToWrite:
        break;
    }
}

// Writes the e-mail picture and shows the e-mail window. The picture stays until the next
// e-mail replaces it: the mail client it was handed to may read it after the window closed.
void emailPicture(GraphExportSource& source, bool withExportScope)
{
    // Checked before any file is touched: without an e-mail window the previous picture stays in
    // place.
    if (!sources().showEmailWindow) {
        showProgramMessage(Not_Available_Text(), PromptIcon::Information);
        return;
    }
    QDir().mkpath(resFolder());
    const QString picture = emailPicturePath();
    // The old pictures go first, so that a failed write does not leave an earlier graph behind
    // under the name the e-mail window sends.
    QFile::remove(picture);
    QFile::remove(QDir(resFolder()).filePath(QStringLiteral("email.jpg")));
    QString error;
    bool written = false;
    {
        // The optional lets one block serve both callers: the export popup passes true and gets
        // the begin and end callbacks, while Email Graph passes false and leaves the axes' scale
        // alone.
        std::optional<PictureExportScope> scope;
        if (withExportScope)
            scope.emplace(source);
        written = writeGraphPicture(picture, PictureFormat::Bmp, graphSize(source), source.paint, &error);
    }
    if (!written) {
        cannotWrite(picture, error);
        return;
    }
    sources().showEmailWindow();
}

// Copies the report graph if it is open, else the multi-channel graph. With neither open, nothing
// is copied and no message appears, but the menu item is still enabled again.
void copyGraphToClipboard(MainWindow& window)
{
    const QString item = QStringLiteral("mnuPaste_To_Clipboard");
    // The item stays disabled until the copy and its message are done, which keeps a second copy
    // from starting meanwhile. commandAction may return null, hence the test here and again at the
    // end.
    if (QAction* a = window.commandAction(item))
        a->setEnabled(false);
    GraphExportSource* source = sources().report.open()         ? &sources().report
                                : sources().multiChannel.open() ? &sources().multiChannel
                                                                : nullptr;
    if (source) {
        QGuiApplication::clipboard()->setImage(renderGraphPicture(source->paint, graphSize(*source)));
        showProgramMessage(resTextOr(400, "Graph image copied to the clipboard."), PromptIcon::Information);
    }
    if (QAction* a = window.commandAction(item))
        a->setEnabled(true);
}

// The window the plot's own export dialogs act on: the overlay graph, else the multi-channel
// graph.
GraphExportSource* customExportTarget()
{
    // The order is the reverse of pictureTarget: with both windows open, the custom export takes
    // the overlay graph and the plain JPG, BMP and metafile exports take the multi-channel graph.
    if (sources().overlay.open())
        return &sources().overlay;
    if (sources().multiChannel.open())
        return &sources().multiChannel;
    return nullptr;
}

// A print job on the printer the user picks in the graph's print dialog, the whole sheet
// to paint on. Where the printer does not take the job, `failure` says why.
class GraphPrintJob final : public TablePrintTarget {
public:
    // The string is held by reference and must outlive the job; customExport reads it after the
    // job is gone.
    explicit GraphPrintJob(QString& failure) : m_failure(failure) {}
    // Returns false in two cases that the caller tells apart by the failure text: a cancelled
    // dialog leaves it untouched, while a printer that cannot be started fills it in.
    bool start()
    {
        // Set before the dialog opens, so that it starts out in landscape and the user can still
        // change that.
        m_printer.setPageOrientation(QPageLayout::Landscape);
        m_printer.setDocName(QStringLiteral("Graph"));
        if (!showGraphPrintDialog(m_printer, QApplication::activeWindow()))
            return false;
        m_printer.setFullPage(true);
        // The order matters: the painter is not begun when printerHasOutput says there is nowhere
        // to print.
        return failedUnless(printerHasOutput(m_printer) && m_painter.begin(&m_printer));
    }
    QPainter& painter() override { return m_painter; }
    // The sheet including its margins, in printer pixels. A4 landscape at 600 dpi comes to roughly
    // 7000 by 4960.
    QSizeF paperSize() const override { return m_printer.pageLayout().fullRectPixels(m_printer.resolution()).size(); }
    bool newPage() override { return failedUnless(m_printer.newPage()); }
    // The painter has to end first, because ending it completes the job; an error that this brings
    // up then shows in the printer state.
    bool finish() override { return failedUnless(m_painter.end() && m_printer.printerState() != QPrinter::Error); }
    // Abort is requested while the job is still active, and the painter is ended before the file
    // is deleted. A job sent to a real printer has no output file name, so nothing is removed for
    // it.
    void abort() override
    {
        const bool aborted = m_printer.abort();
        if (m_painter.isActive())
            m_painter.end();
        if (!aborted && !m_printer.outputFileName().isEmpty())
            QFile::remove(m_printer.outputFileName());
    }

private:
    // Takes the reason right at the step that failed and passes the result through, so it can wrap
    // a return value.
    bool failedUnless(bool ok)
    {
        if (!ok)
            m_failure = Print_Failure_Reason(m_printer);
        return ok;
    }

    QString& m_failure;
    QPrinter m_printer{QPrinter::HighResolution};
    // Declared after the printer so that it is destroyed before it: a painter must not outlive the
    // device it paints on.
    QPainter m_painter;
};

// CUSTOM EXPORT and CUSTOM TEXT: the plot's export dialog (every format) or its text export
// dialog, then the export it chose.
void customExport(chart::ExportDialogKind kind)
{
    GraphExportSource* target = customExportTarget();
    if (!target)
        return;
    // The dialog starts from what was chosen last, at the graph's size on screen.
    static chart::ExportChoice last;
    // A copy, so the size and the forced text format below reach the remembered choice only if the
    // user accepts the dialog.
    chart::ExportChoice initial = last;
    initial.size = graphSize(*target);
    if (kind == chart::ExportDialogKind::TextExport)
        initial.format = chart::ExportFormat::Text;
    const std::optional<chart::ExportChoice> choice = chart::exportDialog()(kind, initial);
    if (!choice)
        return;
    // Remembered before the file name is asked for, so cancelling that second dialog does not lose
    // the settings.
    last = *choice;
    // Stays empty for the clipboard and the printer; the messages at the end rely on that.
    QString path;
    if (choice->destination == chart::ExportDestination::File) {
        SaveFileRequest request;
        request.startName = exportStartName(QStringLiteral("EXPORT.") + chartExportExtension(*choice));
        request.filters = {chartExportFilter(*choice)};
        const std::optional<QString> name = chooseSaveFile(request);
        if (!name)
            return;
        path = *name;
        storeExportFolder(path);
    }
    ChartExportTarget chart;
    chart.paint = target->paint;
    // The model may be null, when the source has no plotModel callback or its window is not there.
    chart.model = target->plotModel ? target->plotModel() : nullptr;
    chart.dateHeading = Language_Text(QStringLiteral("MULTI_GRAPH"), QStringLiteral("TIMEDATE"));
    if (chart.dateHeading.isEmpty())
        chart.dateHeading = QStringLiteral("Date/Time");
    ChartExportSinks sinks;
    sinks.clipboard = [](QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); };
    QString printFailure;
    // Null stands for both a cancelled and a failed start; printFailure, captured by reference,
    // keeps the difference for the messages below.
    sinks.printer = [&printFailure]() -> std::unique_ptr<TablePrintTarget> {
        auto job = std::make_unique<GraphPrintJob>(printFailure);
        return job->start() ? std::move(job) : nullptr;
    };
    sinks.confirmPages = [](int pages) {
        MessageRequest m;
        m.title = kAppTitle;
        m.text = tablePrintQuestion(pages);
        m.icon = PromptIcon::Question;
        m.buttons = PromptButtons::YesNo;
        return prompts().message(m) == PromptResult::Yes;
    };
    // Run as a lambda called on the spot, so that the scope has ended before a message appears. A
    // text export draws no picture and so does without the scope.
    const ChartExportResult result = [&] {
        // The picture shows what the window shows, zoomed range included.
        std::optional<PictureExportScope> scope;
        if (choice->format != chart::ExportFormat::Text)
            scope.emplace(*target);
        return runChartExport(*choice, path, chart, sinks);
    }();
    // The printer's reason is tested first, since it says more than the general outcome. After a
    // cancelled print dialog it is empty and the outcome decides. A finished print and text copied
    // to the clipboard bring no message.
    if (!printFailure.isEmpty())
        showProgramMessage(Language_Text_Or("MULTI_GRAPH", "PRINT_FAILED", "The graph could not be printed.")
                               + QStringLiteral("\n\n") + printFailure,
                           PromptIcon::Exclamation);
    else if (result.outcome == ChartExportOutcome::Failed)
        cannotWrite(path.isEmpty() ? QStringLiteral("Export") : path, result.error);
    else if (result.outcome == ChartExportOutcome::Done && choice->destination == chart::ExportDestination::File)
        showFileWritten(path);
    else if (result.outcome == ChartExportOutcome::Done && choice->destination == chart::ExportDestination::Clipboard
             && choice->format != chart::ExportFormat::Text)
        showProgramMessage(resTextOr(400, "Graph image copied to the clipboard."), PromptIcon::Information);
}

} // namespace

QString emailPicturePath() { return QDir(resFolder()).filePath(QStringLiteral("email.bmp")); }

void Export_Logger_CSV()
{
    SaveFileRequest request;
    // The serial number is trimmed before it goes into the file name: " A12 " contributes just
    // "A12".
    request.startName =
        exportStartName(QStringLiteral("Kalvix_") + TAG_SETUP.Manufacturer_Serial_No.trimmed() + QStringLiteral(".csv"));
    request.filters = {fileTypeFilter("TYPE_CSV", "Comma Separated Values", QStringLiteral("*.csv *.CSV")),
                       fileTypeFilter("TYPE_ALL", "All Files", QStringLiteral("*"))};
    const std::optional<QString> name = chooseSaveFile(request);
    if (!name) {
        // Unlike the graph exports above, a cancelled dialog is reported here.
        showProgramMessage(resTextOr(1126, "Export Cancelled"), PromptIcon::Information);
        return;
    }
    storeExportFolder(*name);
    QString error;
    if (!Write_Logger_CSV(*name, &error)) {
        cannotWrite(*name, error);
        return;
    }
    // Where it went, as the other exports say.
    showProgramMessage(resTextOr(1230, "File Exported") + QStringLiteral("\n\n") + QDir::toNativeSeparators(*name),
                       PromptIcon::Information);
}

MenuCommandList graphExportCommands(MainWindow& window)
{
    // The pointer is copied into the lambdas, which run long after this function has returned, so
    // the main window must outlive the command list.
    MainWindow* win = &window;
    return {
        {QStringLiteral("mnu_Export_File"),
         [win] {
             // With a graph open, the command offers the popup and its formats; otherwise it goes
             // straight to the logger CSV.
             if (sources().overlay.open() || sources().multiChannel.open()) {
                 Setup_Export_Paths();
                 // popup() returns at once; the user's pick arrives later as one of the commands
                 // below.
                 if (QMenu* popup = win->popupMenu(QStringLiteral("mnuPopExport")))
                     popup->popup(QCursor::pos());
                 return;
             }
             Export_Logger_CSV();
         }},
        {QStringLiteral("mnuMulti_ExportCSV"), [] { exportTableCsv(); }},
        {QStringLiteral("mnuMulti_ExportJPG"), [] { exportPicture(PictureFormat::Jpg); }},
        {QStringLiteral("mnuMulti_ExportBMP"), [] { exportPicture(PictureFormat::Bmp); }},
        {QStringLiteral("mnuMulti_ExportMETA"), [] { exportPicture(PictureFormat::Emf); }},
        {QStringLiteral("mnuMulti_ExportEMAIL"),
         [] {
             if (sources().multiChannel.open())
                 emailPicture(sources().multiChannel, true);
         }},
        {QStringLiteral("mnuMulti_PrintCSV"),
         [] {
             GraphExportSource& multi = sources().multiChannel;
             // The title callback is optional, and without it the dialog gets an empty title.
             if (multi.open() && multi.tableForPrint)
                 printReadingTable(multi.tableForPrint(), multi.printDialogTitle ? multi.printDialogTitle() : QString());
         }},
        {QStringLiteral("mnuPaste_To_Clipboard"), [win] { copyGraphToClipboard(*win); }},
        {QStringLiteral("mnuEmail_Graph"),
         [] {
             // The report graph comes first, as in copyGraphToClipboard.
             if (sources().report.open())
                 emailPicture(sources().report, false);
             else if (sources().multiChannel.open())
                 emailPicture(sources().multiChannel, false);
         }},
        {QStringLiteral("mnuSpecialExport"), [] { customExport(chart::ExportDialogKind::Export); }},
        {QStringLiteral("mnuMulti_ExportCustomText"), [] { customExport(chart::ExportDialogKind::TextExport); }},
        {QStringLiteral("mnuCopyToClipboard"),
         [] {
             GraphExportSource& multi = sources().multiChannel;
             if (multi.open() && multi.selectedTableText)
                 QGuiApplication::clipboard()->setText(multi.selectedTableText());
         }},
    };
}

} // namespace kalvix::graphs
