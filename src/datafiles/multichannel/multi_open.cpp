#include "datafiles/multichannel/multi_open.h"

#include "datafiles/annotations/annotation_read.h"
#include "datafiles/data_file_words.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_row_load.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/safe_update.h"
#include "datafiles/unreadable_file.h"
#include "platform/clock.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_keys.h"
#include "platform/prompt.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <span>
#include <vector>

namespace kalvix::multichannel {

namespace {

void emptySerialDownload()
{
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
}

// Opens the file with the candidate whose password fits. Every password opens only the files
// written with it (the table refuses repeated passwords), so the order of the trial decides
// nothing but its length: the current generations, which every file written today has, are
// tried first. nullptr with the error of the last attempt when none fits.
// generation: that of the last candidate tried. Touches no shared state, so it may run on a
// second thread.
std::unique_ptr<jet::Database> openByTrial(const QString& path, std::span<const OpenCandidate> table,
                                           OpenCandidate& chosen, qint16& generation, jet::Error& error)
{
    std::vector<OpenCandidate> candidates;
    for (const auto& c : table)
        if (c.lineTable)
            candidates.push_back(c);
    for (const auto& c : table)
        if (!c.lineTable)
            candidates.push_back(c);
    // A fresh process derives the candidates' keys on a second thread meanwhile, and passes
    // over the candidates whose key fails the file's first page without opening it; should
    // every candidate fail that check, each is still tried by opening.
    QStringList passwords;
    for (const auto& cand : candidates)
        if (const auto pw = filePassword(cand.loggerType, cand.generation))
            passwords << *pw;
    jet::prefetchKeys(passwords);
    const jet::FirstPage firstPage(path);
    jet::PasswordTrial trial(path);
    for (const bool checked : {true, false}) {
        for (const auto& cand : candidates) {
            const auto pw = filePassword(cand.loggerType, cand.generation);
            if (!pw || (checked ? !firstPage.mayFit(*pw) : firstPage.mayFit(*pw)))
                continue;
            generation = qint16(cand.generation);
            error = {};
            auto db = trial.open(*pw, jet::OpenMode::ReadOnly, error);
            if (db) {
                chosen = cand;
                return db;
            }
            if (error.kind != jet::ErrorKind::BadPassword)
                return nullptr;
        }
    }
    if (error.ok())
        error = jet::makeError(jet::ErrorKind::BadPassword, QStringLiteral("Not a valid password."));
    return nullptr;
}

// The file's own opening work, up to the record's row read: what can run on a second thread
// while the program pauses before the open.
struct OpenedRecord {
    std::unique_ptr<jet::Database> db;
    std::unique_ptr<jet::Recordset> rs;
    OpenCandidate cand;
    qint16 generation = -1;   // of the last candidate tried; -1 when none was
    jet::Error error;
    bool positioned = false;  // the recordset stands on the record
};

OpenedRecord openRecord(const QString& path, qint32 record)
{
    OpenedRecord o;
    o.db = openByTrial(path, openCandidates(), o.cand, o.generation, o.error);
    if (!o.db)
        return o;
    // Everything below reads: one read lock for all of it (closing the file ends it).
    o.db->beginRead();
    o.rs = o.db->openTable(kLoggerTable);
    if (!o.rs) {
        o.error = o.db->lastError();
        return o;
    }
    const qint64 rows = o.rs->recordCount();
    if (rows < 0) {
        o.error = o.rs->lastError();
        return o;
    }
    if (rows == 0 || rows < record || !o.rs->moveTo(std::max<qint64>(record, 1) - 1)) {
        o.error = o.rs->lastError();
        return o;
    }
    o.positioned = true;
    // The loader wants nearly every field of the row: read it in one go, so the long reading
    // texts are decrypted once instead of once for each field stored behind them. Should this
    // fail, the fields are read one by one and the loader reports what went wrong.
    o.rs->readWholeRow();
    return o;
}

} // namespace

bool Open_Selected_dB(const QString& path, qint32 record)
{
    Write_Log(QStringLiteral("Open Selected dB, Filename = %1,     Record = %2").arg(path).arg(record));
    // Write for as long as the open reads the file, taken again (the read-only mark) from the file
    // the open judged a logger file only, never from what the name leads to by then.
    WritableWhileRead writable(path);
    // The pause before the open, with the events it lets through, runs beside the file's own
    // opening work (keys, first page, schema, the record's row): it is never skipped, only no
    // longer waited for on top of that work.
    std::future<OpenedRecord> opening = startHelperOfHold([path, record] { return openRecord(path, record); });
    appClock().sleepMs(5);
    auto& config = appConfig();
    config.Database_Busy = true;
    config.Data_From_File = true;
    emptySerialDownload();

    OpenedRecord opened = awaitServingEvents(opening);
    if (opened.generation >= 0)
        config.File_Generation = opened.generation;
    std::unique_ptr<jet::Database> db = std::move(opened.db);
    std::unique_ptr<jet::Recordset> rs = std::move(opened.rs);
    if (db)
        writable.judged(*db);
    const auto failureEnd = [&]() {
        rs.reset();
        db.reset();
        config.Database_Busy = false;
        emptySerialDownload();
        writable.end();
        return false;
    };

    const OpenCandidate cand = opened.cand;
    const jet::Error error = opened.error;
    // What stands beside the file (a link or folder at its journal, a journal that could not be
    // judged, undone or moved aside, another save holding it all the wait), a file that is
    // damaged or could not be read: said, naming the path.
    const auto tellFailure = [&] {
        QString words = dataFileReadFailureText(error, path);
        // Every password was tried, and none fits: the file is said to be unreadable.
        if (words.isEmpty() && error.kind == jet::ErrorKind::BadPassword)
            words = unreadableDataFileText(path);
        if (words.isEmpty())
            return;
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = words;
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
    };
    if (!db) {
        tellFailure();
        return failureEnd();
    }
    config.Opened_Logger_Type = cand.loggerType;
    if (!rs || !opened.positioned) {
        tellFailure();
        return failureEnd();
    }
    const int t = Logger_Collection().count();
    if (t > 255)
        return failureEnd();
    LoadFindings context;
    LoadOutcome outcome;
    try {
        outcome = loadDownloadRow(*rs, cand, t, record, context);
    } catch (const LoadError& e) {
        config.Opened_File_Path.clear();
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = Language_Text_Or("LOGGER_FILE", "NOT_READ", "Error Reading selected file")
                 + QStringLiteral("\r\n\r\n%1 - %2").arg(e.description).arg(e.number);
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        Logger_Collection().clear();
        return failureEnd();
    }
    if (outcome == LoadOutcome::TooFewReadings) {
        Write_Log(QStringLiteral("Too few readings to open, Filename = %1").arg(path));
        // A download an earlier release kept with fewer readings than a graph takes: said,
        // not passed over in silence.
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = Language_Text_Or("FILE_OPEN", "TOO_FEW_READINGS",
                                    "This download holds fewer than two readings, so it cannot be shown as a graph.")
                 + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
        box.icon = PromptIcon::Information;
        prompts().message(box);
    }
    if (outcome != LoadOutcome::Loaded)
        return failureEnd();

    rs.reset();
    config.Opened_File_Path = path;
    annotations::Read_Comment_Table(t, db.get());
    if (cand.lineTable)
        annotations::Read_HorzLine_Table(t, db.get());
    db.reset();
    config.Database_Busy = false;
    writable.end();
    if (context.dewPoint.finding == DewPointFinding::StoredInFahrenheit) {
        // Mended in what is shown, not in the file: an open changes no stored download.
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = Language_Text_Or("FILE_OPEN", "DEW_POINT_STORED_IN_F",
                                    "The dew point of this download was stored in degrees F by an earlier release, "
                                    "which read it while degrees F were shown. It is shown worked out again from the "
                                    "download's temperature and humidity; the file is left as it is:")
                 + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
        box.icon = PromptIcon::Information;
        prompts().message(box);
    }
    if (!context.electricalInputs.empty()) {
        // Nothing stored says whether the download was saved so: said, with how to read it back.
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = electricalInputsStoredText(context.electricalInputs) + QStringLiteral("\n\n")
                 + QDir::toNativeSeparators(path);
        box.icon = PromptIcon::Information;
        prompts().message(box);
    }
    return true;
}

} // namespace kalvix::multichannel
