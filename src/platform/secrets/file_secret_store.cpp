#include "platform/secrets/file_secret_store.h"

#include "platform/paths.h"

#include <QByteArray>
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
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)));
}

struct Entries {
    QList<QPair<QByteArray, QByteArray>> items;   // name, Base64 value, in file order

    int indexOf(const QByteArray& name) const
    {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].first == name)
                return i;
        return -1;
    }
};

// Reads the whole file; a missing file is an empty store. Lines that are not "name<TAB>value"
// are dropped when the file is next written: a damaged line must not block the good ones.
SecretResult load(const QString& path, Entries& out)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
    }
    ::close(fd);
    for (const QByteArray& line : bytes.split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        out.items.append({line.left(tab), line.mid(tab + 1).trimmed()});
    }
    return {SecretStatus::Ok, {}, {}};
}

SecretResult save(const QString& path, const Entries& entries)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return {SecretStatus::Failed, {}, QStringLiteral("cannot create the folder of the secrets file")};

    QByteArray bytes;
    for (const auto& [name, value] : entries.items)
        bytes += name + '\t' + value + '\n';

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
