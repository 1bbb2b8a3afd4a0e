/*
 * Keeps process-wide fault settings and answers, at the point where a file operation is about to
 * happen or has just happened, whether it should fail or whether a callback should run. The
 * setters store the state and the functions in detail read it; nothing here touches a file, so a
 * fault takes effect only when the caller acts on the answer. Simple switches are atomics,
 * callbacks sit behind an atomic flag, and faults tied to one path pair an atomic flag with a
 * mutex. Settings outlive the call that made them, so a test has to lift what it set.
 */
#include "platform/jet/jet_faults.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <mutex>

namespace kalvix::jet::faults {

namespace {

std::atomic<qint64> g_budget{-1};
std::atomic<bool> g_folderFlushFails{false};
std::atomic<int> g_renameFlagsRefused{0};
std::atomic<bool> g_hardLinksRefused{false};
std::atomic<int> g_exchangeRefused{0};
std::atomic<int> g_renameSeamChanges{0};
std::atomic<bool> g_memoryCopyRefused{false};
std::atomic<qint64> g_checkTimeBound{-1};

std::atomic<bool> g_hasWriteHook{false};
std::atomic<bool> g_hasJudgedHook{false};
// Being a local static, the hook is built on first use, whatever the order in which static objects
// are initialised. Only the flag beside it is atomic: set a hook while no other thread can be
// calling it.
JournalJudgedHook& judgedHook()
{
    static JournalJudgedHook hook;
    return hook;
}
DatabaseWriteHook& writeHook()
{
    static DatabaseWriteHook hook;
    return hook;
}
std::atomic<bool> g_hasMadeHook{false};
FileMadeHook& madeHook()
{
    static FileMadeHook hook;
    return hook;
}

std::atomic<bool> g_hasMakingHook{false};
JournalMakingHook& makingHook()
{
    static JournalMakingHook hook;
    return hook;
}

std::atomic<bool> g_hasExchangeHook{false};
ExchangeHook& exchangeHook()
{
    static ExchangeHook hook;
    return hook;
}

std::atomic<bool> g_hasNameTakingHook{false};
NameTakingHook& nameTakingHook()
{
    static NameTakingHook hook;
    return hook;
}

std::atomic<bool> g_hasCompactionStepHook{false};
CompactionStepHook& compactionStepHook()
{
    static CompactionStepHook hook;
    return hook;
}

// A fault that strikes the database file at one path, after a number of calls or for a number
// of them.
struct PathFault {
    // Read without the mutex as a quick way out when no fault is set; path and count are read and
    // changed only under it.
    std::atomic<bool> armed{false};
    std::mutex mutex;
    QByteArray path;
    int count = 0;
};
PathFault g_readFault;    // count: reads that still go through
PathFault g_flushFault;   // count: flushes that still fail
PathFault g_openFault;    // count: the errno its opens fail with
PathFault g_lookFault;    // count: the errno its looks fail with

// Replaces whatever was set before, so a fault strikes one path at a time. The path is kept in its
// encoded form to be compared byte for byte.
void arm(PathFault& f, const QString& path, int count, bool on)
{
    std::lock_guard<std::mutex> guard(f.mutex);
    f.path = QFile::encodeName(path);
    f.count = count;
    f.armed = on;
}

} // namespace

void setWriteBudget(qint64 bytes) { g_budget = bytes < 0 ? -1 : bytes; }
qint64 writeBudget() { return g_budget; }
void setFolderFlushFails(bool fails) { g_folderFlushFails = fails; }
bool folderFlushFails() { return g_folderFlushFails; }

void setDatabaseFlushFails(const QString& path, int count)
{
    arm(g_flushFault, path, count, !path.isEmpty() && count > 0);
}

void setDatabaseWriteHook(DatabaseWriteHook hook)
{
    // Lowered first so that calls arriving from here on skip the hook being replaced. It is raised
    // again only for a callable hook, since calling an empty std::function throws.
    g_hasWriteHook = false;
    writeHook() = std::move(hook);
    g_hasWriteHook = bool(writeHook());
}

void setJournalJudgedHook(JournalJudgedHook hook)
{
    g_hasJudgedHook = false;
    judgedHook() = std::move(hook);
    g_hasJudgedHook = bool(judgedHook());
}

void setFileMadeHook(FileMadeHook hook)
{
    g_hasMadeHook = false;
    madeHook() = std::move(hook);
    g_hasMadeHook = bool(madeHook());
}

void setJournalMakingHook(JournalMakingHook hook)
{
    g_hasMakingHook = false;
    makingHook() = std::move(hook);
    g_hasMakingHook = bool(makingHook());
}

void setExchangeHook(ExchangeHook hook)
{
    g_hasExchangeHook = false;
    exchangeHook() = std::move(hook);
    g_hasExchangeHook = bool(exchangeHook());
}

void setNameTakingHook(NameTakingHook hook)
{
    g_hasNameTakingHook = false;
    nameTakingHook() = std::move(hook);
    g_hasNameTakingHook = bool(nameTakingHook());
}

void setSidePathLookFails(const QString& path, int err) { arm(g_lookFault, path, err, !path.isEmpty() && err != 0); }
void setReadFailsFor(const QString& path, int afterReads) { arm(g_readFault, path, afterReads, !path.isEmpty()); }
void setSideFileOpenFails(const QString& path, int err) { arm(g_openFault, path, err, !path.isEmpty() && err != 0); }
void setJournalCopyInMemoryRefused(bool refused) { g_memoryCopyRefused = refused; }
void setCheckTimeBound(qint64 ms) { g_checkTimeBound = ms < 0 ? -1 : ms; }
void setCompactionStepHook(CompactionStepHook hook)
{
    g_hasCompactionStepHook = false;
    compactionStepHook() = std::move(hook);
    g_hasCompactionStepHook = bool(compactionStepHook());
}

void setRenameFlagsRefused(int err)
{
    g_renameFlagsRefused = err;
    // Counted after the new value is stored, and also when the fault is lifted, since either makes
    // earlier findings stale.
    ++g_renameSeamChanges;
}
void setExchangeRefused(int err)
{
    g_exchangeRefused = err;
    ++g_renameSeamChanges;
}
void setHardLinksRefused(bool refused)
{
    g_hardLinksRefused = refused;
    ++g_renameSeamChanges;
}

namespace detail {

int renameFlagsRefused() { return g_renameFlagsRefused; }
int exchangeRefused() { return g_exchangeRefused; }
int renameSeamChanges() { return g_renameSeamChanges; }
void compactionStep(CompactionStep step)
{
    if (g_hasCompactionStepHook)
        compactionStepHook()(step);
}
void exchanging(const QString& name)
{
    if (g_hasExchangeHook)
        exchangeHook()(name);
}
void takingName(const QString& name)
{
    if (g_hasNameTakingHook)
        nameTakingHook()(name);
}
void journalJudged(const QString& journal)
{
    if (g_hasJudgedHook)
        judgedHook()(journal);
}
bool hardLinksRefused() { return g_hardLinksRefused; }
bool journalCopyInMemoryRefused() { return g_memoryCopyRefused; }
// Zero counts as a bound that was set; only a negative value lets the caller's own through.
qint64 checkTimeBound(qint64 bound) { return g_checkTimeBound < 0 ? bound : qint64(g_checkTimeBound); }

void fileMade(const QString& path)
{
    if (g_hasMadeHook)
        madeHook()(path);
}

void journalMaking(const QString& journal)
{
    if (g_hasMakingHook)
        makingHook()(journal);
}

// Here count is an errno and is not used up: the same path keeps failing until the fault is
// lifted.
int errnoFor(PathFault& fault, const QString& path)
{
    if (!fault.armed)
        return 0;
    std::lock_guard<std::mutex> guard(fault.mutex);
    return fault.path == QFile::encodeName(path) ? fault.count : 0;
}

int sideFileOpenFails(const QString& path) { return errnoFor(g_openFault, path); }
int sidePathLookFails(const QString& path) { return errnoFor(g_lookFault, path); }

bool takeWriteBudget(qint64 n)
{
    qint64 left = g_budget.load();
    while (left >= 0) {
        if (left < n) {
            // A refused write empties the budget: with 100 left, a write of 60 leaves 40, one of
            // 50 is refused, and then even one of 10 fails.
            g_budget = 0;
            return false;
        }
        // On failure left is reloaded, so the write is judged again against the current budget; a
        // limit lifted meanwhile ends the loop.
        if (g_budget.compare_exchange_weak(left, left - n))
            return true;
    }
    return true;
}

void databaseWritten(const char* path, qint64 offset)
{
    if (g_hasWriteHook && path)
        writeHook()(QFile::decodeName(path), offset);
}

bool readFails(const char* path)
{
    if (!g_readFault.armed || !path)
        return false;
    std::lock_guard<std::mutex> guard(g_readFault.mutex);
    if (g_readFault.path != path)
        return false;
    // With afterReads at 2, two reads pass and the third and later ones fail. Reads of other paths
    // do not count.
    return g_readFault.count-- <= 0;
}

bool flushFails(const char* path)
{
    if (!g_flushFault.armed || !path)
        return false;
    std::lock_guard<std::mutex> guard(g_flushFault.mutex);
    // The count is checked again because another thread may have used up the last failure while
    // this one waited for the mutex.
    if (g_flushFault.path != path || g_flushFault.count <= 0)
        return false;
    if (--g_flushFault.count == 0)
        g_flushFault.armed = false;
    return true;
}

} // namespace detail

} // namespace kalvix::jet::faults
