#include "platform/netlogger/socket_network_logger.h"

#include "platform/netlogger/net_wire.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <climits>
#include <limits>

namespace kalvix::netlogger {

BusAddress defaultBusAddress()
{
    BusAddress a{QStringLiteral("127.0.0.1"), kDefaultBusPort};
    const QString env = qEnvironmentVariable("KALVIX_NETLOGGER_BUS").trimmed();
    const qsizetype colon = env.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const uint port = env.mid(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port <= 65535) {
            a.host = env.left(colon);
            a.port = quint16(port);
        }
    }
    return a;
}

SocketNetworkLogger::SocketNetworkLogger(BusAddress address, QObject* parent)
    : NetworkLoggerControl(parent), m_address(std::move(address))
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &SocketNetworkLogger::onReadyRead);
    // The socket keeps no more than this unread: what a server sends beyond it waits in the
    // connection until a call or the event handler takes it.
    m_socket.setReadBufferSize(kReadPiece);
}

SocketNetworkLogger::~SocketNetworkLogger() { m_socket.abort(); }

void SocketNetworkLogger::setTimeouts(int connectMs, int replyMs, int dumpMs)
{
    m_connectMs = connectMs;
    m_replyMs = replyMs;
    if (dumpMs > 0)
        m_dumpMs = dumpMs;
}

void SocketNetworkLogger::setDumpProgressFloor(int windowMs, qint64 minBytes)
{
    m_floorWindowMs = windowMs;
    m_floorBytes = minBytes;
}

bool SocketNetworkLogger::ensureConnected()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
    m_socket.abort();
    m_buffer.clear();
    m_scanned = 0;
    m_socket.connectToHost(m_address.host, m_address.port);
    if (!m_socket.waitForConnected(m_connectMs))
        return false;
    // A new connection starts from the settings given so far (a server keeps them per
    // connection).
    for (const ControlSetting& s : m_settings)
        sendSetting(s);
    return true;
}

void SocketNetworkLogger::sendSetting(const ControlSetting& s)
{
    // Settings have no reply: the control takes them as given.
    m_socket.write(wire::line({{"op", "Net_Setting"}, {"setting", int(s.id)}, {"kind", int(s.kind)}, {"value", s.value}}));
}

void SocketNetworkLogger::drop()
{
    m_socket.abort();
    m_buffer.clear();
    m_scanned = 0;
}

namespace {

// The bytes that carry something: JSON's blanks between its tokens carry nothing of a reply.
qint64 carriedBytes(const char* bytes, qsizetype n)
{
    qint64 carried = n;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            --carried;
    }
    return carried;
}

} // namespace

namespace {

// One number of a progress event, when it is a whole number the event's Long can hold.
std::optional<qint32> progressNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    const qint64 n = v.toInteger(kNotWhole);
    if (n == kNotWhole || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(n);
}

} // namespace

std::optional<std::array<qint32, 3>> SocketNetworkLogger::progressOf(const QJsonObject& event)
{
    if (event.value(QLatin1String("event")).toString() != QLatin1String("UpgradeProgressBar"))
        return std::nullopt;
    const auto maximum = progressNumber(event.value(QLatin1String("max")));
    const auto minimum = progressNumber(event.value(QLatin1String("min")));
    const auto value = progressNumber(event.value(QLatin1String("value")));
    if (!maximum || !minimum || !value)
        return std::nullopt;
    return std::array<qint32, 3>{*maximum, *minimum, *value};
}

void SocketNetworkLogger::noteProgress(Budget& budget, const QJsonObject& event, qint64 carried)
{
    budget.eventCarried += carried;
    // The floor counts the values the window is told, and no others: a number beyond them
    // shows the user nothing, so it shows no work either.
    const auto p = progressOf(event);
    if (!p)
        return;
    const auto [maximum, minimum, value] = *p;
    // Only a value that goes up within its own range shows the logger at work: a repeat, or a
    // value that falls back to rise again to where it was, shows nothing new.
    if (value < minimum || value > maximum || (budget.highestProgress && value <= *budget.highestProgress))
        return;
    budget.highestProgress = value;
    budget.progressRose = true;
}

void SocketNetworkLogger::handleEvent(const QJsonObject& event)
{
    const QString name = event.value(QLatin1String("event")).toString();
    if (name == QLatin1String("UpgradeProgressBar")) {
        // Numbers the event cannot carry are not passed on as other numbers.
        const auto p = progressOf(event);
        // A repeat of the last value shows nothing new.
        if (!p || m_lastProgress == *p)
            return;
        m_lastProgress = *p;
        emit UpgradeProgressBar((*p)[0], (*p)[1], (*p)[2]);
    } else if (name == QLatin1String("ListNotify")) {
        // A list change met inside a call waits for the call to end: its handler reads the
        // bus again, which must not nest inside a call.
        if (m_inCall)
            m_listChangedDuringCall = true;
        else
            emit ListNotify();
    }
}

std::optional<QJsonObject> SocketNetworkLogger::takeLines(qint64 waitingFor, Budget* budget)
{
    qsizetype pos = 0;
    std::optional<QJsonObject> found;
    // Events met between calls are handled once their lines are off the buffer: a handler
    // may call the bus, which reads the buffer itself.
    QList<QJsonObject> later;
    while (!found) {
        const qsizetype end = m_buffer.indexOf('\n', std::max(pos, m_scanned));
        if (end < 0) {
            m_scanned = m_buffer.size();
            break;
        }
        // A line longer than the call's longest reply is refused before it is parsed.
        if (budget && end - pos > budget->lineBytes) {
            budget->exceeded = true;
            break;
        }
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromRawData(m_buffer.constData() + pos, end - pos)).object();
        const qsizetype lineBytes = end + 1 - pos;
        pos = end + 1;
        if (o.contains(QLatin1String("event"))) {
            if (budget && budget->floorBytes > 0)
                noteProgress(*budget, o, carriedBytes(m_buffer.constData() + pos - lineBytes, lineBytes));
            if (budget && ++budget->events > kMaxEventsPerCall) {
                budget->exceeded = true;
                break;
            }
            if (m_inCall)
                handleEvent(o);
            else
                later << o;
            continue;
        }
        if (waitingFor != 0 && o.value(QLatin1String("id")).toInteger() == waitingFor)
            found = o;
        else if (waitingFor != 0)
            found = QJsonObject{{"id", -1}};   // a line that is neither: the link is out of step
    }
    // One move for all the lines taken, however many: many short lines cost no more than one.
    m_buffer.remove(0, pos);
    m_scanned = std::max<qsizetype>(0, m_scanned - pos);
    bool listChanged = false;
    for (const QJsonObject& event : std::as_const(later)) {
        if (event.value(QLatin1String("event")).toString() == QLatin1String("ListNotify"))
            listChanged = true;   // many changes at once are one for the list
        else
            handleEvent(event);
    }
    if (listChanged)
        emit ListNotify();
    return found;
}

void SocketNetworkLogger::onReadyRead()
{
    if (m_inCall)
        return;   // the waiting call reads it
    // In pieces, so a burst of events never sits in memory whole.
    while (m_socket.bytesAvailable() > 0 && !m_inCall) {
        m_buffer += m_socket.read(kReadPiece);
        takeLines(0, nullptr);
        // Between calls only events arrive, each a short line.
        if (m_buffer.size() > wire::kMaxRecordLineBytes) {
            drop();
            return;
        }
    }
}

SocketNetworkLogger::Budget SocketNetworkLogger::budgetFor(const QString& op, int deadlineMs) const
{
    Budget b;
    b.deadline = QDeadlineTimer(deadlineMs);
    b.lineBytes = op == QLatin1String("Net_Dump_Log")      ? wire::kMaxLineBytes
                  : op == QLatin1String("Net_Get_Devices") ? wire::kMaxListLineBytes
                                                           : wire::kMaxRecordLineBytes;
    // Room for the events of the call beside its reply, never beyond the longest line.
    b.totalBytes = std::min(wire::kMaxLineBytes, b.lineBytes + qint64(kMaxEventsPerCall) * 128);
    b.ticking = op == QLatin1String("Net_Dump_Log");
    if (op == QLatin1String("Net_Dump_Log") && m_floorBytes > 0) {
        b.floorBytes = m_floorBytes;
        b.floorWindowMs = m_floorWindowMs;
        b.window = QDeadlineTimer(m_floorWindowMs);
    }
    return b;
}

qint64 SocketNetworkLogger::send(const QString& op, const QString& serial, QJsonObject args)
{
    const qint64 id = m_nextId++;
    args.insert(QStringLiteral("id"), id);
    args.insert(QStringLiteral("op"), op);
    if (!serial.isNull())
        args.insert(QStringLiteral("serial"), serial);
    m_socket.write(wire::line(args));
    return id;
}

std::optional<QJsonObject> SocketNetworkLogger::await(qint64 id, Budget& budget, qint32& failure)
{
    std::optional<QJsonObject> answer = takeLines(id, &budget);
    QElapsedTimer sinceTick;
    sinceTick.start();
    while (!answer && !budget.exceeded) {
        // However long the logger takes and whatever it sends, the windows show the wait.
        if (budget.ticking && sinceTick.elapsed() >= kWaitTickMs) {
            sinceTick.restart();
            emit DumpWaiting();
        }
        // The line being received may not outgrow the call's longest reply.
        if (m_buffer.size() - 1 > budget.lineBytes) {
            budget.exceeded = true;
            break;
        }
        // A dump that shows no progress holds the call no longer than a window: a progress value
        // that went up, or the reply's bytes (not its blanks), count.
        if (budget.floorBytes > 0 && budget.window.hasExpired()) {
            const qint64 replyCarried = budget.carried - budget.eventCarried;
            if (replyCarried - budget.windowStart < budget.floorBytes && !budget.progressRose) {
                budget.crawled = true;
                break;
            }
            budget.windowStart = replyCarried;
            budget.progressRose = false;
            budget.window.setRemainingTime(budget.floorWindowMs);
        }
        // A progress handler that pumps events may already have moved the next lines into
        // the socket's buffer: take those before waiting for more.
        if (m_socket.bytesAvailable() == 0) {
            qint64 left = budget.deadline.remainingTime();
            if (left == 0)
                break;
            if (budget.floorBytes > 0)
                left = std::min(left, std::max<qint64>(budget.window.remainingTime(), 0));
            if (budget.ticking)
                left = std::min<qint64>(left, std::max<qint64>(kWaitTickMs - sinceTick.elapsed(), 0));
            if (!m_socket.waitForReadyRead(int(std::min<qint64>(left, INT_MAX)))) {
                // The end of a window or of a tick's wait is looked at above; the deadline's, a
                // closed link or a failed wait ends the call.
                if (!budget.deadline.hasExpired() && m_socket.state() == QAbstractSocket::ConnectedState
                    && m_socket.error() == QAbstractSocket::SocketTimeoutError)
                    continue;
                break;
            }
        }
        // Never more than the budget has room for (and one byte to tell it was exceeded).
        const qint64 room = budget.totalBytes - budget.received + 1;
        const QByteArray bytes = m_socket.read(std::min<qint64>(room, std::max<qint64>(m_socket.bytesAvailable(), 1)));
        budget.received += bytes.size();
        if (budget.received > budget.totalBytes) {
            budget.exceeded = true;
            break;
        }
        if (budget.floorBytes > 0)
            budget.carried += carriedBytes(bytes.constData(), bytes.size());
        m_buffer += bytes;
        answer = takeLines(id, &budget);
    }
    if (answer)
        return answer;
    if (budget.exceeded)
        failure = kStatusUnexpected;
    else if (budget.crawled)
        failure = kStatusTimeout;
    else
        // The bus went away (the server closed the link): no logger answers any more.
        // Otherwise the logger stayed silent: a time-out.
        failure = m_socket.state() != QAbstractSocket::ConnectedState ? kStatusDeviceNotFound : kStatusTimeout;
    return std::nullopt;
}

SocketNetworkLogger::Reply SocketNetworkLogger::finish(const QString& op, const QString& serial,
                                                       std::optional<QJsonObject> answer, qint64 id, qint32 failure)
{
    Reply reply;
    if (!answer) {
        drop();
        reply.status = failure;
    } else if (answer->value(QLatin1String("id")).toInteger() != id || !answer->value(QLatin1String("status")).isDouble()) {
        drop();
        reply.status = kStatusUnexpected;
    } else {
        reply.status = answer->value(QLatin1String("status")).toInt();
        reply.body = std::move(*answer);
    }
    if (m_debug)
        m_debug(QStringLiteral("%1 %2 status %3").arg(op, serial).arg(reply.status));
    return reply;
}

bool SocketNetworkLogger::refusedInsideACall(const QString& op, const QString& serial)
{
    if (!m_inCall)
        return false;
    if (m_debug)
        m_debug(QStringLiteral("%1 %2 status %3: refused, another call is in progress").arg(op, serial).arg(kStatusUnexpected));
    return true;
}

SocketNetworkLogger::Reply SocketNetworkLogger::call(const QString& op, const QString& serial, QJsonObject args)
{
    Reply reply;
    if (refusedInsideACall(op, serial)) {
        reply.status = kStatusUnexpected;
        return reply;
    }
    if (!ensureConnected()) {
        drop();
        reply.status = kStatusDeviceNotFound;
        if (m_debug)
            m_debug(QStringLiteral("%1 %2 status %3").arg(op, serial).arg(reply.status));
    } else {
        m_inCall = true;
        m_lastProgress.reset();
        Budget budget = budgetFor(op, op == QLatin1String("Net_Dump_Log") ? m_dumpMs : m_replyMs);
        const qint64 id = send(op, serial, std::move(args));
        qint32 failure = kStatusOk;
        std::optional<QJsonObject> answer = await(id, budget, failure);
        m_inCall = false;
        reply = finish(op, serial, std::move(answer), id, failure);
    }
    if (m_listChangedDuringCall) {
        m_listChangedDuringCall = false;
        QTimer::singleShot(0, this, [this] { emit ListNotify(); });
    }
    return reply;
}

template <typename Record, typename Parse>
qint32 SocketNetworkLogger::readRecord(const char* op, const QString& serial, Record& out, Parse parse)
{
    const Reply r = call(QLatin1String(op), serial);
    if (r.status != kStatusOk)
        return r.status;
    const std::optional<Record> record = parse(r.body.value(QLatin1String("record")).toObject());
    if (!record)
        return kStatusUnexpected;
    out = *record;
    return kStatusOk;
}

namespace {

template <typename Record> qint32 parseInto(const std::optional<Record>& parsed, Record& out)
{
    if (!parsed)
        return kStatusUnexpected;
    out = *parsed;
    return kStatusOk;
}

template <size_t N> qint32 bytesFrom(const QJsonObject& body, std::array<quint8, N>& out)
{
    const QJsonArray a = body.value(QLatin1String("bytes")).toArray();
    if (a.size() != qsizetype(N))
        return kStatusUnexpected;
    std::array<quint8, N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        const int v = a.at(qsizetype(i)).toInt(-1);
        if (v < 0 || v > 255)
            return kStatusUnexpected;
        bytes[i] = quint8(v);
    }
    out = bytes;
    return kStatusOk;
}

qint32 textFrom(const QJsonObject& body, QString& out, qsizetype maxChars)
{
    const std::optional<QString> text = wire::textFromJson(body, maxChars);
    if (!text)
        return kStatusUnexpected;
    out = *text;
    return kStatusOk;
}

} // namespace

QStringList SocketNetworkLogger::Net_Get_Devices()
{
    m_listCut = false;
    const Reply r = call(QStringLiteral("Net_Get_Devices"), QString());
    if (r.status != kStatusOk)
        return {};
    bool cut = false;
    const std::optional<QStringList> serials = wire::serialsFromJson(r.body, cut);
    m_listCut = cut;
    return serials.value_or(QStringList());
}

qint32 SocketNetworkLogger::Net_Read_Type(const QString& serial, std::array<quint8, 6>& type)
{
    const Reply r = call(QStringLiteral("Net_Read_Type"), serial);
    return r.status != kStatusOk ? r.status : bytesFrom(r.body, type);
}

qint32 SocketNetworkLogger::Net_Read_Version(const QString& serial, std::array<quint8, 10>& version)
{
    const Reply r = call(QStringLiteral("Net_Read_Version"), serial);
    return r.status != kStatusOk ? r.status : bytesFrom(r.body, version);
}

qint32 SocketNetworkLogger::Net_Read_Version_Text(const QString& serial, QString& version)
{
    const Reply r = call(QStringLiteral("Net_Read_Version_Text"), serial);
    return r.status != kStatusOk ? r.status : textFrom(r.body, version, wire::kMaxShortTextChars);
}

qint32 SocketNetworkLogger::Net_Read_Status(const QString& serial, NetworkStatusRecord& record)
{
    return readRecord("Net_Read_Status", serial, record, wire::statusFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Log_Setup(const QString& serial, NetworkLogSetupRecord& record)
{
    return readRecord("Net_Read_Log_Setup", serial, record, wire::logSetupFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Channels(const QString& serial, NetworkChannelRecord& record)
{
    return readRecord("Net_Read_Channels", serial, record, wire::channelsFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Alarm_States(const QString& serial, NetworkAlarmStates& record)
{
    return readRecord("Net_Read_Alarm_States", serial, record, wire::alarmStatesFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Hardware(const QString& serial, NetworkHardwareRecord& record)
{
    return readRecord("Net_Read_Hardware", serial, record, wire::hardwareFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Calibration(const QString& serial, NetworkCalibrationRecord& record)
{
    return readRecord("Net_Read_Calibration", serial, record, wire::calibrationFromJson);
}
qint32 SocketNetworkLogger::Net_Read_User_Cal(const QString& serial, NetworkUserCalRecord& record)
{
    return readRecord("Net_Read_User_Cal", serial, record, wire::userCalFromJson);
}
qint32 SocketNetworkLogger::Net_Read_Realtime(const QString& serial, NetworkRealtimeRecord& record)
{
    return readRecord("Net_Read_Realtime", serial, record, wire::realtimeFromJson);
}

qint32 SocketNetworkLogger::Net_Write_Log_Setup(const QString& serial, const NetworkLogSetupRecord& record)
{
    return call(QStringLiteral("Net_Write_Log_Setup"), serial, {{"record", wire::toJson(record)}}).status;
}
qint32 SocketNetworkLogger::Net_Write_Channels(const QString& serial, const NetworkChannelRecord& record)
{
    return call(QStringLiteral("Net_Write_Channels"), serial, {{"record", wire::toJson(record)}}).status;
}
qint32 SocketNetworkLogger::Net_Write_User_Cal(const QString& serial, const NetworkUserCalRecord& record)
{
    return call(QStringLiteral("Net_Write_User_Cal"), serial, {{"record", wire::toJson(record)}}).status;
}

qint32 SocketNetworkLogger::Net_Read_User_Manifest(const QString& serial, QString& text)
{
    const Reply r = call(QStringLiteral("Net_Read_User_Manifest"), serial);
    return r.status != kStatusOk ? r.status : textFrom(r.body, text, wire::kMaxUserManifestChars);
}
qint32 SocketNetworkLogger::Net_Read_Owner_Manifest(const QString& serial, QString& text)
{
    const Reply r = call(QStringLiteral("Net_Read_Owner_Manifest"), serial);
    return r.status != kStatusOk ? r.status : textFrom(r.body, text, wire::kMaxOwnerManifestChars);
}
qint32 SocketNetworkLogger::Net_Write_User_Manifest(const QString& serial, const QString& text)
{
    return call(QStringLiteral("Net_Write_User_Manifest"), serial, {{"text", text}}).status;
}
qint32 SocketNetworkLogger::Net_Write_Owner_Manifest(const QString& serial, const QString& text)
{
    return call(QStringLiteral("Net_Write_Owner_Manifest"), serial, {{"text", text}}).status;
}
qint32 SocketNetworkLogger::Net_Write_Battery_Date(const QString& serial, double date)
{
    return call(QStringLiteral("Net_Write_Battery_Date"), serial, {{"date", date}}).status;
}

qint32 SocketNetworkLogger::Net_Stop_Logging(const QString& serial, qint32& result)
{
    const Reply r = call(QStringLiteral("Net_Stop_Logging"), serial);
    if (r.status == kStatusOk)
        result = r.body.value(QLatin1String("result")).toInt();
    return r.status;
}
qint32 SocketNetworkLogger::Net_Set_Disabled(const QString& serial, qint32 value)
{
    return call(QStringLiteral("Net_Set_Disabled"), serial, {{"value", value}}).status;
}
qint32 SocketNetworkLogger::Net_Send_Pass_Code(const QString& serial, qint32 passCode)
{
    return call(QStringLiteral("Net_Send_Pass_Code"), serial, {{"passCode", passCode}}).status;
}
qint32 SocketNetworkLogger::Net_Start_Logging(const QString& serial, double startDate, qint32 passCode)
{
    return call(QStringLiteral("Net_Start_Logging"), serial, {{"startDate", startDate}, {"passCode", passCode}})
        .status;
}

qint32 SocketNetworkLogger::Net_Dump_Log(const QString& serial, NetworkLogArrays& arrays, NetworkLogInfo& info)
{
    const Reply r = call(QStringLiteral("Net_Dump_Log"), serial);
    if (r.status != kStatusOk)
        return r.status;
    return wire::dumpFromJson(r.body.value(QLatin1String("dump")).toObject(), arrays, info) ? kStatusOk
                                                                                             : kStatusUnexpected;
}

QList<DeviceSummary> SocketNetworkLogger::readSummaries(const QStringList& serials)
{
    QList<DeviceSummary> out(serials.size());
    if (refusedInsideACall(QStringLiteral("readSummaries"), QString())) {
        for (DeviceSummary& d : out)
            d.status = kStatusUnexpected;
        return out;
    }
    qint32 linkFailure = kStatusOk;
    for (qsizetype first = 0; first < serials.size(); first += kSummaryBatch) {
        const qsizetype last = std::min<qsizetype>(serials.size(), first + kSummaryBatch);
        if (linkFailure == kStatusOk && !ensureConnected()) {
            drop();
            linkFailure = kStatusDeviceNotFound;
        }
        if (linkFailure != kStatusOk) {
            // The link failed within its deadline once: the loggers after it are not asked,
            // so a dead bus costs one deadline, not one per logger.
            for (qsizetype i = first; i < last; ++i)
                out[i].status = linkFailure;
            continue;
        }
        static const char* const kOps[] = {"Net_Read_Type", "Net_Read_Status", "Net_Read_Log_Setup",
                                           "Net_Read_Alarm_States", "Net_Read_Hardware", "Net_Read_Calibration"};
        m_inCall = true;
        qint64 firstId = 0;
        for (qsizetype i = first; i < last; ++i)
            for (const char* op : kOps) {
                const qint64 id = send(QLatin1String(op), serials.at(i), {});
                if (firstId == 0)
                    firstId = id;
            }
        // One deadline and one budget for the batch; its replies come in the order asked.
        Budget budget = budgetFor(QString(), m_replyMs);
        budget.totalBytes = std::min(wire::kMaxLineBytes, budget.totalBytes * (last - first) * 6);
        qint64 id = firstId;
        for (qsizetype i = first; i < last; ++i) {
            DeviceSummary& d = out[i];
            for (int k = 0; k < 6; ++k, ++id) {
                const QString op = QLatin1String(kOps[k]);
                qint32 failure = kStatusOk;
                std::optional<QJsonObject> answer = linkFailure == kStatusOk ? await(id, budget, failure) : std::nullopt;
                const Reply r = finish(op, serials.at(i), std::move(answer), id, linkFailure != kStatusOk ? linkFailure : failure);
                if (r.status != kStatusOk && m_socket.state() != QAbstractSocket::ConnectedState)
                    linkFailure = r.status;
                if (d.status != kStatusOk)
                    continue;   // the logger's first failure counts; its later replies are only taken off
                qint32 st = r.status;
                if (st == kStatusOk) {
                    const QJsonObject record = r.body.value(QLatin1String("record")).toObject();
                    switch (k) {
                    case 0: st = bytesFrom(r.body, d.type); break;
                    case 1: st = parseInto(wire::statusFromJson(record), d.state); break;
                    case 2: st = parseInto(wire::logSetupFromJson(record), d.setup); break;
                    case 3: st = parseInto(wire::alarmStatesFromJson(record), d.alarms); break;
                    case 4: st = parseInto(wire::hardwareFromJson(record), d.hardware); break;
                    default: st = parseInto(wire::calibrationFromJson(record), d.calibration); break;
                    }
                }
                d.status = st;
            }
        }
        m_inCall = false;
    }
    if (m_listChangedDuringCall) {
        m_listChangedDuringCall = false;
        QTimer::singleShot(0, this, [this] { emit ListNotify(); });
    }
    return out;
}

void SocketNetworkLogger::setSetting(const ControlSetting& setting)
{
    m_settings.removeIf([&](const ControlSetting& s) { return s.id == setting.id; });
    m_settings << setting;
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        sendSetting(setting);
}

QString SocketNetworkLogger::Net_Company_Text() const { return QStringLiteral("Kestraven Ltd"); }
QString SocketNetworkLogger::Net_Control_Version() const { return QStringLiteral("QM9000 bus client 1.0"); }
QString SocketNetworkLogger::Net_Library_Version() const
{
    return QStringLiteral("TCP %1:%2").arg(m_address.host).arg(m_address.port);
}
QString SocketNetworkLogger::Net_Driver_Version() const { return QStringLiteral("JSON lines 1"); }

} // namespace kalvix::netlogger
