#pragma once

#include <QByteArray>
#include <QString>

// Identification of a serial logger from the data of its ID reply.
namespace kalvix::serial {

struct IdentityDecode {
    bool recognised = false;
    int loggerType = 0;            // 0 when not recognised
    QString text;                  // the identity text as received (type 1: the 18 characters from byte 4)
    bool hasVersions = false;      // a 25-byte reply carries hardware and software versions
    QString hardwareVersion;       // decimal of bytes 0-1, most significant first
    QString softwareVersion;       // decimal of bytes 2-3
    qint16 expectedLength = 0;     // reply length of the identity of that type (25 or 20)
    bool temperatureReadings = true;
    QString electricalUnitText;    // "mA" for the current loggers, else empty
};

// The identity text is compared after removing surrounding spaces, with letter case as in
// the logger table. Pure: changes no state.
IdentityDecode decodeIdentity(const QByteArray& data);

// The bytes of the reply as text, one character per byte (for the log).
QString identityLogText(const QByteArray& data);

} // namespace kalvix::serial
