/*
 * Turns sample times, reader-log entries and raw bytes into column text and back, decodes
 * temperature logs, and computes the CRC of a text. Numbers become fixed-width hexadecimal, so
 * positions follow from counts and the encoders size their output once. Dates pass through one
 * conversion to 32-bit seconds, which also answers whether a date can be stored. Failures come
 * back as an empty optional or false, with a message where the caller gave a place for it. The
 * only shared state is lookup tables built on first use and constant afterwards.
 */
#include "datafiles/codecs/column_codecs.h"

#include "datafiles/codecs/ansi_codes.h"
#include "shell/ole_date.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace kalvix {

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Fills the digits from the last to the first, dropping bits above 4 * width. Writes exactly width
// characters and no terminator, so the caller must have reserved the room.
void putHex(QChar* out, quint32 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(kDigits[value & 0xF]);
        value >>= 4;
    }
}

// On a bad digit, value is left holding the digits read so far; callers use it only after true.
bool readHex(const QString& text, qsizetype pos, int width, quint32& value)
{
    if (pos < 0 || pos + width > text.size())
        return false;
    value = 0;
    for (int i = 0; i < width; ++i) {
        const int d = hexDigitValue(text.at(pos + i));
        if (d < 0)
            return false;
        value = (value << 4) | quint32(d);
    }
    return true;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Seconds from an epoch, as the 32-bit signed count the columns hold.
std::optional<qint32> secondsFrom(double epoch, double dayValue)
{
    // NaN compares false with both limits below, so without this test it would reach the integer
    // cast, whose result is then undefined.
    if (!std::isfinite(dayValue))
        return std::nullopt;
    // Rounding comes before the range test, so the limits apply to the whole second that is
    // stored. It also absorbs the small error of a day fraction: seconds / 86400 is seldom exact
    // in a double.
    const double s = std::nearbyint((dayValue - epoch) * 86400.0);   // halves to even
    if (s < -2147483648.0 || s > 2147483647.0)
        return std::nullopt;
    return qint32(s);
}

} // namespace

int hexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

const std::array<qint8, 256>& hexDigitTable()
{
    static const auto table = [] {
        std::array<qint8, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = qint8(hexDigitValue(QChar(c)));
        return t;
    }();
    return table;
}

namespace {

// A UTF-16 unit can lie beyond the 256 entries, so this overload needs the bound that the
// single-byte one does without.
int digitOf(const std::array<qint8, 256>& table, char16_t u) { return u < 256 ? table[u] : -1; }
int digitOf(const std::array<qint8, 256>& table, uchar u) { return table[u]; }

// The CRC tables: table k is table 0 advanced by k more zero bytes.
using Crc16Tables = std::array<std::array<quint16, 256>, 8>;
const Crc16Tables& crc16Tables()
{
    static const Crc16Tables tables = [] {
        Crc16Tables t{};
        // Table 0 holds the effect of one byte on a zero register, worked out bit by bit, lowest
        // bit first; entry 1 is C0C1.
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
            t[0][size_t(i)] = c;
        }
        for (size_t k = 1; k < t.size(); ++k)
            for (size_t i = 0; i < 256; ++i)
                t[k][i] = quint16((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
        return t;
    }();
    return tables;
}

// True when the next 8 code units are all ASCII.
bool eightAscii(const uchar* p)
{
    // Copying into the word avoids an unaligned read, since p can point anywhere in the text.
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}
bool eightAscii(const char16_t* p)
{
    return ((p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) & 0xFF80) == 0;
}

template <typename Unit>
qint32 crc16Of(const Unit* p, qsizetype n)
{
    // Column texts run to millions of characters: eight ASCII characters at a time through
    // eight tables (each table is the first one advanced by one more zero byte), one character
    // at a time where a character needs the code page.
    const Crc16Tables& tables = crc16Tables();
    const auto& t0 = tables[0];
    quint16 crc = 0xFFFF;
    qsizetype i = 0;
    while (i < n) {
        // The length test must come first: eightAscii reads eight units without checking the end.
        if (i + 8 <= n && eightAscii(p + i)) {
            const Unit* q = p + i;
            // The register is 16 bits wide, so it mixes only with the first two characters. The
            // other six index their tables directly, which stays in range because the ASCII test
            // has passed. The first character has seven more bytes after it and so takes table 7;
            // the last takes table 0.
            crc = quint16(tables[7][(crc ^ q[0]) & 0xFF] ^ tables[6][((crc >> 8) ^ q[1]) & 0xFF] ^ tables[5][q[2]]
                          ^ tables[4][q[3]] ^ tables[3][q[4]] ^ tables[2][q[5]] ^ tables[1][q[6]] ^ t0[q[7]]);
            i += 8;
            continue;
        }
        // Below 128 the code page's code is the code point; above it the code page decides.
        const char16_t u = p[i];
        // A character outside the basic plane arrives as two surrogate units, neither of which has
        // a code, so the whole text gives 0.
        const int code = u < 0x80 ? int(u) : ansiCode(QChar(u));
        if (code < 0)
            return 0;
        crc = quint16((crc >> 8) ^ t0[(crc ^ quint16(code)) & 0xFF]);
        ++i;
    }
    return qint32(crc);
}

} // namespace

qint32 CRC16_Of_String(QAnyStringView text)
{
    return visitCodeUnits(text, [](const auto* p, qsizetype n) { return crc16Of(p, n); });
}

std::optional<QString> encodeXData(const QVector<double>& dayValues, QString* error)
{
    QString out(dayValues.size() * 8, Qt::Uninitialized);
    QChar* p = out.data();
    for (const double x : dayValues) {
        const auto v = secondsFrom(oledate::kE2000, x);
        if (!v) {
            setError(error, QStringLiteral("A sample time is outside the range the file can hold."));
            return std::nullopt;
        }
        // The cast keeps the two's-complement bits: one day after the epoch is 86400, written
        // 00015180, and one day before it is FFFEAE80.
        putHex(p, quint32(*v), 8);
        p += 8;
    }
    return out;
}

bool sampleTimeStorable(double dayValue) { return secondsFrom(oledate::kE2000, dayValue).has_value(); }
double firstStorableSampleTime() { return oledate::kE2000 + double(std::numeric_limits<qint32>::min()) / 86400.0; }
double lastStorableSampleTime() { return oledate::kE2000 + double(std::numeric_limits<qint32>::max()) / 86400.0; }

namespace {

// Decodes count samples of 8 digits into out; the number decoded before the first that is not
// hexadecimal (count when none).
template <typename Unit>
qint64 decodeSamples(const Unit* in, qint64 count, double* out)
{
    const auto& digit = hexDigitTable();
    for (qint64 i = 0; i < count; ++i, in += 8) {
        quint32 v = 0;
        int bad = 0;
        for (int d = 0; d < 8; ++d) {
            const int h = digitOf(digit, in[d]);
            // A bad digit is -1, and OR with -1 stays negative whatever follows, so one sign test
            // after the loop covers all eight digits without a branch for each.
            bad |= h;
            v = (v << 4) | quint32(h & 15);
        }
        if (bad < 0)
            return i;
        // Going through qint32 restores the sign; without it, times before 2000 would come out
        // about 136 years late.
        out[i] = oledate::kE2000 + double(qint32(v)) / 86400.0;
    }
    return count;
}

const QString kNotHexadecimal = QStringLiteral("The sample-time column is not hexadecimal.");

} // namespace

bool decodeXDataInto(QAnyStringView text, qint64 count, double* out, QString* error)
{
    // Only too little text is refused; characters after the last counted sample are ignored.
    if (count < 0 || count * 8 > text.size()) {
        setError(error, QStringLiteral("The sample-time column holds fewer samples than the record says."));
        return false;
    }
    const bool ok = visitCodeUnits(text, [&](const auto* in, qsizetype) {
        return decodeSamples(in, count, out) == count;
    });
    if (!ok)
        setError(error, kNotHexadecimal);
    return ok;
}

std::optional<QVector<double>> decodeXData(QAnyStringView text, qint64 count, QString* error)
{
    // Checked here as well as in decodeXDataInto, because the vector is sized from count before
    // that call.
    if (count < 0 || count * 8 > text.size()) {
        setError(error, QStringLiteral("The sample-time column holds fewer samples than the record says."));
        return std::nullopt;
    }
    QVector<double> x(count);
    if (!decodeXDataInto(text, count, x.data(), error))
        return std::nullopt;
    return x;
}

std::optional<QString> encodeReaderLog(const QVector<ReaderLogEntry>& entries, QString* error)
{
    if (entries.isEmpty())
        return QStringLiteral("00");
    // The count has just two hexadecimal digits, so FF is the largest it can show.
    if (entries.size() > 255) {
        setError(error, QStringLiteral("The reader log holds more than 255 entries."));
        return std::nullopt;
    }
    QString out(2 + entries.size() * 64, Qt::Uninitialized);
    QChar* p = out.data();
    putHex(p, quint32(entries.size()), 2);
    p += 2;
    for (const ReaderLogEntry& e : entries) {
        const auto v = secondsFrom(oledate::kE2005, e.date);
        if (!v) {
            setError(error, QStringLiteral("A reader-log date is outside the range the file can hold."));
            return std::nullopt;
        }
        putHex(p, quint32(*v), 8);
        p += 8;
        QString name = e.name.trimmed();
        // Both branches give exactly 28 characters, which the 64 digits reserved per entry rely
        // on: 8 for the date and 2 * 28 for the name.
        name = name.size() > 28 ? name.right(28) : name.rightJustified(28, QLatin1Char(' '));
        for (const QChar c : name) {
            const int code = ansiCode(c);
            if (code < 0) {
                setError(error, QStringLiteral("A reader name holds a character the file cannot store."));
                return std::nullopt;
            }
            putHex(p, quint32(code), 2);
            p += 2;
        }
    }
    return out;
}

bool readerLogDateStorable(double dayValue) { return secondsFrom(oledate::kE2005, dayValue).has_value(); }
double firstStorableReaderLogDate() { return oledate::kE2005 + double(std::numeric_limits<qint32>::min()) / 86400.0; }
double lastStorableReaderLogDate() { return oledate::kE2005 + double(std::numeric_limits<qint32>::max()) / 86400.0; }

std::optional<QVector<ReaderLogEntry>> parseReaderLog(const QString& text, QString* error)
{
    quint32 count = 0;
    if (!readHex(text, 0, 2, count)) {
        setError(error, QStringLiteral("The reader-log column is not hexadecimal."));
        return std::nullopt;
    }
    QVector<ReaderLogEntry> entries;
    // With a count of 00, whatever follows it is not looked at.
    if (count == 0)
        return entries;
    // A tail of up to three characters ends the loop quietly, while a longer incomplete entry
    // fails in readHex. Fewer entries than the count are accepted; only more are refused.
    for (qsizetype pos = 2; text.size() - pos >= 4; pos += 64) {
        if (quint32(entries.size()) >= count) {
            setError(error, QStringLiteral("The reader-log column holds more entries than its count."));
            return std::nullopt;
        }
        quint32 v = 0;
        if (!readHex(text, pos, 8, v)) {
            setError(error, QStringLiteral("The reader-log column is not hexadecimal."));
            return std::nullopt;
        }
        ReaderLogEntry e;
        e.date = oledate::kE2005 + double(qint32(v)) / 86400.0;
        for (int k = 0; k < 28; ++k) {
            quint32 code = 0;
            if (!readHex(text, pos + 8 + 2 * k, 2, code)) {
                setError(error, QStringLiteral("The reader-log column is not hexadecimal."));
                return std::nullopt;
            }
            e.name.append(ansiChar(quint8(code)));
        }
        entries.append(e);
    }
    return entries;
}

std::optional<TemperatureLog> decodeTemperatureLog(const QString& text, double endTime, qint64 count,
                                                   double intervalDays, QString* error)
{
    if (count < 0 || count * 4 > text.size()) {
        setError(error, QStringLiteral("The temperature log holds fewer readings than the record says."));
        return std::nullopt;
    }
    TemperatureLog log;
    log.times.resize(count);
    log.values.resize(count);
    for (qint64 i = 0; i < count; ++i) {
        quint32 c = 0;
        if (!readHex(text, i * 4, 4, c)) {
            setError(error, QStringLiteral("The temperature log is not hexadecimal."));
            return std::nullopt;
        }
        // Count 0 gives -200 and 65535 gives 400; 32768 gives 100.0046, which the next line rounds
        // to 100.00.
        const double v = double(c) / 65535.0 * 600.0 - 200.0;
        log.values[i] = float(std::nearbyint(v * 100.0) / 100.0);
    }
    // Only the end time is known, so times are filled backwards: three readings get endTime - 2 *
    // intervalDays, endTime - intervalDays and endTime.
    double t = endTime;
    for (qint64 i = count - 1; i >= 0; --i) {
        log.times[i] = t;
        t -= intervalDays;
    }
    return log;
}

QString bytesToHexText(const QByteArray& bytes)
{
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar* p = out.data();
    for (const char b : bytes) {
        putHex(p, quint8(b), 2);
        p += 2;
    }
    return out;
}

// Unlike the column decoders, this carries on past a bad pair, so the result has byteCount bytes
// even when *ok is false. A negative byteCount gives no bytes, and text beyond the last pair is
// ignored.
QByteArray hexTextToBytes(const QString& text, qint64 byteCount, bool* ok)
{
    QByteArray out(byteCount < 0 ? 0 : byteCount, '\0');
    bool all = true;
    for (qint64 i = 0; i < out.size(); ++i) {
        quint32 v = 0;
        if (readHex(text, i * 2, 2, v))
            out[i] = char(v);
        else
            all = false;
    }
    if (ok)
        *ok = all;
    return out;
}

QString bytesToCharText(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = ansiChar(quint8(bytes[i]));
    return out;
}

// The result's length comes from byteCount alone: a shorter text leaves the remaining bytes 0 and
// a longer one is cut. The caller is not told of characters without a code.
QByteArray charTextToBytes(const QString& text, qint64 byteCount)
{
    QByteArray out(byteCount < 0 ? 0 : byteCount, '\0');
    for (qint64 i = 0; i < out.size() && i < text.size(); ++i) {
        const int code = ansiCode(text.at(i));
        if (code >= 0)
            out[i] = char(code);
    }
    return out;
}

} // namespace kalvix
