/*
 * Takes a graph or overlay report from its file name to a PDF the user can open. Make_Report_File
 * drives the steps: it names the file, has the folder and path prepared, hands the path to the
 * caller's `write`, and then shows either the failure or the offer to open the result. End_Report
 * turns the end of a document into the ReportOutcome such a `write` returns, and PDF_Graph_Picture
 * draws the graph into the open document.
 */
#include "output/pdf_report_file.h"

#include "datafiles/data_file_names.h"
#include "output/pdf_page_frame.h"
#include "platform/chart/plot_painter.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/platform_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kalvix::output {

ReportOutcome End_Report(pdf::PdfDocument& doc)
{
    ReportOutcome out;
    // The page count is read only after endDoc has succeeded; on failure pages stays 0 and written
    // stays false, with the document's own text as the reason.
    if (!PDF_Check_Result(doc.endDoc(), doc)) {
        out.error = doc.errorMessage();
        return out;
    }
    out.written = true;
    out.pages = doc.pageCount();
    return out;
}

QString PDF_Prints_Folder()
{
    return Special_Folder_Path(kFolderMyDocuments) + QStringLiteral("/Data Logger PDF Prints");
}

QString PDF_Report_File_Name(int loggerType, const QString& serialNo, const QDateTime& when)
{
    // The day leads and the year follows, so 1 June 2026 at 14:05:09 gives 01062026_140509 and
    // names do not sort by date. Two reports for one logger within the same second share a name,
    // and Prepare_Report_File removes the first.
    return Data_File_Name_Part(Logger_Type_Name(loggerType)) + QLatin1Char('_') + Data_File_Name_Part(serialNo)
           + QLatin1Char('_') + when.toString(QStringLiteral("ddMMyyyy_HHmmss")) + QStringLiteral(".pdf");
}

bool Prepare_Report_File(const QString& folder, const QString& fileName, QString& path, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    path = QDir(folder).filePath(fileName);
    // Existence is tested first because QFile::remove also fails on a missing file, which would
    // read as one that cannot be overwritten.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        error = QStringLiteral("uable to overwrite file");
        return false;
    }
    return true;
}

void Show_Report_Failure(const QString& text)
{
    MsgBox_With_Icon(text, PromptButtons::Ok, PromptIcon::Exclamation, kApplicationTitle, 0);
}

bool Make_Report_File(const QDateTime& now, int loggerType, const QString& serialNo,
                      const std::function<ReportOutcome(const QString& path)>& write)
{
    BusyPointer busy;
    QString path, error;
    if (!Prepare_Report_File(PDF_Prints_Folder(), PDF_Report_File_Name(loggerType, serialNo, now), path, error)) {
        Show_Report_Failure(error);
        return false;
    }
    const ReportOutcome out = write(path);
    if (!out.written) {
        Show_Report_Failure(QStringLiteral("The PDF report could not be made.\n\n") + out.error);
        return false;
    }
    Offer_To_Open_Report(path);
    return true;
}

void Offer_To_Open_Report(const QString& path)
{
    MessageRequest r;
    r.title = kAppTitle;
    r.text = Language_Text_Or("MESSAGES", "REPORT_WRITTEN", "The report was written to:") + QLatin1Char('\n')
             + QDir::toNativeSeparators(path) + QStringLiteral("\n\n")
             + Language_Text_Or("MESSAGES", "OPEN_IT_NOW", "Open it now?");
    r.icon = PromptIcon::Information;
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = 2;
    if (prompts().message(r) == PromptResult::Yes)
        Open_Url(path);
}

void PDF_Graph_Picture(pdf::PdfDocument& doc, const chart::PlotModel& plot)
{
    // The lambda below refers to this copy, so stretchDraw has to call it before this function
    // returns.
    chart::PlotModel model = plot;
    model.legendShown = true;
    for (int s = 0; s < model.subsetCount(); ++s)
        model.setSubsetLineType(s, 5);
    for (int i = 0; i < chart::PlotModel::kVerticalLines; ++i)
        model.verticalLine(i).lineType = 5;
    model.fontStep = 1;
    PDF_Check_Result(doc.stretchDraw(200, 200, 1800, 1800,
                                     [&model](QPainter& p, const QRectF& box) { chart::paint(p, box, model); }),
                     doc);
}

} // namespace kalvix::output
