#include "platform/netlogger/socket_network_logger.h"

#include "platform/netlogger/net_wire.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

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
}

SocketNetworkLogger::~SocketNetworkLogger() { m_socket.abort(); }

void SocketNetworkLogger::setTimeouts(int connectMs, int replyMs)
{
    m_connectMs = connectMs;
    m_replyMs = replyMs;
}

bool SocketNetworkLogger::ensureConnected()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
    m_socket.abort();
    m_buffer.clear();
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
}

void SocketNetworkLogger::handleEvent(const QJsonObject& event)
{
    const QString name = event.value(QLatin1String("event")).toString();
    if (name == QLatin1String("UpgradeProgressBar")) {
        emit UpgradeProgressBar(event.value(QLatin1String("max")).toInt(), event.value(QLatin1String("min")).toInt(),
                                event.value(QLatin1String("value")).toInt());
    } else if (name == QLatin1String("ListNotify")) {
        // A list change met inside a call waits for the call to end: its handler reads the
        // bus again, which must not nest inside a call.
        if (m_inCall)
            m_listChangedDuringCall = true;
        else
            emit ListNotify();
    }
}

std::optional<QJsonObject> SocketNetworkLogger::takeLines(qint64 waitingFor)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        const QByteArray text = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        if (o.contains(QLatin1String("event"))) {
            handleEvent(o);
            continue;
        }
        if (waitingFor != 0 && o.value(QLatin1String("id")).toInteger() == waitingFor)
            return o;
        if (waitingFor != 0)
            return QJsonObject{{"id", -1}};   // a line that is neither: the link is out of step
    }
}

void SocketNetworkLogger::onReadyRead()
{
    if (m_inCall)
        return;   // the waiting call reads it
    m_buffer += m_socket.readAll();
    takeLines(0);
}

SocketNetworkLogger::Reply SocketNetworkLogger::call(const QString& op, const QString& serial, QJsonObject args)
{
    Reply reply;
    if (!ensureConnected()) {
        drop();
        reply.status = kStatusDeviceNotFound;
    } else {
        m_inCall = true;
        const qint64 id = m_nextId++;
        args.insert(QStringLiteral("id"), id);
        args.insert(QStringLiteral("op"), op);
        if (!serial.isNull())
            args.insert(QStringLiteral("serial"), serial);
        m_socket.write(wire::line(args));
        std::optional<QJsonObject> answer = takeLines(id);
        while (!answer) {
            if (m_buffer.size() > wire::kMaxLineBytes)
                break;
            // A progress handler that pumps events may already have moved the next lines into
            // the socket's buffer: take those before waiting for more.
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(m_replyMs))
                break;
            m_buffer += m_socket.readAll();
            answer = takeLines(id);
        }
        m_inCall = false;
        if (!answer) {
            // The bus went away (the server closed the link): no logger answers any more.
            // Otherwise the logger stayed silent: a time-out.
            const bool lost = m_socket.state() != QAbstractSocket::ConnectedState;
            drop();
            reply.status = lost ? kStatusDeviceNotFound : kStatusTimeout;
        } else if (answer->value(QLatin1String("id")).toInteger() != id
                   || !answer->value(QLatin1String("status")).isDouble()) {
            drop();
            reply.status = kStatusUnexpected;
        } else {
            reply.status = answer->value(QLatin1String("status")).toInt();
            reply.body = *answer;
        }
    }
    if (m_debug)
        m_debug(QStringLiteral("%1 %2 status %3").arg(op, serial).arg(reply.status));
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

// The serials the bus reports, each a short printable text; anything else is not a logger
// this program can address and is left out.
bool plausibleSerial(const QString& s)
{
    if (s.trimmed().isEmpty() || s.size() > 32)
        return false;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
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

qint32 textFrom(const QJsonObject& body, QString& out)
{
    const QJsonValue v = body.value(QLatin1String("text"));
    if (!v.isString())
        return kStatusUnexpected;
    out = v.toString();
    return kStatusOk;
}

} // namespace

QStringList SocketNetworkLogger::Net_Get_Devices()
{
    const Reply r = call(QStringLiteral("Net_Get_Devices"), QString());
    QStringList serials;
    if (r.status != kStatusOk)
        return serials;
    for (const QJsonValue& v : r.body.value(QLatin1String("serials")).toArray())
        if (plausibleSerial(v.toString()))
            serials << v.toString();
    return serials;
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
    return r.status != kStatusOk ? r.status : textFrom(r.body, version);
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
    return r.status != kStatusOk ? r.status : textFrom(r.body, text);
}
qint32 SocketNetworkLogger::Net_Read_Owner_Manifest(const QString& serial, QString& text)
{
    const Reply r = call(QStringLiteral("Net_Read_Owner_Manifest"), serial);
    return r.status != kStatusOk ? r.status : textFrom(r.body, text);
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
