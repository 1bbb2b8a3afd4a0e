#pragma once

#include "platform/serialport/byte_port.h"

#include <memory>

namespace kalvix {

class PipePort;

// An in-process byte pipe with two ends, for a simulated device living in the same
// program. A write on one end never calls into the other end directly: the bytes wait
// until they are delivered, either from the event loop (a queued call) or by an explicit
// deliverPending(), so neither side is re-entered while it is still handling its own bytes.
class PipePortPair {
public:
    PipePortPair(const QString& hostName = QStringLiteral("pipe:logger"));
    ~PipePortPair();
    PipePortPair(const PipePortPair&) = delete;
    PipePortPair& operator=(const PipePortPair&) = delete;

    // The end the program talks through.
    PipePort& host() { return *m_host; }
    // The end the device model sits on.
    PipePort& device() { return *m_device; }

    // Delivers the bytes waiting at either end (one readyRead per end with input);
    // true when something was delivered.
    bool deliverPending();
    bool hasPending() const;

private:
    std::unique_ptr<PipePort> m_host;
    std::unique_ptr<PipePort> m_device;
};

class PipePort final : public BytePort {
    Q_OBJECT
public:
    QString portName() const override { return m_name; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    qint64 write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override { m_inbox.clear(); m_arrived.clear(); }
    bool setRequestToSend(bool high) override;
    bool setDataTerminalReady(bool high) override;
    QString errorString() const override { return m_error; }

    bool requestToSend() const { return m_rts; }
    bool dataTerminalReady() const { return m_dtr; }
    // What the far end's control lines show (the simulated reader's power).
    bool peerRequestToSend() const;
    bool peerDataTerminalReady() const;
    // Makes open() fail with this text (a port in use); empty clears it.
    void setOpenFailure(const QString& error) { m_openFailure = error; }
    // Makes the control-line calls report failure, as on a pseudo-terminal.
    void setControlLinesSupported(bool supported) { m_linesSupported = supported; }
    // Bytes waiting for delivery to this end.
    bool hasPending() const { return !m_inbox.isEmpty(); }
    // Moves waiting bytes to the readable buffer and signals readyRead; true if any.
    bool deliver();

private:
    friend class PipePortPair;
    PipePort(const QString& name);
    void receive(const QByteArray& bytes);

    QString m_name;
    PipePort* m_peer = nullptr;
    bool m_open = false;
    bool m_rts = false;
    bool m_dtr = false;
    bool m_linesSupported = true;
    bool m_deliveryQueued = false;
    QByteArray m_inbox;      // written by the peer, not yet delivered
    QByteArray m_arrived;    // delivered, readable
    QString m_error;
    QString m_openFailure;
};

} // namespace kalvix
