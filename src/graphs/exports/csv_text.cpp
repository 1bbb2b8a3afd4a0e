#include "graphs/exports/csv_text.h"

#include <QStringEncoder>

namespace kalvix::graphs {

QString csvField(const QString& text, QChar separator)
{
    bool needsQuotes = false;
    for (const QChar c : text) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList& fields, QChar separator)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out.append(csvField(f, separator));
    return out.join(separator);
}

namespace {

constexpr char16_t kMinusSign = 0x2212;

// Several locales (Swedish, Norwegian, Finnish) write a negative number with the minus sign
// U+2212, which the code page lacks: it would reach the file as a control character instead
// of a sign. Spreadsheet programs read the hyphen-minus as the sign. Any other character the
// code page lacks comes out of the encoder as the control character SUB; it is written "?".
QByteArray encodeAnsi(QStringView text)
{
    QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
    QByteArray out;
    if (text.contains(QChar(kMinusSign))) {
        QString plain = text.toString();
        plain.replace(QChar(kMinusSign), QLatin1Char('-'));
        out = encoder.encode(plain);
    } else {
        out = encoder.encode(text);
    }
    if (out.contains('\x1a') && !text.contains(QChar(0x1a)))
        out.replace('\x1a', '?');
    return out;
}

} // namespace

QByteArray toAnsi(QStringView text)
{
    // Plain ASCII, the usual case, is the same in every single-byte code page: no table needed.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    return encodeAnsi(text);
}

QByteArray ansiLinesBytes(const QStringList& lines)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const QString& l : lines) {
        out.append(toAnsi(l));
        out.append("\r\n", 2);
    }
    return out;
}

void appendCsvCellBytes(QByteArray& out, QStringView cell, QChar separator)
{
    bool plain = separator.unicode() < 0x80;
    for (const QChar c : cell)
        if (c.unicode() >= 0x80 || c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n')) {
            plain = false;
            break;
        }
    if (!plain) {
        out += toAnsi(csvField(cell.toString(), separator));
        out += toAnsi(QStringView(&separator, 1));
        return;
    }
    // The usual cell: ASCII without anything to quote, copied byte for byte.
    const qsizetype at = out.size();
    out.resize(at + cell.size() + 1);
    char* p = out.data() + at;
    for (const QChar c : cell)
        *p++ = char(c.unicode());
    *p = char(separator.unicode());
}

} // namespace kalvix::graphs
