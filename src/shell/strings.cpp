#include "shell/strings.h"

#include "shell/language_text.h"

#include "platform/file_replacement.h"
#include "platform/jet/jet_compact.h"
#include "platform/paths.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/ini_file.h"
#include "shell/types/app_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <utility>

namespace kalvix {

namespace {

std::unique_ptr<StringTable> g_table;
int g_offset = kLanguageEnglish;

} // namespace

bool Is_Known_Language_Offset(int offset)
{
    switch (offset) {
    case kLanguageEnglish:
    case kLanguageDutch:
    case kLanguageFrench:
    case kLanguageGerman:
    case kLanguagePortuguese:
        return true;
    default:
        return false;
    }
}

int Normalised_Language_Offset(int offset) { return Is_Known_Language_Offset(offset) ? offset : kLanguageEnglish; }

QString StringTable::unescape(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar n = field[++i];
        switch (n.unicode()) {
        case 't': out += QLatin1Char('\t'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 's': out += QLatin1Char(' '); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += n; break;
        }
    }
    return out;
}

QString StringTable::escape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case ' ':
            if (i == 0 || i == text.size() - 1 || text.left(i).trimmed().isEmpty() || text.mid(i).trimmed().isEmpty())
                out += QLatin1String("\\s");
            else
                out += c;
            break;
        default: out += c; break;
        }
    }
    return out;
}

void StringTable::addTsv(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        bool ok = false;
        const int id = line.left(tab).trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Further columns (notes) may follow the text.
        QString field = line.mid(tab + 1);
        const qsizetype next = field.indexOf(QLatin1Char('\t'));
        if (next >= 0)
            field.truncate(next);
        m_texts.insert(id, unescape(field));
    }
}

bool StringTable::addFolder(const QString& folder)
{
    const QDir dir(folder);
    bool any = false;
    for (const QString& name : dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        addTsv(f.readAll());
        any = true;
    }
    return any;
}

std::optional<QString> StringTable::entry(int id) const
{
    const auto it = m_texts.constFind(id);
    if (it == m_texts.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> StringTable::text(int englishId, int languageOffset) const
{
    const int offset = Normalised_Language_Offset(languageOffset);
    if (offset != kLanguageEnglish) {
        if (auto t = entry(englishId + offset))
            return t;
    }
    return entry(englishId);
}

const StringTable& resourceStrings()
{
    if (!g_table) {
        g_table = std::make_unique<StringTable>();
        g_table->addFolder(paths::resourcesDir() + QStringLiteral("/strings"));
    }
    return *g_table;
}

void setResourceStrings(const StringTable& table) { g_table = std::make_unique<StringTable>(table); }

namespace {
std::function<void(int)>& languageListener()
{
    static std::function<void(int)> listener;
    return listener;
}
} // namespace

void setCurrentLanguageOffset(int offset)
{
    const int before = g_offset;
    g_offset = Normalised_Language_Offset(offset);
    if (g_offset != before && languageListener())
        languageListener()(g_offset);
}

void setLanguageListener(std::function<void(int offset)> listener)
{
    languageListener() = std::move(listener);
    if (languageListener())
        languageListener()(g_offset);
}
int currentLanguageOffset() { return g_offset; }

std::optional<QString> Resource_String(int englishId, int languageOffset)
{
    return resourceStrings().text(englishId, languageOffset);
}

std::optional<QString> resString(int englishId) { return Resource_String(englishId, g_offset); }

QString resText(int englishId) { return resString(englishId).value_or(QString()); }

QString resTextOr(int englishId, const char* english)
{
    const QString t = resText(englishId);
    return t.isEmpty() ? QString::fromUtf8(english) : t;
}

bool countTakesSingular(double count)
{
    if (currentLanguageOffset() == kLanguageFrench)
        return std::abs(count) < 2;
    return count == 1;
}

QString Language_Folder() { return paths::dataRoot() + QStringLiteral("/Lang/"); }

namespace {

struct LanguageFacts {
    const char* code;
    const char* library;
};

LanguageFacts languageFacts(int offset)
{
    switch (offset) {
    case kLanguageDutch: return {"dut_", "DUTCH.DLL"};
    case kLanguageFrench: return {"fra_", "FRENCH.DLL"};
    case kLanguageGerman: return {"ger_", "GERMAN.DLL"};
    case kLanguagePortuguese: return {"por_", "PORTUGUESE.DLL"};
    default: return {"eng_", ""};
    }
}

} // namespace

QString Language_File_Name(int languageOffset)
{
    return QStringLiteral("Kalvix4_") + QLatin1String(languageFacts(languageOffset).code) + QStringLiteral("4_0_4.ini");
}

QString Graph_Language_Dll(int languageOffset)
{
    const QString lib = QLatin1String(languageFacts(languageOffset).library);
    return lib.isEmpty() ? QString() : QStringLiteral("PEGRC32B_") + lib.toUpper();
}

QString Language_Ini_Path(int languageOffset, QString* graphLanguageDll)
{
    if (graphLanguageDll)
        *graphLanguageDll = Graph_Language_Dll(languageOffset);
    return Language_Folder() + Language_File_Name(languageOffset);
}

QString Language_Ini_Path() { return Language_Ini_Path(g_offset, &appConfig().Graph_Language_Dll); }

QString Start_Language_Ini_Path() { return Language_Folder() + QStringLiteral("Kalvix4_start.ini"); }

QString Language_Text(const QString& section, const QString& key, int maxLen)
{
    return Read_Ini_String(Language_Ini_Path(), section, key, maxLen);
}

QString Language_Text_Or(const char* section, const char* key, const char* english)
{
    const QString t = Language_Text(QLatin1String(section), QLatin1String(key));
    return t.trimmed().isEmpty() || t == QLatin1String("?") ? QString::fromUtf8(english) : t;
}

namespace {

const QString kLangSection = QStringLiteral("LANG");
// The digest of the shipped file an installed language file was made from.
const QString kShippedKey = QStringLiteral("SHIPPED");
// The digest of the texts as the program wrote them: a file whose texts no longer give it was
// edited since, and is kept when it is replaced.
const QString kTextsKey = QStringLiteral("TEXTS");
// Backups of edited language files kept beside each: far more than releases will ever make.
constexpr int kMostBackups = 999;
// The settings the program writes into a language file: they outlive an upgrade of its texts.
constexpr std::pair<const char*, const char*> kLanguageFileSettings[] = {{"KALVIX_CONFIG", "BUTTON_TYPE"}};
// A language file is a few dozen kilobytes; anything far larger is no language file of ours.
constexpr qint64 kLanguageFileLimit = 4 * 1024 * 1024;

std::optional<QByteArray> readBounded(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLanguageFileLimit)
        return std::nullopt;
    QByteArray bytes = f.read(kLanguageFileLimit + 1);
    if (bytes.size() > kLanguageFileLimit)
        return std::nullopt;
    return bytes;
}

QString shippedDigest(const QByteArray& shipped)
{
    return QString::fromLatin1(QCryptographicHash::hash(shipped, QCryptographicHash::Sha256).toHex().left(16));
}

// Keeps a language file about to be replaced under the first free name of "<name>.bak",
// "<name>.bak2", "<name>.bak3"...: a backup is never overwritten. False when it could not be
// kept (the file is then not replaced).
bool keepBackup(const QString& file)
{
    for (int n = 1; n <= kMostBackups; ++n) {
        const QString name = file + QStringLiteral(".bak") + (n == 1 ? QString() : QString::number(n));
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        if (!QFile::copy(file, name) || !jet::fsyncPath(name, false)) {
            QFile::remove(name);
            return false;
        }
        jet::fsyncPath(QFileInfo(file).absolutePath(), true);
        return true;
    }
    return false;
}

// The digest of a language file's texts: everything but the keys the program itself writes
// into it (the two digests and the settings it keeps there).
QString textsDigest(profile::IniDocument doc)
{
    doc.removeKey(kLangSection, kShippedKey);
    doc.removeKey(kLangSection, kTextsKey);
    for (const auto& [section, key] : kLanguageFileSettings)
        doc.removeKey(QLatin1String(section), QLatin1String(key));
    return shippedDigest(doc.toBytes());
}

// What installing a shipped language file does over what is installed (nullopt: nothing):
// keep it, or write these bytes in its place; edited says whether the file replaced holds
// texts the program did not write (a user's edit, or a file of a version that kept no digest
// of its texts).
struct LanguageFileInstall {
    bool keep = false;
    bool edited = false;
    QByteArray bytes;
};

LanguageFileInstall languageFileInstall(const QByteArray& shipped, const std::optional<QByteArray>& installed)
{
    const QString digest = shippedDigest(shipped);
    std::optional<profile::IniDocument> before;
    if (installed) {
        before = profile::IniDocument::fromBytes(*installed);
        if (before->value(kLangSection, kShippedKey) == digest)
            return {true, false, {}};
    }
    profile::IniDocument doc = profile::IniDocument::fromBytes(shipped);
    doc.setValue(kLangSection, kShippedKey, digest);
    doc.setValue(kLangSection, kTextsKey, textsDigest(doc));
    bool edited = false;
    if (before) {
        edited = before->value(kLangSection, kTextsKey) != textsDigest(*before);
        // The settings the program itself keeps in the file go over into the new one.
        for (const auto& [section, key] : kLanguageFileSettings)
            if (const std::optional<QString> v = before->value(QLatin1String(section), QLatin1String(key)))
                doc.setValue(QLatin1String(section), QLatin1String(key), *v);
    }
    return {false, edited, doc.toBytes()};
}

} // namespace

int Install_Language_Files()
{
    const QString target = Language_Folder();
    if (!QDir().mkpath(target))
        return -1;
    const QDir source(paths::resourcesDir() + QStringLiteral("/lang"));
    const QString startFile = QFileInfo(Start_Language_Ini_Path()).fileName();
    int written = 0;
    for (const QString& name : source.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        const QString to = target + name;
        const bool there = QFileInfo::exists(to);
        // The start language is the installer's choice, not a text: it stays once there.
        if (there && name == startFile)
            continue;
        const std::optional<QByteArray> shipped = readBounded(source.filePath(name));
        if (!shipped)
            return -1;
        QByteArray bytes = *shipped;
        bool edited = false;
        if (name != startFile) {
            const std::optional<QByteArray> installed = there ? readBounded(to) : std::nullopt;
            LanguageFileInstall step = languageFileInstall(*shipped, installed);
            if (step.keep)
                continue;
            bytes = std::move(step.bytes);
            // A file that is there but no language file of ours (too large to be one) is kept too.
            edited = there && (!installed || step.edited);
        }
        // An edited file stays beside its replacement, and every later one beside that.
        if (edited && !keepBackup(to))
            continue;
        if (!fileReplacement::writeWhole(to, bytes, nullptr))
            return -1;
        // The rename is kept with the folder, so that no later start finds the old file again.
        jet::fsyncPath(target, true);
        ++written;
    }
    return written;
}

} // namespace kalvix
