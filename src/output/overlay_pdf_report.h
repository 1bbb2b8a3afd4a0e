#pragma once

#include "output/graph_pdf_report.h"
#include "output/pdf_page_frame.h"
#include "output/report_snapshots.h"

#include <QDateTime>
#include <QString>

// The enhanced print of the overlay window: a one-page PDF with the picture of the overlay
// chart, the first five columns of the logger grid (start dates moved by the time shift
// marked in red with " *", and a note below the grid when any was), two signature boxes and
// the page frame.
namespace kalvix::output {

struct OverlayReportContext {
    PageFrame frame;
    QString title;                  // the application title + " PDF"
    QString company;
    int loggerType = 0;             // of the overlay's first file (item 1 of Logger_Collection)
    QString serialNo;
    QString timeOffsetApplied;      // [OVERLAY_GRAPH] TIME_OFFSET_APPLIED
    SignatureTexts signatures;
};
OverlayReportContext currentOverlayReportContext(const QDateTime& now);

inline constexpr int kOverlayGridColumns = 5;

ReportOutcome writeOverlayReport(const OverlayWindowSnapshot& window, const OverlayReportContext& ctx,
                                 const QString& path);

// The command: the file is named after the overlay's first file and the time, in the PDF
// prints folder; a failure is shown to the user. True when the file was written.
bool Make_Overlay_Graph_PDF(const OverlayWindowSnapshot& window);

} // namespace kalvix::output
