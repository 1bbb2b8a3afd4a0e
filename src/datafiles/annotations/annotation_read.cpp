#include "datafiles/annotations/annotation_read.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_words.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_schema.h"
#include "platform/clock.h"
#include "platform/jet/jet_database.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace kalvix::annotations {

namespace {

using multichannel::channelColumn;

constexpr std::array<TypeGeneration, 37> kCommentCandidates{{
    {18, 1}, {19, 1}, {11, 1}, {11, 2}, {11, 3}, {12, 1}, {12, 2}, {12, 3}, {13, 1}, {13, 2},
    {13, 3}, {20, 2}, {21, 2}, {20, 4}, {21, 4}, {19, 2}, {18, 4}, {11, 4}, {12, 4}, {13, 4},
    {18, 2}, {22, 4}, {11, 5}, {12, 5}, {13, 5}, {19, 5}, {22, 5}, {19, 6}, {19, 7}, {18, 3},
    {12, 6}, {13, 6}, {22, 6}, {21, 5}, {20, 5}, {11, 6}, {23, 6},
}};

constexpr std::array<TypeGeneration, 9> kLineCandidates{{
    {11, 6}, {12, 6}, {13, 6}, {19, 7}, {22, 6}, {20, 5}, {21, 5}, {18, 3}, {23, 6},
}};

// Opens the data file with the first candidate whose password fits, recording each
// candidate's generation before it is tried. A missing file is reported; any other failure is
// silent. typeOnOtherError: whether an open that fails for another reason than the password
// still records its candidate's type (the comment reader does, the line reader does not).
std::unique_ptr<jet::Database> openWithCandidates(const QString& path, std::span<const TypeGeneration> candidates,
                                                  bool typeOnOtherError)
{
    auto& config = appConfig();
    jet::PasswordTrial trial(path);
    for (const auto& c : candidates) {
        config.File_Generation = qint16(c.generation);
        const auto password = multichannel::filePassword(c.loggerType, c.generation);
        if (!password)
            continue;
        jet::Error error;
        // Reading needs no write access; a read-only connection cannot change the file.
        auto db = trial.open(*password, jet::OpenMode::ReadOnly, error);
        if (db) {
            config.Opened_Logger_Type = c.loggerType;
            return db;
        }
        if (error.kind == jet::ErrorKind::BadPassword)
            continue;
        if (error.kind == jet::ErrorKind::FileNotFound) {
            showProgramMessage(fileGoneText(path), PromptIcon::Exclamation);
            return nullptr;
        }
        if (typeOnOtherError)
            config.Opened_Logger_Type = c.loggerType;
        return nullptr;
    }
    return nullptr;
}

// Positions rs on the row of the download at item t + 1: its Serial_No equals the data set's
// trimmed serial number and its Issued_DateTime the issue time, both exactly; a Null in either
// column is no match. False when there is no such data set or row.
bool findDownloadRow(jet::Recordset& rs, int t)
{
    if (t < 0 || t + 1 > Logger_Collection().count())
        return false;
    const DataSet& ds = Logger_Collection().item(t + 1);
    const auto issued = issuedTimeStamp(ds);
    if (!issued)
        return false;
    const QString serial = serialNo(ds).trimmed();
    const auto matches = [&](const jet::Value& s, const jet::Value& d) {
        return !s.isNull() && !d.isNull() && s.toText() == serial && d.toDouble() == *issued;
    };
    // The two fields of every row in one read; row by row where that cannot be done.
    if (const auto all = rs.fieldsOfEveryRow({QStringLiteral("Serial_No"), QStringLiteral("Issued_DateTime")})) {
        for (size_t i = 0; i < all->size(); ++i)
            if (matches((*all)[i][0], (*all)[i][1]))
                return rs.moveTo(qint64(i));
        return false;
    }
    const qint64 rows = rs.recordCount();
    if (rows <= 0 || !rs.moveFirst())
        return false;
    for (qint64 i = 0; i < rows && !rs.eof(); ++i, rs.moveNext()) {
        if (matches(rs.field(QStringLiteral("Serial_No")), rs.field(QStringLiteral("Issued_DateTime"))))
            return true;
    }
    return false;
}

// One column of the current row, each read on its own: a missing column or a value that does
// not fit the field leaves the field as it was.
class RowFields {
public:
    explicit RowFields(jet::Recordset& rs) : m_rs(rs) {}

    std::optional<jet::Value> raw(const QString& column) const
    {
        if (!m_rs.hasField(column))
            return std::nullopt;
        return m_rs.field(column);
    }
    std::optional<jet::Value> present(const QString& column) const
    {
        auto v = raw(column);
        if (!v || v->isNull())
            return std::nullopt;
        return v;
    }

    // Title and channel comments: the empty marker or Null is "", else the text trimmed.
    void commentText(const QString& column, QString& field) const
    {
        const auto v = raw(column);
        if (!v)
            return;
        if (v->isNull()) {
            field.clear();
            return;
        }
        const QString text = v->toText();
        field = unmarkedText(text).trimmed();
    }
    // Line comments: blank or the empty marker is "", else the text trimmed; Null is kept.
    void lineComment(const QString& column, QString& field) const
    {
        const auto v = present(column);
        if (!v)
            return;
        const QString text = v->toText().trimmed();
        field = text == kEmptyColumnMarker ? QString() : text;
    }
    void copyText(const QString& column, QString& field) const
    {
        if (const auto v = present(column))
            field = v->toText();
    }
    void copyByte(const QString& column, Byte& field) const
    {
        if (const auto n = whole(column, 0, 255))
            field = Byte(*n);
    }
    void copyByte(const QString& column, qint32& field) const
    {
        if (const auto n = whole(column, 0, 255))
            field = qint32(*n);
    }
    void copyLong(const QString& column, qint32& field) const
    {
        if (const auto n = whole(column, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            field = qint32(*n);
    }
    void copyDouble(const QString& column, double& field) const
    {
        if (const auto v = present(column); v && v->isNumber())
            field = v->toDouble();
    }
    void copySingle(const QString& column, float& field) const
    {
        const auto v = present(column);
        if (!v || !v->isNumber())
            return;
        const double d = v->toDouble();
        if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max()))
            field = float(d);
    }
    void copyBool(const QString& column, bool& field) const
    {
        if (const auto v = present(column); v && v->isNumber())
            field = v->toBool();
    }

    std::optional<qint64> whole(const QString& column, qint64 low, qint64 high) const
    {
        const auto v = present(column);
        if (!v || !v->isNumber())
            return std::nullopt;
        const double d = v->toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        const double r = std::nearbyint(d);
        if (r < double(low) || r > double(high))
            return std::nullopt;
        return qint64(r);
    }

private:
    jet::Recordset& m_rs;
};

void readChannelComments(const RowFields& row, int n, Graph_Information& g)
{
    row.commentText(channelColumn(n, "COM1"), g.Comment1);
    row.commentText(channelColumn(n, "COM2"), g.Comment2);
    row.copyByte(channelColumn(n, "COM1_INDEX"), g.Comment1index);
    row.copyByte(channelColumn(n, "COM2_INDEX"), g.Comment2index);
    row.copyText(channelColumn(n, "COM1_LEGEND_XY"), g.Comment1LegendPositionXY_DegC);
    row.copyText(channelColumn(n, "COM2_LEGEND_XY"), g.Comment2LegendPositionXY_DegC);
    row.copyDouble(channelColumn(n, "COM1_POSX"), g.Comment1PositionX);
    row.copySingle(channelColumn(n, "COM1_POSY"), g.Comment1PositionY_DegC);
    row.copyDouble(channelColumn(n, "COM2_POSX"), g.Comment2PositionX);
    row.copySingle(channelColumn(n, "COM2_POSY"), g.Comment2PositionY_DegC);
    row.copyBool(channelColumn(n, "COM1_SHOW_POS"), g.Comment1showPosition);
    row.copyBool(channelColumn(n, "COM2_SHOW_POS"), g.Comment2showPosition);
}

void readCommentRow(const RowFields& row, DataSet& ds, int openedType, int generation)
{
    auto& config = appConfig();
    row.commentText(QStringLiteral("Graph_Title"), config.Graph_Title);
    auto& info = graphInfo(ds);
    if (info.count() >= 1)
        readChannelComments(row, 1, info.item(1));
    config.Annotations_Changed = true;
    const int channels = commentChannelsOf(openedType, generation);
    for (int n = 2; n <= channels && n <= info.count(); ++n)
        readChannelComments(row, n, info.item(n));
}

void readAxis(const RowFields& row, int n, Horizontal_Lines& h)
{
    const auto ax = [n](const char* suffix) { return QStringLiteral("AXIS_%1_%2").arg(n).arg(QLatin1String(suffix)); };
    row.copyByte(ax("YAXISINDEX"), h.YaxisIndex);
    row.copyByte(ax("GRAPH_SCALE"), h.GraphScale);
    row.copySingle(ax("A_VALUE"), h.Horizontal_Line_A_Value);
    row.lineComment(ax("A_COMMENT"), h.Horizontal_Line_A_Comment);
    row.copyBool(ax("A_SHOW_ON_GRAPH"), h.Horizontal_Line_A_Show_On_Graph);
    row.copyByte(ax("A_INDEX"), h.Horizontal_Line_A_Index);
    row.copyBool(ax("A_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_A_Show_Values_In_Comment);
    row.copyLong(ax("A_COLOR"), h.Horizontal_Line_A_Color);
    row.copySingle(ax("B_VALUE"), h.Horizontal_Line_B_Value);
    row.lineComment(ax("B_COMMENT"), h.Horizontal_Line_B_Comment);
    row.copyBool(ax("B_SHOW_ON_GRAPH"), h.Horizontal_Line_B_Show_On_Graph);
    row.copyByte(ax("B_INDEX"), h.Horizontal_Line_B_Index);
    row.copyBool(ax("B_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_B_Show_Values_In_Comment);
    row.copyLong(ax("B_COLOR"), h.Horizontal_Line_B_Color);
}

// The file is opened here when the caller holds no open database: its attributes made normal,
// a short pause, the busy and from-file flags set, then the candidates. The write given goes
// through the file held, and stays only with a file the open judged a logger file: any other
// standing at the name by then (a second name of another file) gets back the mode it had.
std::unique_ptr<jet::Database> openForReading(std::span<const TypeGeneration> candidates, bool typeOnOtherError)
{
    auto& config = appConfig();
    const QString path = config.Opened_File_Path;
    multichannel::WritableWhileRead writable(path, multichannel::WritableWhileRead::AtEnd::KeepWrite);
    appClock().sleepMs(5);
    config.Database_Busy = true;
    config.Data_From_File = true;
    std::unique_ptr<jet::Database> db = openWithCandidates(path, candidates, typeOnOtherError);
    if (db)
        writable.judged(*db);
    return db;
}

} // namespace

std::span<const TypeGeneration> commentReadCandidates() { return kCommentCandidates; }
std::span<const TypeGeneration> lineReadCandidates() { return kLineCandidates; }

int commentChannelsOf(int openedType, int generation)
{
    if (openedType == 18)
        return 9;
    if (openedType == 19)
        return generation >= 6 ? 4 : 3;
    return 1;
}

int lineAxesOf(int openedType, qint64 noAxisToCreate)
{
    if (openedType == 19)
        return 3;
    if (openedType != 18)
        return 1;
    if (noAxisToCreate <= 0)
        return 1;
    return noAxisToCreate > 7 ? 7 : int(noAxisToCreate);
}

void Read_Comment_Table(int t, jet::Database* openDb)
{
    auto& config = appConfig();
    std::unique_ptr<jet::Database> own;
    jet::Database* db = openDb;
    if (!db) {
        own = openForReading(kCommentCandidates, true);
        if (!own) {
            config.Database_Busy = false;
            return;
        }
        db = own.get();
    }
    {
        auto rs = db->openTable(multichannel::kCommentTable);
        if (rs && findDownloadRow(*rs, t)) {
            Write_Log(QStringLiteral("Match Found opening dB comment table"));
            // Most of the row is read below: in one read, not a statement per field.
            rs->readWholeRow();
            readCommentRow(RowFields(*rs), Logger_Collection().item(t + 1), config.Opened_Logger_Type,
                           config.File_Generation);
        }
    }
    if (own) {
        own.reset();
        config.Database_Busy = false;
    }
}

void Read_HorzLine_Table(int t, jet::Database* openDb)
{
    auto& config = appConfig();
    std::unique_ptr<jet::Database> own;
    jet::Database* db = openDb;
    if (!db) {
        own = openForReading(kLineCandidates, false);
        if (!own) {
            config.Database_Busy = false;
            return;
        }
        db = own.get();
    }
    {
        auto rs = db->openTable(multichannel::kHorizontalLineTable);
        if (rs && findDownloadRow(*rs, t)) {
            Write_Log(QStringLiteral("Match Found opening dB HorzLine table"));
            rs->readWholeRow();
            const RowFields row(*rs);
            qint64 noAxis = 0;
            if (const auto n = row.whole(QStringLiteral("No_Axis_to_create"), 0, 255))
                noAxis = *n;
            const int axes = lineAxesOf(config.Opened_Logger_Type, noAxis);
            auto& lines = horzLineInfo(Logger_Collection().item(t + 1));
            for (int n = 1; n <= axes && n <= lines.count(); ++n)
                readAxis(row, n, lines.item(n));
        }
    }
    if (own) {
        own.reset();
        config.Database_Busy = false;
    }
}

QString Get_dB_Graph_Title(jet::Database& db, double issued, const QString& serialNo)
{
    auto rs = db.openTable(multichannel::kCommentTable);
    if (!rs)
        return QString();
    const auto& fields = rs->fields();
    if (fields.size() < 3)
        return QString();
    const qint64 rows = rs->recordCount();
    if (rows <= 0 || !rs->moveFirst())
        return QString();
    for (qint64 i = 0; i < rows && !rs->eof(); ++i, rs->moveNext()) {
        const jet::Value when = rs->field(fields[0].name);
        const jet::Value serial = rs->field(fields[1].name);
        if (when.isNull() || serial.isNull())
            continue;
        if (when.toDouble() == issued && serial.toText() == serialNo) {
            const QString title = rs->field(fields[2].name).toText();
            return title == kEmptyColumnMarker ? QString() : title.trimmed();
        }
    }
    return QString();
}

} // namespace kalvix::annotations
