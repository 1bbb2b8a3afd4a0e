/*
 * Converts text to and from compact or printable forms: four characters in three bytes, hex
 * digits, and four characters in a 32-bit number. Where bytes travel in a QString, each character
 * stands for one byte, so codes above 255 either give an empty result or keep only their low byte,
 * depending on the function. Bad input is answered with an empty text, zeros or blanks and never
 * with a message.
 */
#include "shell/helpers/text_codes.h"

#include <QLocale>

namespace kalvix {

namespace {

// Codes 32 to 95 pack; anything else packs as a blank.
int alphabetIndex(QChar c)
{
    const ushort code = c.unicode();
    if (code < 32 || code > 95)
        return 0;
    // The range ends at 95, so the index is at most 63 and fits in 6 bits.
    return code - 32;
}

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

QByteArray packText6Bit(const QString& text)
{
    // Upper case comes before the padding because it can lengthen the text ("ß" becomes "SS"). The
    // padding blanks are not marked, so unpacking returns them as part of the text.
    QString t = text.toUpper();
    while (t.size() % 4 != 0)
        t += QLatin1Char(' ');
    QByteArray out;
    out.reserve(t.size() / 4 * 3);
    for (qsizetype i = 0; i < t.size(); i += 4) {
        // "ABCD" has the indexes 33, 34, 35 and 36, which join to the 24 bits 0x8628E4 and leave
        // as the bytes 86 28 E4.
        const quint32 v = (quint32(alphabetIndex(t[i])) << 18) | (quint32(alphabetIndex(t[i + 1])) << 12)
                          | (quint32(alphabetIndex(t[i + 2])) << 6) | quint32(alphabetIndex(t[i + 3]));
        out.append(static_cast<char>((v >> 16) & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
        out.append(static_cast<char>(v & 0xFF));
    }
    return out;
}

QString unpackText6Bit(const QByteArray& bytes)
{
    QByteArray b = bytes;
    // Missing bytes count as zero, so a single byte still yields four characters, the last two of
    // them blanks.
    while (b.size() % 3 != 0)
        b.append('\0');
    QString out;
    out.reserve(b.size() / 3 * 4);
    for (qsizetype i = 0; i < b.size(); i += 3) {
        // Without the cast a byte from 128 up could be negative where char is signed, and the
        // divisions below would give wrong codes.
        const int b0 = static_cast<unsigned char>(b[i]);
        const int b1 = static_cast<unsigned char>(b[i + 1]);
        const int b2 = static_cast<unsigned char>(b[i + 2]);
        out += QChar(32 + b0 / 4);
        out += QChar(32 + (b0 % 4) * 16 + b1 / 16);
        out += QChar(32 + (b1 % 16) * 4 + b2 / 64);
        out += QChar(32 + b2 % 64);
    }
    return out;
}

QString Pack_Text_6Bit(const QString& text, bool pack)
{
    if (pack)
        return QString::fromLatin1(packText6Bit(text));
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 255)
            return {};
        bytes.append(static_cast<char>(c.unicode()));
    }
    return unpackText6Bit(bytes);
}

QString Bytes_To_Hex_Text(const QByteArray& bytes)
{
    // Whole download logs pass through here: one allocation, filled in place.
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar* p = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *p++ = QLatin1Char(kHexDigits[b >> 4]);
        *p++ = QLatin1Char(kHexDigits[b & 0x0F]);
    }
    return out;
}

QString Copy_Text(const QString& text) { return text; }

QString Reverse_Text(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[text.size() - 1 - i];
    return out;
}

QString Text_To_Hex_Pairs(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const ushort code = c.unicode();
        if (code > 255)
            return {};
        out += QLatin1Char(kHexDigits[code >> 4]);
        out += QLatin1Char(kHexDigits[code & 0x0F]);
    }
    return out;
}

qint32 Chars_To_Long(const QString& fourChars)
{
    quint32 v = 0;
    for (int i = 0; i < 4 && i < fourChars.size(); ++i) {
        const ushort code = fourChars[i].unicode() & 0xFF;
        if (i == 3 && code >= 128)
            break; // does not fit a signed 32-bit sum
        // The first character is the lowest byte: "ABCD" gives 0x44434241. A shorter text leaves
        // the upper bytes zero.
        v |= quint32(code) << (8 * i);
    }
    return static_cast<qint32>(v);
}

QString Hex_To_Chars(const QString& hexText)
{
    QString digits = hexText.trimmed();
    // Short input is filled with leading zeros, so "41" gives "A" followed by three null
    // characters. More than 8 digits, or a text that is not hex, gives four null characters.
    if (digits.size() < 8)
        digits = QString(8 - digits.size(), QLatin1Char('0')) + digits;
    bool ok = digits.size() == 8;
    const uint v = ok ? digits.toUInt(&ok, 16) : 0;
    if (!ok)
        return QString(4, QChar(0));
    QString out;
    // Lowest byte first, matching Chars_To_Long: "44434241" becomes "ABCD".
    for (int i = 0; i < 4; ++i)
        out += QChar((v >> (8 * i)) & 0xFF);
    return out;
}

double Point_Text_To_Number(const QString& text)
{
    QString t = text;
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    // Only the first point is turned into a comma: "12.5" is read as "12,5" and gives 12.5.
    if (dot >= 0)
        t[dot] = QLatin1Char(',');
    // Read by the rules of a locale with a decimal comma: that is the only locale in which the
    // program calls this.
    static const QLocale commaLocale(QLocale::German, QLocale::Germany);
    bool ok = false;
    const double v = commaLocale.toDouble(t.trimmed(), &ok);
    return ok ? v : 0.0;
}

QString Text_Up_To_Char(const QString& text, int charCode)
{
    const qsizetype i = text.indexOf(QChar(charCode));
    // The character itself is left out; without it the whole text is returned.
    return i < 0 ? text : text.left(i);
}

} // namespace kalvix
