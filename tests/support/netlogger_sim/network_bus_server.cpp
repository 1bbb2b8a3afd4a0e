/*
 * Serves a simulated bus to TCP clients as one JSON object per line. The worker lives on the
 * server's own thread, gathers the bytes of a socket until a line is complete, runs the request
 * through dispatchBusRequest and writes the reply back. The bus and the request counter are shared
 * with the threads that call withBus and requestsServed, so both sides take the owner's mutex. The
 * bus callbacks are installed under that mutex for one request or one withBus call and cleared
 * before it is released. List changes are only noted under the lock and broadcast afterwards from
 * the worker thread.
 */
#include "support/netlogger_sim/network_bus_server.h"

#include "platform/netlogger/net_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kalvix::test {

namespace wire = kalvix::netlogger::wire;

namespace {

// Sends the bytes as JSON numbers from 0 to 255, so a value that is not valid text survives the
// trip.
template <size_t N> QJsonArray byteArray(const std::array<quint8, N>& a)
{
    QJsonArray out;
    for (quint8 b : a)
        out.append(int(b));
    return out;
}

} // namespace

// Builds the reply around the request's id, lets the branch for the op set the status, and adds
// that status last. Takes no lock itself: a caller that shares the bus between threads must hold
// one.
std::optional<QJsonObject> dispatchBusRequest(SimulatedNetworkBus& bus, const QJsonObject& q)
{
    const QString op = q.value(QLatin1String("op")).toString();
    // Settings address the whole bus and get no reply, so they are handled before a serial or an
    // id is looked at.
    if (op == QLatin1String("Net_Setting")) {
        bus.applySetting({quint8(q.value(QLatin1String("setting")).toInt()),
                          ControlSetting::Kind(q.value(QLatin1String("kind")).toInt()),
                          q.value(QLatin1String("value")).toDouble()});
        return std::nullopt;
    }
    const QString s = q.value(QLatin1String("serial")).toString();
    QJsonObject r{{"id", q.value(QLatin1String("id"))}};
    qint32 status = kStatusOk;
    // Sets the status for the final insert and attaches the body only on success, so a failed read
    // never carries a default-filled record.
    auto record = [&](qint32 st, const QJsonObject& body) {
        status = st;
        if (st == kStatusOk)
            r.insert(QStringLiteral("record"), body);
    };
    auto text = [&](qint32 st, const QString& t) {
        status = st;
        if (st == kStatusOk)
            r.insert(QStringLiteral("text"), t);
    };
    const QJsonObject in = q.value(QLatin1String("record")).toObject();
    // Used when a written record cannot be parsed: the bus is not called, so the logger stays as
    // it is and no injected fault is used up.
    auto badRecord = [&] { status = kStatusUnexpected; };

    if (op == QLatin1String("Net_Get_Devices")) {
        r.insert(QStringLiteral("serials"), QJsonArray::fromStringList(bus.getDevices()));
    } else if (op == QLatin1String("Net_Read_Type")) {
        // Zero-filled because the bytes are sent whatever the status; a failed read answers with
        // six zeros.
        std::array<quint8, 6> b{};
        status = bus.readType(s, b);
        r.insert(QStringLiteral("bytes"), byteArray(b));
    } else if (op == QLatin1String("Net_Read_Version")) {
        std::array<quint8, 10> b{};
        status = bus.readVersion(s, b);
        r.insert(QStringLiteral("bytes"), byteArray(b));
    } else if (op == QLatin1String("Net_Read_Version_Text")) {
        QString t;
        // The helper takes t by reference and reads it only after the bus call has filled it, so
        // one statement is enough here.
        text(bus.readVersionText(s, t), t);
    } else if (op == QLatin1String("Net_Read_Status")) {
        NetworkStatusRecord x;
        // The read needs its own statement: as an argument next to toJson(x) it could be evaluated
        // after it, and the reply would carry the empty record.
        const qint32 st = bus.readStatus(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Log_Setup")) {
        NetworkLogSetupRecord x;
        const qint32 st = bus.readLogSetup(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Channels")) {
        NetworkChannelRecord x;
        const qint32 st = bus.readChannels(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Alarm_States")) {
        NetworkAlarmStates x;
        const qint32 st = bus.readAlarmStates(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Hardware")) {
        NetworkHardwareRecord x;
        const qint32 st = bus.readHardware(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Calibration")) {
        NetworkCalibrationRecord x;
        const qint32 st = bus.readCalibration(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_User_Cal")) {
        NetworkUserCalRecord x;
        const qint32 st = bus.readUserCal(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Read_Realtime")) {
        NetworkRealtimeRecord x;
        const qint32 st = bus.readRealtime(s, x);
        record(st, wire::toJson(x));
    } else if (op == QLatin1String("Net_Write_Log_Setup")) {
        if (const auto x = wire::logSetupFromJson(in))
            status = bus.writeLogSetup(s, *x);
        else
            badRecord();
    } else if (op == QLatin1String("Net_Write_Channels")) {
        if (const auto x = wire::channelsFromJson(in))
            status = bus.writeChannels(s, *x);
        else
            badRecord();
    } else if (op == QLatin1String("Net_Write_User_Cal")) {
        if (const auto x = wire::userCalFromJson(in))
            status = bus.writeUserCal(s, *x);
        else
            badRecord();
    } else if (op == QLatin1String("Net_Read_User_Manifest")) {
        QString t;
        text(bus.readUserManifest(s, t), t);
    } else if (op == QLatin1String("Net_Read_Owner_Manifest")) {
        QString t;
        text(bus.readOwnerManifest(s, t), t);
    } else if (op == QLatin1String("Net_Write_User_Manifest")) {
        // A request without text reads as an empty string and so clears the manifest.
        status = bus.writeUserManifest(s, q.value(QLatin1String("text")).toString());
    } else if (op == QLatin1String("Net_Write_Owner_Manifest")) {
        status = bus.writeOwnerManifest(s, q.value(QLatin1String("text")).toString());
    } else if (op == QLatin1String("Net_Write_Battery_Date")) {
        status = bus.writeBatteryDate(s, q.value(QLatin1String("date")).toDouble());
    } else if (op == QLatin1String("Net_Stop_Logging")) {
        qint32 result = 0;
        status = bus.stopLogging(s, result);
        r.insert(QStringLiteral("result"), result);
    } else if (op == QLatin1String("Net_Set_Disabled")) {
        status = bus.setDisabled(s, q.value(QLatin1String("value")).toInt());
    } else if (op == QLatin1String("Net_Send_Pass_Code")) {
        status = bus.sendPassCode(s, q.value(QLatin1String("passCode")).toInt());
    } else if (op == QLatin1String("Net_Start_Logging")) {
        status = bus.startLogging(s, q.value(QLatin1String("startDate")).toDouble(),
                                  q.value(QLatin1String("passCode")).toInt());
    } else if (op == QLatin1String("Net_Dump_Log")) {
        NetworkLogArrays a;
        NetworkLogInfo i;
        status = bus.dumpLog(s, a, i);
        if (status == kStatusOk)
            r.insert(QStringLiteral("dump"), wire::toJson(a, i));
    } else {
        // An unknown op, or a request without one, is still answered, so the client does not wait
        // in vain.
        status = kStatusUnexpected;
    }
    // Checked after the branches so that it covers any call. The bus gives up on a fault before it
    // touches the logger, so an unanswered write has changed nothing.
    if (status == SimulatedNetworkBus::kSilent)
        return std::nullopt;
    r.insert(QStringLiteral("status"), status);
    return r;
}

// Once moved to the server's thread, its client list and buffers are touched only there and need
// no lock.
class NetworkBusServerWorker : public QObject {
public:
    explicit NetworkBusServerWorker(NetworkBusServer& owner) : m_owner(owner) {}

    // Must run on the worker's thread, because the QTcpServer created here belongs to the thread
    // that creates it, as do its sockets.
    bool listen(quint16 port)
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                m_clients << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_clients.removeAll(socket);
                    // Deleted later, since the socket is still emitting the signal being handled.
                    socket->deleteLater();
                });
            }
        });
        return m_server->listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return m_server->serverPort(); }

    void broadcastListNotify()
    {
        const QByteArray line = wire::line({{"event", "ListNotify"}});
        for (QTcpSocket* c : std::as_const(m_clients))
            c->write(line);
    }

private:
    void serve(QTcpSocket* socket)
    {
        // TCP keeps no message borders: a read may bring half a line or several, so the unfinished
        // rest waits here for the next readyRead.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        bool listChanged = false;
        for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
            // A line that is not a JSON object becomes an empty request, which is answered with
            // kStatusUnexpected.
            const QJsonObject request = QJsonDocument::fromJson(buffer.left(end)).object();
            buffer.remove(0, end + 1);
            std::optional<QJsonObject> reply;
            {
                // Held for the whole request, so withBus and requestsServed wait until even a slow
                // dump is done.
                std::lock_guard lock(m_owner.m_mutex);
                SimulatedNetworkBus& bus = m_owner.m_bus;
                bus.onProgress = [socket](qint64 max, qint64 min, qint64 value) {
                    socket->write(wire::line({{"event", "UpgradeProgressBar"}, {"max", max}, {"min", min}, {"value", value}}));
                    // Sent as it is raised: a logger that gathers slowly shows its progress meanwhile.
                    socket->flush();
                };
                // Only noted here; the clients are told after the replies have been written and
                // the lock is released.
                bus.onListChanged = [&listChanged] { listChanged = true; };
                reply = dispatchBusRequest(bus, request);
                // The callbacks capture this socket and a local variable, so they must not stay on
                // the bus beyond the request.
                bus.onProgress = nullptr;
                bus.onListChanged = nullptr;
                ++m_owner.m_served;
            }
            if (reply)
                socket->write(wire::line(*reply));
        }
        // Complete lines are out of the buffer by now, so the limit applies to a line whose end
        // has not arrived.
        if (buffer.size() > wire::kMaxLineBytes)
            socket->abort();
        if (listChanged)
            broadcastListNotify();
    }

    NetworkBusServer& m_owner;
    QTcpServer* m_server = nullptr;
    QList<QTcpSocket*> m_clients;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

NetworkBusServer::NetworkBusServer() = default;

// The thread must have ended before the members go: the worker uses the bus and the mutex, and a
// QThread may not be destroyed while running.
NetworkBusServer::~NetworkBusServer() { stop(); }

bool NetworkBusServer::start(quint16 port)
{
    // Already running: the port asked for is ignored and the current one stays.
    if (m_worker)
        return true;
    m_worker = new NetworkBusServerWorker(*this);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    bool ok = false;
    // Waits until listen has run on the worker's thread, which is why the lambda may write to the
    // local ok and to m_port.
    QMetaObject::invokeMethod(
        m_worker, [this, port, &ok] {
            ok = m_worker->listen(port);
            m_port = ok ? m_worker->port() : 0;
        },
        Qt::BlockingQueuedConnection);
    // Ends the thread again, so a later start can try another port.
    if (!ok)
        stop();
    return ok;
}

void NetworkBusServer::stop()
{
    if (!m_worker)
        return;
    // The worker (with its server and sockets) goes when its thread finishes.
    m_worker->deleteLater();
    m_worker = nullptr;
    // The deferred delete is carried out as the thread finishes, and wait makes sure no request is
    // running once stop returns.
    m_thread.quit();
    m_thread.wait();
    m_port = 0;
}

// f must not call withBus or requestsServed itself: the mutex is not recursive and the call would
// never return.
void NetworkBusServer::withBus(const std::function<void(SimulatedNetworkBus&)>& f)
{
    bool listChanged = false;
    {
        std::lock_guard lock(m_mutex);
        m_bus.onListChanged = [&listChanged] { listChanged = true; };
        f(m_bus);
        m_bus.onListChanged = nullptr;
    }
    // The sockets belong to the worker's thread, so the broadcast is queued there and may go out
    // after withBus has returned. Replacing a logger reports two changes but sends one ListNotify.
    if (listChanged && m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->broadcastListNotify(); }, Qt::QueuedConnection);
}

int NetworkBusServer::requestsServed() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

} // namespace kalvix::test
