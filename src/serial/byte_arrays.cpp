/*
 * Converts between fields in byte arrays and program values, and words the distance between two
 * day values. Integers, singles and dates all go through readU32 and writeU32, which alone deal
 * with byte order; texts go one character at a time through the Windows-1252 helpers. Readers
 * check the whole field before touching it, because readU32 does not. Writers test each byte's
 * index instead, so a field that straddles the end of the target is written in part. No state is
 * kept between calls.
 */
#include "serial/byte_arrays.h"

#include "shell/helpers/word_join.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "serial/serial_texts.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <bit>
#include <cmath>

namespace kalvix {

namespace {

// Both ends are inclusive. The 64-bit parameters let callers pass start + 3 without overflow for a
// start near the top of the 32-bit range.
bool inside(qint64 first, qint64 last, const QByteArray& bytes)
{
    return first >= 0 && last >= first && last < bytes.size();
}

// Has no bounds check of its own, so callers must have passed inside() for start..start+3. The
// bytes 12 34 56 78 (hex) give 0x12345678 with msbFirst and 0x78563412 without.
quint32 readU32(qint32 start, const QByteArray& bytes, bool msbFirst)
{
    quint32 v = 0;
    for (int k = 0; k < 4; ++k) {
        const quint8 b = quint8(bytes[start + k]);
        if (msbFirst)
            v = (v << 8) | b;
        else
            v |= quint32(b) << (8 * k);
    }
    return v;
}

void writeU32(quint32 v, qint32 index, QByteArray& target, bool msbFirst)
{
    for (int k = 0; k < 4; ++k) {
        // Widened before adding, so an index near the 32-bit limit cannot overflow and pass as a
        // valid position.
        const qint64 at = qint64(index) + k;
        if (at < 0 || at >= target.size())
            continue;
        const int shift = msbFirst ? 8 * (3 - k) : 8 * k;
        target[at] = char((v >> shift) & 0xFF);
    }
}

// A byte of one character in Windows-1252, or -1 when it has none.
int cp1252Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // Only characters outside ASCII and A0-FF reach the encoder, such as the euro sign U+20AC,
    // which becomes byte 0x80.
    QStringEncoder enc("windows-1252", QStringEncoder::Flag::Stateless);
    const QByteArray b = enc.encode(QString(c));
    if (enc.hasError() || b.size() != 1)
        return -1;
    return quint8(b[0]);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Cuts as well as pads: "ABC" becomes "AB" for length 2 and "ABC  " for length 5. A zero or
// negative length gives an empty text.
QString fillTo(const QString& text, qint32 length)
{
    if (length <= 0)
        return QString();
    QString t = text.left(length);
    if (t.size() < length)
        t.append(QString(length - t.size(), QLatin1Char(' ')));
    return t;
}

} // namespace

QString ansiBytesToText(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    QStringDecoder dec("windows-1252", QStringDecoder::Flag::Stateless);
    for (char ch : bytes) {
        const quint8 b = quint8(ch);
        if (b < 0x80 || b >= 0xA0) {
            out.append(QChar(b));
            continue;
        }
        // Bytes 80-9F are decoded singly, and a result that is not exactly one character falls
        // back to the byte's own value. Output therefore has one character per input byte, and
        // positions in both stay aligned.
        const QString s = dec.decode(QByteArray(1, ch));
        out.append(s.size() == 1 ? s[0] : QChar(b));
    }
    return out;
}

QByteArray textToAnsiBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = cp1252Code(c);
        out.append(char(code < 0 ? '?' : code));
    }
    return out;
}

QString Bytes_To_Text(qint32 first, qint32 last, const QByteArray& bytes, bool trim, bool zerosAsSpaces)
{
    // Tested before the range check, so an empty range returns "" without a warning even when its
    // indices lie outside the array.
    if (last < first)
        return QString();
    if (!inside(first, last, bytes)) {
        showProgramMessage(Runtime_Fault_Text(RuntimeFault::SubscriptOutOfRange), PromptIcon::Exclamation);
        return QStringLiteral("Err");
    }
    QByteArray field = bytes.mid(first, last - first + 1);
    // Must come before trimming: "AB" followed by two zero bytes becomes "AB  " and then "AB".
    // With zerosAsSpaces off the zeros stay, and trimming stops at them.
    if (zerosAsSpaces)
        field.replace('\0', ' ');
    QString text = ansiBytesToText(field);
    if (trim) {
        qsizetype a = 0;
        qsizetype b = text.size();
        while (a < b && text[a] == QLatin1Char(' '))
            ++a;
        while (b > a && text[b - 1] == QLatin1Char(' '))
            --b;
        text = text.mid(a, b - a);
    }
    return text;
}

qint32 Bytes_To_Long(qint32 start, const QByteArray& bytes, bool mostSignificantFirst)
{
    if (!inside(start, qint64(start) + 3, bytes))
        return 0;
    const quint32 v = readU32(start, bytes, mostSignificantFirst);
    // Long_To_Bytes stores negative values as their bit pattern, so -1 is written as FF FF FF FF
    // but reads back here as 0.
    if (v >= 0x80000000u)
        return 0;
    return qint32(v);
}

float Bytes_To_Single(qint32 first, qint32 last, const QByteArray& bytes, bool leastSignificantFirst)
{
    if (!inside(first, last, bytes) || last - first != 3) {
        showProgramMessage(Runtime_Fault_Text(RuntimeFault::SubscriptOutOfRange), PromptIcon::Exclamation);
        return 0.0f;
    }
    // The flag has the opposite sense to readU32's, hence the negation. The bytes 00 00 80 3F with
    // leastSignificantFirst form 0x3F800000, which is 1.0.
    return std::bit_cast<float>(readU32(first, bytes, !leastSignificantFirst));
}

double Bytes_To_Date(qint32 start, const QByteArray& bytes, bool mostSignificantFirst)
{
    if (!inside(start, qint64(start) + 3, bytes)) {
        showProgramMessage(Runtime_Fault_Text(RuntimeFault::SubscriptOutOfRange), PromptIcon::Exclamation);
        return 36526.0;   // 1 Jan 2000 00:00
    }
    return double(readU32(start, bytes, mostSignificantFirst)) / 86400.0;
}

void Put_Text_Bytes(QString& text, qint32 length, qint32 start, QByteArray& target)
{
    // The caller's own string is changed to the padded or cut text, so it matches the length of
    // the written field.
    text = fillTo(text, length);
    for (qint32 k = 0; k < text.size(); ++k) {
        const qint64 at = qint64(start) + k;
        if (at < 0 || at >= target.size())
            continue;
        const int code = cp1252Code(text[k]);
        if (code >= 0)
            target[at] = char(code);
    }
}

void Put_Hex_Bytes(QString& text, qint32 length, qint32 start, QByteArray& target)
{
    // The text is cut to `length` characters, not twice that, so at most half of the bytes can
    // come from digits. With length 4, "1A2B" stores 1A 2B 00 00.
    text = fillTo(text, length);
    for (qint32 k = 0; k < length; ++k) {
        const qint64 at = qint64(start) + k;
        if (at < 0 || at >= target.size())
            continue;
        // A pair is read as far as it holds hexadecimal digits: "A " is 10, "  " is 0.
        int value = 0;
        bool any = false;
        for (int j = 0; j < 2; ++j) {
            const qsizetype pos = 2 * qsizetype(k) + j;
            if (pos >= text.size())
                break;
            const int d = hexDigit(text[pos]);
            if (d < 0)
                break;
            value = value * 16 + d;
            any = true;
        }
        target[at] = char(any ? value : 0);
    }
}

void Single_To_Bytes(float value, qint32 index, QByteArray& target, bool mostSignificantFirst)
{
    writeU32(std::bit_cast<quint32>(value), index, target, mostSignificantFirst);
}

void Long_To_Bytes(qint32 value, qint32 index, QByteArray& target, bool mostSignificantFirst)
{
    writeU32(quint32(value), index, target, mostSignificantFirst);
}

void Date_To_Bytes(double value, qint32 index, QByteArray& target, bool mostSignificantFirst)
{
    // Division by 86400 on reading is seldom exact, so rounding rather than truncating recovers
    // the same whole second.
    const double seconds = std::nearbyint(value * 86400.0);   // default rounding: halves to even
    // Written as a negated comparison so that NaN is rejected too. The test must precede the cast,
    // which is undefined for values outside the unsigned range; on rejection the target bytes keep
    // their contents.
    if (!(seconds >= 0.0) || seconds > 4294967295.0)
        return;
    writeU32(quint32(seconds), index, target, mostSignificantFirst);
}

QString Format_Elapsed_Time(double first, double second)
{
    return Format_Elapsed_Time(first, second, ElapsedUnitTexts::current());
}

ElapsedUnitTexts ElapsedUnitTexts::current()
{
    ElapsedUnitTexts u;
    u.secs = serial::resourceText(1015, " Secs");
    u.sec = serial::resourceText(1016, " Sec");
    u.mins = serial::resourceText(1017, " Mins");
    u.min = serial::resourceText(1018, " Min");
    u.hours = serial::resourceText(1019, " Hours");
    u.hour = serial::resourceText(1020, " Hour");
    u.days = serial::resourceText(1021, " Days");
    u.day = serial::resourceText(1022, " Day");
    u.weeks = serial::resourceText(1023, " Weeks");
    u.week = serial::resourceText(1024, " Week");
    return u;
}

QString Format_Elapsed_Time(double first, double second, const ElapsedUnitTexts& units)
{
    // The distance is rounded to whole seconds once, then each unit below is a truncated total,
    // not a remainder. For 100000 seconds m is 1666, h is 27 and d is 1, which gives 1 day and 27
    // - 24 = 3 hours.
    const qint64 s = qint64(std::nearbyint(std::fabs(first - second) * 86400.0));
    const qint64 m = s / 60;
    const qint64 h = m / 60;
    const qint64 d = h / 24;
    const qint64 w = d / 7;
    const QString sign = second > first ? QStringLiteral("-") : QString();
    // A count and its unit, the singular where the interface language takes it.
    auto count = [](qint64 v, const QString& one, const QString& many) {
        return QStringList{QString::number(v), countTakesSingular(double(v)) ? one : many};
    };
    // The unit texts carry their own leading blank: one blank between number and unit, and one
    // between the pairs, never two.
    if (s < 120)
        return sign + joinWords(count(s, units.sec, units.secs));
    if (s < 3600)
        return sign + joinWords(count(m, units.min, units.mins) + count(s - 60 * m, units.sec, units.secs));
    if (s < 86400)
        return sign + joinWords(count(h, units.hour, units.hours) + count(m - 60 * h, units.min, units.mins));
    // The limit is one second short of 30 days; from there weeks and days are shown, 30 days being
    // 4 weeks and 2 days.
    if (s <= 2591999)
        return sign + joinWords(count(d, units.day, units.days) + count(h - 24 * d, units.hour, units.hours));
    // One second short of 84 days, or 12 weeks.
    if (s <= 7257599)
        return sign + joinWords(count(w, units.week, units.weeks) + count(d - 7 * w, units.day, units.days));
    // From 12 weeks on only whole weeks are shown, and 5 or 6 left-over days round up: 88 days
    // give 12 weeks, 89 give 13.
    const qint64 weeks = (d - 7 * w) > 4 ? w + 1 : w;
    return sign + joinWords(count(weeks, units.week, units.weeks));
}

} // namespace kalvix
