#include "platform/secrets/file_secret_store.h"

#include "platform/paths.h"
#include "platform/system_error_text.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::secrets {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

QString systemError(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), systemErrorText(code));
}

// The file's first line. A file that does not start with it is damaged as a whole: its lines
// cannot be trusted to be entries of this store, whatever they look like.
const QByteArray kHeader = QByteArrayLiteral("#kalvix-secrets 2");
// A store of a few pass-codes is a few hundred bytes; anything near this is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// The check of an entry: its name, value and the value's length, so a cut, a changed byte or
// a changed name all show.
QByteArray entryCheck(const QByteArray& name, const QByteArray& value, const QByteArray& length)
{
    return QCryptographicHash::hash(name + '\t' + value + '\t' + length, QCryptographicHash::Sha256).toHex().left(16);
}

struct Entries {
    QList<QPair<QByteArray, QByteArray>> items;   // name, Base64 value, in file order
    int damaged = 0;                              // lines that failed their check

    int indexOf(const QByteArray& name) const
    {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].first == name)
                return i;
        return -1;
    }
};

// After the header, one line per entry: "name<TAB>value<TAB>length<TAB>check". A line that
// fails its check is damage, and so is every line of a file whose header is missing or
// changed: a cut line without its check may still look like a whole value.
void parse(const QByteArray& bytes, Entries& out)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.first() != kHeader) {
        out.damaged = qMax<qsizetype>(1, lines.size());
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 4 && !f[0].isEmpty()) {
            bool ok = false;
            const qlonglong length = f[2].toLongLong(&ok);
            const auto decoded = QByteArray::fromBase64Encoding(f[1], QByteArray::AbortOnBase64DecodingErrors);
            if (ok && decoded && decoded.decoded.size() == length && f[3] == entryCheck(f[0], f[1], f[2])) {
                out.items.append({f[0], f[1]});
                continue;
            }
        }
        ++out.damaged;
    }
}

// Reads the whole file; a missing file is an empty store, an empty one is damaged (the writer
// always puts the header in). Damaged lines are counted: a name
// that is not found while one is damaged may be the damaged one. They are dropped when the
// file is next written, so a damaged line does not block the good ones for ever.
// The file is opened without following a link and without waiting (a FIFO put in its place
// must not hold the program), and read only when it is a regular file of the user's.
SecretResult load(const QString& path, Entries& out)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return {SecretStatus::Ok, {}, {}};
        return {SecretStatus::Failed, {}, systemError("cannot open the secrets file", errno)};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file is not a regular file")};
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file belongs to another user")};
    }
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file is too large to be a secrets file")};
    }
    // Someone widened the permissions: close them again before anything is read.
    if ((st.st_mode & 0777) != kOwnerOnly)
        ::fchmod(fd, kOwnerOnly);
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return {SecretStatus::Failed, {}, systemError("cannot read the secrets file", e)};
        }
        if (n == 0)
            break;
        bytes.append(buf, n);
        if (bytes.size() > kMaxFileBytes) {
            ::close(fd);
            return {SecretStatus::Failed, {}, QStringLiteral("the secrets file is too large to be a secrets file")};
        }
    }
    ::close(fd);
    parse(bytes, out);
    return {SecretStatus::Ok, {}, {}};
}

SecretResult save(const QString& path, const Entries& entries)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return {SecretStatus::Failed, {}, QStringLiteral("cannot create the folder of the secrets file")};

    QByteArray bytes = kHeader + '\n';
    for (const auto& [name, value] : entries.items) {
        const auto decoded = QByteArray::fromBase64Encoding(value);
        const QByteArray length = QByteArray::number(decoded.decoded.size());
        bytes += name + '\t' + value + '\t' + length + '\t' + entryCheck(name, value, length) + '\n';
    }

    // mkstemp creates the file with mode 0600, so the secrets are never readable by others.
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return {SecretStatus::Failed, {}, systemError("cannot create a temporary secrets file", errno)};
    ::fchmod(fd, kOwnerOnly);
    const auto fail = [&](const char* what) {
        const int e = errno;
        ::close(fd);
        ::unlink(tmp.constData());
        return SecretResult{SecretStatus::Failed, {}, systemError(what, e)};
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot write the secrets file");
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail("cannot write the secrets file");
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        return {SecretStatus::Failed, {}, systemError("cannot write the secrets file", e)};
    }
    if (::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        return {SecretStatus::Failed, {}, systemError("cannot replace the secrets file", e)};
    }
    // The rename itself must reach the disk too.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {SecretStatus::Ok, {}, {}};
}

} // namespace

FileSecretStore::FileSecretStore(std::function<QString()> path) : m_path(std::move(path)) {}

QString FileSecretStore::defaultPath() { return paths::dataRoot() + QStringLiteral("/Config/Kalvix4.secrets"); }

SecretResult FileSecretStore::read(const QString& key)
{
    Entries entries;
    SecretResult r = load(m_path(), entries);
    if (!r.ok())
        return r;
    const int i = entries.indexOf(key.toUtf8());
    if (i < 0 && entries.damaged > 0)
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file holds a damaged entry")};
    if (i < 0)
        return {SecretStatus::NotFound, {}, {}};
    const auto decoded = QByteArray::fromBase64Encoding(entries.items[i].second, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {SecretStatus::Failed, {}, QStringLiteral("the secrets file holds a damaged entry")};
    return {SecretStatus::Ok, QString::fromUtf8(*decoded), {}};
}

SecretResult FileSecretStore::write(const QString& key, const QString& value)
{
    if (key.isEmpty() || key.contains(QLatin1Char('\t')) || key.contains(QLatin1Char('\n')))
        return {SecretStatus::Failed, {}, QStringLiteral("not a usable secret name")};
    const QString path = m_path();
    Entries entries;
    if (SecretResult r = load(path, entries); !r.ok())
        return r;
    const QByteArray name = key.toUtf8();
    const QByteArray encoded = value.toUtf8().toBase64();
    if (const int i = entries.indexOf(name); i >= 0)
        entries.items[i].second = encoded;
    else
        entries.items.append({name, encoded});
    return save(path, entries);
}

SecretResult FileSecretStore::remove(const QString& key)
{
    const QString path = m_path();
    Entries entries;
    if (SecretResult r = load(path, entries); !r.ok())
        return r;
    const int i = entries.indexOf(key.toUtf8());
    if (i < 0)
        return {SecretStatus::Ok, {}, {}};
    entries.items.removeAt(i);
    return save(path, entries);
}

} // namespace kalvix::secrets
