#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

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
    // The reading table: row 0 the headings, then the readings. Read cell by cell, so a table
    // of millions of rows is written without a second copy of it.
    int tableRowCount = 0;
    int tableColumnCount = 0;
    std::function<QString(int row, int column)> tableCell;
    // Optional: reading row r (r >= 1) straight in the file's code page, each cell quoted as
    // needed and followed by the separator, appended to out; the same bytes the cells of that
    // row give. The write uses it when set, as a text per cell is most of a large export's
    // time. tableCell still gives the headings (row 0).
    using RowBytes = std::function<void(int row, QChar separator, QByteArray& out)>;
    RowBytes tableRowBytes;
    // Optional, beside tableRowBytes: a row source of its own for each of several threads that
    // make the rows of a long table at once (each source is used by one thread only).
    std::function<RowBytes()> newTableRowBytes;
    // Sets the table from rows held in memory.
    void setTableRows(const QVector<QStringList>& rows);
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

enum class TableCsvWrite { Written, NothingToWrite, Failed };
// Writes the file (Windows-1252, CR LF) through a temporary file that replaces an old one only
// when all was written and kept on the disk; *error says why it failed.
TableCsvWrite writeTableCsv(const QString& path, const TableCsvInput& in, const TableCsvTexts& texts,
                            QChar separator, QString* error);

} // namespace kalvix::graphs
