#pragma once

#include "platform/netlogger/network_logger_control.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTcpSocket>

#include <functional>
#include <optional>

// The network-logger control over a TCP connection to a bus server (the protocol of
// net_wire.h). One call at a time, blocking, on the thread that owns the object: a call
// writes its request and waits for the reply; progress events that arrive meanwhile are
// raised at once, a list change after the call. Between calls a list change is raised as it
// arrives.
//
// A call made while another is in progress (from a handler of its events) is refused with 18
// before anything is sent, and the call in progress goes on undisturbed.
//
// No server: Net_Get_Devices gives an empty list and every device call 2 (device not found).
// No reply within the call's deadline: 19, and the connection is dropped so a late reply
// cannot be taken for the next call's; the server gone in the middle of a call: 2. A reply
// that is not a well-formed record: 18.
//
// Every call is bounded whatever the server sends: one deadline from the request on (bytes
// arriving do not extend it); a reply line no longer than the call's reply can be (a record
// or a text of its fixed length, the dump up to wire::kMaxLineBytes), checked as the bytes
// arrive, before anything is parsed; all bytes of the call, events included, within the same
// budget, and at most kMaxEventsPerCall events. A call that exceeds a bound ends with 18 and
// drops the connection. Progress events that repeat the last value are not raised again; list
// changes met inside a call are raised once after it. A dump must also keep moving: besides its
// deadline, it must show progress in every window of time (10 s), as a logger does that
// gathers its whole log before it answers: its progress value goes above the highest it gave
// before (a repeat, or a value outside the event's own range, is none), or its reply grows by
// a floor of bytes that are not blanks (1 KB; blanks carry nothing of the reply). A window
// without either ends the dump as timed out (19); the events met meanwhile are raised as ever.
// A progress event carries three whole numbers of 32 bits (the event's Longs): an event with
// any other number is neither raised nor counted as progress. While a dump waits, DumpWaiting is
// raised every kWaitTickMs, whatever the server sends or withholds.
namespace kalvix::netlogger {

struct BusAddress {
    QString host;
    quint16 port = 0;
};

// The bus server's address: KALVIX_NETLOGGER_BUS ("host:port") or 127.0.0.1:47900.
BusAddress defaultBusAddress();
inline constexpr quint16 kDefaultBusPort = 47900;

class SocketNetworkLogger final : public NetworkLoggerControl {
    Q_OBJECT
public:
    explicit SocketNetworkLogger(BusAddress address, QObject* parent = nullptr);
    ~SocketNetworkLogger() override;

    // Time allowed for a connection, for a whole call, and for a whole dump (0 keeps the
    // dump's own); the device list's batch of reads gets replyMs per kSummaryBatch loggers.
    void setTimeouts(int connectMs, int replyMs, int dumpMs = 0);
    // The dump's progress floor: in every windowMs a progress value above the highest before,
    // or at least minBytes of its reply that are not blanks (minBytes 0: no floor).
    void setDumpProgressFloor(int windowMs, qint64 minBytes);
    static constexpr int kMaxEventsPerCall = 10000;
    static constexpr int kSummaryBatch = 32;
    static constexpr qint64 kReadPiece = 1024 * 1024;
    static constexpr int kWaitTickMs = 200;
    // The control's debug mode: one line per call (the call, the serial, the status; never an
    // argument, so never a pass-code) goes to the sink.
    void setDebugSink(std::function<void(const QString&)> sink) { m_debug = std::move(sink); }
    // The latest value of each setting, in the order they were last given.
    const QList<ControlSetting>& settings() const { return m_settings; }

    QStringList Net_Get_Devices() override;
    qint32 Net_Read_Type(const QString& serial, std::array<quint8, 6>& type) override;
    qint32 Net_Read_Version(const QString& serial, std::array<quint8, 10>& version) override;
    qint32 Net_Read_Version_Text(const QString& serial, QString& version) override;
    qint32 Net_Read_Status(const QString& serial, NetworkStatusRecord& record) override;
    qint32 Net_Read_Log_Setup(const QString& serial, NetworkLogSetupRecord& record) override;
    qint32 Net_Read_Channels(const QString& serial, NetworkChannelRecord& record) override;
    qint32 Net_Read_Alarm_States(const QString& serial, NetworkAlarmStates& record) override;
    qint32 Net_Read_Hardware(const QString& serial, NetworkHardwareRecord& record) override;
    qint32 Net_Read_Calibration(const QString& serial, NetworkCalibrationRecord& record) override;
    qint32 Net_Read_User_Cal(const QString& serial, NetworkUserCalRecord& record) override;
    qint32 Net_Read_Realtime(const QString& serial, NetworkRealtimeRecord& record) override;
    qint32 Net_Write_Log_Setup(const QString& serial, const NetworkLogSetupRecord& record) override;
    qint32 Net_Write_Channels(const QString& serial, const NetworkChannelRecord& record) override;
    qint32 Net_Write_User_Cal(const QString& serial, const NetworkUserCalRecord& record) override;
    qint32 Net_Read_User_Manifest(const QString& serial, QString& text) override;
    qint32 Net_Read_Owner_Manifest(const QString& serial, QString& text) override;
    qint32 Net_Write_User_Manifest(const QString& serial, const QString& text) override;
    qint32 Net_Write_Owner_Manifest(const QString& serial, const QString& text) override;
    qint32 Net_Write_Battery_Date(const QString& serial, double date) override;
    qint32 Net_Stop_Logging(const QString& serial, qint32& result) override;
    qint32 Net_Set_Disabled(const QString& serial, qint32 value) override;
    qint32 Net_Send_Pass_Code(const QString& serial, qint32 passCode) override;
    qint32 Net_Start_Logging(const QString& serial, double startDate, qint32 passCode) override;
    qint32 Net_Dump_Log(const QString& serial, NetworkLogArrays& arrays, NetworkLogInfo& info) override;
    // Sends the requests of many loggers at once and then takes their replies, so a scan costs
    // one round trip per kSummaryBatch loggers rather than six per logger.
    QList<DeviceSummary> readSummaries(const QStringList& serials) override;

    void setSetting(const ControlSetting& setting) override;

    QString Net_Company_Text() const override;
    QString Net_Control_Version() const override;
    QString Net_Library_Version() const override;
    QString Net_Driver_Version() const override;

private:
    struct Reply {
        qint32 status = kStatusOk;
        QJsonObject body;
    };
    // What one call may receive.
    struct Budget {
        QDeadlineTimer deadline;
        qint64 lineBytes = 0;   // the longest reply line
        qint64 totalBytes = 0;  // all bytes of the call, events included
        qint64 received = 0;
        int events = 0;
        bool exceeded = false;
        // The progress floor (floorBytes 0: none), counted only while there is one.
        qint64 floorBytes = 0;
        int floorWindowMs = 0;
        QDeadlineTimer window;
        qint64 carried = 0;         // bytes received that are not blanks...
        qint64 eventCarried = 0;    // ...and of those, the ones of event lines
        qint64 windowStart = 0;     // the reply's such bytes at the window's start
        std::optional<qint32> highestProgress;   // the highest progress value of the call
        bool progressRose = false;  // in this window
        bool crawled = false;
        bool ticking = false;       // DumpWaiting is raised while the call waits
    };
    // True (and noted in the debug sink) when a call is in progress: the new one must not start.
    bool refusedInsideACall(const QString& op, const QString& serial);
    // Sends a request and waits for its reply; the status is 2/19/18 when the link fails.
    Reply call(const QString& op, const QString& serial, QJsonObject args = {});
    template <typename Record, typename Parse>
    qint32 readRecord(const char* op, const QString& serial, Record& out, Parse parse);
    bool ensureConnected();
    Budget budgetFor(const QString& op, int deadlineMs) const;
    qint64 send(const QString& op, const QString& serial, QJsonObject args);
    // Waits for the reply with the id within the budget; the status says why there is none.
    std::optional<QJsonObject> await(qint64 id, Budget& budget, qint32& failure);
    // Takes complete lines off the buffer; events are handled, a reply with the id is returned.
    std::optional<QJsonObject> takeLines(qint64 waitingFor, Budget* budget);
    void handleEvent(const QJsonObject& event);
    // What an event of a call with a progress floor tells of the call's progress.
    static void noteProgress(Budget& budget, const QJsonObject& event, qint64 carriedBytes);
    // Maximum, minimum and value of a progress event; nullopt for any other event, or one with
    // a number that is not a whole number of 32 bits.
    static std::optional<std::array<qint32, 3>> progressOf(const QJsonObject& event);
    Reply finish(const QString& op, const QString& serial, std::optional<QJsonObject> answer, qint64 id,
                 qint32 failure);
    void onReadyRead();
    void drop();
    void sendSetting(const ControlSetting& s);

    BusAddress m_address;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;   // bytes of m_buffer already searched for a line end
    qint64 m_nextId = 1;
    bool m_inCall = false;
    bool m_listChangedDuringCall = false;
    int m_connectMs = 1500;
    int m_replyMs = 10000;
    int m_dumpMs = 300000;
    int m_floorWindowMs = 10000;
    qint64 m_floorBytes = 1024;
    std::optional<std::array<qint32, 3>> m_lastProgress;
    std::function<void(const QString&)> m_debug;
    QList<ControlSetting> m_settings;
};

} // namespace kalvix::netlogger
