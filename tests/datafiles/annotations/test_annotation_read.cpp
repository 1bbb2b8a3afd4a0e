/*
 * Writes data files straight through the database layer, with a chosen password, table layout and
 * rows, and checks what the annotation readers take from them. A test usually loads a download
 * with the opener's defaults, writes a file whose row carries the same serial number and issue
 * time, calls readFrom, and compares the data set field by field; a field left unread shows up as
 * a default. The readers get the path from appConfig and report the opened type, generation and
 * title there. Two tests differ: one calls the channel and axis rules directly, and the last goes
 * through a real save and open.
 */
#include "annotation_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/annotations/annotation_read.h"
#include "datafiles/multichannel/multi_schema.h"

#include <functional>

using namespace kalvix;
using namespace kalvix::annotations;
using namespace kalvix::test::annotations;

namespace {

// Exact in binary, as are the sums with 1 and 2 used below, so the exact match on issue time is
// not upset by rounding.
constexpr double kIssued = 45990.5;

using Row = std::map<QString, jet::Value>;

// The comment table as the files keep it, with the columns of nine channels (a reader must take
// only the channels of the file's type and generation) less the ones named in dropped.
jet::TableDef commentTableDef(const QStringList& dropped = {})
{
    jet::TableDef t;
    t.name = multichannel::kCommentTable;
    const auto add = [&](const QString& name, jet::FieldType type) {
        if (!dropped.contains(name))
            t.fields.append({name, type, 0});
    };
    add("Issued_DateTime", jet::FieldType::Double);
    add("Serial_No", jet::FieldType::Memo);
    add("Graph_Title", jet::FieldType::Memo);
    // Nine channels with two comments of six columns each give 108 columns, 111 with the three
    // above.
    for (int n = 1; n <= 9; ++n) {
        for (int c = 1; c <= 2; ++c) {
            const QString p = QStringLiteral("CH%1_COM%2").arg(n).arg(c);
            add(p, jet::FieldType::Memo);
            add(p + "_INDEX", jet::FieldType::Byte);
            add(p + "_LEGEND_XY", jet::FieldType::Memo);
            add(p + "_POSX", jet::FieldType::Double);
            add(p + "_POSY", jet::FieldType::Single);
            add(p + "_SHOW_POS", jet::FieldType::Boolean);
        }
    }
    return t;
}

// The line table with seven axes, whatever type the file is for. Each axis has two columns of its
// own and six for each of its lines A and B, 14 in all, so the table has 98 axis columns and three
// leading ones.
jet::TableDef lineTableDef(const QStringList& dropped = {})
{
    jet::TableDef t;
    t.name = multichannel::kHorizontalLineTable;
    const auto add = [&](const QString& name, jet::FieldType type) {
        if (!dropped.contains(name))
            t.fields.append({name, type, 0});
    };
    add("Issued_DateTime", jet::FieldType::Double);
    add("Serial_No", jet::FieldType::Memo);
    add("No_Axis_to_create", jet::FieldType::Byte);
    for (int n = 1; n <= 7; ++n) {
        const QString p = QStringLiteral("AXIS_%1_").arg(n);
        add(p + "YAXISINDEX", jet::FieldType::Byte);
        add(p + "GRAPH_SCALE", jet::FieldType::Byte);
        for (const char* l : {"A_", "B_"}) {
            add(p + l + "VALUE", jet::FieldType::Single);
            add(p + l + "COMMENT", jet::FieldType::Memo);
            add(p + l + "SHOW_ON_GRAPH", jet::FieldType::Boolean);
            add(p + l + "INDEX", jet::FieldType::Byte);
            add(p + l + "SHOW_VALUE_IN_COMMENT", jet::FieldType::Boolean);
            add(p + l + "COLOR", jet::FieldType::Long);
        }
    }
    return t;
}

// A comment row whose every channel holds texts and positions of its own.
Row fullCommentRow(const QString& serial, double issued)
{
    Row r{{"Issued_DateTime", issued}, {"Serial_No", serial}, {"Graph_Title", "Walk-in 2"}};
    for (int n = 1; n <= 9; ++n) {
        for (int c = 1; c <= 2; ++c) {
            const QString p = QStringLiteral("CH%1_COM%2").arg(n).arg(c);
            r[p] = QStringLiteral("note %1.%2").arg(n).arg(c);
            // Channel and comment number are both in the value: channel 3, comment 1 gets 31. The
            // largest, 92, still fits the Byte column.
            r[p + "_INDEX"] = 10 * n + c;
            r[p + "_LEGEND_XY"] = QStringLiteral("%1,%2").arg(n).arg(c);
            // Channel 2, comment 2 gives 46000 + 2 + 0.2 = 46002.2. POSY below depends on the
            // channel alone: 1.5 for both comments of channel 1.
            r[p + "_POSX"] = 46000.0 + n + c / 10.0;
            r[p + "_POSY"] = float(n) + 0.5f;
            r[p + "_SHOW_POS"] = true;
        }
    }
    return r;
}

// A line row with values for all seven axes. noAxis is passed apart from them, and as a jet::Value
// it can also be Null, so a test can set an axis count that disagrees with the filled columns.
Row fullLineRow(const QString& serial, double issued, jet::Value noAxis)
{
    Row r{{"Issued_DateTime", issued}, {"Serial_No", serial}, {"No_Axis_to_create", noAxis}};
    for (int n = 1; n <= 7; ++n) {
        const QString p = QStringLiteral("AXIS_%1_").arg(n);
        r[p + "YAXISINDEX"] = n;
        r[p + "GRAPH_SCALE"] = 14;
        // Steps of one from -20.5 and 30.25 are exact in single precision, so the tests may
        // compare with ==: axis 2 has A at -18.5, axis 1 has B at 31.25.
        r[p + "A_VALUE"] = -20.5f + float(n);
        r[p + "B_VALUE"] = 30.25f + float(n);
        r[p + "A_COMMENT"] = QStringLiteral("low %1").arg(n);
        r[p + "B_COMMENT"] = QStringLiteral("high %1").arg(n);
        r[p + "A_SHOW_ON_GRAPH"] = true;
        r[p + "B_SHOW_ON_GRAPH"] = true;
        // A runs from 101 to 107 and B from 121 to 127, clear of the 2 to 15 that defaultLines
        // hands out for seven axes, so a read index cannot pass for a default.
        r[p + "A_INDEX"] = 100 + n;
        r[p + "B_INDEX"] = 120 + n;
        r[p + "A_SHOW_VALUE_IN_COMMENT"] = true;
        r[p + "B_SHOW_VALUE_IN_COMMENT"] = false;
        r[p + "A_COLOR"] = 0x0000FF + n;
        r[p + "B_COLOR"] = 0xFF0000 + n;
    }
    return r;
}

// What the opener gives a channel before the comments are read.
void unplaced(Graph_Information& g)
{
    g.Comment1.clear();
    g.Comment2.clear();
    g.Comment1index = 0;
    g.Comment2index = 0;
    g.Comment1LegendPositionXY_DegC.clear();
    g.Comment2LegendPositionXY_DegC.clear();
    g.Comment1PositionX = kUnplacedComment;
    g.Comment2PositionX = kUnplacedComment;
    // The constant is narrowed to the field's float; a check on a Y position needs the same cast,
    // while X is compared with the constant itself.
    g.Comment1PositionY_DegC = float(kUnplacedComment);
    g.Comment2PositionY_DegC = float(kUnplacedComment);
    g.Comment1showPosition = false;
    g.Comment2showPosition = false;
}

// What the opener gives the lines of axis n.
Horizontal_Lines defaultLines(int n)
{
    Horizontal_Lines h;
    h.YaxisIndex = Byte(n);
    h.Horizontal_Line_A_Value = kNoHorizontalLine;
    h.Horizontal_Line_B_Value = kNoHorizontalLine;
    // Two indexes for each axis without overlap: axis 1 gets 2 and 3, axis 2 gets 4 and 5. n
    // counts from 1.
    h.Horizontal_Line_A_Index = Byte(2 * n);
    h.Horizontal_Line_B_Index = Byte(2 * n + 1);
    return h;
}

// Data files written directly, with any password, layout and row contents, read back through
// the readers opening the file themselves.
class AnnotationRead : public AnnotationFileTest {
public:
    using AnnotationFileTest::folder;

    // Creates a file with one table and the rows given, and returns its path even when a step
    // failed. type and generation choose nothing but the password; the layout comes from table
    // alone, so the two can be at odds on purpose. It is public because lambdas in UnreadableFiles
    // call it through an AnnotationRead reference, which protected access from the derived test
    // class would not allow.
    QString writeFile(int type, int generation, const jet::TableDef& table, const std::vector<Row>& rows,
                      const QString& name = QStringLiteral("direct.sdb"))
    {
        const QString path = folder() + "/" + name;
        // A type and generation without a password fail the test here, and value_or keeps the code
        // going without reading an empty optional.
        const auto pw = multichannel::filePassword(type, generation);
        EXPECT_TRUE(pw) << type << "/" << generation;
        jet::Error e;
        auto db = jet::Database::create(path, multichannel::kMultiLocaleText, pw.value_or(QString()), e);
        EXPECT_TRUE(db) << e.description.toStdString();
        if (!db)
            return path;
        EXPECT_TRUE(db->createTable(table));
        auto rs = db->openTable(table.name);
        for (const auto& row : rows) {
            rs->addNew();
            for (const auto& [column, value] : row) {
                // A Null is not written, so the column stays as addNew left it. Columns dropped
                // from the table are passed over, which lets a test use a full row with a reduced
                // layout.
                if (!value.isNull() && rs->hasField(column)) {
                    EXPECT_TRUE(rs->setField(column, value)) << column.toStdString();
                }
            }
            EXPECT_TRUE(rs->update()) << rs->lastError().description.toStdString();
        }
        return path;
    }

protected:
    // Makes d a loaded download (appended to Logger_Collection) with the opener's defaults.
    DataSet& load(Download d, int lineObjects = -1)
    {
        for (auto& g : graphInfo(d.dataSet))
            unplaced(g);
        auto& lines = horzLineInfo(d.dataSet);
        // Taken before clear(), after which the count would be 0. A negative lineObjects keeps the
        // number of axes the download came with.
        const int count = lineObjects < 0 ? lines.count() : lineObjects;
        lines.clear();
        for (int n = 1; n <= count; ++n)
            lines.add(defaultLines(n));
        const int position = Logger_Collection().count() + 1;
        Logger_Collection().add(d.dataSet, QStringLiteral("set%1").arg(position));
        // d ends with this call, so the caller gets the entry of the collection, the one the
        // readers fill.
        return Logger_Collection().item(position);
    }

    // Reads the comments or the lines of path into one loaded download. t counts from 0 while the
    // collection counts from 1, so 0 stands for item 1 and 1 for item 2.
    void readFrom(const QString& path, int t, bool lines)
    {
        appConfig().Opened_File_Path = path;
        // Cleared first, so that a set flag afterwards was raised by this read.
        appConfig().Annotations_Changed = false;
        if (lines)
            Read_HorzLine_Table(t);
        else
            Read_Comment_Table(t);
        // Checked after failed reads as well: the busy flag has to be down again even when the
        // file could not be opened.
        EXPECT_FALSE(appConfig().Database_Busy);
        EXPECT_TRUE(appConfig().Data_From_File);
    }
};

// The channels read follow the type and generation of the password that opened the file, not
// the data set's own type or its number of channels.
TEST_F(AnnotationRead, CommentChannelsByTheOpenedTypeAndGeneration)
{
    // The file's type and generation pick the password, download makes the data set to be filled,
    // and the last three fields are what has to come out. The two sides are chosen apart, so a
    // reader going by the data set would fail.
    struct ChannelCase {
        const char* name;
        int fileType;
        int fileGeneration;
        std::function<Download()> download;
        int channelsFilled;
        int openedType;
        int openedGeneration;
    };
    // In these cases the humidity type has three channels up to generation 5 and four from 6 on.
    // With the nine-channel data set, a humidity file fills three channels and the other six keep
    // their defaults; a button file fills one of four.
    const ChannelCase cases[] = {
        {"humidity file, generation 5", 19, 5, [] { return humidityDownload(4); }, 3, 19, 5},
        {"humidity file, generation 6", 19, 6, [] { return humidityDownload(4); }, 4, 19, 6},
        {"humidity file, generation 7", 19, 7, [] { return humidityDownload(4); }, 4, 19, 7},
        {"humidity file, generation 1", 19, 1, [] { return humidityDownload(4); }, 3, 19, 1},
        {"network file", 18, 3, [] { return networkDownload(4); }, 9, 18, 3},
        {"network file, generation 4 counts as 1", 18, 4, [] { return networkDownload(4); }, 9, 18, 1},
        {"button file, four-channel data set", 11, 6, [] { return humidityDownload(4); }, 1, 11, 6},
        {"humidity file, nine-channel data set", 19, 2, [] { return networkDownload(4); }, 3, 19, 2},
        {"tag file", 21, 5, [] { return networkDownload(4); }, 1, 21, 5},
        {"old button file", 13, 2, [] { return buttonDownload(13, 4); }, 1, 13, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release_Logger_Collections();
        QFile::remove(folder() + "/direct.sdb");
        Download d = c.download();
        const QString serial = serialNo(d.dataSet).trimmed();
        std::visit([](auto& ds) { ds.Log_Params->Issued_Time_Stamp = kIssued; }, d.dataSet);
        DataSet& ds = load(d);
        const QString path = writeFile(c.fileType, c.fileGeneration, commentTableDef(), {fullCommentRow(serial, kIssued)});
        appConfig().Graph_Title = QStringLiteral("before");
        readFrom(path, 0, false);

        EXPECT_EQ(appConfig().Opened_Logger_Type, c.openedType);
        EXPECT_EQ(appConfig().File_Generation, c.openedGeneration);
        EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("Walk-in 2"));
        EXPECT_TRUE(appConfig().Annotations_Changed);
        const auto& info = graphInfo(ds);
        // Runs over the channels of the data set, not of the file, so those the file's type does
        // not cover are checked too.
        for (int n = 1; n <= info.count(); ++n) {
            SCOPED_TRACE(n);
            const auto& g = info.item(n);
            if (n <= c.channelsFilled) {
                EXPECT_EQ(g.Comment1, QStringLiteral("note %1.1").arg(n));
                EXPECT_EQ(g.Comment2, QStringLiteral("note %1.2").arg(n));
                EXPECT_EQ(g.Comment2index, 10 * n + 2);
                EXPECT_EQ(g.Comment1LegendPositionXY_DegC, QStringLiteral("%1,1").arg(n));
                EXPECT_EQ(g.Comment2PositionX, 46000.0 + n + 0.2);
                EXPECT_EQ(g.Comment1PositionY_DegC, float(n) + 0.5f);
                EXPECT_TRUE(g.Comment2showPosition);
            } else {
                // Made from g itself, with the comment fields reset, so the comparison can fail on
                // nothing but a comment field that was changed.
                Graph_Information expected = g;
                unplaced(expected);
                EXPECT_EQ(g, expected) << "channel " << n << " is not read";
            }
        }
    }
}

// Titles and comments: the empty marker or Null reads as "", others trimmed. Position texts
// are taken as stored. Any other Null, or a missing column, keeps what the opener gave.
TEST_F(AnnotationRead, CommentFieldRules)
{
    Download d = humidityDownload(4);
    std::visit([](auto& ds) { ds.Log_Params->Issued_Time_Stamp = kIssued; }, d.dataSet);
    const QString serial = serialNo(d.dataSet).trimmed();
    DataSet& ds = load(d);
    Row row = fullCommentRow(serial, kIssued);
    row["Graph_Title"] = jet::Value();
    row["CH1_COM1"] = kEmptyColumnMarker;
    row["CH1_COM2"] = QStringLiteral("  spaced out  ");
    row["CH1_COM1_LEGEND_XY"] = kEmptyColumnMarker;
    row["CH1_COM2_LEGEND_XY"] = QStringLiteral(" 5,6 ");
    row["CH1_COM1_POSX"] = jet::Value();
    row["CH1_COM1_INDEX"] = jet::Value();
    row["CH1_COM2_SHOW_POS"] = jet::Value();
    row["CH2_COM1"] = jet::Value();
    row["CH2_COM2"] = QStringLiteral("   ");
    row["CH2_COM2_POSY"] = jet::Value();
    const QString path = writeFile(19, 7, commentTableDef({"CH3_COM1", "CH3_COM2_INDEX", "CH3_COM1_POSY"}), {row});
    // Set after load, in place of the default, so a missing column that reset the field would be
    // noticed.
    graphInfo(ds).item(3).Comment1 = QStringLiteral("kept");
    appConfig().Graph_Title = QStringLiteral("before");
    readFrom(path, 0, false);

    EXPECT_EQ(appConfig().Graph_Title, QString()) << "a Null title reads as empty";
    const auto& g1 = graphInfo(ds).item(1);
    EXPECT_EQ(g1.Comment1, QString());
    EXPECT_EQ(g1.Comment2, QStringLiteral("spaced out"));
    EXPECT_EQ(g1.Comment1LegendPositionXY_DegC, kEmptyColumnMarker) << "the marker of a position text is kept";
    EXPECT_EQ(g1.Comment2LegendPositionXY_DegC, QStringLiteral(" 5,6 "));
    EXPECT_EQ(g1.Comment1PositionX, kUnplacedComment);
    EXPECT_EQ(g1.Comment1index, 0);
    EXPECT_FALSE(g1.Comment2showPosition);
    EXPECT_EQ(g1.Comment1PositionY_DegC, 1.5f) << "the fields beside a Null are still read";
    EXPECT_EQ(g1.Comment2index, 12);
    const auto& g2 = graphInfo(ds).item(2);
    EXPECT_EQ(g2.Comment1, QString());
    EXPECT_EQ(g2.Comment2, QString());
    EXPECT_EQ(g2.Comment2PositionY_DegC, float(kUnplacedComment));
    // 46000 + 2 + 2 / 10, read although POSY of the same comment is Null.
    EXPECT_EQ(g2.Comment2PositionX, 46002.2);
    const auto& g3 = graphInfo(ds).item(3);
    EXPECT_EQ(g3.Comment1, QStringLiteral("kept")) << "a missing column keeps the field";
    EXPECT_EQ(g3.Comment2index, 0);
    EXPECT_EQ(g3.Comment1PositionY_DegC, float(kUnplacedComment));
    EXPECT_EQ(g3.Comment2, QStringLiteral("note 3.2"));
    // 10 * 3 + 1: the index is read although the text column of the same comment is missing.
    EXPECT_EQ(g3.Comment1index, 31);
}

// The row of the download: serial number trimmed on the data set's side only, issue time exact;
// downloads without a row keep everything and offer no annotation save.
TEST_F(AnnotationRead, RowOfTheDownloadOnly)
{
    const QString serial = serialNo(buttonDownload(12, 4).dataSet).trimmed();
    Row other = fullCommentRow(serial, kIssued + 1);
    other["Graph_Title"] = QStringLiteral("other mission");
    other["CH1_COM1"] = QStringLiteral("other");
    // Has an issue time of its own, so the case that looks for it can fail on the padding alone.
    Row padded = fullCommentRow(serial + "  ", kIssued + 2);
    const QString path = writeFile(12, 6, commentTableDef(), {other, fullCommentRow(serial, kIssued), padded});

    struct MatchCase {
        const char* name;
        QString dataSetSerial;
        double issued;
        QString title;   // empty: no row
        QString comment;
    };
    // At this size neighbouring doubles are about 7e-12 apart, so 1e-7 makes a different number
    // and no row may match. Where no row is expected, title and comment are empty; an empty
    // comment is also the default the load gave.
    const MatchCase cases[] = {
        {"first of two downloads", serial, kIssued, "Walk-in 2", "note 1.1"},
        {"second download", serial, kIssued + 1, "other mission", "other"},
        {"data set serial padded", "  " + serial + " ", kIssued, "Walk-in 2", "note 1.1"},
        {"stored serial padded", serial, kIssued + 2, "", ""},
        {"issue time off by a little", serial, kIssued + 1e-7, "", ""},
        {"serial of another case", serial.toLower(), kIssued, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release_Logger_Collections();
        Download d = buttonDownload(12, 4, c.dataSetSerial);
        std::visit([&](auto& ds) { ds.Log_Params->Issued_Time_Stamp = c.issued; }, d.dataSet);
        DataSet& ds = load(d);
        appConfig().Graph_Title = QStringLiteral("unchanged");
        readFrom(path, 0, false);
        const bool matched = !c.title.isEmpty();
        EXPECT_EQ(appConfig().Annotations_Changed, matched);
        EXPECT_EQ(appConfig().Graph_Title, matched ? c.title : QStringLiteral("unchanged"));
        EXPECT_EQ(graphInfo(ds).item(1).Comment1, c.comment);
        if (!matched) {
            EXPECT_EQ(graphInfo(ds).item(1).Comment1PositionX, kUnplacedComment);
            // 0 stands for no record, so a download without a row has nothing an annotation-only
            // save could update.
            EXPECT_EQ(Find_Matching_Comment_Record(path, 12), 0) << "no annotation-only save";
        }
    }
}

// Files that cannot be read leave the download as it was; only a missing file is told.
TEST_F(AnnotationRead, UnreadableFiles)
{
    Download d = buttonDownload(11, 4);
    std::visit([](auto& ds) { ds.Log_Params->Issued_Time_Stamp = kIssued; }, d.dataSet);
    const QString serial = serialNo(d.dataSet).trimmed();
    struct FileCase {
        const char* name;
        // Called once for comments and once for lines, hence the two file names in the cases that
        // create a database.
        std::function<QString(AnnotationRead&, bool lines)> make;
        bool message;
    };
    const FileCase cases[] = {
        {"missing file", [](AnnotationRead& t, bool) { return t.folder() + "/gone.sdb"; }, true},
        {"unknown password", [](AnnotationRead& t, bool lines) {
             const QString path = t.folder() + (lines ? "/foreign-l.sdb" : "/foreign-c.sdb");
             jet::Error e;
             // A proper database with the right table, so the password is all that keeps the
             // reader out.
             auto db = jet::Database::create(path, multichannel::kMultiLocaleText, "not-a-data-file-password", e);
             EXPECT_TRUE(db && db->createTable(lines ? lineTableDef() : commentTableDef()));
             return path;
         }, false},
        {"no table of its kind", [&](AnnotationRead& t, bool lines) {
             // The other table, holding a row of the download.
             return lines ? t.writeFile(11, 6, commentTableDef(), {fullCommentRow(serial, kIssued)}, "nolines.sdb")
                          : t.writeFile(11, 6, lineTableDef(), {fullLineRow(serial, kIssued, 1)}, "nocomments.sdb");
         }, false},
        {"empty table", [](AnnotationRead& t, bool lines) {
             return t.writeFile(11, 6, lines ? lineTableDef() : commentTableDef(), {}, lines ? "empty-l.sdb" : "empty-c.sdb");
         }, false},
        {"not a database", [](AnnotationRead& t, bool) {
             const QString path = t.folder() + "/junk.sdb";
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(9000, 'x'));
             return path;
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool lines : {false, true}) {
            SCOPED_TRACE(lines ? "lines" : "comments");
            Release_Logger_Collections();
            DataSet& ds = load(d);
            const DataSet before = ds;
            appConfig().Graph_Title = QStringLiteral("unchanged");
            const QString path = c.make(*this, lines);
            // The prompts add up over the rounds, so the messages of this read are those past the
            // earlier count.
            const auto messagesBefore = m_prompts.messages().size();
            readFrom(path, 0, lines);
            EXPECT_EQ(ds, before);
            EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("unchanged"));
            EXPECT_FALSE(appConfig().Annotations_Changed);
            const auto shown = m_prompts.messages().mid(messagesBefore);
            // Has to be an ASSERT: front() below needs a message in the list.
            ASSERT_EQ(shown.size(), c.message ? 1 : 0) << m_prompts.messageTexts().join(" | ").toStdString();
            if (c.message) {
                EXPECT_EQ(shown.front().icon, PromptIcon::Exclamation);
            }
        }
    }
}

// The axes read follow the opened type: the network logger's by the row's axis count, the
// humidity logger's always three, every other type's one; an axis without an object is skipped.
TEST_F(AnnotationRead, LineAxesByTheOpenedType)
{
    // lineObjects is how many axes the data set has objects for, noAxis the count stored in the
    // row; axesFilled is what the reader should make of both and the type.
    struct AxisCase {
        const char* name;
        int fileType;
        std::function<Download()> download;
        int lineObjects;
        jet::Value noAxis;
        int axesFilled;
    };
    // For the network logger the stored count is held within 1 to 7: 0 and Null give 1, 9 gives 7.
    // The objects then limit it, so 7 axes with 2 objects fill 2. The humidity logger fills three
    // for a count of 1 as well as 7, and two when it has two objects.
    const AxisCase cases[] = {
        {"network, axis count 3", 18, [] { return networkDownload(4); }, 7, 3, 3},
        {"network, axis count 0", 18, [] { return networkDownload(4); }, 7, 0, 1},
        {"network, axis count Null", 18, [] { return networkDownload(4); }, 7, jet::Value(), 1},
        {"network, axis count 9", 18, [] { return networkDownload(4); }, 7, 9, 7},
        {"network, more axes than objects", 18, [] { return networkDownload(4); }, 2, 7, 2},
        {"humidity, axis count 1", 19, [] { return humidityDownload(4); }, 3, 1, 3},
        {"humidity, axis count 7", 19, [] { return humidityDownload(4); }, 7, 7, 3},
        {"humidity, two objects", 19, [] { return humidityDownload(4); }, 2, 3, 2},
        {"button file, network data set", 11, [] { return networkDownload(4); }, 7, 7, 1},
        {"tag file", 20, [] { return mk3Download(20, 4); }, 3, 3, 1},
        {"button 23 file", 23, [] { return buttonDownload(23, 4); }, 3, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release_Logger_Collections();
        QFile::remove(folder() + "/direct.sdb");
        Download d = c.download();
        std::visit([](auto& ds) { ds.Log_Params->Issued_Time_Stamp = kIssued; }, d.dataSet);
        const QString serial = serialNo(d.dataSet).trimmed();
        DataSet& ds = load(d, c.lineObjects);
        const QString path = writeFile(c.fileType, multichannel::currentGeneration(c.fileType), lineTableDef(),
                                       {fullLineRow(serial, kIssued, c.noAxis)});
        readFrom(path, 0, true);
        EXPECT_EQ(appConfig().Opened_Logger_Type, c.fileType);
        EXPECT_EQ(appConfig().File_Generation, multichannel::currentGeneration(c.fileType));
        const auto& lines = horzLineInfo(ds);
        ASSERT_EQ(lines.count(), c.lineObjects) << "no objects are added";
        for (int n = 1; n <= lines.count(); ++n) {
            SCOPED_TRACE(n);
            const auto& h = lines.item(n);
            if (n > c.axesFilled) {
                EXPECT_EQ(h, defaultLines(n));
                continue;
            }
            EXPECT_EQ(h.Horizontal_Line_A_Value, -20.5f + float(n));
            EXPECT_EQ(h.Horizontal_Line_B_Value, 30.25f + float(n));
            EXPECT_EQ(h.Horizontal_Line_A_Comment, QStringLiteral("low %1").arg(n));
            EXPECT_EQ(h.Horizontal_Line_B_Comment, QStringLiteral("high %1").arg(n));
            EXPECT_EQ(h.Horizontal_Line_A_Index, 100 + n);
            EXPECT_EQ(h.Horizontal_Line_B_Color, 0xFF0000 + n);
            EXPECT_EQ(h.GraphScale, 14);
            EXPECT_TRUE(h.Horizontal_Line_A_Show_On_Graph);
            EXPECT_TRUE(h.Horizontal_Line_A_Show_Values_In_Comment);
            EXPECT_FALSE(h.Horizontal_Line_B_Show_Values_In_Comment);
        }
    }
}

// Line comments: blank or the empty marker read as "", others trimmed. A Null or missing column
// keeps the field; a Null value leaves the line absent.
TEST_F(AnnotationRead, LineFieldRules)
{
    Download d = networkDownload(4);
    std::visit([](auto& ds) { ds.Log_Params->Issued_Time_Stamp = kIssued; }, d.dataSet);
    const QString serial = serialNo(d.dataSet).trimmed();
    DataSet& ds = load(d, 3);
    Row row = fullLineRow(serial, kIssued, 3);
    row["AXIS_1_A_VALUE"] = jet::Value();
    row["AXIS_1_A_COMMENT"] = kEmptyColumnMarker;
    row["AXIS_1_B_COMMENT"] = QStringLiteral("    ");
    row["AXIS_2_A_COMMENT"] = QStringLiteral("  limit  ");
    row["AXIS_2_B_COMMENT"] = jet::Value();
    row["AXIS_2_A_INDEX"] = jet::Value();
    row["AXIS_3_A_SHOW_ON_GRAPH"] = jet::Value();
    const QString path = writeFile(18, 3, lineTableDef({"AXIS_3_B_COLOR", "AXIS_3_YAXISINDEX"}), {row});
    // Values other than the defaults, to tell a kept field from a reset one: B_COMMENT of axis 2
    // is Null in the row, B_COLOR of axis 3 is missing from the table.
    horzLineInfo(ds).item(2).Horizontal_Line_B_Comment = QStringLiteral("kept");
    horzLineInfo(ds).item(3).Horizontal_Line_B_Color = 77;
    readFrom(path, 0, true);

    const auto& a1 = horzLineInfo(ds).item(1);
    EXPECT_EQ(a1.Horizontal_Line_A_Value, kNoHorizontalLine);
    EXPECT_EQ(a1.Horizontal_Line_A_Comment, QString());
    EXPECT_EQ(a1.Horizontal_Line_B_Comment, QString());
    EXPECT_EQ(a1.Horizontal_Line_B_Value, 31.25f);
    const auto& a2 = horzLineInfo(ds).item(2);
    EXPECT_EQ(a2.Horizontal_Line_A_Comment, QStringLiteral("limit"));
    EXPECT_EQ(a2.Horizontal_Line_B_Comment, QStringLiteral("kept"));
    // The default 2 * 2; a read would have given 102.
    EXPECT_EQ(a2.Horizontal_Line_A_Index, 4);
    EXPECT_EQ(a2.Horizontal_Line_A_Color, 0x0000FF + 2);
    const auto& a3 = horzLineInfo(ds).item(3);
    EXPECT_FALSE(a3.Horizontal_Line_A_Show_On_Graph);
    EXPECT_EQ(a3.Horizontal_Line_B_Color, 77);
    EXPECT_EQ(a3.YaxisIndex, 3);
    EXPECT_EQ(a3.Horizontal_Line_A_Comment, QStringLiteral("low 3"));
}

// Two downloads in one file, the second opened as data set 2 for the overlay graph: each data
// set gets its own row; the first keeps its own annotations.
TEST_F(AnnotationRead, SecondDataSetGetsItsOwnRows)
{
    const QString serial = serialNo(humidityDownload(4).dataSet).trimmed();
    Row first = fullCommentRow(serial, kIssued);
    Row second = fullCommentRow(serial, kIssued + 1);
    second["CH1_COM1"] = QStringLiteral("overlay");
    second["Graph_Title"] = QStringLiteral("overlay title");
    // writeFile makes one table per file, so comments and lines go into two files and each is read
    // by its own call.
    const QString comments = writeFile(19, 7, commentTableDef(), {first, second}, "c.sdb");
    Row lines1 = fullLineRow(serial, kIssued, 3);
    Row lines2 = fullLineRow(serial, kIssued + 1, 3);
    lines2["AXIS_2_A_VALUE"] = 2.75f;
    const QString lines = writeFile(19, 7, lineTableDef(), {lines1, lines2}, "l.sdb");

    // Both have the same serial number; the issue time decides which row belongs to which. Loaded
    // in this order they become items 1 and 2.
    for (double issued : {kIssued, kIssued + 1}) {
        Download d = humidityDownload(4);
        std::visit([&](auto& ds) { ds.Log_Params->Issued_Time_Stamp = issued; }, d.dataSet);
        load(d);
    }
    readFrom(comments, 1, false);
    readFrom(lines, 1, true);
    const DataSet& one = Logger_Collection().item(1);
    const DataSet& two = Logger_Collection().item(2);
    EXPECT_EQ(graphInfo(two).item(1).Comment1, QStringLiteral("overlay"));
    EXPECT_EQ(graphInfo(two).item(2).Comment1, QStringLiteral("note 2.1"));
    EXPECT_EQ(horzLineInfo(two).item(2).Horizontal_Line_A_Value, 2.75f);
    // The title is kept in appConfig, not in a data set, so there is one for both downloads.
    EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("overlay title"));
    EXPECT_EQ(graphInfo(one).item(1).Comment1, QString());
    EXPECT_EQ(horzLineInfo(one).item(2), defaultLines(2));

    readFrom(comments, 0, false);
    readFrom(lines, 0, true);
    EXPECT_EQ(graphInfo(one).item(1).Comment1, QStringLiteral("note 1.1"));
    EXPECT_EQ(horzLineInfo(one).item(2).Horizontal_Line_A_Value, -18.5f);
    EXPECT_EQ(graphInfo(two).item(1).Comment1, QStringLiteral("overlay"));

    // A position beyond the loaded downloads reads nothing.
    const DataSet before = two;
    // t of 2 would be item 3, but two are loaded.
    readFrom(comments, 2, false);
    EXPECT_FALSE(appConfig().Annotations_Changed);
    EXPECT_EQ(Logger_Collection().item(2), before);
}

// Checks the two rule functions with plain numbers, without a file or a loaded download. For 18
// the axis count is held within 1 to 7, so 200 gives 7 and 0 gives 1; for 19 the generation
// decides between three and four channels and the axes stay at three; the other types listed get
// one of each.
TEST(AnnotationReadRules, ChannelsAndAxes)
{
    struct Case {
        int type;
        int generation;
        qint64 noAxis;
        int channels;
        int axes;
    };
    const Case cases[] = {
        {18, 1, 0, 9, 1}, {18, 3, 5, 9, 5}, {18, 3, 200, 9, 7}, {19, 5, 1, 3, 3}, {19, 6, 0, 4, 3},
        {19, 7, 7, 4, 3}, {11, 6, 3, 1, 1}, {20, 5, 2, 1, 1}, {23, 6, 7, 1, 1}, {5, 1, 3, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commentChannelsOf(c.type, c.generation), c.channels) << c.type << "/" << c.generation;
        EXPECT_EQ(lineAxesOf(c.type, c.noAxis), c.axes) << c.type << " axes " << c.noAxis;
    }
    // The sizes and the last entry are pinned, so a change to either list of candidates that
    // alters them has to be followed here.
    EXPECT_EQ(commentReadCandidates().size(), 37u);
    EXPECT_EQ(commentReadCandidates().back().loggerType, 23);
    EXPECT_EQ(lineReadCandidates().size(), 9u);
}

// Through the open of a stored download: the position marker comes back as stored and is
// stored again as the marker, and a download with its row can be saved annotation-only.
TEST_F(AnnotationRead, OpenedDownloadKeepsThePositionMarker)
{
    const QString path = storeDownloads({familyDownload(19, kIssued)});
    ASSERT_TRUE(openCurrent(path, 1));
    EXPECT_TRUE(appConfig().Annotations_Changed);
    graphInfo(current()).item(1).Comment1 = QStringLiteral("note");
    // This text does not come back: after the save and a new open the field holds the empty
    // marker.
    graphInfo(current()).item(1).Comment1LegendPositionXY_DegC = QStringLiteral("12");
    ASSERT_EQ(Save_Comments_Only(), -1);

    appConfig().Annotations_Changed = false;
    ASSERT_TRUE(openCurrent(path, 1));
    EXPECT_TRUE(appConfig().Annotations_Changed);
    EXPECT_EQ(graphInfo(current()).item(1).Comment1LegendPositionXY_DegC, kEmptyColumnMarker);
    // Now the marker itself is the text in memory when the comments are saved.
    ASSERT_EQ(Save_Comments_Only(), -1);
    // Read past the annotation reader, from the row itself; rowsOf keeps column names in upper
    // case.
    EXPECT_EQ(rowsOf(path, "Comment_Table").at(kIssued).at("CH1_COM1_LEGEND_XY").toText(), kEmptyColumnMarker);
}

} // namespace
