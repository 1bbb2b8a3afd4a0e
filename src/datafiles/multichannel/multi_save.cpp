#include "datafiles/multichannel/multi_save.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_names.h"
#include "datafiles/data_file_words.h"
#include "datafiles/data_folders.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_rows.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/safe_update.h"
#include "datafiles/unfinished_file.h"
#include "datafiles/storable_readings.h"
#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_lookup.h"
#include "platform/jet/jet_new_file.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <future>

namespace kalvix::multichannel {

namespace {

QString dataFolderOf(const App_Config& config)
{
    QString folder = config.Logger_File_Path;
    while (folder.endsWith(QLatin1Char(' ')))
        folder.chop(1);
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

QString tempFolder(const QString& dataFolder) { return dataFolder + QStringLiteral("/Temp"); }
QString badFilesFolder(const QString& dataFolder) { return dataFolder + QStringLiteral("/Bad Files"); }

// The engine's own words of an error, for the log: the user reads dataFileErrorReason().
QString engineErrorText(const jet::Error& e) { return QStringLiteral("%1 - %2").arg(e.number).arg(e.description); }

QString serialColumn(qint32 loggerType)
{
    return loggerType == 18 ? QStringLiteral("Serial_No") : QStringLiteral("Manufacturer_Serial_No");
}


bool rowMatches(jet::Recordset& rs, const QString& serialField, const QString& serial, double issued)
{
    const jet::Value s = rs.field(serialField);
    const jet::Value i = rs.field(QStringLiteral("Issued_DateTime"));
    return !s.isNull() && !i.isNull() && unmarkedText(s.toText()).trimmed() == serial && i.toDouble() == issued;
}

// Whether table holds the download's row (trimmed serial number, issue time), looked up
// through the table's index on the issue time: the rows' readings are never read. nullopt when
// the table cannot be read.
std::optional<bool> holdsDownload(jet::Database& db, const QString& table, const QString& serialField,
                                  const QString& serial, double issued)
{
    const auto rows = jet::rowsWhere(db, table, QStringLiteral("Issued_DateTime"), jet::Value(issued), {serialField});
    if (!rows)
        return std::nullopt;
    for (const auto& row : *rows)
        if (!row.value(0).isNull() && unmarkedText(row.value(0).toText()).trimmed() == serial)
            return true;
    return false;
}

// Puts rs on the download's row, found through the index on the issue time; a walk over every
// row only where the table's order cannot be told that way. False when the table has no such row.
bool moveToDownload(jet::Database& db, jet::Recordset& rs, const QString& table, const QString& serialField,
                    const QString& serial, double issued)
{
    const auto held = holdsDownload(db, table, serialField, serial, issued);
    if (held && !*held)
        return false;
    const auto before = jet::rowsBefore(db, table, QStringLiteral("Issued_DateTime"), jet::Value(issued));
    if (held && before && rs.moveTo(*before) && rowMatches(rs, serialField, serial, issued))
        return true;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        if (rowMatches(rs, serialField, serial, issued))
            return true;
    return false;
}

// Moves every leftover of an interrupted save out of the Temp folder: the current logger's
// leftovers may restore its data file; others go to Bad Files. Nothing is deleted.
void clearTempFolder(const QString& dataFolder, const QString& dataFile, const QString& workingCopy,
                     const QString& password)
{
    Write_Log(QStringLiteral("Clear leftovers from temp folder"));
    recoverLeftovers(dataFile, workingCopy, password, badFilesFolder(dataFolder));
    const QStringList others = dataFilesIn(tempFolder(dataFolder));
    for (const QString& f : others) {
        const QString moved = moveToFolder(f, badFilesFolder(dataFolder));
        Write_Log(QStringLiteral("Leftover file %1 moved to %2").arg(f, moved));
    }
    if (others.isEmpty())
        Write_Log(QStringLiteral("Temp folder holds no leftovers"));
}

} // namespace

QString multiDataFilePath(const QString& dataFolder, qint32 loggerType, const QString& typeString,
                          const QString& serialNo)
{
    const QString prefix = familyPrefix(loggerType);
    if (prefix.isEmpty())
        return QString();
    const bool mk3 = loggerType == 20 || loggerType == 21;
    return Data_File_Path(dataFolder, prefix + Data_File_Name_Part(typeString) + QStringLiteral("_")
                                          + (mk3 ? QStringLiteral("MK3_") : QString()) + Data_File_Name_Part(serialNo)
                                          + QStringLiteral(".SDB"));
}

QString multiWorkingCopyPath(const QString& dataFolder, qint32 loggerType, const QString& typeString,
                             const QString& serialNo)
{
    const QString prefix = familyPrefix(loggerType);
    if (prefix.isEmpty())
        return QString();
    return Data_File_Path(tempFolder(dataFolder), prefix + Data_File_Name_Part(typeString) + QStringLiteral("_")
                                                      + Data_File_Name_Part(serialNo) + QStringLiteral(".SDB"));
}

void Close_Multi_dB() { appConfig().Database_Busy = false; }

qint16 Test_Open_dB(const QString& path, const QString& connectText)
{
    if (!QFile::exists(path)) {
        Write_Log(QStringLiteral("Test Open dB, file missing. File = %1").arg(path));
        return 0;
    }
    // Write through the file held, kept only by a file that opens as a logger file.
    WritableWhileRead writable(path, WritableWhileRead::AtEnd::KeepWrite);
    appClock().sleepMs(5);
    const qsizetype at = connectText.indexOf(QLatin1String("pwd="), 0, Qt::CaseInsensitive);
    const QString password = at < 0 ? QString() : connectText.mid(at + 4);
    jet::Error error;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadOnly, error);
    if (db)
        writable.judged(*db);
    if (!db) {
        Write_Log(QStringLiteral("Test Open dB failed, err= %1").arg(error.description));
        Close_Multi_dB();
        return 0;
    }
    auto rs = db->openTable(kLoggerTable);
    if (!rs) {
        Write_Log(QStringLiteral("Test Open dB, open recordset failed, err= %1").arg(db->lastError().description));
        Close_Multi_dB();
        return 0;
    }
    Write_Log(QStringLiteral("Recordset opened, record count = %1").arg(rs->recordCount()));
    Close_Multi_dB();
    return -1;
}

namespace {

enum class Search { Found, NotFound, Refused };

// Find_Matching_Logger_Record, keeping the connection it searched with when keep is given: the
// file is then opened for writing where it can be written, so that the save that follows edits
// it without opening it again, and copies (or writes) the very file searched (kept only when the
// search succeeded). A file that cannot
// be read counts as not holding the download (the add then decides), unless the open was refused
// for what stands at or beside the file: that has been told the user (Refused), and nothing is
// to be saved.
Search findMatchingRecord(const QString& path, qint32 loggerType, std::unique_ptr<jet::Database>* keep)
{
    auto& config = appConfig();
    if (Logger_Collection().isEmpty())
        return Search::NotFound;
    const DataSet& ds = Logger_Collection().item(1);
    const auto issued = issuedTimeStamp(ds);
    const auto password = currentFilePassword(loggerType);
    if (!password || !issued)
        return Search::NotFound;
    const QString serial = serialNo(ds).trimmed();
    const QString serialField = serialColumn(loggerType);
    // The file is opened and searched on a worker while the pause before the open runs here:
    // the pause is kept, but no longer adds to the search.
    struct Searched {
        jet::Error error;
        bool opened = false;
        std::optional<bool> found;
        std::unique_ptr<jet::Database> db;
        struct stat held {};   // the file opened
    };
    const QString pw = *password;
    const double issuedAt = *issued;
    Searched search;
    // Write for the save, through the file held: it stays only with the file the search opened as
    // a logger file, never with another that stands at the name (a second name of another file,
    // which the save then refuses).
    WritableWhileRead writable(path, WritableWhileRead::AtEnd::KeepWrite);
    for (int attempt = 0; attempt < 2 && !search.opened; ++attempt) {
        Write_Log(QStringLiteral("Search for matching start in dB, Filename = %1,   Logger Type = %2").arg(path).arg(loggerType));
        config.Database_Busy = true;
        // Kept for the save: for its update in place where the file can be written, else as the
        // witness of the file searched.
        const bool forWriting = keep && QFileInfo(path).isWritable();
        std::future<Searched> searching = startHelperOfHold([path, pw, serialField, serial, issuedAt, forWriting, keep = keep != nullptr] {
            Searched s;
            auto db = jet::Database::open(path, pw, forWriting ? jet::OpenMode::ReadWrite : jet::OpenMode::ReadOnly, s.error);
            if (!db)
                return s;
            s.opened = true;
            db->heldFile(s.held);
            s.found = holdsDownload(*db, kLoggerTable, serialField, serial, issuedAt);
            if (!s.found)
                s.error = db->lastError();
            else if (keep)
                s.db = std::move(db);
            return s;
        });
        appClock().sleepMs(10);
        search = searching.get();
    }
    if (search.opened)
        writable.judged(search.held);
    if (!search.opened) {
        Write_Log(QStringLiteral("Search could not open the file: %1").arg(engineErrorText(search.error)));
        Close_Multi_dB();
        if (const QString words = saveOpenFailureText(search.error, path); !words.isEmpty()) {
            showProgramMessage(saveRefusedText(words), PromptIcon::Exclamation);
            return Search::Refused;
        }
        return Search::NotFound;
    }
    if (!search.found) {
        Write_Log(QStringLiteral("Search could not read the file: %1").arg(engineErrorText(search.error)));
        Close_Multi_dB();
        return Search::NotFound;
    }
    if (keep)
        *keep = std::move(search.db);
    Close_Multi_dB();
    if (*search.found) {
        Write_Log(QStringLiteral("Match Found"));
        return Search::Found;
    }
    return Search::NotFound;
}

} // namespace

qint16 Find_Matching_Logger_Record(const QString& path, qint32 loggerType)
{
    return findMatchingRecord(path, loggerType, nullptr) == Search::Found ? -1 : 0;
}

jet::Error Delete_Multi_data_in_Existing_Recordset(jet::Database& db, qint32 loggerType, const QString& serialNo,
                                                   double issued)
{
    Write_Log(QStringLiteral("Delete matching record, Filename = %1,  Logger Type = %2").arg(db.path()).arg(loggerType));
    appConfig().Annotations_Changed = false;
    const QString serial = serialNo.trimmed();
    auto rs = db.openTable(kLoggerTable);
    if (!rs)
        return db.lastError();
    if (!moveToDownload(db, *rs, kLoggerTable, serialColumn(loggerType), serial, issued)) {
        Write_Log(QStringLiteral("Couldn't find logger record to delete"));
        return jet::makeError(jet::ErrorKind::NoCurrentRecord, QStringLiteral("The download to replace is not in the file."));
    }
    if (!rs->deleteCurrent())
        return rs->lastError();
    Write_Log(QStringLiteral("Logger Table record deleted"));
    const struct {
        const QString& table;
        const char* missing;
        const char* none;
    } others[] = {{kCommentTable, "Unable to delete comment record", "Couldn't find comment record, try next"},
                  {kHorizontalLineTable, "Unable to delete horizontal line record", "Couldn't find horizontal record, try next"}};
    for (const auto& o : others) {
        if (!db.hasTable(o.table)) {
            Write_Log(QLatin1String(o.missing));
            continue;
        }
        auto t = db.openTable(o.table);
        if (!t)
            return db.lastError();
        const bool deleted = moveToDownload(db, *t, o.table, QStringLiteral("Serial_No"), serial, issued);
        if (deleted && !t->deleteCurrent())
            return t->lastError();
        if (!deleted)
            Write_Log(QLatin1String(o.none));
    }
    return {};
}

namespace {

// Why an add failed, in the interface language: the words, and whether they are about what lies
// around the data file (another save, something in the way, a refused open, no Temp folder) rather
// than the file itself, which is then not in question.
struct AddFailure {
    QString words;
    bool aroundTheFile = false;
};

// Add_Multi_Data_To_dB, editing through opened (a read-write connection to dataFile) when given.
// The update's outcome; why it failed goes into failure (nothing is shown here).
SafeUpdateResult addToFile(const QString& dataFile, const QString& workingCopy, qint32 loggerType,
                           const GraphReadingsSource& readings, bool replaceExisting, EncodedReadings encoded,
                           std::unique_ptr<jet::Database> opened, AddFailure& failure)
{
    SafeUpdateResult notRun;
    notRun.failure = SafeUpdateFailure::Open;
    auto& config = appConfig();
    config.Opened_File_Path = dataFile;
    const QString temp = QFileInfo(workingCopy).absolutePath();
    if (!QDir().mkpath(temp)) {
        failure.words = Language_Text_Or("MESSAGES", "TEMP_FOLDER_NOT_MADE", "Error creating temp folder!")
                      + QStringLiteral("\r\n\r\n") + Language_Text_Or("MESSAGES", "LOCATION_IS", "Location=")
                      + QLatin1Char(' ') + QDir::toNativeSeparators(temp);
        failure.aroundTheFile = true;
        Write_Log(QStringLiteral("Error creating temp folder, Location= %1").arg(temp));
        notRun.failure = SafeUpdateFailure::WorkingCopy;
        return notRun;
    }
    Write_Log(QStringLiteral("Add data to temp dB, Filename =  %1,   Logger Type = %2").arg(workingCopy).arg(loggerType));
    const auto password = currentFilePassword(loggerType);
    if (!password || Logger_Collection().isEmpty())
        return notRun;
    config.Database_Busy = true;
    DataSet& ds = Logger_Collection().item(1);
    const auto issued = issuedTimeStamp(ds);
    // The readings texts are encoded on a second thread (unless the caller started that earlier)
    // while the file is opened for the edit.
    if (!encoded.valid())
        encoded = encodeReadingsAhead(ds, loggerType, readings, config.Temperature_Scale);
    const RowSources sources{readings, config.Temperature_Scale, config.Graph_Title, encoded};

    SafeUpdate update(dataFile, workingCopy, *password);
    update.useConnection(std::move(opened));
    // The replacement must hold the new download's row before it may replace the data file.
    update.setCheck([&](jet::Database& db) {
        if (!issued)
            return false;
        const auto rows = jet::rowsWhere(db, kLoggerTable, QStringLiteral("Issued_DateTime"), jet::Value(*issued), {});
        return rows && !rows->isEmpty();
    });
    const SafeUpdateResult result = update.run([&](jet::Database& db) -> jet::Error {
        if (replaceExisting) {
            // Deleting and adding in one transaction: either both happen or neither.
            if (!db.begin())
                return db.lastError();
            if (issued) {
                const jet::Error e = Delete_Multi_data_in_Existing_Recordset(db, loggerType, serialNo(ds), *issued);
                if (!e.ok()) {
                    db.rollback();
                    return e;
                }
            }
            const jet::Error e = Add_Download_Rows(db, ds, loggerType, sources, true);
            if (!e.ok()) {
                db.rollback();
                return e;
            }
            return db.commit() ? jet::Error{} : db.lastError();
        }
        return Add_Download_Rows(db, ds, loggerType, sources);
    });
    config.Database_Busy = false;
    if (result.ok())
        return result;
    if (!result.error.ok())
        Write_Log(QStringLiteral("Add data failed: %1").arg(engineErrorText(result.error)));
    switch (result.failure) {
    case SafeUpdateFailure::Busy:
    case SafeUpdateFailure::Obstacle:
        failure.words = saveSurroundingsText(result);
        failure.aroundTheFile = true;
        break;
    case SafeUpdateFailure::WorkingCopy:
        Write_Log(QStringLiteral("Temp file missing"));
        break;
    case SafeUpdateFailure::Open:
        failure.words = saveOpenFailureText(result.error, dataFile);
        failure.aroundTheFile = !failure.words.isEmpty();
        if (failure.words.isEmpty())
            failure.words = dataFileErrorReason(result.error);
        break;
    case SafeUpdateFailure::Edit:
    case SafeUpdateFailure::Compact:
        failure.words = dataFileErrorReason(result.error);
        break;
    case SafeUpdateFailure::Verify:
        break;
    case SafeUpdateFailure::Replace:
        Write_Log(QStringLiteral("Copy temp to original , err=%1, %2").arg(result.error.number).arg(result.error.description));
        failure.words = Language_Text_Or("LOGGER_FILE", "COPY_BACK_FAILED", "Error when saving, unable to copy temp to original")
                      + QLatin1Char('\n') + dataFileErrorReason(result.error);
        break;
    case SafeUpdateFailure::NoDataFile:
    case SafeUpdateFailure::None:
        break;
    }
    return result;
}

// The add found the data file's name leading to another file than the one it held, or to none.
bool nameLedElsewhere(const SafeUpdateResult& added)
{
    return added.savedUnnamed || added.error.kind == jet::ErrorKind::FileReplaced || added.failure == SafeUpdateFailure::NoDataFile;
}

// The file a first save made (made: its identity) taken away again: moved aside to the hidden name
// it was made under, checked to be that very file (another file found there goes back), and
// removed. False where another file stands at the name: it is left as it is.
bool removeFileMade(const QString& dataFile, const struct stat& made)
{
    const QString aside = jet::creatingPathOf(dataFile, QCoreApplication::applicationPid());
    const int err = jet::renameMadeFileNoReplace(dataFile, made, aside);
    if (err == 0 || err == EEXIST) {
        // (Something at the hidden name: the file made goes from its own name, while it is there.)
        jet::removeIfStillThere(err == 0 ? aside : dataFile, made);
        return true;
    }
    Write_Log(QStringLiteral("New file not removed (%1): %2").arg(QString::fromLocal8Bit(strerror(err)), dataFile));
    return err != ESTALE || jet::sidePathAt(dataFile) == jet::SidePath::Absent;
}

} // namespace

qint16 Add_Multi_Data_To_dB(const QString& dataFile, const QString& workingCopy, qint32 loggerType,
                            const GraphReadingsSource& readings, bool replaceExisting, EncodedReadings encoded)
{
    AddFailure failure;
    if (addToFile(dataFile, workingCopy, loggerType, readings, replaceExisting, std::move(encoded), nullptr, failure).ok())
        return -1;
    if (!failure.words.isEmpty())
        showProgramMessage(saveRefusedText(failure.words), PromptIcon::Exclamation);
    return 0;
}

qint16 Save_Multi_Data_File(const GraphReadingsSource& readings)
{
    auto& config = appConfig();
    if (Logger_Collection().isEmpty())
        return 0;
    // What the open would refuse is not stored: a download of fewer readings than a graph takes.
    if (!enoughReadingsToKeep(readings.pointCount())) {
        showProgramMessage(tooFewReadingsToSaveText(), PromptIcon::Exclamation);
        return 0;
    }
    const DataSet& ds = Logger_Collection().item(1);
    const qint32 type = loggerType(ds);
    const QString folder = dataFolderOf(config);
    const QString dataFile = multiDataFilePath(folder, type, typeString(ds), serialNo(ds));
    const QString workingCopy = multiWorkingCopyPath(folder, type, typeString(ds), serialNo(ds));
    const auto password = currentFilePassword(type);
    if (dataFile.isEmpty() || !password) {
        showProgramMessage(Language_Text_Or("LOGGER_FILE", "UNKNOWN_LOGGER_TYPE", "Unknown logger type"), PromptIcon::Exclamation);
        return 0;
    }
    // A link at the file's name, to a file or to nothing, is never saved through, and a folder,
    // FIFO or device there is no logger file (nor is the file's lock beside it taken: beside
    // them nothing counts as the program's).
    if (const QFileInfo at(dataFile); at.isSymLink() || (at.exists() && !at.isFile())) {
        Write_Log(QStringLiteral("No regular file at the data file's name, nothing saved: %1").arg(dataFile));
        showProgramMessage(saveRefusedText(saveAtDataFileNameText(dataFile)), PromptIcon::Exclamation);
        return 0;
    }
    // Every step that touches the file holds it (another save of it, in this program or
    // another, waits or is told it is busy); what a step has to say is shown once the file is
    // let go, and the delete question is asked with the file let go.
    const auto held = [&](const auto& step) -> qint16 {
        config.Database_Busy = true;
        const DataFileHold hold(dataFile, {*password});
        if (!hold.ok()) {
            showProgramMessage(saveRefusedText(holdFailureText(hold.failure())), PromptIcon::Exclamation);
            config.Database_Busy = false;
            return 0;
        }
        const qint16 r = step();
        config.Database_Busy = false;
        return r;
    };
    // The readings texts are encoded on a second thread from here on, beside the leftovers'
    // clearing, the search for an earlier copy (with its pause) and the file's opening.
    EncodedReadings encoded;

    const auto stored = [&](int seconds, bool confirmed) -> qint16 {
        config.Download_Saved = true;
        // The user learns where the download went, not only that it went somewhere; and that
        // it may not be safe yet when the disk did not confirm the last flush.
        if (confirmed)
            Timed_MsgBox(resText(862) + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile), PromptButtons::Ok,
                         PromptIcon::Information, seconds);
        else
            showProgramMessage(savedUnconfirmedText(dataFile), PromptIcon::Exclamation);
        return -1;
    };
    // One box says why a first save failed: what stood in the way where the program knows it,
    // else that the file was not made or not filled, and why.
    const auto createAndAdd = [&]() -> qint16 {
        jet::Error notMade;
        struct stat made {};
        if (!createMultiFile(dataFile, type, notMade, &made)) {
            const QString words = newFileFailureText(notMade, dataFile);
            const QString why = notMade.ok() ? QString() : QStringLiteral("\r\n\r\n") + dataFileErrorReason(notMade);
            showProgramMessage(saveRefusedText(words.isEmpty() ? Language_Text_Or("LOGGER_FILE", "NEW_FILE_NOT_MADE",
                                                                                  "Error creating new file!")
                                                                     + why
                                                               : words),
                               words.isEmpty() ? PromptIcon::Critical : PromptIcon::Exclamation);
            return 0;
        }
        AddFailure failure;
        const SafeUpdateResult added = addToFile(dataFile, workingCopy, type, readings, false, encoded, nullptr, failure);
        if (!added.ok()) {
            // The file made a moment ago holds no download, and goes: only that file, and never
            // once the name was found to lead elsewhere (a file renamed there from a synced
            // folder, a backup restored), whose words say so and leave it as it is.
            if (!nameLedElsewhere(added) && !removeFileMade(dataFile, made)) {
                Write_Log(QStringLiteral("Another file at the new file's name, kept: %1").arg(dataFile));
                showProgramMessage(saveRefusedText(replacedWhileSavedText(dataFile, false)), PromptIcon::Exclamation);
                return 0;
            }
            showProgramMessage(saveRefusedText(failure.aroundTheFile
                                                   ? failure.words
                                                   : Language_Text_Or("LOGGER_FILE", "NEW_FILE_NOT_FILLED", "Error adding data to new file!")
                                                         + (failure.words.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + failure.words)),
                               failure.aroundTheFile ? PromptIcon::Exclamation : PromptIcon::Critical);
            return 0;
        }
        return stored(3, added.confirmed);
    };

    // 1 stored, 0 failed and told, 2 failed on a file that may be damaged.
    bool replace = false;
    constexpr qint16 kMayBeDamaged = 2;
    const qint16 outcome = held([&]() -> qint16 {
        encoded = encodeReadingsAhead(ds, type, readings, config.Temperature_Scale);
        clearTempFolder(folder, dataFile, workingCopy, *password);
        if (!QFile::exists(dataFile))
            return createAndAdd();
        // A file an earlier release's first save left unfinished is made whole, or set aside when
        // it never held a download.
        if (const auto layout = multiLayout(type);
            layout
            && settleUnfinishedFile(dataFile, *password, {layout->loggerTable, layout->commentTable, layout->horizontalLineTable})
                   == UnfinishedFile::SetAside)
            return createAndAdd();
        // The search opens the file for the save too, inside its pause.
        std::unique_ptr<jet::Database> opened;
        const Search search = findMatchingRecord(dataFile, type, &opened);
        if (search == Search::Refused)
            return 0;
        replace = search == Search::Found;
        config.Database_Busy = true;
        AddFailure failure;
        const SafeUpdateResult added = addToFile(dataFile, workingCopy, type, readings, replace, encoded, std::move(opened), failure);
        if (added.ok())
            return stored(2, added.confirmed);
        // Another save at work, or something in the way at or beside the file: said as such, and
        // the file itself is not in question.
        if (failure.aroundTheFile) {
            if (!failure.words.isEmpty())
                showProgramMessage(saveRefusedText(failure.words), PromptIcon::Exclamation);
            return 0;
        }
        // The download stays open whatever the failure (a full disk, a disk error, damage).
        const QString why = failure.words.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + failure.words;
        if (replace)
            showProgramMessage(saveRefusedText(resText(1201) + QStringLiteral("\r\n\r\n") + resText(1202) + why), PromptIcon::Exclamation);
        else
            showProgramMessage(saveRefusedText(resText(1137) + why), PromptIcon::Critical);
        return kMayBeDamaged;
    });
    if (outcome != kMayBeDamaged)
        return outcome;

    // The failure may be passing (a full disk, a read-only folder, an I/O error): the stored
    // downloads are only set aside when the file itself proves damaged.
    if (!dataFileDamaged(dataFile, *password)) {
        Write_Log(QStringLiteral("Data file not found damaged after a failed save, kept: %1").arg(dataFile));
        return 0;
    }
    const QString question = replace
        ? resText(1203) + QStringLiteral("\r\n") + resText(1204) + QStringLiteral("\r\n\r\n") + resText(1205)
        : resText(1138) + QStringLiteral("\r\n") + resText(1139) + QStringLiteral("\r\n\r\n")
              + resText(1205);
    if (showProgramMessage(question, PromptIcon::Question, PromptButtons::OkCancel) != PromptResult::Ok)
        return 0;
    // While the question waited, another save may have mended or replaced the file: it is only
    // moved when it is still damaged, checked again under the hold.
    return held([&]() -> qint16 {
        // The file judged damaged now is the one moved aside, never another the name leads to by
        // the time of the move (a second name of another file put there and taken away again).
        struct stat judged {};
        if (dataFileSoundness(dataFile, *password, &judged) != FileSoundness::Damaged) {
            Write_Log(QStringLiteral("Data file no longer damaged when the delete was confirmed, kept: %1").arg(dataFile));
            showProgramMessage(Language_Text_Or("DATA_FILE", "NOT_DAMAGED_NOW",
                                                "The logger file was kept: checked again, it shows no damage now. The "
                                                "download was not saved: please save it again.")
                                   + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile),
                               PromptIcon::Exclamation);
            return 0;
        }
        const QString moved = moveToFolder(dataFile, badFilesFolder(folder), {}, &judged);
        if (moved.isEmpty()) {
            // Another file at the name than the one found damaged: it is left as it is, and the
            // download is not saved over it.
            if (!fileIdentity::namesFile(dataFile, judged)) {
                Write_Log(QStringLiteral("Another file at the name than the one found damaged, kept: %1").arg(dataFile));
                showProgramMessage(saveRefusedText(replacedWhileSavedText(dataFile, false)), PromptIcon::Exclamation);
                return 0;
            }
            // A folder whose owner or writers could take the file away: the file stays, and so
            // does everything it holds.
            if (const QString words = folderForMovesText(badFilesFolder(folder)); !words.isEmpty())
                showProgramMessage(saveRefusedText(QDir::toNativeSeparators(dataFile) + QStringLiteral("\n\n") + words),
                                   PromptIcon::Exclamation);
            return 0;
        }
        Write_Log(QStringLiteral("Damaged data file moved to %1").arg(moved));
        // Its journal goes with it: the new file must not meet it (the engine would remove it).
        moveJournalAlong(dataFile, moved);
        if (jet::sidePathAt(jet::journalPathOf(dataFile)) != jet::SidePath::Absent) {
            showProgramMessage(saveRefusedText(journalInTheWayText(jet::journalPathOf(dataFile))), PromptIcon::Exclamation);
            return 0;
        }
        return createAndAdd();
    });
}

} // namespace kalvix::multichannel
