#pragma once

#include "support/netlogger_sim/network_bus_sim.h"

#include <QJsonObject>
#include <QThread>

#include <functional>
#include <mutex>
#include <optional>

// The simulated bus behind a real TCP server on localhost, speaking the protocol of
// platform/netlogger/net_wire.h: the program's SocketNetworkLogger (or several) connects to
// it like to the bus of real loggers. The server runs on its own thread; tests and the
// command-line tool change the loggers through withBus().
namespace kalvix::test {

// One request of the protocol against the bus; nullopt when no reply is due (a setting, or
// a call that an injected fault leaves unanswered).
std::optional<QJsonObject> dispatchBusRequest(SimulatedNetworkBus& bus, const QJsonObject& request);

class NetworkBusServerWorker;

class NetworkBusServer {
public:
    NetworkBusServer();
    ~NetworkBusServer();

    // Listens on 127.0.0.1 (port 0: any free port); false when the port is taken.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }

    // Runs f on the bus while no request is served; a change of the logger list is then told
    // to every connected client (ListNotify).
    void withBus(const std::function<void(SimulatedNetworkBus&)>& f);
    // Requests served so far (settings included).
    int requestsServed() const;

private:
    friend class NetworkBusServerWorker;
    SimulatedNetworkBus m_bus;
    mutable std::mutex m_mutex;
    QThread m_thread;
    NetworkBusServerWorker* m_worker = nullptr;
    quint16 m_port = 0;
    int m_served = 0;
};

} // namespace kalvix::test
