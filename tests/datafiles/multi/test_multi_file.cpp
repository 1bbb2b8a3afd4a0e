/*
 * Checks how multichannel data files are created, saved, opened and kept when a save fails,
 * working on real files in the fixture's folder. A typical test builds a download, makes it
 * current, stores it with Save_Multi_Data_File (-1 is success, 0 failure), releases the collection
 * and then reopens the file or reads its rows straight from the database. Damage goes in between
 * the save and the open, as raw field values or overwritten bytes. Results are judged by the
 * prompts shown, the appConfig flags, the log and the file's bytes. Fault budgets, step hooks, the
 * compaction share, window pointers and the prompt service outlive a test's local variables, so a
 * test that sets one puts it back.
 */
#include "multi_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_rows.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/save_file.h"
#include "datafiles/storable_readings.h"
#include "datafiles/unreadable_file.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "shell/command_states.h"
#include "support/raw_field.h"

#include <QDir>
#include <QHash>

#include <sys/stat.h>

#include <functional>
#include <optional>

#include <limits>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a test that
// cares whether the file is there asks for that separately.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The expected shape of one logger type's file: the column counts of its three tables, and the
// names at both ends of the logger table, which catch a column added or moved there even when the
// count still agrees.
struct LayoutCase {
    int type;
    int loggerColumns, commentColumns, lineColumns;
    const char* first;
    const char* last;
};

class MultiLayoutTest : public MultiFileTest, public ::testing::WithParamInterface<LayoutCase> {};

// Creates an empty file per type, then reads the layout back through a separate read-only
// connection, so what is checked is what reached the disk.
TEST_P(MultiLayoutTest, CreatedFileHasTheFamilyLayoutAndNoRows)
{
    const auto c = GetParam();
    // Puts a default data set in the collection so that there is an item 1 to ask about horizontal
    // lines once the file has been made.
    Logger_Collection().add(iButton_Class{}, "X");
    const QString path = folder() + QStringLiteral("/NEW_%1.SDB").arg(c.type);
    ASSERT_TRUE(Create_Multi_dB(path, c.type));
    EXPECT_FALSE(appConfig().Database_Busy);
    EXPECT_TRUE(dbSupportsHorizontalLines(Logger_Collection().item(1)));
    jet::Error error;
    auto db = jet::Database::open(path, *currentFilePassword(c.type), jet::OpenMode::ReadOnly, error);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->tableNames().size(), 3);
    const auto fields = db->fields(kLoggerTable);
    // An ASSERT, not an EXPECT: first() and last() below must not be called on an empty list.
    ASSERT_EQ(fields.size(), c.loggerColumns);
    EXPECT_EQ(fields.first().name, c.first);
    EXPECT_EQ(fields.last().name, c.last);
    EXPECT_EQ(db->fields(kCommentTable).size(), c.commentColumns);
    EXPECT_EQ(db->fields(kHorizontalLineTable).size(), c.lineColumns);
    for (const auto& t : {kLoggerTable, kCommentTable, kHorizontalLineTable})
        EXPECT_EQ(db->recordCount(t), 0);
    // Every text column is a memo, every date a double.
    for (const auto& f : fields) {
        EXPECT_NE(f.type, jet::FieldType::Text) << f.name.toStdString();
        EXPECT_NE(f.type, jet::FieldType::Date) << f.name.toStdString();
    }
}

// Seven types, four layouts: 11, 22 and 23 share one, 20 and 21 share another, while 19 and 18
// have their own. Type 18 is the one whose logger table does not end in READER_LOG. A column added
// to a shared layout has to be counted in each of its rows here.
INSTANTIATE_TEST_SUITE_P(EveryFamily, MultiLayoutTest,
    ::testing::Values(LayoutCase{11, 42, 15, 17, "TypeString", "READER_LOG"},
                      LayoutCase{22, 42, 15, 17, "TypeString", "READER_LOG"},
                      LayoutCase{23, 42, 15, 17, "TypeString", "READER_LOG"},
                      LayoutCase{19, 131, 51, 45, "Manufacturer_Serial_No", "READER_LOG"},
                      LayoutCase{20, 43, 15, 17, "Manufacturer_Serial_No", "READER_LOG"},
                      LayoutCase{21, 43, 15, 17, "Manufacturer_Serial_No", "READER_LOG"},
                      LayoutCase{18, 253, 111, 101, "Serial_No", "DATE_CHECK"}));

// A refusal has to be silent and without side effects: false is returned, no file appears, no
// prompt is shown and the busy flag is down again.
TEST_F(MultiFileTest, CreateRefusesOtherTypesAndExistingFiles)
{
    // 24 lies just past 23, the highest type in the layout cases, and 14 falls between types 13
    // and 18, which other tests here do save.
    for (int type : {1, 14, 0, 24}) {
        const QString path = folder() + QStringLiteral("/T%1.SDB").arg(type);
        EXPECT_FALSE(Create_Multi_dB(path, type));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(appConfig().Database_Busy);
    }
    EXPECT_TRUE(m_prompts.messages().isEmpty());
    // The existing file is plain text, not a database, so a creation that truncated it or wrote a
    // header before looking would show in its bytes.
    const QString existing = folder() + "/EXISTING.SDB";
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone's file");
    }
    EXPECT_FALSE(Create_Multi_dB(existing, 11));
    EXPECT_EQ(fileBytes(existing), "someone's file");
    EXPECT_TRUE(m_prompts.messages().isEmpty());
}

// Goes through four opens on one collection, so that each failure can be seen to leave the data
// set loaded by the first one in place and to add nothing to it.
TEST_F(MultiFileTest, OpenFailuresReportFalseWithoutLoadingAnything)
{
    const Download d = buttonDownload(22);
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const QString path = multiDataFilePath(folder(), 22, typeString(d.dataSet), serialNo(d.dataSet));
    Release_Logger_Collections();
    // The prompt count is taken after the save, and later checks are relative to it, so anything
    // the save itself showed does not matter.
    const int before = m_prompts.messages().size();

    // Record 0 is the first row; a record beyond the rows fails quietly.
    EXPECT_TRUE(Open_Selected_dB(path, 0));
    EXPECT_EQ(appConfig().File_Generation, 6);
    EXPECT_EQ(appConfig().Opened_Logger_Type, 22);
    // One download was saved, so record 2 asks for a second row that does not exist. The count of
    // 1 afterwards is the data set loaded just above.
    EXPECT_FALSE(Open_Selected_dB(path, 2));
    EXPECT_EQ(Logger_Collection().count(), 1);

    // A file no password opens.
    const QString foreign = folder() + "/FOREIGN.SDB";
    {
        // The foreign file is a sound database holding the real type 11 logger table, so the
        // password is the one thing that can make its open fail. The block closes the database
        // before the open is tried.
        jet::Error e;
        auto db = jet::Database::create(foreign, kMultiLocaleText, "not a data-file password", e);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->createTable(multiLayout(11)->loggerTable));
    }
    const QFileDevice::Permissions found = QFile::permissions(foreign);
    EXPECT_FALSE(Open_Selected_dB(foreign, 1));
    EXPECT_FALSE(appConfig().Database_Busy);
    EXPECT_EQ(QFile::permissions(foreign), found) << "no key opens it: no logger file's mark";
    // Exactly one more than before also shows that the two opens above, record 0 and record 2, put
    // up no message.
    ASSERT_EQ(m_prompts.messages().size(), before + 1) << "said, naming the file";
    EXPECT_EQ(m_prompts.messages().last().text, unreadableDataFileText(foreign));

    // A missing file: one warning.
    EXPECT_FALSE(Open_Selected_dB(folder() + "/MISSING.SDB", 1));
    EXPECT_EQ(m_prompts.messages().size(), before + 2);
    EXPECT_EQ(Logger_Collection().count(), 1);
}

// A download of fewer readings than a graph takes is not stored; one that a file holds all the
// same (an earlier release stored it) does not open, and the open says so.
TEST_F(MultiFileTest, DownloadWithFewerThanTwoReadingsIsNotSavedAndDoesNotOpen)
{
    // Takes one download from each of three families, since the refusal has to hold whatever the
    // kind of logger. The SCOPED_TRACE names the type when one of them fails.
    for (auto d : {buttonDownload(11, 1), mk3Download(20, 1), networkDownload(1)}) {
        SCOPED_TRACE(loggerType(d.dataSet));
        makeCurrent(d);
        const QString path = multiDataFilePath(folder(), loggerType(d.dataSet), typeString(d.dataSet), serialNo(d.dataSet));
        EXPECT_EQ(Save_Multi_Data_File(readings()), 0);
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_FALSE(m_prompts.messages().isEmpty());
        EXPECT_EQ(m_prompts.messages().last().text, tooFewReadingsToSaveText());

        // As the normal save refuses the download, the row is put in by the two calls made
        // directly: an empty file is created, then the data is added to it. Add_Multi_Data_To_dB
        // accepts a single reading, which gives the stored row that the open must turn down.
        ASSERT_TRUE(Create_Multi_dB(path, loggerType(d.dataSet)));
        const QString workingCopy =
            multiWorkingCopyPath(folder(), loggerType(d.dataSet), typeString(d.dataSet), serialNo(d.dataSet));
        ASSERT_EQ(Add_Multi_Data_To_dB(path, workingCopy, loggerType(d.dataSet), readings()), -1);
        Release_Logger_Collections();
        const int before = m_prompts.messages().size();
        // Three things must follow together: nothing is loaded, the busy flag is cleared on this
        // early way out, and a single message names the file.
        EXPECT_FALSE(Open_Selected_dB(path, 1));
        EXPECT_TRUE(Logger_Collection().isEmpty());
        EXPECT_FALSE(appConfig().Database_Busy);
        ASSERT_EQ(m_prompts.messages().size(), before + 1);
        EXPECT_TRUE(m_prompts.messages().last().text.contains(QDir::toNativeSeparators(path)));
    }
}

// Edits one stored value of the first row of a table.
void editStored(const QString& path, int type, const QString& table, const QString& column, const jet::Value& v)
{
    // Owner write permission is added to whatever mode the save left, because the read-write open
    // below needs it.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    jet::Error e;
    auto db = jet::Database::open(path, *currentFilePassword(type), jet::OpenMode::ReadWrite, e);
    // A failed ASSERT in a helper ends the helper alone: the test is marked as failed, but its
    // caller carries on with the file unedited.
    ASSERT_TRUE(db);
    auto rs = db->openTable(table);
    ASSERT_TRUE(rs && rs->moveFirst() && rs->edit());
    ASSERT_TRUE(rs->setField(column, v));
    ASSERT_TRUE(rs->update());
}

// The reading count sizes the trace before the sample times are decoded (samples beyond the
// text stay 0): a count beyond what the logger's memory holds asked for up to 17 GB. It is a
// damaged row now, reported once, with nothing loaded and the file as it was.
TEST_F(MultiFileTest, ReadingCountBeyondTheLoggersMemoryIsDamage)
{
    // The literal is what gets stored in the Readings column of a freshly saved row, and opens
    // tells whether the file must still load with it.
    struct Case {
        const char* name;
        Download (*make)();
        const char* literal;
        bool opens;
    };
    // The first two cases sit on either side of a limit: type 12 opens with 8192 readings and is
    // damaged with 8193. Type 11 has a smaller memory and already fails at 2049. Type 21 differs
    // from the rest in that its count is held at 24576 instead of being refused, so even
    // 2147483647 opens.
    const Case cases[] = {
        {"button at its memory", [] { return buttonDownload(12); }, "8192", true},
        {"button beyond its memory", [] { return buttonDownload(12); }, "8193", false},
        {"small button beyond its memory", [] { return buttonDownload(11); }, "2049", false},
        {"button far beyond", [] { return buttonDownload(23); }, "2147483647", false},
        {"humidity far beyond", [] { return humidityDownload(); }, "2147483647", false},
        {"network far beyond", [] { return networkDownload(); }, "2147483647", false},
        {"Mk3 far beyond (held at 24576)", [] { return mk3Download(21); }, "2147483647", true},
        {"a real beyond every integer", [] { return buttonDownload(13); }, "1e300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Download d = c.make();
        makeCurrent(d);
        ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
        const qint32 type = loggerType(d.dataSet);
        const QString path = multiDataFilePath(folder(), type, typeString(d.dataSet), serialNo(d.dataSet));
        // Written as literal text, so that a value no integer can carry, such as 1e300, also
        // reaches the column.
        ASSERT_TRUE(test::setStoredRaw(path, *currentFilePassword(type), kLoggerTable, QStringLiteral("Readings"),
                                       QString::fromLatin1(c.literal)));
        // Taken after the damage is done, so that equality below means the open neither repaired
        // nor rewrote the row.
        const QByteArray before = fileBytes(path);
        Release_Logger_Collections();
        const int shown = m_prompts.messages().size();
        EXPECT_EQ(Open_Selected_dB(path, 1), c.opens);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(appConfig().Database_Busy);
        if (c.opens) {
            EXPECT_EQ(Logger_Collection().count(), 1);
        } else {
            EXPECT_TRUE(Logger_Collection().isEmpty());
            ASSERT_EQ(m_prompts.messages().size(), shown + 1);
            // Just the start of the text is compared, as what follows it depends on the kind of
            // damage.
            EXPECT_TRUE(m_prompts.messages().last().text.startsWith(QStringLiteral("Error Reading selected file")));
        }
        // Types repeat among the cases, and the same type, type string and serial number give the
        // same path. Removing the file keeps the damaged row from being found by a later case's
        // save.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    }
}

// A check value stored as a real no integer holds matches no text: the usual question.
TEST_F(MultiFileTest, CheckValueBeyondEveryIntegerIsAMismatch)
{
    const Download d = buttonDownload(12);
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const QString path = multiDataFilePath(folder(), 12, typeString(d.dataSet), serialNo(d.dataSet));
    // 1e20 is above the largest 64-bit integer, about 9.2e18, so a plain conversion could not give
    // a meaningful number to compare.
    ASSERT_TRUE(test::setStoredRaw(path, *currentFilePassword(12), kLoggerTable, QStringLiteral("CH1_CHECK"),
                                   QStringLiteral("1e20")));
    Release_Logger_Collections();
    // The answers are given in the order the boxes come up: OK closes the notice, then No declines
    // to load the data, which is why the open returns false.
    m_prompts.answer(PromptResult::Ok);   // "File Checksum bad"
    m_prompts.answer(PromptResult::No);
    EXPECT_FALSE(Open_Selected_dB(path, 1));
    EXPECT_TRUE(appConfig().File_Checksum_Failed);
    EXPECT_TRUE(logText().contains(QStringLiteral("Checksum Fail, CH1 YData.  Calc = ")));
}

// One check column to falsify in a saved file, with the reaction expected from the open: how many
// boxes, what goes to the log, and whether the user can decline.
struct BadCheckCase {
    const char* name;
    Download (*make)();
    const char* column;
    // Text the log must contain. Where it ends in "Calc = " it stops short of the computed value,
    // which depends on the readings; the Mk3 case looks for the stored value instead.
    const char* logText;
    int messages;          // message boxes shown before the data set loads
    bool declineUnloads;   // answering No leaves nothing loaded
};

class MultiBadCheck : public MultiFileTest, public ::testing::WithParamInterface<BadCheckCase> {};

// Opens the same damaged file twice, answering No and then Yes. The number of messages must be the
// same both times, so the first open may not leave anything behind that spares the user the second
// question.
TEST_P(MultiBadCheck, MismatchIsReportedAndTheUserDecides)
{
    const auto c = GetParam();
    const Download d = c.make();
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const qint32 type = loggerType(d.dataSet);
    const QString path = multiDataFilePath(folder(), type, typeString(d.dataSet), serialNo(d.dataSet));
    // Must differ from the true check value of the generated data. The log text of the Mk3Log case
    // contains this same number, so the two have to be changed together.
    editStored(path, type, kLoggerTable, c.column, 12345);
    for (bool answerYes : {false, true}) {
        Release_Logger_Collections();
        const int before = m_prompts.messages().size();
        // Answers are supplied only when boxes are expected, so that none is left over to answer
        // some later prompt.
        if (c.messages > 0) {
            m_prompts.answer(PromptResult::Ok);   // "File Checksum bad"
            m_prompts.answer(answerYes ? PromptResult::Yes : PromptResult::No);
        }
        const bool opened = Open_Selected_dB(path, 1);
        EXPECT_EQ(m_prompts.messages().size() - before, c.messages);
        // The flag is expected whichever answer is given, and also in the case that shows no box:
        // accepting the data does not make the check pass.
        EXPECT_TRUE(appConfig().File_Checksum_Failed);
        // With declineUnloads false both rounds take the other branch, as there is no question to
        // decline and the data set loads regardless.
        if (!answerYes && c.declineUnloads) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(Logger_Collection().isEmpty());
        } else {
            EXPECT_TRUE(opened);
            EXPECT_EQ(Logger_Collection().count(), 1);
        }
    }
    EXPECT_TRUE(logText().contains(c.logText)) << c.logText;
}

// Two messages stand for the notice and the question after it. The Mk3 log's mismatch is recorded
// in the log alone, hence 0 and false. The two network cases take a low and a high channel.
INSTANTIATE_TEST_SUITE_P(Families, MultiBadCheck,
    ::testing::Values(BadCheckCase{"NetworkCH2", [] { return networkDownload(); }, "CH2_CHECK", "Checksum Fail, CH2 YData.  Calc = ", 2, true},
                      BadCheckCase{"NetworkCH8", [] { return networkDownload(); }, "CH8_CHECK", "Checksum Fail, CH8 YData.  Calc = ", 2, true},
                      BadCheckCase{"ButtonDates", [] { return buttonDownload(13); }, "DATE_CHECK", "Checksum Fail, XData.  Calc = ", 2, true},
                      BadCheckCase{"Mk3Log", [] { return mk3Download(21); }, "LOG_CHECK", ", dB = 12345", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Channels are decoded side by side, yet a reading that is not hexadecimal still ends the load
// at the first channel in channel order that holds one, whichever half of the channels it is in.
TEST_F(MultiFileTest, TheFirstChannelWithAReadingThatIsNotHexadecimalEndsTheLoad)
{
    // The channels to spoil, and the one the message has to name.
    struct Case {
        std::vector<int> damaged;
        int reported;
    };
    // A single bad channel is tried at 2 and at 8, then two at once. {9, 7} is spoiled in falling
    // order and must still report 7, so neither the order of the damage nor which decoding
    // finishes first may decide.
    const Case cases[] = {{{2}, 2}, {{8}, 8}, {{2, 8}, 2}, {{9, 7}, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const Download d = networkDownload();
        makeCurrent(d);
        ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
        const QString path = multiDataFilePath(folder(), 18, typeString(d.dataSet), serialNo(d.dataSet));
        for (const int n : c.damaged) {
            // No check value, so that the reading itself is what fails.
            ASSERT_TRUE(test::setStoredRaw(path, *currentFilePassword(18), kLoggerTable, QStringLiteral("CH%1_CHECK").arg(n),
                                           QStringLiteral("NULL")));
            // G is no hexadecimal digit. The inner quotes belong to the stored literal, making it
            // text, whereas the NULL above goes without them.
            ASSERT_TRUE(test::setStoredRaw(path, *currentFilePassword(18), kLoggerTable,
                                           QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), QStringLiteral("'00G0'")));
        }
        Release_Logger_Collections();
        const int shown = m_prompts.messages().size();
        EXPECT_FALSE(Open_Selected_dB(path, 1));
        EXPECT_TRUE(Logger_Collection().isEmpty());
        // One message even where two channels are damaged: the load ends at the first and the
        // second is not mentioned.
        ASSERT_EQ(m_prompts.messages().size(), shown + 1);
        // The channel named in the program's words; the decoder's own account goes to the log.
        EXPECT_EQ(m_prompts.messages().last().text,
                  QStringLiteral("Error Reading selected file\r\n\r\nThe readings of channel %1 cannot be read: they are "
                                 "damaged. - 13").arg(c.reported));
        // The cases all save type 18, so the damaged file is cleared away before the next one is
        // stored.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    }
}

// Type 19 has columns for three axes in its line table. A data set that holds just one must still
// be saved, with the other axes' columns filled by the writer and not read from items that are not
// there.
TEST_F(MultiFileTest, HumidityDownloadWithOneLineAxisIsSavedWithDefaultLines)
{
    Download d = humidityDownload();
    auto& lines = std::get<iButton_Class>(d.dataSet).HorzLine_Info;
    // The collection counts from 1, so count() is the index of the last item. Removing from the
    // end leaves axis 1, whose values are compared below, untouched.
    while (lines.count() > 1)
        lines.remove(lines.count());
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join(" | ").toStdString();
    const QString path = multiDataFilePath(folder(), 19, typeString(d.dataSet), serialNo(d.dataSet));
    jet::Error e;
    auto db = jet::Database::open(path, *currentFilePassword(19), jet::OpenMode::ReadOnly, e);
    auto rs = db->openTable(kHorizontalLineTable);
    ASSERT_TRUE(rs && rs->moveFirst());
    EXPECT_EQ(rs->field("No_Axis_to_create").toInt(), 1);
    EXPECT_EQ(rs->field("AXIS_1_A_VALUE").toDouble(), lines.item(1).Horizontal_Line_A_Value);
    // For the two absent axes both line values are -99999 and the indexes follow from the axis
    // number: axis 2 gets A index 4 and Y axis index 2, axis 3 gets 6 and 3.
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(rs->field(QStringLiteral("AXIS_%1_A_VALUE").arg(k)).toDouble(), -99999.0);
        EXPECT_EQ(rs->field(QStringLiteral("AXIS_%1_B_VALUE").arg(k)).toDouble(), -99999.0);
        EXPECT_EQ(rs->field(QStringLiteral("AXIS_%1_A_INDEX").arg(k)).toInt(), 2 * k);
        EXPECT_EQ(rs->field(QStringLiteral("AXIS_%1_YAXISINDEX").arg(k)).toInt(), k);
    }
}

// Puts awkward values into one download and reads the row of each of the three tables back, to pin
// how blanks, short legends, surplus axes and hidden channels are stored.
TEST_F(MultiFileTest, RowValuesFollowTheWritersRules)
{
    Download d = networkDownload(40, 9);
    // A reference, so the edits below go into the data set that is made current and saved.
    auto& g = graphInfo(d.dataSet).item(1);
    g.Comment1 = QStringLiteral("   ");
    // A non-zero index on a blank comment: it has to come out as 0 both in the file and in the
    // data set in memory, so the save changes its input here.
    g.Comment1index = 5;
    g.Comment2 = QStringLiteral("kept");
    // Two characters, one short of the least a legend position needs, so the marker is stored
    // instead.
    g.Comment2LegendPositionXY_DegC = QStringLiteral("ab");
    // A blank location follows another rule than a blank comment: the two spaces are stored as one
    // space, not as the empty marker.
    std::get<QM9000_Class>(d.dataSet).Location = QStringLiteral("  ");
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    // A blank comment is cleared in the data set as it is stored.
    EXPECT_EQ(graphInfo(Logger_Collection().item(1)).item(1).Comment1index, 0);
    const QString path = multiDataFilePath(folder(), 18, typeString(d.dataSet), serialNo(d.dataSet));
    jet::Error e;
    auto db = jet::Database::open(path, *currentFilePassword(18), jet::OpenMode::ReadOnly, e);
    auto lines = db->openTable(kHorizontalLineTable);
    ASSERT_TRUE(lines && lines->moveFirst());
    EXPECT_EQ(lines->field("No_Axis_to_create").toInt(), 7) << "at most seven axes";
    auto com = db->openTable(kCommentTable);
    ASSERT_TRUE(com && com->moveFirst());
    EXPECT_EQ(com->field("CH1_COM1").toText(), kEmptyColumnMarker);
    EXPECT_EQ(com->field("CH1_COM1_INDEX").toInt(), 0);
    EXPECT_EQ(com->field("CH1_COM2").toText(), "kept");
    EXPECT_EQ(com->field("CH1_COM2_LEGEND_XY").toText(), kEmptyColumnMarker) << "a legend of fewer than 3 characters";
    auto row = db->openTable(kLoggerTable);
    ASSERT_TRUE(row && row->moveFirst());
    EXPECT_EQ(row->field("Location").toText(), " ");
    // The hidden channel 4: the empty marker and the check value of exactly that text.
    EXPECT_EQ(row->field("LOGGED_DATA_Y_CH4").toText(), kEmptyColumnMarker);
    // Storing a check value for the marker keeps the column and its check in agreement, as they
    // are for a channel with readings.
    EXPECT_EQ(row->field("CH4_CHECK").toInt(), CRC16_Of_String(kEmptyColumnMarker));
    EXPECT_EQ(row->field("Alarm_Flags").toInt(), 41) << "the network logger's own flags";
}

// A failed save changes nothing: the file keeps its bytes, the user is told, and the graph is
// not switched to its saved state.
class FakeGraph final : public MultiChannelGraphWindow {
public:
    // Keeps a reference and no copy, so the readings source must outlive the window.
    explicit FakeGraph(const multichannel::GraphReadingsSource& r) : m_r(r) {}
    const multichannel::GraphReadingsSource& graphReadings() const override { return m_r; }
    // Merely counts the switches to the saved state: 0 is expected after a failed save, 1 after a
    // successful one.
    void showSavedState(const QString&) override { ++savedStates; }
    int savedStates = 0;

private:
    const multichannel::GraphReadingsSource& m_r;
};

// Saves a good download, then one the encoder must reject, and compares the file before and after.
// The good one is then saved again through the same command, to show that the checks for no change
// can in fact detect a change.
TEST_F(MultiFileTest, EncoderFailureAbortsTheSaveAndLeavesTheFile)
{
    Download good = buttonDownload(12);
    makeCurrent(good);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const QString path = multiDataFilePath(folder(), 12, typeString(good.dataSet), serialNo(good.dataSet));
    const QByteArray before = fileBytes(path);

    Download bad = buttonDownload(12);
    // Another issue time makes it a different download from the one stored, so the save has a row
    // to add and gets as far as encoding it.
    std::get<iButton_Class>(bad.dataSet).Log_Params->Issued_Time_Stamp += 3;
    // One reading that is not a number, in the middle of channel 1, is enough: the whole save has
    // to be given up, not just that sample.
    bad.trace.y(1)[7] = std::numeric_limits<float>::quiet_NaN();
    makeCurrent(bad);
    FakeGraph graph(readings());
    // The registered pointer refers to a local object, so it is reset to null right after the
    // save, ahead of checks that might leave the test.
    setMultiChannelGraphWindow(&graph);
    // Both flags start out false, so a true found afterwards can only have been set by the save.
    appConfig().Data_From_File = false;
    appConfig().Download_Saved = false;
    const int messagesBefore = m_prompts.messages().size();
    EXPECT_EQ(Save_Logger_File(), 0);
    setMultiChannelGraphWindow(nullptr);

    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(graph.savedStates, 0);
    EXPECT_FALSE(appConfig().Data_From_File);
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_FALSE(appConfig().Database_Busy);
    const QStringList shown = m_prompts.messageTexts().mid(messagesBefore);
    EXPECT_TRUE(shown.join("|").contains("cannot be encoded")) << shown.join("|").toStdString();
    EXPECT_TRUE(shown.join("|").contains("Error attempting to add data to existing logger file."));
    // The file checked sound: no offer to remove it.
    for (const auto& m : m_prompts.messages().mid(messagesBefore))
        EXPECT_NE(m.buttons, PromptButtons::OkCancel) << m.text.toStdString();
    // The working copy in Temp has to go on the failing path as well.
    EXPECT_TRUE(QDir(folder() + "/Temp").entryList({"*.SDB"}, QDir::Files).isEmpty());

    // The same save through the command, with good readings: the graph switches.
    makeCurrent(good);
    FakeGraph graph2(readings());
    setMultiChannelGraphWindow(&graph2);
    // Records the last enabled state sent to each control, so the test can see which commands the
    // save leaves available without any real window.
    struct Controls final : CommandHost {
        bool isFormLoaded(const QString&) const override { return false; }
        bool serialPortOpen() const override { return false; }
        bool reportGraphAtFullView() const override { return true; }
        void unloadForm(const QString&) override {}
        void maximiseForm(const QString&) override {}
        void applyCommand(const CommandSetting& s) override
        {
            // A setting without an enabled value says nothing about it, so the state recorded
            // earlier stands.
            if (s.enabled)
                state[s.control] = *s.enabled;
        }
        QHash<QString, bool> state;
    } controls;
    // The host in place is remembered and put back after the save, because controls is local to
    // this test.
    CommandHost* const previousHost = commandHost();
    setCommandHost(&controls);
    const qsizetype shownBefore = m_prompts.messages().size();
    EXPECT_EQ(Save_Logger_File(), -1);
    setCommandHost(previousHost);
    setMultiChannelGraphWindow(nullptr);
    EXPECT_EQ(graph2.savedStates, 1);
    EXPECT_TRUE(appConfig().Data_From_File);
    EXPECT_TRUE(appConfig().Annotations_Changed);
    // The message names the file; with nothing left to save, Save is off while the rest is back.
    const QString savedShown = m_prompts.messageTexts().mid(shownBefore).join("|");
    EXPECT_TRUE(savedShown.contains(QDir::toNativeSeparators(path))) << savedShown.toStdString();
    // The fallback given to value() is the opposite of what is expected, so a control that was
    // never set fails the check instead of passing by default.
    EXPECT_FALSE(controls.state.value(Toolbar_Button_Control(2), true));
    EXPECT_FALSE(controls.state.value("mnuSave_Graph_File", true));
    EXPECT_TRUE(controls.state.value("mnuConfig", false));
}

class FakeReport final : public ReportGraphWindow {
public:
    // Counts the calls in place of drawing anything; a failed save must leave the count at 0.
    void showDataSecurity(const QString&, const QString&, const QColor&) override { ++shown; }
    int shown = 0;
};

// Whatever step of the save fails, the command reports failure, nothing shows the download as
// saved, and the data file keeps its bytes (or, when the save was to make it, is not there).
TEST_F(MultiFileTest, NoFailedSaveSwitchesTheGraphToSaved)
{
    using Arm = std::function<void(const QString& dataFile)>;
    // One way for a save to fail: whether a data file exists beforehand, which fault is used and
    // the step at which it strikes.
    struct Case {
        const char* what;
        bool fileExists;
        std::optional<SafeUpdateStep> at;   // when to arm the fault; before the save when empty
        Arm arm;
        bool byCopy = false;                // the update goes by a compacted copy
    };
    // A write budget of 0 makes the next write fail as on a full disk. The limit stays until it is
    // set to -1 again, which the loop does straight after the save.
    const Arm diskFull = [](const QString&) { jet::faults::setWriteBudget(0); };
    // Overwrites 2000 bytes from offset 4196, past the first 4096, so the start of the copy stays
    // as it was and the check of the copy's contents is what must find the damage.
    const Arm damageCopy = [](const QString& dataFile) {
        QFile f(SafeUpdate::replacementPath(dataFile));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096 + 100);
        f.write(QByteArray(2000, '\x5A'));
    };
    // The damaged and the vanishing replacement need a copy to act on, so those cases set byCopy.
    // The Compacted step is also reported for an update in place and for a new file, which is why
    // cases without a copy can be armed there.
    const Case cases[] = {
        {"disk full before the edit", true, std::nullopt, diskFull},
        {"disk full while the data file is edited", true, SafeUpdateStep::Compacted, diskFull},
        {"disk full while the data file is compacted for the edit", true, std::nullopt, diskFull, true},
        {"disk full while the compacted copy is edited", true, SafeUpdateStep::Compacted, diskFull, true},
        {"the edited copy is damaged before its check", true, SafeUpdateStep::Edited, damageCopy, true},
        {"the replacement vanishes before the rename", true, SafeUpdateStep::Synced,
         [](const QString& dataFile) { QFile::remove(SafeUpdate::replacementPath(dataFile)); }, true},
        {"disk full when a new file is made", false, std::nullopt, diskFull},
        {"disk full while a new file gets its first download", false, SafeUpdateStep::Compacted, diskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Release_Logger_Collections();
        // Starts each case from an empty folder, so that leftovers found at the end belong to that
        // case alone.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        Download d = buttonDownload(12);
        const QString path = multiDataFilePath(folder(), 12, typeString(d.dataSet), serialNo(d.dataSet));
        if (c.fileExists) {
            makeCurrent(d);
            ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
            // The first save has stored the download; the later issue time makes the save under
            // test bring a new one.
            std::get<iButton_Class>(d.dataSet).Log_Params->Issued_Time_Stamp += 3;
        }
        const QByteArray before = fileBytes(path);
        // Set after the preparing save, so that it governs the save under test. A share of -1.0
        // forces the compacted copy; kCompactionShare is the normal setting.
        setSafeUpdateCompactionShare(c.byCopy ? -1.0 : kCompactionShare);
        makeCurrent(d);
        FakeGraph graph(readings());
        FakeReport report;
        setMultiChannelGraphWindow(&graph);
        setReportGraphWindow(&report);
        appConfig().Data_From_File = false;
        appConfig().Download_Saved = false;
        appConfig().Annotations_Changed = false;
        if (c.at) {
            // The hook is called at the steps of the update and strikes at the chosen one, so the
            // steps before it run normally. It captures local variables by reference and must be
            // cleared before the iteration ends.
            setSafeUpdateStepHook([&](SafeUpdateStep s) {
                if (s == *c.at)
                    c.arm(path);
            });
        } else {
            c.arm(path);
        }
        const qint16 result = Save_Logger_File();
        // Faults, hook, share and windows are all reset before the first check, since the next
        // case has to write files again and the objects pointed to are about to go.
        jet::faults::setWriteBudget(-1);
        setSafeUpdateStepHook({});
        setSafeUpdateCompactionShare(kCompactionShare);
        setMultiChannelGraphWindow(nullptr);
        setReportGraphWindow(nullptr);

        EXPECT_EQ(result, 0);
        EXPECT_EQ(graph.savedStates, 0);
        EXPECT_EQ(report.shown, 0);
        EXPECT_FALSE(appConfig().Download_Saved);
        EXPECT_FALSE(appConfig().Data_From_File);
        EXPECT_FALSE(appConfig().Annotations_Changed);
        EXPECT_FALSE(appConfig().Database_Busy);
        if (c.fileExists) {
            EXPECT_EQ(fileBytes(path), before) << "the earlier download is kept as it was";
        } else {
            EXPECT_FALSE(QFile::exists(path)) << "no empty file is left behind";
        }
        EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(path)));
        // Hidden files are listed too, so a leftover journal or copy with a leading dot would be
        // noticed.
        EXPECT_TRUE(QDir(folder() + "/Temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Answers OK/Cancel questions with a fixed answer and every other box with OK.
class QuestionAnswers final : public PromptService {
public:
    // Takes note of the current service before putting itself in its place, and the destructor
    // puts that one back. Objects of this class must therefore end in the reverse order of their
    // making, as locals do.
    explicit QuestionAnswers(PromptResult answer) : m_previous(&prompts()), m_answer(answer) { setPromptService(this); }
    ~QuestionAnswers() override { setPromptService(m_previous); }
    PromptResult message(const MessageRequest& r) override
    {
        // Boxes other than OK/Cancel are not counted, so questions holds just the offers to set a
        // file aside.
        if (r.buttons != PromptButtons::OkCancel)
            return PromptResult::Ok;
        ++questions;
        return m_answer;
    }
    // No value means that no text was entered.
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    int questions = 0;

private:
    PromptService* m_previous;
    PromptResult m_answer;
};

// Damages a saved file and saves another download to it twice, first refusing the offer and then
// accepting it. Refusing must cost nothing but the save; accepting must keep the damaged bytes in
// Bad Files and put a fresh file at the name.
TEST_F(MultiFileTest, DamagedFileIsSetAsideOnlyWhenTheUserAgrees)
{
    Download d = buttonDownload(11);
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const QString path = multiDataFilePath(folder(), 11, typeString(d.dataSet), serialNo(d.dataSet));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Spoils bytes 5000 to 7999 and leaves the start of the file alone.
        f.seek(5000);
        f.write(QByteArray(3000, '\x5A'));
    }
    const QByteArray damaged = fileBytes(path);
    // A later issue time, so the save brings a download that the file does not yet hold.
    std::get<iButton_Class>(d.dataSet).Log_Params->Issued_Time_Stamp += 1;

    // Cancel comes first because it leaves the damaged file where it is, ready for the round that
    // answers OK.
    for (PromptResult answer : {PromptResult::Cancel, PromptResult::Ok}) {
        makeCurrent(d);
        QuestionAnswers answers(answer);
        const qint16 r = Save_Multi_Data_File(readings());
        EXPECT_EQ(answers.questions, 1) << "one offer to set the file aside";
        if (answer == PromptResult::Cancel) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(fileBytes(path), damaged) << "kept as it was";
        } else {
            EXPECT_EQ(r, -1) << m_prompts.messageTexts().join(" | ").toStdString();
            const QStringList bad = QDir(folder() + "/Bad Files").entryList(QDir::Files);
            ASSERT_EQ(bad.size(), 1) << "the damaged file is set aside, not deleted";
            // The file set aside must be the damaged one byte for byte, so that its earlier
            // downloads could still be looked for.
            EXPECT_EQ(fileBytes(folder() + "/Bad Files/" + bad.first()), damaged);
            Release_Logger_Collections();
            // The name now leads to a new, sound file whose first record is the download just
            // saved.
            EXPECT_TRUE(Open_Selected_dB(path, 1));
        }
    }
}

// The file a save leaves at the name has the modes the file it replaced had (group and others
// read as they were), whether the save went in place or by a compacted copy.
TEST_F(MultiFileTest, ASaveKeepsTheFilesReadersWhetherInPlaceOrByCopy)
{
    Download d = buttonDownload(12);
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    const QString path = multiDataFilePath(folder(), 12, typeString(d.dataSet), serialNo(d.dataSet));
    // Looks at the bits of group and others alone, leaving out the owner's, and gives -1 when the
    // file cannot be examined, a value no mode can equal.
    const auto readers = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0077) : -1;
    };
    for (const bool byCopy : {false, true}) {
        SCOPED_TRACE(byCopy ? "by copy" : "in place");
        // Set again in each round, so that the second does not depend on the mode the first save
        // left.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        std::get<iButton_Class>(d.dataSet).Log_Params->Issued_Time_Stamp += 3;
        makeCurrent(d);
        setSafeUpdateCompactionShare(byCopy ? -1.0 : kCompactionShare);
        const qint16 saved = Save_Multi_Data_File(readings());
        // Restored before the result is checked, so the setting is normal again whatever the save
        // returned.
        setSafeUpdateCompactionShare(kCompactionShare);
        EXPECT_EQ(saved, -1);
        // 0640 masked with 0077 is 0040: the group may still read, and others have gained nothing.
        EXPECT_EQ(readers(), 0040) << std::oct << readers();
    }
}

} // namespace
