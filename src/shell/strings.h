#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The program's user texts: the resource string table (all languages in one table) and the
// language INI files.
//
// String table: the English texts have the ids 101 to 1654; the same text in another language
// has the id plus the language's offset (Dutch 3000, French 6000, German 9000, Portuguese
// 11000). Where a language lacks an entry the English text is used; an id without any entry
// is "missing" (nullopt), and the caller keeps the control's previous text.
// The table is read from the shipped files resourcesDir()/strings/*.tsv on first use.
//
// Language files: "Kalvix4_<code>4_0_4.ini" in dataRoot()/Lang, one per language; a language
// text is Read_Ini_String of the current language file, so a missing text reads as "?".
namespace kalvix {

// Language offsets of App_Config.Language_Offset.
inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageDutch = 3000;
inline constexpr int kLanguageFrench = 6000;
inline constexpr int kLanguageGerman = 9000;
inline constexpr int kLanguagePortuguese = 11000;
inline constexpr int kFirstStringId = 101;
inline constexpr int kLastStringId = 1654;

// True for the five offsets above; every other value counts as English.
bool Is_Known_Language_Offset(int offset);
// The offset itself when known, else 0.
int Normalised_Language_Offset(int offset);

// One table of texts by id (all languages).
class StringTable {
public:
    // Lines "id<TAB>text"; blank lines, '#' comments and lines whose first field is not a
    // number are skipped. Escapes in text: \t \n \r \\ and \s (a blank, used for leading and
    // trailing blanks so that no editor can strip them).
    void addTsv(const QByteArray& utf8);
    // Adds every *.tsv file of the folder, in name order; false when none could be read.
    bool addFolder(const QString& folder);
    void insert(int id, const QString& text) { m_texts.insert(id, text); }

    // The entry with exactly this id.
    std::optional<QString> entry(int id) const;
    // The text of englishId in the language of offset, falling back to the English entry.
    std::optional<QString> text(int englishId, int languageOffset) const;
    qsizetype size() const { return m_texts.size(); }

    static QString unescape(const QString& field);
    static QString escape(const QString& text);

private:
    QHash<int, QString> m_texts;
};

// The program's table, loaded from the shipped files on first use.
const StringTable& resourceStrings();
// Replaces the program's table (tests, or a reload after new files were installed).
void setResourceStrings(const StringTable& table);

// The language of the whole program, the offset of App_Config.Language_Offset. The settings
// code calls setCurrentLanguageOffset whenever it sets that field; unknown values count as 0.
void setCurrentLanguageOffset(int offset);
int currentLanguageOffset();
// What else follows the program's language (Qt's own texts, installed by the program's
// wiring): called with the new offset whenever it changes, and once when set. Empty: nothing.
void setLanguageListener(std::function<void(int offset)> listener);

// Text of an English id in the given language / in the current language; nullopt when missing.
std::optional<QString> Resource_String(int englishId, int languageOffset);
std::optional<QString> resString(int englishId);
// The same as a plain text: empty when missing.
QString resText(int englishId);
// The text of englishId in the chosen language, or english (UTF-8) when the table has none.
QString resTextOr(int englishId, const char* english);

// Whether a count takes its unit's singular in the interface language: one alone in English,
// Dutch, German and Portuguese ("0 Stunden", "1 Stunde"); below two in French ("0 heure",
// "1,5 heure", "2 heures").
bool countTakesSingular(double count);

// Language files.
QString Language_Folder();                       // dataRoot() + "/Lang/"
QString Language_File_Name(int languageOffset);  // "Kalvix4_eng_4_0_4.ini" ...
// "PEGRC32B_DUTCH.DLL" ... for the graph's language, "" for English and unknown offsets.
QString Graph_Language_Dll(int languageOffset);
// Full path of the language file of the offset; graphLanguageDll (when given) receives
// Graph_Language_Dll(offset). The file's existence is not checked.
QString Language_Ini_Path(int languageOffset, QString* graphLanguageDll = nullptr);
// Path of the current language's file; sets App_Config.Graph_Language_Dll to match.
QString Language_Ini_Path();
// The start-language file written by the installer: Lang/"Kalvix4_start.ini".
QString Start_Language_Ini_Path();

// [section] key of the current language file (at most maxLen - 1 characters), "?" when absent.
QString Language_Text(const QString& section, const QString& key, int maxLen = 255);

// Installs the shipped language files (resourcesDir()/lang/*.ini) into Language_Folder(). The
// files are the program's data, not the user's: an installed file records the shipped file it
// was made from ([LANG] SHIPPED, a digest), and one made from another shipped file (an earlier
// release, or a file without the record) is replaced, the settings the program keeps in it
// carried over. A replaced file whose texts were edited since the program wrote them (or that
// holds no digest of them) is kept under the first free name of "<name>.bak", "<name>.bak2",
// "<name>.bak3"...; a backup is never overwritten. Every file replaces the old one as every
// file that replaces another does (fileReplacement), the folder flushed after. A file made from the shipped one
// is left as it is. The start-language file is installed only where there is none. Creates the
// folder when needed. Returns the number of files written, or -1 when the folder could not be
// made or a file could not be read or written.
int Install_Language_Files();

} // namespace kalvix
