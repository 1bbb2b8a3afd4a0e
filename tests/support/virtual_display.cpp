#include "support/virtual_display.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvix::test {

namespace {

QString xvfbPath() { return QStandardPaths::findExecutable(QStringLiteral("Xvfb")); }

// The process id an X server wrote into its lock file ("%10d\n"); nullopt when the file is
// missing or holds no number.
std::optional<qint64> lockOwner(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.read(64).trimmed();
    qint64 pid = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), pid);
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return pid;
}

// Whether a server still listens on the display's socket: a socket file nobody listens on
// refuses a connection.
bool someoneListens(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return true;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return true;
    const bool refused = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                         && errno == ECONNREFUSED;
    ::close(s);
    return !refused;
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    const QString xvfb = xvfbPath();
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("no Xvfb here (Debian package xvfb)");
        return;
    }
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1024x768x24")});
    if (!m_server.waitForStarted(60000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    // The number comes once the server listens; a server that ends first says why on stderr.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(60000);
    const QByteArray line = m_server.readLine().trimmed();
    int number = -1;
    const auto [end, error] = std::from_chars(line.constData(), line.constData() + line.size(), number);
    if (line.isEmpty() || error != std::errc() || end != line.constData() + line.size() || number < 0) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        stop();
        return;
    }
    m_number = number;
}

VirtualDisplay::~VirtualDisplay() { stop(); }

bool VirtualDisplay::available() { return !xvfbPath().isEmpty(); }

QString VirtualDisplay::socketPath(int number) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(number); }

QString VirtualDisplay::lockPath(int number) { return QStringLiteral("/tmp/.X%1-lock").arg(number); }

bool VirtualDisplay::stop(int boundMs)
{
    const qint64 pid = m_server.processId();
    bool onTerm = true;
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(boundMs)) {
            onTerm = false;
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }
    const int number = m_number;
    m_number = -1;
    if (number < 0 || pid <= 0)
        return onTerm;
    // A server ended by force leaves its files. Its lock (where it made one: a server given
    // -displayfd makes none) goes while it still names it; its socket while nobody listens on it,
    // so that a server that has since taken the number keeps its own.
    if (lockOwner(lockPath(number)) == pid)
        QFile::remove(lockPath(number));
    if (QFileInfo(socketPath(number)).exists() && !someoneListens(socketPath(number)))
        QFile::remove(socketPath(number));
    return onTerm;
}

} // namespace kalvix::test
