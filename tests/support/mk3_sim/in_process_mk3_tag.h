#pragma once

#include "platform/mk3tag/serial_mk3_tag.h"
#include "platform/serialport/pipe_port.h"
#include "support/mk3_sim/mk3_tag_model.h"

#include <memory>

namespace kalvix::test {

// A simulated Mk3 tag on an in-process pipe, reached through the program's own serial driver
// (SerialMk3Tag): the frames really cross the line. Each wait of the driver (appClock, a
// FakeClock in tests) lets the pipe deliver, so a conversation costs no real time.
class InProcessMk3Tag {
public:
    explicit InProcessMk3Tag(int loggerType = 21);
    ~InProcessMk3Tag();

    Mk3TagModel& model() { return m_model; }
    PipePort& host() { return m_pipe.host(); }
    // The driver, its port set to the pipe's name.
    mk3tag::SerialMk3Tag& tag() { return *m_tag; }
    // A port factory that hands out the pipe's host end (for another driver or a reader).
    mk3tag::SerialMk3Tag::PortFactory portFactory();

private:
    PipePortPair m_pipe;
    Mk3TagModel m_model;
    std::unique_ptr<mk3tag::SerialMk3Tag> m_tag;
};

// One handle on a device someone else owns: several handles (the serial reader's, the tag's)
// share the device, and only an open handle hears it, as with two programs on one serial port.
class BorrowedPort final : public BytePort {
    Q_OBJECT
public:
    explicit BorrowedPort(BytePort& port);
    QString portName() const override { return m_port.portName(); }
    bool open() override { return m_open = m_port.open(); }
    void close() override
    {
        if (m_open)
            m_port.close();
        m_open = false;
    }
    bool isOpen() const override { return m_open && m_port.isOpen(); }
    qint64 write(const QByteArray& bytes) override { return isOpen() ? m_port.write(bytes) : -1; }
    QByteArray readAll() override { return isOpen() ? m_port.readAll() : QByteArray(); }
    void discardInput() override { m_port.discardInput(); }
    bool setRequestToSend(bool high) override { return m_port.setRequestToSend(high); }
    bool setDataTerminalReady(bool high) override { return m_port.setDataTerminalReady(high); }
    QString errorString() const override { return m_port.errorString(); }

private:
    BytePort& m_port;
    bool m_open = false;
};

} // namespace kalvix::test
