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
    // A manifest's text: drawn in the small font by drawFittedText into a box this high that
    // reaches to the frame's right edge; 0 for every other text.
    int manifestHeight = 0;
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

// The manifests every printed page shows, as the information tree, the e-mail and the CSV have
// them: the owner's (or "Not supported", "Not Set"), and the user's lines: four for logger types
// 3 to 10 (characters 1-64, 65-128, 129-192 and 193-450), two for the others (1-35, 36-67).
QString printedOwnerManifest(const TagSetup& setup);
QStringList printedUserManifests(const TagSetup& setup);

// The print stamp under a printed page's title: the model, "Standard print, printed on ", the
// date, "at" and the time, one blank between each two whatever blanks the language's texts
// carry at their ends.
QString printStampText(const QString& model, const QString& date, const QString& time);
// A date on a printed page, in words: the English print in the form its readers have always had
// (`englishPicture`, "dd MMM yyyy" gives "01 Jun 2026"), another language in its long form
// without the weekday ("1. Juni 2026").
QString printedDateText(const QDate& date, const char* englishPicture);
// The calibration due date of a printed page ("dd MMM yyyy" in English), or "Not Set" unless the
// calibration record is valid and both its date and the calibration interval are set.
QString printedCalibrationDue(const TagSetup& setup, bool calibrationValid, int intervalMonths);

// Draws the text from the top-left corner of `box` in the painter's font: on one line where it
// fits, else wrapped onto the lines the box holds, the font made smaller (to 70 %) and narrower
// (to 60 %) as far as the text needs to fit; only what even that leaves over is cut, with an
// ellipsis. A long fourth manifest (258 characters) is printed whole within the frame.
void drawFittedText(QPainter& painter, const QRect& box, const QString& text);

// Draws the page on any device (printer, PDF, image): the page's 4000 x 4500 units are mapped
// onto the device's page.
void renderReportPage(QPainter& painter, const QRect& deviceRect, const PageInputs& in);
// Title of the print dialog and preview: model name + " Graph".
QString printDialogTitle(const TagSetup& setup);

} // namespace kalvix::reportgraph
