#include "platform/profile/ini_document.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kalvix::profile {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString decodeWindows1252(const QByteArray& bytes)
{
    QStringDecoder cp1252("windows-1252", QStringDecoder::Flag::Stateless);
    return cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
}

// Decodes each line on its own, so that one line saved by an old editor in the Windows code
// page does not turn every correct UTF-8 line of the file into mojibake. Line-end bytes are
// the same in both encodings and are kept as they are.
QString decodeLineByLine(const QByteArray& body)
{
    QString text;
    text.reserve(body.size());
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = start;
        while (end < body.size() && body[end] != '\r' && body[end] != '\n')
            ++end;
        const QByteArray line = body.sliced(start, end - start);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(line);
        text += utf8.hasError() ? decodeWindows1252(line) : decoded;
        if (end < body.size())
            text += QLatin1Char(body[end]);
        start = end + 1;
    }
    return text;
}

// The decoder hands on a surrogate without its partner as it is, and the file is written back
// as UTF-8, which has no form for one (it would come back as another character): it is read as
// U+FFFD from the start, so a write of one key leaves every other key reading as before.
QString withBrokenSurrogatesReplaced(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// A byte-order mark beyond the one the encoding's own check took (a file saved twice with a
// mark) is no text: were it kept, the first line would read otherwise once written back with
// one mark.
QString withoutLeadingMarks(QString text)
{
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QChar(QChar::ByteOrderMark))
        ++marks;
    text.remove(0, marks);
    return text;
}

QString decodeText(const QByteArray& bytes, bool* bom)
{
    // A file saved as "Unicode" by a Windows editor.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        *bom = false;
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return withoutLeadingMarks(withBrokenSurrogatesReplaced(utf16.decode(bytes.mid(2))));
    }
    QByteArray body = bytes;
    *bom = body.startsWith(kUtf8Bom);
    if (*bom)
        body.remove(0, kUtf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return withoutLeadingMarks(text);
    return withoutLeadingMarks(decodeLineByLine(body));
}

// Splits at CR LF, LF or a lone CR (old Mac editors); lineEnd receives the first line end
// found, or CR LF when there is none.
QStringList splitLines(const QString& text, QString* lineEnd, bool* finalNewline)
{
    QStringList lines;
    *lineEnd = QString();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        const qsizetype eolSize = (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
        if (lineEnd->isEmpty())
            *lineEnd = text.sliced(i, eolSize);
        i += eolSize;
        start = i;
    }
    *finalNewline = start == text.size();
    if (start < text.size())
        lines.append(text.sliced(start));
    if (lineEnd->isEmpty())
        *lineEnd = QStringLiteral("\r\n");
    return lines;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

std::optional<QString> sectionOfLine(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    const QString name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return name.trimmed();
}

std::optional<std::pair<QString, QString>> keyValueOfLine(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return std::make_pair(t.left(eq).trimmed(), t.mid(eq + 1));
}

QString cleanValue(const QString& raw)
{
    QString v = raw;
    const qsizetype nul = v.indexOf(QChar(0));
    if (nul >= 0)
        v.truncate(nul);
    v = v.trimmed();
    if (v.size() >= 2) {
        const QChar first = v.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && v.back() == first)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

namespace {

bool hasLineBreak(const QString& name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

} // namespace

bool isStorableSection(const QString& section)
{
    const QString t = section.trimmed();
    return !t.isEmpty() && !hasLineBreak(t) && !t.contains(QLatin1Char(']')) && QStringView(t).isValidUtf16();
}

bool isStorableKey(const QString& key)
{
    const QString t = key.trimmed();
    return !t.isEmpty() && !hasLineBreak(t) && !t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char(';'))
        && !t.startsWith(QLatin1Char('[')) && QStringView(t).isValidUtf16();
}

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    IniDocument doc;
    const QString text = decodeText(bytes, &doc.m_bom);
    doc.m_lines = splitLines(text, &doc.m_eol, &doc.m_finalNewline);
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    QString text = m_lines.join(m_eol);
    if (m_finalNewline && !m_lines.isEmpty())
        text += m_eol;
    QByteArray out = m_bom ? kUtf8Bom : QByteArray();
    out += text.toUtf8();
    return out;
}

int IniDocument::findSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionOfLine(m_lines[i]);
        if (name && sameName(*name, wanted))
            return i;
    }
    return -1;
}

int IniDocument::findKey(int sectionLine, const QString& key, int* end) const
{
    const QString wanted = key.trimmed();
    int found = -1;
    int lastContent = sectionLine;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (sectionOfLine(m_lines[i]))
            break;
        if (!m_lines[i].trimmed().isEmpty())
            lastContent = i;
        if (found < 0) {
            const auto kv = keyValueOfLine(m_lines[i]);
            if (kv && sameName(kv->first, wanted))
                found = i;
        }
    }
    if (end)
        *end = lastContent + 1;
    return found;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = findKey(s, key, nullptr);
    if (k < 0)
        return std::nullopt;
    return cleanValue(keyValueOfLine(m_lines[k])->second);
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.back().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        m_lines.append(key.trimmed() + QLatin1Char('=') + value);
        m_finalNewline = true;
        return;
    }
    int end = 0;
    const int k = findKey(s, key, &end);
    if (k >= 0) {
        const QString storedKey = keyValueOfLine(m_lines[k])->first;
        m_lines[k] = storedKey + QLatin1Char('=') + value;
        return;
    }
    m_lines.insert(end, key.trimmed() + QLatin1Char('=') + value);
    if (end == m_lines.size() - 1)
        m_finalNewline = true;
}

int IniDocument::removeKey(const QString& section, const QString& key)
{
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    bool inSection = false;
    int removed = 0;
    for (int i = 0; i < m_lines.size();) {
        if (const auto name = sectionOfLine(m_lines[i])) {
            inSection = sameName(*name, wantedSection);
            ++i;
            continue;
        }
        const auto kv = inSection ? keyValueOfLine(m_lines[i]) : std::nullopt;
        if (kv && sameName(kv->first, wantedKey)) {
            m_lines.removeAt(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

} // namespace kalvix::profile
