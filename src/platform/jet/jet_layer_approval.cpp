// The journal judged to be rolled back: the engine plays back the bytes judged, a private copy,
// and nothing else, whatever stands at the journal's path meanwhile.
#include "platform/jet/jet_file_layer_parts.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet::detail {

namespace layer {

namespace {

std::mutex& approvalMutex()
{
    static std::mutex m;
    return m;
}
// The journals approved, each with a descriptor of the bytes judged. Several opens may approve
// the same journal at once (threads opening one file).
struct Approval {
    FileId journal;    // the file that stood at the journal's path when it was judged
    FileId database;   // the database file it belongs to
    int copyFd;
    qint64 extent;     // the bytes judged
    std::optional<FileId> marker;   // the marker judged with it, the only one its playback's end removes
    bool given;        // the engine opened it
    bool ended;        // ... and removed it at the end of its playback
    JudgedJournalFate fate;
};
std::vector<Approval>& approvals()
{
    static std::vector<Approval> a;
    return a;
}

// The approval of a journal of the database file (found by databaseFileOf) whose playback has
// not ended.
std::vector<Approval>::iterator pendingFor(const std::optional<FileId>& database)
{
    auto& a = approvals();
    if (!database)
        return a.end();
    return std::find_if(a.begin(), a.end(), [&](const Approval& x) { return x.database == *database && !x.ended; });
}

std::vector<Approval>::iterator approvalOf(const struct stat& st)
{
    auto& a = approvals();
    return std::find_if(a.begin(), a.end(), [&](const Approval& x) { return x.journal == FileId::of(st); });
}

} // namespace

// The database file the engine names path: the one this thread holds under that name, else the one
// a connection of this process opened under it; never what a link at the name leads to, nor what
// another process put there since.
std::optional<FileId> databaseFileOf(const std::string& path)
{
    if (FileId held {}; heldIdentity(path, held))
        return held;
    {
        std::lock_guard<std::mutex> guard(openMutex());
        auto [from, to] = openDatabases().equal_range(path);
        for (auto it = from; it != to; ++it)
            if (it->second->ownFd >= 0)
                return it->second->file;
    }
    return fileIdentity::idAt(path.c_str());
}

namespace {

} // namespace

int approvedCopyFor(const std::string& databasePath)
{
    const std::optional<FileId> database = databaseFileOf(databasePath);
    std::lock_guard<std::mutex> guard(approvalMutex());
    const auto it = pendingFor(database);
    if (it == approvals().end())
        return -1;
    const int fd = ::fcntl(it->copyFd, F_DUPFD_CLOEXEC, 0);
    it->given = it->given || fd >= 0;
    return fd;
}

bool approvedJournalPending(const std::string& databasePath)
{
    const std::optional<FileId> database = databaseFileOf(databasePath);
    std::lock_guard<std::mutex> guard(approvalMutex());
    return pendingFor(database) != approvals().end();
}

bool endApprovedPlayback(const std::string& databasePath, const struct stat& standing, bool& removeStanding,
                         std::optional<FileId>& marker)
{
    const std::optional<FileId> database = databaseFileOf(databasePath);
    std::lock_guard<std::mutex> guard(approvalMutex());
    const auto it = pendingFor(database);
    if (it == approvals().end() || !it->given)
        return false;
    it->ended = true;
    marker = it->marker;
    removeStanding = standing.st_ino != 0 && it->journal == FileId::of(standing);
    if (standing.st_ino == 0)
        it->fate = JudgedJournalFate::Removed;
    else if (!removeStanding)
        it->fate = JudgedJournalFate::Replaced;
    else if (standing.st_size < it->extent)
        it->fate = JudgedJournalFate::CutOff;
    return true;
}

} // namespace layer

void approveJournal(const QString& databaseFile, const struct stat& st, int copyFd, const std::optional<struct stat>& marker)
{
    // The file held, whose judgement this is; never a later look at its name.
    struct stat database {};
    struct stat copy {};
    if (!heldDatabaseStat(databaseFile, database) || ::fstat(copyFd, &copy) != 0)
        return;
    const int own = ::fcntl(copyFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return;
    std::lock_guard<std::mutex> guard(layer::approvalMutex());
    std::optional<layer::FileId> judgedMarker;
    if (marker)
        judgedMarker = layer::FileId::of(*marker);
    layer::approvals().push_back({layer::FileId::of(st), layer::FileId::of(database), own, qint64(copy.st_size), judgedMarker,
                                  false, false, JudgedJournalFate::Standing});
}

Withdrawal withdrawJournal(const struct stat& st)
{
    std::lock_guard<std::mutex> guard(layer::approvalMutex());
    const auto it = layer::approvalOf(st);
    if (it == layer::approvals().end())
        return {};
    const Withdrawal w{it->ended, it->fate};
    ::close(it->copyFd);
    layer::approvals().erase(it);
    return w;
}

} // namespace kalvix::jet::detail
