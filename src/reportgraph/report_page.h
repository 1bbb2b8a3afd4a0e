#pragma once

#include "reportgraph/report_graph_view.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

class QPainter;
class QPaintDevice;

// The printed page of the report graph: 4000 x 4500 page units holding the title, the print
// stamp, the logger details, the signature block and the graph drawn by the same painters as
// the screen.
namespace kalvix::reportgraph {

inline constexpr int kPageWidth = 4000;
inline constexpr int kPageHeight = 4500;

struct PageText {
    int x = 0, y = 0;
    QString text;
};

struct PageInputs {
    GraphData data;
    Report_Graph_View view;
    QStringList legend;
    PointLabels points;              // captions of the point labels of the window
    QDateTime printedAt;
    QString companyName;
    int calIntervalMonths = 0;
    bool calibrationChecksumOK = true;
    int lowAlarmEvents = 0, highAlarmEvents = 0;
};

// Title, stamp, page number and the detail, manifest and signature rows, in drawing order.
std::vector<PageText> pageTexts(const PageInputs& in);
QString pageTitle(const PageInputs& in);
QString pageSampleRateText(const TagSetup& setup);
// Banner over the plot when a checksum failed; empty when both are in order.
QString checksumBanner(const TagSetup& setup);
// True when the page shows the selected-point frame, text and the cursor cross.
bool pageShowsCursor(const PageInputs& in);

// Draws the page on any device (printer, PDF, image): the page's 4000 x 4500 units are mapped
// onto the device's page.
void renderReportPage(QPainter& painter, const QRect& deviceRect, const PageInputs& in);
// Title of the print dialog and preview: model name + " Graph".
QString printDialogTitle(const TagSetup& setup);

} // namespace kalvix::reportgraph
