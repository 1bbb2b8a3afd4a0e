#pragma once

#include "platform/netlogger/network_logger_control.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <functional>

// The real-time view's logic: one refresh reads the logger's live values and alarm states and
// turns them into nine rows (value text, type text, trend and alarm images); the refresh
// interval follows the logger's sample interval.
//
// Unlike the first version of this view, a failed refresh keeps the rows of the last good one
// (it does not show zeros as live values, nor reset the trend), and the channel and log
// set-up are read again on every refresh until a read of them succeeds.
namespace kalvix::network {

using namespace kalvix::netlogger;

// Images of the view: alarm (channel list), trends and out of range (trend list); 0 none.
enum RealtimeImage { kNoImage = 0, kAlarmImage = 1, kRisingImage = 2, kSteadyImage = 3, kFallingImage = 4,
                     kOutOfRangeImage = 5 };

// The refresh interval for a sample interval: <= 1 s 2 s, 2..29 s that many seconds, else 30 s.
int realtimeIntervalMs(qint32 sampleSeconds);

// "<type text><separator><linearisation text>" from [GRAPH_TREE] texts by key, trimmed.
QString Input_Type_Text(qint32 inputType, qint32 linearisation, const std::function<QString(const QString&)>& graphTree);

struct RealtimeRow {
    int channel = 0;
    QString channelText;     // [REALTIME] CH + number
    bool alarm = false;
    QString descriptor;
    QString valueText;
    QString typeText;
    int trend = kNoImage;
};

// What the refresh needs from the program: texts and the temperature scale.
struct RealtimeTexts {
    std::function<QString(const QString&)> realtime;    // [REALTIME] by key
    std::function<QString(const QString&)> graphTree;   // [GRAPH_TREE] by key
    QString temperatureUnit;                            // the degree sign and C or F
    bool fahrenheit = false;
    // The numbers' decimal character: the interface's (the program's default locale), as in
    // every other window; the system's may differ from it.
    QLocale locale = QLocale();
};

class RealtimeView {
public:
    RealtimeView(QString serial, RealtimeTexts texts);

    // One refresh: the status of the reads (0 success; the first failing status; 18 after an
    // unexpected error). On success the rows are rebuilt; on failure the last rows stay.
    qint32 refresh(NetworkLoggerControl& control);

    const QList<RealtimeRow>& rows() const { return m_rows; }
    qint32 lastStatus() const { return m_lastStatus; }
    int intervalMs() const { return realtimeIntervalMs(m_setup.sampleSeconds); }
    QString caption() const;
    bool setupRead() const { return m_setupRead; }

    // The value text of a channel (exposed for the table of formats).
    QString valueText(int channel, float value) const;

private:
    void buildRows(const NetworkRealtimeRecord& live, const NetworkAlarmStates& alarms);

    QString m_serial;
    RealtimeTexts m_texts;
    NetworkChannelRecord m_channels;
    NetworkLogSetupRecord m_setup;
    bool m_setupRead = false;
    std::array<float, 9> m_previous{};   // 0 CH9, 1-4 CH1-4, 5-8 CH5-8
    QList<RealtimeRow> m_rows;
    qint32 m_lastStatus = 0;
};

} // namespace kalvix::network
