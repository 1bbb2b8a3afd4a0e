/*
 * Talks to the tag over a serial port, one request and one answer at a time, blocking until the
 * answer is in or the time is up. The device name is set first, then the port opened; until then
 * calls return NoComms. Each command goes through call, which repeats callOnce after a garbled
 * answer, and the getters then decode the data behind the result code. A success code with data of
 * the wrong size is reported as NoComms too.
 */
#include "platform/mk3tag/serial_mk3_tag.h"

#include "platform/clock.h"
#include "platform/serialport/qt_serial_byte_port.h"

namespace kalvix::mk3tag {

// An empty factory selects the real serial port; a given one lets another byte port stand in. It
// isn't run before openPort needs a port.
SerialMk3Tag::SerialMk3Tag(PortFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](const QString& name) { return std::make_unique<QtSerialBytePort>(name); };
}

// Closing can still call lineStateChanged when the line power is on, so whatever that handler uses
// must outlive the tag.
SerialMk3Tag::~SerialMk3Tag() { closePort(); }

// Setting the same name again keeps an open port open. For a new name the old port object is
// dropped, since openPort would otherwise reuse it for the wrong device.
void SerialMk3Tag::setCommPort(const QString& deviceName)
{
    if (deviceName == m_device)
        return;
    closePort();
    m_port.reset();
    m_device = deviceName;
}

bool SerialMk3Tag::openPort()
{
    if (portOpen())
        return true;
    if (m_device.isEmpty())
        return false;
    if (!m_port)
        m_port = m_factory(m_device);
    return m_port && m_port->open();
}

void SerialMk3Tag::closePort()
{
    if (m_port && m_port->isOpen()) {
        // The power goes off before the port closes, because setLinePower reaches the line only
        // while the port is open.
        if (m_linePower)
            setLinePower(false);
        m_port->close();
    }
}

bool SerialMk3Tag::portOpen() const { return m_port && m_port->isOpen(); }

void SerialMk3Tag::setLinePower(bool on)
{
    m_linePower = on;
    // A pseudo-terminal has no RTS line; the tag behind it is powered all the same.
    if (portOpen())
        m_port->setRequestToSend(on);
    // Raised on every call, even without an open port or when the value is the same as before.
    if (lineStateChanged)
        lineStateChanged(on);
}

// One exchange without a repeat; call has checked that the port is open. corrupt tells a garbled
// or mismatched answer from silence, as both return NoComms.
qint32 SerialMk3Tag::callOnce(Command command, const QByteArray& payload, QByteArray* data, bool& corrupt)
{
    corrupt = false;
    // Late bytes of an earlier exchange would otherwise be taken for this answer.
    m_port->discardInput();
    if (m_port->write(encodeRequest(command, payload)) < 0)
        return NoComms;
    QByteArray buffer;
    // The identity is the probe for a tag on the reader: a short answer, soon given up on,
    // so that a serial logger on the same reader is not kept waiting.
    const int timeout = command == Command::Identity ? std::min(m_timeoutMs, 600) : m_timeoutMs;
    // One deadline covers the whole answer; arriving bytes don't extend it.
    const qint64 deadline = appClock().elapsedMs() + timeout;
    while (portOpen()) {
        buffer += m_port->readAll();
        Frame answer;
        const TakeStatus status = takeFrame(buffer, kAnswerLead, answer);
        if (status == TakeStatus::Corrupt) {
            corrupt = true;
            return NoComms;
        }
        if (status == TakeStatus::Taken) {
            // An answer must repeat the command of its request and hold at least the 4-byte result
            // code.
            if (answer.command != quint8(command) || answer.payload.size() < 4) {
                corrupt = true;
                return NoComms;
            }
            // Filled for an error code as well, so callers look at the code before they use the
            // data.
            if (data)
                *data = answer.payload.mid(4);
            return getI32(answer.payload, 0);
        }
        // Checked after the read, so bytes already waiting are looked at once even when the time
        // is up.
        if (appClock().elapsedMs() >= deadline)
            break;
        appClock().sleepMs(2);
    }
    return NoComms;
}

qint32 SerialMk3Tag::call(Command command, const QByteArray& payload, QByteArray* data)
{
    if (!portOpen())
        return NoComms;
    bool corrupt = false;
    const qint32 code = callOnce(command, payload, data, corrupt);
    // A garbled answer is asked for once more; silence is not (the caller retries whole steps).
    if (corrupt) {
        // The request is sent in full again, so a command that changes the tag can reach it twice
        // if only its answer was garbled. A second garbled answer ends as NoComms.
        appClock().sleepMs(20);
        return callOnce(command, payload, data, corrupt);
    }
    return code;
}

template <typename Record>
qint32 SerialMk3Tag::getRecord(Command command, Record& r)
{
    QByteArray data;
    const qint32 code = call(command, {}, &data);
    // fromBytes runs only after a success code, so an error code reaches the caller unchanged and
    // r keeps its old values.
    if (code == Ok && !fromBytes(data, r))
        return NoComms;
    return code;
}

qint32 SerialMk3Tag::getIdentity(QByteArray& identity) { return call(Command::Identity, {}, &identity); }
qint32 SerialMk3Tag::getFirmware(QByteArray& firmware) { return call(Command::Firmware, {}, &firmware); }
qint32 SerialMk3Tag::getFactoryRecord(FactoryRecord& r) { return getRecord(Command::FactoryRecord, r); }
qint32 SerialMk3Tag::getLogStatus(LogStatusRecord& r) { return getRecord(Command::LogStatus, r); }
qint32 SerialMk3Tag::getSystemState(SystemStateRecord& r) { return getRecord(Command::SystemState, r); }
qint32 SerialMk3Tag::getCalibration(CalibrationRecord& r) { return getRecord(Command::Calibration, r); }
qint32 SerialMk3Tag::getConfig(ConfigRecord& r) { return getRecord(Command::Config, r); }
qint32 SerialMk3Tag::getStartSettings(StartRecord& r) { return getRecord(Command::StartSettings, r); }

qint32 SerialMk3Tag::getOwnerManifest(QString& text)
{
    QByteArray data;
    const qint32 code = call(Command::OwnerManifest, {}, &data);
    if (code == Ok)
        text = bytesText(data);
    return code;
}

// The payload is two bytes, the index and then 1 or 0 for whole; setUserManifest starts its
// payload the same way.
qint32 SerialMk3Tag::getUserManifest(QString& text, int index, bool whole)
{
    QByteArray payload;
    payload.append(char(index));
    payload.append(char(whole ? 1 : 0));
    QByteArray data;
    const qint32 code = call(Command::UserManifest, payload, &data);
    if (code == Ok)
        text = bytesText(data);
    return code;
}

qint32 SerialMk3Tag::getFirstUseDate(double& date)
{
    QByteArray data;
    const qint32 code = call(Command::FirstUseDate, {}, &data);
    if (code == Ok) {
        if (data.size() != 8)
            return NoComms;
        date = getF64(data, 0);
    }
    return code;
}

// Reads the header, then the samples block by block. Everything is gathered in a local readout and
// moved to log at the end, so a failure halfway leaves the caller's log as it was.
qint32 SerialMk3Tag::readLog(const QString& readerName, LogReadout& log)
{
    QByteArray data;
    qint32 code = call(Command::LogHeader, textBytes(readerName), &data);
    if (code != Ok)
        return code;
    // The header is a 4-byte count and three 8-byte doubles, 28 bytes in all.
    if (data.size() != 28)
        return NoComms;
    const qint32 total = getI32(data, 0);
    LogReadout out;
    out.issueTime = getF64(data, 4);
    out.startTime = getF64(data, 12);
    out.intervalDays = getF64(data, 20);
    // Checked before the count is used to reserve memory and to steer the loop.
    if (total < 0 || total > kMaxLogSize)
        return NoComms;
    out.samples.reserve(total);
    const qint64 started = appClock().elapsedMs();
    auto report = [&] {
        if (!readProgress)
            return;
        ReadProgress p;
        p.total = total;
        p.current = qint32(out.samples.size());
        // An empty log counts as 100 percent, which also avoids dividing by zero.
        p.value = total > 0 ? float(100.0 * double(out.samples.size()) / total) : 100.0f;
        const qint64 spent = appClock().elapsedMs() - started;
        // Time spent per sample so far, times the samples left, in days of 86400000 ms. With 512
        // of 1300 samples after 1000 ms, about 1539 ms remain. Before the first block there is no
        // rate, so it stays 0.
        if (!out.samples.isEmpty())
            p.remaining = double(spent) * double(total - out.samples.size()) / double(out.samples.size()) / 86400000.0;
        readProgress(p);
    };
    report();
    while (out.samples.size() < total) {
        const qint32 first = qint32(out.samples.size());
        // 1300 readings are fetched as blocks of 512, 512 and 276.
        const qint32 count = std::min<qint32>(kLogBlockSamples, total - first);
        QByteArray request(8, '\0');
        putI32(request, 0, first);
        putI32(request, 4, count);
        code = call(Command::LogBlock, request, &data);
        if (code != Ok)
            return code;
        // A block of another length would shift the samples after it, since the next request
        // starts at the number received.
        if (data.size() != count * 2)
            return NoComms;
        // Low byte first: 30 75 hex is 7530 hex, or 30000. The casts keep bytes from 80 hex up
        // from being sign-extended.
        for (int i = 0; i < count; ++i)
            out.samples.append(qint32(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8)));
        report();
    }
    log = std::move(out);
    return Ok;
}

qint32 SerialMk3Tag::getReaderLogEntry(int index, QString& name, double& date)
{
    QByteArray data;
    const qint32 code = call(Command::ReaderLogEntry, QByteArray(1, char(index)), &data);
    if (code == Ok) {
        // The date takes 8 bytes and the rest is the name, which may be empty.
        if (data.size() < 8)
            return NoComms;
        date = getF64(data, 0);
        name = bytesText(data.mid(8));
    }
    return code;
}

qint32 SerialMk3Tag::stopLogging(qint32 passCode)
{
    QByteArray payload(4, '\0');
    putI32(payload, 0, passCode);
    return call(Command::StopLogging, payload);
}

qint32 SerialMk3Tag::setOwnerManifest(const QString& text) { return call(Command::SetOwnerManifest, textBytes(text)); }

qint32 SerialMk3Tag::setConfig(const ConfigRecord& r) { return call(Command::SetConfig, toBytes(r)); }

qint32 SerialMk3Tag::setUserManifest(const QString& text, int index, bool whole)
{
    QByteArray payload;
    payload.append(char(index));
    payload.append(char(whole ? 1 : 0));
    payload.append(textBytes(text));
    return call(Command::SetUserManifest, payload);
}

qint32 SerialMk3Tag::startLogging(const StartRecord& r, qint32 passCode)
{
    QByteArray payload = toBytes(r);
    // StartRecord's image ends at byte 24; putI32 does not grow the array, so room for the
    // pass-code is added first.
    payload.append(QByteArray(4, '\0'));
    putI32(payload, 24, passCode);
    return call(Command::StartLogging, payload);
}

QString SerialMk3Tag::driverVersion() const { return QStringLiteral("Kalvix4 Mk3 serial driver 1.0"); }

} // namespace kalvix::mk3tag
