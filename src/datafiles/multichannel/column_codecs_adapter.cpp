/*
 * Joins the column codecs to the model's trace and reader-log types. The two transfer functions
 * return an error text, so nullopt means success there, while in the other functions that return
 * an optional nullopt means failure. Both transfers decode into local data and move it into the
 * trace at the end, so a failed decode leaves the trace as it was.
 */
#include "datafiles/multichannel/column_codecs_adapter.h"

#include "datafiles/codecs/column_codecs.h"

namespace kalvix::multichannel {

namespace {

bool isEmptyMarker(const QString& t) { return t.isEmpty() || t == kEmptyColumnMarker; }
bool isEmptyMarker(QAnyStringView t) { return t.isEmpty() || t == QAnyStringView(kEmptyColumnMarker); }

} // namespace

qint32 columnCrc(QAnyStringView text) { return CRC16_Of_String(text); }

std::optional<QString> xDataHex(const QVector<double>& dayValues, QString* error)
{
    return encodeXData(dayValues, error);
}

std::optional<QString> transferXData(TraceRecord& trace, QAnyStringView text, qint32 count)
{
    // Checked before count is used as the size of the vector below.
    if (count < 0)
        return QStringLiteral("Transfer_XData: negative reading count %1").arg(count);
    // The empty-column marker is taken as no text at all, so it passes the length check and yields
    // count zero samples.
    const QAnyStringView body = isEmptyMarker(text) ? QAnyStringView() : text;
    if (body.size() % 8 != 0)
        return QStringLiteral("Transfer_XData: text length %1 is not a whole number of samples").arg(body.size());
    const qsizetype groups = body.size() / 8;
    // A shorter text is accepted, a longer one is not: 24 characters are 3 samples, which fit a
    // count of 5 with two zeros left over but fail for a count of 2. This also keeps the decoder
    // within the buffer of count elements.
    if (groups > count)
        return QStringLiteral("Transfer_XData: %1 samples for %2 readings").arg(groups).arg(count);
    // Sized once for every reading: the samples beyond the text stay 0.
    QVector<double> x(count, 0.0);
    QString error;
    if (!decodeXDataInto(body, groups, x.data(), &error))
        return QStringLiteral("Transfer_XData: %1").arg(error);
    trace.XData = std::move(x);
    return std::nullopt;
}

std::optional<QString> readerLogHex(const KeyedCollection<ReaderLogClass>& log)
{
    QVector<ReaderLogEntry> entries;
    entries.reserve(log.count());
    for (const auto& e : log)
        entries.append(ReaderLogEntry{e.nDate, e.nName});
    return encodeReaderLog(entries);
}

std::optional<KeyedCollection<ReaderLogClass>> parseReaderLogHex(const QString& text, QString* error)
{
    const auto entries = parseReaderLog(text, error);
    if (!entries)
        return std::nullopt;
    KeyedCollection<ReaderLogClass> log;
    // The key is worked out before the item is added, so the entries get "1", "2" and so on, and
    // add cannot meet a duplicate.
    for (const auto& e : *entries)
        log.add(ReaderLogClass{e.date, e.name}, QString::number(log.count() + 1));
    return log;
}

std::optional<QString> transferTemperatureLog(TraceRecord& trace, const QString& text, double endTime, qint32 count,
                                              double intervalDays)
{
    QString error;
    auto log = decodeTemperatureLog(isEmptyMarker(text) ? QString() : text, endTime, count, intervalDays, &error);
    if (!log)
        return QStringLiteral("Transfer_Temperature_Log: %1").arg(error);
    // Times and channel 1 are replaced together; channels 2 to 9 keep what they held.
    trace.XData = std::move(log->times);
    trace.y(1) = std::move(log->values);
    return std::nullopt;
}

} // namespace kalvix::multichannel
