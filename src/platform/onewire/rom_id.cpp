/*
 * Checks 1-Wire ROM ids and takes device names apart. Text passes a digit test before its bytes
 * are converted and their CRC compared, and matching an address to a name rests on both the parser
 * and that check.
 */
#include "platform/onewire/rom_id.h"

#include <algorithm>

namespace kalvix::onewire {

namespace {

// Works from the lowest bit up, so the polynomial stands bit-reversed as 0x8C. The single byte
// 0x01 gives 0x5E.
quint8 crc8(const quint8* bytes, int n)
{
    quint8 crc = 0;
    for (int i = 0; i < n; ++i) {
        quint8 b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ b) & 1) != 0;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

// ASCII only: QChar's own digit test would also accept the digits of other scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// The hex digits of text from at on, as many as count; empty when they are not all there.
QString hexRun(const QString& text, qsizetype at, qsizetype count)
{
    if (at + count > text.size())
        return {};
    for (qsizetype i = at; i < at + count; ++i)
        if (!isHexDigit(text.at(i)))
            return {};
    return text.mid(at, count);
}

} // namespace

bool isRomIdText(const QString& text)
{
    if (text.size() != 16)
        return false;
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isCheckedRomId(const QString& text)
{
    if (!isRomIdText(text))
        return false;
    quint8 bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = quint8(text.mid(2 * i, 2).toUInt(nullptr, 16));
    return crc8(bytes, 7) == bytes[7];
}

std::optional<OwfsDeviceName> parseOwfsDeviceName(const QString& name)
{
    // Longer than the longest form ("/21.0123456789AB.CC") is none of them, however it goes on.
    if (name.size() > 19)
        return std::nullopt;
    // "/21.0123456789AB" starts at 1, reads the family to 3, skips the dot, reads the id from 4
    // and stops at 16, its full length.
    qsizetype at = name.startsWith(QLatin1Char('/')) ? 1 : 0;
    auto dot = [&] {
        if (at < name.size() && name.at(at) == QLatin1Char('.'))
            ++at;
    };
    OwfsDeviceName d;
    d.family = hexRun(name, at, 2);
    if (d.family.isEmpty())
        return std::nullopt;
    at += 2;
    dot();
    d.id = hexRun(name, at, 12);
    if (d.id.isEmpty())
        return std::nullopt;
    at += 12;
    if (at < name.size()) {
        dot();
        d.crc = hexRun(name, at, 2);
        if (d.crc.isEmpty())
            return std::nullopt;
        at += 2;
    }
    if (at != name.size())
        return std::nullopt;
    return d;
}

bool isRomIdOf(const QString& address, const OwfsDeviceName& device)
{
    if (!isCheckedRomId(address))
        return false;
    // A name without a CRC borrows the address's own, which the check above has already proved.
    const QString named = device.family + device.id + (device.crc.isEmpty() ? address.right(2) : device.crc);
    return address.compare(named, Qt::CaseInsensitive) == 0;
}

} // namespace kalvix::onewire
