#include "platform/profile/ini_document.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kalvix::profile {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString decodeText(const QByteArray& bytes, bool* bom)
{
    // A file saved as "Unicode" by a Windows editor.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        *bom = false;
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QByteArray body = bytes;
    *bom = body.startsWith(kUtf8Bom);
    if (*bom)
        body.remove(0, kUtf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    *bom = false;
    QStringDecoder cp1252("windows-1252", QStringDecoder::Flag::Stateless);
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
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

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    IniDocument doc;
    const QString text = decodeText(bytes, &doc.m_bom);
    doc.m_crlf = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'));
    doc.m_lines = text.split(QLatin1Char('\n'));
    for (QString& l : doc.m_lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    // split() leaves one empty piece after a final line end (and one for an empty file).
    doc.m_finalNewline = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    if (!doc.m_lines.isEmpty() && doc.m_lines.back().isEmpty())
        doc.m_lines.removeLast();
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = m_lines.join(eol);
    if (m_finalNewline && !m_lines.isEmpty())
        text += eol;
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
