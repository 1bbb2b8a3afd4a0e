#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// The reading table of a multi-channel graph as a CSV or tab-separated text file: a header
// block (type, serial, number of readings), the channel rows of the graph's column tree and
// every row of the reading table, each cell followed by the separator.
namespace kalvix::graphs {

struct TableCsvInput {
    QString typeString;
    QString serialNo;
    qint64 pointsPerChannel = 0;
    QStringList treeCaptions;             // captions of the column tree's first three columns
    QVector<QStringList> channelRows;     // per channel: the tree row's first three texts
    QVector<QStringList> tableRows;       // row 0 the headings, then the readings
    bool badChecksum = false;             // read from a stored file whose check failed
    QString createdText;                  // date and time the file is made, as shown
};

// The language texts of the header lines ([EXPORT_FILE] of the language file).
struct TableCsvTexts {
    QString exported, created, type, serial, readings, endOfFile;
    static TableCsvTexts fromLanguageFile();
};

// Tab in Switzerland; else ";" where the decimal character is a comma, else ",".
QChar tableCsvSeparator(bool switzerland, QChar decimalChar);

// The file's lines; empty when the table holds no reading row (nothing is then written).
QStringList tableCsvLines(const TableCsvInput& in, const TableCsvTexts& texts, QChar separator);

} // namespace kalvix::graphs
