#include "datafiles/singletrace/single_trace_file.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_names.h"
#include "datafiles/data_file_words.h"
#include "datafiles/data_folders.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/safe_update.h"
#include "datafiles/singletrace/single_trace_schema.h"
#include "datafiles/unfinished_file.h"
#include "platform/clock.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_new_file.h"
#include "platform/jet/jet_lookup.h"
#include "platform/prompt.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace kalvix {

namespace {

using namespace singletrace;

// The single-trace code's one connection, opened and closed by each routine.
std::unique_ptr<jet::Database>& connection()
{
    static std::unique_ptr<jet::Database> db;
    return db;
}

OpenSelectedDbHandler& openSelectedHandler()
{
    static OpenSelectedDbHandler h;
    return h;
}

const QString kNul = QString(QChar(0));

QString lineBreaks(int n) { return QString(QStringLiteral("\r\n")).repeated(n); }

// The engine's own words of an error, for the log: the user reads dataFileErrorReason().
QString errorText(const jet::Error& e) { return e.description + QStringLiteral(" - ") + QString::number(e.number); }

// A logger file's box words in the interface language (English where the language file lacks them).
QString fileWords(const char* key, const char* english) { return Language_Text_Or("LOGGER_FILE", key, english); }

// Files are kept read-only between uses; writers make them writable first, through the file
// held (multichannel::WritableWhileRead), never by its name again.
using multichannel::WritableWhileRead;

std::optional<QString> passwordFor(int loggerType, int generation)
{
    const auto entry = Single_Trace_Password_Entry(loggerType, generation);
    if (!entry)
        return std::nullopt;
    return Data_File_Password(entry->first, entry->second);
}

// A memo text the column cannot hold empty: the one-NUL marker stands for "".
QString memoText(const QString& text) { return text.isEmpty() ? kNul : text; }
QString fromMemo(const QString& text) { return text == kNul ? QString() : text; }
// A text stored with the NUL the writer ends it with, without that NUL: it is no character of
// the text and would show as a box.
QString withoutEndNul(QString text)
{
    if (text.endsWith(kNul))
        text.chop(1);
    return text;
}

QString fixedText(const QString& text, int length)
{
    return text.size() >= length ? text.left(length) : text.leftJustified(length, QLatin1Char(' '));
}

// The row of the current download, column by column, for the columns of its family.
QHash<QString, jet::Value> rowValues(const TagSetup& s, const QByteArray& rawLog, const QByteArray& readerLog,
                                     const App_Config& config, double creationDate)
{
    QHash<QString, jet::Value> v;
    auto put = [&](const char* name, const jet::Value& value) { v.insert(QString::fromLatin1(name).toLower(), value); };
    put("Manufacturer_Serial_No", memoText(s.Manufacturer_Serial_No.trimmed()));
    put("Start_DateTime", s.Start_DateTime);
    put("End_DateTime", s.End_DateTime);
    put("GraphTitle", s.GraphTitle + kNul);
    put("Date_of_Manufacture", s.Date_Of_Manufacture);
    put("Software_Version", memoText(s.Software_Version));
    put("Hardware_Version", memoText(s.Hardware_Version));
    put("Logger_Type", s.logger_type);
    put("Alarm_Max_Temperature", s.Alarm_Max_Temperature);
    put("Alarm_Min_Temperature", s.Alarm_Min_Temperature);
    put("Alarm_Max_Time", int(s.Alarm_Max_Time));
    put("Alarm_Min_Time", int(s.Alarm_Min_Time));
    put("Sample_Rate", s.Sample_Rate);
    put("User_Manifest_Text", s.User_Manifest_Text.trimmed() + kNul);
    put("Owner_Manifest_Text", s.Owner_Manifest_Text.trimmed() + kNul);
    put("Temp_Log_Checksum", int(s.Temp_Log_Checksum));
    put("Thermistor_Name", memoText(s.Thermistor_Name.trimmed()));
    put("Thermistor_Scaled_Int_Low", QString::number(s.Thermistor_Scaled_Int_Low));
    put("Thermistor_Scaled_Int_High", QString::number(s.Thermistor_Scaled_Int_High));
    put("Min_Internal_Temp", s.Min_Internal_Temp);
    put("Max_Internal_Temp", s.Max_Internal_Temp);
    put("Eng_Zero", s.Eng_Zero);
    put("Eng_Span", s.Eng_Span);
    put("Eng_Units", memoText(s.Eng_Units.trimmed()));
    put("Eng_Descriptor", s.Eng_Descriptor.trimmed() + kNul);
    put("Manifest_Text", memoText(s.manifest_text));
    put("OKI_Counter_A", s.OKI_Counter_A);
    put("Watchdog_Flag", s.WatchDog_Flag);
    put("Temperature_Log_Size", s.Temperature_log_Size);
    put("Date_of_Calibration", s.Date_Of_Calibration);
    put("Memory_Useage", s.Memory_Useage);
    put("Delay_Start_Period", double(s.Delay_Start_Period));
    put("Temperature_Log", memoText(bytesToHexText(rawLog)));
    put("Company_Name", fixedText(config.Company_Name.trimmed(), 28));
    put("Alarm_Flags", (config.Low_Alarm_Events >= 1 ? 1 : 0) + (config.High_Alarm_Events >= 1 ? 2 : 0));
    put("File_Security", 0);
    put("RecordSet_Creation_Date", creationDate);
    put("Customer_Tag_Number", s.Customer_Tag_Number);
    put("Tag_Status", int(s.Tag_Status));
    put("Spare_in_TAG_SETUP_Structure", QString::number(s.Spare_in_TAG_SETUP_Structure));
    put("Input_Channels", int(s.Input_Channels));
    put("Tag_Security", s.Tag_Security);
    put("Reader_Log", memoText(bytesToHexText(readerLog)));
    put("Reader_Log_Size", int(s.Reader_log_Size));
    put("Calibration_Constant_1", s.Calibration_Constant_1);
    put("Calibration_Constant_2", s.Calibration_Constant_2);
    put("Forced_Stop", s.OKI_Counter_A);
    put("Spare_1", QStringLiteral("Not Used"));
    put("HS_Validation", false);
    put("Signed_Issuer", s.Tag_Security == 1 ? memoText(fixedText(s.Signed_Issuer, TagSetup::kSignatureLength))
                                             : QStringLiteral("na"));
    put("Signed_Reader", QStringLiteral("na"));
    return v;
}

// The current download as the stored values of its row (every value checked against its
// column), with the record checksum. False with the engine's error when a value does not fit.
bool buildRow(int loggerType, QList<QPair<QString, jet::Value>>& row, jet::Error& error)
{
    const QList<Column> columns = Single_Trace_Columns(Single_Trace_Family(loggerType), 2);
    const double now = oledate::fromDateTime(appClock().now());
    const double creation = std::floor(now * 86400.0 + 0.5) / 86400.0;   // to the whole second
    const QHash<QString, jet::Value> values = rowValues(TAG_SETUP, Raw_Log_Bytes, Reader_Log_Bytes, appConfig(), creation);
    QHash<QString, jet::Value> stored;
    for (const Column& c : columns) {
        if (c.form == ChecksumForm::None)
            continue;
        jet::Value out;
        const jet::ErrorKind k = jet::convertForField(jet::FieldDef{c.name, c.type, c.size}, values.value(c.name.toLower()), out);
        if (k != jet::ErrorKind::None) {
            error = jet::makeError(k, QStringLiteral("The value of field '%1' does not fit the file.").arg(c.name));
            return false;
        }
        stored.insert(c.name.toLower(), out);
        row.append({c.name, out});
    }
    const qint32 sum = Single_Trace_Record_Checksum(
        columns, [&](const QString& name) { return stored.value(name.toLower()); }, false);
    QPair<QString, jet::Value> checksum;
    checksum.first = QStringLiteral("RecordSet_Checksum");
    checksum.second = jet::Value(qint64(sum));
    row.append(checksum);
    return true;
}

bool isCurrentDownload(jet::Recordset& rs, const QString& startColumn)
{
    return rs.field(QStringLiteral("Manufacturer_Serial_No")).toText() == TAG_SETUP.Manufacturer_Serial_No.trimmed()
        && rs.field(startColumn).toDouble() == TAG_SETUP.Start_DateTime;
}

// Moves rs to the current download's row, found through the table's index on the start time:
// the other rows are never read, so the cost does not grow with the file. A walk over every
// row only where the table's order cannot be told that way. False when there is no such row.
bool moveToCurrentDownload(jet::Database& db, jet::Recordset& rs)
{
    const QString start = Start_Column(2);
    const jet::Value key(TAG_SETUP.Start_DateTime);
    const QString serial = TAG_SETUP.Manufacturer_Serial_No.trimmed();
    const auto rows = jet::rowsWhere(db, kTableName, start, key, {QStringLiteral("Manufacturer_Serial_No")});
    const bool held = rows && std::any_of(rows->begin(), rows->end(), [&](const QList<jet::Value>& row) {
        return row.value(0).toText() == serial;
    });
    if (rows && !held)
        return false;
    const auto before = jet::rowsBefore(db, kTableName, start, key);
    if (rows && before && rs.moveTo(*before) && isCurrentDownload(rs, start))
        return true;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        if (isCurrentDownload(rs, start))
            return true;
    return false;
}

struct Busy {
    Busy() { appConfig().Database_Busy = true; }
    ~Busy() { Close_Logger_Database(); }
};

enum class WriteMode { Add, Replace };

// Adds the row (replacing the current download's earlier row in the same step when asked),
// then compacts the file when enough of it lies free; the file's hold covers both. The
// outcome; a failure has been shown to the user, in one box: what stood in the way, or the
// headline (what failed) and why.
SafeUpdateResult writeRecord(const QString& path, qint32 loggerType, WriteMode mode, const QString& headline)
{
    Busy busy;
    SafeUpdateResult refused;
    refused.failure = SafeUpdateFailure::Edit;
    const auto password = passwordFor(loggerType, 2);
    if (!password || !isSerialType(loggerType)) {
        showProgramMessage(fileWords("UNKNOWN_LOGGER_TYPE", "Unknown logger type"), PromptIcon::Exclamation);
        return refused;
    }
    QList<QPair<QString, jet::Value>> row;
    jet::Error error;
    if (!buildRow(loggerType, row, error)) {
        Write_Log(QStringLiteral("Write_Logger_Record: ") + errorText(error));
        showProgramMessage(saveRefusedText(headline + lineBreaks(2) + dataFileErrorReason(error)), PromptIcon::Exclamation);
        return refused;
    }
    const DataFileHold hold(path, {*password});
    if (!hold.ok()) {
        showProgramMessage(saveRefusedText(holdFailureText(hold.failure())), PromptIcon::Exclamation);
        return hold.failure();
    }
    // Write through the file held, kept only by the file the download went into.
    WritableWhileRead writable(path, WritableWhileRead::AtEnd::KeepWrite);
    connection().reset();
    // In place, in one transaction the update verifies before it commits.
    SafeUpdate update(path, QString(), *password);
    update.setTable(kTableName);
    update.setInPlaceOnly(true);
    // The file holds the download's row (looked up by its start, through the table's index).
    const SafeUpdate::Check holdsDownload = [](jet::Database& db) {
        std::unique_ptr<jet::Recordset> rs = db.openTable(kTableName);
        return rs && moveToCurrentDownload(db, *rs);
    };
    update.setCheck(holdsDownload);
    qint64 pages = 0;
    qint64 freePages = 0;
    const SafeUpdateResult result = update.run([&](jet::Database& db) -> jet::Error {
        std::unique_ptr<jet::Recordset> rs = db.openTable(kTableName);
        if (!rs)
            return db.lastError();
        jet::Error rowError;
        const bool ok = db.transaction([&] {
            if (mode == WriteMode::Replace && moveToCurrentDownload(db, *rs) && !rs->deleteCurrent()) {
                rowError = rs->lastError();
                return false;
            }
            rs->addNew();
            for (const auto& [name, value] : row) {
                if (!rs->setField(name, value)) {
                    rowError = rs->lastError();
                    return false;
                }
            }
            if (!rs->update()) {
                rowError = rs->lastError();
                return false;
            }
            return true;
        });
        if (!ok)
            return rowError.ok() ? db.lastError() : rowError;
        pages = db.pageCount();
        freePages = db.freePageCount();
        return {};
    });
    if (result.ok())
        writable.judged(result.stored);
    writable.end();
    if (!result.ok()) {
        // A link at the file's name, something beside it, or why the file could not be written.
        QString words = saveSurroundingsText(result);
        if (words.isEmpty() && result.failure == SafeUpdateFailure::Open)
            words = saveOpenFailureText(result.error, path);
        Write_Log(QStringLiteral("Write_Logger_Record: ") + errorText(result.error));
        showProgramMessage(saveRefusedText(!words.isEmpty() ? words
                                                            : headline + lineBreaks(2)
                                                                  + dataFileErrorReason(result.error.ok()
                                                                                            ? jet::makeError(jet::ErrorKind::Other, path)
                                                                                            : result.error)),
                           PromptIcon::Exclamation);
        return result;
    }

    // The row is stored; compaction only reclaims space, and never puts the file at risk. Only
    // where the name led to another file by the time the copy was to take it is the row no longer
    // in the file at the name, which is then said.
    if (!compactionDue(pages, freePages))
        return result;
    const SafeUpdateResult compacted = compactAfterSave(path, *password, kTableName, holdsDownload);
    if (!compacted.ok())
        showProgramMessage(saveRefusedText(saveSurroundingsText(compacted)), PromptIcon::Exclamation);
    return compacted.ok() ? result : compacted;
}

} // namespace

void setOpenSelectedDbHandler(OpenSelectedDbHandler handler) { openSelectedHandler() = std::move(handler); }

void Close_Logger_Database()
{
    connection().reset();
    appConfig().Database_Busy = false;
}

int Raw_Log_Bytes_Per_Reading(qint32 loggerType)
{
    const LoggerTypeInfo* info = loggerTypeInfo(loggerType);
    if (info && info->isSerial() && info->bytesPerReading > 0)
        return info->bytesPerReading;
    return loggerType == 1 ? 4 : 2;
}

bool Raw_Log_Checksum_Matches(const QByteArray& rawLog, qint16 tempLogChecksum)
{
    quint32 sum = 0;
    for (const char b : rawLog)
        sum += quint8(b);
    return (sum & 0xFF) == quint32(tempLogChecksum & 0xFF) && tempLogChecksum >= 0 && tempLogChecksum <= 255;
}

namespace {

// Create_Logger_File, saying nothing: error tells why the file is not there (none for a type
// without such a file).
bool createLoggerFile(const QString& path, qint32 loggerType, jet::Error& error)
{
    Busy busy;
    const auto password = isSerialType(loggerType) ? passwordFor(loggerType, 2) : std::nullopt;
    if (!password) {
        error = {};   // a type without such a file: nothing failed to tell of
        return false;
    }
    // The file appears only with its table: a save cut short leaves none, never a file without it.
    if (!jet::createDatabaseFile(path, kLocaleText, *password, {Single_Trace_Table_Def(Single_Trace_Family(loggerType), 2)},
                                 error)) {
        Write_Log(QStringLiteral("Create_Logger_File failed: %1").arg(errorText(error)));
        return false;
    }
    connection() = jet::Database::open(path, *password, jet::OpenMode::ReadWrite, error);
    return connection() != nullptr;
}

// The one box of a first save that made no file: what stood in the way where the program knows
// it, else that the file was not made, and why where a file system or file store said so.
void tellFileNotMade(const jet::Error& error, const QString& path)
{
    if (const QString words = newFileFailureText(error, path); !words.isEmpty()) {
        showProgramMessage(saveRefusedText(words), PromptIcon::Exclamation);
        return;
    }
    showProgramMessage(saveRefusedText(fileWords("NEW_FILE_NOT_MADE", "Error creating new file!")
                                       + (error.ok() ? QString() : lineBreaks(2) + dataFileErrorReason(error))),
                       PromptIcon::Critical);
}

} // namespace

bool Create_Logger_File(const QString& path, qint32 loggerType)
{
    jet::Error error;
    if (createLoggerFile(path, loggerType, error))
        return true;
    if (const QString words = newFileFailureText(error, path); !words.isEmpty())
        showProgramMessage(saveRefusedText(words), PromptIcon::Exclamation);
    return false;
}

bool Write_Logger_Record(const QString& path, qint32 loggerType)
{
    return writeRecord(path, loggerType, WriteMode::Add, fileWords("SAVE_ERROR", "Save error")).ok();
}

namespace {

// Logger_Record_Exists, telling a file that could not be read (nullopt: said, in one box) from
// one that does not hold the current download.
std::optional<bool> recordExists(const QString& path, qint32 loggerType)
{
    Busy busy;
    const auto password = passwordFor(loggerType, 2);
    if (!password)
        return false;
    jet::Error error;
    connection() = jet::Database::open(path, *password, jet::OpenMode::ReadOnly, error);
    if (!connection()) {
        Write_Log(QStringLiteral("Logger_Record_Exists: ") + errorText(error));
        QString words = saveOpenFailureText(error, path);
        if (words.isEmpty())
            words = dataFileReadFailureText(error, path);
        showProgramMessage(saveRefusedText(words.isEmpty() ? fileWords("NOT_READ", "Error Reading selected file") + lineBreaks(2)
                                                                 + dataFileErrorReason(error)
                                                           : words),
                           PromptIcon::Exclamation);
        return std::nullopt;
    }
    std::unique_ptr<jet::Recordset> rs = connection()->openTable(kTableName);
    if (!rs) {
        Write_Log(QStringLiteral("Logger_Record_Exists: ") + errorText(connection()->lastError()));
        showProgramMessage(saveRefusedText(fileWords("NOT_READ", "Error Reading selected file") + lineBreaks(2)
                                           + dataFileErrorReason(connection()->lastError())),
                           PromptIcon::Critical);
        return std::nullopt;
    }
    return moveToCurrentDownload(*connection(), *rs);
}

} // namespace

bool Logger_Record_Exists(const QString& path, qint32 loggerType) { return recordExists(path, loggerType).value_or(false); }

bool Delete_Logger_Record(const QString& path, qint32 loggerType)
{
    Busy busy;
    const auto password = passwordFor(loggerType, 2);
    if (!password)
        return false;
    auto fail = [](const jet::Error& e) {
        Write_Log(QStringLiteral("Delete_Logger_Record: ") + errorText(e));
        showProgramMessage(fileWords("RECORD_NOT_DELETED", "Error deleting record in file.") + lineBreaks(2) + dataFileErrorReason(e),
                           PromptIcon::Critical);
        return false;
    };
    const DataFileHold hold(path, {*password});
    if (!hold.ok())
        return fail(hold.failure().error);
    WritableWhileRead writable(path, WritableWhileRead::AtEnd::KeepWrite);
    jet::Error error;
    connection() = jet::Database::open(path, *password, jet::OpenMode::ReadWrite, error);
    if (!connection())
        return fail(error);
    writable.judged(*connection());
    std::unique_ptr<jet::Recordset> rs = connection()->openTable(kTableName);
    if (!rs)
        return fail(connection()->lastError());
    if (!moveToCurrentDownload(*connection(), *rs))
        return false;
    if (!rs->deleteCurrent())
        return fail(rs->lastError());
    return true;
}

bool Store_Logger_Download(const QString& dataFolder)
{
    App_Config& config = appConfig();
    const qint32 type = TAG_SETUP.logger_type;
    if (config.Ask_Log_Descriptor) {
        config.Ask_Log_Descriptor = false;
        MessageRequest q;
        q.title = kApplicationTitle;
        q.text = resText(1577) + lineBreaks(2) + resText(1578);
        q.buttons = PromptButtons::YesNo;
        q.icon = PromptIcon::Question;
        QString title;
        if (prompts().message(q) == PromptResult::Yes) {
            InputRequest in;
            in.title = kApplicationTitle;
            in.prompt = resText(1579);
            in.defaultText = Logger_Type_Name(type, TAG_SETUP.Tag_Security) + QLatin1Char(' ') + resText(1580)
                           + QLatin1Char(' ') + config.Company_Name.trimmed();
            title = prompts().input(in).value_or(QString()).trimmed();
        }
        TAG_SETUP.GraphTitle = title.isEmpty() ? kNul : title;
    }

    const QString path = Single_Trace_File_Path(dataFolder, type, TAG_SETUP.Manufacturer_Serial_No, TAG_SETUP.Tag_Security);
    auto stored = [&](int seconds, const SafeUpdateResult& result) {
        config.Download_Saved = true;
        // The user learns where the download went, not only that it went somewhere; and that
        // it may not be safe yet when the disk did not confirm the last flush.
        if (result.confirmed)
            Timed_MsgBox(resText(862) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path), PromptButtons::Ok,
                         PromptIcon::Information, seconds);
        else
            showProgramMessage(savedUnconfirmedText(path), PromptIcon::Exclamation);
        return true;
    };

    // A link at the file's name, to a file or to nothing, is never saved through, and a folder,
    // FIFO or device there is no logger file (nor is the file's lock beside it taken: beside
    // them nothing counts as the program's).
    if (const QFileInfo at(path); at.isSymLink() || (at.exists() && !at.isFile())) {
        Write_Log(QStringLiteral("No regular file at the logger file's name, nothing saved: ") + path);
        showProgramMessage(saveRefusedText(saveAtDataFileNameText(path)), PromptIcon::Exclamation);
        return false;
    }
    // The whole save is the only writer of the file (see DataFileHold); what it has to say is
    // shown once the file is let go.
    const auto password = passwordFor(type, 2);
    const DataFileHold hold(path, password ? QStringList{*password} : QStringList());
    if (!hold.ok()) {
        showProgramMessage(saveRefusedText(holdFailureText(hold.failure())), PromptIcon::Exclamation);
        return false;
    }

    // What an ended save left comes first: a compaction cut short while the file stood aside
    // leaves no file at the name, and gives it back, rather than a new file being made there.
    if (password)
        recoverLeftovers(path, QString(), *password, badFilesFolderOf(path));
    // A file an earlier release's first save left unfinished is made whole, or set aside when it
    // never held a download.
    if (password && QFileInfo::exists(path))
        settleUnfinishedFile(path, *password, {Single_Trace_Table_Def(Single_Trace_Family(type), 2)});
    if (!QFileInfo::exists(path)) {
        if (jet::Error notMade; !createLoggerFile(path, type, notMade)) {
            tellFileNotMade(notMade, path);
            return false;
        }
        // Each failure has been told in one box.
        const SafeUpdateResult added = writeRecord(path, type, WriteMode::Add, fileWords("NEW_FILE_NOT_FILLED", "Error adding data to new file!"));
        return added.ok() && stored(3, added);
    }
    const std::optional<bool> exists = recordExists(path, type);
    if (!exists)
        return false;
    if (*exists) {
        // The earlier row goes in the same step as the new one is added, so a failure keeps it.
        const SafeUpdateResult replaced = writeRecord(path, type, WriteMode::Replace, resText(1201) + lineBreaks(2) + resText(1202));
        if (!replaced.ok())
            return false;
        TAG_SETUP.Record_Checksum_Bad = false;
        return stored(2, replaced);
    }
    const SafeUpdateResult added = writeRecord(path, type, WriteMode::Add, resText(1137));
    return added.ok() && stored(2, added);
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

// writable: the write the open gave the file, taken again (from the file it judged a logger file
// by the read-only mark, from any other by its mode given back).
bool finishWithoutDownload(WritableWhileRead& writable)
{
    Close_Logger_Database();
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
    writable.end();
    return false;
}

int capacityOfType(int loggerType)
{
    const LoggerTypeInfo* info = loggerTypeInfo(loggerType);
    return info ? info->logCapacity : 1948;
}

// The columns the loader takes as whole numbers, whatever type a file stores them as.
constexpr const char* kWholeNumberColumns[] = {
    "logger_type", "Alarm_Max_Time", "Alarm_Min_Time", "Temperature_log_Size", "Tag_Security", "Input_Channels",
    "Reader_log_Size", "Forced_Stop", "Tag_Status", "Customer_Tag_Number", "OKI_Counter_A",
    "Thermistor_Scaled_Int_Low", "Thermistor_Scaled_Int_High", "Temp_Log_Checksum", "Memory_Useage",
    "Delay_Start_Period", "RecordSet_Checksum"};

// What makes a row unloadable before anything of it is loaded: a column the loader takes as a
// whole number holding a number no integer holds, or a reading or reader-log count that the
// logger type cannot have or that the stored text cannot fill. The counts size the loaded
// buffers, so a tampered count would otherwise ask for gigabytes. nullopt for a sound row.
std::optional<jet::Error> rowDamage(const std::function<jet::Value(const QString&)>& value, int generation)
{
    auto damaged = [](const QString& what) {
        return jet::makeError(jet::ErrorKind::Damaged, QStringLiteral("The record is damaged: %1.").arg(what));
    };
    for (const char* column : kWholeNumberColumns) {
        if (!value(QString::fromLatin1(column)).toIntChecked())
            return damaged(QStringLiteral("field '%1' holds no whole number").arg(QLatin1String(column)));
    }
    // A type the table does not know gets the widest serial limits.
    const qint64 type = value(QStringLiteral("logger_type")).toInt();
    const LoggerTypeInfo* info = type >= 1 && type <= 255 ? loggerTypeInfo(int(type)) : nullptr;
    const qint64 maxReadings = info && info->maxStoredReadings > 0 ? info->maxStoredReadings : 65535;
    const qint64 maxEntries = info ? info->maxReaderLogEntries : 255;
    // Generation 2 keeps two hexadecimal digits per byte, generation 1 one character.
    const qint64 charsPerByte = generation == 2 ? 2 : 1;
    auto textBytes = [&](const char* column) {
        return fromMemo(value(QString::fromLatin1(column)).toText()).size() / charsPerByte;
    };
    // A negative count loads as none (below); clamped here too, so the products cannot overflow.
    const qint64 readings = std::max<qint64>(0, value(QStringLiteral("Temperature_log_Size")).toInt());
    // Types 7 and 8 store their probe words alone, so 2 bytes per reading is all a text must hold.
    if (readings > maxReadings || readings * 2 > textBytes("Temperature_log"))
        return damaged(QStringLiteral("%1 readings in 'Temperature_log_Size'").arg(readings));
    const qint64 entries = std::max<qint64>(0, value(QStringLiteral("Reader_log_Size")).toInt());
    if (entries > maxEntries || entries * kReaderLogEntrySize > textBytes("READER_LOG"))
        return damaged(QStringLiteral("%1 entries in 'Reader_log_Size'").arg(entries));
    return std::nullopt;
}

} // namespace

bool Open_Logger_File(const QString& path, qint64 recordNumber)
{
    App_Config& config = appConfig();
    // Write for as long as the open reads the file, taken again from the file held: the read-only
    // mark only where the open judged it a single-trace logger file.
    WritableWhileRead writable(path);
    config.Database_Busy = true;
    config.Data_From_File = true;
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();

    std::unique_ptr<jet::Database>& db = connection();
    OpenCandidate opened{0, 0};
    jet::Error error;
    jet::PasswordTrial trial(path);
    for (const OpenCandidate& c : Single_Trace_Open_Candidates()) {
        config.File_Generation = qint16(c.generation);
        const auto password = Data_File_Password(c.family, c.generation);
        if (!password)
            continue;
        db = trial.open(*password, jet::OpenMode::ReadOnly, error);
        if (db) {
            writable.judged(*db);
            // Older files keep bytes as characters, which only a one-to-one code page reads back.
            if (c.generation == 1 && !Is_Single_Byte_Code_Page()) {
                showProgramMessage(resText(1572), PromptIcon::Exclamation);
                Close_Logger_Database();
                return false;
            }
            opened = c;
            break;
        }
        if (error.kind == jet::ErrorKind::BadPassword)
            continue;
        if (error.kind == jet::ErrorKind::FileNotFound) {
            showProgramMessage(fileGoneText(path), PromptIcon::Exclamation);
            Close_Logger_Database();
            Raw_Log_Bytes.clear();
            Reader_Log_Bytes.clear();
            return false;
        }
        // Not a data file at all (empty, truncated, another format), or something beside it
        // in the way: say so, touch nothing.
        const QString besideIt = dataFileOpenFailureText(error, path);
        Write_Log(QStringLiteral("Open_Selected_Db: ") + errorText(error));
        showProgramMessage(besideIt.isEmpty()
                               ? fileWords("NOT_READ", "Error Reading selected file") + lineBreaks(2) + dataFileErrorReason(error)
                               : besideIt,
                           PromptIcon::Exclamation);
        return finishWithoutDownload(writable);
    }
    trial.end();
    if (!db) {
        // No single-trace file: the write goes again before the multi-channel open, which gives
        // and takes its own through the file it opens.
        writable.end();
        OpenSelectedDbHandler handler = openSelectedHandler();
        const qint32 record = qint32(std::clamp<qint64>(recordNumber, 0, std::numeric_limits<qint32>::max()));
        const bool loaded = handler ? handler(path, record) : multichannel::Open_Selected_dB(path, record);
        if (!loaded)
            return finishWithoutDownload(writable);
        Close_Logger_Database();
        Raw_Log_Bytes.clear();
        Reader_Log_Bytes.clear();
        return true;
    }

    const int family = opened.family;
    const int generation = opened.generation;
    config.Opened_Logger_Type = family;
    config.File_Generation = qint16(generation);
    std::unique_ptr<jet::Recordset> rs = db->openTable(kTableName);
    if (!rs || recordNumber < 1 || rs->recordCount() < recordNumber || !rs->moveTo(recordNumber - 1)) {
        rs.reset();
        return finishWithoutDownload(writable);
    }

    // Record check: the columns the file's group holds, in the forms they were summed.
    const QList<Column> columns = Single_Trace_Columns(family, generation);
    for (const Column& c : columns) {
        if (!rs->hasField(c.name)) {
            showProgramMessage(fileWords("NOT_READ", "Error Reading selected file") + lineBreaks(2)
                                   + fileWords("COLUMN_MISSING", "Item '%1' not found in this collection.").arg(c.name)
                                   + QStringLiteral(" - 3265"),
                               PromptIcon::Exclamation);
            rs.reset();
            return finishWithoutDownload(writable);
        }
    }
    auto value = [&](const QString& name) { return rs->field(name); };
    if (const auto damage = rowDamage(value, generation)) {
        Write_Log(QStringLiteral("Open_Selected_Db: ") + errorText(*damage));
        showProgramMessage(fileWords("NOT_READ", "Error Reading selected file") + lineBreaks(2)
                               + fileWords("RECORD_DAMAGED", "The record is damaged: its fields do not agree with one another.")
                               + QStringLiteral(" - ") + QString::number(damage->number),
                           PromptIcon::Exclamation);
        rs.reset();
        return finishWithoutDownload(writable);
    }
    const qint32 stored = qint32(value(QStringLiteral("RecordSet_Checksum")).toInt());
    qint32 computed = Single_Trace_Record_Checksum(columns, value, false);
    Write_Log(QStringLiteral("RunCheck = ") + QString::number(computed));
    Write_Log(QStringLiteral("RecCheck = ") + QString::number(stored));
    if (computed != stored)
        computed = Single_Trace_Record_Checksum(columns, value, true);
    const bool checkPassed = computed == stored;
    TAG_SETUP.Record_Checksum_Bad = !checkPassed;
    if (!checkPassed) {
        MessageRequest q;
        q.title = kApplicationTitle;
        q.text = resText(1283) + lineBreaks(1) + resText(1284) + lineBreaks(2) + resText(1285);
        q.buttons = PromptButtons::YesNo;
        q.icon = PromptIcon::Exclamation;
        if (prompts().message(q) != PromptResult::Yes) {
            rs.reset();
            return finishWithoutDownload(writable);
        }
    }

    // Load the row.
    TagSetup& s = TAG_SETUP;
    auto text = [&](const char* name) { return value(QString::fromLatin1(name)).toText(); };
    auto number = [&](const char* name) { return value(QString::fromLatin1(name)).toDouble(); };
    auto integer = [&](const char* name) { return value(QString::fromLatin1(name)).toInt(); };

    s.Manufacturer_Serial_No = fromMemo(text("Manufacturer_Serial_No"));
    s.Start_DateTime = value(Start_Column(generation)).toDouble();
    s.End_DateTime = value(End_Column(generation)).toDouble();
    s.Date_Of_Manufacture = number("Date_Of_Manufacture");
    s.Software_Version = fromMemo(text("Software_Version"));
    s.Hardware_Version = fromMemo(text("Hardware_Version"));
    if (generation == 2)
        s.GraphTitle = text("GraphTitle").trimmed();
    s.logger_type = qint32(integer("logger_type"));
    s.Alarm_Max_Temperature = float(number("Alarm_Max_Temperature"));
    s.Alarm_Min_Temperature = float(number("Alarm_Min_Temperature"));
    s.Alarm_Max_Time = qint16(integer("Alarm_Max_Time"));
    s.Alarm_Min_Time = qint16(integer("Alarm_Min_Time"));

    const qint64 logSize = std::max<qint64>(0, integer("Temperature_log_Size"));
    const qint64 rawBytes = logSize * Raw_Log_Bytes_Per_Reading(s.logger_type);
    Raw_Log_Bytes = generation == 2 ? hexTextToBytes(text("Temperature_log"), rawBytes)
                                    : charTextToBytes(text("Temperature_log"), rawBytes);

    s.HS_Validation = checkPassed && value(QStringLiteral("HS_Validation")).toBool();

    bool numeric = false;
    const double spare = text("Spare_in_TAG_SETUP_Structure").trimmed().toDouble(&numeric);
    // The stored capacity is checked as a double: a damaged field can hold any number, and
    // turning a value beyond the integer range into an integer is itself undefined.
    const int maximum = capacityOfType(s.logger_type);
    const double magnitude = numeric && std::isfinite(spare) ? std::fabs(spare) : 0.0;
    const qint64 capacity = magnitude < 3.0 || magnitude > double(maximum) ? maximum : qint64(magnitude);
    s.Spare_in_TAG_SETUP_Structure = qint16(capacity);

    s.Tag_Security = qint32(integer("Tag_Security"));
    s.Input_Channels = qint16(integer("Input_Channels"));
    const qint64 readerEntries = std::max<qint64>(0, integer("Reader_log_Size"));
    Reader_Log_Bytes = generation == 2 ? hexTextToBytes(text("READER_LOG"), readerEntries * kReaderLogEntrySize)
                                       : charTextToBytes(text("READER_LOG"), readerEntries * kReaderLogEntrySize);
    s.Forced_Stop = qint32(integer("Forced_Stop"));
    s.Signed_Issuer = fixedText(fromMemo(text("Signed_Issuer")), TagSetup::kSignatureLength);
    s.Signed_Reader = fixedText(fromMemo(text("Signed_Reader")), TagSetup::kSignatureLength);
    s.Reader_log_Size = qint16(readerEntries);
    s.Calibration_Constant_1 = float(number("Calibration_Constant_1"));
    s.Calibration_Constant_2 = float(number("Calibration_Constant_2"));
    s.Tag_Status = qint16(integer("Tag_Status"));
    s.Customer_Tag_Number = qint32(integer("Customer_Tag_Number"));

    if (family == 2) {
        s.User_Manifest_Text.clear();
        s.Owner_Manifest_Text.clear();
        s.Thermistor_Name.clear();
        s.Min_Internal_Temp = 25.0f;
        s.Max_Internal_Temp = 25.0f;
        s.manifest_text = fixedText(fromMemo(text("manifest_text")), TagSetup::kManifestTextLength);
        s.OKI_Counter_A = qint32(integer("OKI_Counter_A"));
        s.WatchDog_Flag = value(QStringLiteral("WatchDog_Flag")).toBool();
        s.Log_Checksum_OK = true;
    } else {
        s.User_Manifest_Text = withoutEndNul(text("User_Manifest_Text"));
        s.Owner_Manifest_Text = withoutEndNul(text("Owner_Manifest_Text"));
        if (family == 6 || family == 7) {
            s.Thermistor_Name = fromMemo(text("Thermistor_Name"));
            s.Thermistor_Scaled_Int_Low = qint16(integer("Thermistor_Scaled_Int_Low"));
            s.Thermistor_Scaled_Int_High = qint16(integer("Thermistor_Scaled_Int_High"));
        }
        if (family == 7) {
            s.Max_Internal_Temp = float(number("Max_Internal_Temp"));
            s.Min_Internal_Temp = float(number("Min_Internal_Temp"));
        } else {
            s.Max_Internal_Temp = 25.0f;
            s.Min_Internal_Temp = 25.0f;
        }
        if (family == 9 || family == 14 || family == 16) {
            s.Eng_Zero = float(number("Eng_Zero"));
            s.Eng_Span = float(number("Eng_Span"));
            s.Eng_Units = withoutEndNul(text("Eng_Units").trimmed());
        }
        if (family == 3)
            s.Thermistor_Name.clear();
        s.manifest_text = QString(TagSetup::kManifestTextLength, QLatin1Char(' '));
        s.Temp_Log_Checksum = qint16(integer("Temp_Log_Checksum"));
        s.Log_Checksum_OK = Raw_Log_Checksum_Matches(Raw_Log_Bytes, s.Temp_Log_Checksum);
        if (!s.Log_Checksum_OK)
            showProgramMessage(resText(1116), PromptIcon::Exclamation);
    }

    s.Sample_Rate = number("Sample_Rate");
    s.Eng_Descriptor.clear();
    s.Temperature_log_Size = qint32(std::min<qint64>(logSize, capacity));
    s.Date_Of_Calibration = number("Date_Of_Calibration");
    s.Memory_Useage = qint32(integer("Memory_Useage"));
    s.Delay_Start_Period = (s.logger_type == 1 || s.logger_type == 2 || s.logger_type == 11)
                             ? 0
                             : qint32(integer("Delay_Start_Period"));
    s.RecordSet_Creation_Date = number("RecordSet_Creation_Date");

    rs.reset();
    Close_Logger_Database();
    config.Opened_File_Path = path;
    writable.end();
    return true;
}

} // namespace kalvix
