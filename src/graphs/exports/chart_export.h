#pragma once

#include "graphs/exports/picture_export.h"
#include "graphs/printing/table_print.h"
#include "platform/chart/plot_export_options.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;

namespace kalvix::chart {
class PlotModel;
}

// What the plot's own export dialogs choose, done: a picture (EMF, BMP, JPG, PNG) of the plot
// or its plotted data as text, to a file, onto the clipboard or to the printer, through the
// same picture, EMF and text writers as the other exports.
namespace kalvix::graphs {

// The plot's export dialogs' words in the interface language ([EXPORT_DIALOG]).
chart::ExportDialogWords exportDialogWordsInLanguage();

struct ChartExportTarget {
    GraphPainter paint;                          // draws the plot into a rect of a given size
    const chart::PlotModel* model = nullptr;     // the plotted data, for the text
    QString dateHeading;                         // heading of the date and time column
};

struct ChartExportSinks {
    // Takes the clipboard's new content (and owns it from then on).
    std::function<void(QMimeData* data)> clipboard;
    // A started print job, the painter on its first page; nullptr when the user cancelled.
    std::function<std::unique_ptr<TablePrintTarget>()> printer;
    // Asked before a text print of more than kTablePagesAskAbove pages; false declines.
    std::function<bool(int pages)> confirmPages;
};

enum class ChartExportOutcome { Done, Cancelled, Failed };
struct ChartExportResult {
    ChartExportOutcome outcome = ChartExportOutcome::Done;
    QString error;
};

// The save dialog's filter and the file ending of a choice ("PNG Picture (*.png)", "png").
QString chartExportFilter(const chart::ExportChoice& choice);
QString chartExportExtension(const chart::ExportChoice& choice);

// The plotted data as lines of text. When every trace has the same times: a line with the
// date heading and each trace's label, then a line per reading time with the date and time
// and each trace's value. Otherwise each trace has its own date column beside its values.
// A missing reading leaves its field empty; numbers are written as the readings table writes
// them; fields holding the separator are quoted.
QStringList chartDataLines(const chart::PlotModel& model, QChar separator, const QString& dateHeading);

// Does the export; `path` is the file chosen for the file destination.
ChartExportResult runChartExport(const chart::ExportChoice& choice, const QString& path, const ChartExportTarget& target,
                                 const ChartExportSinks& sinks);

} // namespace kalvix::graphs
