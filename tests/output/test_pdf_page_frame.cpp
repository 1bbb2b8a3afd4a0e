/*
 * Checks the texts and positions of a PDF report's page header and footer, from the single text
 * functions up to finished pages. The plain tests feed small tables of input and expected text to
 * those functions. The fixture tests write a whole report to a temporary file, read it back and
 * look for each text by page and position. The last group fills a frame from the language files,
 * the ini file and the logger collection, then looks at the log after a refused call. That group
 * shares program-wide state, so its tests set the language and empty the collection around their
 * own checks.
 */
#include "output/pdf_page_frame.h"

#include "datafiles/model/logger_collection.h"
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/log.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::PdfReadBack;

namespace {


// The margins are left as PageFrame sets them, and the position checks below rely on that. The
// owner text has blanks at both ends so that the tests show them being trimmed.
PageFrame englishFrame()
{
    PageFrame f;
    f.createdLabel = QStringLiteral("Created");
    f.createdAt = QStringLiteral("07/05/2024 09:05:03");
    f.pageLabel = QStringLiteral("Page");
    f.ofLabel = QStringLiteral("of");
    f.ownerText = QStringLiteral("  Cold Store Four  ");
    f.notSetText = QStringLiteral("Not Set");
    f.dateFormatLabel = QStringLiteral("Time/Date format");
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.timeFormat = QStringLiteral("HH:mm:ss");
    f.endOfReport = QStringLiteral("End of Report");
    f.versionMajor = 4;
    f.versionMinor = 1;
    f.versionRevision = 49;
    f.webAddress = QStringLiteral("www.example.org");
    return f;
}

} // namespace

// The function takes its argument by reference and changes it, so each case also gives what the
// caller's string holds afterwards. Only the outer blanks go from the caller's string; NULs go
// from the returned text alone. " Title " + NUL + two blanks leaves "Title " + NUL with the
// caller, as trimming stops at the NUL, while the result is "Title".
TEST(PdfFrameTexts, StripNulCharsTrimsBlanksAndDropsNuls)
{
    struct Case {
        QString in, out, callerAfter;
    };
    const QString nul(QChar(0));
    for (const Case& c : {Case{QStringLiteral("Kalvix4 PDF"), QStringLiteral("Kalvix4 PDF"), QStringLiteral("Kalvix4 PDF")},
                          Case{QStringLiteral("  Kalvix4 PDF  "), QStringLiteral("Kalvix4 PDF"), QStringLiteral("Kalvix4 PDF")},
                          Case{QStringLiteral("Kalvix4 PDF") + nul + nul + nul, QStringLiteral("Kalvix4 PDF"),
                               QStringLiteral("Kalvix4 PDF") + nul + nul + nul},
                          Case{QStringLiteral(" Title ") + nul + QStringLiteral("  "), QStringLiteral("Title"),
                               QStringLiteral("Title ") + nul},
                          Case{nul + nul, QString(), nul + nul}, Case{QString(), QString(), QString()}}) {
        // A copy, because the case is const and the call writes to its argument.
        QString caller = c.in;
        EXPECT_EQ(Strip_Nul_Chars(caller), c.out);
        EXPECT_EQ(caller, c.callerAfter);
    }
}

// The ending is matched whatever its case but must be exactly ".tmp": ".tmpl", ".jpg" and a bare
// "tmp" without the point give an empty name. The rest of the path keeps its case.
TEST(PdfFrameTexts, TemporaryNamesBecomePictureNames)
{
    struct Case {
        QString in, out;
    };
    for (const Case& c : {Case{QStringLiteral("/tmp/Kalvix4a1b2.tmp"), QStringLiteral("/tmp/Kalvix4a1b2.jpg")},
                          Case{QStringLiteral("/tmp/Kalvix4A1B2.TMP"), QStringLiteral("/tmp/Kalvix4A1B2.jpg")},
                          Case{QStringLiteral("/tmp/x.Tmp"), QStringLiteral("/tmp/x.jpg")},
                          Case{QStringLiteral("/tmp/x.tmpl"), QString()}, Case{QStringLiteral("/tmp/x.jpg"), QString()},
                          Case{QStringLiteral("tmp"), QString()}, Case{QString(), QString()}})
        EXPECT_EQ(Tmp_To_Jpg_Name(c.in), c.out) << c.in.toStdString();
}

TEST(PdfFrameTexts, OwnerLinePageNumberAndTitleLine)
{
    PageFrame f = englishFrame();
    struct Owner {
        QString text, line;
    };
    // The not-set text suppresses the line wherever it stands in the owner text and in whatever
    // case, so "owner: NOT SET" and "not set yet" both give an empty line, as blanks alone do.
    for (const Owner& o : {Owner{QStringLiteral("  Cold Store Four  "), QStringLiteral("Cold Store Four")},
                           Owner{QStringLiteral("Not Set"), QString()}, Owner{QStringLiteral("owner: NOT SET"), QString()},
                           Owner{QStringLiteral("not set yet"), QString()}, Owner{QStringLiteral("    "), QString()},
                           Owner{QString(), QString()}}) {
        f.ownerText = o.text;
        EXPECT_EQ(ownerLineText(f), o.line) << o.text.toStdString();
    }
    EXPECT_EQ(pageNumberText(f, 10, 12), QStringLiteral("Page 10 of 12."));
    EXPECT_EQ(pageNumberText(f, 1, 1), QStringLiteral("Page 1 of 1."));
    EXPECT_EQ(titleLineText(QStringLiteral("Kalvix4 PDF"), f), QStringLiteral("Kalvix4 PDF [V4.1.49]"));
}

class PdfFrameTest : public ::testing::Test {
protected:
    // Writes `pages` pages, each with its header and footer.
    PdfReadBack write(const PageFrame& frame, int pages, const QString& title = QStringLiteral("Kalvix4 PDF"))
    {
        // One fixed name per test directory: a second call within the same test would write over
        // the first report.
        const QString path = dir.filePath(QStringLiteral("frame.pdf"));
        {
            // The inner scope destroys the document before the file is opened for reading.
            pdf::PdfDocument doc;
            EXPECT_TRUE(PDF_Begin_Report(doc, path, title, QStringLiteral("Acme")));
            for (int p = 1; p <= pages; ++p) {
                // Beginning the report already supplies page 1, so three pages need only two
                // newPage calls; one before page 1 would make the page count 4.
                if (p > 1)
                    doc.newPage();
                PDF_Page_Header(doc, frame, quint16(p), quint16(pages));
                PDF_Page_Footer(doc, frame, quint16(p), quint16(pages));
            }
            EXPECT_EQ(doc.endDoc(), 0);
        }
        test::keepForViewing(path, QStringLiteral("frame-%1.pdf").arg(pages));
        auto r = PdfReadBack::open(path);
        EXPECT_TRUE(r);
        return std::move(*r);
    }

    // Checks the top left corner of a text. The page is counted from 0, the message from 1. A text
    // that isn't found ends only this helper, so the calling test carries on with its next check.
    static void expectAt(const PdfReadBack& pdf, int page, const QString& text, double left, double top)
    {
        const auto box = pdf.find(page, text);
        ASSERT_TRUE(box) << "page " << page + 1 << ": " << text.toStdString() << " in\n"
                         << pdf.text(page).toStdString();
        EXPECT_NEAR(box->left(), left, test::kPositionTolerance) << text.toStdString();
        EXPECT_NEAR(box->top(), top, test::kPositionTolerance) << text.toStdString();
    }

    // A new fixture object is made for each test, so each has its own directory, removed with its
    // contents when the test ends.
    QTemporaryDir dir;
};

TEST_F(PdfFrameTest, HeaderAndFooterStandWhereTheFrameKeepsThem)
{
    const PageFrame frame = englishFrame();
    const PdfReadBack pdf = write(frame, 3);
    ASSERT_EQ(pdf.pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        expectAt(pdf, page, QStringLiteral("Created: 07/05/2024 09:05:03"), 200, 100);
        // Right-aligned, so the right edge is what stays fixed: 1900 is 200 in from the edge of a
        // page 2100 wide. The left edge would move with the width of the text.
        const auto number = pdf.find(page, QStringLiteral("Page %1 of 3.").arg(page + 1));
        ASSERT_TRUE(number);
        EXPECT_NEAR(number->right(), 1900, test::kPositionTolerance);
        EXPECT_NEAR(number->top(), 100, test::kPositionTolerance);
        const auto owner = pdf.find(page, QStringLiteral("Cold Store Four"));
        ASSERT_TRUE(owner);
        // The owner line is centred: 1050 is half of 2100.
        EXPECT_NEAR(owner->center().x(), 1050, test::kPositionTolerance);
        EXPECT_NEAR(owner->top(), 130, test::kPositionTolerance);
        expectAt(pdf, page, QStringLiteral("Kalvix4 PDF [V4.1.49]"), 200, 2870);
        const auto web = pdf.find(page, QStringLiteral("www.example.org"));
        ASSERT_TRUE(web);
        EXPECT_NEAR(web->right(), 1900, test::kPositionTolerance);
        EXPECT_NEAR(web->top(), 2870, test::kPositionTolerance);
    }
    // The date-format note from the second page on, the end mark on the last only.
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Time/Date format:")));
    // Index 1 is the second page. The frame's "dd/MM/yyyy" appears in capitals, while the time
    // part keeps its case, where MM and mm differ.
    expectAt(pdf, 1, QStringLiteral("Time/Date format: DD/MM/YYYY HH:mm:ss"), 150, 2800);
    expectAt(pdf, 2, QStringLiteral("Time/Date format: DD/MM/YYYY HH:mm:ss"), 150, 2800);
    EXPECT_FALSE(pdf.find(0, QStringLiteral("End of Report")));
    EXPECT_FALSE(pdf.find(1, QStringLiteral("End of Report")));
    // Unlike the owner line, this text starts at 1050 and is not centred on it.
    expectAt(pdf, 2, QStringLiteral("End of Report"), 1050, 2850);
}

// A single page is both first and last, so it carries the end mark but no date-format note.
TEST_F(PdfFrameTest, OnePageReportWithoutOwnerOrSupplierAddress)
{
    PageFrame frame = englishFrame();
    frame.ownerText = QStringLiteral("NOT SET");
    frame.webAddress = QStringLiteral("?");
    const QString nul(QChar(0));
    // The blanks and NULs after the title must not reach the page: the title line is expected with
    // just one blank before "[V4.1.49]".
    const PdfReadBack pdf = write(frame, 1, QStringLiteral("Kalvix4 PDF  ") + nul + nul);
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = pdf.text(0);
    for (const char* expected : {"Created: 07/05/2024 09:05:03", "Page 1 of 1.", "End of Report", "Kalvix4 PDF [V4.1.49]"})
        EXPECT_TRUE(pdf.find(0, QLatin1String(expected))) << expected << " in " << text.toStdString();
    for (const char* absent : {"NOT", "?", "Time/Date"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent << " in " << text.toStdString();
    // Catches any stray text: 3 words for the creation line, 4 for the page number, 3 for the end
    // mark and 3 for the title line make 13.
    EXPECT_EQ(text.split(QLatin1Char(' ')).size(), 13) << text.toStdString();
}

TEST(PdfFrameProgram, FrameTextsComeFromLanguageLocaleDataSetAndSettings)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
    setCurrentLanguageOffset(kLanguageEnglish);
    ASSERT_GE(Install_Language_Files(), 1);
    ASSERT_NE(Write_Ini_String(Main_Ini_Path(), QStringLiteral("SUPPLIER"), QStringLiteral("WEB_ADDRESS"),
                               QStringLiteral("www.supplier.example")),
              0);
    // Empties the collection first, so that the owner text can come only from the data set added
    // below.
    Release_Logger_Collections();
    iButton_Class ds;
    ds.OwnerManifestText = QStringLiteral("Pharmacy 2");
    Logger_Collection().add(ds, QStringLiteral("A1"));

    const PageFrame f = currentPageFrame(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)));
    // The frame already holds its texts, so the checks on it still work, and the second frame
    // below finds no data set.
    Release_Logger_Collections();
    EXPECT_EQ(f.createdLabel, QStringLiteral("Created"));
    EXPECT_EQ(f.pageLabel, QStringLiteral("Page"));
    EXPECT_EQ(f.ofLabel, QStringLiteral("of"));
    EXPECT_EQ(f.endOfReport, QStringLiteral("End of Report"));
    EXPECT_EQ(f.dateFormatLabel, QStringLiteral("Time/Date format"));
    EXPECT_EQ(f.ownerText, QStringLiteral("Pharmacy 2"));
    EXPECT_EQ(f.notSetText, QStringLiteral("Not Set"));
    EXPECT_EQ(f.webAddress, QStringLiteral("www.supplier.example"));
    // Checks the year only, which leaves the order and separators of the date open.
    EXPECT_TRUE(f.createdAt.contains(QStringLiteral("2024"))) << f.createdAt.toStdString();
    EXPECT_EQ(f.margins.left, 200);
    EXPECT_EQ(f.margins.top, 100);
    EXPECT_EQ(f.margins.bottom, 100);

    // With no data set there is no owner line; without the key the address is "?".
    ASSERT_TRUE(QFile::remove(Main_Ini_Path()));
    // Built anew after the ini file is gone, so an address kept from the first frame would show up
    // here.
    const PageFrame bare = currentPageFrame(QDateTime::currentDateTime());
    EXPECT_TRUE(bare.ownerText.isEmpty());
    EXPECT_EQ(bare.webAddress, QStringLiteral("?"));
}

// The date-format note of a report's pages reads in the letters of its language: a French
// report says "JJ/MM/AAAA", not "DD/MM/YYYY"; quoted text and an AM/PM field stay as they are.
TEST(PdfFrameProgram, TheDateFormatNoteUsesTheLanguagesLetters)
{
    test::TempDataRoot root;
    ASSERT_GE(Install_Language_Files(), 1);
    // Time letters can change too: Dutch turns "H:mm:ss" into "U:mm:ss", while French leaves "HH"
    // alone. In the last case the quoted 'd' and 'h' stay although the D of the date becomes J.
    struct Case {
        int language;
        const char* date;
        const char* time;
        const char* note;
    } cases[] = {{kLanguageEnglish, "DD/MM/YYYY", "HH:mm:ss", "DD/MM/YYYY HH:mm:ss"},
                 {kLanguageFrench, "DD/MM/YYYY", "HH:mm:ss", "JJ/MM/AAAA HH:mm:ss"},
                 {kLanguageGerman, "DD.MM.YYYY", "HH:mm:ss", "TT.MM.JJJJ HH:mm:ss"},
                 {kLanguageDutch, "D-M-YYYY", "H:mm:ss", "D-M-JJJJ U:mm:ss"},
                 {kLanguagePortuguese, "DD/MM/YYYY", "h:mm:ss AP", "DD/MM/AAAA h:mm:ss AP"},
                 {kLanguageFrench, "YYYY-MM-DD 'd'", "HH'h'mm", "AAAA-MM-JJ 'd' HH'h'mm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        setCurrentLanguageOffset(c.language);
        PageFrame f = currentPageFrame(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)));
        // Replaces the formats the frame came with, so the expected note depends only on the
        // language and the case.
        f.shortDateFormat = QString::fromLatin1(c.date);
        f.timeFormat = QString::fromLatin1(c.time);
        EXPECT_EQ(formatPictureText(f), QString::fromLatin1(c.note));
    }
    // The language is program-wide, so it is put back for the tests that run after this one.
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST(PdfFrameProgram, LibraryFailuresAreLoggedAndTheReportGoesOn)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    pdf::PdfDocument doc;
    // Size 0 is refused: the call returns false and writes the one error line counted below, and
    // the document can still be used.
    EXPECT_FALSE(PDF_Set_Num_Prop(doc, pdf::NumProp::FontSize, 0));
    EXPECT_EQ(PDF_Get_Num_Prop(doc, pdf::NumProp::PageWidth), 2100);
    // Neither 0 nor 1 counts as a failure here, and neither may add a line to the log.
    EXPECT_TRUE(PDF_Check_Result(0, doc));
    EXPECT_TRUE(PDF_Check_Result(1, doc));
    QFile log(Log_File_Path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Four calls were made, yet just one line is expected, the one for the refused font size.
    EXPECT_EQ(text.count(QStringLiteral("PDF ERROR = ")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Font size 0")));
}
