#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <optional>
#include <type_traits>

// The text encodings of data-file columns, shared by the single-trace and multi-channel files:
// the CRC of a column text, sample times ("LOGGED_DATA_X"), the reader log ("READER_LOG"),
// the temperature log of the oldest button-logger files, and bytes as hexadecimal text.
// Hex digits are written in upper case and read in either case. Dates are day values.
namespace kalvix {

// A memo column never holds an empty text: an encoder with nothing to write gives this.
inline const QString kEmptyColumnMarker = QString(QChar(0));
// The text a memo column holds, the marker read as the empty text it stands for.
inline QString unmarkedText(const QString& stored) { return stored == kEmptyColumnMarker ? QString() : stored; }

// Value of one hex digit (either case), or -1.
int hexDigitValue(QChar c);
// hexDigitValue() of every Latin-1 character, by code, for decoders of long texts.
const std::array<qint8, 256>& hexDigitTable();

// The texts the decoders take may be UTF-16 (QString) or single-byte (the long column texts
// as read from a file, see jet::Value::asciiText()); fn gets the code units as a pointer
// (const char16_t* or const uchar*) and a count, whichever the text holds.
template <typename Fn>
decltype(auto) visitCodeUnits(QAnyStringView text, Fn&& fn)
{
    return text.visit([&](auto view) -> decltype(auto) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView>) {
            return fn(reinterpret_cast<const char16_t*>(view.utf16()), view.size());
        } else if constexpr (std::is_same_v<View, QLatin1StringView>) {
            return fn(reinterpret_cast<const uchar*>(view.data()), view.size());
        } else {
            const QString wide = view.toString();
            return fn(reinterpret_cast<const char16_t*>(wide.utf16()), wide.size());
        }
    });
}

// CRC-16/MODBUS (start FFFF, reflected polynomial A001, no final inversion) over the
// single-byte codes of the text, first character first, however long the text. 65535 for
// the empty text; 0 for a text holding a character the code page cannot represent.
qint32 CRC16_Of_String(QAnyStringView text);

// 8 digits per sample: seconds from 1 Jan 2000 00:00 to the sample, rounded to the whole
// second (halves to even), as a 32-bit two's-complement number. A time that cannot be read
// back as written (before 13 Dec 1931 20:45:52 or after 19 Jan 2068 03:14:07) or that is no
// number gives nullopt with a message in *error.
std::optional<QString> encodeXData(const QVector<double>& dayValues, QString* error = nullptr);
// Whether the sample-time column holds a time as it is: what encodeXData writes and gives back,
// so a read can refuse a time before anything is kept (the same limit, not a copy of it).
bool sampleTimeStorable(double dayValue);
// The earliest and the latest sample time the column holds.
double firstStorableSampleTime();
double lastStorableSampleTime();
// count samples from the text (signed 32-bit groups); nullopt when the text holds fewer
// groups than count or a group is not hexadecimal.
std::optional<QVector<double>> decodeXData(QAnyStringView text, qint64 count, QString* error = nullptr);
// The same into out[0..count); false (out partly written) where decodeXData gives nullopt.
bool decodeXDataInto(QAnyStringView text, qint64 count, double* out, QString* error = nullptr);

// One reader-log entry of a multi-channel data set.
struct ReaderLogEntry {
    double date = 0.0;   // day value
    QString name;
    bool operator==(const ReaderLogEntry&) const = default;
};

// "00" for no entries; else 2 digits of the count, then per entry 8 digits of the seconds
// from 1 Jan 2005 and 56 digits: the trimmed name right-aligned in 28 characters (its last
// 28 when longer), 2 digits per character code. nullopt for more than 255 entries, a date
// beyond 32 bits, or a name character without a single-byte code.
std::optional<QString> encodeReaderLog(const QVector<ReaderLogEntry>& entries, QString* error = nullptr);
// The same for a reader-log date (32-bit seconds from 1 Jan 2005: 13 Dec 1936 20:45:52 to
// 19 Jan 2073 03:14:07).
bool readerLogDateStorable(double dayValue);
double firstStorableReaderLogDate();
double lastStorableReaderLogDate();
// The entries of a column text; names keep their leading blanks. nullopt for bad digits or
// more entries than the count says.
std::optional<QVector<ReaderLogEntry>> parseReaderLog(const QString& text, QString* error = nullptr);

// The temperature log of the oldest single-channel button-logger files: 4 digits per reading,
// a count 0..65535 spanning -200 to +400 degrees C, rounded to 2 decimals. The last reading
// has endTime, each earlier one the time of the next minus intervalDays.
struct TemperatureLog {
    QVector<double> times;
    QVector<float> values;
};
std::optional<TemperatureLog> decodeTemperatureLog(const QString& text, double endTime, qint64 count,
                                                   double intervalDays, QString* error = nullptr);

// Two upper-case digits per byte.
QString bytesToHexText(const QByteArray& bytes);
// byteCount bytes from the digit pairs of the text; a pair that is missing or not
// hexadecimal leaves its byte 0 and clears *ok when given.
QByteArray hexTextToBytes(const QString& text, qint64 byteCount, bool* ok = nullptr);
// One character per byte (the byte's single-byte character) and back; a character without a
// code leaves its byte 0.
QString bytesToCharText(const QByteArray& bytes);
QByteArray charTextToBytes(const QString& text, qint64 byteCount);

} // namespace kalvix
