#pragma once

#include "reportgraph/report_page.h"

#include <QPicture>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;
class QPaintDevice;

// The report graph's printed page as the print preview handles it. The page is recorded once,
// as a QPicture in the page's own 4000 x 4500 units (the page record); the same record is kept
// as "graph.emf" in the Res folder for the export, painted on the preview and sent to the
// printer. On paper it fills 90 % of each dimension of the sheet, centred: the page is
// stretched to the sheet's proportions, not letterboxed.
namespace kalvix::output {

// The page file: the program folder's Res folder + "/graph.emf".
QString graphPageFilePath();

// The page record of the report graph's page.
QPicture recordGraphPage(const reportgraph::PageInputs& in);

// Writes the page record as an enhanced metafile of 4000 x 4500 units at `dotsPerInch` (the
// printer's resolution gives the metafile its size on paper). On failure false with the
// reason; a file already at `path` is then left as it was.
bool writeGraphPageEmf(const QPicture& page, const QString& path, int dotsPerInch, QString* error = nullptr);

// Copies the page file to a place a user chose, replacing what is there only once the copy is
// whole and kept on the disk. On failure false with the reason.
bool exportGraphPageFile(const QString& pageFile, const QString& target, QString* error = nullptr);

// The name the preview gives a printer's paper size code (the platform's paper numbers,
// QPageSize::windowsId()); empty for a code it does not name.
QString paperSizeName(int paperCode);

// The preview's size: the square box of `boxTwips` narrowed (or flattened) to the paper's
// proportions. In twips.
QSize previewSizeTwips(const QSizeF& paperInches, int boxTwips = 5500);

// Where the page lies on a sheet: 90 % of its width and of its height, centred.
QRectF pageAreaOnPaper(const QRectF& paper);

// Paints the page record on a painter whose sheet is `paper` (device units).
void paintGraphPage(QPainter& painter, const QRectF& paper, const QPicture& page);

// One print job of the page: the printer in the program, a PDF writer or a fake in tests.
class GraphPagePrintJob {
public:
    virtual ~GraphPagePrintJob() = default;
    virtual QPaintDevice* device() = 0;
    // The whole sheet in device units, its corner at the device's origin.
    virtual QRectF paperRect() const = 0;
    // After the painter has ended: true when the job went through whole.
    virtual bool completed() const = 0;
    // Drops the job so that nothing of it comes out; a file it was writing is removed.
    virtual void abandon() = 0;
    // Why the job failed, where the device says.
    virtual QString errorString() const { return {}; }
};

struct GraphPagePrintResult {
    enum class Outcome { Printed, NoPage, Failed };
    Outcome outcome = Outcome::Failed;
    QString error;
    bool printed() const { return outcome == Outcome::Printed; }
};

// Prints the page record as the job's one page. A job that started and did not go through
// whole is abandoned: a failed page leaves no half-printed job and no partial file.
GraphPagePrintResult printGraphPage(GraphPagePrintJob& job, const QPicture& page);

} // namespace kalvix::output
