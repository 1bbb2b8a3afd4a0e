// An encrypted database file of typed tables: opening, schema, transactions and write checks.
#pragma once

#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_recordset.h"
#include "platform/jet/jet_schema.h"
#include "platform/jet/jet_types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sys/stat.h>

struct sqlite3;
struct sqlite3_stmt;

namespace kalvix::jet::detail {
class HeldDatabase;
}

// A password-protected database file with typed tables, a unique primary index per table,
// and recordsets walked in table order. The container is an encrypted SQLite file; the layer
// enforces the field types' ranges itself and keeps every value out of the SQL text.
//
// Telling outcomes apart when a file is opened:
//  - no such file                                  -> FileNotFound (3024)
//  - a link, folder, FIFO, device or socket at the name -> NotAFile (never Damaged: no
//    data file stands there to be set aside)
//  - the system offers no path to a descriptor (no /proc) -> NoDescriptorPaths
//  - a file that cannot be an encrypted database of this layer: empty, shorter than one
//    page, not a whole number of pages (with no rollback journal beside it to explain it),
//    or a plain unencrypted database                -> Damaged (3343)
//  - the first page does not authenticate with the key -> BadPassword (3031). A file whose
//    first page is damaged looks the same to the cipher; readers that try every password
//    they know and fit none report the file as unreadable.
//  - the key fits but the layer's own tables are missing -> Damaged
namespace kalvix::jet {

// Cipher settings, fixed explicitly on every connection so that files stay readable whatever
// defaults a later cipher library has.
inline constexpr int kCipherPageSize = 4096;
inline constexpr int kCipherKdfIterations = 64000;

enum class OpenMode { ReadOnly, ReadWrite };

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new database file. Never replaces a file: an existing path gives
    // AlreadyExists. On failure nothing is left behind. localeText is stored with the file.
    // made, when given, receives the identity of the file made.
    static std::unique_ptr<Database> create(const QString& path, const QString& localeText,
                                            const QString& password, Error& error, struct stat* made = nullptr);
    // Beside a journal made by a user who could not have written the file (it decides nothing,
    // see jet_journal.h), a ReadOnly open looks at the file as it lies, as openAsItLies does, and
    // a ReadWrite open fails (JournalForeign). A journal put at the journal's name while another
    // was played back is judged in turn.
    // judged, where given, receives what the file held by the open showed (the file judged, or
    // found damaged), whatever the outcome; st_ino 0 where no regular file could be held.
    static std::unique_ptr<Database> open(const QString& path, const QString& password, OpenMode mode,
                                          Error& error, struct stat* judged = nullptr);
    // The file as it lies, read-only: the engine is shown no journal beside it.
    static std::unique_ptr<Database> openAsItLies(const QString& path, const QString& password, Error& error);

    QString path() const { return m_path; }
    QString localeText() const;
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Opened ReadOnly (or as it lies): nothing can be written through it.
    bool isReadOnly() const { return m_readOnly; }

    bool createTable(const TableDef& table);
    bool hasTable(const QString& name) const;
    QStringList tableNames() const;
    // The table's fields in creation order; empty when there is no such table.
    QList<FieldDef> fields(const QString& table) const;
    qint64 recordCount(const QString& table);

    // A recordset over the whole table, in table order (the primary index's order, else the
    // order rows were added). nullptr with lastError() when the table does not exist.
    std::unique_ptr<Recordset> openTable(const QString& table);

    // A full structural check of the file: true when sound.
    bool integrityCheck() { return checkStructure() == Soundness::Sound; }
    // The same, telling damage (pages the engine finds malformed, not a database) from a check
    // that could not be made (an I/O error, a busy file, a lack of memory: lastError()).
    Soundness checkStructure();
    // The same check of the file at path as it lies, with its raw key, for the judgement of a
    // journal beside it: the engine is shown no journal (none is read or played back), and the
    // check gives up once checkTimeBoundMs() of the file's size have passed (Unknown, as for a
    // read error; checkedAsItLies tells that apart). checkAsItLies hands it to the judgement.
    static Soundness soundWithoutJournal(const QString& path, const QByteArray& rawKey);
    static FileCheck checkedAsItLies(const QString& path, const QByteArray& rawKey);
    static CheckAsItLies checkAsItLies(const QString& path);
    // A minute, and a second more for every MiB of the file: a network share answering a page
    // read in a millisecond checks a file of some hundreds of MiB in a few minutes.
    static qint64 checkTimeBoundMs(qint64 fileSize);

    // Runs fn inside one transaction: committed when fn returns true, rolled back otherwise.
    template <typename Fn>
    bool transaction(Fn fn)
    {
        if (!begin())
            return false;
        if (!fn()) {
            rollback();
            return false;
        }
        return commit();
    }
    // Transactions nest: a begin() inside an open transaction starts a savepoint, whose commit()
    // keeps its changes for the outer transaction to commit and whose rollback() undoes only
    // them. So a caller can wrap its own edit, which commits as a whole, in one transaction of
    // its own and check the result before anything reaches the file.
    bool begin();
    // One read lock from the first read until commit(), rollback() or close(): a reader that
    // runs many statements has the file's change counter checked (and page 1 decrypted) once,
    // and keeps its page cache, instead of doing both again at every statement.
    bool beginRead();
    bool commit();
    // After a commit() that returned true: the folder's flush after the journal's removal
    // failed, so the committed transaction may not survive a power cut.
    bool commitFolderFlushFailed() const { return m_folderFlushFailed; }
    void rollback();

    // For a scratch copy that is itself never kept (only a compacted copy of it is): commits
    // stop waiting for the disk, and freed pages are no longer overwritten, since they never
    // reach the compacted copy. A killed process still leaves every transaction whole or absent.
    bool useAsScratch();

    // For a file that is changed where it lies: every commit waits until the rollback journal,
    // the file and the folder (the journal's creation and removal) are on the disk, so a crash
    // leaves each transaction whole or absent, and a committed one stays.
    bool makeCommitsDurable();

    // What the connection's own descriptor of its file shows now: the file it reads and writes,
    // whatever stands at its name. False where that cannot be told.
    bool heldFile(struct stat& st) const;
    // The file's name still leads to the file this connection reads and writes (asked of the
    // file layer, as the engine asks before each write transaction): a save asks again right
    // before its commit, and once it is done.
    bool stillNamed() const;

    // True while a transaction (begin() or beginRead()) is open on this connection.
    bool inTransaction() const;

    // Pages of the file, and how many of them are free (left by deleted or shrunk rows).
    qint64 pageCount();
    qint64 freePageCount();

    // Keeping track of what this connection writes inside the outermost transaction that
    // begins next, so that verifyWrites() can read it back before the commit.
    void trackWrites(bool on);
    // Every row added or changed since tracking began holds exactly the values written to it
    // (compared by the engine, which reads and authenticates each of its pages, long texts
    // included), every deleted row is gone, and each table written to is whole: its b-tree
    // walked page by page gives as many rows as its primary index. Costs what was written and
    // the touched tables' row pages, not the file. False with lastError() otherwise.
    bool verifyWrites();

    // Changes with every write and rollback through this connection: values read before are
    // stale then.
    quint64 changeStamp() const;

    const Error& lastError() const { return m_error; }

    // For the layer's own use (recordsets, compaction).
    sqlite3* handle() const { return m_db; }
    void setError(const Error& e) { m_error = e; }
    Error errorFromSqlite(int rc, const QString& context) const;

private:
    friend class PasswordTrial;
    Database() = default;
    static std::unique_ptr<Database> openJudged(const detail::HeldDatabase& held, const QString& path, const QString& password,
                                                OpenMode mode, JournalTrial& trial, Error& error, bool& judgeAgain);
    static std::unique_ptr<Database> openAsItLiesHeld(const detail::HeldDatabase& held, const QString& path,
                                                      const QString& password, Error& error);
    bool connect(const QString& password, const char* fileLayer, int& rc, Error& error);
    bool loadSchema();
    bool markTransaction();
    bool exec(const char* sql);
    qint64 pragmaNumber(const QByteArray& sql);
    // Records a row written by a recordset (values: field index -> stored value) or deleted.
    void noteWrite(const TableDef& table, qint64 rowId, const QHash<int, Value>& values);
    void noteDelete(const TableDef& table, qint64 rowId);

    struct WrittenRow {
        TableDef table;
        QHash<int, Value> values;
        bool deleted = false;
    };
    using Writes = QHash<QPair<QString, qint64>, WrittenRow>;

    sqlite3* m_db = nullptr;
    int m_depth = 0;
    bool m_tracking = false;
    Writes m_writes;
    // What was written before each open savepoint, restored when it is rolled back.
    std::vector<Writes> m_savedWrites;
    QString m_path;
    QByteArray m_rawKey;   // the file's key, for the seal of each transaction
    bool m_readOnly = false;
    bool m_folderFlushFailed = false;
    Error m_error;
    quint64 m_rollbacks = 0;
    // Lower-cased table name -> definition.
    QHash<QString, TableDef> m_tables;
    friend class Recordset;
};

// A database file opened with the passwords of a set tried in turn, as a reader that does not know
// which one wrote it opens it: open() with each until one opens it, as Database::open would. The
// file is held once for all of them (so every password is tried on the very same file), its first
// bytes are checked once, and a journal beside it is looked at and read once (JournalTrial): with
// each further password only what needs the key is done again. An open that ends otherwise than for
// a password that does not fit (the file opened, or any other error) lets everything go, as the
// end of the trial does; a later open() begins anew.
class PasswordTrial {
public:
    explicit PasswordTrial(const QString& path);
    ~PasswordTrial();
    PasswordTrial(const PasswordTrial&) = delete;
    PasswordTrial& operator=(const PasswordTrial&) = delete;

    // judged as Database::open's.
    std::unique_ptr<Database> open(const QString& password, OpenMode mode, Error& error,
                                   struct stat* judged = nullptr);
    // Lets go of the file, its lock and what was seen beside it now, as the trial's end does (what
    // was told meanwhile is shown then).
    void end();

private:
    QString m_path;
    // The file's first bytes found fit to be opened with a password, for the file held.
    bool m_checked = false;
    std::unique_ptr<detail::HeldDatabase> m_held;
    // After the file held: what it saw beside the file is let go first.
    JournalTrial m_journal;
};

// The first page of a database file, read once, so that candidate passwords that certainly do
// not fit can be passed over without opening the file: the page carries an authentication code
// made with the file's key, which a wrong key fails. mayFit() errs only towards true: a page it
// cannot judge (a short or unreadable file, a rollback journal beside it) lets every password
// through, and the open itself decides.
class FirstPage {
public:
    explicit FirstPage(const QString& path);
    // The page as read through a descriptor of the very file judged (fewer bytes than a page:
    // none that can be judged).
    static FirstPage ofBytes(const QByteArray& page);
    bool mayFit(const QString& password) const;
    // A whole page was read and can be judged.
    bool judged() const { return !m_page.isEmpty(); }

private:
    FirstPage() = default;
    QByteArray m_page;
};

} // namespace kalvix::jet
