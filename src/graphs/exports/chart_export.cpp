/*
 * Carries out one export choice: runChartExport() turns the plot into text lines or a picture and
 * sends it to a file, the clipboard or a print job. Text lines are built from the plot model
 * before the destination is looked at, so a missing model fails before any printer or clipboard is
 * touched. Pictures come from the target's paint callback, at a size held within the export
 * limits. Failures travel back as a result with an error text, while a declined print is reported
 * as cancelled.
 */
#include "graphs/exports/chart_export.h"

#include "graphs/channel_rows.h"
#include "graphs/exports/csv_text.h"
#include "platform/chart/plot_model.h"
#include "platform/file_replacement.h"
#include "platform/system_error_text.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/helpers/save_file_choice.h"
#include "shell/language_text.h"

#include <QFile>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace kalvix::graphs {

namespace {

using chart::ExportDestination;
using chart::ExportFormat;

// Text would also map to Emf here, so call this for picture formats only, as the callers below do.
PictureFormat pictureFormat(ExportFormat f)
{
    switch (f) {
    case ExportFormat::Bmp: return PictureFormat::Bmp;
    case ExportFormat::Jpg: return PictureFormat::Jpg;
    case ExportFormat::Png: return PictureFormat::Png;
    default: return PictureFormat::Emf;
    }
}

QChar separatorOf(const chart::ExportChoice& c)
{
    return c.separator == chart::TextSeparator::Comma ? QLatin1Char(',') : QLatin1Char('\t');
}

// Width and height are limited separately, so a size with one side out of range changes its
// proportions.
QSize pictureSize(const chart::ExportChoice& c)
{
    return c.size.boundedTo(QSize(chart::kExportMaxPixels, chart::kExportMaxPixels))
        .expandedTo(QSize(chart::kExportMinPixels, chart::kExportMinPixels));
}

ChartExportResult failed(const QString& error) { return {ChartExportOutcome::Failed, error}; }

// The picture as the file of its format would hold it.
bool pictureBytes(const chart::ExportChoice& c, const ChartExportTarget& target, QByteArray* bytes, QString* error)
{
    // The picture writer works on a path, so the bytes take a detour through a temporary folder.
    // The folder is deleted when dir goes out of scope; f is declared later and so is closed
    // first, which lets Windows remove the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + chartExportExtension(c));
    if (!dir.isValid() || !writeGraphPicture(path, pictureFormat(c.format), pictureSize(c), target.paint, error))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = fileErrorText(f);
        return false;
    }
    *bytes = f.readAll();
    return true;
}

// The page's printable part: the sheet less a margin of a twentieth on every side.
QRectF printArea(TablePrintTarget& printer)
{
    // The margin is taken from the shorter side and used on all four: a sheet of 2100 by 2970
    // units gets 105, which leaves 1890 by 2760.
    const QSizeF paper = printer.paperSize();
    const qreal margin = std::min(paper.width(), paper.height()) / 20.0;
    return QRectF(QPointF(margin, margin), paper - QSizeF(2 * margin, 2 * margin));
}

ChartExportResult printPicture(const chart::ExportChoice& c, const ChartExportTarget& target, TablePrintTarget& printer)
{
    const QSize size = pictureSize(c);
    const QRectF area = printArea(printer);
    // The smaller ratio makes both sides fit. For 800 by 600 pixels in an area of 1890 by 2760 the
    // ratios are 2.3625 and 4.6, so the picture becomes 1890 by 1417.5. It sits at the top of the
    // area, centred across.
    const qreal scale = std::min(area.width() / size.width(), area.height() / size.height());
    // The picture's shape, as large as the page allows.
    const QRectF placed(area.left() + (area.width() - size.width() * scale) / 2, area.top(), size.width() * scale,
                        size.height() * scale);
    QPainter& p = printer.painter();
    p.save();
    if (c.format == ExportFormat::Emf) {
        // A vector picture is drawn on the page itself, in the printer's own resolution, as
        // the graph's print is.
        p.translate(placed.topLeft());
        // The callback gets the size in page units, 1890 by 1418 in the example above, so for EMF
        // the chosen pixel size decides only the shape.
        const QSize onPage = placed.size().toSize();
        p.fillRect(QRect(QPoint(0, 0), onPage), Qt::white);
        if (target.paint)
            target.paint(p, onPage);
    } else {
        // Raster formats are rendered at the chosen pixel size and then stretched to the page, so
        // that size sets the detail of the print.
        p.drawImage(placed, renderGraphPicture(target.paint, size));
    }
    p.restore();
    if (!printer.finish())
        return failed(QStringLiteral("The printer did not complete the job."));
    return {};
}

ChartExportResult printText(const QStringList& lines, const ChartExportSinks& sinks, TablePrintTarget& printer)
{
    QPainter& p = printer.painter();
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(9);
    p.setFont(font);
    const QRectF area = printArea(printer);
    // Measured against the printer's device, since screen metrics would give a line height in the
    // wrong resolution.
    const qreal lineHeight = QFontMetricsF(p.font(), p.device()).lineSpacing();
    // At least one line per page, which also keeps the division below from dividing by zero when
    // the area is lower than a line.
    const int perPage = std::max(1, int(area.height() / lineHeight));
    // Rounds up: 120 lines at 50 per page give (120 + 49) / 50 = 3 pages.
    const int pages = std::max<int>(1, int((lines.size() + perPage - 1) / perPage));
    // Asked before anything is drawn, so declining leaves no half-printed text. Without a
    // confirmPages callback the job goes ahead unasked.
    if (pages > kTablePagesAskAbove && sinks.confirmPages && !sinks.confirmPages(pages)) {
        printer.abort();
        return {ChartExportOutcome::Cancelled, {}};
    }
    const QFontMetricsF metrics(p.font(), p.device());
    for (int page = 0; page < pages; ++page) {
        // The job arrives with its first page open, so a new page is requested only from the
        // second one on.
        if (page > 0 && !printer.newPage()) {
            printer.abort();
            return failed(QStringLiteral("The printer did not take page %1.").arg(page + 1));
        }
        for (int i = 0; i < perPage && page * perPage + i < lines.size(); ++i) {
            QString line = lines[page * perPage + i];
            line.replace(QLatin1Char('\t'), QStringLiteral("    "));
            // drawText() at a point places the baseline there; adding the ascent keeps the top of
            // the first line inside the margin.
            p.drawText(QPointF(area.left(), area.top() + i * lineHeight + metrics.ascent()), line);
        }
    }
    if (!printer.finish())
        return failed(QStringLiteral("The printer did not complete the job."));
    return {};
}

} // namespace

// Text has no ending of its own; the separator decides between csv and txt. Keep the endings in
// step with the patterns in chartExportFilter().
QString chartExportExtension(const chart::ExportChoice& c)
{
    switch (c.format) {
    case ExportFormat::Emf: return QStringLiteral("emf");
    case ExportFormat::Bmp: return QStringLiteral("bmp");
    case ExportFormat::Jpg: return QStringLiteral("jpg");
    case ExportFormat::Png: return QStringLiteral("png");
    case ExportFormat::Text: break;
    }
    return c.separator == chart::TextSeparator::Comma ? QStringLiteral("csv") : QStringLiteral("txt");
}

QString chartExportFilter(const chart::ExportChoice& c)
{
    switch (c.format) {
    case ExportFormat::Emf: return fileTypeFilter("TYPE_EMF", "emf  Windows Enhanced Metafile", QStringLiteral("*.emf"));
    case ExportFormat::Bmp: return fileTypeFilter("TYPE_BMP", "BMP Windows Bitmap", QStringLiteral("*.bmp"));
    case ExportFormat::Jpg: return fileTypeFilter("TYPE_JPG", "JPEG File Interchange Format", QStringLiteral("*.jpg"));
    case ExportFormat::Png: return fileTypeFilter("TYPE_PNG", "PNG Portable Network Graphics", QStringLiteral("*.png"));
    case ExportFormat::Text: break;
    }
    return c.separator == chart::TextSeparator::Comma
        ? fileTypeFilter("TYPE_CSV", "Comma Separated Values", QStringLiteral("*.csv"))
        : fileTypeFilter("TYPE_TEXT_FILE", "Text File", QStringLiteral("*.txt"));
}

QStringList chartDataLines(const chart::PlotModel& model, QChar sep, const QString& dateHeading)
{
    const int subsets = model.subsetCount();
    const int points = model.pointsPerSubset();
    // One date column is enough only if every trace has exactly the same times as the first. A
    // plot with a single trace counts as shared.
    bool sharedTimes = true;
    for (int s = 1; s < subsets && sharedTimes; ++s)
        sharedTimes = model.subset(s).x == model.subset(0).x;

    QStringList heading;
    for (int s = 0; s < subsets; ++s) {
        const QString label = model.subset(s).label;
        // For traces A and B and the heading "Date", shared times give Date, A, B; otherwise the
        // columns are A Date, A, B Date, B. The field order in the rows below must follow the same
        // rule.
        if (!sharedTimes)
            heading << (label.isEmpty() ? dateHeading : label + QLatin1Char(' ') + dateHeading);
        else if (s == 0)
            heading << dateHeading;
        heading << label;
    }
    QStringList lines;
    lines.reserve(points + 1);
    lines << csvLine(heading, sep);

    DateTimeTexts dates;
    const RowNumberWriter numbers;
    const float null = model.nullValue();
    auto value = [&](float y) {
        // NaN and the plot's own null value both mean a missing reading and leave the field empty.
        if (std::isnan(y) || y == null)
            return QString();
        char buf[RowNumberWriter::kMaxBytes];
        // All the digits of a single, as the table shows a reading it has no decimals for.
        const char* end = numbers.write(buf, double(y), -1);
        // A null end means the number was not written into the buffer; rowNumber() then supplies
        // the text.
        return end ? QString::fromLatin1(buf, end - buf) : rowNumber(double(y), -1);
    };
    for (int p = 0; p < points; ++p) {
        QStringList fields;
        bool any = false;
        for (int s = 0; s < subsets; ++s) {
            const chart::Subset& sub = model.subset(s);
            // A trace shorter than the others counts as having time 0 past its end, so its fields
            // stay empty while the rest go on.
            const double x = p < sub.x.size() ? sub.x[p] : 0.0;
            // X 0 is a point without a reading.
            if (!sharedTimes || s == 0)
                fields << (x != 0 ? dates.text(x) : QString());
            const bool reading = x != 0 && p < sub.y.size();
            fields << (reading ? value(sub.y[p]) : QString());
            any = any || x != 0;
        }
        // A row is dropped only when no trace has a time in it. With separate times of 0 and
        // 45000.5, the row stays and the first trace's two fields are empty, which keeps the
        // columns aligned. A row with a time but no values is kept too.
        if (any)
            lines << csvLine(fields, sep);
    }
    return lines;
}

ChartExportResult runChartExport(const chart::ExportChoice& c, const QString& path, const ChartExportTarget& target,
                                 const ChartExportSinks& sinks)
{
    const bool text = c.format == ExportFormat::Text;
    QStringList lines;
    if (text) {
        if (!target.model)
            return failed(QStringLiteral("The graph holds no data."));
        lines = chartDataLines(*target.model, separatorOf(c), target.dateHeading);
    }
    QString error;
    switch (c.destination) {
    case ExportDestination::File:
        // The file gets single-byte text with CR LF line ends, whereas the clipboard below takes
        // the Unicode lines joined by a plain line feed.
        if (text ? fileReplacement::writeWhole(path, ansiLinesBytes(lines), &error)
                 : writeGraphPicture(path, pictureFormat(c.format), pictureSize(c), target.paint, &error))
            return {};
        return failed(error);
    case ExportDestination::Clipboard: {
        if (!sinks.clipboard)
            return failed(QStringLiteral("There is no clipboard."));
        // Owned here until release() hands it to the clipboard callback, so the failure return
        // below frees it and leaves the clipboard as it was.
        auto data = std::make_unique<QMimeData>();
        if (text) {
            data->setText(lines.join(QLatin1Char('\n')));
        } else {
            // The picture for any program, and the file's own bytes for programs that take
            // that format.
            data->setImageData(renderGraphPicture(target.paint, pictureSize(c)));
            QByteArray bytes;
            if (!pictureBytes(c, target, &bytes, &error))
                return failed(error);
            const char* mime = c.format == ExportFormat::Emf   ? "image/emf"
                               : c.format == ExportFormat::Bmp ? "image/bmp"
                               : c.format == ExportFormat::Jpg ? "image/jpeg"
                                                               : "image/png";
            data->setData(QLatin1String(mime), bytes);
            // EMF is offered under a second type name as well, for programs that ask for that one.
            if (c.format == ExportFormat::Emf)
                data->setData(QStringLiteral("image/x-emf"), bytes);
        }
        sinks.clipboard(data.release());
        return {};
    }
    case ExportDestination::Printer: {
        // An absent printer callback is treated like a user who cancelled: both end as Cancelled,
        // without an error text.
        std::unique_ptr<TablePrintTarget> printer = sinks.printer ? sinks.printer() : nullptr;
        if (!printer)
            return {ChartExportOutcome::Cancelled, {}};
        return text ? printText(lines, sinks, *printer) : printPicture(c, target, *printer);
    }
    }
    return {};
}

chart::ExportDialogWords exportDialogWordsInLanguage()
{
    const auto t = [](const char* key, const QString& english) {
        // The temporary from toUtf8() lives until the end of this full expression, so the pointer
        // stays valid for the whole call.
        return Language_Text_Or("EXPORT_DIALOG", key, english.toUtf8().constData());
    };
    // Starts with the dialog's default words, and each one is passed to the lookup as its own
    // fallback. A word added to ExportDialogWords needs a row in this table, or it keeps its
    // default in every language.
    chart::ExportDialogWords w;
    for (auto [field, key] : std::initializer_list<std::pair<QString chart::ExportDialogWords::*, const char*>>{
             {&chart::ExportDialogWords::exportTitle, "EXPORT_TITLE"},
             {&chart::ExportDialogWords::textExportTitle, "TEXT_EXPORT_TITLE"},
             {&chart::ExportDialogWords::formatFrame, "FORMAT_FRAME"},
             {&chart::ExportDialogWords::emf, "EMF"},
             {&chart::ExportDialogWords::bmp, "BMP"},
             {&chart::ExportDialogWords::jpg, "JPG"},
             {&chart::ExportDialogWords::png, "PNG"},
             {&chart::ExportDialogWords::text, "TEXT"},
             {&chart::ExportDialogWords::destinationFrame, "DESTINATION_FRAME"},
             {&chart::ExportDialogWords::file, "FILE"},
             {&chart::ExportDialogWords::clipboard, "CLIPBOARD"},
             {&chart::ExportDialogWords::printer, "PRINTER"},
             {&chart::ExportDialogWords::textFrame, "TEXT_FRAME"},
             {&chart::ExportDialogWords::tabSeparated, "TAB_SEPARATED"},
             {&chart::ExportDialogWords::commaSeparated, "COMMA_SEPARATED"},
             {&chart::ExportDialogWords::sizeFrame, "SIZE_FRAME"},
             {&chart::ExportDialogWords::width, "WIDTH"},
             {&chart::ExportDialogWords::height, "HEIGHT"},
             {&chart::ExportDialogWords::pixels, "PIXELS"},
             {&chart::ExportDialogWords::exportButton, "EXPORT_BUTTON"},
             {&chart::ExportDialogWords::cancelButton, "CANCEL"},
         })
        w.*field = t(key, w.*field);
    return w;
}

} // namespace kalvix::graphs
