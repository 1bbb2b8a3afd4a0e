/*
 * Checks the shipped translations by reading the files under the resources folder and reporting
 * differences through GoogleTest. String tables and language files are each parsed into a map,
 * with encoding and duplicate checks made along the way, and the tests then compare each
 * language's map with the English one. One shared comparison decides whether a translation keeps
 * the shape of its English text. The later tests go through StringTable and the form text lookup
 * instead, so they see what the program itself would show. The last test also changes the
 * process-wide string table and language setting.
 */
#include "shell/strings.h"

#include "shell/form_strings.h"
#include "shell/types/app_config.h"

#include "platform/paths.h"
#include "platform/profile/ini_document.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <set>

using namespace kalvix;

// The shipped Dutch, French, German and Portuguese texts against the English ones: a text a
// language lacks shows English (string table) or "?" (language file), and a translation that
// drops a blank, a line break, a format marker or the accelerator breaks the text the program
// builds around it.
namespace {

// The offset does two jobs: added to an English id it gives the id of the translated string, and
// passed to Language_File_Name it selects the language file.
struct Language {
    int offset;
    const char* name;
};

// English is left out because it is the reference the others are compared with.
const Language kLanguages[] = {
    {kLanguageDutch, "Dutch"},
    {kLanguageFrench, "French"},
    {kLanguageGerman, "German"},
    {kLanguagePortuguese, "Portuguese"},
};

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file; strictUtf8 reports
    // both as not ok.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The loaders try UTF-8 first; a file in another code page would be read through a fallback
// and rewritten differently, so every shipped text file is plain UTF-8 without a byte-order mark.
QString strictUtf8(const QString& path, bool* ok)
{
    const QByteArray bytes = readAll(path);
    // Stateless makes a sequence cut off at the end of the file an error, where a stateful decoder
    // would wait for more bytes. The byte-order mark is looked for in the raw bytes because the
    // decoder drops it from the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    *ok = !bytes.isEmpty() && !utf8.hasError() && !bytes.startsWith("\xEF\xBB\xBF");
    return text;
}

// Reads lines of the form id, tab, text; a further tab ends the text and the rest of the line is
// ignored. Empty lines and lines starting with # are skipped. Problems are reported with EXPECT,
// so reading goes on and one run lists them all.
QMap<int, QString> tableFile(const QString& path)
{
    bool ok = false;
    const QString text = strictUtf8(path, &ok);
    EXPECT_TRUE(ok) << qPrintable(path) << " is not plain UTF-8";
    QMap<int, QString> texts;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line without a tab gives -1 and a line starting with one gives 0; both leave isId
        // false and are reported as malformed.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool isId = false;
        const int id = tab > 0 ? line.left(tab).toInt(&isId) : 0;
        EXPECT_TRUE(isId) << qPrintable(path) << ": " << qPrintable(line);
        if (isId) {
            EXPECT_FALSE(texts.contains(id)) << qPrintable(path) << ": id " << id << " given twice";
            // The column is cut before unescaping, so a tab that unescaping might produce cannot
            // be taken for a separator. For a repeated id the later text replaces the earlier.
            texts.insert(id, StringTable::unescape(line.mid(tab + 1).section(QLatin1Char('\t'), 0, 0)));
        }
    }
    return texts;
}

// "SECTION/KEY" (upper case, as the lookup ignores case) to the value the program reads.
QMap<QString, QString> languageFile(const QString& path)
{
    // The decoded text is dropped here: this call only checks the encoding, and the values come
    // from the profile parser below.
    bool ok = false;
    strictUtf8(path, &ok);
    EXPECT_TRUE(ok) << qPrintable(path) << " is not plain UTF-8";
    QMap<QString, QString> values;
    QString section;
    const auto doc = profile::IniDocument::fromBytes(readAll(path));
    for (const QString& line : doc.lines()) {
        if (auto s = profile::sectionOfLine(line)) {
            section = s->toUpper();
        } else if (auto kv = profile::keyValueOfLine(line)) {
            // Keys found before the first section header get an empty section name, so they start
            // with the slash.
            const QString key = section + QLatin1Char('/') + kv->first.toUpper();
            EXPECT_FALSE(values.contains(key)) << qPrintable(path) << ": " << qPrintable(key) << " given twice";
            values.insert(key, profile::cleanValue(kv->second));
        }
    }
    return values;
}

// Counts single ampersands. A doubled one stands for a literal ampersand and is removed first: "A
// && &B" becomes "A  &B" and counts 1.
int accelerators(QString text)
{
    text.remove(QStringLiteral("&&"));
    return int(text.count(QLatin1Char('&')));
}

// Returns the character after the first single ampersand in lower case, so "E&xit" gives x. The
// result is a null QChar when there is no ampersand or nothing follows it.
QChar acceleratorKey(QString text)
{
    text.remove(QStringLiteral("&&"));
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

// What a translation must keep of its English text; empty when it keeps everything.
QString shapeDifference(const QString& english, const QString& translated)
{
    static const QRegularExpression markers(QStringLiteral(R"(%\d+|%[-+ #0]*\d*(?:\.\d+)?[sdiufxXc]|\{\d+\})"));
    const auto markerList = [](const QString& t) {
        QStringList found;
        for (auto it = markers.globalMatch(t); it.hasNext();)
            found << it.next().captured();
        // Sorting lets a translation change the word order: "%1 of %2" and "%2: %1" both give %1,
        // %2. A dropped or repeated marker still makes the lists differ.
        found.sort();
        return found;
    };
    // The count is the length lost when the blanks are stripped: "  Total" has 7 characters, 5
    // remain, so 2. Only spaces count here; tabs and line breaks are compared below.
    const auto leading = [](const QString& t) { return t.size() - QString(t).remove(QRegularExpression(QStringLiteral("^ +"))).size(); };
    const auto trailing = [](const QString& t) { return t.size() - QString(t).remove(QRegularExpression(QStringLiteral(" +$"))).size(); };
    QStringList wrong;
    if (leading(english) != leading(translated))
        wrong << QStringLiteral("leading blanks");
    if (trailing(english) != trailing(translated))
        wrong << QStringLiteral("trailing blanks");
    // Only the number of each character is compared, not its position, so a translation may break
    // its lines elsewhere. The message gives the character code, such as 10 for a line feed.
    for (const char c : {'\t', '\n', '\r'}) {
        if (english.count(QLatin1Char(c)) != translated.count(QLatin1Char(c)))
            wrong << QStringLiteral("control character %1").arg(int(c));
    }
    if (markerList(english) != markerList(translated))
        wrong << QStringLiteral("format markers");
    if (accelerators(english) != accelerators(translated))
        wrong << QStringLiteral("accelerators");
    return wrong.join(QStringLiteral(", "));
}

QString stringsDir() { return paths::resourcesDir() + QStringLiteral("/strings"); }
QString langDir() { return paths::resourcesDir() + QStringLiteral("/lang"); }

} // namespace

TEST(LanguageCompleteness, EveryStringIdInEveryLanguageKeepsTheEnglishShape)
{
    const QMap<int, QString> english = tableFile(stringsDir() + "/en.tsv");
    // With an empty English map the loops below would have nothing to compare, so the test stops
    // here.
    ASSERT_FALSE(english.isEmpty());
    QMap<int, QString> others;
    // All other tables go into one map, which works because the offsets keep the ids of the
    // languages apart; an id met in a second file is reported.
    for (const QString& name : QDir(stringsDir()).entryList({"*.tsv"}, QDir::Files, QDir::Name)) {
        if (name == "en.tsv")
            continue;
        const QMap<int, QString> file = tableFile(stringsDir() + "/" + name);
        for (auto it = file.cbegin(); it != file.cend(); ++it) {
            EXPECT_FALSE(others.contains(it.key())) << it.key() << " in two files";
            others.insert(it.key(), it.value());
        }
    }
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // If an offset were 5000, English id 114 would be looked up as 5114.
            const auto translated = others.constFind(it.key() + language.offset);
            if (translated == others.cend()) {
                ADD_FAILURE() << "id " << it.key() << " (" << qPrintable(it.value()) << ") not translated";
                continue;
            }
            EXPECT_FALSE(translated->trimmed().isEmpty()) << "id " << it.key();
            EXPECT_EQ(shapeDifference(it.value(), *translated), QString())
                << "id " << it.key() << ": " << qPrintable(*translated);
        }
    }
    // Every entry of another language belongs to an English text, so a text removed from
    // English does not linger in a translation.
    for (auto it = others.cbegin(); it != others.cend(); ++it) {
        // Zero means that no language offset leads back to an English id.
        int partner = 0;
        for (const Language& language : kLanguages) {
            if (english.contains(it.key() - language.offset))
                partner = it.key() - language.offset;
        }
        EXPECT_NE(partner, 0) << "id " << it.key() << " has no English text";
    }
}

TEST(LanguageCompleteness, MenuAcceleratorsStayDistinctInEveryLanguage)
{
    StringTable table;
    ASSERT_TRUE(table.addFolder(stringsDir()));
    // The menu bar, the File menu and the logger menu.
    const std::vector<std::vector<int>> menus = {{102, 103, 104, 105, 106}, {110, 114}, {115, 116}};
    for (int offset : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        for (const auto& menu : menus) {
            // The set starts empty for each menu, since a key must be unique only among entries
            // shown together.
            std::set<QChar> keys;
            for (int id : menu) {
                // A missing text becomes an empty string and so a null key, which the next check
                // reports.
                const QChar key = acceleratorKey(table.text(id, offset).value_or(QString()));
                EXPECT_FALSE(key.isNull()) << "offset " << offset << " id " << id;
                EXPECT_TRUE(keys.insert(key).second)
                    << "offset " << offset << " id " << id << ": key " << qPrintable(QString(key)) << " used twice";
            }
        }
    }
}

TEST(LanguageCompleteness, EveryLanguageFileKeyIsTranslatedAndKeepsTheEnglishShape)
{
    // The names in the two lists below are in upper case because languageFile builds its keys that
    // way.
    const QMap<QString, QString> english = languageFile(langDir() + "/" + Language_File_Name(kLanguageEnglish));
    ASSERT_FALSE(english.isEmpty());
    // Settings kept in the language file rather than words: the same in every language.
    const QStringList settings = {"KALVIX_CONFIG/BUTTON_TYPE", "KALVIX_CONFIG/F0", "KALVIX_CONFIG/F0_UNIT"};
    // The buffer the program reads each text through (one character for the terminator).
    const QMap<QString, int> longTexts = {
        {"FILE_OPEN/INSTRUCTION_TEXT", 511}, {"FILE_OPEN/NOT_ALL_DEVICES", 511}, {"OVERLAY_GRAPH/INSTRUCTION_TEXT", 1023}};
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        const QMap<QString, QString> translated = languageFile(langDir() + "/" + Language_File_Name(language.offset));
        // QMap returns its keys sorted, so the order within the files does not matter, while a
        // missing or an extra key shows up.
        EXPECT_EQ(translated.keys(), english.keys());
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString value = translated.value(it.key());
            EXPECT_FALSE(value.isEmpty() || value == "?") << qPrintable(it.key()) << " reads as absent";
            // Keys not listed in longTexts may have up to 254 characters.
            EXPECT_LE(value.size(), longTexts.value(it.key(), 254)) << qPrintable(it.key()) << " is cut when read";
            EXPECT_EQ(shapeDifference(it.value(), value), QString()) << qPrintable(it.key()) << ": " << qPrintable(value);
            if (settings.contains(it.key())) {
                EXPECT_EQ(value, it.value()) << qPrintable(it.key());
            }
        }
    }
}

TEST(LanguageCompleteness, AChosenLanguageShowsItsOwnTexts)
{
    StringTable table;
    ASSERT_TRUE(table.addFolder(stringsDir()));
    const QMap<QString, QString> english = languageFile(langDir() + "/" + Language_File_Name(kLanguageEnglish));
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        // A copy of English would pass every check above; the window texts must differ.
        const auto text = [&](int id, int offset) { return table.text(id, offset).value_or(QString()).toStdString(); };
        // The conversion to std::string lets GoogleTest print both texts readably on failure.
        EXPECT_NE(text(114, language.offset), text(114, kLanguageEnglish));
        EXPECT_NE(text(1192, language.offset), text(1192, kLanguageEnglish));
        const QMap<QString, QString> file = languageFile(langDir() + "/" + Language_File_Name(language.offset));
        EXPECT_NE(file.value("MAIN_FORM_TOOLBAR/OPEN_FILE").toStdString(),
                  english.value("MAIN_FORM_TOOLBAR/OPEN_FILE").toStdString());
        EXPECT_NE(file.value("LANG/VERSION").toStdString(), english.value("LANG/VERSION").toStdString());
    }
}

// Titles and frame captions that were once fixed English now come with the window's texts.
TEST(LanguageCompleteness, WindowTitlesAndFramesFollowTheChosenLanguage)
{
    StringTable table;
    ASSERT_TRUE(table.addFolder(stringsDir()));
    // Form_Text_Table receives only a form name, so table and language are set through shared
    // state. The copy must be taken before setResourceStrings replaces the table.
    const StringTable previous = resourceStrings();
    setResourceStrings(table);
    const int previousOffset = appConfig().Language_Offset;
    struct Case {
        const char* form;
        const char* control; // "" is the window's own title
        int id;
    };
    const Case cases[] = {
        {"frmOpen_tag_file", "", 1796},
        {"frmConfig", "fraDefault_Filter_Period", 1797},
        {"frmConfig", "fraLogger_File_Path", 1798},
        {"frmConfig", "cmdOpenFolder", 1799},
    };
    for (const Language& language : kLanguages) {
        // Must precede the Form_Text_Table call, whose texts are expected in this language.
        appConfig().Language_Offset = language.offset;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language.name) + " " + c.form + " " + c.control);
            const std::vector<FormText> texts = Form_Text_Table(QLatin1String(c.form));
            // A control may have texts for several targets; only a caption is wanted here.
            const auto it = std::find_if(texts.begin(), texts.end(), [&](const FormText& t) {
                return t.control == QLatin1String(c.control)
                       && (t.target == TextTarget::WindowCaption || t.target == TextTarget::Caption);
            });
            // These two checks are ASSERTs because the lines after them dereference the iterator
            // and the optional text.
            ASSERT_NE(it, texts.end());
            ASSERT_TRUE(it->text.has_value());
            // The first comparison ties the form to the right id in the chosen language, the
            // second shows that the result is not the English text.
            EXPECT_EQ(it->text->toStdString(), table.text(c.id, language.offset).value_or(QString()).toStdString());
            EXPECT_NE(it->text->toStdString(), table.text(c.id, kLanguageEnglish).value_or(QString()).toStdString());
        }
    }
    appConfig().Language_Offset = previousOffset;
    setResourceStrings(previous);
}
