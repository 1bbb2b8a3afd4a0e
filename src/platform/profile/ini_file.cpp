#include "platform/profile/ini_file.h"

#include "platform/file_replacement.h"
#include "platform/profile/ini_document.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kalvix {

namespace {

IniDiagnosticSink g_sink = nullptr;

// A regular, visible file: a folder, a device or a hidden file does not count.
bool isUsableFile(const QFileInfo& info) { return info.exists() && info.isFile() && !info.isHidden(); }

std::optional<profile::IniDocument> loadDocument(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return profile::IniDocument::fromBytes(bytes);
}

// The value as the caller's buffer of maxLen characters would receive it: "?" when absent or
// empty, otherwise at most maxLen - 1 characters.
QString lookUp(const QString& path, const QString& section, const QString& key, int maxLen)
{
    if (maxLen <= 1)
        return kIniAbsent;
    const auto doc = loadDocument(path);
    if (!doc)
        return kIniAbsent;
    const auto v = doc->value(section, key);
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
