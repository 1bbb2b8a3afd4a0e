// A database file read through the engine's own file layer (see jet_file_layer.h).
#include "platform/jet/jet_file_layer.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace kalvix::jet::detail {

// Opens a file read-only through the engine and borrows the connection's own file object, so size,
// bytes and lock state are read without SQL. If opening fails, m_file is null and the queries
// answer false or -1. Where m_kept is set, repeated reads and size queries are answered from what
// was kept.
EngineFile::EngineFile(const QString& path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, fileLayerName()) == SQLITE_OK
        && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) == SQLITE_OK && m_file && m_file->pMethods)
        return;
    m_file = nullptr;
}

EngineFile::~EngineFile()
{
    // SQLite can hand back a connection even when opening failed, so m_db is tested, not m_file.
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool EngineFile::writerActive() const
{
    int locked = 0;
    return m_file && m_file->pMethods->xCheckReservedLock(m_file, &locked) == SQLITE_OK && locked != 0;
}

qint64 EngineFile::size() const
{
    if (m_kept && m_keptSize >= 0)
        return m_keptSize;
    sqlite3_int64 size = 0;
    const qint64 found = m_file && m_file->pMethods->xFileSize(m_file, &size) == SQLITE_OK ? qint64(size) : -1;
    // A failure keeps -1, which the check above rejects, so the next call asks again.
    if (m_kept)
        m_keptSize = found;
    return found;
}

bool EngineFile::read(qint64 offset, int n, QByteArray& out) const
{
    if (!m_file)
        return false;
    if (const QByteArray* kept = m_kept ? m_kept->find(offset, n) : nullptr) {
        out = *kept;
        return true;
    }
    out = QByteArray(n, '\0');
    const int rc = m_file->pMethods->xRead(m_file, out.data(), n, offset);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = 0;
        if (m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK)
            return false;
        // Reading past the end succeeds with fewer bytes: size 5000, offset 4096 and n 4096 leave
        // 904, and an offset beyond the end leaves none.
        out.truncate(int(std::clamp<sqlite3_int64>(size - offset, 0, n)));
    } else if (rc != SQLITE_OK) {
        return false;
    }
    if (m_kept)
        m_kept->keep(offset, n, out);
    return true;
}

bool readDatabaseStart(const QString& path, int n, QByteArray& bytes, qint64& size)
{
    const EngineFile file(path);
    if (!file.isOpen() || !file.read(0, n, bytes))
        return false;
    size = file.size();
    return size >= 0;
}

} // namespace kalvix::jet::detail
