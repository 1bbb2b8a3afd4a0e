#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// A client of owserver, OWFS's network server of 1-Wire adapters. owserver may run on another
// host, so every answer is outside input: each one is bounded in size before anything is kept,
// each call ends by one deadline that no keep-alive frame or slow trickle extends, and numbers
// are taken only when they are finite and in range.
//
// The wire format: every message, both ways, is a header of six big-endian 32-bit fields
// (version, payload length, message type or return value, flags, data size, data offset)
// followed by the payload. A request's payload is the path, NUL-terminated, then (for a
// write) the data. owserver sends keep-alive frames (payload length -1) while it works on an
// answer; a directory listing comes as one frame per entry, ended by an empty frame.
namespace kalvix::onewire {

enum class OwserverMessage : qint32 { Read = 2, Write = 3, Dir = 4, Presence = 6, DirAll = 7 };

inline constexpr int kOwserverHeaderSize = 24;

struct OwserverHeader {
    qint32 version = 0;
    qint32 payload = 0;
    qint32 typeOrReturn = 0;
    qint32 flags = 0;
    qint32 size = 0;
    qint32 offset = 0;
};

struct OwserverLimits {
    qint32 maxAnswer = 256 * 1024;   // bytes of one frame's payload
    int maxEntries = 4096;           // entries of one directory listing
    int maxKeepAlives = 100000;      // keep-alive frames of one call (the deadline ends it sooner)
};

QByteArray encodeOwserverHeader(const OwserverHeader& header);
OwserverHeader decodeOwserverHeader(const char* bytes);   // kOwserverHeaderSize bytes

// The request bytes of one message.
QByteArray owserverRequest(OwserverMessage type, const QString& path, const QByteArray& data = {},
                           qint32 expectedSize = 0);

// Takes one answer apart as its bytes arrive; the network code and the fuzz target share it.
// wanted() says how many bytes it takes next (never more than one header or one bounded
// payload), so nothing beyond the limits is ever read or kept.
class OwserverAnswerDecoder {
public:
    OwserverAnswerDecoder(OwserverMessage type, OwserverLimits limits = {});

    // Bytes to read next; 0 once the answer is complete or failed.
    qsizetype wanted() const;
    // Takes at most wanted() bytes.
    void feed(const char* data, qsizetype size);
    bool done() const { return m_done; }

    // Results once done: failed with the reason, or the return value (owserver's negative
    // error numbers are failures too), the value of a read, the entries of a listing.
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    qint32 returnValue() const { return m_return; }
    const QByteArray& value() const { return m_value; }
    const QStringList& entries() const { return m_entries; }

private:
    void frameComplete();
    void fail(const QString& why);
    void addEntries(QByteArrayView text);

    OwserverMessage m_type;
    OwserverLimits m_limits;
    QByteArray m_buffer;
    OwserverHeader m_header;
    bool m_inPayload = false;
    int m_keepAlives = 0;
    bool m_done = false;
    bool m_failed = false;
    QString m_error;
    qint32 m_return = 0;
    QByteArray m_value;
    QStringList m_entries;
    qsizetype m_entryBytes = 0;
};

// A number owserver gave as text ("  21.5", "1"): nullopt with the reason in *why when it is
// no number, not finite, or outside [minimum, maximum].
std::optional<double> owserverNumber(QByteArrayView text, double minimum, double maximum, QString* why = nullptr);

class OwserverClient {
public:
    // address: "host:port", "host" or ":port"; "" is localhost:4304.
    explicit OwserverClient(QString address = {}, std::chrono::milliseconds deadline = std::chrono::seconds(15),
                            OwserverLimits limits = {});

    QString address() const { return m_host + QLatin1Char(':') + QString::number(m_port); }
    std::chrono::milliseconds deadline() const { return m_deadline; }

    // nullopt when the call failed (error() says why).
    std::optional<QByteArray> read(const QString& path);
    bool write(const QString& path, const QByteArray& data);
    std::optional<QStringList> dir(const QString& path);
    std::optional<QStringList> dirAll(const QString& path);
    // nullopt when owserver could not be asked; false when it does not know the path.
    std::optional<bool> present(const QString& path);

    // Why the last call failed ("" when it did not).
    QString error() const { return m_error; }
    // The last call got owserver's whole answer (which may have been one of its errors, e.g. a
    // path it does not know), as against no answer at all.
    bool answered() const { return m_answered; }

private:
    std::optional<OwserverAnswerDecoder> call(OwserverMessage type, const QString& path, const QByteArray& data,
                                              qint32 expectedSize);

    QString m_host;
    quint16 m_port = 4304;
    std::chrono::milliseconds m_deadline;
    OwserverLimits m_limits;
    QString m_error;
    bool m_answered = false;
};

} // namespace kalvix::onewire
