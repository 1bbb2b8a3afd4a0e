#include "datafiles/annotations/annotation_save.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_words.h"
#include "datafiles/data_folders.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/safe_update.h"
#include "platform/clock.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_lookup.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <optional>

namespace kalvix::annotations {

namespace {

using multichannel::channelColumn;
using multichannel::kCommentTable;
using multichannel::kHorizontalLineTable;

constexpr int kCommentGen111213[] = {4, 5, 6};
constexpr int kCommentGen18[] = {2, 3};
constexpr int kCommentGen19[] = {2, 5, 6, 7};
constexpr int kCommentGen2021[] = {4, 5};
constexpr int kCommentGen23[] = {6};

QString memo(const QString& text) { return text.trimmed().isEmpty() ? kEmptyColumnMarker : text; }

// The engine's own words of an error, for the log: the user reads dataFileErrorReason().
QString jetErrorText(const jet::Error& e) { return QStringLiteral("%1 - %2").arg(e.description).arg(e.number); }

// A logger file's words in the interface language (English where the language file lacks them).
QString saveWords(const char* key, const char* english) { return Language_Text_Or("LOGGER_FILE", key, english); }

// What the user is told of a data file the save could not open or read: what stands at or beside
// it where the program knows, else that it could not be read and why.
QString notReadText(const jet::Error& error, const QString& path)
{
    Write_Log(QStringLiteral("Data file not read: %1").arg(jetErrorText(error)));
    if (QFileInfo(path).isSymLink())
        return saveOntoLinkText(path);
    if (const QString words = dataFileOpenFailureText(error, path); !words.isEmpty())
        return words;
    return saveWords("NOT_READ", "Error Reading selected file") + QStringLiteral("\r\n\r\n") + dataFileErrorReason(error);
}

// Whether the running save has told the user something of its own already (a failure, a flush
// the disk did not confirm): Save_Changed_Annotations then adds no "Save complete" or "Save
// error" after it.
bool g_toldUser = false;

template <typename... Args>
PromptResult tellUser(Args&&... args)
{
    g_toldUser = true;
    return showProgramMessage(std::forward<Args>(args)...);
}

// A save refused or failed, told in one box that ends saying that the download (with its changed
// comments and lines) is still open, to be saved again.
PromptResult tellRefused(const QString& words, PromptIcon icon) { return tellUser(saveRefusedText(words), icon); }

// The download whose rows are looked for: item 1 of Logger_Collection.
struct DownloadKey {
    QString serial;
    double issued = 0;
};

std::optional<DownloadKey> currentDownload()
{
    if (Logger_Collection().isEmpty())
        return std::nullopt;
    const DataSet& ds = Logger_Collection().item(1);
    const auto issued = issuedTimeStamp(ds);
    if (!issued)
        return std::nullopt;
    return DownloadKey{serialNo(ds).trimmed(), *issued};
}

// Whether a row's serial number is the download's; a Null is no match.
bool sameSerial(const jet::Value& serial, const DownloadKey& key) { return !serial.isNull() && serial.toText() == key.serial; }

// Whether table holds the download's row, looked up through the table's index on the issue
// time: the other rows are never read, so the cost does not grow with the file. nullopt when
// the table cannot be read (db.lastError() tells why).
std::optional<bool> holdsRow(jet::Database& db, const QString& table, const DownloadKey& key)
{
    const auto rows = jet::rowsWhere(db, table, QStringLiteral("Issued_DateTime"), jet::Value(key.issued),
                                     {QStringLiteral("Serial_No")});
    if (!rows)
        return std::nullopt;
    return std::any_of(rows->begin(), rows->end(), [&](const QList<jet::Value>& row) { return sameSerial(row.value(0), key); });
}

// Moves rs (over table) to the download's row, found through the index on the issue time; a
// walk over every row only where the table's order cannot be told that way.
bool findRow(jet::Database& db, jet::Recordset& rs, const QString& table, const DownloadKey& key)
{
    const auto matches = [&] {
        const jet::Value issued = rs.field(QStringLiteral("Issued_DateTime"));
        return sameSerial(rs.field(QStringLiteral("Serial_No")), key) && !issued.isNull() && issued.toDouble() == key.issued;
    };
    const auto held = holdsRow(db, table, key);
    if (held && !*held)
        return false;
    const auto before = jet::rowsBefore(db, table, QStringLiteral("Issued_DateTime"), jet::Value(key.issued));
    if (held && before && rs.moveTo(*before) && matches())
        return true;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        if (matches())
            return true;
    return false;
}

struct Candidate {
    int generation = 0;
    QString password;
};

std::vector<Candidate> commentCandidates(int loggerType)
{
    std::vector<Candidate> out;
    for (int g : commentGenerations(loggerType))
        if (const auto pw = multichannel::filePassword(loggerType, g))
            out.push_back({g, *pw});
    return out;
}

QStringList passwordsOf(const std::vector<Candidate>& candidates)
{
    QStringList out;
    for (const Candidate& c : candidates)
        out << c.password;
    return out;
}

std::optional<Candidate> lineCandidate(int loggerType)
{
    const int g = lineGeneration(loggerType);
    if (g == 0)
        return std::nullopt;
    const auto pw = multichannel::filePassword(loggerType, g);
    if (!pw)
        return std::nullopt;
    return Candidate{g, *pw};
}

// The finder of both tables. Returns the candidate that opened the file when its table holds
// the download's row. The file is opened and searched on a worker while the pause before the
// open runs here: the pause is kept, but no longer adds to the search. With keep, the file is
// opened for writing (where it can be written) and the connection kept there when the row was
// found, so that the save that follows need not open the file again, and copies (or writes) the
// very file searched.
std::optional<Candidate> findRecord(const QString& path, int loggerType, const QString& table,
                                    const std::vector<Candidate>& candidates, bool messageOnLastFailure,
                                    const QString& logText, std::unique_ptr<jet::Database>* keep = nullptr)
{
    auto& config = appConfig();
    Write_Log(logText.arg(path).arg(loggerType));
    config.Database_Busy = true;
    // Write for the save, through the file held: it stays only with the file the search opened as a
    // logger file, never with another that stands at the name (a second name of another file).
    multichannel::WritableWhileRead writable(path, multichannel::WritableWhileRead::AtEnd::KeepWrite);
    const auto key = currentDownload();
    struct Search {
        std::optional<size_t> opened;      // the candidate whose password opened the file
        std::optional<bool> found;         // nullopt: the table could not be read
        jet::Error error;                  // of the last failed open, or of the table's read
        std::unique_ptr<jet::Database> db; // the connection kept for the save
        struct stat held {};               // the file opened
    };
    const jet::OpenMode mode = keep && QFileInfo(path).isWritable() ? jet::OpenMode::ReadWrite : jet::OpenMode::ReadOnly;
    std::future<Search> searching = startHelperOfHold([&path, &table, &candidates, key, mode, keep = keep != nullptr] {
        Search s;
        jet::PasswordTrial trial(path);
        for (size_t i = 0; i < candidates.size() && key; ++i) {
            auto db = trial.open(candidates[i].password, mode, s.error);
            if (!db)
                continue;
            s.opened = i;
            db->heldFile(s.held);
            if (!db->hasTable(table))
                s.error = jet::makeError(jet::ErrorKind::NoSuchTable, QStringLiteral("Could not find table '%1'.").arg(table));
            else if (!(s.found = holdsRow(*db, table, *key)))
                s.error = db->lastError();
            else if (*s.found && keep)
                s.db = std::move(db);
            break;
        }
        return s;
    });
    appClock().sleepMs(10);
    Search search = searching.get();
    if (search.opened)
        writable.judged(search.held);
    std::optional<Candidate> found;
    if (!search.opened) {
        if (key && !candidates.empty() && messageOnLastFailure)
            tellRefused(notReadText(search.error, path), PromptIcon::Exclamation);
    } else if (!search.found) {
        tellRefused(notReadText(search.error, path), PromptIcon::Critical);
    } else if (*search.found) {
        Write_Log(QStringLiteral("Match Found"));
        found = candidates[*search.opened];
        if (keep)
            *keep = std::move(search.db);
    }
    config.Database_Busy = false;
    return found;
}

int channelsWritten(int loggerType, int generation)
{
    if (loggerType == 18)
        return 9;
    if (loggerType == 19)
        return generation >= 6 ? 4 : 3;
    return 1;
}

QString ax(int n, const char* suffix) { return QStringLiteral("AXIS_%1_%2").arg(n).arg(QLatin1String(suffix)); }

// Fills the open row (in edit mode) with the title and comments; records in the data set that
// an empty comment has no annotation.
jet::Error writeCommentRow(jet::Recordset& rs, DataSet& ds, int generation)
{
    const auto set = [&](const QString& column, const jet::Value& v) { return rs.setField(column, v); };
    if (!set(QStringLiteral("Graph_Title"), memo(appConfig().Graph_Title.trimmed())))
        return rs.lastError();
    auto& info = graphInfo(ds);
    const int channels = channelsWritten(loggerType(ds), generation);
    const auto legend = [](const QString& text) { return text.size() < 3 ? kEmptyColumnMarker : text; };
    for (int n = 1; n <= channels; ++n) {
        if (n > info.count())
            return jet::makeError(jet::ErrorKind::NoCurrentRecord,
                                  QStringLiteral("The download has no channel %1 to save comments of.").arg(n));
        Graph_Information& g = info.item(n);
        if (g.Comment1.trimmed().isEmpty()) {
            g.Comment1index = 0;
            g.Comment1LegendPositionXY_DegC.clear();
        }
        if (g.Comment2.trimmed().isEmpty()) {
            g.Comment2index = 0;
            g.Comment2LegendPositionXY_DegC.clear();
        }
        const bool ok = set(channelColumn(n, "COM1"), memo(g.Comment1)) && set(channelColumn(n, "COM2"), memo(g.Comment2))
            && set(channelColumn(n, "COM1_POSX"), g.Comment1PositionX) && set(channelColumn(n, "COM2_POSX"), g.Comment2PositionX)
            && set(channelColumn(n, "COM1_POSY"), g.Comment1PositionY_DegC) && set(channelColumn(n, "COM2_POSY"), g.Comment2PositionY_DegC)
            && set(channelColumn(n, "COM1_INDEX"), int(g.Comment1index)) && set(channelColumn(n, "COM2_INDEX"), int(g.Comment2index))
            && set(channelColumn(n, "COM1_SHOW_POS"), g.Comment1showPosition) && set(channelColumn(n, "COM2_SHOW_POS"), g.Comment2showPosition)
            && set(channelColumn(n, "COM1_LEGEND_XY"), legend(g.Comment1LegendPositionXY_DegC))
            && set(channelColumn(n, "COM2_LEGEND_XY"), legend(g.Comment2LegendPositionXY_DegC));
        if (!ok)
            return rs.lastError();
    }
    return {};
}

int axesWritten(const DataSet& ds)
{
    const int type = loggerType(ds);
    if (type == 18)
        return std::clamp(int(horzLineInfo(ds).count()), 1, 7);
    if (type == 19)
        return 3;
    return 1;
}

jet::Error writeLineRow(jet::Recordset& rs, const DataSet& ds)
{
    const auto& lines = horzLineInfo(ds);
    const int axes = axesWritten(ds);
    const auto set = [&](const QString& column, const jet::Value& v) { return rs.setField(column, v); };
    for (int n = 1; n <= axes; ++n) {
        if (n > lines.count())
            return jet::makeError(jet::ErrorKind::NoCurrentRecord,
                                  QStringLiteral("The download has no horizontal lines of axis %1 to save.").arg(n));
        const Horizontal_Lines& h = lines.item(n);
        const bool ok = set(ax(n, "YAXISINDEX"), int(h.YaxisIndex))
            && set(ax(n, "GRAPH_SCALE"), int(std::clamp<qint32>(h.GraphScale, 0, 255)))
            && set(ax(n, "A_VALUE"), h.Horizontal_Line_A_Value) && set(ax(n, "A_COMMENT"), memo(h.Horizontal_Line_A_Comment))
            && set(ax(n, "A_SHOW_ON_GRAPH"), h.Horizontal_Line_A_Show_On_Graph)
            && set(ax(n, "A_INDEX"), int(h.Horizontal_Line_A_Index))
            && set(ax(n, "A_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_A_Show_Values_In_Comment)
            && set(ax(n, "A_COLOR"), int(h.Horizontal_Line_A_Color))
            && set(ax(n, "B_VALUE"), h.Horizontal_Line_B_Value) && set(ax(n, "B_COMMENT"), memo(h.Horizontal_Line_B_Comment))
            && set(ax(n, "B_SHOW_ON_GRAPH"), h.Horizontal_Line_B_Show_On_Graph)
            && set(ax(n, "B_INDEX"), int(h.Horizontal_Line_B_Index))
            && set(ax(n, "B_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_B_Show_Values_In_Comment)
            && set(ax(n, "B_COLOR"), int(h.Horizontal_Line_B_Color));
        if (!ok)
            return rs.lastError();
    }
    return {};
}

// Edits the download's row of table in db with write(); an error when the row is missing.
template <typename Write>
jet::Error editRow(jet::Database& db, const QString& table, const DownloadKey& key, Write write)
{
    auto rs = db.openTable(table);
    if (!rs)
        return db.lastError();
    if (!findRow(db, *rs, table, key))
        return jet::makeError(jet::ErrorKind::NoCurrentRecord,
                              QStringLiteral("%1 holds no row of this download.").arg(table));
    Write_Log(QStringLiteral("Match Found"));
    if (!rs->edit())
        return rs->lastError();
    if (const jet::Error e = write(*rs); !e.ok()) {
        rs->cancelUpdate();
        return e;
    }
    return rs->update() ? jet::Error{} : rs->lastError();
}

enum class What { Comments = 1, Lines = 2, Both = 3 };

struct Texts {
    QString title;              // the second log line
    QString copyFailure;        // logged when the working copy cannot be made
    const char* replaceKey;     // shown when the data file cannot be replaced ([LOGGER_FILE] key, English)
    const char* replaceFailure;
};

// The one sequence of every annotation save. password: the one that opened the data file.
qint16 runSave(What what, const Candidate& candidate, const Texts& texts, std::unique_ptr<jet::Database> opened)
{
    auto& config = appConfig();
    const QString dataFile = config.Opened_File_Path;
    DataSet& ds = Logger_Collection().item(1);
    const DownloadKey key = *currentDownload();
    const QString workingCopy = annotationWorkingCopyPath(dataFile);
    const QString tempFolder = QFileInfo(workingCopy).absolutePath();
    if (QDir(tempFolder).exists()) {
        Write_Log(QStringLiteral("Temp folder present"));
    } else {
        Write_Log(QStringLiteral("Need to create temp folder, Path=%1/").arg(tempFolder));
        QDir().mkpath(tempFolder);
    }
    // Leftovers of interrupted saves are never deleted blindly: one that holds the only sound
    // copy of this file's downloads is recovered, every other one set aside in "Bad Files".
    const QString badFiles = badFilesFolderOf(dataFile);
    const QString ownCopy = QFileInfo(workingCopy).absoluteFilePath();
    for (const QString& f : dataFilesIn(tempFolder)) {
        if (QFileInfo(f).absoluteFilePath() == ownCopy)
            continue;   // the update itself deals with its own working copy
        opened.reset();   // the data file may come back from the leftover
        recoverLeftovers(dataFile, f, candidate.password, badFiles);
        if (QFile::exists(f))
            Write_Log(QStringLiteral("Leftover file %1 moved to %2").arg(f, moveToFolder(f, badFiles)));
    }

    // The file the search judged, which the update writes or copies.
    struct stat searched {};
    if (opened)
        opened->heldFile(searched);
    SafeUpdate update(dataFile, workingCopy, candidate.password);
    update.useConnection(std::move(opened));
    // The updated file must still hold the download itself and the edited rows: looked up
    // through the tables' indexes, so the check costs the same in a file of any size.
    update.setCheck([&](jet::Database& db) {
        for (const QString& table : {multichannel::kLoggerTable, kCommentTable, kHorizontalLineTable}) {
            if (table == kCommentTable && !(int(what) & int(What::Comments)))
                continue;
            if (table == kHorizontalLineTable && !(int(what) & int(What::Lines)))
                continue;
            // Logger_Table keys its serial number by family: look for the issue time there.
            if (table == multichannel::kLoggerTable) {
                const auto rows = jet::rowsWhere(db, table, QStringLiteral("Issued_DateTime"), jet::Value(key.issued), {});
                if (!rows || rows->isEmpty())
                    return false;
            } else if (holdsRow(db, table, key) != std::optional<bool>(true)) {
                return false;
            }
        }
        return true;
    });
    const SafeUpdateResult result = update.run([&](jet::Database& db) -> jet::Error {
        if (!db.begin())
            return db.lastError();
        jet::Error e;
        if (int(what) & int(What::Comments))
            e = editRow(db, kCommentTable, key,
                        [&](jet::Recordset& rs) { return writeCommentRow(rs, ds, candidate.generation); });
        if (e.ok() && (int(what) & int(What::Lines)))
            e = editRow(db, kHorizontalLineTable, key, [&](jet::Recordset& rs) { return writeLineRow(rs, ds); });
        if (!e.ok()) {
            db.rollback();
            return e;
        }
        return db.commit() ? jet::Error{} : db.lastError();
    });
    config.Database_Busy = false;
    // The read-only mark goes to the file the download went into, or where nothing was saved the
    // file searched, through that file: never to another that stands at the name by now.
    multichannel::markReadOnlyIfJudged(dataFile, result.ok() ? result.stored : searched);
    if (result.ok()) {
        if (!result.confirmed)
            tellUser(savedUnconfirmedText(dataFile), PromptIcon::Exclamation);
        return -1;
    }
    switch (result.failure) {
    case SafeUpdateFailure::Busy:
    case SafeUpdateFailure::Obstacle:
        tellRefused(saveSurroundingsText(result), PromptIcon::Exclamation);
        break;
    case SafeUpdateFailure::WorkingCopy:
        Write_Log(texts.copyFailure.arg(result.error.number).arg(result.error.description));
        break;
    case SafeUpdateFailure::Open:
        tellRefused(notReadText(result.error, dataFile), PromptIcon::Exclamation);
        break;
    case SafeUpdateFailure::Edit:
    case SafeUpdateFailure::Compact:
        Write_Log(QStringLiteral("Annotations not saved: %1").arg(jetErrorText(result.error)));
        tellRefused(saveWords("SAVE_ERROR", "Save error") + QStringLiteral("\r\n\r\n") + dataFileErrorReason(result.error),
                 PromptIcon::Critical);
        break;
    case SafeUpdateFailure::Verify:
        Write_Log(QStringLiteral("Problem with db, %1").arg(workingCopy));
        break;
    case SafeUpdateFailure::Replace:
        Write_Log(QStringLiteral("Copy temp to original , err=%1, %2").arg(result.error.number).arg(result.error.description));
        tellRefused(saveWords(texts.replaceKey, texts.replaceFailure) + QLatin1Char('\n') + dataFileErrorReason(result.error),
                 PromptIcon::Exclamation);
        break;
    case SafeUpdateFailure::NoDataFile:
    case SafeUpdateFailure::None:
        break;
    }
    return 0;
}

const Texts kCommentTexts{QStringLiteral("Save Comments Only"),
                          QStringLiteral("Save Comment only, unable to make temp copy of original file, Err=%1, %2"),
                          "COMMENTS_COPY_BACK_FAILED", "Error when saving comments, unable to copy temp to original"};
const Texts kLineTexts{QStringLiteral("Save Horzontal Lines Only"),
                       QStringLiteral("Save Horizontal Line only, unable to make temp copy of original file, Err=%1, %2"),
                       "LINES_COPY_BACK_FAILED", "Error when saving horzline, unable to copy temp to original"};

// A save's search and update hold the file throughout (see DataFileHold); false, with the
// user told why, when another save has it or something stands in the way.
bool heldForSave(const DataFileHold& hold)
{
    if (hold.ok())
        return true;
    tellRefused(holdFailureText(hold.failure()), PromptIcon::Exclamation);
    return false;
}

void logStart(const QString& title)
{
    Write_Log(QStringLiteral("---------------------------"));
    Write_Log(title);
}

} // namespace

std::span<const int> commentGenerations(int loggerType)
{
    switch (loggerType) {
    case 11: case 12: case 13: case 22: return kCommentGen111213;
    case 18: return kCommentGen18;
    case 19: return kCommentGen19;
    case 20: case 21: return kCommentGen2021;
    case 23: return kCommentGen23;
    default: return {};
    }
}

int lineGeneration(int loggerType)
{
    switch (loggerType) {
    case 11: case 12: case 13: case 22: case 23: return 6;
    case 18: return 3;
    case 19: return 7;
    case 20: case 21: return 5;
    default: return 0;
    }
}

QString annotationWorkingCopyPath(const QString& dataFile)
{
    const QFileInfo info(dataFile);
    return QDir(info.absolutePath()).filePath(QStringLiteral("Temp/") + info.fileName());
}

qint16 Find_Matching_Comment_Record(const QString& path, qint32 loggerType)
{
    return findRecord(path, loggerType, kCommentTable, commentCandidates(loggerType), true,
                      QStringLiteral("Search for matching start in dB, Filename = %1,   Logger Type = %2"), nullptr)
        ? -1
        : 0;
}

namespace {

// Find_Matching_HorzLine_Record, keeping its connection for the save when keep is given.
std::optional<Candidate> findLineRecord(const QString& path, qint32 loggerType, std::unique_ptr<jet::Database>* keep)
{
    std::vector<Candidate> candidates;
    if (const auto c = lineCandidate(loggerType))
        candidates.push_back(*c);
    return findRecord(path, loggerType, kHorizontalLineTable, candidates, false,
                      QStringLiteral("Search for matching start in dB horizontal table , Filename = %1,   Logger Type = %2"), keep);
}

std::optional<Candidate> findCommentRecord(const QString& path, qint32 loggerType, std::unique_ptr<jet::Database>* keep)
{
    return findRecord(path, loggerType, kCommentTable, commentCandidates(loggerType), true,
                      QStringLiteral("Search for matching start in dB, Filename = %1,   Logger Type = %2"), keep);
}

} // namespace

qint16 Find_Matching_HorzLine_Record(const QString& path, qint32 loggerType)
{
    return findLineRecord(path, loggerType, nullptr) ? -1 : 0;
}

// Each save opens the file for writing in the pause of its last search, and edits it through
// that connection.
qint16 Save_Comments_Only()
{
    logStart(kCommentTexts.title);
    if (!currentDownload())
        return 0;
    const QString path = appConfig().Opened_File_Path;
    const int type = loggerType(Logger_Collection().item(1));
    const DataFileHold hold(path, passwordsOf(commentCandidates(type)));
    if (!heldForSave(hold))
        return 0;
    std::unique_ptr<jet::Database> opened;
    const auto found = findCommentRecord(path, type, &opened);
    if (!found)
        return 0;
    return runSave(What::Comments, *found, kCommentTexts, std::move(opened));
}

qint16 Save_Horizontal_Lines_Only()
{
    logStart(kLineTexts.title);
    if (!currentDownload())
        return 0;
    const QString path = appConfig().Opened_File_Path;
    const int type = loggerType(Logger_Collection().item(1));
    std::vector<Candidate> candidates;
    if (const auto c = lineCandidate(type))
        candidates.push_back(*c);
    const DataFileHold hold(path, passwordsOf(candidates));
    if (!heldForSave(hold))
        return 0;
    std::unique_ptr<jet::Database> opened;
    const auto found = findLineRecord(path, type, &opened);
    if (!found)
        return 0;
    return runSave(What::Lines, *found, kLineTexts, std::move(opened));
}

qint16 Save_Annotations_Only()
{
    logStart(QStringLiteral("Save Annotations Only"));
    if (!currentDownload())
        return 0;
    const QString path = appConfig().Opened_File_Path;
    const DataSet& ds = Logger_Collection().item(1);
    const int type = loggerType(ds);
    const bool lines = dbSupportsHorizontalLines(ds);
    const DataFileHold hold(path, passwordsOf(commentCandidates(type)));
    if (!heldForSave(hold))
        return 0;
    std::unique_ptr<jet::Database> opened;
    const auto found = findCommentRecord(path, type, lines ? nullptr : &opened);
    if (!found) {
        tellRefused(saveWords("COMMENTS_ROW_MISSING", "The comments could not be saved: the data file holds no comment row of this "
                                                   "download. The data file was not changed."),
                 PromptIcon::Exclamation);
        return 0;
    }
    if (!lines)
        return runSave(What::Comments, *found, kCommentTexts, std::move(opened));
    // The lines live in files of the current generation only, whose password opened the file.
    if (found->generation != lineGeneration(type) || !findLineRecord(path, type, &opened)) {
        tellRefused(saveWords("LINES_ROW_MISSING", "The horizontal lines could not be saved: the data file holds no line row of "
                                                "this download. The data file was not changed."),
                 PromptIcon::Exclamation);
        return 0;
    }
    return runSave(What::Both, *found, kCommentTexts, std::move(opened));
}

AnnotationSaveOutcome Save_Changed_Annotations()
{
    const auto& config = appConfig();
    if (!config.Data_From_File)
        return AnnotationSaveOutcome::NotFromFile;
    if (!config.Annotations_Changed)
        return AnnotationSaveOutcome::NothingChanged;
    // "Complete" only when the lines were saved too: the comments and lines go in one update.
    g_toldUser = false;
    if (Save_Annotations_Only() == -1) {
        if (!g_toldUser)
            Timed_MsgBox(Language_Text(QStringLiteral("GRAPH_COMMENTS"), QStringLiteral("SAVE_COMPLETE")),
                         PromptButtons::Ok, PromptIcon::Information, 1);
        return AnnotationSaveOutcome::Saved;
    }
    if (!g_toldUser)
        showProgramMessage(saveRefusedText(Language_Text_Or("LOGGER_FILE", "SAVE_ERROR", "Save error")), PromptIcon::Exclamation);
    return AnnotationSaveOutcome::Failed;
}

} // namespace kalvix::annotations
