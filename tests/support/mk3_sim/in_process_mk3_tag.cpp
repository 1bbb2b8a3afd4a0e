/*
 * Wires a tag model to the device end of an in-process pipe and the serial driver to its host end;
 * bytes arriving at the device are handed to the model and its answer is written back at once.
 */
#include "support/mk3_sim/in_process_mk3_tag.h"

namespace kalvix::test {

BorrowedPort::BorrowedPort(BytePort& port) : m_port(port)
{
    connect(&m_port, &BytePort::readyRead, this, [this] {
        if (isOpen())
            emit readyRead();
    });
    connect(&m_port, &BytePort::lost, this, [this] {
        if (m_open) {
            m_open = false;
            emit lost();
        }
    });
}

InProcessMk3Tag::InProcessMk3Tag(int loggerType) : m_pipe(QStringLiteral("pipe:mk3")), m_model(loggerType)
{
    PipePort& device = m_pipe.device();
    QObject::connect(&device, &BytePort::readyRead, &device, [this, &device] {
        const QByteArray answer = m_model.receive(device.readAll());
        if (!answer.isEmpty())
            device.write(answer);
    });
    m_tag = std::make_unique<mk3tag::SerialMk3Tag>(portFactory());
    m_tag->setCommPort(m_pipe.host().portName());
}

// The driver goes first, while the pipe its borrowed ports refer to and the model behind it still
// stand.
InProcessMk3Tag::~InProcessMk3Tag() { m_tag.reset(); }

mk3tag::SerialMk3Tag::PortFactory InProcessMk3Tag::portFactory()
{
    return [this](const QString&) -> std::unique_ptr<BytePort> { return std::make_unique<BorrowedPort>(m_pipe.host()); };
}

} // namespace kalvix::test
