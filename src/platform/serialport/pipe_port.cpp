/*
 * Moves bytes between two in-memory ends in two steps. write() puts them in the peer's m_inbox
 * through receive(), and deliver() moves them to m_arrived and emits readyRead, after which
 * readAll() hands them out. The ends point at each other without owning; PipePortPair owns both
 * and cuts the links before either is destroyed.
 */
#include "platform/serialport/pipe_port.h"

#include <QMetaObject>

namespace kalvix {

PipePortPair::PipePortPair(const QString& hostName)
    : m_host(new PipePort(hostName)), m_device(new PipePort(hostName + QStringLiteral("#device")))
{
    m_host->m_peer = m_device.get();
    m_device->m_peer = m_host.get();
    // The device end listens from the start, while the host end loses what the device writes until
    // its own open().
    m_device->m_open = true;
}

PipePortPair::~PipePortPair()
{
    m_host->m_peer = nullptr;
    m_device->m_peer = nullptr;
}

bool PipePortPair::deliverPending()
{
    // Both calls run before the results are joined, since || on the calls would skip the host once
    // the device had input. With the device first, a reply it writes while handling readyRead
    // reaches the host in the same pass.
    const bool a = m_device->deliver();
    const bool b = m_host->deliver();
    return a || b;
}

bool PipePortPair::hasPending() const { return m_host->hasPending() || m_device->hasPending(); }

PipePort::PipePort(const QString& name) : m_name(name) {}

bool PipePort::open()
{
    if (!m_openFailure.isEmpty()) {
        m_error = m_openFailure;
        return false;
    }
    m_open = true;
    m_error.clear();
    return true;
}

void PipePort::close()
{
    m_open = false;
    m_rts = false;
    m_dtr = false;
    m_inbox.clear();
    m_arrived.clear();
}

qint64 PipePort::write(const QByteArray& bytes)
{
    if (!m_open) {
        m_error = QStringLiteral("Port not open");
        return -1;
    }
    // The full size is returned even when the peer is closed and drops the bytes.
    if (m_peer)
        m_peer->receive(bytes);
    return bytes.size();
}

void PipePort::receive(const QByteArray& bytes)
{
    if (!m_open)
        return;     // nobody listens: the bytes are lost, as on a real line
    m_inbox.append(bytes);
    // One queued call serves all writes made before it runs. If deliverPending() empties the inbox
    // first, that call finds nothing and emits no signal.
    if (!m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_deliveryQueued = false;
            deliver();
        }, Qt::QueuedConnection);
    }
}

bool PipePort::deliver()
{
    if (m_inbox.isEmpty())
        return false;
    m_arrived.append(m_inbox);
    // The inbox is emptied before the signal, so bytes written from a slot wait for the next
    // delivery.
    m_inbox.clear();
    emit readyRead();
    return true;
}

QByteArray PipePort::readAll()
{
    QByteArray out;
    out.swap(m_arrived);
    return out;
}

bool PipePort::setRequestToSend(bool high)
{
    if (!m_open || !m_linesSupported)
        return false;
    m_rts = high;
    return true;
}

bool PipePort::setDataTerminalReady(bool high)
{
    if (!m_open || !m_linesSupported)
        return false;
    m_dtr = high;
    return true;
}

bool PipePort::peerRequestToSend() const { return m_peer && m_peer->m_rts; }
bool PipePort::peerDataTerminalReady() const { return m_peer && m_peer->m_dtr; }

} // namespace kalvix
