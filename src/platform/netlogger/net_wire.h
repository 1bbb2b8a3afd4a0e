#pragma once

#include "platform/netlogger/net_records.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// The bus protocol between the network-logger control and a bus server: one JSON object per
// line, UTF-8, newline-terminated.
//   request  {"id": n, "op": "<call>", "serial": "...", ...arguments}
//   reply    {"id": n, "status": s, ...results}
//   event    {"event": "UpgradeProgressBar", "max": a, "min": b, "value": c} | {"event": "ListNotify"}
// Records travel as objects of named fields; readings as base64 of little-endian 32-bit
// integers. A record read from the wire is checked for shape: a missing or mistyped field
// makes the whole record unreadable (nullopt), never a record of zeros.
namespace kalvix::netlogger::wire {

// The largest line either side accepts (a full dump of nine channels at the largest memory
// is well below it).
inline constexpr qint64 kMaxLineBytes = 64 * 1024 * 1024;

QJsonObject toJson(const NetworkStatusRecord& r);
QJsonObject toJson(const NetworkLogSetupRecord& r);
QJsonObject toJson(const NetworkChannelRecord& r);
QJsonObject toJson(const NetworkAlarmStates& r);
QJsonObject toJson(const NetworkHardwareRecord& r);
QJsonObject toJson(const NetworkCalibrationRecord& r);
QJsonObject toJson(const NetworkUserCalRecord& r);
QJsonObject toJson(const NetworkRealtimeRecord& r);
QJsonObject toJson(const NetworkLogArrays& arrays, const NetworkLogInfo& info);

std::optional<NetworkStatusRecord> statusFromJson(const QJsonObject& o);
std::optional<NetworkLogSetupRecord> logSetupFromJson(const QJsonObject& o);
std::optional<NetworkChannelRecord> channelsFromJson(const QJsonObject& o);
std::optional<NetworkAlarmStates> alarmStatesFromJson(const QJsonObject& o);
std::optional<NetworkHardwareRecord> hardwareFromJson(const QJsonObject& o);
std::optional<NetworkCalibrationRecord> calibrationFromJson(const QJsonObject& o);
std::optional<NetworkUserCalRecord> userCalFromJson(const QJsonObject& o);
std::optional<NetworkRealtimeRecord> realtimeFromJson(const QJsonObject& o);
bool dumpFromJson(const QJsonObject& o, NetworkLogArrays& arrays, NetworkLogInfo& info);

// One line of the protocol (compact JSON and the newline).
QByteArray line(const QJsonObject& o);

} // namespace kalvix::netlogger::wire
