/*
 * Drives the Open Record window without a user: data files are written to the fixture's folder,
 * load() lists their records, and clicks, filter changes and header presses are made by direct
 * calls. Records sent to open are caught by a router that stores them in the fixture and answers
 * with a chosen outcome, so no graph is needed. Files must be written before load(), because the
 * checks read what it put in the list. Later tests also cover column widths, text clean-up and
 * cancelling a scan.
 */
#include "datafiles/ui/open_record_window.h"
#include "datafiles/ui/scan_progress_window.h"
#include "records_fixture.h"

#include "platform/paths.h"
#include "shell/config.h"
#include "shell/strings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace kalvix;
using namespace kalvix::records;
using namespace kalvix::test::records;

namespace {

class OpenRecordWindowTest : public RecordsFixture {
protected:
    void SetUp() override
    {
        RecordsFixture::SetUp();
        appConfig().Default_File_Period = 3;
        // An empty selection goes on to the real Open_Records, so its message reaches the prompts;
        // any other is kept in opened and answered with outcome. The lambda holds this, which is
        // why TearDown must remove it.
        setOpenRecordsRouter([this](const QList<RecordRef>& r) {
            if (r.isEmpty())
                return Open_Records(r);   // the real "nothing selected" message
            opened = r;
            return outcome;
        });
    }
    void TearDown() override
    {
        setOpenRecordsRouter(nullptr);
        setRecordScanner(nullptr);
        RecordsFixture::TearDown();
    }

    static QStringList column(const OpenRecordWindow& w, int c)
    {
        QStringList out;
        for (int r = 0; r < w.list()->rowCount(); ++r)
            out << w.list()->item(r, c)->text();
        return out;
    }

    QList<RecordRef> opened;
    OpenOutcome outcome = OpenOutcome::Opened;
};

TEST_F(OpenRecordWindowTest, FilterMarkAndOpen)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_w.sdb", 6, 2,
                              {singleTrace(6, 2, d - 3, d - 2, "W1"), singleTrace(6, 2, d - 2, d - 1, "W2")}));
    ASSERT_TRUE(writeDataFile(folder + "QM22T_w.sdb", 12, 4, {multiChannel(12, d - 3, d - 2, "B")}));
    OpenRecordWindow w;
    w.load();
    EXPECT_FALSE(w.loading());
    EXPECT_EQ(w.list()->rowCount(), 3);
    EXPECT_EQ(w.countLabel()->text(), "3" + resText(853));
    EXPECT_FALSE(w.openButton()->isEnabled());

    // Only the QM22T entry: the single-trace file drops out, and the choice is kept.
    w.filterList()->setCurrentIndex(2);
    w.applyFilter();
    ASSERT_EQ(w.list()->rowCount(), 1);
    // The stored setting is the list index, 2, while the group in the configuration is the value
    // that index 2 maps to, 8.
    EXPECT_EQ(appConfig().Open_Filter_Group, 8);
    EXPECT_EQ(Get_User_Setting(kAppTitle, "FileOpen", "Default_File").toString(), "2");

    w.filterList()->setCurrentIndex(0);
    w.applyFilter();
    ASSERT_EQ(w.list()->rowCount(), 3);
    w.clickCell(1, ColSerial);   // outside the mark column: nothing marked
    EXPECT_FALSE(w.openButton()->isEnabled());
    w.openMarked();
    EXPECT_EQ(prompts.messageTexts().last(), resText(311));
    // The button was disabled before this call; openMarked() leaves both buttons enabled even when
    // nothing was marked.
    EXPECT_TRUE(w.openButton()->isEnabled());
    EXPECT_TRUE(w.cancelButton()->isEnabled());
    w.clickCell(1, ColMark);
    EXPECT_EQ(w.list()->item(1, ColMark)->text(), "X");
    EXPECT_TRUE(w.openButton()->isEnabled());
    w.openMarked();
    ASSERT_EQ(opened.size(), 1);
    // The record is named by the file path and record number in its own row, so the match holds
    // whatever the sort order is.
    EXPECT_EQ(opened.first().first, w.list()->item(1, ColFilePath)->text());
    EXPECT_EQ(opened.first().second, w.list()->item(1, ColRecordNo)->text().toLongLong());
}

TEST_F(OpenRecordWindowTest, WindowClosesOnlyWhenTheRecordsWentToAGraph)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_c.sdb", 6, 2, {singleTrace(6, 2, d - 3, d - 2, "C")}));
    const struct {
        OpenOutcome outcome;
        // Of these three outcomes Failed alone keeps the window on screen; a refusal closes it
        // just as a success does.
        bool stays;
    } cases[] = {{OpenOutcome::Failed, true}, {OpenOutcome::Refused, false}, {OpenOutcome::Opened, false}};
    for (const auto& c : cases) {
        OpenRecordWindow w;
        w.show();
        w.load();
        w.clickCell(0, ColMark);
        outcome = c.outcome;
        w.openMarked();
        EXPECT_EQ(w.isVisible(), c.stays) << int(c.outcome);
        EXPECT_TRUE(w.openButton()->isEnabled());
    }
}

TEST_F(OpenRecordWindowTest, LoadSortsLatestIssueFirstThenHeaderPressesAlternate)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_s.sdb", 6, 2,
                              {singleTrace(6, 2, d - 20, d - 2, "10"), singleTrace(6, 2, d - 5, d - 1, "9"),
                               singleTrace(6, 2, d - 40, d - 3, "100")}));
    OpenRecordWindow w;
    w.load();
    // Both dates given for each record run in the same order, with serial 9 newest and 100 oldest,
    // so latest first gives 9, 10, 100. Record numbers follow the position in the file from 1,
    // hence 2, 1, 3.
    EXPECT_EQ(column(w, ColSerial), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(column(w, ColRecordNo), (QStringList{"2", "1", "3"}));

    // A mark travels with its row.
    w.clickCell(2, ColMark);
    // As text, descending order would be 9, 100, 10; the expected 100, 10, 9 needs a numeric
    // comparison.
    w.pressHeader(ColSerial);   // first press: descending, numbers as numbers
    ASSERT_EQ(column(w, ColSerial), (QStringList{"100", "10", "9"}));
    EXPECT_EQ(w.list()->item(0, ColMark)->text(), "X");
    // marks() counts rows from 1, with 0 for the header, so the top list row, item row 0, is mark
    // row 1. After the second press the same record is at item row 2.
    EXPECT_TRUE(w.marks().isMarked(1));
    EXPECT_EQ(w.marks().count(), 1);
    w.pressHeader(ColSerial);   // second press: ascending
    EXPECT_EQ(column(w, ColSerial), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(w.list()->item(2, ColMark)->text(), "X");
    // A press on another column starts descending again, and by date that puts serial 9 first and
    // 100 last.
    w.pressHeader(ColIssued);
    EXPECT_EQ(column(w, ColSerial), (QStringList{"9", "10", "100"}));
}

TEST_F(OpenRecordWindowTest, SavedFilterChoosesTheEntry)
{
    const struct {
        QString saved;
        int index;
        int group;
    } cases[] = {{"3", 3, 9}, {"99", 0, 1}, {"abc", 0, 1}, {"-1", 0, 1}, {"256", 0, 1}, {"14", 14, 13}, {"1", 1, 7}};
    for (const auto& c : cases) {
        // Stored before the window is built, since the window takes its first entry from this
        // setting. Values that are no valid index give entry 0 and group 1; index 14 maps to group
        // 13, so index and group are different numbers.
        Save_User_Setting(kAppTitle, "FileOpen", "Default_File", c.saved);
        OpenRecordWindow w;
        w.load();
        EXPECT_EQ(w.filterList()->currentIndex(), c.index) << c.saved.toStdString();
        EXPECT_EQ(appConfig().Open_Filter_Group, c.group) << c.saved.toStdString();
    }
}

TEST_F(OpenRecordWindowTest, MissingFolderFallsBackToTheDefaultOne)
{
    const QString missing = root.path() + "/gone";
    appConfig().Logger_File_Path = missing;
    OpenRecordWindow w;
    w.load();
    ASSERT_FALSE(prompts.messageTexts().isEmpty());
    EXPECT_EQ(prompts.messageTexts().first(), resText(313));
    EXPECT_EQ(w.folder(), QDir(paths::programDir() + "/Logger Files").absolutePath());
    EXPECT_EQ(appConfig().Logger_File_Path, missing);   // the setting itself is not changed
}

TEST_F(OpenRecordWindowTest, AtMostThirtyTwoMarksAndRefillsClearThem)
{
    const double d = today();
    QList<DownloadColumns> downloads;
    // 34 records are two more than the limit of 32. Their first dates lie 0.01 day, about 14
    // minutes, apart, so no two are alike; the last is at d - 2.67, still before d - 2.
    for (int i = 0; i < 34; ++i)
        downloads << singleTrace(6, 2, d - 3 + i * 0.01, d - 2, QString::number(i));
    ASSERT_TRUE(writeDataFile(folder + "QM340_m.sdb", 6, 2, downloads));
    OpenRecordWindow w;
    w.load();
    ASSERT_EQ(w.list()->rowCount(), 34);
    for (int r = 0; r < 33; ++r)
        w.clickCell(r, ColMark);
    EXPECT_EQ(w.marks().count(), 32);
    EXPECT_EQ(w.list()->item(32, ColMark)->text(), " ");   // the 33rd click marks nothing
    // Freeing row 0 brings the count to 31, which makes room for the row that was refused;
    // clicking it now brings the count back to 32.
    w.clickCell(0, ColMark);
    EXPECT_EQ(w.marks().count(), 31);
    w.clickCell(32, ColMark);
    EXPECT_EQ(w.marks().count(), 32);

    // Filter: no marks, but Open File keeps its state until the next click.
    w.applyFilter();
    EXPECT_EQ(w.marks().count(), 0);
    EXPECT_EQ(column(w, ColMark), QStringList(34, " "));
    EXPECT_TRUE(w.openButton()->isEnabled());
    w.openMarked();
    EXPECT_EQ(prompts.messageTexts().last(), resText(311));
    EXPECT_TRUE(opened.isEmpty());

    // Folder change: no marks and Open File disabled.
    w.clickCell(3, ColMark);
    w.setFolder(folder);
    EXPECT_EQ(w.marks().count(), 0);
    EXPECT_FALSE(w.openButton()->isEnabled());
}

TEST_F(OpenRecordWindowTest, ColumnWidthsAreStoredWithAFloorAndNotWhileMinimised)
{
    OpenRecordWindow w;
    w.resize(1200, 700);
    w.show();
    w.load();
    // Qt raises a section width set by code to the header's minimum, so without this the column
    // could not be made 1 pixel wide.
    w.list()->horizontalHeader()->setMinimumSectionSize(1);
    w.list()->setColumnWidth(2, 1);   // 1 pixel is less than 50 twips
    w.list()->setColumnWidth(4, 200);
    w.saveGridWidths();
    EXPECT_EQ(Get_User_Setting(kAppTitle, "FileOpenGrid", "Col1").toString(), "50");
    // Widths are stored in twips, 1440 to an inch: at 96 pixels per inch, 200 pixels become 200 *
    // 1440 / 96 = 3000. Setting numbers are one less than the list column, so column 4 is Col3.
    EXPECT_EQ(Get_User_Setting(kAppTitle, "FileOpenGrid", "Col3").toString(), QString::number(200 * 1440 / w.logicalDpiX()));
    EXPECT_FALSE(Get_User_Setting(kAppTitle, "FileOpenGrid", "Col10").isValid());   // read, never written

    w.showMinimized();
    w.list()->setColumnWidth(4, 300);
    // A minimised window must leave the settings alone: Col3 keeps the value for 200 pixels
    // although the column is now set to 300.
    w.saveGridWidths();
    EXPECT_EQ(Get_User_Setting(kAppTitle, "FileOpenGrid", "Col3").toString(), QString::number(200 * 1440 / w.logicalDpiX()));

    // A new window takes the stored widths back.
    OpenRecordWindow again;
    again.resize(1200, 700);
    again.show();
    again.load();
    EXPECT_EQ(again.list()->columnWidth(4), 200);
}

TEST_F(OpenRecordWindowTest, ColumnsShowTheirHeadingAndContentAndTheEmptyDescriptorMarkerIsBlank)
{
    const double d = today();
    DownloadColumns blankTitle = singleTrace(6, 2, d - 3, d - 2, "W1");
    blankTitle[QStringLiteral("GraphTitle")] = jet::Value(QString(QChar(0)));   // the stored "no descriptor"
    ASSERT_TRUE(writeDataFile(folder + "QM340_w.sdb", 6, 2, {blankTitle, singleTrace(6, 2, d - 2, d - 1, "W2")}));
    OpenRecordWindow w;
    w.resize(1600, 700);
    w.show();
    w.load();
    ASSERT_EQ(w.list()->rowCount(), 2);
    const QStringList descriptors = column(w, ColDescriptor);
    EXPECT_TRUE(descriptors.contains(QString())) << descriptors.join('|').toStdString();
    EXPECT_TRUE(descriptors.contains("Stored title"));

    const QFontMetrics fm = w.list()->horizontalHeader()->fontMetrics();
    int widest = 0;
    for (int c = 1; c <= 11; ++c) {
        const int width = w.list()->columnWidth(c);
        const QString heading = w.list()->horizontalHeaderItem(c)->text();
        EXPECT_GE(width, fm.horizontalAdvance(heading)) << heading.toStdString();
        for (int r = 0; r < w.list()->rowCount(); ++r) {
            const QString text = w.list()->item(r, c)->text().section('\n', 0, 0);
            // For the manifest and the file path only the heading has to fit; their texts may be
            // wider than the column.
            if (c != ColManifest && c != ColFilePath) {
                EXPECT_GE(width, w.list()->fontMetrics().horizontalAdvance(text)) << heading.toStdString();
            }
        }
        widest = std::max(widest, width);
    }
    // No column takes most of the list.
    EXPECT_LT(widest, w.list()->viewport()->width() / 2);

    // Widths stored narrower (under another interface language, or before longer records were
    // listed: 50 twips, the floor) still show the heading and the records' texts whole, the dates
    // with their times.
    for (int c = 0; c < 10; ++c)
        Save_User_Setting(kAppTitle, "FileOpenGrid", QStringLiteral("Col%1").arg(c), "50");
    OpenRecordWindow again;
    again.resize(1600, 700);
    again.show();
    again.load();
    // Stops at 10 where the earlier loop ran to 11, because Col0 to Col9 hold the widths of list
    // columns 1 to 10.
    for (int c = 1; c <= 10; ++c) {
        const QString heading = again.list()->horizontalHeaderItem(c)->text();
        EXPECT_GE(again.list()->columnWidth(c), fm.horizontalAdvance(heading)) << heading.toStdString();
        if (c == ColManifest || c == ColFilePath)
            continue;
        for (int r = 0; r < again.list()->rowCount(); ++r) {
            const QString text = again.list()->item(r, c)->text().section('\n', 0, 0);
            EXPECT_GE(again.list()->columnWidth(c), again.list()->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
    }
}

// A record's texts as a data file holds them, listed as every window shows them: a NUL between
// words is a blank and joins nothing, a manifest of erased memory is none, and the empty text a
// file stores as one NUL is empty.
TEST_F(OpenRecordWindowTest, TheListShowsARecordsTextsAsEveryWindowDoes)
{
    const double d = today();
    const QChar nul(0);
    const struct {
        const char* file;
        int type, generation;
        const char* column;
        QString stored;
        // List column in which the stored text must appear. One list column can be fed by
        // different file fields: ColManifest shows User_Manifest_Text for types 12 and 20 but
        // User_Text for type 18.
        int shownIn;
        // A NUL between words becomes one blank and blanks are not merged, so LAB, NUL, blank, 2
        // is shown with two blanks.
        QString shown;
    } cases[] = {
        {"QM22T_m.sdb", 12, 4, "User_Manifest_Text", QStringLiteral("Vaccines") + nul + QStringLiteral("Shelf 4"), ColManifest,
         QStringLiteral("Vaccines Shelf 4")},
        {"QM22T_s.sdb", 12, 4, "Manufacturer_Serial_No", QStringLiteral("AB") + nul + QStringLiteral("CD"), ColSerial,
         QStringLiteral("AB CD")},
        {"QM460_e.sdb", 20, 4, "User_Manifest_Text", QString(128, QChar(0xFF)), ColManifest, QString()},
        {"QM9000_l.sdb", 18, 2, "Location", QStringLiteral("LAB") + nul + QStringLiteral(" 2"), ColTagNo, QStringLiteral("LAB  2")},
        {"QM9000_t.sdb", 18, 2, "TypeString", QStringLiteral("QM9000") + nul + QStringLiteral("Net"), ColType,
         QStringLiteral("QM9000 Net")},
        {"QM9000_e.sdb", 18, 2, "User_Text", QString(1, nul), ColManifest, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Removes the file of the case before, since the window lists the whole folder and
        // rowCount() must be 1.
        for (const QString& old : QDir(folder).entryList({QStringLiteral("*.sdb")}))
            QFile::remove(folder + old);
        DownloadColumns record = multiChannel(c.type, d - 3, d - 2, QStringLiteral("S1"));
        record[QLatin1String(c.column)] = jet::Value(c.stored);
        ASSERT_TRUE(writeDataFile(folder + QLatin1String(c.file), c.type, c.generation, {record}));
        OpenRecordWindow w;
        w.load();
        ASSERT_EQ(w.list()->rowCount(), 1);
        EXPECT_EQ(w.list()->item(0, c.shownIn)->text().toStdString(), c.shown.toStdString());
    }
}

TEST_F(OpenRecordWindowTest, ScanProgressWindowCountsFilesAndCancels)
{
    const double d = today();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(writeDataFile(folder + QStringLiteral("QM340_%1.sdb").arg(i), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "P")}));
    ScanProgressWindow progress;
    progress.show();
    ScanObserver o = progress.observer();
    QStringList counts;
    // Copied before the member is replaced, so that the new callback can still update the label;
    // calling o.fileCounter from inside it would recurse without end.
    auto counter = o.fileCounter;
    o.fileCounter = [&](int i, int n) {
        counter(i, n);
        counts << progress.countLabel()->text();
        // i counts from 0, so this is the second of four files. Cancel takes effect after that
        // file, which gives two rows and no third count.
        if (i == 1)
            progress.cancelButton()->click();   // the user presses Cancel while the second file is read
    };
    const ScanResult r = Scan_Logger_Files(folder, d - 30, d + 1, o);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rows.size(), 2);
    EXPECT_EQ(counts, (QStringList{" 1 of 4" + resText(854), " 2 of 4" + resText(854)}));
    EXPECT_TRUE(progress.nameLabel()->text().endsWith("QM340_1.sdb"));
}

TEST_F(OpenRecordWindowTest, CancelledScanShowsWhatWasListed)
{
    const double d = today();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeDataFile(folder + QStringLiteral("QM340_%1.sdb").arg(i), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "Q")}));
    // Stands in for the progress window. seen is 1 after the first counter call and 2 after the
    // second, when the cancel request turns true; the second file is still listed, giving 2 rows.
    setRecordScanner([](QWidget*, const QString& f, double a, double b) {
        ScanObserver o;
        int seen = 0;
        o.fileCounter = [&seen](int, int) { ++seen; };
        o.cancelRequested = [&seen] { return seen >= 2; };
        return Scan_Logger_Files(f, a, b, o);
    });
    OpenRecordWindow w;
    w.load();
    EXPECT_EQ(w.list()->rowCount(), 2);
    EXPECT_TRUE(w.isEnabled());
}

} // namespace
