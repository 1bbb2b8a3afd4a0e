/*
 * Draws small documents through PdfDocument, then opens the written PDF again to find words,
 * sample pixels and measure ink where the drawing should be. A document goes one way: output path
 * and other properties, beginDoc, drawing and newPage, then endDoc, after which the file can be
 * read back. Positions are tenths of a millimetre from the top left corner of the page, with y
 * growing downwards. The checked drawing calls return 0 or kPdfFailed, with the reason in
 * errorMessage. The fixture's path() ties the two halves together, since begin() writes where
 * readBack() looks.
 */
#include "platform/pdf/pdf_document.h"

#include "support/pdf/pdf_read_back.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix::pdf;
using kalvix::test::inkShare;
using kalvix::test::PdfReadBack;

namespace {

// Poppler's word boxes take the font's whole ascent; texts are placed to within a millimetre.
constexpr double kTolerance = 10;

// Each test gets its own fixture and so its own temporary directory, deleted with it; a file from
// one test cannot satisfy another.
class PdfDocumentTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("doc.pdf")) const { return dir.filePath(name); }

    // A document begun on path() with Arial at the given size.
    void begin(PdfDocument& doc, int size = 10)
    {
        // The path has to be set before beginDoc, which fails without one.
        ASSERT_EQ(doc.setStrProp(StrProp::OutputPath, path()), 0);
        ASSERT_EQ(doc.setNumProp(NumProp::FontSize, size), 0);
        ASSERT_EQ(doc.beginDoc(), 0) << doc.errorMessage().toStdString();
    }

    PdfReadBack readBack() const
    {
        auto r = PdfReadBack::open(path());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_TRUE(r.has_value());
        return std::move(*r);
    }

    QTemporaryDir dir;
};

// The margins allow for some blending at the edges of a line, yet white fails, since its other two
// channels are 255 as well.
bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90; }

} // namespace

TEST(PdfColour, NumbersAreBlueGreenRedFromTheHighByteDown)
{
    struct Case {
        int bgr;
        QColor colour;
    };
    // 0x123456 has three different bytes, blue 0x12, green 0x34 and red 0x56, and so shows a swap
    // of red and blue that pure green would hide.
    for (const Case& c : {Case{0x0000FF, QColor(255, 0, 0)}, Case{0xFF0000, QColor(0, 0, 255)},
                          Case{0x00FF00, QColor(0, 255, 0)}, Case{0x123456, QColor(0x56, 0x34, 0x12)},
                          Case{0, QColor(0, 0, 0)}}) {
        EXPECT_EQ(colourFromBgr(c.bgr), c.colour) << std::hex << c.bgr;
        EXPECT_EQ(bgrFromColour(c.colour), c.bgr);
    }
}

TEST(PdfProperties, PageSizeIsReadOnlyAndFollowsThePaper)
{
    PdfDocument doc;
    // No paper has been set, so this is the default, A4. Letter, set below, is 8.5 by 11 inches:
    // 215.9 mm gives 2159 and 279.4 mm gives 2794.
    EXPECT_EQ(doc.getNumProp(NumProp::PageWidth), 2100);
    EXPECT_EQ(doc.getNumProp(NumProp::PageHeight), 2970);
    EXPECT_EQ(doc.setNumProp(NumProp::PageWidth, 1000), kPdfFailed);
    EXPECT_FALSE(doc.errorMessage().isEmpty());
    EXPECT_EQ(doc.setStrProp(StrProp::PaperName, QStringLiteral("Letter")), 0);
    EXPECT_EQ(doc.getNumProp(NumProp::PageWidth), 2159);
    EXPECT_EQ(doc.getNumProp(NumProp::PageHeight), 2794);
    EXPECT_EQ(doc.setStrProp(StrProp::PaperName, QStringLiteral("Napkin")), kPdfFailed);
    EXPECT_EQ(doc.getNumProp(NumProp::PageWidth), 2159) << "a refused paper leaves the last one";
}

TEST(PdfProperties, RefusedValuesFailWithAReasonAndKeepTheOldValue)
{
    PdfDocument doc;
    ASSERT_EQ(doc.setNumProp(NumProp::FontSize, 8), 0);
    ASSERT_EQ(doc.setNumProp(NumProp::Colour, 0xFF0000), 0);
    struct Case {
        NumProp id;
        int value;
    };
    // A colour has 24 bits: 0x1000000 is one above the largest value, 0xFFFFFF.
    for (const Case& c : {Case{NumProp::FontSize, 0}, Case{NumProp::FontSize, -3}, Case{NumProp::Colour, -1},
                          Case{NumProp::Colour, 0x1000000}}) {
        EXPECT_EQ(doc.setNumProp(c.id, c.value), kPdfFailed) << int(c.id) << " " << c.value;
        EXPECT_FALSE(doc.errorMessage().isEmpty());
    }
    EXPECT_EQ(doc.getNumProp(NumProp::FontSize), 8);
    EXPECT_EQ(doc.getNumProp(NumProp::Colour), 0xFF0000);
    EXPECT_EQ(doc.setStrProp(StrProp::Title, QString(256, QLatin1Char('x'))), kPdfFailed);
    QString buffer;
    EXPECT_EQ(doc.setStrProp(StrProp::Title, QStringLiteral("Kalvix4 PDF")), 0);
    // The string getter fills the buffer and returns a status, while getNumProp returns the value
    // itself.
    EXPECT_EQ(doc.getStrProp(StrProp::Title, buffer), 0);
    EXPECT_EQ(buffer, QStringLiteral("Kalvix4 PDF"));
}

TEST_F(PdfDocumentTest, TextsStandWithTheirTopLeftCornerWhereAsked)
{
    PdfDocument doc;
    begin(doc);
    struct Case {
        int x, y, size;
        QString text;
    };
    // Delta starts 100 above the lower edge of the 2970 high page. Its line of about 35 still
    // fits, and the text must not move to a second page.
    const std::vector<Case> cases{{200, 100, 8, QStringLiteral("Alpha")},
                                  {1050, 1500, 12, QStringLiteral("Bravo")},
                                  {150, 2800, 6, QStringLiteral("Charlie")},
                                  {1800, 2870, 10, QStringLiteral("Delta")}};
    for (const Case& c : cases) {
        // A size set between two texts applies from the next one on, without a new beginDoc.
        ASSERT_EQ(doc.setNumProp(NumProp::FontSize, c.size), 0);
        ASSERT_EQ(doc.textOut(c.x, c.y, c.text), 0);
    }
    ASSERT_EQ(doc.endDoc(), 0) << doc.errorMessage().toStdString();

    const PdfReadBack pdf = readBack();
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pageSize(0).width(), 2100, 1);
    EXPECT_NEAR(pdf.pageSize(0).height(), 2970, 1);
    for (const Case& c : cases) {
        const auto box = pdf.find(0, c.text);
        ASSERT_TRUE(box) << c.text.toStdString();
        EXPECT_NEAR(box->left(), c.x, kTolerance) << c.text.toStdString();
        EXPECT_NEAR(box->top(), c.y, kTolerance) << c.text.toStdString();
        // A point is 3.53 tenths of a millimetre: the line box is about that times the size.
        EXPECT_NEAR(box->height(), c.size * 3.53, c.size * 1.2) << c.text.toStdString();
    }
}

TEST_F(PdfDocumentTest, DrawTextAlignsLeftRightOrCentredBetweenItsEdges)
{
    PdfDocument doc;
    begin(doc, 8);
    // The numbers are left edge, top and right edge. Left puts the word's start at 200, Right puts
    // its end at 1900, and Centre puts its middle at (0 + 2100) / 2 = 1050.
    ASSERT_EQ(doc.drawText(200, 100, 1050, Align::Left, QStringLiteral("LeftWord")), 0);
    ASSERT_EQ(doc.drawText(200, 300, 1900, Align::Right, QStringLiteral("RightWord")), 0);
    ASSERT_EQ(doc.drawText(0, 500, 2100, Align::Centre, QStringLiteral("CentreWord")), 0);
    // An unknown alignment refuses this one text; the document stays usable and endDoc still
    // succeeds.
    EXPECT_EQ(doc.drawText(0, 700, 2100, Align(7), QStringLiteral("Nowhere")), kPdfFailed);
    ASSERT_EQ(doc.endDoc(), 0);

    const PdfReadBack pdf = readBack();
    const auto left = pdf.find(0, QStringLiteral("LeftWord"));
    const auto right = pdf.find(0, QStringLiteral("RightWord"));
    const auto centre = pdf.find(0, QStringLiteral("CentreWord"));
    ASSERT_TRUE(left && right && centre);
    EXPECT_NEAR(left->left(), 200, kTolerance);
    EXPECT_NEAR(right->right(), 1900, kTolerance);
    EXPECT_NEAR(centre->center().x(), 1050, kTolerance);
    EXPECT_NEAR(right->top(), 300, kTolerance);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Nowhere")));
}

TEST_F(PdfDocumentTest, PagesLinesBoxesAndColoursReachTheFile)
{
    PdfDocument doc;
    ASSERT_EQ(doc.setStrProp(StrProp::Title, QStringLiteral("Kalvix4 PDF")), 0);
    // This text comes back as the creator in the PDF's properties.
    ASSERT_EQ(doc.setStrProp(StrProp::ProductOutput, QStringLiteral("Kalvix Output")), 0);
    begin(doc);
    ASSERT_EQ(doc.setNumProp(NumProp::Colour, 0x0000FF), 0);   // red
    ASSERT_EQ(doc.rectangle(200, 200, 1000, 600), 0);
    // beginDoc has already opened the first page, so two calls of newPage make three.
    doc.newPage();
    ASSERT_EQ(doc.setNumProp(NumProp::Colour, 0xFF0000), 0);   // blue
    doc.moveTo(100, 1000);
    doc.lineTo(2000, 1000);
    doc.newPage();
    ASSERT_EQ(doc.textOut(200, 200, QStringLiteral("Third")), 0);
    EXPECT_EQ(doc.pageCount(), 3);
    ASSERT_EQ(doc.endDoc(), 0);

    const PdfReadBack pdf = readBack();
    ASSERT_EQ(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.title(), QStringLiteral("Kalvix4 PDF"));
    EXPECT_EQ(pdf.creator(), QStringLiteral("Kalvix Output"));
    // 100 dpi: a tenth of a millimetre is 0.0394 pixels.
    const QImage p1 = pdf.render(0, 100);
    // The scale comes from the rendered width and serves both axes and the second page too, as
    // resolution and paper are the same. With it, x = 600 falls at about column 236.
    const double px = p1.width() / 2100.0;
    EXPECT_TRUE(isRed(p1.pixel(int(600 * px), int(200 * px))));     // top edge
    EXPECT_TRUE(isRed(p1.pixel(int(1000 * px), int(400 * px))));    // right edge
    // The point is the centre of the rectangle; the mask drops the alpha byte before the
    // comparison with white.
    EXPECT_EQ(p1.pixel(int(600 * px), int(400 * px)) & 0xFFFFFF, 0xFFFFFFu) << "outline only";
    const QImage p2 = pdf.render(1, 100);
    EXPECT_TRUE(isBlue(p2.pixel(int(1050 * px), int(1000 * px))));
    EXPECT_EQ(pdf.text(2), QStringLiteral("Third"));
}

TEST_F(PdfDocumentTest, PicturesFromFilesAndVectorDrawingsFillTheirBoxes)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString jpg = dir.filePath(QStringLiteral("pic.jpg"));
    ASSERT_TRUE(red.save(jpg, "JPG"));

    PdfDocument doc;
    begin(doc);
    ASSERT_EQ(doc.stretchDrawFromFile(200, 200, 1000, 1000, jpg), 0);
    // A picture that cannot be loaded fails by itself: drawing goes on below, and its box must
    // stay empty.
    EXPECT_EQ(doc.stretchDrawFromFile(200, 1200, 1000, 2000, dir.filePath(QStringLiteral("none.jpg"))), kPdfFailed);
    EXPECT_TRUE(doc.errorMessage().contains(QStringLiteral("none.jpg")));
    // The drawing is clipped to its box: the overshoot to the left does not show.
    ASSERT_EQ(doc.stretchDraw(1100, 1200, 1900, 2000,
                              [](QPainter& p, const QRectF& box) {
                                  p.fillRect(box.adjusted(-500, 0, 0, 0), Qt::blue);
                              }),
              0);
    ASSERT_EQ(doc.endDoc(), 0);

    const PdfReadBack pdf = readBack();
    const QImage page = pdf.render(0, 50);
    const QSizeF size = pdf.pageSize(0);
    // QRectF takes a width and height, not a second corner: 250 to 950 lies 50 inside the box from
    // 200 to 1000 on each side, so soft edges do not count.
    EXPECT_GT(inkShare(page, size, QRectF(250, 250, 700, 700)), 0.95);
    EXPECT_GT(inkShare(page, size, QRectF(1150, 1250, 700, 700)), 0.95);
    // This strip from 650 to 1050 lies just left of the box, which starts at 1100, and shows
    // whether the clipping holds.
    EXPECT_LT(inkShare(page, size, QRectF(650, 1250, 400, 700)), 0.01);
    EXPECT_LT(inkShare(page, size, QRectF(250, 1250, 700, 700)), 0.01);
}

// The blocks using path() share one file, so their order counts: those that must leave none come
// before the last, which writes it.
TEST_F(PdfDocumentTest, FailuresLeaveNoFileBehind)
{
    {   // drawing before the document is open
        PdfDocument doc;
        EXPECT_EQ(doc.textOut(0, 0, QStringLiteral("x")), kPdfFailed);
        EXPECT_FALSE(doc.errorMessage().isEmpty());
        EXPECT_EQ(doc.endDoc(), kPdfFailed);
    }
    {   // no output path
        PdfDocument doc;
        EXPECT_EQ(doc.beginDoc(), kPdfFailed);
    }
    {   // a folder that does not exist
        PdfDocument doc;
        // The setter accepts a path in a missing folder; the failure comes with beginDoc, and its
        // message names the path.
        ASSERT_EQ(doc.setStrProp(StrProp::OutputPath, dir.filePath(QStringLiteral("missing/doc.pdf"))), 0);
        EXPECT_EQ(doc.beginDoc(), kPdfFailed);
        EXPECT_TRUE(doc.errorMessage().contains(QStringLiteral("missing/doc.pdf")));
    }
    {   // abandoned on the way
        PdfDocument doc;
        begin(doc);
        ASSERT_EQ(doc.textOut(10, 10, QStringLiteral("partial")), 0);
        doc.abandon();
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(doc.textOut(10, 10, QStringLiteral("after")), kPdfFailed);
    }
    {   // released without EndDoc
        PdfDocument doc;
        begin(doc);
    }
    // Checked outside the block, because the document is released at its closing brace.
    EXPECT_FALSE(QFile::exists(path()));
    {   // written, then released: the file stays, and a second EndDoc is refused
        PdfDocument doc;
        begin(doc);
        ASSERT_EQ(doc.endDoc(), 0);
        EXPECT_EQ(doc.endDoc(), kPdfFailed);
        // A finished document cannot be begun again; another file needs a new PdfDocument.
        EXPECT_EQ(doc.beginDoc(), kPdfFailed);
    }
    // Neither the two refused calls nor the release may remove the file that endDoc completed.
    EXPECT_TRUE(QFile::exists(path()));
}
