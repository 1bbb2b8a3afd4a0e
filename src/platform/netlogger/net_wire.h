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
// The longest reply line of any call but the dump and the device list: every record and text
// is of fixed, short length, so even fully escaped it stays far below.
inline constexpr qint64 kMaxRecordLineBytes = 64 * 1024;
// The device list's line: kMaxBusLoggers serials and room for a server that lists more.
inline constexpr qint64 kMaxListLineBytes = 4 * 1024 * 1024;
// Readings one dump can carry at all (four bytes each, Base64 in one line).
inline constexpr qint32 kMaxDumpReadings = qint32(kMaxLineBytes / 4);

// The lengths of the loggers' texts, in characters: the location, the user and the owner
// manifest as the logger holds them; the others (channel names, units, the version text)
// have no length of their own and get a generous one.
inline constexpr qsizetype kMaxLocationChars = 12;
inline constexpr qsizetype kMaxUserManifestChars = 255;
inline constexpr qsizetype kMaxOwnerManifestChars = 64;
inline constexpr qsizetype kMaxShortTextChars = 64;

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
// The count must be one the arrays hold: each array holds exactly count readings or none.
bool dumpFromJson(const QJsonObject& o, NetworkLogArrays& arrays, NetworkLogInfo& info);
// The serials of a device list reply (at most kMaxBusLoggers; cut set when it held more),
// each a short printable text; anything else is not a logger this program can address and
// is left out. nullopt when the reply has no list.
std::optional<QStringList> serialsFromJson(const QJsonObject& reply, bool& cut);
// The text of a text reply, nullopt when missing or longer than maxChars.
std::optional<QString> textFromJson(const QJsonObject& reply, qsizetype maxChars);

// One line of the protocol (compact JSON and the newline).
QByteArray line(const QJsonObject& o);

} // namespace kalvix::netlogger::wire
