#pragma once

#include "serial/issue/issue_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The bytes an issue writes into a serial logger: the 81-byte configuration block of types
// 1 and 2, the 480-byte block of types 3-17 and the 64-byte owner manifest.
namespace kalvix::serial {

// Level in degrees C of a level typed in the display scale (temperature loggers, types 1-8,
// with the Fahrenheit scale: C = (F - 32) x 5 / 9; other loggers as typed).
double alarmLevelToStored(double typed, int loggerType, bool fahrenheit);

// True when at least one alarm delay list shows an entry other than "Not Set".
bool alarmsSet(const IssueRequest& request);

struct Block81Result {
    QByteArray block;      // 81 bytes; empty when an alarm level cannot be stored
    QString error;
};
// now: the issue time written into bytes 1-4.
Block81Result buildConfigBlock81(const IssueRequest& request, int loggerType, bool fahrenheit, const QDateTime& now);

// Bytes 26-29 of the 480-byte block for a type, and what the issue prints about them.
quint16 logSizeField(const IssueRequest& request, int loggerType);
quint8 ledField(const IssueRequest& request, int loggerType);
quint8 bleepField(const IssueRequest& request, int loggerType);
bool hasBleeper(int loggerType);        // types 6, 10, 15, 17
bool hasLedChoice(int loggerType);      // types 4, 6, 7, 8, 10, 15, 17

// Start delay in seconds: 0 without a delayed start, otherwise the time to it, at least 60.
quint32 startDelaySeconds(const IssueRequest& request, const QDateTime& now);

// The whole 480-byte block; nullopt when the sample rate entry carries no interval.
std::optional<QByteArray> buildConfigBlock480(const IssueRequest& request, int loggerType, bool fahrenheit,
                                              const QDateTime& now);

// 64 characters, trimmed and space-padded (an empty text gives 64 spaces).
QByteArray buildOwnerManifestBlock(const QString& text);

} // namespace kalvix::serial
