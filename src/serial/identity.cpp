/*
 * Recognises a serial logger from its identity reply by separating any version bytes from the
 * text, then looking the trimmed text up in the logger type table.
 */
#include "serial/identity.h"

#include "serial/byte_arrays.h"
#include "shell/types/logger_types.h"

namespace kalvix::serial {

QString identityLogText(const QByteArray& data) { return ansiBytesToText(data); }

IdentityDecode decodeIdentity(const QByteArray& data)
{
    IdentityDecode d;
    QByteArray textBytes = data;
    if (data.size() == 25) {
        d.hasVersions = true;
        // The casts keep bytes above 127 from counting as negative. Bytes 1 and 44 give 1 * 256 +
        // 44 = 300.
        d.hardwareVersion = QString::number(quint8(data[0]) * 256 + quint8(data[1]));
        d.softwareVersion = QString::number(quint8(data[2]) * 256 + quint8(data[3]));
        // Takes bytes 4 to 21; the last three bytes of the reply are not used.
        textBytes = data.mid(4, 18);
    }
    d.text = ansiBytesToText(textBytes);
    // Only spaces count as surrounding blanks here, as the loggers pad with spaces.
    qsizetype a = 0;
    qsizetype b = d.text.size();
    while (a < b && d.text[a] == QLatin1Char(' '))
        ++a;
    while (b > a && d.text[b - 1] == QLatin1Char(' '))
        --b;
    const QString trimmed = d.text.mid(a, b - a);
    const int type = trimmed.isEmpty() ? 0 : loggerTypeFromIdentity(trimmed);
    const LoggerTypeInfo* info = loggerTypeInfo(type);
    // An unrecognised reply still returns its text and versions, with loggerType and
    // expectedLength left at 0.
    if (type == 0 || !info || !info->isSerial())
        return d;
    d.recognised = true;
    d.loggerType = type;
    d.expectedLength = qint16(info->identityReplyLength);
    d.temperatureReadings = info->temperatureReadings;
    d.electricalUnitText = QString::fromLatin1(info->identityUnitText.data(), qsizetype(info->identityUnitText.size()));
    return d;
}

} // namespace kalvix::serial
