// The Mk3 tag's answers on the serial line, read by the program's driver and the read that
// builds a data set from them. The fuzz bytes are the tag: each request the program sends is
// answered by the next piece of the input (a mode byte, a length byte, then that many bytes):
// mode bit 0 sends the bytes as they are, otherwise they become a well-formed answer to the
// request (a code byte, then the data), so the read gets past the frame checks to the records.
// Whatever the tag says, the read ends, the port is closed, and a data set it builds holds what
// a tag can hold.
#include "fuzz_support.h"

#include "datafiles/model/logger_collection.h"
#include "platform/mk3tag/mk3_frames.h"
#include "platform/mk3tag/serial_mk3_tag.h"
#include "platform/serialport/pipe_port.h"
#include "tagloggers/mk3/mk3_read.h"

#include <QList>

using namespace kalvix;

namespace {

// Virtual time that moves the pipe's bytes on every wait, as the event loop would.
class PipeClock final : public Clock {
public:
    explicit PipeClock(PipePortPair& pipe) : m_pipe(pipe) {}
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)).addMSecs(m_elapsed); }
    qint64 elapsedMs() const override { return m_elapsed; }
    void sleepMs(int ms) override
    {
        m_pipe.deliverPending();
        m_elapsed += ms > 0 ? ms : 0;
    }

private:
    PipePortPair& m_pipe;
    qint64 m_elapsed = 0;
};

// A port handle on the pipe's host end.
class HostPort final : public BytePort {
public:
    explicit HostPort(BytePort& port) : m_port(port) {}
    QString portName() const override { return m_port.portName(); }
    bool open() override { return m_port.open(); }
    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }
    qint64 write(const QByteArray& bytes) override { return m_port.write(bytes); }
    QByteArray readAll() override { return m_port.readAll(); }
    void discardInput() override { m_port.discardInput(); }
    bool setRequestToSend(bool high) override { return m_port.setRequestToSend(high); }
    bool setDataTerminalReady(bool high) override { return m_port.setDataTerminalReady(high); }
    QString errorString() const override { return m_port.errorString(); }

private:
    BytePort& m_port;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool download = in.byte() & 1;
    struct Piece {
        bool raw;
        QByteArray bytes;
    };
    QList<Piece> pieces;
    while (in.left() > 0) {
        const bool raw = in.byte() & 1;
        pieces.append({raw, in.bytes(in.byte())});
    }

    PipePortPair pipe(QStringLiteral("pipe:fuzz-mk3"));
    PipeClock clock(pipe);
    Clock* previous = &appClock();
    setAppClock(&clock);
    QObject::connect(&pipe.device(), &BytePort::readyRead, [&] {
        QByteArray inbox = pipe.device().readAll();
        mk3tag::Frame request;
        while (mk3tag::takeFrame(inbox, mk3tag::kRequestLead, request) != mk3tag::TakeStatus::Incomplete) {
            if (pieces.isEmpty())
                return;   // the tag has gone quiet
            const Piece p = pieces.takeFirst();
            if (p.raw)
                pipe.device().write(p.bytes);
            else
                pipe.device().write(mk3tag::encodeAnswer(request.command, p.bytes.isEmpty() ? 0 : quint8(p.bytes[0]),
                                                         p.bytes.mid(1)));
        }
    });

    {
        mk3tag::SerialMk3Tag tag([&pipe](const QString&) { return std::make_unique<HostPort>(pipe.host()); });
        tag.setAnswerTimeoutMs(200);
        mk3::Mk3Reader reader(tag, mk3::Mk3ReadContext{pipe.host().portName(), QStringLiteral("Fuzz")});
        const qint64 start = appClock().elapsedMs();
        const bool ok = reader.read(download);
        // Three attempts, each a bounded number of calls within their time-outs.
        KALVIX_FUZZ_CHECK(appClock().elapsedMs() - start < 3 * (2000 + 40 * 400 + 50 * 3000 + 2000));
        KALVIX_FUZZ_CHECK(!tag.portOpen());
        if (ok) {
            const QM46xMk3TagClass& ds = reader.dataSet();
            KALVIX_FUZZ_CHECK(ds.logger_type == 20 || ds.logger_type == 21);
            KALVIX_FUZZ_CHECK(ds.Log_Params && ds.Log_Params->Memory_Size_In_Readings <= mk3tag::kMaxLogSize);
            KALVIX_FUZZ_CHECK(ds.Log_Params->Readings >= 0 && ds.Log_Params->Readings <= mk3tag::kMaxLogSize);
            if (reader.trace()) {
                KALVIX_FUZZ_CHECK(reader.trace()->XData.size() == ds.Log_Params->Readings);
                KALVIX_FUZZ_CHECK(reader.trace()->y(1).size() == ds.Log_Params->Readings);
            }
        } else {
            KALVIX_FUZZ_CHECK(!reader.errorText().isEmpty());
        }
    }
    setAppClock(previous == &clock ? nullptr : previous);
    QCoreApplication::processEvents();
    return 0;
}
