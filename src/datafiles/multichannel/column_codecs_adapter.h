#pragma once

#include "datafiles/model/logger_collection.h"

#include <QAnyStringView>
#include <QString>
#include <QVector>

#include <optional>

// The column codecs the multi-channel writer and reader share with the single-trace files:
// the check value of a column text, the sample-time column "LOGGED_DATA_X" and the reader-log
// column "READER_LOG". One place for the multi-channel code to reach them.
namespace kalvix::multichannel {

// CRC16_Of_String of the whole text, however long; 65535 for the empty text.
qint32 columnCrc(QAnyStringView text);

// 8 upper-case hex digits per sample: whole seconds from 1 Jan 2000 00:00 (halves to even),
// as a 32-bit two's-complement number. An error text for a time the column cannot hold.
std::optional<QString> xDataHex(const QVector<double>& dayValues, QString* error);

// Fills XData of trace from the column text (count samples; missing samples stay 0). An error
// text for a text that does not decode or holds more than count samples.
std::optional<QString> transferXData(TraceRecord& trace, QAnyStringView text, qint32 count);

// "00" for no entries; else 2 digits of the count, then per entry 8 digits of the seconds from
// 1 Jan 2005 and the trimmed name right-aligned in 28 characters (its last 28 when longer),
// 2 digits per character code. nullopt when the log cannot be written (more than 255 entries,
// a date beyond the column's range).
std::optional<QString> readerLogHex(const KeyedCollection<ReaderLogClass>& log);

// The entries of a column text, keys "1".."n". nullopt for a text that does not decode; an
// empty collection for a count of 0.
std::optional<KeyedCollection<ReaderLogClass>> parseReaderLogHex(const QString& text, QString* error);

} // namespace kalvix::multichannel

namespace kalvix::multichannel {

// The temperature log of the oldest button-logger files: 4 hex digits per reading, a count
// 0..65535 spanning -200 to +400 degrees C (rounded to 2 decimals), the last reading at
// endTime and each earlier one intervalDays before the next. Fills XData and channel 1.
std::optional<QString> transferTemperatureLog(TraceRecord& trace, const QString& text, double endTime, qint32 count,
                                              double intervalDays);

} // namespace kalvix::multichannel
