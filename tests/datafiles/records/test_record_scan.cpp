/*
 * Checks the listing of logger files by writing encrypted data files to disk, listing them, and
 * comparing the rows, the messages shown and what is left in the folder. Most tests go through
 * ScanTest::scan, which stamps the files and walks the folder; a few call List_Logger_File on one
 * file to get past the check of its modification time. The passwords in force, the filter group,
 * the interface language and the data folder are state outside the scan's arguments, so a test
 * sets them before it scans. Files that cannot be read are followed to their end: moved to "Bad
 * Files", or left in place and reported.
 */
#include "datafiles/records/record_scan.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "datafiles/unreadable_file.h"
#include "records_fixture.h"
#include "shell/strings.h"
#include "support/file_bytes.h"
#include "support/file_modes.h"
#include "support/own_namespaces.h"
#include "support/rename_file_systems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::records;
using namespace kalvix::test::records;

namespace {

// Tests put files in folder, call scan with a range of dates, then pick out one file's rows with
// rowsOf. A test may point folder somewhere else before it writes its files, and the helpers
// follow it.
class ScanTest : public RecordsFixture {
protected:
    // Plain concatenation, so folder must end with a slash; tests that replace folder keep one at
    // its end.
    QString file(const QString& name) const { return folder + name; }
    // The files the test wrote or changed, as changed now.
    ScanResult scan(double first, double last)
    {
        // The scan holds a file's modification time against the range as well as the download
        // dates. With the stamp, a range ending at d + 1 takes in the files here and one ending at
        // d - 300 takes in none. Subfolders are not entered, so files already in "Bad Files" keep
        // their times.
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
            stampedNow(f.filePath());
        return Scan_Logger_Files(folder, first, last);
    }
    // Matches the whole path in the row's cell, not the bare name. A file that gave no row yields
    // an empty list, from which value(0) makes a default row.
    QList<RecordRow> rowsOf(const ScanResult& r, const QString& name) const
    {
        QList<RecordRow> out;
        for (const RecordRow& row : r.rows)
            if (row.cells[ColFilePath] == file(name))
                out << row;
        return out;
    }
};

// Runs of two or three blanks stay as they are, while five shrink to two. CR and LF each turn into
// a blank, so "one\r\ntwo" is joined by two blanks; blanks at either end go, which leaves nothing
// of a text made of line ends alone.
TEST(CleanGridText, ShortensLongRunsAndJoinsLines)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a  b", "a  b"},
        {"a   b", "a   b"},
        {"a     b", "a  b"},
        {"  one\r\ntwo  ", "one  two"},
        {"\r\n\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clean_Grid_Text(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Characters 255 and 0 each count as a blank, hence two between x and y. This text is put
    // together from QChar because a C string in the table above would end at the zero character.
    EXPECT_EQ(Clean_Grid_Text(QStringLiteral("x") + QChar(255) + QChar(0) + QStringLiteral("y")), QStringLiteral("x  y"));
}

// The positions checked here pin the order of the candidate list as well as its content. A
// password's own type and generation are kept apart from the ones its file is recorded under, and
// the recorded generation depends on the group asked for.
TEST(ScanCandidates, GroupsAndRecordedGenerations)
{
    EXPECT_EQ(Scan_Candidates(1).size(), 48u);
    const PasswordCandidate c29 = Scan_Candidates(1)[28];
    EXPECT_EQ(c29.passwordType, 11);
    EXPECT_EQ(c29.passwordGeneration, 4);
    EXPECT_EQ(c29.recordedGeneration, 3);   // 11/4 records generation 3 when all families are tried
    EXPECT_EQ(Scan_Candidates(1)[47].passwordType, 23);
    // Mk3 20/2 records generation 3 within its own group, 2 under all families.
    EXPECT_EQ(Scan_Candidates(5)[2].recordedGeneration, 3);
    EXPECT_EQ(Scan_Candidates(1)[23].recordedGeneration, 2);
    // A recorded type of 0 stands for "same as the password's type".
    EXPECT_EQ(Scan_Candidates(2)[0].recordedType, 0);
    EXPECT_EQ(Scan_Candidates(15).size(), 1u);
    // An unknown group number gives as many candidates as group 1 rather than an empty list.
    EXPECT_EQ(Scan_Candidates(99).size(), 48u);
    // Every T/G the program knows is a candidate of group 1.
    for (int g = 2; g <= 15; ++g)
        for (const PasswordCandidate& c : Scan_Candidates(g)) {
            // Looks for the pair of password type and generation only; the recorded generation may
            // differ between groups, so it must not be part of the match.
            bool found = false;
            for (const PasswordCandidate& a : Scan_Candidates(1))
                found |= a.passwordType == c.passwordType && a.passwordGeneration == c.passwordGeneration;
            EXPECT_TRUE(found) << g << " " << c.passwordType << "/" << c.passwordGeneration;
        }
}

// The type alone does not settle the layout: 12/2 is read as a single trace, although type 12 also
// has files of several channels. Type 0 falls to the single-trace layout.
TEST(RowLayouts, ChosenByTypeAndGeneration)
{
    const struct {
        int type, gen;
        RowLayout layout;
    } cases[] = {
        {11, 3, RowLayout::Button}, {23, 6, RowLayout::Button}, {12, 2, RowLayout::SingleTrace},
        {18, 1, RowLayout::Network}, {19, 5, RowLayout::Qm24th}, {20, 2, RowLayout::Mk3},
        {21, 5, RowLayout::Mk3},     {0, 1, RowLayout::SingleTrace}, {14, 2, RowLayout::SingleTrace},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Row_Layout_Of(c.type, c.gen), c.layout) << c.type << "/" << c.gen;
}

// The numbers given to writeDataFile choose the password, those given to singleTrace or
// multiChannel go into the download. The two may differ, as for QM460_old.sdb, written under the
// password of 2/1 with a download of 1/1.
TEST_F(ScanTest, ListsEveryFamilyWithItsLayout)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_a.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "S6", 2)}));
    ASSERT_TRUE(writeDataFile(file("QM460_old.sdb"), 2, 1, {singleTrace(1, 1, d - 3, d - 2, "S1")}));
    // Last read 299 days ago, far before the range that starts at d - 30, and still expected among
    // the six rows because of its layout.
    ASSERT_TRUE(writeDataFile(file("QM22T_b.sdb"), 12, 4, {multiChannel(12, d - 300, d - 299, "B12")}));
    // The extra record holds the same issue time and serial number as the download, d - 3 and N18.
    // Its title is stored with a blank at each end, and the Descriptor cell is expected without
    // them.
    ASSERT_TRUE(writeDataFile(file("QM9000_n.sdb"), 18, 2, {multiChannel(18, d - 3, d - 2, "N18")},
                              {{{"Issued_DateTime", jet::Value(d - 3)},
                                {"Serial_No", jet::Value(QStringLiteral("N18"))},
                                {"GRAPH_TITLE", jet::Value(QStringLiteral(" Net title "))}}}));
    ASSERT_TRUE(writeDataFile(file("QM24TH_q.sdb"), 19, 5, {multiChannel(19, d - 3, d - 2, "Q19")}));
    ASSERT_TRUE(writeDataFile(file("QM460_mk3.sdb"), 20, 4, {multiChannel(20, d - 3, d - 2, "M20")}));

    const ScanResult r = scan(d - 30, d + 1);
    EXPECT_FALSE(r.gaveUp);
    ASSERT_EQ(r.rows.size(), 6);

    const RecordRow st = rowsOf(r, "QM340_a.sdb").value(0);
    EXPECT_EQ(st.cells[ColSerial], "S6");
    EXPECT_EQ(st.cells[ColTagNo], "777");
    EXPECT_EQ(st.cells[ColDescriptor], "Stored title");
    EXPECT_EQ(st.cells[ColReadings], "120");
    EXPECT_EQ(st.cells[ColManifest], "Line one  line two");
    EXPECT_EQ(st.cells[ColRecordNo], "1");
    EXPECT_EQ(st.cells[ColFileVersion], "2");
    EXPECT_EQ(st.cells[ColLastReading], Record_Date_Text(d - 2));
    // Follows from the last argument of singleTrace above: alarm flags of 2 are a known alarm.
    EXPECT_TRUE(st.alarm);

    const RecordRow old = rowsOf(r, "QM460_old.sdb").value(0);
    EXPECT_EQ(old.cells[ColFileVersion], "1");
    EXPECT_EQ(old.cells[ColDescriptor], "1");   // no issue time in single-trace files: no title
    EXPECT_EQ(old.cells[ColIssued], Record_Date_Text(d - 3));

    // Button files of generation 3 on list every download whatever its end.
    const RecordRow button = rowsOf(r, "QM22T_b.sdb").value(0);
    // The password is that of 12/4, but with all families tried its file is recorded as generation
    // 3; under its own filter group the same kind of file shows 4.
    EXPECT_EQ(button.cells[ColFileVersion], "3");
    EXPECT_EQ(button.cells[ColTagNo], "");
    EXPECT_EQ(button.cells[ColReadings], "500");
    EXPECT_EQ(button.cells[ColManifest], "manifest");

    const RecordRow net = rowsOf(r, "QM9000_n.sdb").value(0);
    EXPECT_EQ(net.cells[ColType], "QM9000 Net");
    EXPECT_EQ(net.cells[ColTagNo], "Room 4");
    EXPECT_EQ(net.cells[ColDescriptor], "Net title");

    EXPECT_EQ(rowsOf(r, "QM460_mk3.sdb").value(0).cells[ColTagNo], "42");
    EXPECT_EQ(rowsOf(r, "QM24TH_q.sdb").value(0).cells[ColSerial], "Q19");
    // Every file the scan looked at ends read-only.
    EXPECT_FALSE(QFileInfo(file("QM340_a.sdb")).isWritable() && test::fileModesBind());
}

// A download outside the range is skipped without ending the walk through the file. Record numbers
// are positions in the file, not in the list: with OLD left out, C is still number 3, which is
// what opening a row later depends on.
TEST_F(ScanTest, DownloadOutsideTheRangeDoesNotHideLaterOnes)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_r.sdb"), 6, 2,
                              {singleTrace(6, 2, d - 5, d - 4, "A"), singleTrace(6, 2, d - 200, d - 199, "OLD"),
                               singleTrace(6, 2, d - 3, d - 2, "C")}));
    // The date compared is that of the last reading. In the second case A ends exactly on d - 4
    // and C exactly on d - 2, and both are listed although A was issued at d - 5, before the
    // range. Moving the start to d - 3.5 drops A.
    const struct {
        double first, last;
        QStringList serials;
        QStringList numbers;
    } cases[] = {
        {d - 30, d + 1, {"A", "C"}, {"1", "3"}},
        {d - 4, d - 2, {"A", "C"}, {"1", "3"}},        // both edges are inside
        {d - 3.5, d + 1, {"C"}, {"3"}},
        {d - 300, d + 1, {"A", "OLD", "C"}, {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        // The file itself must lie in the range too: widen only the record range check.
        QList<RecordRow> rows;
        // Called directly because the folder scan would pass over a file written today when the
        // range ends at d - 2.
        EXPECT_EQ(List_Logger_File("QM340_r.sdb", folder, c.first, c.last, rows), ListOutcome::Read);
        QStringList serials, numbers;
        for (const RecordRow& row : rows) {
            serials << row.cells[ColSerial];
            numbers << row.cells[ColRecordNo];
        }
        EXPECT_EQ(serials, c.serials) << c.first - d;
        EXPECT_EQ(numbers, c.numbers);
    }
}

// The download's last reading, d - 399, lies inside the first range, so the empty result can only
// come from the file's modification time, which is now. Stretching the range to d + 1 brings the
// row back.
TEST_F(ScanTest, FileModifiedOutsideTheRangeIsNotOpened)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_f.sdb"), 6, 2, {singleTrace(6, 2, d - 400, d - 399, "X")}));
    EXPECT_TRUE(scan(d - 500, d - 300).rows.isEmpty());
    EXPECT_EQ(scan(d - 500, d + 1).rows.size(), 1);
}

// Group 8 takes both generations of type 12, group 7 type 11, group 2 type 6, and group 15 matches
// none of the four files. Group 1 runs last and still finds all four, which also shows that the
// narrower groups left the other families' files in place.
TEST_F(ScanTest, FilterGroupsListOnlyTheirFamily)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM22T_1.sdb"), 12, 4, {multiChannel(12, d - 3, d - 2, "B12")}));
    ASSERT_TRUE(writeDataFile(file("QM22T_2.sdb"), 12, 2, {singleTrace(12, 2, d - 3, d - 2, "B12old")}));
    ASSERT_TRUE(writeDataFile(file("QM21T_1.sdb"), 11, 4, {multiChannel(11, d - 3, d - 2, "B11")}));
    ASSERT_TRUE(writeDataFile(file("QM340_1.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "S6")}));
    const struct {
        int group;
        QStringList serials;
        QString version;
    } cases[] = {
        {8, {"B12old", "B12"}, "4"},
        {7, {"B11"}, "4"},
        {2, {"S6"}, "2"},
        {15, {}, ""},
        {1, {"B11", "B12old", "B12", "S6"}, ""},
    };
    for (const auto& c : cases) {
        appConfig().Open_Filter_Group = qint16(c.group);
        const ScanResult r = scan(d - 30, d + 1);
        QStringList serials;
        for (const RecordRow& row : r.rows)
            serials << row.cells[ColSerial];
        // Both sides are sorted, so the order of the rows is not part of this check.
        serials.sort();
        QStringList want = c.serials;
        want.sort();
        EXPECT_EQ(serials, want) << c.group;
        if (!c.version.isEmpty()) {
            for (const RecordRow& row : r.rows) {
                // B12old is left out since it is of generation 2. An empty version in the table
                // skips the check, as for group 1, where 12/4 is recorded as 3 and not 4.
                if (row.cells[ColSerial] == "B12" || row.cells[ColSerial] == "B11") {
                    EXPECT_EQ(row.cells[ColFileVersion], c.version) << c.group;
                }
            }
        }
    }
}

// A file no password of the program opens (one whose first page fails its check: damaged
// there, or written with a password of another program) is said, naming it, and left where it
// is; the files around it are listed. A file of a code page that cannot read it back gives no
// rows and no message.
TEST_F(ScanTest, AFileNoPasswordOpensIsSaidAndLeftInPlace)
{
    const double d = today();
    // The table in force decides the key a file is written with. It is swapped for this one write
    // and put back before the scan, so QM340_u.sdb is a sound file that no password in the
    // program's table opens.
    DataFilePasswordTable other;
    other.insert(6, 2, QStringLiteral("somebody else's"));
    setDataFilePasswords(&other);
    ASSERT_TRUE(writeDataFile(file("QM340_u.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "U")}));
    setDataFilePasswords(&m_passwords);
    ASSERT_TRUE(writeDataFile(file("QM340_p.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "P")}));
    {
        // A byte of the first page's encrypted part changed: its check fails for every key.
        QFile f(file("QM340_p.sdb"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // getChar moves the position on by one, so a second seek is needed to write over the same
        // byte. The exclusive or with a nonzero value makes sure that the byte changes, and the
        // end of the block closes the file before the scan reads it.
        f.seek(200);
        char c = 0;
        f.getChar(&c);
        f.seek(200);
        f.putChar(char(c ^ 0x5A));
    }
    ASSERT_TRUE(writeDataFile(file("QM340_g.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "G")}));
    ASSERT_TRUE(writeDataFile(file("QM460_g1.sdb"), 2, 1, {singleTrace(1, 1, d - 3, d - 2, "G1")}));
    // Makes QM460_g1.sdb the file that is passed over without a word: it appears neither in the
    // rows nor among the messages expected below.
    appConfig().Single_Byte_Code_Page = false;
    const QByteArray damaged = File_Content_Hash(file("QM340_p.sdb"));
    const ScanResult r = scan(d - 30, d + 1);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows.first().cells[ColSerial], QStringLiteral("G"));
    // Compared as a complete list, which pins three things: one message for each file, p before u,
    // and nothing said about QM460_g1.sdb.
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{unreadableDataFileText(file("QM340_p.sdb")), unreadableDataFileText(file("QM340_u.sdb"))}));
    EXPECT_EQ(r.leftInPlace, (QStringList{file("QM340_p.sdb"), file("QM340_u.sdb")}));
    EXPECT_TRUE(r.movedToBadFiles.isEmpty());
    EXPECT_EQ(File_Content_Hash(file("QM340_p.sdb")), damaged);
    EXPECT_TRUE(QFileInfo::exists(file("QM340_u.sdb")));

    // Opened from the list all the same (it was listed before it was damaged): said, not silent.
    const int before = prompts.messages().size();
    EXPECT_FALSE(Open_Logger_File(file("QM340_p.sdb"), 1));
    ASSERT_EQ(prompts.messages().size(), before + 1);
    EXPECT_EQ(prompts.messages().last().text, unreadableDataFileText(file("QM340_p.sdb")));
}

// A logger file cut short (no whole number of pages), damaged: set aside as it is.
void cutShort(const QString& path)
{
    // Half the size plus 7 gives an odd length, and no whole number of pages is odd: 8192 bytes
    // become 4103. An ASSERT here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2 + 7));
}

// On a local disk and on shares whose rename takes no flags; a file set aside under the name of
// one set aside before (in the same second) takes a free name beside it, and both are kept.
TEST_F(ScanTest, DamagedFileIsMovedToBadFilesAndTheListRebuilt)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_good.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "G")}));
    // Kept outside the scanned folder so that the scan never meets it, and each round can copy the
    // same bytes in again under the same name.
    const QString damaged = root.path() + QStringLiteral("/damaged.sdb");
    ASSERT_TRUE(writeDataFile(damaged, 6, 2, {singleTrace(6, 2, d - 3, d - 2, "J")}));
    ASSERT_NO_FATAL_FAILURE(cutShort(damaged));
    QStringList setAside;
    for (const auto& fs : kalvix::test::kRenameFileSystems) {
        SCOPED_TRACE(fs.name);
        // In force until the end of the round, so the copy, both scans and the checks between them
        // run under the same rename behaviour.
        const kalvix::test::UseFileSystem onIt(fs);
        ASSERT_TRUE(QFile::copy(damaged, file("QM340_junk.sdb")));
        const QByteArray hash = File_Content_Hash(file("QM340_junk.sdb"));
        const qsizetype before = prompts.messages().size();
        const ScanResult r = scan(d - 30, d + 1);
        EXPECT_FALSE(r.gaveUp);
        ASSERT_EQ(r.movedToBadFiles.size(), 1);
        const QString target = r.movedToBadFiles.first();
        EXPECT_TRUE(target.startsWith(appConfig().Logger_File_Path + "/Bad Files/"));
        EXPECT_TRUE(QFileInfo(target).fileName().contains("___QM340_junk")) << target.toStdString();
        EXPECT_TRUE(target.endsWith(".sdb"));
        EXPECT_FALSE(setAside.contains(target)) << "never over a file set aside before";
        setAside << target;
        // Earlier rounds are checked again each time: a later file that took over an earlier one's
        // name would show up here as a lost or changed file.
        for (const QString& earlier : std::as_const(setAside))
            EXPECT_EQ(File_Content_Hash(earlier), hash) << earlier.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file("QM340_junk.sdb")));
        EXPECT_EQ(r.rows.size(), 1);
        ASSERT_GT(prompts.messages().size(), before);
        // The message at index before is the first one this scan showed; the box must name the
        // very path the file ended up at.
        EXPECT_TRUE(prompts.messageTexts().at(before).contains("Bad file will be moved to the following location:\n" + target));
        // The next listing finds nothing more to move.
        EXPECT_TRUE(scan(d - 30, d + 1).movedToBadFiles.isEmpty());
    }
}

// Only a logger file that is damaged is set aside: a file at a logger file's name that does not
// read as one (a second name of the user's notes, a text file, another program's database, a file
// another program encrypted) stays where it is with every byte, said as what it is, never as a
// damaged logger file; the files around it are listed.
TEST_F(ScanTest, OnlyADamagedLoggerFileIsSetAsideAnyOtherFileIsSaidAsWhatItIs)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_good.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "G")}));
    const QString notes = root.path() + QStringLiteral("/notes.txt");
    const QString at = file("QM340_x.sdb");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // Two full pages of 4096 bytes with no SQLite header, so the length gives no sign of a cut.
    // The formula makes the same bytes on each run, beginning with 13 and 151.
    QByteArray random(2 * 4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    const QString secondName = QStringLiteral("it has another name too (a hard link)");
    // Keeps the first paragraph, up to the first blank line, so the check does not hang on the
    // rest of the message.
    const QString notALoggerFile = notALoggerFileText(at).section(QStringLiteral("\n\n"), 0, 0);
    // Each case puts one file at the same path. The SQLite header in the third case is given a
    // length of 16 because its closing zero byte belongs to it, which the plain literal would
    // leave out.
    const struct {
        const char* what;
        std::function<void()> put;
        bool setAside;
        QString says;
    } cases[] = {
        {"a second name of the user's notes",
         [&] {
             write(notes, "notes of the week\n");
             ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(at).constData()), 0);
         },
         false, secondName},
        {"a text file of this user's", [&] { write(at, "notes of the week\n"); }, false, notALoggerFile},
        {"another program's database, not encrypted",
         [&] { write(at, QByteArray("SQLite format 3", 16) + QByteArray(2 * 4096 - 16, '\0')); }, false, notALoggerFile},
        {"a file another program encrypted", [&] { write(at, random); }, false, unreadableDataFileText(at)},
        {"a logger file cut short",
         [&] {
             ASSERT_TRUE(writeDataFile(at, 6, 2, {singleTrace(6, 2, d - 3, d - 2, "C")}));
             cutShort(at);
         },
         true, QStringLiteral("Bad file will be moved to the following location:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names go before each case. After the first case they are one file, and writing
        // through one would change the other. Removing the notes also makes the check at the end
        // of the loop apply to the first case alone.
        QFile::remove(at);
        QFile::remove(notes);
        ASSERT_NO_FATAL_FAILURE(c.put());
        const QByteArray bytes = File_Content_Hash(at);
        const qsizetype before = prompts.messages().size();
        const ScanResult r = scan(d - 30, d + 1);
        const QString said = prompts.messageTexts().mid(before).join(QStringLiteral("\n----\n"));
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        EXPECT_EQ(rowsOf(r, "QM340_good.sdb").size(), 1);
        if (c.setAside) {
            ASSERT_EQ(r.movedToBadFiles.size(), 1);
            EXPECT_EQ(File_Content_Hash(r.movedToBadFiles.first()), bytes);
            EXPECT_FALSE(QFileInfo::exists(at));
            continue;
        }
        // A file that is left must not be called damaged in either wording, even if the expected
        // text is in the message too.
        for (const char* damaged : {"logger file is damaged", "it is damaged"})
            EXPECT_FALSE(said.contains(QLatin1String(damaged))) << said.toStdString();
        EXPECT_TRUE(r.movedToBadFiles.isEmpty());
        EXPECT_EQ(r.leftInPlace, QStringList{at});
        EXPECT_EQ(File_Content_Hash(at), bytes) << "left where it is, with every byte";
        if (QFileInfo::exists(notes)) {
            EXPECT_EQ(test::readAll(notes), QByteArray("notes of the week\n"));
        }
    }
}

// A damaged file listed from another folder (a copy made to open what reads) is set aside beside
// itself, never in the data folder's Bad Files; its box is in the interface language from its
// first word to its last (the damage too, not the engine's English).
TEST_F(ScanTest, ADamagedFileOfAnotherFolderIsSetAsideBesideItInTheInterfaceLanguage)
{
    ASSERT_GE(Install_Language_Files(), 0);
    const double d = today();
    // A folder beside the data folder rather than the data folder itself. The place for "Bad
    // Files" must follow the scanned file here, not Logger_File_Path.
    folder = root.path() + QStringLiteral("/Copied here/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        int language;
        const char* readError;
        const char* damaged;
        const char* movedTo;
    } cases[] = {
        {kLanguageEnglish, "Error reading logger file.", "The logger file is damaged: its contents are malformed.",
         "Bad file will be moved to the following location:"},
        {kLanguageGerman, "Fehler beim Lesen der Loggerdatei.", "Die Loggerdatei ist beschädigt: Ihr Inhalt ist fehlerhaft.",
         "Die fehlerhafte Datei wird an folgenden Ort verschoben:"},
        {kLanguageFrench, "Erreur de lecture du fichier de l'enregistreur.",
         "Le fichier de l'enregistreur est endommagé : son contenu est mal formé.",
         "Le fichier défectueux sera déplacé à l'emplacement suivant :"},
        {kLanguageDutch, "Fout bij het lezen van het loggerbestand.", "Het loggerbestand is beschadigd: de inhoud is misvormd.",
         "Het beschadigde bestand wordt naar de volgende locatie verplaatst:"},
        {kLanguagePortuguese, "Erro ao ler o ficheiro do registador.",
         "O ficheiro do registador está danificado: o seu conteúdo está malformado.",
         "O ficheiro danificado será movido para o seguinte local:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        ASSERT_TRUE(writeDataFile(file("tmp.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "T")}));
        QFile f(file("tmp.sdb"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The cut is made and the file closed before it gets its logger file name, so the name the
        // scan reports never belongs to a half-prepared file.
        f.resize(f.size() / 2 + 7);
        f.close();
        ASSERT_TRUE(QFile::rename(file("tmp.sdb"), file("QM340_copy.sdb")));
        const qsizetype before = prompts.messages().size();
        const ScanResult r = scan(d - 30, d + 1);
        ASSERT_EQ(r.movedToBadFiles.size(), 1);
        EXPECT_TRUE(r.movedToBadFiles.first().startsWith(folder + "Bad Files/")) << r.movedToBadFiles.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(appConfig().Logger_File_Path + "/Bad Files"));
        ASSERT_GT(prompts.messages().size(), before);
        const QString said = prompts.messageTexts().at(before);
        // The beginning and the end of the box are compared separately. The start must be the read
        // error, a blank line, the damage and another blank line; the end must be the moved-to
        // line with the target path under it.
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.readError) + "\n\n" + QString::fromUtf8(c.damaged) + "\n\n"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.movedTo) + "\n" + r.movedToBadFiles.first())) << said.toStdString();
    }
    // The language is shared by the whole process, so it is set back for the tests that run after
    // this one.
    setCurrentLanguageOffset(kLanguageEnglish);
}

// One damaged file lets the scan finish with its rows, while a second makes it give up. Both are
// still moved first, and the message about giving up comes last.
TEST_F(ScanTest, TwoBadFilesEndTheScan)
{
    const double d = today();
    for (const char* name : {"A_junk.sdb", "B_trunc.sdb"}) {
        ASSERT_TRUE(writeDataFile(file("tmp.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "T")}));
        QFile f(file("tmp.sdb"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2 + 7);   // truncated: not a whole number of pages
        f.close();
        ASSERT_TRUE(QFile::rename(file("tmp.sdb"), file(name)));
    }
    const ScanResult r = scan(d - 30, d + 1);
    EXPECT_TRUE(r.gaveUp);
    EXPECT_EQ(r.movedToBadFiles.size(), 2);
    ASSERT_FALSE(prompts.messageTexts().isEmpty());
    EXPECT_TRUE(prompts.messageTexts().last().contains("Unable to open all tag files"));
}

TEST_F(ScanTest, BadFileUnderAPathHoldingBadIsLeftAndEndsTheScan)
{
    const double d = today();
    // The word "bad" in the folder's path is what matters here: a file that cannot be read under
    // such a path is not moved again, and the scan ends with gaveUp set.
    folder = root.path() + QStringLiteral("/bad ones/");
    QDir().mkpath(folder);
    QFile f(file("X.sdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'z'));
    f.close();
    const ScanResult r = scan(d - 30, d + 1);
    EXPECT_TRUE(r.gaveUp);
    EXPECT_TRUE(r.movedToBadFiles.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file("X.sdb")));
}

// The original may go only once its copy exists. When the target folder cannot be made, the file
// must still be at its old path and must not be reported as moved.
TEST_F(ScanTest, BadFileStaysWhenItsCopyCannotBeMade)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("X.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "X")}));
    ASSERT_NO_FATAL_FAILURE(cutShort(file("X.sdb")));
    // "Bad Files" cannot be created: a plain file holds its name.
    QFile blocker(appConfig().Logger_File_Path + "/Bad Files");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ScanResult r = scan(d - 30, d + 1);
    EXPECT_TRUE(r.movedToBadFiles.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file("X.sdb")));
}

// Read-only is the state a scan itself leaves files in, so the next listing has to work without
// write permission.
TEST_F(ScanTest, ReadOnlyFileIsListed)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(file("QM340_ro.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "RO")}));
    ASSERT_TRUE(QFile::setPermissions(file("QM340_ro.sdb"), QFile::ReadOwner | QFile::ReadGroup));
    EXPECT_EQ(scan(d - 30, d + 1).rows.size(), 1);
}

// Run by a user whom file modes bind (the superuser gives itself up for it: own_namespaces.h).
TEST_F(ScanTest, UnreadableFileIsReportedAndLeftInPlace)
{
    // Returns an empty text when the body ran, otherwise the reason it could not, and the test is
    // then skipped instead of passing unrun. As a superuser the file with no permission bits would
    // open, and nothing would be tested.
    const QString why = test::withoutSuperuser({root.path()}, [&] {
        const double d = today();
        ASSERT_TRUE(writeDataFile(file("QM340_locked.sdb"), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "L")}));
        ASSERT_TRUE(QFile::setPermissions(file("QM340_locked.sdb"), QFile::Permissions()));
        const ScanResult r = scan(d - 30, d + 1);
        EXPECT_TRUE(r.movedToBadFiles.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(file("QM340_locked.sdb")));
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The counter reaches 1 at the first file and cancelling is asked for from then on. That file's
// row is still delivered and the other two are not, so a cancelled scan keeps the rows it has.
TEST_F(ScanTest, CancelStopsTheWalk)
{
    const double d = today();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeDataFile(file(QStringLiteral("QM340_%1.sdb").arg(i)), 6, 2, {singleTrace(6, 2, d - 3, d - 2, "C")}));
    int seen = 0;
    ScanObserver o;
    o.fileCounter = [&](int, int count) { EXPECT_EQ(count, 3); ++seen; };
    o.cancelRequested = [&] { return seen >= 1; };
    // Bypasses the scan helper, which has no parameter for the observer.
    const ScanResult r = Scan_Logger_Files(folder, d - 30, d + 1, o);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rows.size(), 1);
}

TEST_F(ScanTest, EmptyFolderGivesNoRows)
{
    const ScanResult r = scan(0, today() + 1);
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_FALSE(r.gaveUp);
}

// Flags of 1, 2 and 3 each have their own text and count as an alarm. A value outside these, such
// as 7, sets unknownAlarm and not alarm, so code that reads the row has to look at both; 0 leaves
// the cell empty.
TEST_F(ScanTest, AlarmCellOfTheSingleTraceLayout)
{
    const double d = today();
    const struct {
        int flags;
        QString text;
        bool alarm;
        bool unknown;
    } cases[] = {
        {0, "", false, false},
        {1, resText(1573), true, false},
        {2, resText(1574), true, false},
        {3, resText(1575), true, false},
        {7, resText(1576), false, true},
    };
    // All cases go into one file as separate downloads. Rows come back in the order of the file,
    // so row i belongs to case i, and the size is asserted before the loop relies on that.
    QList<DownloadColumns> downloads;
    for (const auto& c : cases)
        downloads << singleTrace(6, 2, d - 3, d - 2, QString::number(c.flags), c.flags);
    ASSERT_TRUE(writeDataFile(file("QM340_alarms.sdb"), 6, 2, downloads));
    QList<RecordRow> rows;
    ASSERT_EQ(List_Logger_File("QM340_alarms.sdb", folder, d - 30, d + 1, rows), ListOutcome::Read);
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cells[ColAlarms], cases[i].text) << cases[i].flags;
        EXPECT_EQ(rows[i].alarm, cases[i].alarm) << cases[i].flags;
        EXPECT_EQ(rows[i].unknownAlarm, cases[i].unknown) << cases[i].flags;
    }
}

} // namespace
