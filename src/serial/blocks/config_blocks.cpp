/*
 * Turns the configuration blocks read from a logger into fields of TagSetup, and converts alarm
 * levels to and from their two-byte form. Each block decoder tests the exact length before
 * anything else, so a refused block leaves the record untouched. Numbers in these blocks are read
 * with the low byte first, and times become fractions of a day.
 */
#include "serial/blocks/config_blocks.h"

#include "serial/blocks/block_bytes.h"
#include "serial/byte_arrays.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "shell/types/tag_setup.h"

#include <cmath>

namespace kalvix::serial {

using namespace blockbytes;

// Example: -5.25 splits into -5 and -64/256, stored as integer byte 251 and fraction byte 192.
std::optional<Level81Bytes> encodeAlarmLevel81(double level)
{
    // NaN would pass the range tests below, as its comparisons are false, and converting it to int
    // is undefined.
    if (!std::isfinite(level))
        return std::nullopt;
    double whole = std::trunc(level);
    double frac = roundHalfEven(256.0 * (level - whole), 0);
    // 21.999 would round its fraction to 256: carry it into the whole part.
    if (frac >= 256.0) {
        whole += 1.0;
        frac -= 256.0;
    } else if (frac <= -256.0) {
        whole -= 1.0;
        frac += 256.0;
    }
    // Tested after the carry: 127.999 has become 128 by now and no longer fits.
    if (whole < -128.0 || whole > 127.0)
        return std::nullopt;
    // A negative level whose whole part is 0 has only its fraction byte to carry the sign, and
    // the logger reads that as a positive level: the only levels in range the block can't hold.
    if (whole == 0.0 && frac < 0.0)
        return std::nullopt;
    Level81Bytes b;
    b.integer = quint8(int(whole) & 0xFF);
    b.fraction = quint8(int(frac) & 0xFF);
    return b;
}

// Reverses the encoding: 251 and 192 give -5 - 64/256 = -5.25. The remainder by 256 matters for a
// zero fraction byte, since without it 251 and 0 would read as -6 instead of -5.
double decodeAlarmLevel81(Level81Bytes b)
{
    double v;
    if (b.integer < 128)
        v = b.integer + b.fraction / 256.0;
    else
        v = (int(b.integer) - 256) - ((256 - int(b.fraction)) % 256) / 256.0;
    return roundHalfEven(v, 2);
}

bool alarmLevelFitsBlock81(double level) { return encodeAlarmLevel81(level).has_value(); }

bool decodeConfigBlock81(const QByteArray& block, TagSetup& setup)
{
    if (block.size() != kConfigBlock81Length)
        return false;
    setup.Spare_in_TAG_SETUP_Structure = kLogSize81;
    // The byte counts minutes: 15 gives 900/86400 of a day.
    setup.Sample_Rate = u8(block, 0) * 60.0 / 86400.0;
    setup.Delay_Start_Period = 0;
    setup.Start_DateTime = oledate::fromLoggerSeconds(u32(block, 1, false));
    if (u8(block, 80) == kAlarmFlagSet) {
        // Level81Bytes begins with its fraction, so byte 72 is the fraction and byte 73 the
        // integer.
        setup.Alarm_Max_Temperature = float(decodeAlarmLevel81({u8(block, 72), u8(block, 73)}));
        setup.Alarm_Max_Time = u8(block, 74);
        setup.Alarm_Min_Temperature = float(decodeAlarmLevel81({u8(block, 76), u8(block, 77)}));
        setup.Alarm_Min_Time = u8(block, 78);
    } else {
        setup.Alarm_Max_Temperature = 0.0f;
        setup.Alarm_Min_Temperature = 0.0f;
        setup.Alarm_Max_Time = 0;
        setup.Alarm_Min_Time = 0;
    }
    QByteArray manifest = block.mid(5, TagSetup::kManifestTextLength);
    for (char& c : manifest)
        if (c == 0)
            c = ' ';
    setup.manifest_text = ansiBytesToText(manifest);
    return true;
}

bool decodeConfigBlock480(const QByteArray& block, int loggerType, TagSetup& setup)
{
    if (block.size() != kConfigBlock480Length)
        return false;
    // A level that is not a finite number is taken as 0.
    auto level = [&](int at) {
        const float v = f32(block, at, false);
        return std::isfinite(v) ? v : 0.0f;
    };
    setup.Sample_Rate = double(u32(block, 0, false)) / 86400.0;
    // Capped so that a large unsigned count cannot turn negative in the signed field.
    setup.Delay_Start_Period = qint32(std::min<quint32>(u32(block, 4, false), 0x7FFFFFFF));
    setup.Start_DateTime = oledate::fromLoggerSeconds(u32(block, 8, false));
    setup.Alarm_Max_Temperature = level(12);
    setup.Alarm_Min_Temperature = level(16);
    setup.Alarm_Max_Time = u8(block, 20);
    setup.Alarm_Min_Time = u8(block, 21);
    setup.Customer_Tag_Number = qint32(u32(block, 22, false));
    const quint16 logSize = u16(block, 26, false);
    // Sizes from 32768 up do not fit a qint16, so they get the fixed size that type 3 has.
    setup.Spare_in_TAG_SETUP_Structure = (loggerType == 3 || logSize >= 32768) ? qint16(16384) : qint16(logSize);

    QByteArray manifests = block.mid(30);
    bool allUnwritten = true;
    for (char& c : manifests) {
        // Tested before zero bytes become spaces. A single byte other than 0xFF makes the whole
        // area count as text.
        if (quint8(c) != 0xFF)
            allUnwritten = false;
        if (c == 0)
            c = ' ';
    }
    if (allUnwritten) {
        setup.User_Manifest_Text.clear();
    } else {
        QString text = ansiBytesToText(manifests);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        setup.User_Manifest_Text = text;
    }
    return true;
}

// An empty string means an owner text that was never written or is blank, while nullopt means the
// answer had the wrong length; callers can tell the two apart.
std::optional<QString> decodeOwnerManifest(const QByteArray& block)
{
    if (block.size() != kOwnerManifestLength)
        return std::nullopt;
    bool unwritten = true;
    QByteArray b = block;
    for (char& c : b) {
        if (quint8(c) != 0xFF)
            unwritten = false;
        if (c == 0)
            c = ' ';
    }
    if (unwritten)
        return QString();
    return ansiBytesToText(b).trimmed();
}

} // namespace kalvix::serial
