#include "graphs/exports/table_csv.h"

#include "graphs/exports/csv_text.h"
#include "shell/strings.h"

#include <QSaveFile>

#include <algorithm>

namespace kalvix::graphs {

namespace {

const QString kBadChecksum = QStringLiteral(" [Bad Checksum!]");

// Every cell followed by the separator, as spreadsheet users of these files expect.
QString cellsLine(const QStringList& cells, QChar sep)
{
    QString line;
    for (const QString& c : cells) {
        line += csvField(c, sep);
        line += sep;
    }
    return line;
}

} // namespace

TableCsvTexts TableCsvTexts::fromLanguageFile()
{
    auto t = [](const char* key) { return Language_Text(QStringLiteral("EXPORT_FILE"), QLatin1String(key)); };
    return {t("EXPORTED"), t("CREATED"), t("TYPE"), t("SERIAL"), t("READINGS"), t("END_OF_FILE")};
}

QChar tableCsvSeparator(bool switzerland, QChar decimalChar)
{
    if (switzerland)
        return QLatin1Char('\t');
    return decimalChar == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

void TableCsvInput::setTableRows(const QVector<QStringList>& rows)
{
    tableRowCount = int(rows.size());
    tableColumnCount = 0;
    for (const QStringList& r : rows)
        tableColumnCount = std::max(tableColumnCount, int(r.size()));
    tableCell = [rows](int row, int column) { return rows.value(row).value(column); };
}

namespace {

// Appends one table row to line (without its line end).
void appendTableRow(QString& line, const TableCsvInput& in, int r, QChar sep)
{
    for (int c = 0; c < in.tableColumnCount; ++c) {
        const QString cell = in.tableCell(r, c);
        bool quote = false;
        for (const QChar ch : cell)
            if (ch == sep || ch == QLatin1Char('"') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
                quote = true;
                break;
            }
        if (quote)
            line += csvField(cell, sep);
        else
            line += cell;
        line += sep;
    }
    if (in.badChecksum) {
        line += kBadChecksum;
        line += sep;
    }
}

// Hands the file's lines, in order, to put; each table row is appended by row(r).
template <typename Put, typename Row>
void tableCsvLinesTo(const TableCsvInput& in, const TableCsvTexts& texts, QChar sep, Put&& put, Row&& row)
{
    put(csvField(texts.exported, sep));
    if (in.badChecksum)
        for (int i = 0; i < 5; ++i)
            put(kBadChecksum);
    put(csvLine({texts.created, in.createdText}, sep));
    put(csvLine({texts.type, in.typeString}, sep));
    put(csvLine({texts.serial, in.serialNo}, sep));
    put(csvLine({texts.readings, QString::number(in.pointsPerChannel)}, sep));
    put(QString());
    put(cellsLine(in.treeCaptions.mid(0, 3), sep));
    for (const QStringList& row : in.channelRows)
        put(cellsLine(row.mid(0, 3), sep));
    put(QString());
    for (int r = 0; r < in.tableRowCount; ++r)
        row(r);
    put(QString());
    put(csvField(texts.endOfFile, sep));
}

bool hasReadings(const TableCsvInput& in) { return in.tableRowCount >= 2 && in.tableCell; }

} // namespace

QStringList tableCsvLines(const TableCsvInput& in, const TableCsvTexts& texts, QChar sep)
{
    QStringList lines;
    if (!hasReadings(in))
        return lines;
    lines.reserve(in.tableRowCount + in.channelRows.size() + 16);
    tableCsvLinesTo(
        in, texts, sep, [&lines](const QString& l) { lines << l; },
        [&](int r) {
            QString line;
            appendTableRow(line, in, r, sep);
            lines << line;
        });
    return lines;
}

TableCsvWrite writeTableCsv(const QString& path, const TableCsvInput& in, const TableCsvTexts& texts, QChar sep,
                            QString* error)
{
    if (!hasReadings(in))
        return TableCsvWrite::NothingToWrite;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return TableCsvWrite::Failed;
    }
    // Lines go into a chunk of bytes in the code page, written each time it is full.
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    bool ok = true;
    auto flush = [&] {
        ok = ok && file.write(chunk) == chunk.size();
        chunk.resize(0);
    };
    const QByteArray badChecksum = toAnsi(kBadChecksum) + toAnsi(QStringView(&sep, 1));
    tableCsvLinesTo(
        in, texts, sep,
        [&](const QString& l) {
            chunk += toAnsi(l);
            chunk += "\r\n";
        },
        [&](int r) {
            if (r > 0 && in.tableRowBytes)
                in.tableRowBytes(r, chunk);
            else
                for (int c = 0; c < in.tableColumnCount; ++c)
                    appendCsvCellBytes(chunk, in.tableCell(r, c), sep);
            if (in.badChecksum)
                chunk += badChecksum;
            chunk += "\r\n";
            if (chunk.size() >= kChunk)
                flush();
        });
    if (!chunk.isEmpty())
        flush();
    if (!ok || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return TableCsvWrite::Failed;
    }
    return TableCsvWrite::Written;
}

} // namespace kalvix::graphs
