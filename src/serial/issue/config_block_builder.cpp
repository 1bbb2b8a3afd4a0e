/*
 * Builds the byte blocks that carry an issue request into a serial logger. Types 1 and 2 get a
 * block of minutes and encoded alarm levels, later types a block of seconds and float levels, and
 * the owner manifest has a block of its own. Both configuration builders convert alarm levels
 * through alarmLevelToStored and take every time from loggerSeconds, so stored dates and delays
 * share one clock. Entries that cannot be stored give an error text or nullopt in place of a
 * block.
 */
#include "serial/issue/config_block_builder.h"

#include "serial/blocks/block_bytes.h"
#include "serial/blocks/config_blocks.h"
#include "serial/byte_arrays.h"
#include "serial/serial_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"

#include <algorithm>
#include <cmath>

namespace kalvix::serial {

namespace {

bool isTemperatureType(int t) { return t >= 1 && t <= 8; }

void putText(const QString& text, int length, int start, QByteArray& target)
{
    QString t = text;
    Put_Text_Bytes(t, length, start, target);
}

quint32 loggerSeconds(const QDateTime& t)
{
    // Writes the date in the logger's own form and reads it back as a number. Both calls must pass
    // the same last argument, or the bytes would be read in another order than written.
    QByteArray b(4, '\0');
    Date_To_Bytes(oledate::fromDateTime(t), 0, b, false);
    return blockbytes::u32(b, 0, false);
}

// A request with fewer manifests than the block has fields yields empty texts for the rest.
QString manifest(const IssueRequest& r, int i) { return i < r.manifests.size() ? r.manifests.at(i) : QString(); }

} // namespace

bool IssueRequest::disabled() const { return sampleRateText.trimmed().compare(QStringLiteral("Disabled"), Qt::CaseInsensitive) == 0; }

std::optional<quint32> sampleRateSeconds(const QString& entryText)
{
    if (entryText.trimmed().compare(QStringLiteral("Disabled"), Qt::CaseInsensitive) == 0)
        return 86400u;
    // The interval in seconds follows the last star of the entry, so "5 min*300" gives 300. Zero,
    // a non-number or a value beyond 32 bits gives nullopt.
    const int star = entryText.lastIndexOf(QLatin1Char('*'));
    if (star < 0)
        return std::nullopt;
    bool ok = false;
    const qulonglong v = entryText.mid(star + 1).trimmed().toULongLong(&ok);
    if (!ok || v == 0 || v > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(v);
}

double alarmLevelToStored(double typed, int loggerType, bool fahrenheit)
{
    if (fahrenheit && isTemperatureType(loggerType))
        return fahrenheitToCelsius(typed);
    return typed;
}

bool alarmsSet(const IssueRequest& r) { return r.highAlarmDelay > 0 || r.lowAlarmDelay > 0; }

Block81Result buildConfigBlock81(const IssueRequest& r, int loggerType, bool fahrenheit, const QDateTime& now)
{
    Block81Result out;
    QByteArray b(kConfigBlock81Length, '\0');
    // The list position stands for minutes: index 0 is 1 minute, and positions past 254 are held
    // at 255. With no selection (-1) the sum is 0, which is stored as 15.
    int minutes = std::clamp(r.sampleRateIndex + 1, 0, 255);
    b[0] = char(minutes == 0 ? 15 : minutes);
    blockbytes::putU32(b, 1, loggerSeconds(now), false);
    putText(manifest(r, 0), 35, 5, b);
    putText(manifest(r, 1), 32, 40, b);
    // One set alarm is enough to encode both levels, so a level that cannot be stored fails the
    // block even when its own delay is 0.
    if (alarmsSet(r)) {
        const auto high = encodeAlarmLevel81(alarmLevelToStored(r.highAlarmLevel, loggerType, fahrenheit));
        const auto low = encodeAlarmLevel81(alarmLevelToStored(r.lowAlarmLevel, loggerType, fahrenheit));
        if (!high || !low) {
            out.error = resourceText(1809, "Alarm level cannot be stored in this logger.");
            return out;
        }
        b[72] = char(high->fraction);
        b[73] = char(high->integer);
        b[74] = char(std::clamp(r.highAlarmDelay, 0, 255));
        b[76] = char(low->fraction);
        b[77] = char(low->integer);
        b[78] = char(std::clamp(r.lowAlarmDelay, 0, 255));
        b[80] = char(kAlarmFlagSet);
    } else {
        b[80] = char(kAlarmFlagNotSet);
    }
    out.block = b;
    return out;
}

bool hasBleeper(int t) { return t == 6 || t == 10 || t == 15 || t == 17; }
bool hasLedChoice(int t) { return t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }

quint16 logSizeField(const IssueRequest& r, int t)
{
    switch (t) {
    case 3: return 0;
    // These types get a fixed size, and the request's own logSize is ignored.
    case 5: case 9: case 14: case 16: return 2048;
    default: return quint16(r.logSize & 0xFFFF);
    }
}

quint8 ledField(const IssueRequest& r, int t)
{
    if (t == 3)
        return 0;
    // An option outside 1 to 3 keeps 250.
    int v = 250;
    switch (r.ledFlashOption) {
    case 1: v = 100; break;
    case 2: v = 150; break;
    case 3: v = 200; break;
    default: break;
    }
    return quint8((v < 50 || v > 250) ? 250 : v);
}

quint8 bleepField(const IssueRequest& r, int t)
{
    if (!hasBleeper(t))
        return 250;
    switch (r.bleepOption) {
    case 0: return 0;
    case 1: return 25;
    case 2: return 50;
    case 3: return 125;
    default: return 250;
    }
}

quint32 startDelaySeconds(const IssueRequest& r, const QDateTime& now)
{
    if (!r.delayedStart)
        return 0;
    // Counted between the whole seconds the block holds, so issue time + delay is the start.
    const qint64 s = qint64(loggerSeconds(*r.delayedStart)) - qint64(loggerSeconds(now));
    // The difference is signed 64-bit, so a start already past comes out negative and is raised to
    // 60 instead of wrapping to a huge delay. A start 30 s ahead also becomes 60.
    return quint32(std::clamp<qint64>(s, 60, 0xFFFFFFFFll));
}

std::optional<QByteArray> buildConfigBlock480(const IssueRequest& r, int t, bool fahrenheit, const QDateTime& now)
{
    const auto interval = sampleRateSeconds(r.sampleRateText);
    if (!interval)
        return std::nullopt;
    QByteArray b(kConfigBlock480Length, '\0');
    blockbytes::putU32(b, 0, *interval, false);
    blockbytes::putU32(b, 4, startDelaySeconds(r, now), false);
    blockbytes::putU32(b, 8, loggerSeconds(now), false);
    // Each alarm stands alone here: with a delay of 0 its level is written as 0, whatever was
    // typed.
    const float high = r.highAlarmDelay > 0 ? float(alarmLevelToStored(r.highAlarmLevel, t, fahrenheit)) : 0.0f;
    const float low = r.lowAlarmDelay > 0 ? float(alarmLevelToStored(r.lowAlarmLevel, t, fahrenheit)) : 0.0f;
    blockbytes::putF32(b, 12, high, false);
    blockbytes::putF32(b, 16, low, false);
    b[20] = char(std::clamp(r.highAlarmDelay, 0, 255));
    b[21] = char(std::clamp(r.lowAlarmDelay, 0, 255));
    blockbytes::putU32(b, 22, quint32(r.customerTagNumber), false);
    const quint16 logSize = logSizeField(r, t);
    // Low byte first: 2048 is stored as 0, then 8.
    b[26] = char(logSize & 0xFF);
    b[27] = char(logSize >> 8);
    b[28] = char(ledField(r, t));
    b[29] = char(bleepField(r, t));
    putText(manifest(r, 0).trimmed(), 64, 30, b);
    putText(manifest(r, 1).trimmed(), 64, 94, b);
    putText(manifest(r, 2).trimmed(), 64, 158, b);
    // The last manifest is longer and fills the block exactly: 222 + 258 = 480. A change to any
    // length or offset must keep the fields from overlapping.
    putText(manifest(r, 3).trimmed(), 258, 222, b);
    return b;
}

QByteArray buildOwnerManifestBlock(const QString& text)
{
    // Starts from spaces where the configuration blocks start from zeros.
    QByteArray b(kOwnerManifestLength, ' ');
    putText(text.trimmed(), kOwnerManifestLength, 0, b);
    return b;
}

} // namespace kalvix::serial
