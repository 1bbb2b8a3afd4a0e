#include "datafiles/multichannel/column_codecs_adapter.h"

#include "datafiles/codecs/column_codecs.h"

#include <array>

namespace kalvix::multichannel {

namespace {

bool isEmptyMarker(const QString& t) { return t.isEmpty() || t == kEmptyColumnMarker; }

} // namespace

// The same CRC, a byte at a time from a table: column texts run to millions of characters, all
// of them hex digits or the empty marker, whose single-byte codes are their own code points.
qint32 columnCrc(const QString& text)
{
    static const auto table = [] {
        std::array<quint16, 256> t{};
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
            t[size_t(i)] = c;
        }
        return t;
    }();
    quint16 crc = 0xFFFF;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u >= 0x80)
            return CRC16_Of_String(text);   // the code page decides codes above 127
        crc = quint16((crc >> 8) ^ table[(crc ^ u) & 0xFF]);
    }
    return qint32(crc);
}

std::optional<QString> xDataHex(const QVector<double>& dayValues, QString* error)
{
    return encodeXData(dayValues, error);
}

std::optional<QString> transferXData(TraceRecord& trace, const QString& text, qint32 count)
{
    if (count < 0)
        return QStringLiteral("Transfer_XData: negative reading count %1").arg(count);
    const QString body = isEmptyMarker(text) ? QString() : text;
    if (body.size() % 8 != 0)
        return QStringLiteral("Transfer_XData: text length %1 is not a whole number of samples").arg(body.size());
    const qsizetype groups = body.size() / 8;
    if (groups > count)
        return QStringLiteral("Transfer_XData: %1 samples for %2 readings").arg(groups).arg(count);
    QString error;
    auto x = decodeXData(body, groups, &error);
    if (!x)
        return QStringLiteral("Transfer_XData: %1").arg(error);
    x->resize(count, 0.0);
    trace.XData = std::move(*x);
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
    trace.XData = std::move(log->times);
    trace.y(1) = std::move(log->values);
    return std::nullopt;
}

} // namespace kalvix::multichannel
