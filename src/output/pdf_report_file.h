#pragma once

#include "platform/pdf/pdf_document.h"
#include "shell/busy_pointer.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kalvix::chart {
class PlotModel;
}

// What the graph and overlay reports share: where they are written and how their files are
// named, the preparation of the file before a report is drawn, and the picture of the graph
// on their first page.
namespace kalvix::output {

struct ReportOutcome {
    bool written = false;
    int pages = 0;
    QString error;              // why not, when not written
};

// Ends the document: the outcome says written, with its pages, or the document's error.
ReportOutcome End_Report(pdf::PdfDocument& doc);

// The user's documents folder + "/Data Logger PDF Prints".
QString PDF_Prints_Folder();

// Model name, "_", serial number, "_", the local time as DDMMYYYY_HHMMSS and ".pdf"; model and
// serial number pass through the one safe-name function, so no text read from a logger or a
// data file can lead the file out of its folder.
QString PDF_Report_File_Name(int loggerType, const QString& serialNo, const QDateTime& when);

// Makes the folder when missing and removes an earlier file of the same name. error receives
// the reason when false ("uable to overwrite file" when the old file stays).
bool Prepare_Report_File(const QString& folder, const QString& fileName, QString& path, QString& error);

// Shows a report failure to the user: title and text in a warning box.
void Show_Report_Failure(const QString& text);

// The command of either report: the file named after the logger and the time, in the PDF prints
// folder, prepared and handed to `write`; a failure is shown to the user. The hourglass shows
// meanwhile. True when the file was written; the user is then told where and may open it.
bool Make_Report_File(const QDateTime& now, int loggerType, const QString& serialNo,
                      const std::function<ReportOutcome(const QString& path)>& write);

// Tells the user where a report was written and asks whether to open it; Yes opens it with the
// desktop's PDF viewer (a failure there says so).
void Offer_To_Open_Report(const QString& path);

// The graph as the window shows it (zoomed range included) in the box (200, 200)-(1800, 1800),
// with its legend, thick lines and the middle font; the window keeps its own settings.
void PDF_Graph_Picture(pdf::PdfDocument& doc, const chart::PlotModel& plot);

} // namespace kalvix::output
