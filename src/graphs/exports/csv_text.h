#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Text files of the exports: fields, lines, the code page and a write that never leaves half
// a file behind.
namespace kalvix::graphs {

// A field as a CSV file holds it: quoted (quotes doubled) when it contains the separator, a
// quote or a line break, else as it is.
QString csvField(const QString& text, QChar separator);
// The fields quoted as needed and joined by the separator.
QString csvLine(const QStringList& fields, QChar separator);

// Lines as the export files hold them: each ended by CR LF, in the Windows-1252 code page
// ("ANSI") that spreadsheet programs read these files in. The minus sign U+2212 some locales
// write numbers with becomes "-"; any other character the code page lacks becomes "?".
QByteArray ansiLinesBytes(const QStringList& lines);
// Text in that code page.
QByteArray toAnsi(QStringView text);

// Appends a cell as the file holds it (quoted as needed, in the code page) and the separator.
void appendCsvCellBytes(QByteArray& out, QStringView cell, QChar separator);

} // namespace kalvix::graphs
