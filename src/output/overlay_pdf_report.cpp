/*
 * Builds the one-page overlay report from a window snapshot and a context of texts and logger
 * details. The command takes the time once, fills the context and hands a writer to
 * Make_Report_File, which supplies the path. The writer begins the document, draws the picture,
 * the grid, the note and the signature boxes, then adds the header and footer and closes the
 * report. Colour and bold stay set in the document between calls, so the order of drawing matters.
 */
#include "output/pdf_page_frame.h"
#include "output/overlay_pdf_report.h"

#include "datafiles/model/logger_collection.h"
#include "output/pdf_report_file.h"
#include "platform/clock.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

namespace kalvix::output {

using pdf::NumProp;

namespace {

constexpr int kGridTop = 1850;
constexpr int kGridRowStep = 40;

// The grid; returns the y of the line below its last row and whether a cell was marked.
std::pair<int, bool> drawGrid(PdfDocument& doc, const OverlayWindowSnapshot& w)
{
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 7, false);
    int y = kGridTop;
    bool marked = false;
    for (const QVector<OverlayGridCell>& row : w.grid) {
        // A row with fewer cells than the column limit is drawn as far as it goes.
        for (int c = 0; c < kOverlayGridColumns && c < row.size(); ++c) {
            const OverlayGridCell& cell = row.at(c);
            // Set for unshifted cells too, since the cell before may have left red and bold
            // behind.
            PDF_Set_Num_Prop(doc, NumProp::Colour, cell.shifted ? kPdfRed : kPdfBlack);
            PDF_Set_Num_Prop(doc, NumProp::Bold, cell.shifted ? 1 : 0);
            // Columns start 300 apart, at 250, 550, 850, 1150 and 1450.
            PDF_Check_Result(doc.textOut(250 + c * 300, y, cell.shifted ? cell.text + QStringLiteral(" *") : cell.text),
                             doc);
            marked = marked || cell.shifted;
        }
        y += kGridRowStep;
    }
    // Three rows give 1850 + 3 * 40 = 1970; an empty grid gives 1850 and no mark.
    return {y, marked};
}

} // namespace

OverlayReportContext currentOverlayReportContext(const QDateTime& now)
{
    OverlayReportContext ctx;
    ctx.frame = currentPageFrame(now);
    ctx.title = kApplicationTitle + QStringLiteral(" PDF");
    ctx.company = appConfig().Company_Name;
    ctx.timeOffsetApplied = Language_Text(QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("TIME_OFFSET_APPLIED"));
    ctx.signatures = currentSignatureTexts();
    const LoggerCollection& c = Logger_Collection();
    // With no data set loaded, the type stays 0 and the serial number empty.
    if (!c.isEmpty()) {
        ctx.loggerType = loggerType(c.item(1));
        ctx.serialNo = serialNo(c.item(1));
    }
    return ctx;
}

ReportOutcome writeOverlayReport(const OverlayWindowSnapshot& w, const OverlayReportContext& ctx, const QString& path)
{
    ReportOutcome out;
    PdfDocument doc;
    if (!PDF_Begin_Report(doc, path, ctx.title, ctx.company)) {
        out.error = doc.errorMessage();
        return out;
    }
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 10, true);
    PDF_Graph_Picture(doc, w.plot);
    const auto [below, marked] = drawGrid(doc, w);
    if (marked) {
        PDF_Set_Num_Prop(doc, NumProp::Colour, kPdfRed);
        PDF_Set_Num_Prop(doc, NumProp::Bold, 1);
        PDF_Check_Result(doc.textOut(250, below, QStringLiteral("* ") + ctx.timeOffsetApplied), doc);
    }
    // Clears what the last cell or the note left set; the signature block draws its boxes before
    // it chooses a font.
    PDF_Set_Num_Prop(doc, NumProp::Colour, kPdfBlack);
    PDF_Set_Num_Prop(doc, NumProp::Bold, 0);
    PDF_Signature_Block(doc, ctx.signatures);
    // As page 1 of 1 this is also the last page, so the footer prints the end-of-report text but
    // not the date format line.
    PDF_Page_Header(doc, ctx.frame, 1, 1);
    PDF_Page_Footer(doc, ctx.frame, 1, 1);
    return End_Report(doc);
}

bool Make_Overlay_Graph_PDF(const OverlayWindowSnapshot& window)
{
    // One reading of the clock serves both the creation time in the header and the file name.
    const QDateTime now = appClock().now();
    const OverlayReportContext ctx = currentOverlayReportContext(now);
    return Make_Report_File(now, ctx.loggerType, ctx.serialNo,
                            [&](const QString& path) { return writeOverlayReport(window, ctx, path); });
}

} // namespace kalvix::output
