/*
 * Stores simulated downloads in data files, edits their titles, comments and horizontal lines in
 * memory, saves them and checks both the result of reopening and the raw table rows. Most tests
 * follow one path: storeDownloads writes the file, openCurrent loads one download by its 1-based
 * position, the test edits what graphInfo, horzLineInfo and appConfig hold, and a save function
 * writes it back. Rows are looked up by issue time, so 45990.5 is both the stamp given to a
 * download and the key for finding its row. The save functions return -1 for success and 0 for
 * failure. The current download, appConfig and the fault and lock settings are shared state, so a
 * loop that needs a fresh start rebuilds its folder and changed settings are put back.
 */
#include "annotation_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_words.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_faults.h"
#include "support/other_processes.h"

#include <functional>
#include <optional>

using namespace kalvix;
using namespace kalvix::annotations;
using namespace kalvix::test::annotations;

namespace {


// Builds the result of a save that found the file held by another, so that the expected message
// can be composed with saveSurroundingsText and saveRefusedText instead of being spelled out in
// the test.
SafeUpdateResult busyResult()
{
    SafeUpdateResult r;
    r.failure = SafeUpdateFailure::Busy;
    return r;
}

// One logger type with the number of channels and axes whose values must come back after a reopen.
// axesWritten is the number compared and a minimum for the line objects present, not the upper
// limit: type 18 has 4 here, while a download given more line objects writes up to 7.
struct FamilyCase {
    const char* name;
    int type;
    int channelsWritten;
    int axesWritten;
};
// GoogleTest finds this overload by its name and argument type and prints the case's name in
// failure messages, rather than the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class AnnotationFamilies : public AnnotationFileTest, public ::testing::WithParamInterface<FamilyCase> {};

// Each family: comments saved alone, then lines saved alone, reopened with the download.
TEST_P(AnnotationFamilies, CommentsAndLinesSavedAloneComeBackWithTheDownload)
{
    const FamilyCase c = GetParam();
    const QString path = storeDownloads({familyDownload(c.type, 45990.5)});
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(openCurrent(path, 1)) << m_prompts.messageTexts().join(" | ").toStdString();
    ASSERT_EQ(appConfig().Opened_File_Path, path);

    // The blanks on both sides are deliberate: the title has to come back trimmed, as checked
    // after the last reopen.
    appConfig().Graph_Title = QStringLiteral("  Line 3 cold room  ");
    auto& info = graphInfo(current());
    // The collections count from 1. Nearly every value depends on n, so a channel written to
    // another channel's columns is noticed: channel 2 gets index 12 for its first comment and 32
    // for its second.
    for (int n = 1; n <= info.count(); ++n) {
        auto& g = info.item(n);
        g.Comment1 = QStringLiteral("door open %1").arg(n);
        // This value and the other fractions used here are exact in binary, so the later checks
        // can compare with plain equality and need no tolerance.
        g.Comment1PositionX = 46000.5 + n;
        g.Comment1PositionY_DegC = 4.5f + float(n);
        g.Comment1index = Byte(10 + n);
        g.Comment1showPosition = n % 2 == 0;
        g.Comment1LegendPositionXY_DegC = QStringLiteral("%1,%2").arg(100 + n).arg(200 + n);
        g.Comment2 = QStringLiteral("defrost %1").arg(n);
        g.Comment2PositionX = 46001.25;
        g.Comment2PositionY_DegC = -18.25f;
        g.Comment2index = Byte(30 + n);
        g.Comment2showPosition = true;
        g.Comment2LegendPositionXY_DegC = QStringLiteral("7,8,9");
    }
    // Plain auto makes a separate object instead of a reference. The comparison needs the values
    // as they were before the save, since a save can itself reset fields in memory and the reopen
    // loads the download anew.
    const auto written = info;
    ASSERT_EQ(Save_Comments_Only(), -1) << m_prompts.messageTexts().join(" | ").toStdString();
    EXPECT_FALSE(appConfig().Database_Busy);
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner) << "the data file is left read-only";

    auto& lines = horzLineInfo(current());
    // The comparison at the end reads items 1 to axesWritten, so a download with fewer line
    // objects has to stop the test here.
    ASSERT_GE(lines.count(), c.axesWritten);
    for (int k = 1; k <= lines.count(); ++k) {
        auto& h = lines.item(k);
        // Each axis gets its own A value, -13.5 for axis 1 and -15.5 for axis 3, while the B value
        // is the same on all axes.
        h.Horizontal_Line_A_Value = -12.5f - float(k);
        h.Horizontal_Line_A_Comment = QStringLiteral("min %1").arg(k);
        h.Horizontal_Line_A_Color = 0x112233 + k;
        h.Horizontal_Line_B_Value = 25.75f;
        h.Horizontal_Line_B_Comment = QStringLiteral("max");
        h.Horizontal_Line_B_Show_On_Graph = true;
        h.Horizontal_Line_B_Show_Values_In_Comment = true;
    }
    // Copied for the same reason as the comments: the lines read back are compared with what was
    // set, not with what the save left in memory.
    const auto writtenLines = lines;
    ASSERT_EQ(Save_Horizontal_Lines_Only(), -1) << m_prompts.messageTexts().join(" | ").toStdString();

    // Both saves are checked after this single reopen, so it also shows that saving the lines
    // alone does not undo the comments saved before them.
    ASSERT_TRUE(openCurrent(path, 1));
    EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("Line 3 cold room"));
    const auto& back = graphInfo(current());
    for (int n = 1; n <= c.channelsWritten; ++n) {
        SCOPED_TRACE(n);
        const auto& w = written.item(n);
        const auto& g = back.item(n);
        EXPECT_EQ(g.Comment1, w.Comment1);
        EXPECT_EQ(g.Comment2, w.Comment2);
        EXPECT_EQ(g.Comment1PositionX, w.Comment1PositionX);
        EXPECT_EQ(g.Comment2PositionX, w.Comment2PositionX);
        EXPECT_EQ(g.Comment1PositionY_DegC, w.Comment1PositionY_DegC);
        EXPECT_EQ(g.Comment2PositionY_DegC, w.Comment2PositionY_DegC);
        EXPECT_EQ(g.Comment1index, w.Comment1index);
        EXPECT_EQ(g.Comment2index, w.Comment2index);
        EXPECT_EQ(g.Comment1showPosition, w.Comment1showPosition);
        EXPECT_EQ(g.Comment2showPosition, w.Comment2showPosition);
        EXPECT_EQ(g.Comment1LegendPositionXY_DegC, w.Comment1LegendPositionXY_DegC);
        EXPECT_EQ(g.Comment2LegendPositionXY_DegC, w.Comment2LegendPositionXY_DegC);
    }
    // Comments were set on all channels in memory, but those past channelsWritten cannot be
    // stored, so after the reopen they must differ. If the download has no such channels the loop
    // does not run.
    for (int n = c.channelsWritten + 1; n <= back.count(); ++n)
        EXPECT_NE(back.item(n).Comment1, written.item(n).Comment1) << "channel " << n << " has no comment columns";
    const auto& linesBack = horzLineInfo(current());
    for (int k = 1; k <= c.axesWritten; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(linesBack.item(k), writtenLines.item(k));
    }
}

// The first argument, the prefix, is left empty, so a test's name ends in "/button11" and the
// like. GoogleTest accepts only letters, digits and underscores in these generated names and
// requires them to be unique, which a new FamilyCase name must respect.
INSTANTIATE_TEST_SUITE_P(, AnnotationFamilies,
                         ::testing::Values(FamilyCase{"button11", 11, 1, 1}, FamilyCase{"button23", 23, 1, 1},
                                           FamilyCase{"humidity19", 19, 4, 3}, FamilyCase{"mk3tag20", 20, 1, 1},
                                           FamilyCase{"network18", 18, 9, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds nothing to the base fixture; it gives the tests below their own suite name and the type
// that the arrange functions of the case tables take.
class AnnotationSave : public AnnotationFileTest {};

// Titles and comments that are empty, blank, very short, or hold quotes and non-ASCII text.
TEST_F(AnnotationSave, TextsSurviveTheRoundTrip)
{
    // The text put into memory and the text expected after saving and reopening. The two differ
    // where outer blanks are lost, as with "  padded  ", which comes back as "padded".
    struct TextCase {
        QString written;
        QString readBack;
    };
    const TextCase cases[] = {
        {"", ""},
        {"    ", ""},
        {"a", "a"},
        {"ab", "ab"},
        {"  padded  ", "padded"},
        {"it's \"cold\"; 'x' -- ", "it's \"cold\"; 'x' --"},
        {QStringLiteral("Kühlraum 5 °C – Überprüft ✓ 冷"), QStringLiteral("Kühlraum 5 °C – Überprüft ✓ 冷")},
    };
    // All cases share this one file, so each save also has to replace the text, or the empty
    // marker, left by the case before it.
    const QString path = storeDownloads({familyDownload(18, 45990.5)});
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.written.toStdString());
        ASSERT_TRUE(openCurrent(path, 1));
        appConfig().Graph_Title = tc.written;
        // The same text goes to channels 1 and 9 and to axes 1 and 4, the first and last that the
        // type 18 family case compares, so both ends of the column range are covered.
        graphInfo(current()).item(1).Comment1 = tc.written;
        graphInfo(current()).item(9).Comment2 = tc.written;
        horzLineInfo(current()).item(1).Horizontal_Line_A_Comment = tc.written;
        horzLineInfo(current()).item(4).Horizontal_Line_B_Comment = tc.written;
        ASSERT_EQ(Save_Annotations_Only(), -1) << m_prompts.messageTexts().join(" | ").toStdString();

        // Overwrites the title in memory so that the next check can pass only if opening the file
        // really loads it. Otherwise the title set before the save would still be there and match.
        appConfig().Graph_Title = QStringLiteral("not read");
        ASSERT_TRUE(openCurrent(path, 1));
        EXPECT_EQ(appConfig().Graph_Title, tc.readBack);
        EXPECT_EQ(graphInfo(current()).item(1).Comment1, tc.readBack);
        EXPECT_EQ(graphInfo(current()).item(9).Comment2, tc.readBack);
        EXPECT_EQ(horzLineInfo(current()).item(1).Horizontal_Line_A_Comment, tc.readBack);
        EXPECT_EQ(horzLineInfo(current()).item(4).Horizontal_Line_B_Comment, tc.readBack);

        // What the file holds: the empty marker for a blank text, else the text untrimmed
        // (the title trimmed).
        const auto row = rowsOf(path, "Comment_Table").at(45990.5);
        // Decides which form the row must hold. For "  padded  " the title column holds "padded"
        // but the comment column keeps the outer blanks, so the trimming of comments seen above
        // happens on reading; a text of four blanks is stored as the marker in both.
        const bool blank = tc.written.trimmed().isEmpty();
        EXPECT_EQ(row.at("GRAPH_TITLE").toText(), blank ? kEmptyColumnMarker : tc.written.trimmed());
        EXPECT_EQ(row.at("CH1_COM1").toText(), blank ? kEmptyColumnMarker : tc.written);
        const auto lineRow = rowsOf(path, "Horizontal_Line_Table").at(45990.5);
        EXPECT_EQ(lineRow.at("AXIS_1_A_COMMENT").toText(), blank ? kEmptyColumnMarker : tc.written);
    }
}

// Checks two rules that the save applies to the fields around a comment. A blank comment loses its
// index and position text, in memory as well as in the row; a position text of fewer than three
// characters is stored as the marker, whatever the comment holds.
TEST_F(AnnotationSave, EmptyCommentsClearTheirAnnotationAndShortPositionTextsAreStoredAsTheMarker)
{
    const QString path = storeDownloads({familyDownload(19, 45990.5)});
    ASSERT_TRUE(openCurrent(path, 1));
    auto& info = graphInfo(current());
    info.item(1).Comment1 = QStringLiteral("   ");
    info.item(1).Comment1index = 7;
    info.item(1).Comment1LegendPositionXY_DegC = QStringLiteral("1,2,3");
    // This comment has text but a position text of only two characters. Its index 8 must survive,
    // which shows that a short position text does not clear the annotation as a blank comment
    // does.
    info.item(1).Comment2 = QStringLiteral("kept");
    info.item(1).Comment2index = 8;
    info.item(1).Comment2LegendPositionXY_DegC = QStringLiteral("12");
    info.item(2).Comment1 = QStringLiteral("x");
    info.item(2).Comment1LegendPositionXY_DegC = QStringLiteral("1,2");
    info.item(2).Comment2 = QStringLiteral("y");
    info.item(2).Comment2LegendPositionXY_DegC = QStringLiteral("1,2");
    info.item(2).Comment2LegendPositionXY_DegC = QStringLiteral("1;2");
    // A position text that already is the marker must be stored as that marker again.
    info.item(3).Comment1LegendPositionXY_DegC = kEmptyColumnMarker;
    ASSERT_EQ(Save_Comments_Only(), -1);

    // info refers to the live download and there was no reopen, so this and the next two checks
    // look at what the save changed in memory.
    EXPECT_EQ(info.item(1).Comment1index, 0) << "an empty comment has no annotation";
    EXPECT_EQ(info.item(1).Comment1LegendPositionXY_DegC, QString());
    EXPECT_EQ(info.item(1).Comment2index, 8);
    const auto row = rowsOf(path, "Comment_Table").at(45990.5);
    EXPECT_EQ(row.at("CH1_COM1").toText(), kEmptyColumnMarker);
    EXPECT_EQ(row.at("CH1_COM1_INDEX").toInt(), 0);
    EXPECT_EQ(row.at("CH1_COM1_LEGEND_XY").toText(), kEmptyColumnMarker);
    EXPECT_EQ(row.at("CH1_COM2_LEGEND_XY").toText(), kEmptyColumnMarker) << "2 characters";
    EXPECT_EQ(row.at("CH2_COM2_LEGEND_XY").toText(), QStringLiteral("1;2")) << "3 characters";
    EXPECT_EQ(row.at("CH3_COM1_LEGEND_XY").toText(), kEmptyColumnMarker);
}

// A file of several downloads: each save changes the rows of the opened download only, and
// only the rows of what it saves.
TEST_F(AnnotationSave, OnlyTheOpenedDownloadsRowsChange)
{
    // A save function with the tables it may touch. A false flag means that the opened download's
    // row in that table must stay exactly as it was.
    struct SaveCase {
        const char* name;
        qint16 (*save)();
        bool comments;
        bool lines;
    };
    const SaveCase saves[] = {
        {"comments", &Save_Comments_Only, true, false},
        {"lines", &Save_Horizontal_Lines_Only, false, true},
        {"both", &Save_Annotations_Only, true, true},
    };
    // Three logger types with three saves each make nine runs.
    for (int type : {11, 18, 19}) {
        for (const auto& sc : saves) {
            SCOPED_TRACE(sc.name);
            SCOPED_TRACE(type);
            // Every run starts from an empty folder, so that the rows recorded below as the state
            // before the save hold no edits from an earlier run.
            Release_Logger_Collections();
            QDir(folder()).removeRecursively();
            QDir().mkpath(folder());
            // The middle one of three downloads is opened, so a save that goes to the first or the
            // last row instead is caught.
            const QString path = storeDownloads({familyDownload(type, 45990.5), familyDownload(type, 45991.5),
                                                 familyDownload(type, 45992.5)});
            const auto loggerBefore = rowsOf(path, "Logger_Table");
            const auto commentsBefore = rowsOf(path, "Comment_Table");
            const auto linesBefore = rowsOf(path, "Horizontal_Line_Table");
            ASSERT_EQ(commentsBefore.size(), 3u);
            ASSERT_TRUE(openCurrent(path, 2));
            ASSERT_EQ(issuedTimeStamp(current()), 45991.5);
            // Title, comment and line are all edited whichever save is under test. The lines-only
            // run therefore shows that pending comment changes stay out of the file, and the
            // comments-only run shows the same for lines.
            appConfig().Graph_Title = QStringLiteral("second");
            graphInfo(current()).item(1).Comment1 = QStringLiteral("only here");
            horzLineInfo(current()).item(1).Horizontal_Line_A_Value = 1.25f;
            ASSERT_EQ(sc.save(), -1) << m_prompts.messageTexts().join(" | ").toStdString();

            EXPECT_EQ(rowsOf(path, "Logger_Table"), loggerBefore) << "readings are never rewritten";
            auto comments = rowsOf(path, "Comment_Table");
            auto lines = rowsOf(path, "Horizontal_Line_Table");
            if (sc.comments) {
                EXPECT_EQ(comments.at(45991.5).at("CH1_COM1").toText(), QStringLiteral("only here"));
                EXPECT_EQ(comments.at(45991.5).at("GRAPH_TITLE").toText(), QStringLiteral("second"));
            } else {
                EXPECT_EQ(comments.at(45991.5), commentsBefore.at(45991.5));
            }
            if (sc.lines) {
                EXPECT_EQ(lines.at(45991.5).at("AXIS_1_A_VALUE").toDouble(), 1.25);
                // The stored axis count is not an annotation, so it has to keep its value even
                // when the lines are saved.
                EXPECT_EQ(lines.at(45991.5).at("NO_AXIS_TO_CREATE"), linesBefore.at(45991.5).at("NO_AXIS_TO_CREATE"));
            } else {
                EXPECT_EQ(lines.at(45991.5), linesBefore.at(45991.5));
            }
            // With the opened download's row taken out of both sides, the maps are compared whole.
            // That catches a changed row of another download as well as one that was added or
            // lost.
            comments.erase(45991.5);
            lines.erase(45991.5);
            auto commentsOthers = commentsBefore;
            auto linesOthers = linesBefore;
            commentsOthers.erase(45991.5);
            linesOthers.erase(45991.5);
            EXPECT_EQ(comments, commentsOthers);
            EXPECT_EQ(lines, linesOthers);
        }
    }
}

// The number of axes written is the smaller of the line objects present and seven. Too few objects
// is no error for this logger type, unlike type 19, where the save is refused when only two
// remain.
TEST_F(AnnotationSave, NetworkLoggerWritesAxesItHasUpToSeven)
{
    struct AxisCase {
        int objects;
        int written;
    };
    for (const AxisCase ac : {AxisCase{9, 7}, AxisCase{2, 2}}) {
        SCOPED_TRACE(ac.objects);
        Release_Logger_Collections();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QString path = storeDownloads({familyDownload(18, 45990.5)});
        ASSERT_TRUE(openCurrent(path, 1));
        auto& lines = horzLineInfo(current());
        // The stored line objects are replaced so that the test controls their number. Each new
        // one carries 50 plus its position as its A value, 51 for the first.
        lines.clear();
        for (int k = 1; k <= ac.objects; ++k) {
            auto h = kalvix::test::multi::lines(k);
            h.Horizontal_Line_A_Value = 50.0f + float(k);
            lines.add(h);
        }
        // Read before the save because it supplies the expected values for the axes that have no
        // line object.
        const auto before = rowsOf(path, "Horizontal_Line_Table").at(45990.5);
        ASSERT_EQ(Save_Horizontal_Lines_Only(), -1) << m_prompts.messageTexts().join(" | ").toStdString();
        const auto row = rowsOf(path, "Horizontal_Line_Table").at(45990.5);
        // With two objects, axes 1 and 2 must read 51 and 52 and axes 3 to 7 must equal the
        // earlier row. With nine, all seven columns must read 51 to 57, and objects 8 and 9 must
        // not make the save fail.
        for (int k = 1; k <= 7; ++k) {
            const QString col = QStringLiteral("AXIS_%1_A_VALUE").arg(k);
            if (k <= ac.written)
                EXPECT_EQ(row.at(col).toDouble(), 50.0 + k) << k;
            else
                EXPECT_EQ(row.at(col), before.at(col)) << "axis " << k << " keeps its stored values";
        }
    }
}

// Saves that cannot be done leave the data file byte for byte as it was, and say so.
TEST_F(AnnotationSave, FailedSavesLeaveTheFileUntouched)
{
    // arrange brings about the condition that makes the save fail, in memory or in the file.
    // messageExpected tells whether the user must be told; the logger type without data files
    // fails silently.
    struct FailCase {
        const char* name;
        std::function<void(AnnotationSave&, const QString&)> arrange;
        std::function<qint16()> save;
        bool messageExpected;
    };
    const FailCase cases[] = {
        {"humidity logger with two line objects", [](AnnotationSave& t, const QString&) {
             horzLineInfo(t.current()).remove(3);
         }, &Save_Annotations_Only, true},
        {"lines alone, two line objects", [](AnnotationSave& t, const QString&) {
             horzLineInfo(t.current()).remove(3);
         }, &Save_Horizontal_Lines_Only, true},
        {"no comment row of the download", [](AnnotationSave& t, const QString&) {
             std::get<iButton_Class>(t.current()).Log_Params->Issued_Time_Stamp = 45000.0;
         }, &Save_Annotations_Only, true},
        {"no line row of the download", [](AnnotationSave&, const QString& path) {
             QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
             jet::Error e;
             auto db = jet::Database::open(path, passwordOf(path), jet::OpenMode::ReadWrite, e);
             auto rs = db->openTable("Horizontal_Line_Table");
             rs->moveFirst();
             rs->deleteCurrent();
         }, &Save_Annotations_Only, true},
        {"a logger type without data files", [](AnnotationSave& t, const QString&) {
             std::get<iButton_Class>(t.current()).logger_type = 5;
         }, &Save_Comments_Only, false},
    };
    for (const auto& fc : cases) {
        SCOPED_TRACE(fc.name);
        Release_Logger_Collections();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QString path = storeDownloads({familyDownload(19, 45990.5)});
        ASSERT_TRUE(openCurrent(path, 1));
        // Must come before the hash is taken, since some cases change the file themselves; the
        // hash then covers only what the save does.
        fc.arrange(*this, path);
        appConfig().Graph_Title = QStringLiteral("changed");
        graphInfo(current()).item(1).Comment1 = QStringLiteral("changed");
        const QByteArray before = hashOf(path);
        const int messagesBefore = int(m_prompts.messages().size());
        EXPECT_EQ(fc.save(), 0);
        EXPECT_EQ(hashOf(path), before);
        EXPECT_EQ(int(m_prompts.messages().size()) > messagesBefore, fc.messageExpected)
            << m_prompts.messageTexts().join(" | ").toStdString();
        EXPECT_FALSE(appConfig().Database_Busy);
        // A failed save must not leave its working copy behind. Qt matches these name patterns
        // without regard to case by default, and the Hidden flag includes hidden files.
        EXPECT_TRUE(QDir(folder() + "/Temp").entryList({"*.SDB", "*.sdb"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Puts leftovers in the Temp folder before a save and expects the save to succeed and move them to
// "Bad Files" under their own names.
TEST_F(AnnotationSave, StaleWorkingCopiesAreSetAsideNotLost)
{
    const QString path = storeDownloads({familyDownload(11, 45990.5)});
    ASSERT_TRUE(openCurrent(path, 1));
    // Data files of any case, hidden ones too, are set aside; other files stay where they are.
    QDir().mkpath(folder() + "/Temp");
    for (const char* name : {"OLD_COPY.SDB", "lower.sdb", ".hidden.Sdb", "notes.txt"}) {
        QFile f(folder() + "/Temp/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }
    // One leftover is made read-only, so the move has to cope with a file that cannot be written.
    QFile::setPermissions(folder() + "/Temp/OLD_COPY.SDB", QFileDevice::ReadOwner);
    ASSERT_EQ(Save_Comments_Only(), -1);
    for (const char* name : {"OLD_COPY.SDB", "lower.sdb", ".hidden.Sdb"}) {
        EXPECT_FALSE(QFile::exists(folder() + "/Temp/" + name)) << name;
        EXPECT_TRUE(QFile::exists(folder() + "/Bad Files/" + name)) << name;
    }
    EXPECT_TRUE(QFile::exists(folder() + "/Temp/notes.txt"));
}

// The finders return -1 when the row exists and 0 when it does not, and also 0 for type 5, which
// has no data files. The changes to the download in memory build on each other, so the order of
// the checks matters.
TEST_F(AnnotationSave, FindersTellWhetherTheDownloadHasItsRow)
{
    const QString path = storeDownloads({familyDownload(20, 45990.5)});
    ASSERT_TRUE(openCurrent(path, 1));
    EXPECT_EQ(Find_Matching_Comment_Record(path, 20), -1);
    EXPECT_EQ(Find_Matching_HorzLine_Record(path, 20), -1);
    EXPECT_FALSE(appConfig().Database_Busy);
    EXPECT_EQ(Find_Matching_Comment_Record(path, 5), 0);
    EXPECT_EQ(Find_Matching_HorzLine_Record(path, 5), 0);
    std::get<QM46xMk3TagClass>(current()).Serial_No += QStringLiteral("  ");
    EXPECT_EQ(Find_Matching_Comment_Record(path, 20), -1) << "the serial number is compared trimmed";
    // At this size neighbouring double values lie about 7e-12 apart, so adding 1e-9 really changes
    // the stamp. It comes last because the download matches no row from here on.
    std::get<QM46xMk3TagClass>(current()).Log_Params->Issued_Time_Stamp += 1e-9;
    EXPECT_EQ(Find_Matching_Comment_Record(path, 20), 0) << "the issue time is compared exactly";
    EXPECT_EQ(Find_Matching_HorzLine_Record(path, 20), 0);
}

// Looks up a title by issue time and serial number in a database that the caller has opened. Both
// must match exactly: a trailing blank or lower-case letters in the serial number give an empty
// title, whereas the finders above compare it trimmed.
TEST_F(AnnotationSave, GraphTitleOfAStoredDownload)
{
    // Set before the download is stored, because the title in appConfig is written with it.
    appConfig().Graph_Title = QStringLiteral("  Truck 12  ");
    const QString path = storeDownloads({familyDownload(12, 45990.5)});
    const QString serial = serialNo(familyDownload(12, 0).dataSet).trimmed();
    jet::Error e;
    auto db = jet::Database::open(path, passwordOf(path), jet::OpenMode::ReadOnly, e);
    ASSERT_TRUE(db);
    struct TitleCase {
        double issued;
        QString serial;
        QString title;
    };
    const TitleCase cases[] = {
        {45990.5, serial, QStringLiteral("Truck 12")},
        {45990.5, serial + QStringLiteral(" "), QString()},
        {45990.5, serial.toLower(), QString()},
        {45991.5, serial, QString()},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(Get_dB_Graph_Title(*db, tc.issued, tc.serial), tc.title) << tc.serial.toStdString();
    // The lookup must leave the database open, as it belongs to the caller.
    EXPECT_TRUE(db->isOpen());
}

// The graph window's save-changes command: "complete" only when the comments and the lines
// were both saved; otherwise the file as it was and one box saying why ("Save error" where the
// save itself said nothing).
TEST_F(AnnotationSave, SaveCompleteOnlyWhenEverythingWasSaved)
{
    // A condition to set up and the outcome that the command must report for it. The outcome also
    // decides whether the file may change and how many boxes are shown.
    struct CommandCase {
        const char* name;
        std::function<void(AnnotationSave&)> arrange;
        AnnotationSaveOutcome outcome;
    };
    const CommandCase cases[] = {
        {"comments and lines", [](AnnotationSave&) {}, AnnotationSaveOutcome::Saved},
        {"lines cannot be saved", [](AnnotationSave& t) { horzLineInfo(t.current()).remove(3); },
         AnnotationSaveOutcome::Failed},
        {"no line row in the file", [](AnnotationSave&) {
             const QString path = appConfig().Opened_File_Path;
             QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
             jet::Error e;
             auto db = jet::Database::open(path, passwordOf(path), jet::OpenMode::ReadWrite, e);
             // An ASSERT inside a lambda returns from the lambda only, so after a failure here the
             // loop still goes on with the case.
             ASSERT_TRUE(db);
             auto rs = db->openTable("Horizontal_Line_Table");
             rs->moveFirst();
             ASSERT_TRUE(rs->deleteCurrent());
         }, AnnotationSaveOutcome::Failed},
        {"a full disk", [](AnnotationSave&) { jet::faults::setWriteBudget(0); }, AnnotationSaveOutcome::Failed},
        {"annotations not offered", [](AnnotationSave&) { appConfig().Annotations_Changed = false; },
         AnnotationSaveOutcome::NothingChanged},
        {"download not from a file", [](AnnotationSave&) { appConfig().Data_From_File = false; },
         AnnotationSaveOutcome::NotFromFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release_Logger_Collections();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QString path = storeDownloads({familyDownload(19, 45990.5)});
        ASSERT_TRUE(openCurrent(path, 1));
        // Opening the download has to switch this flag on; if it did not, the cases would end as
        // NothingChanged without trying a save.
        ASSERT_TRUE(appConfig().Annotations_Changed);
        c.arrange(*this);
        graphInfo(current()).item(1).Comment1 = QStringLiteral("changed");
        horzLineInfo(current()).item(1).Horizontal_Line_A_Value = 3.5f;
        const QByteArray before = hashOf(path);
        const auto messagesBefore = m_prompts.messages().size();

        EXPECT_EQ(Save_Changed_Annotations(), c.outcome);
        // Lifted straight after the command, before the next case has to write a new file.
        jet::faults::setWriteBudget(-1);
        // Keeps only the messages shown by the command itself, leaving out those from storing and
        // opening.
        const auto shown = m_prompts.messages().mid(messagesBefore);
        const bool saved = c.outcome == AnnotationSaveOutcome::Saved;
        EXPECT_EQ(hashOf(path) != before, saved);
        if (saved) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.front().icon, PromptIcon::Information);
            EXPECT_EQ(shown.front().timeoutSeconds, 1);
            const auto row = rowsOf(path, "Horizontal_Line_Table").at(45990.5);
            EXPECT_EQ(row.at("AXIS_1_A_VALUE").toDouble(), 3.5);
        } else if (c.outcome == AnnotationSaveOutcome::Failed) {
            // One box says what went wrong: the save's own words, with no "Save error" after them,
            // ending with the line that the download (its changes with it) is still open.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_NE(shown.front().text, QStringLiteral("Save error"));
            // saveRefusedText puts its closing line after the given reason. Passing "x" and
            // dropping the first character leaves just that closing line, so the check does not
            // depend on the reason.
            EXPECT_TRUE(shown.front().text.endsWith(saveRefusedText(QStringLiteral("x")).mid(1))) << shown.front().text.toStdString();
            EXPECT_NE(shown.front().icon, PromptIcon::Information) << "no completion is reported";
        } else {
            // With nothing changed, or a download that did not come from a file, the command ends
            // without any box.
            EXPECT_TRUE(shown.isEmpty());
        }
    }
}

// What the save itself tells (another save holds the file, the disk did not confirm the flush)
// is the only box: no "Save error" or "Save complete" after it (a refusal ending with the line
// that the download is still open).
TEST_F(AnnotationSave, WhatTheSaveToldIsNotContradictedAfterIt)
{
    const QString path = storeDownloads({familyDownload(19, 45990.5)});
    // Shortens the wait for the file lock so that the busy case fails quickly; -1 at the end of
    // the test puts the setting back.
    setDataFileLockWait(100);
    struct Case {
        const char* name;
        bool lockHeldElsewhere;
        bool flushFails;
        AnnotationSaveOutcome outcome;
        QString told;
    } cases[] = {
        {"another save holds the file", true, false, AnnotationSaveOutcome::Failed, saveRefusedText(saveSurroundingsText(busyResult()))},
        {"the disk does not confirm the flush", false, true, AnnotationSaveOutcome::Saved, savedUnconfirmedText(path)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openCurrent(path, 1));
        graphInfo(current()).item(1).Comment1 = QStringLiteral("changed");
        // The lock is taken only in the case that needs it and after the file was opened, so that
        // only the save meets it. The optional ends with each pass of the loop, which leaves the
        // file free for the next case.
        std::optional<test::LockHeldElsewhere> lock;
        if (c.lockHeldElsewhere) {
            lock.emplace(path);
            ASSERT_TRUE(lock->held());
        }
        // Switched on just before the command and off right after it, so that opening the file is
        // not affected.
        jet::faults::setFolderFlushFails(c.flushFails);
        const auto before = m_prompts.messages().size();
        EXPECT_EQ(Save_Changed_Annotations(), c.outcome);
        jet::faults::setFolderFlushFails(false);
        const auto shown = m_prompts.messages().mid(before);
        ASSERT_EQ(shown.size(), 1) << m_prompts.messageTexts().mid(before).join(" | ").toStdString();
        EXPECT_EQ(shown.front().text, c.told);
    }
    setDataFileLockWait(-1);
}

// Pins the generation numbers for each logger type: commentGenerations gives a list in order,
// lineGeneration a single number. For the types checked in both, the line number equals the last
// entry of the comment list, as with type 19, which has 2, 5, 6, 7 and 7. Type 5 has an empty list
// and 0.
TEST(AnnotationPasswords, GenerationsTriedByLoggerType)
{
    // The result is kept in a local so that begin and end come from the same object, then copied
    // to a vector that can be compared with the expected list.
    const auto gens = [](int type) { auto s = commentGenerations(type); return std::vector<int>(s.begin(), s.end()); };
    EXPECT_EQ(gens(11), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(gens(22), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(gens(18), (std::vector<int>{2, 3}));
    EXPECT_EQ(gens(19), (std::vector<int>{2, 5, 6, 7}));
    EXPECT_EQ(gens(21), (std::vector<int>{4, 5}));
    EXPECT_EQ(gens(23), (std::vector<int>{6}));
    EXPECT_TRUE(gens(5).empty());
    const std::pair<int, int> lines[] = {{11, 6}, {13, 6}, {22, 6}, {23, 6}, {18, 3}, {19, 7}, {20, 5}, {21, 5}, {5, 0}, {14, 0}};
    for (const auto& [type, gen] : lines)
        EXPECT_EQ(lineGeneration(type), gen) << type;
}

} // namespace
