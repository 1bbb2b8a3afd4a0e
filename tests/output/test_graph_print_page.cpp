// The report graph's page as the print preview records, exports and prints it: the page record,
// the sheet layout, the PDF a print job writes (read back through Poppler) and the metafile
// export (read back with libUEMF's own record definitions).
#include "output/graph_print_page.h"
#include "platform/file_replacement_faults.h"

#include "reportgraph/report_graph_renderer.h"
#include "shell/strings.h"
#include "support/pdf/pdf_read_back.h"

#include "support/emf_records.h"

#include <uemf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::PdfReadBack;

namespace {

// A temperature logger's download: 200 readings, ten minutes apart, a ramp up and down.
struct KnownPage {
    TagSetup setup;
    QVector<Tag_Reading> readings;
    reportgraph::PageInputs in;

    KnownPage()
    {
        setup.logger_type = 3;
        setup.Sample_Rate = 10 / 1440.0;
        setup.Start_DateTime = 46174.0;
        setup.Alarm_Max_Temperature = 30.0f;
        setup.Alarm_Max_Time = 2;
        setup.Log_Checksum_OK = true;
        setup.Manufacturer_Serial_No = QStringLiteral("PV-314");
        for (int i = 0; i < 200; ++i) {
            const int v = i < 100 ? i * 400 : (199 - i) * 400;
            readings.push_back({v, 0, setup.Start_DateTime + (i + 1) * setup.Sample_Rate});
        }
        setup.End_DateTime = readings.last().Reading_Time;
        in.data.setup = &setup;
        in.data.readings = &readings;
        QString error;
        reportgraph::loadView(in.view, setup, in.data, &error);
        in.printedAt = QDateTime(QDate(2026, 6, 5), QTime(14, 3, 7));
    }
};

// A print job writing a PDF of A4 sheets without margins; `refuse` makes the job fail after
// its page was drawn, as a spooler that does not take the job.
class PdfJob final : public GraphPagePrintJob {
public:
    explicit PdfJob(const QString& path, bool refuse = false) : m_path(path), m_refuse(refuse)
    {
        m_pdf = std::make_unique<QPdfWriter>(path);
        m_pdf->setPageSize(QPageSize(QPageSize::A4));
        m_pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_pdf->setResolution(600);
    }
    QPaintDevice* device() override { return m_pdf.get(); }
    QRectF paperRect() const override { return QRectF(0, 0, m_pdf->width(), m_pdf->height()); }
    bool completed() const override { return !m_refuse && QFileInfo(m_path).size() > 0; }
    void abandon() override
    {
        ++abandoned;
        QFile::remove(m_path);
    }
    int abandoned = 0;

private:
    QString m_path;
    bool m_refuse;
    std::unique_ptr<QPdfWriter> m_pdf;
};

using kalvix::test::EmfRecords;
using kalvix::test::readEmf;

struct EmfText {
    QString text;
    QPoint at;   // the reference point: left end of the baseline
};

std::vector<EmfText> emfTexts(const EmfRecords& e)
{
    std::vector<EmfText> texts;
    for (const U_EMR* r : e.records) {
        if (r->iType != U_EMR_EXTTEXTOUTW)
            continue;
        const auto* t = reinterpret_cast<const U_EMREXTTEXTOUTW*>(r);
        const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(r) + t->emrtext.offString);
        texts.push_back({QString::fromUtf16(chars, t->emrtext.nChars),
                         QPoint(t->emrtext.ptlReference.x, t->emrtext.ptlReference.y)});
    }
    return texts;
}

// The page printed as a print job prints it, read back (kept for viewing under `name`);
// nullopt when it was not printed.
std::optional<PdfReadBack> printedToPdf(const KnownPage& k, const QString& name)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    {
        PdfJob job(file);
        if (!printGraphPage(job, recordGraphPage(k.in)).printed())
            return std::nullopt;
    }
    test::keepForViewing(file, name);
    return PdfReadBack::open(file);
}

// The box holding every dark pixel of an image.
QRect inkBox(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(GraphPrintPage, RecordHoldsThePageWithinItsUnits)
{
    KnownPage k;
    const QPicture page = recordGraphPage(k.in);
    ASSERT_FALSE(page.isNull());
    const QRect box = page.boundingRect();
    EXPECT_FALSE(box.isEmpty());
    // The frames reach across the page; nothing lies outside it (the pens' widths aside).
    EXPECT_GT(box.width(), 3500);
    EXPECT_TRUE(QRect(-10, -10, reportgraph::kPageWidth + 20, reportgraph::kPageHeight + 20).contains(box)) << box.x()
        << "," << box.y() << " " << box.width() << "x" << box.height();
}

TEST(GraphPrintPage, PaintedStretchedToNinetyPercentOfTheSheetCentred)
{
    KnownPage k;
    const QPicture page = recordGraphPage(k.in);
    // A sheet of A4's proportions at two resolutions: a picture plays itself larger on finer
    // devices, which must not show on the sheet.
    for (const int dpi : {96, 300}) {
        QImage sheet(827 * dpi / 100, 1169 * dpi / 100, QImage::Format_RGB32);
        sheet.setDotsPerMeterX(qRound(dpi / 0.0254));
        sheet.setDotsPerMeterY(qRound(dpi / 0.0254));
        sheet.fill(Qt::white);
        {
            QPainter p(&sheet);
            paintGraphPage(p, QRectF(sheet.rect()), page);
        }
        const QRect ink = inkBox(sheet);
        const QRectF area = pageAreaOnPaper(QRectF(sheet.rect()));
        SCOPED_TRACE(dpi);
        EXPECT_NEAR(ink.left(), area.left(), sheet.width() * 0.01);
        EXPECT_NEAR(ink.top(), area.top(), sheet.height() * 0.01);
        EXPECT_LE(ink.right(), area.right() + 2);
        EXPECT_LE(ink.bottom(), area.bottom() + 2);
        // The details frame ends at 3850 of the page's 4000 units: the page is stretched across.
        EXPECT_NEAR(ink.right(), area.left() + area.width() * 3850 / 4000, sheet.width() * 0.01);
        EXPECT_GT(ink.bottom(), area.top() + area.height() * 0.85);
    }
}

TEST(GraphPrintPage, PaperNamesAndPreviewProportions)
{
    struct Name { int code; const char* text; };
    const Name names[] = {
        {0, "See Setup"}, {1, "Letter"}, {9, "A4"}, {17, "17 11 x 17 in"},
        {41, "German Legal Fanfold, 8 1/2 x 13 in."}, {256, "User-defined"},
        {70, ""}, {42, ""}, {-1, ""},
    };
    for (const Name& n : names)
        EXPECT_EQ(paperSizeName(n.code), QString::fromLatin1(n.text)) << n.code;
    // The printer's page sizes carry these codes: A4 is named, A6 is not.
    EXPECT_EQ(paperSizeName(QPageSize(QPageSize::A4).windowsId()), QStringLiteral("A4"));
    EXPECT_EQ(paperSizeName(QPageSize(QPageSize::A6).windowsId()), QString());

    struct Fit { QSizeF inches; QSize twips; };
    const Fit fits[] = {
        {{8.27, 11.69}, {3891, 5500}},   // A4 keeps its height and is narrowed
        {{11.0, 8.5}, {5500, 4250}},     // a wide sheet keeps its width
        {{5.0, 5.0}, {5500, 5500}},
        {{0.0, 0.0}, {5500, 5500}},      // no paper known: the square stays
    };
    for (const Fit& f : fits)
        EXPECT_EQ(previewSizeTwips(f.inches), f.twips) << f.inches.width() << "x" << f.inches.height();
}

TEST(GraphPrintPage, PrintedToPdfAsOnePageWithTheReportsTexts)
{
    KnownPage k;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.pdf"));
    {
        PdfJob job(file);
        const GraphPagePrintResult r = printGraphPage(job, recordGraphPage(k.in));
        EXPECT_TRUE(r.printed());
        EXPECT_EQ(job.abandoned, 0);
    }
    auto pdf = PdfReadBack::open(file);
    ASSERT_TRUE(pdf);
    test::keepForViewing(file, QStringLiteral("graph_print_page.pdf"));
    EXPECT_EQ(pdf->pageCount(), 1);
    const QString text = pdf->text(0);
    for (const char* phrase : {"Kalvix Graph.", "Page 1 of 1.", "Logger Serial No.:", "PV-314", "Hi Alarm Setpoint:"})
        EXPECT_TRUE(text.contains(QLatin1String(phrase))) << phrase << " in " << text.toStdString();
    // The title starts at the page's corner, 5 % in from the sheet's edges (A4: 2100 x 2970).
    const auto title = pdf->find(0, QStringLiteral("Kalvix Graph."));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->left(), 105, 15);
    EXPECT_NEAR(title->top(), 148, 25);
}

// The graph print shows every manifest line the information tree, the e-mail and the CSV
// show: four user manifests, the long fourth one whole on its line, inside the details' frame
// (which ends 1120 units down, 2100 x 0.05 + x x 0.9 x 2100 / 4000 across the sheet).
TEST(GraphPrintPage, EveryManifestLineIsPrintedWithinTheFrame)
{
    KnownPage k;
    QString fourth;
    for (int word = 1; fourth.size() < 240; ++word)
        fourth += QStringLiteral("Word%1 ").arg(word);
    fourth += QStringLiteral("LastWord");
    k.setup.Owner_Manifest_Text = QStringLiteral("Dock 4");
    k.setup.User_Manifest_Text = QStringLiteral("Alpha").leftJustified(64) + QStringLiteral("Bravo").leftJustified(64)
                                 + QStringLiteral("Charlie").leftJustified(64) + fourth;
    const auto pdf = printedToPdf(k, QStringLiteral("graph_print_manifests.pdf"));
    ASSERT_TRUE(pdf);
    const auto sheetX = [](int x) { return 105 + x * 2100 * 0.9 / reportgraph::kPageWidth; };
    const auto sheetY = [](int y) { return 148.5 + y * 2970 * 0.9 / reportgraph::kPageHeight; };
    for (const char* word : {"Dock", "Alpha", "Bravo", "Charlie", "Word1", "LastWord"}) {
        const auto box = pdf->find(0, QLatin1String(word));
        ASSERT_TRUE(box) << word;
        EXPECT_LT(box->right(), sheetX(3850)) << word;
        EXPECT_LT(box->bottom(), sheetY(1120)) << word;
        EXPECT_GT(box->top(), sheetY(750)) << word;   // below the graph stop row
    }
    EXPECT_TRUE(pdf->text(0).contains(QStringLiteral("User Manifest 4:"))) << pdf->text(0).toStdString();
    // The labels one under the other, a row (3 mm) apart.
    const auto third = pdf->find(0, QStringLiteral("Manifest 3:")), fourthLabel = pdf->find(0, QStringLiteral("Manifest 4:"));
    ASSERT_TRUE(third && fourthLabel);
    EXPECT_GT(fourthLabel->top(), third->top() + 30);
}

// Every value of the details stands clear of its label, however long the language's label is
// ("Aufgezeichnete Messwerte:" ran into its figure).
TEST(GraphPrintPage, ValuesStandClearOfTheirLabelsInEveryLanguage)
{
    ASSERT_GE(Install_Language_Files(), 0);
    KnownPage k;
    k.setup.Customer_Tag_Number = 4711;
    k.setup.Temperature_log_Size = 301;
    for (const int language : {kLanguageEnglish, kLanguageGerman, kLanguageFrench, kLanguageDutch, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        const auto pdf = printedToPdf(k, QStringLiteral("graph_print_labels_%1.pdf").arg(language));
        ASSERT_TRUE(pdf);
        const struct {
            int id;
            const char *english, *value;
        } details[] = {{1369, "Logger Serial No.: ", "PV-314"}, {1371, "Logger Tag No.: ", "4711"},
                       {1377, "Logged readings: ", "301"}};
        for (const auto& d : details) {
            const QString labelText = resTextOr(d.id, d.english).trimmed();
            const auto label = pdf->find(0, labelText);
            const auto value = pdf->find(0, QLatin1String(d.value));
            ASSERT_TRUE(label && value) << labelText.toStdString();
            EXPECT_LT(label->right() + 10, value->left()) << labelText.toStdString() << " runs into " << d.value;
        }
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST(GraphPrintPage, AFailedPageLeavesNothingBehind)
{
    KnownPage k;
    QTemporaryDir dir;
    const QPicture page = recordGraphPage(k.in);

    // The job took the page but did not go through: it is dropped, its partial file removed.
    const QString refused = dir.filePath(QStringLiteral("refused.pdf"));
    {
        PdfJob job(refused, true);
        const GraphPagePrintResult r = printGraphPage(job, page);
        EXPECT_EQ(r.outcome, GraphPagePrintResult::Outcome::Failed);
        EXPECT_EQ(job.abandoned, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(refused));

    // A job that cannot start: failed, and nothing left to drop.
    {
        PdfJob job(dir.filePath(QStringLiteral("no/such/folder/graph.pdf")));
        EXPECT_EQ(printGraphPage(job, page).outcome, GraphPagePrintResult::Outcome::Failed);
        EXPECT_EQ(job.abandoned, 0);
    }

    // No page record: nothing is started at all.
    const QString none = dir.filePath(QStringLiteral("none.pdf"));
    {
        PdfJob job(none);
        EXPECT_EQ(printGraphPage(job, QPicture()).outcome, GraphPagePrintResult::Outcome::NoPage);
    }
    EXPECT_FALSE(QFileInfo::exists(none) && QFileInfo(none).size() > 0);
}

TEST(GraphPrintPage, MetafileOfThePageReadsBackAndIsExported)
{
    KnownPage k;
    QTemporaryDir dir;
    const QString emf = dir.filePath(QStringLiteral("graph.emf"));
    QString error;
    ASSERT_TRUE(writeGraphPageEmf(recordGraphPage(k.in), emf, 600, &error)) << error.toStdString();

    const EmfRecords e = readEmf(emf);
    ASSERT_TRUE(e.wellFormed);
    ASSERT_GT(e.records.size(), 2);
    ASSERT_EQ(e.records.first()->iType, uint32_t(U_EMR_HEADER));
    EXPECT_EQ(e.records.last()->iType, uint32_t(U_EMR_EOF));
    // 4000 x 4500 units at 600 dpi: 169.3 x 190.5 mm.
    const auto* h = reinterpret_cast<const U_EMRHEADER*>(e.records.first());
    EXPECT_NEAR(h->rclFrame.right, 16933, 2);
    EXPECT_NEAR(h->rclFrame.bottom, 19050, 2);
    // The texts stand where the page puts them, in the page's own units.
    const auto texts = emfTexts(e);
    auto find = [&texts](const char* text) -> const EmfText* {
        for (const EmfText& t : texts)
            if (t.text == QLatin1String(text))
                return &t;
        return nullptr;
    };
    const EmfText* serial = find("PV-314");
    const EmfText* pageNumber = find("Page 1 of 1.");
    ASSERT_TRUE(serial && pageNumber);
    EXPECT_NEAR(serial->at.x(), 800, 5);
    EXPECT_NEAR(pageNumber->at.x(), 3550, 5);
    EXPECT_GT(pageNumber->at.y(), 70);
    EXPECT_LT(pageNumber->at.y(), 70 + 60);

    // The export copies the page file whole, replacing a file the user chose to overwrite.
    const QString target = dir.filePath(QStringLiteral("copy.emf"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }
    ASSERT_TRUE(exportGraphPageFile(emf, target, &error)) << error.toStdString();
    QFile a(emf), b(target);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // A place that cannot be written, or a missing page file: an error, the old file kept.
    error.clear();
    EXPECT_FALSE(exportGraphPageFile(emf, dir.filePath(QStringLiteral("no/such/folder/x.emf")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(exportGraphPageFile(dir.filePath(QStringLiteral("missing.emf")), target, &error));
    EXPECT_EQ(QFileInfo(target).size(), QFileInfo(emf).size());

    // A disk that fails to keep the copy (its sync answers EIO): the system's words, the old
    // file kept, nothing left beside it.
    const QString older = dir.filePath(QStringLiteral("older.emf"));
    {
        QFile old(older);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    {
        const fileReplacement::faults::ScopedSyncFails fails(EIO);
        EXPECT_FALSE(exportGraphPageFile(emf, older, &error));
    }
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(QFileInfo(older).size(), qint64(sizeof "an older picture" - 1));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}
