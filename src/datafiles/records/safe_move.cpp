#include "datafiles/records/safe_move.h"

#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "shell/platform_routines.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kalvix::records {

QByteArray File_Content_Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result();
}

namespace {

// Streams source into the open temporary file; false on any short read or write.
bool copyContent(QFile& in, QFile& out)
{
    QByteArray buf;
    buf.resize(1 << 16);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(buf.constData(), n) != n)
            return false;
    }
}

} // namespace

std::unique_ptr<jet::FileLock> Lock_For_Move(const QString& dataFile, bool& busy)
{
    busy = false;
    // Without a lock file no save has ever run on the file, so none runs now.
    if (jet::sidePathAt(jet::lockPathOf(dataFile)) != jet::SidePath::File)
        return nullptr;
    jet::Error error;
    auto lock = jet::FileLock::acquire(dataFile, 0, error);
    busy = !lock && error.kind == jet::ErrorKind::FileInUse;
    return lock;
}

SafeMoveResult Safe_Move_File(const QString& source, const QString& target, bool readOnlyTarget)
{
    SafeMoveResult r;
    bool busy = false;
    const auto lock = Lock_For_Move(source, busy);
    if (busy) {
        r.error = QStringLiteral("Could not use '%1'; file already in use.").arg(source);
        return r;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        r.error = in.errorString();
        return r;
    }
    const QString temp = target + QStringLiteral(".partial");
    QFile::remove(temp);
    {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            r.error = out.errorString();
            return r;
        }
        // The copy must be on the disk before the original can go.
        const bool copied = copyContent(in, out) && out.flush() && ::fsync(out.handle()) == 0;
        QString err = out.errorString();
        out.close();
        if (!copied || out.error() != QFileDevice::NoError) {
            QFile::remove(temp);
            r.error = err.isEmpty() ? QStringLiteral("The copy could not be written.") : err;
            return r;
        }
    }
    in.close();
    const QByteArray sourceHash = File_Content_Hash(source);
    if (QFileInfo(temp).size() != QFileInfo(source).size() || sourceHash.isEmpty()
        || File_Content_Hash(temp) != sourceHash) {
        QFile::remove(temp);
        r.error = QStringLiteral("The copy does not match the original.");
        return r;
    }
    if (QFileInfo::exists(target)) {
        Set_File_Writable(target);
        if (!QFile::remove(target)) {
            QFile::remove(temp);
            r.error = QStringLiteral("The existing file could not be replaced.");
            return r;
        }
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        r.error = QStringLiteral("The copy could not be renamed.");
        return r;
    }
    r.copied = true;
    if (readOnlyTarget)
        Set_File_Read_Only(target);
    Set_File_Writable(source);
    r.sourceRemoved = QFile::remove(source);
    if (!r.sourceRemoved)
        r.error = QStringLiteral("The original could not be removed.");
    return r;
}

} // namespace kalvix::records
