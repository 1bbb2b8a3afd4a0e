/*
 * Records the report graph as a picture in fixed page units and replays that one record into a
 * metafile, onto a preview painter or through a print job. The replaying goes through playPage,
 * which maps the page units onto the rectangle it is given, so the outputs share one drawing.
 * Writing and exporting the file report failure by a bool and an optional error text, while
 * printing returns an outcome. The helpers for paper names and sizes are plain calculations that
 * keep no state.
 */
#include "output/graph_print_page.h"

#include "platform/emf/emf_paint_device.h"
#include "platform/file_replacement.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"

#include <QFile>
#include <QPainter>

#include <array>
#include <utility>

namespace kalvix::output {

using reportgraph::kPageHeight;
using reportgraph::kPageWidth;

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kPageShareOfPaper = 0.9;

// The paper names by code, as the printer set-up knows them.
constexpr std::array<std::pair<int, const char*>, 43> kPaperNames{{
    {0, "See Setup"},
    {1, "Letter"},
    {2, "Letter Small"},
    {3, "Tabloid"},
    {4, "Ledger"},
    {5, "Legal"},
    {6, "Statement"},
    {7, "Executive"},
    {8, "A3"},
    {9, "A4"},
    {10, "A4 Small"},
    {11, "A5"},
    {12, "B4"},
    {13, "B5"},
    {14, "Folio"},
    {15, "Quarto"},
    {16, "10 x 14 in"},
    {17, "17 11 x 17 in"},
    {18, "Note, 8 1/2 x 11 in"},
    {19, "Envelope #9, 3 7/8 x 8 7/8 in."},
    {20, "Envelope #10, 4 1/8 x 9 1/2 in."},
    {21, "Envelope #11, 4 1/2 x 10 3/8 in."},
    {22, "Envelope #12, 4 1/2 x 11 in."},
    {23, "Envelope #14, 5 x 11 1/2 in."},
    {24, "C size sheet"},
    {25, "D size sheet"},
    {26, "E size sheet"},
    {27, "Envelope DL, 110 x 220 mm"},
    {28, "Envelope C5, 162 x 229 mm"},
    {29, "Envelope C3, 324 x 458 mm"},
    {30, "Envelope C4, 229 x 324 mm"},
    {31, "Envelope C6, 114 x 162 mm"},
    {32, "Envelope C65, 114 x 229 mm"},
    {33, "Envelope B4, 250 x 353 mm"},
    {34, "Envelope B5, 176 x 250 mm"},
    {35, "Envelope B6, 176 x 125 mm"},
    {36, "Envelope, 110 x 230 mm"},
    {37, "Envelope Monarch, 3 7/8 x 7 1/2 in."},
    {38, "Envelope, 3 5/8 x 6 1/2 in."},
    {39, "U.S. Standard Fanfold, 14 7/8 x 11 in."},
    {40, "German Standard Fanfold, 8 1/2 x 12 in."},
    {41, "German Legal Fanfold, 8 1/2 x 13 in."},
    {256, "User-defined"},
}};

// Plays the page record into `area` (the painter's units), stretched to fill it.
void playPage(QPainter& painter, const QRectF& area, const QPicture& page)
{
    painter.save();
    // The move comes before the scaling because the corner is given in the painter's own units and
    // must not be scaled itself.
    painter.translate(area.topLeft());
    // Each direction has its own factor: an area of 2000 x 3000 gives 0.5 across and 0.667 down.
    painter.scale(area.width() / kPageWidth, area.height() / kPageHeight);
    // A picture plays itself larger on a device of finer resolution than its own; the page
    // units are already mapped onto the sheet, so that growth is taken back.
    if (const QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(page.logicalDpiX()) / device->logicalDpiX(),
                      double(page.logicalDpiY()) / device->logicalDpiY());
    // For a record of 96 dpi on a 600 dpi device, drawPicture enlarges by 6.25 and the factor
    // above shrinks by 96/600, so the two cancel out.
    painter.drawPicture(0, 0, page);
    painter.restore();
}

} // namespace

QString graphPageFilePath() { return paths::programDir() + QStringLiteral("/Res/graph.emf"); }

QPicture recordGraphPage(const reportgraph::PageInputs& in)
{
    QPicture page;
    QPainter painter(&page);
    reportgraph::renderReportPage(painter, QRect(0, 0, kPageWidth, kPageHeight), in);
    // The recording is complete only once the painter has ended, so this must come before the
    // picture is returned.
    painter.end();
    return page;
}

bool writeGraphPageEmf(const QPicture& page, const QString& path, int dotsPerInch, QString* error)
{
    platform::EmfPaintDevice emf(path, QSize(kPageWidth, kPageHeight), dotsPerInch);
    QPainter painter;
    // If the painter cannot begin, nothing is played; the result comes from the device in either
    // case.
    if (painter.begin(&emf)) {
        // The metafile's units are the page's own: the record goes in one to one.
        playPage(painter, QRectF(0, 0, kPageWidth, kPageHeight), page);
        painter.end();
    }
    if (!emf.written() && error)
        *error = emf.errorString();
    return emf.written();
}

bool exportGraphPageFile(const QString& pageFile, const QString& target, QString* error)
{
    QFile source(pageFile);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = fileErrorText(source);
        return false;
    }
    // The source is held in memory before the target is touched, and a source that cannot be
    // opened has already returned above.
    return fileReplacement::writeWhole(target, source.readAll(), error);
}

QString paperSizeName(int paperCode)
{
    // A search rather than an index, because the codes jump from 41 to 256.
    for (const auto& [code, name] : kPaperNames)
        if (code == paperCode)
            return QString::fromLatin1(name);
    return {};
}

QSize previewSizeTwips(const QSizeF& paperInches, int boxTwips)
{
    // A side of zero or less would spoil the divisions below, so the full square is returned.
    if (paperInches.width() <= 0 || paperInches.height() <= 0)
        return {boxTwips, boxTwips};
    const double box = boxTwips / kTwipsPerInch;
    const double heightRatio = box / paperInches.height();
    const double widthRatio = box / paperInches.width();
    // The smaller ratio is used so that both sides stay inside the box. Paper of 8.27 x 11.69
    // inches in a box of 5500 is limited by its height and gives 3891 x 5500.
    if (heightRatio < widthRatio)
        return {qRound(paperInches.width() * heightRatio * kTwipsPerInch), boxTwips};
    return {boxTwips, qRound(paperInches.height() * widthRatio * kTwipsPerInch)};
}

QRectF pageAreaOnPaper(const QRectF& paper)
{
    // Half of what is left over goes on each side: a sheet 2000 wide gets a margin of 100 and a
    // page 1800 wide.
    const double margin = (1 - kPageShareOfPaper) / 2;
    return {paper.left() + paper.width() * margin, paper.top() + paper.height() * margin,
            paper.width() * kPageShareOfPaper, paper.height() * kPageShareOfPaper};
}

void paintGraphPage(QPainter& painter, const QRectF& paper, const QPicture& page)
{
    playPage(painter, pageAreaOnPaper(paper), page);
}

GraphPagePrintResult printGraphPage(GraphPagePrintJob& job, const QPicture& page)
{
    // The outcome starts as Failed, so the error exits below only fill in the text.
    GraphPagePrintResult result;
    // Checked before the job's device is asked for, so an empty record starts no job.
    if (page.isNull()) {
        result.outcome = GraphPagePrintResult::Outcome::NoPage;
        return result;
    }
    QPainter painter;
    // A job that cannot start has nothing to drop (and a file it names is not its own yet).
    if (!job.device() || !painter.begin(job.device())) {
        result.error = job.errorString();
        return result;
    }
    paintGraphPage(painter, job.paperRect(), page);
    // The painter has to end before completed() is asked, and the error text is taken before the
    // job is dropped.
    const bool ended = painter.end();
    if (!ended || !job.completed()) {
        result.error = job.errorString();
        job.abandon();
        return result;
    }
    result.outcome = GraphPagePrintResult::Outcome::Printed;
    return result;
}

} // namespace kalvix::output
