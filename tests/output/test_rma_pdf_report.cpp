/*
 * The tests write a small logger history file into a temporary folder, let the report code turn it
 * into a one-page PDF, and read that PDF back to check its texts, their positions, their colours
 * and the picture. The PDF takes the history file's path with another extension, so a picture to
 * be shown must lie beside the history before the form is made. Most tests go through one fixture
 * that writes the file, makes the form and opens it; one calls the program's own command inside a
 * temporary data root and reads its log. Positions are compared within a tolerance, while counts
 * of a text must match exactly.
 */
#include "output/rma_pdf_report.h"

#include "platform/paths.h"
#include "shell/log.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvix;
using namespace kalvix::output;
using kalvix::test::inkShare;
using kalvix::test::PdfReadBack;

namespace {


// Set values stand in for the clock, the system and the program's settings, so the form tests can
// look for exact texts. Major 4 and revision 4, for example, are expected on the form as V4.0.4.
RmaContext fixedContext()
{
    RmaContext c;
    c.title = QStringLiteral("Kalvix4 PDF");
    c.applicationTitle = QStringLiteral("Kalvix4");
    c.company = QStringLiteral("Acme");
    c.createdAt = QStringLiteral("07/05/2024 09:05:03");
    c.versionMajor = 4;
    c.versionRevision = 4;
    c.contactLine = QStringLiteral("Tel 0100 200300 service@example.org");
    c.postalAddress = QStringLiteral("Service Dept, 1 Long Road, Testham");
    c.webAddress = QStringLiteral("www.example.org");
    c.systemLabel = QStringLiteral("Operating System");
    c.systemText = QStringLiteral("Debian GNU/Linux 12 [64bit] - 6.1.0");
    return c;
}

// The values are positional: name, address, e-mail, phone, country. The form tests find them again
// by text and place, so a swapped pair shows up as a text in the wrong spot.
const RmaContact kContact{QStringLiteral("Jo Bloggs"), QStringLiteral("3 High Street"),
                          QStringLiteral("jo@example.org"), QStringLiteral("0123 456789"),
                          QStringLiteral("United Kingdom")};

// A history file: LOGGER and LAST_UPDATE, `issues` issue slots, `reads` read slots (the odd
// ones with humidity on), one error.
QString historyText(int family, int issues, int reads, bool error)
{
    // The family number becomes the logger's TYPE, from which the form takes the model name and
    // the cycle limits: 0 is shown as QM21, 9 as QM24.
    QString t = QStringLiteral("[CREATED]\nSTAMP=2024-01-02\nAPP_VERSION=4.0.4\n[LOGGER]\nSERIAL=5A00000012345621\n"
                               "TYPE=%1\n[LAST_UPDATE]\nTYPE=READ\nSTAMP=2024-05-06T10:11:12\nDALLAS=5120\n"
                               "DOM=2023-03-04\nDOC=2024-02-03\nTOTAL_CYCLES=17\n")
                    .arg(family);
    // Slots count from 1, and the number is also worked into the values so that a test can tell
    // the rows apart: slot 3 gets the day 2024-04-03 and DALLAS 1003. The day is padded to two
    // digits to keep the stamp a valid ISO date, which holds up to slot 30.
    for (int i = 1; i <= issues; ++i)
        t += QStringLiteral("[ISSUE_HISTORY%1]\nSTAMP=2024-04-%2T08:00:00\nDALLAS=%3\nSAMPLERATE=600\nRESOLUTION=0.5\n"
                            "MEM_MODE=1\nSTARTonAlarm=0\nDOC=2024-02-03\n")
                 .arg(i)
                 .arg(i, 2, 10, QLatin1Char('0'))
                 .arg(1000 + i);
    // Read slot 2 gets DALLAS 2002 and RH_ENABLED 0, slot 1 gets 2001 and 1. The humidity figures
    // are written for both, so nothing but the flag tells the form to leave them out.
    for (int i = 1; i <= reads; ++i)
        t += QStringLiteral("[READ_HISTORY%1]\nSTARTTIME=2024-04-%2T09:00:00\nLASTREADING=2024-04-%2T18:00:00\n"
                            "MISSION_COUNT=%3\nDALLAS=%4\nSAMPLERATE=600\nRESOLUTION=0.5\nMEM_MODE=1\n"
                            "ROLLOVEROCCURED=0\nLOGGER_FULL=0\nDOC=2024-02-03\nTEMP_MAX=61.5\nTEMP_AVE=20.25\n"
                            "TEMP_MIN=-3.5\nCYCLES=4\nRH_ENABLED=%5\nRH_MAX=88.5\nRH_AVE=55.5\nRH_MIN=22.5\n")
                 .arg(i)
                 .arg(i, 2, 10, QLatin1Char('0'))
                 .arg(i)
                 .arg(2000 + i)
                 .arg(i % 2);
    // The error goes into slot 1; a test that needs a later slot appends its own section to the
    // file.
    if (error)
        t += QStringLiteral("[ERROR_HISTORY1]\nTIME=2024-05-01T07:06:05\nERROR=CRCfault\n");
    return t;
}

// Each test gets its own temporary folder, so a form made by one test is never found by another.
class RmaFormTest : public ::testing::Test {
protected:
    // The file object closes when the function returns, so the text is on disk before the caller
    // hands the path to the report. The default name carries the same serial number as the text of
    // the history.
    QString writeHistory(const QString& text, const QString& name = QStringLiteral("#QM21__5A00000012345621.ini"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    // Cutting three characters and adding pdf swaps the extension and keeps the dot, which is how
    // the tests work out where the form must be. It expects success, so the tests of failures call
    // writeRmaReport themselves.
    PdfReadBack make(const QString& history, const char* keepAs)
    {
        const RmaOutcome out = writeRmaReport(history, kContact, fixedContext());
        EXPECT_TRUE(out.written) << out.error.toStdString();
        EXPECT_EQ(out.path, history.left(history.size() - 3) + QStringLiteral("pdf"));
        test::keepForViewing(out.path, QLatin1String(keepAs));
        auto r = PdfReadBack::open(out.path);
        EXPECT_TRUE(r);
        return std::move(*r);
    }
    // A text may stand on the page many times, as the words for an empty slot do, so one
    // occurrence near the wanted place is enough. When the text is missing altogether the
    // assertion leaves this helper only, and the calling test goes on to its next position.
    static void expectAt(const PdfReadBack& pdf, const QString& text, double left, double top)
    {
        const std::vector<QRectF> all = pdf.findAll(0, text);
        ASSERT_FALSE(all.empty()) << text.toStdString();
        const bool near = std::any_of(all.begin(), all.end(), [&](const QRectF& b) {
            return std::abs(b.left() - left) <= test::kPositionTolerance && std::abs(b.top() - top) <= test::kPositionTolerance;
        });
        EXPECT_TRUE(near) << text.toStdString() << " not at (" << left << ", " << top << "); first at ("
                          << all.front().left() << ", " << all.front().top() << ")";
    }
    // The count covers the first page and includes occurrences at any place, so it catches extra
    // rows that a check of one position would miss.
    static int count(const PdfReadBack& pdf, const QString& text) { return int(pdf.findAll(0, text).size()); }

    QTemporaryDir dir;
};

} // namespace

TEST(RmaValues, DeviceTypesAndHistoryDates)
{
    struct Type {
        const char* stored;
        const char* shown;
    };
    // Six stored numbers have a model name; anything else, a number such as 7 or plain words,
    // comes back unchanged rather than as an error.
    for (const Type& t : {Type{"0", "QM21"}, Type{"1", "QM22"}, Type{"2", "QM23"}, Type{"9", "QM24"}, Type{"10", "QM25"},
                          Type{"11", "QM26"}, Type{"7", "7"}, Type{"Gizmo", "Gizmo"}, Type{"?", "?"}})
        EXPECT_EQ(rmaDeviceType(QLatin1String(t.stored)), QLatin1String(t.shown)) << t.stored;

    // The default locale belongs to the whole process. It is set to the United Kingdom for the
    // dates with slashes, which are day first, and put back to C below so that later tests do not
    // inherit it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    struct Date {
        const char* text;
        bool isDate;
    };
    // A date counts with or without its time, and with a T or a blank between the two. 31/02/2024
    // has the right shape but names no real day, so it gives no value.
    for (const Date& d : {Date{"2024-05-06T10:11:12", true}, Date{"2024-05-06 10:11:12", true}, Date{"2024-05-06", true},
                          Date{"06/05/2024 10:11", true}, Date{"06/05/2024", true}, Date{"?", false}, Date{"", false},
                          Date{"soon", false}, Date{"31/02/2024", false}})
        EXPECT_EQ(historyDate(QLatin1String(d.text)).has_value(), d.isDate) << d.text;
    QLocale::setDefault(QLocale::c());
}

TEST_F(RmaFormTest, TheFormOfATemperatureButtonLogger)
{
    // The picture is saved under the history's name with the extension jpg, and before the form is
    // made, because that is where the report looks for it. One solid colour makes its area easy to
    // measure later.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(20, 90, 200));
    const QString history = writeHistory(historyText(0, 3, 2, true));
    ASSERT_TRUE(picture.save(history.left(history.size() - 3) + QStringLiteral("jpg"), "JPG"));
    const PdfReadBack pdf = make(history, "rma-temperature.pdf");
    ASSERT_EQ(pdf.pageCount(), 1);

    struct At {
        const char* text;
        int x, y;
    };
    // Table rows are 30 apart. Issue slot 1 stands at 710, so slot 3 with DALLAS 1003 is at 710 +
    // 2 * 30 = 770, and the first empty slot follows at 800. A changed row height or heading moves
    // all the rows below it.
    for (const At& a : {At{"Return Merchandise Form", 180, 100}, At{"Return the goods", 180, 200}, At{"Customer", 180, 250}, At{"Jo Bloggs", 480, 250},
                        At{"Phone", 1230, 250}, At{"0123 456789", 1530, 250}, At{"Email", 180, 285},
                        At{"United Kingdom", 1530, 285}, At{"3 High Street", 480, 320}, At{"Device Type:", 180, 395},
                        At{"QM21", 480, 395}, At{"5A00000012345621", 1530, 395}, At{"Last Operation", 180, 445},
                        At{"READ", 480, 480}, At{"2023-03-04", 1530, 480}, At{"2024-05-06T10:11:12", 480, 515},
                        At{"5120", 480, 550}, At{"Temperature Cycle Count", 1230, 550}, At{"17", 1530, 550},
                        At{"Cycle Parameters: Lo=+30°C, Hi=+60°C", 1230, 580}, At{"Issue History", 180, 630},
                        At{"SonAlarm", 1230, 680}, At{"2024-04-01T08:00:00", 330, 710}, At{"1003", 1630, 770},
                        At{"Read History", 180, 1030}, At{"tCycle", 870, 1080}, At{"2024-04-02T18:00:00", 470, 1140},
                        At{"61.5", 1150, 1110}, At{"2002", 1620, 1140}, At{"Error History", 180, 1430},
                        At{"2024-05-01T07:06:05", 280, 1510}, At{"CRCfault", 580, 1510},
                        At{"Computer Information", 180, 1830}, At{"Operating System", 180, 1880},
                        At{"Debian GNU/Linux 12 [64bit] - 6.1.0", 430, 1880},
                        At{"Tel 0100 200300 service@example.org", 200, 2800},
                        At{"Service Dept, 1 Long Road, Testham", 200, 2835}})
        expectAt(pdf, QString::fromUtf8(a.text), a.x, a.y);
    const auto page = pdf.find(0, QStringLiteral("Page 1 of 1."));
    const auto version = pdf.find(0, QStringLiteral("Kalvix4 V4.0.4"));
    const auto web = pdf.find(0, QStringLiteral("www.example.org"));
    const auto created = pdf.find(0, QStringLiteral("Created: 07/05/2024 09:05:03"));
    // The four results are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(page && version && web && created);
    // These texts are set against the right margin, so their right edge is checked; the left edge
    // would move with the width of the text.
    EXPECT_NEAR(created->right(), 1900, test::kPositionTolerance);
    EXPECT_NEAR(created->top(), 130, test::kPositionTolerance);
    EXPECT_NEAR(page->right(), 1900, test::kPositionTolerance);
    EXPECT_NEAR(version->right(), 1900, test::kPositionTolerance);
    EXPECT_NEAR(version->top(), 160, test::kPositionTolerance);
    EXPECT_NEAR(web->right(), 1900, test::kPositionTolerance);
    EXPECT_NEAR(web->top(), 2835, test::kPositionTolerance);
    // 7 issue slots, 8 read slots and 9 error slots are not set.
    expectAt(pdf, QStringLiteral("Not Set"), 330, 800);
    // Two reads are set, so the first empty read row is 1110 + 2 * 30 = 1170; with one error the
    // first empty error row is 1510 + 30 = 1540.
    expectAt(pdf, QStringLiteral("Not Set"), 240, 1170);
    expectAt(pdf, QStringLiteral("Not Set"), 280, 1540);
    // Each table has ten slots, which gives (10 - 3) + (10 - 2) + (10 - 1) = 24. An exact count
    // also shows that no other field of the form fell back to the same words.
    EXPECT_EQ(count(pdf, QStringLiteral("Not Set")), 7 + 8 + 9);

    const QImage rendered = pdf.render(0, 100);
    // The picture is twice as wide as high, the box two and a half times. Fitted into the box with
    // its shape kept, it would cover 1200 of the 1500 width, or 80 %, so a share above 0.95 means
    // it is stretched to fill the box.
    EXPECT_GT(inkShare(rendered, pdf.pageSize(0), QRectF(250, 2050, 1500, 600)), 0.95) << "the graph picture";
    // The error text is red, the not-set texts black.
    const auto redIn = [&](const QRectF& box) {
        // Text boxes are in page units and the image in pixels; one factor from the widths serves
        // both directions.
        const double s = rendered.width() / pdf.pageSize(0).width();
        for (int y = int(box.top() * s); y <= int(box.bottom() * s); ++y)
            for (int x = int(box.left() * s); x <= int(box.right() * s); ++x) {
                const QColor c = rendered.pixelColor(x, y);
                // The limits leave room for glyph edges blended into the white paper: a pale edge
                // pixel fails on green and blue, a black one on red, and a single clearly red
                // pixel is enough.
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(redIn(*pdf.find(0, QStringLiteral("CRCfault"))));
    EXPECT_FALSE(redIn(pdf.findAll(0, QStringLiteral("Not Set")).back()));
}

TEST_F(RmaFormTest, AHumidityLoggerHasNoCyclesItsTablesStartHigherAndShowHumidityWhereRecorded)
{
    const QString history = writeHistory(historyText(9, 10, 2, false), QStringLiteral("#QM24__41000000AB.ini"));
    const PdfReadBack pdf = make(history, "rma-humidity.pdf");
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Temperature Cycle Count")));
    EXPECT_FALSE(pdf.find(0, QStringLiteral("Cycle Parameters:")));
    expectAt(pdf, QStringLiteral("QM24"), 480, 395);
    // Without the cycle lines the tables move up by 30: the issue heading from 630 to 600, the
    // reads from 1030 to 1000, the errors from 1430 to 1400.
    expectAt(pdf, QStringLiteral("Issue History"), 180, 600);
    expectAt(pdf, QStringLiteral("Read History"), 180, 1000);
    expectAt(pdf, QStringLiteral("Error History"), 180, 1400);
    expectAt(pdf, QStringLiteral("Operating System"), 180, 1850);
    expectAt(pdf, QStringLiteral("rMax"), 1810, 1050);
    // The humidity columns take room at the right, so the other read columns move left by 90: the
    // highest temperature from 1150 to 1060, the DALLAS value from 1620 to 1530.
    expectAt(pdf, QStringLiteral("tMax"), 1060, 1050);
    // Read slot 1 recorded humidity, slot 2 did not.
    expectAt(pdf, QStringLiteral("88.5"), 1810, 1080);
    // Both read sections of the file hold 88.5, so a count of one shows that the second was held
    // back by its flag.
    EXPECT_EQ(count(pdf, QStringLiteral("88.5")), 1);
    expectAt(pdf, QStringLiteral("2002"), 1530, 1110);
    // Ten issues fill every issue line.
    expectAt(pdf, QStringLiteral("2024-04-10T08:00:00"), 330, 950);
    EXPECT_EQ(count(pdf, QStringLiteral("Not Set")), 0 + 8 + 10);
}

TEST_F(RmaFormTest, WithoutPictureOrReadsAndMadeTwice)
{
    const QString history = writeHistory(historyText(2, 1, 0, false), QStringLiteral("#QM23__99.ini"));
    {
        // The inner block ends the first read-back before the form at the same path is replaced.
        const PdfReadBack pdf = make(history, "rma-no-reads.pdf");
        // The same area that the picture fills in the first test must stay blank here, as no jpg
        // lies beside this history.
        EXPECT_LT(inkShare(pdf.render(0, 50), pdf.pageSize(0), QRectF(250, 2050, 1500, 600)), 0.001);
        EXPECT_EQ(count(pdf, QStringLiteral("Not Set")), 9 + 10 + 10);
        // The limits follow the logger's type: type 0 shows +30 and +60, type 2 shows +40 and +85.
        expectAt(pdf, QStringLiteral("Cycle Parameters: Lo=+40°C, Hi=+85°C"), 1230, 580);
    }
    // The form is made again from the changed history: the first is replaced.
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[ERROR_HISTORY3]\nTIME=2024-05-02T01:02:03\nERROR=Lost\n");
    // Closing flushes the appended section; the report opens the file by itself and could
    // otherwise miss it.
    f.close();
    const PdfReadBack again = make(history, "rma-again.pdf");
    // The slot number fixes the row, and gaps are not closed up: slot 3 stands at 1510 + 2 * 30 =
    // 1570 although slots 1 and 2 are empty.
    expectAt(again, QStringLiteral("Lost"), 580, 1570);
}

TEST_F(RmaFormTest, FailuresWriteNothingAndSayWhy)
{
    // No history file.
    RmaOutcome out = writeRmaReport(dir.filePath(QStringLiteral("#QM21__none.ini")), kContact, fixedContext());
    EXPECT_FALSE(out.written);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("#QM21__none.pdf"))));
    // An earlier form that cannot be removed.
    const QString history = writeHistory(historyText(0, 1, 1, false));
    const QString pdf = history.left(history.size() - 3) + QStringLiteral("pdf");
    // A folder with something in it, standing where the PDF should go, cannot be removed as a
    // file. This makes the removal fail without relying on file permissions, and the reason given
    // must name the path.
    ASSERT_TRUE(QDir().mkpath(pdf + QStringLiteral("/blocker")));
    out = writeRmaReport(history, kContact, fixedContext());
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(out.error.contains(pdf));
}

TEST(RmaProgram, TheCommandGivesMinusOneOrZeroAndLogsTheReason)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    QDir().mkpath(root.path() + QStringLiteral("/RMA"));
    const QString history = root.path() + QStringLiteral("/RMA/#QM22__77.ini");
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(historyText(1, 1, 1, true).toUtf8());
    f.close();
    // The command answers with a number: -1 when the form was made, 0 when it was not. The second
    // call below names a history that was never written, to get the 0.
    EXPECT_EQ(Make_RMA_PDF(history, kContact.name, kContact.address, kContact.email, kContact.phone, kContact.country), -1);
    auto pdf = PdfReadBack::open(root.path() + QStringLiteral("/RMA/#QM22__77.pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->find(0, QStringLiteral("QM22")));
    EXPECT_EQ(Make_RMA_PDF(root.path() + QStringLiteral("/RMA/#QM22__78.ini"), kContact.name, kContact.address,
                           kContact.email, kContact.phone, kContact.country),
              0);
    // The log is read after both calls, so it holds the reason for the failed one.
    QFile log(Log_File_Path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("RMA report not made")));
}

// A history file grown far beyond what the form shows: the form is made from its first part
// (read once) and a cycle total that is no count is called damaged rather than shown.
TEST_F(RmaFormTest, AHugeHistoryFileGivesTheSameFormAndADamagedTotalIsSaidToBe)
{
    QString text = historyText(0, 1, 1, false);
    // This is the lowest signed 64-bit number. It reads as a whole number without error, so it has
    // to be turned down for its value and not for its form.
    text.replace(QStringLiteral("TOTAL_CYCLES=17"), QStringLiteral("TOTAL_CYCLES=-9223372036854775808"));
    QByteArray bytes = text.toUtf8();
    const QByteArray junk = QByteArrayLiteral("[NOISE]\nKEY=") + QByteArray(1000, 'n') + '\n';
    // The filler goes behind the real sections, so everything the form shows is still in the first
    // part of the 12 MiB file.
    while (bytes.size() < 12 * 1024 * 1024)
        bytes += junk;
    const QString history = dir.filePath(QStringLiteral("#QM21__5A00000012345621.ini"));
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const PdfReadBack pdf = make(history, "rma-huge.pdf");
    // The places are the same as for a small history, with the word for a damaged value where the
    // cycle total 17 would stand.
    expectAt(pdf, QStringLiteral("5A00000012345621"), 1530, 395);
    expectAt(pdf, QStringLiteral("Damaged"), 1530, 550);
    expectAt(pdf, QStringLiteral("2024-04-01T08:00:00"), 330, 710);
}
