#include "platform/onewire/rom_id.h"

namespace kalvix::onewire {

namespace {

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

} // namespace

bool isRomIdText(const QString& text)
{
    if (text.size() != 16)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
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

} // namespace kalvix::onewire
