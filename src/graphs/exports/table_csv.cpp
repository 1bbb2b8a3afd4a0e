#include "graphs/exports/table_csv.h"

#include "graphs/exports/csv_text.h"
#include "shell/strings.h"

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

QStringList tableCsvLines(const TableCsvInput& in, const TableCsvTexts& texts, QChar sep)
{
    if (in.tableRows.size() < 2)
        return {};
    QStringList lines;
    lines.reserve(in.tableRows.size() + in.channelRows.size() + 16);
    lines << csvField(texts.exported, sep);
    if (in.badChecksum)
        for (int i = 0; i < 5; ++i)
            lines << kBadChecksum;
    lines << csvLine({texts.created, in.createdText}, sep);
    lines << csvLine({texts.type, in.typeString}, sep);
    lines << csvLine({texts.serial, in.serialNo}, sep);
    lines << csvLine({texts.readings, QString::number(in.pointsPerChannel)}, sep);
    lines << QString();
    lines << cellsLine(in.treeCaptions.mid(0, 3), sep);
    for (const QStringList& row : in.channelRows)
        lines << cellsLine(row.mid(0, 3), sep);
    lines << QString();
    for (const QStringList& row : in.tableRows) {
        QString line = cellsLine(row, sep);
        if (in.badChecksum)
            line += kBadChecksum + sep;
        lines << line;
    }
    lines << QString() << csvField(texts.endOfFile, sep);
    return lines;
}

} // namespace kalvix::graphs
