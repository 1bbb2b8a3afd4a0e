// The plot's own export: each format to each destination, read back; the plotted data as text.
#include "graphs/exports/chart_export.h"
#include "graphs/exports/csv_text.h"
#include "platform/chart/plot_model.h"
#include "shell/helpers/date_texts.h"
#include "shell/ole_date.h"
#include "support/program_locale.h"

#include <uemf.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace kalvix;
using namespace kalvix::graphs;
using chart::ExportChoice;
using chart::ExportDestination;
using chart::ExportFormat;

namespace {

struct CLocaleScope {
    CLocaleScope() { QLocale::setDefault(QLocale::c()); }
    ~CLocaleScope() { kalvix::test::restoreProgramLocale(); }
};

const double kStart = oledate::fromMoment(QDate(2026, 12, 14), QTime(8, 0));

// Two traces on one time base: the second misses a reading (NaN) and holds the null value once.
chart::PlotModel twoTraces()
{
    chart::PlotModel m;
    m.setShape(2, 4);
    QVector<double> x;
    for (int i = 0; i < 4; ++i)
        x << oledate::addSeconds(kStart, i * 60);
    m.setSubsetData(0, x, {21.5f, 21.25f, -0.5f, 20.0f});
    m.setSubsetData(1, x, {55.0f, NAN, m.nullValue(), 60.125f});
    m.setSubsetLabel(0, QStringLiteral("CH1"));
    m.setSubsetLabel(1, QStringLiteral("CH2"));
    return m;
}

// The plot as a red block with a blue frame, so a picture can be told from a blank one.
void paintBlock(QPainter& p, const QSize& size)
{
    p.fillRect(QRect(QPoint(0, 0), size), Qt::red);
    p.setPen(QPen(Qt::blue, 4));
    p.drawRect(QRect(QPoint(2, 2), size - QSize(4, 4)));
}

// A printer that paints its pages onto pictures.
class PagePrinter final : public TablePrintTarget {
public:
    PagePrinter() { start(); }
    QPainter& painter() override { return m_painter; }
    QSizeF paperSize() const override { return QSizeF(1100, 850); }
    bool newPage() override
    {
        m_painter.end();
        start();
        return true;
    }
    bool finish() override
    {
        m_painter.end();
        finished = true;
        return true;
    }
    void abort() override
    {
        m_painter.end();
        aborted = true;
    }
    std::vector<QImage> own;
    bool finished = false;
    bool aborted = false;

private:
    void start()
    {
        own.emplace_back(1100, 850, QImage::Format_RGB32);
        own.back().fill(Qt::white);
        m_painter.begin(&own.back());
    }
    QPainter m_painter;
};

// A print job handed to the export that paints on a printer kept by the test.
struct Forward final : TablePrintTarget {
    explicit Forward(PagePrinter* printer) : p(printer) {}
    QPainter& painter() override { return p->painter(); }
    QSizeF paperSize() const override { return p->paperSize(); }
    bool newPage() override { return p->newPage(); }
    bool finish() override { return p->finish(); }
    void abort() override { p->abort(); }
    PagePrinter* p;
};

struct Outcome {
    ChartExportResult result;
    std::unique_ptr<QMimeData> clipboard;
    std::vector<QImage> pages;
    bool printFinished = false;
};

Outcome run(const ExportChoice& c, const QString& path, const chart::PlotModel& model)
{
    Outcome o;
    ChartExportTarget target{paintBlock, &model, QStringLiteral("Date/Time")};
    ChartExportSinks sinks;
    sinks.clipboard = [&o](QMimeData* d) { o.clipboard.reset(d); };
    // The export owns the print job it is given; the pages stay here to be looked at.
    std::unique_ptr<PagePrinter> keep;
    sinks.printer = [&keep]() -> std::unique_ptr<TablePrintTarget> {
        keep = std::make_unique<PagePrinter>();
        return std::make_unique<Forward>(keep.get());
    };
    o.result = runChartExport(c, path, target, sinks);
    if (keep) {
        o.pages = keep->own;
        o.printFinished = keep->finished;
    }
    return o;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

} // namespace

// Every format to every destination: the picture at the chosen size with the plot in it, the
// EMF as records of that size, the data as the text lines, a printed page with the plot on it.
TEST(ChartExport, EachFormatToEachDestination)
{
    CLocaleScope locale;
    const chart::PlotModel model = twoTraces();
    QTemporaryDir dir;
    const QSize size(320, 200);
    for (const ExportFormat format : {ExportFormat::Emf, ExportFormat::Bmp, ExportFormat::Jpg, ExportFormat::Png, ExportFormat::Text})
        for (const ExportDestination destination : {ExportDestination::File, ExportDestination::Clipboard, ExportDestination::Printer}) {
            ExportChoice c;
            c.format = format;
            c.destination = destination;
            c.size = size;
            c.separator = chart::TextSeparator::Comma;
            SCOPED_TRACE(QStringLiteral("format %1 destination %2").arg(int(format)).arg(int(destination)).toStdString());
            const QString path = dir.filePath(QStringLiteral("out.") + chartExportExtension(c));
            QFile::remove(path);
            const Outcome o = run(c, path, model);
            ASSERT_EQ(o.result.outcome, ChartExportOutcome::Done) << o.result.error.toStdString();
            const QStringList lines = chartDataLines(model, QLatin1Char(','), QStringLiteral("Date/Time"));

            if (destination == ExportDestination::File) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                if (format == ExportFormat::Text) {
                    EXPECT_EQ(bytes, ansiLinesBytes(lines));
                } else if (format == ExportFormat::Emf) {
                    ASSERT_GT(bytes.size(), qsizetype(sizeof(U_EMRHEADER)));
                    U_EMRHEADER header;
                    std::memcpy(&header, bytes.constData(), sizeof header);
                    EXPECT_EQ(header.emr.iType, uint32_t(U_EMR_HEADER));
                    EXPECT_EQ(header.rclBounds.right - header.rclBounds.left + 1, size.width());
                } else {
                    const QImage image = QImage::fromData(bytes);
                    EXPECT_EQ(image.size(), size);
                    EXPECT_TRUE(isRed(image.pixel(size.width() / 2, size.height() / 2)));
                }
            } else if (destination == ExportDestination::Clipboard) {
                ASSERT_NE(o.clipboard, nullptr);
                if (format == ExportFormat::Text) {
                    EXPECT_EQ(o.clipboard->text(), lines.join(QLatin1Char('\n')));
                } else {
                    const QImage image = qvariant_cast<QImage>(o.clipboard->imageData());
                    EXPECT_EQ(image.size(), size);
                    const char* mime = format == ExportFormat::Emf   ? "image/emf"
                                       : format == ExportFormat::Bmp ? "image/bmp"
                                       : format == ExportFormat::Jpg ? "image/jpeg"
                                                                     : "image/png";
                    EXPECT_FALSE(o.clipboard->data(QLatin1String(mime)).isEmpty());
                }
                EXPECT_FALSE(QFile::exists(path));
            } else {
                ASSERT_EQ(o.pages.size(), 1u);
                EXPECT_TRUE(o.printFinished);
                const QImage& page = o.pages.front();
                if (format == ExportFormat::Text) {
                    // Text in black on the page's upper part.
                    bool ink = false;
                    for (int y = 40; y < 200 && !ink; ++y)
                        for (int x = 50; x < 600 && !ink; ++x)
                            ink = qGray(page.pixel(x, y)) < 100;
                    EXPECT_TRUE(ink);
                } else {
                    EXPECT_TRUE(isRed(page.pixel(550, 300)));
                }
            }
        }
}

// A file that cannot be written says why; a cancelled print does nothing; a long text print
// asks first and prints every page when allowed.
TEST(ChartExport, FailureCancelAndLongTextPrints)
{
    CLocaleScope locale;
    const chart::PlotModel model = twoTraces();
    ExportChoice c;
    c.format = ExportFormat::Png;
    const Outcome failed = run(c, QStringLiteral("/nonexistent-folder/x.png"), model);
    EXPECT_EQ(failed.result.outcome, ChartExportOutcome::Failed);
    EXPECT_FALSE(failed.result.error.isEmpty());

    ChartExportTarget target{paintBlock, &model, QStringLiteral("Date/Time")};
    ChartExportSinks none;
    c.destination = ExportDestination::Printer;
    EXPECT_EQ(runChartExport(c, {}, target, none).outcome, ChartExportOutcome::Cancelled);

    chart::PlotModel longModel;
    longModel.setShape(1, 3000);
    QVector<double> x;
    QVector<float> y;
    for (int i = 0; i < 3000; ++i) {
        x << oledate::addSeconds(kStart, i);
        y << float(i);
    }
    longModel.setSubsetData(0, x, y);
    c.format = ExportFormat::Text;
    for (const bool allow : {false, true}) {
        int asked = 0;
        PagePrinter pages;
        ChartExportSinks sinks;
        sinks.printer = [&pages]() -> std::unique_ptr<TablePrintTarget> { return std::make_unique<Forward>(&pages); };
        sinks.confirmPages = [&asked, allow](int) {
            ++asked;
            return allow;
        };
        const ChartExportResult r =
            runChartExport(c, {}, ChartExportTarget{paintBlock, &longModel, QStringLiteral("Date/Time")}, sinks);
        EXPECT_EQ(asked, 1);
        if (allow) {
            EXPECT_EQ(r.outcome, ChartExportOutcome::Done);
            EXPECT_TRUE(pages.finished);
            EXPECT_GT(pages.own.size(), std::size_t(kTablePagesAskAbove));
        } else {
            EXPECT_EQ(r.outcome, ChartExportOutcome::Cancelled);
            EXPECT_TRUE(pages.aborted);
        }
    }
}

// The data as text: one date column for traces on one time base, a date column per trace when
// their times differ; missing and null readings empty, points without a time left out, a
// decimal comma quoted where the comma separates.
TEST(ChartExport, DataLines)
{
    {
        CLocaleScope locale;
        const DateLocaleFacts facts = currentDateLocaleFacts();
        auto date = [&](int minute) { return Local_Date_Text(oledate::toDateTime(oledate::addSeconds(kStart, minute * 60)), true, facts); };
        const QStringList shared = chartDataLines(twoTraces(), QLatin1Char('\t'), QStringLiteral("Date/Time"));
        EXPECT_EQ(shared, (QStringList{"Date/Time\tCH1\tCH2", date(0) + "\t21.5\t55", date(1) + "\t21.25\t",
                                       date(2) + "\t-0.5\t", date(3) + "\t20\t60.125"}));

        chart::PlotModel own = twoTraces();
        QVector<double> later;
        for (int i = 0; i < 4; ++i)
            later << (i == 3 ? 0.0 : oledate::addSeconds(kStart, (i + 10) * 60));
        own.setSubsetData(1, later, {1.5f, 2.5f, 3.5f, 4.5f});
        EXPECT_EQ(chartDataLines(own, QLatin1Char(','), QStringLiteral("Time")),
                  (QStringList{"CH1 Time,CH1,CH2 Time,CH2", date(0) + ",21.5," + date(10) + ",1.5",
                               date(1) + ",21.25," + date(11) + ",2.5", date(2) + ",-0.5," + date(12) + ",3.5",
                               date(3) + ",20,,"}));
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = chartDataLines(twoTraces(), QLatin1Char(','), QStringLiteral("Datum"));
    EXPECT_TRUE(german.at(1).endsWith(QStringLiteral(",\"21,5\",55"))) << german.at(1).toStdString();
    kalvix::test::restoreProgramLocale();
}
