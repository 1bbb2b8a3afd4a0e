// The journal judged to be rolled back: the engine plays back the bytes judged, a private copy,
// and nothing else, whatever stands at the journal's path meanwhile.
#include "platform/jet/jet_file_layer_parts.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvix::jet::detail {

namespace layer {

namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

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
    bool given;        // the engine opened it
    bool ended;        // ... and removed it at the end of its playback
    JudgedJournalFate fate;
};
std::vector<Approval>& approvals()
{
    static std::vector<Approval> a;
    return a;
}

// The approval of a journal of the database at path (whatever name it is given: the file itself)
// whose playback has not ended.
std::vector<Approval>::iterator pendingFor(const std::string& databasePath)
{
    auto& a = approvals();
    struct stat st {};
    // The file itself, never what a link at its name leads to.
    if (a.empty() || ::lstat(databasePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return a.end();
    const FileId database{st.st_dev, st.st_ino};
    return std::find_if(a.begin(), a.end(), [&](const Approval& x) { return x.database == database && !x.ended; });
}

std::vector<Approval>::iterator approvalOf(const struct stat& st)
{
    auto& a = approvals();
    return std::find_if(a.begin(), a.end(), [&](const Approval& x) { return x.journal == FileId{st.st_dev, st.st_ino}; });
}

} // namespace

int approvedCopyFor(const std::string& databasePath)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    const auto it = pendingFor(databasePath);
    if (it == approvals().end())
        return -1;
    const int fd = ::fcntl(it->copyFd, F_DUPFD_CLOEXEC, 0);
    it->given = it->given || fd >= 0;
    return fd;
}

bool approvedJournalPending(const std::string& databasePath)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    return pendingFor(databasePath) != approvals().end();
}

bool endApprovedPlayback(const std::string& databasePath, const struct stat& standing, bool& removeStanding)
{
    std::lock_guard<std::mutex> guard(approvalMutex());
    const auto it = pendingFor(databasePath);
    if (it == approvals().end() || !it->given)
        return false;
    it->ended = true;
    removeStanding = standing.st_ino != 0 && it->journal == FileId{standing.st_dev, standing.st_ino};
    if (standing.st_ino == 0)
        it->fate = JudgedJournalFate::Removed;
    else if (!removeStanding)
        it->fate = JudgedJournalFate::Replaced;
    else if (standing.st_size < it->extent)
        it->fate = JudgedJournalFate::CutOff;
    return true;
}

} // namespace layer

void approveJournal(const QString& databaseFile, const struct stat& st, int copyFd)
{
    struct stat database {};
    struct stat copy {};
    if (::lstat(QFile::encodeName(databaseFile).constData(), &database) != 0 || !S_ISREG(database.st_mode)
        || ::fstat(copyFd, &copy) != 0)
        return;
    const int own = ::fcntl(copyFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return;
    std::lock_guard<std::mutex> guard(layer::approvalMutex());
    layer::approvals().push_back({layer::FileId{st.st_dev, st.st_ino}, layer::FileId{database.st_dev, database.st_ino}, own,
                                  qint64(copy.st_size), false, false, JudgedJournalFate::Standing});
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
