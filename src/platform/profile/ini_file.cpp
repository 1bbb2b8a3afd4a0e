#include "platform/profile/ini_file.h"

#include "platform/file_replacement.h"
#include "platform/profile/ini_document.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace kalvix {

namespace {

IniDiagnosticSink g_sink = nullptr;

// A regular, visible file: a folder, a device or a hidden file does not count.
bool isUsableFile(const QFileInfo& info) { return info.exists() && info.isFile() && !info.isHidden(); }

std::optional<QByteArray> loadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<profile::IniDocument> loadDocument(const QString& path)
{
    const auto bytes = loadBytes(path);
    if (!bytes)
        return std::nullopt;
    return profile::IniDocument::fromBytes(*bytes);
}

// A window asks its language file for a few hundred texts as it opens, and each ask would decode
// and split the whole file again. The answers are kept per file for as long as the file reads
// byte for byte as it did: the file is still read at every ask, so an edit, a replacement or a
// language change is seen at once, but decoded and searched only when its bytes differ.
class AnswersByContents {
public:
    std::optional<QString> value(const QString& path, const QByteArray& bytes, const QString& section,
                                 const QString& key)
    {
        // A file past the language files' size (a long device history) is not worth holding.
        if (bytes.size() > kLargestKept) {
            const std::lock_guard lock(m_mutex);
            m_files.remove(path);
            return profile::IniDocument::fromBytes(bytes).value(section, key);
        }
        const std::lock_guard lock(m_mutex);
        auto file = m_files.find(path);
        if (file == m_files.end() || file->bytes != bytes) {
            if (m_files.size() >= kFiles && file == m_files.end())
                m_files.clear();
            file = m_files.insert(path, Answers{bytes, profile::IniDocument::fromBytes(bytes), {}});
        }
        const std::pair<QString, QString> asked{section, key};
        const auto known = file->answers.constFind(asked);
        if (known != file->answers.cend())
            return *known;
        // Sections and keys come from the program's own code: a handful of files, a few thousand
        // names. The bounds only keep a caller that makes up names from growing this for ever.
        if (file->answers.size() >= kAnswers)
            file->answers.clear();
        const auto v = file->document.value(section, key);
        file->answers.insert(asked, v);
        return v;
    }

private:
    static constexpr qsizetype kLargestKept = 1 << 20;
    static constexpr qsizetype kFiles = 16;
    static constexpr qsizetype kAnswers = 8192;
    struct Answers {
        QByteArray bytes;
        profile::IniDocument document;
        QHash<std::pair<QString, QString>, std::optional<QString>> answers;
    };
    std::mutex m_mutex;
    QHash<QString, Answers> m_files;
};

AnswersByContents& answersByContents()
{
    // Never destroyed: a text may still be asked for while the program's statics are torn down.
    static auto* answers = new AnswersByContents;
    return *answers;
}

// The value as the caller's buffer of maxLen characters would receive it: "?" when absent or
// empty, otherwise at most maxLen - 1 characters.
QString lookUp(const QString& path, const QString& section, const QString& key, int maxLen)
{
    if (maxLen <= 1)
        return kIniAbsent;
    const auto bytes = loadBytes(path);
    if (!bytes)
        return kIniAbsent;
    const auto v = answersByContents().value(path, *bytes, section, key);
    if (!v || v->isEmpty())
        return kIniAbsent;
    return v->left(maxLen - 1);
}

QString singleLine(const QString& value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

void setIniDiagnosticSink(IniDiagnosticSink sink) { g_sink = sink; }

IniDiagnosticSink iniDiagnosticSink() { return g_sink; }

QString Read_Ini_String(const QString& path, const QString& section, const QString& key, int maxLen)
{
    if (!isUsableFile(QFileInfo(path))) {
        if (g_sink)
            g_sink(QStringLiteral("file missing, file = ") + path);
        return kIniAbsent;
    }
    return lookUp(path, section, key, maxLen);
}

qint32 Write_Ini_String(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (path.isEmpty() || !profile::isStorableSection(section) || !profile::isStorableKey(key))
        return 0;
    const QFileInfo info(path);
    profile::IniDocument doc;
    if (info.exists()) {
        // A read-only file stays as it is, although replacing it through the folder would work.
        if (!info.isFile() || !info.isWritable())
            return 0;
        // A file whose contents cannot be read would be replaced by one key alone: refuse.
        auto existing = loadDocument(path);
        if (!existing)
            return 0;
        doc = std::move(*existing);
    }
    doc.setValue(section, key, singleLine(value));
    return fileReplacement::writeWhole(path, doc.toBytes(), nullptr) ? 1 : 0;
}

qint32 Delete_Ini_Key(const QString& path, const QString& section, const QString& key)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 1;
    if (!info.isFile() || !info.isWritable())
        return 0;
    auto doc = loadDocument(path);
    if (!doc)
        return 0;
    if (doc->removeKey(section, key) == 0)
        return 1;
    return fileReplacement::writeWhole(path, doc->toBytes(), nullptr) ? 1 : 0;
}

qint32 Read_Ini_Number(const QString& path, const QString& section, const QString& key)
{
    const QString text = Read_Ini_String(path, section, key, 255);
    static const QRegularExpression leadingNumber(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = leadingNumber.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double v = std::fabs(std::trunc(m.captured(0).toDouble(&ok)));
    if (!ok || !std::isfinite(v) || v > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(v);
}

} // namespace kalvix
