#include "shell/strings.h"

#include "platform/file_replacement_faults.h"
#include "platform/paths.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/ini_file.h"
#include "shell/qt_translations.h"
#include "shell/types/app_config.h"
#include "support/temp_data_root.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

using namespace kalvix;

namespace {

// Restores the program's language and table after a test changed them.
class StringsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        setCurrentLanguageOffset(kLanguageEnglish);
        StringTable shipped;
        shipped.addFolder(paths::resourcesDir() + "/strings");
        setResourceStrings(shipped);
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(StringsTest, TableFileFormat)
{
    StringTable t;
    t.addTsv("id\ttext\r\n"
             "# a comment\r\n"
             "\r\n"
             "101\tplain\r\n"
             "102\t\\smins\r\n"
             "103\tDOM:\\s\r\n"
             "104\ttab\\there\\nnew line\\\\back\r\n"
             "105\twith\tnote column\n"
             "106\t\n"
             "x7\tnot an id\n"
             "107\tinner  blanks  kept\n");
    const std::vector<std::pair<int, std::optional<QString>>> cases = {
        {101, "plain"},
        {102, " mins"},
        {103, "DOM: "},
        {104, "tab\there\nnew line\\back"},
        {105, "with"},
        {106, ""},
        {107, "inner  blanks  kept"},
        {108, std::nullopt},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(t.entry(id), expected) << id;
}

TEST_F(StringsTest, EscapeRoundTripsEveryText)
{
    for (const QString& text : {QString("          Date/Time:    "), QString(" "), QString("a\tb\r\nc\\"),
                                QString("Cal 1:  "), QString("  (FULL)"), QString()}) {
        const QString escaped = StringTable::escape(text);
        EXPECT_FALSE(escaped.startsWith(' ') || escaped.endsWith(' ') || escaped.contains('\t')
                     || escaped.contains('\n'))
            << escaped.toStdString();
        EXPECT_EQ(StringTable::unescape(escaped), text);
    }
}

TEST_F(StringsTest, LanguageOffsetChoosesTheEntryAndFallsBackToEnglish)
{
    StringTable t;
    t.insert(1192, "Close");
    t.insert(10192, "Schliessen");
    t.insert(1113, "Error");
    t.insert(4113, "Fout");
    const struct {
        int id, offset;
        std::optional<QString> expected;
    } cases[] = {
        {1192, kLanguageEnglish, "Close"},   {1192, kLanguageGerman, "Schliessen"}, {1192, kLanguageDutch, "Close"},
        {1113, kLanguageDutch, "Fout"},      {1113, kLanguageGerman, "Error"},      {1113, 1234, "Error"},
        {1113, -3000, "Error"},              {999, kLanguageEnglish, std::nullopt}, {999, kLanguageFrench, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.text(c.id, c.offset), c.expected) << c.id << " +" << c.offset;

    setResourceStrings(t);
    setCurrentLanguageOffset(kLanguageGerman);
    EXPECT_EQ(resText(1192), "Schliessen");
    EXPECT_EQ(resText(999), "");
    EXPECT_FALSE(resString(999).has_value());
    setCurrentLanguageOffset(7000);
    EXPECT_EQ(currentLanguageOffset(), kLanguageEnglish);
    EXPECT_EQ(resText(1192), "Close");
}

TEST_F(StringsTest, ShippedTableHoldsTheProgramsTexts)
{
    const StringTable& t = resourceStrings();
    const std::vector<std::pair<int, QString>> cases = {
        {1113, "Error"}, {273, "  (FULL)"}, {223, " mins"}, {227, "DOM: "},
        {284, "          Date/Time:    "}, {1101, "Clear Log"}, {1580, "for"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(t.entry(id), text) << id;
    for (int tip = 813; tip <= 818; ++tip)
        EXPECT_FALSE(t.entry(tip).value_or("").isEmpty()) << "tip " << tip;
    EXPECT_EQ(t.text(1192, kLanguageGerman), QString::fromUtf8("Schlie\xC3\x9F" "en"));
    EXPECT_EQ(t.text(1192, kLanguagePortuguese), "Fechar");
}

TEST_F(StringsTest, LanguageFilePathAndGraphLibraryByOffset)
{
    const struct {
        int offset;
        const char* file;
        const char* dll;
    } cases[] = {
        {0, "Kalvix4_eng_4_0_4.ini", ""},
        {3000, "Kalvix4_dut_4_0_4.ini", "PEGRC32B_DUTCH.DLL"},
        {6000, "Kalvix4_fra_4_0_4.ini", "PEGRC32B_FRENCH.DLL"},
        {9000, "Kalvix4_ger_4_0_4.ini", "PEGRC32B_GERMAN.DLL"},
        {11000, "Kalvix4_por_4_0_4.ini", "PEGRC32B_PORTUGUESE.DLL"},
        {12000, "Kalvix4_eng_4_0_4.ini", ""},
        {-1, "Kalvix4_eng_4_0_4.ini", ""},
    };
    for (const auto& c : cases) {
        QString dll = "stale";
        EXPECT_EQ(Language_Ini_Path(c.offset, &dll), paths::dataRoot() + "/Lang/" + c.file) << c.offset;
        EXPECT_EQ(dll, QString(c.dll)) << c.offset;
        EXPECT_EQ(Language_File_Name(c.offset), QString(c.file));
    }
    setCurrentLanguageOffset(kLanguagePortuguese);
    EXPECT_TRUE(Language_Ini_Path().endsWith("/Lang/Kalvix4_por_4_0_4.ini"));
    EXPECT_EQ(appConfig().Graph_Language_Dll, "PEGRC32B_PORTUGUESE.DLL");
    setCurrentLanguageOffset(kLanguageEnglish);
    Language_Text("LANG", "VERSION");
    EXPECT_EQ(appConfig().Graph_Language_Dll, "") << "every language text rewrites it";
    EXPECT_EQ(Start_Language_Ini_Path(), paths::dataRoot() + "/Lang/Kalvix4_start.ini");
}

TEST_F(StringsTest, InstallCopiesMissingFilesAndKeepsTheUsersOwn)
{
    test::TempDataRoot root;
    EXPECT_EQ(Language_Text("MULTI_GRAPH_LOADING", "PLEASE_WAIT"), "?");

    const int first = Install_Language_Files();
    EXPECT_EQ(first, 6);
    EXPECT_NE(Language_Text("MULTI_GRAPH_LOADING", "PLEASE_WAIT"), "?");
    EXPECT_EQ(Read_Ini_String(Start_Language_Ini_Path(), "START_LANG", "LANG"), "0");

    const QString english = Language_Folder() + Language_File_Name(kLanguageEnglish);
    ASSERT_NE(Write_Ini_String(english, "MULTI_GRAPH_LOADING", "PLEASE_WAIT", "Edited"), 0);
    QFile::remove(Language_Folder() + Language_File_Name(kLanguageFrench));
    EXPECT_EQ(Install_Language_Files(), 1);
    EXPECT_EQ(Language_Text("MULTI_GRAPH_LOADING", "PLEASE_WAIT"), "Edited");
    EXPECT_EQ(QDir(Language_Folder()).entryList(QDir::Files).size(), 6);
}

// Whatever an installed file was made from other than the shipped file of this release (an
// earlier release's texts, an English stand-in of one, a file someone wrote), the shipped texts
// replace it at the next start: a text added or mended since is there at once. The adapter
// choice the options keep in the file stays, and the replaced file is kept beside.
TEST_F(StringsTest, InstallReplacesFilesMadeFromAnotherShippedFile)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    const QString german = Language_Folder() + Language_File_Name(kLanguageGerman);
    const QString french = Language_Folder() + Language_File_Name(kLanguageFrench);
    const QString dutch = Language_Folder() + Language_File_Name(kLanguageDutch);
    const struct {
        QString path;
        QByteArray bytes;
    } earlier[] = {
        {german, "[LANG]\nVERSION=German 4.0.4 (English texts)\n[MAIN_FORM_TOOLBAR]\nOPEN_FILE=Open File\n"},
        {french, "[LANG]\nVERSION=Mon fran\xC3\xA7" "ais\n[MAIN_FORM_TOOLBAR]\nOPEN_FILE=Ouvrir\n"
                 "[KALVIX_CONFIG]\nBUTTON_TYPE=0\n"},
        // An earlier release's file: its own digest, a text since mended, none since added.
        {dutch, "[LANG]\nVERSION=Nederlands 4.0.4\nSHIPPED=0123456789abcdef\n[MAIN_FORM_TOOLBAR]\n"
                "OPEN_FILE=Bestand opnen\n"},
    };
    for (const auto& e : earlier) {
        QFile f(e.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.bytes);
    }

    EXPECT_EQ(Install_Language_Files(), 6);
    const QDir shipped(paths::resourcesDir() + "/lang");
    for (int offset : {kLanguageGerman, kLanguageFrench, kLanguageDutch}) {
        SCOPED_TRACE(offset);
        setCurrentLanguageOffset(offset);
        const QString path = Language_Ini_Path();
        const QString name = Language_File_Name(offset);
        EXPECT_EQ(Language_Text("MAIN_FORM_TOOLBAR", "OPEN_FILE"),
                  Read_Ini_String(shipped.filePath(name), "MAIN_FORM_TOOLBAR", "OPEN_FILE"));
        EXPECT_EQ(Language_Text("MULTI_GRAPH", "CAPTION"), Read_Ini_String(shipped.filePath(name), "MULTI_GRAPH", "CAPTION"));
        const auto before = std::find_if(std::begin(earlier), std::end(earlier), [&](const auto& e) { return e.path == path; });
        EXPECT_EQ(bytesOf(path + ".bak"), before->bytes);
    }
    setCurrentLanguageOffset(kLanguageFrench);
    EXPECT_EQ(Language_Text("KALVIX_CONFIG", "BUTTON_TYPE"), "0");
    setCurrentLanguageOffset(kLanguageGerman);
    EXPECT_EQ(Language_Text("KALVIX_CONFIG", "BUTTON_TYPE"),
              Read_Ini_String(shipped.filePath(Language_File_Name(kLanguageGerman)), "KALVIX_CONFIG", "BUTTON_TYPE"));

    // Made from this release's files now: the next start leaves them, and an edit in them.
    ASSERT_NE(Write_Ini_String(german, "MAIN_FORM_TOOLBAR", "OPEN_FILE", "Aufmachen"), 0);
    EXPECT_EQ(Install_Language_Files(), 0);
    EXPECT_EQ(Language_Text("MAIN_FORM_TOOLBAR", "OPEN_FILE"), "Aufmachen");
}

// A language file edited by its user outlives every later release: each edited file replaced
// stays under a name of its own, none overwritten; a file nobody edited (a setting the program
// keeps there aside) goes without a backup.
TEST_F(StringsTest, EveryEditedLanguageFileOutlivesEveryLaterRelease)
{
    test::TempDataRoot root;
    ASSERT_EQ(Install_Language_Files(), 6);
    const QString german = Language_Folder() + Language_File_Name(kLanguageGerman);
    const auto backup = [&german](int n) { return german + ".bak" + (n == 1 ? QString() : QString::number(n)); };
    const auto backups = [&] {
        return QDir(Language_Folder()).entryList({Language_File_Name(kLanguageGerman) + ".bak*"}, QDir::Files).size();
    };
    // Each start after a release: the installed file as it was left, made from an earlier
    // shipped file, and what is kept of it.
    const struct {
        const char* openFile;     // the user's text, or nullptr for none
        const char* buttonType;   // the setting Options writes into the file, or nullptr
        int backupsAfter;
    } releases[] = {
        {nullptr, nullptr, 0},      // nobody edited it
        {nullptr, "0", 0},          // the program's own setting is no edit
        {"Aufmachen", nullptr, 1},  // an edit: kept as .bak
        {"Öffnen!", nullptr, 2},    // another edit at the next release: .bak2, .bak kept
        {nullptr, nullptr, 2},      // the shipped texts again: nothing more to keep
        {"Laden", "1", 3},
    };
    QStringList edits;
    for (const auto& r : releases) {
        SCOPED_TRACE(r.backupsAfter);
        if (r.openFile) {
            ASSERT_NE(Write_Ini_String(german, "MAIN_FORM_TOOLBAR", "OPEN_FILE", QString::fromUtf8(r.openFile)), 0);
            edits << QString::fromUtf8(r.openFile);
        }
        if (r.buttonType) {
            ASSERT_NE(Write_Ini_String(german, "KALVIX_CONFIG", "BUTTON_TYPE", r.buttonType), 0);
        }
        ASSERT_NE(Write_Ini_String(german, "LANG", "SHIPPED", "0123456789abcdef"), 0);
        const QString buttonType = Read_Ini_String(german, "KALVIX_CONFIG", "BUTTON_TYPE");

        EXPECT_EQ(Install_Language_Files(), 1);
        EXPECT_EQ(backups(), r.backupsAfter);
        for (int n = 1; n <= edits.size(); ++n)
            EXPECT_EQ(Read_Ini_String(backup(n), "MAIN_FORM_TOOLBAR", "OPEN_FILE"), edits[n - 1]);
        EXPECT_EQ(Read_Ini_String(german, "KALVIX_CONFIG", "BUTTON_TYPE"), buttonType);
        // Nothing of the writing is left beside the files.
        for (const QString& name :
             QDir(Language_Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_TRUE(name.endsWith(".ini") || name.startsWith(Language_File_Name(kLanguageGerman) + ".bak"))
                << name.toStdString();
    }
}

// A language file replaces the installed one only once the disk has kept its bytes: a sync that
// fails leaves the installed file as it was and the install says it failed.
TEST_F(StringsTest, AFailedSyncKeepsTheInstalledLanguageFile)
{
    test::TempDataRoot root;
    ASSERT_EQ(Install_Language_Files(), 6);
    const QString german = Language_Folder() + Language_File_Name(kLanguageGerman);
    ASSERT_NE(Write_Ini_String(german, "LANG", "SHIPPED", "0123456789abcdef"), 0);
    const QByteArray before = bytesOf(german);
    {
        const fileReplacement::faults::ScopedSyncFails fails(EIO);
        EXPECT_EQ(Install_Language_Files(), -1);
    }
    EXPECT_EQ(bytesOf(german), before);
    EXPECT_EQ(Install_Language_Files(), 1);
    EXPECT_NE(bytesOf(german), before);
}

// The start language is the installer's choice: a shipped one never replaces it.
TEST_F(StringsTest, InstallKeepsTheStartLanguage)
{
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    ASSERT_NE(Write_Ini_String(Start_Language_Ini_Path(), "START_LANG", "LANG", "9000"), 0);
    EXPECT_EQ(Install_Language_Files(), 5);
    EXPECT_EQ(Read_Ini_String(Start_Language_Ini_Path(), "START_LANG", "LANG"), "9000");
    EXPECT_FALSE(QFile::exists(Start_Language_Ini_Path() + ".bak"));
}

TEST_F(StringsTest, InstallReportsAFolderThatCannotBeMade)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::dataRoot());
    QFile blocker(paths::dataRoot() + "/Lang");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(Install_Language_Files(), -1);
}

TEST_F(StringsTest, EveryShippedLanguageFileHasTheEnglishKeys)
{
    const QDir dir(paths::resourcesDir() + "/lang");
    const auto keysOf = [&](const QString& name) {
        QStringList keys;
        QString section;
        const auto doc = profile::IniDocument::fromBytes(bytesOf(dir.filePath(name)));
        for (const QString& line : doc.lines()) {
            if (auto s = profile::sectionOfLine(line))
                section = s->toUpper();
            else if (auto kv = profile::keyValueOfLine(line))
                keys << section + "/" + kv->first.toUpper() + "=" + (kv->second.isEmpty() ? "empty" : "text");
        }
        return keys;
    };
    const QStringList english = keysOf(Language_File_Name(kLanguageEnglish));
    EXPECT_GT(english.size(), 0);
    EXPECT_FALSE(english.join('\n').contains("=empty")) << "an empty value reads as \"?\"";
    for (int offset : {kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese})
        EXPECT_EQ(keysOf(Language_File_Name(offset)), english) << offset;
}

// Numbers and dates take the interface language's form, whatever the desktop's locale.
TEST(InterfaceLocale, TheLanguageDecidesTheFormOfNumbersAndDates)
{
    const QLocale german = Interface_Locale(kLanguageGerman);
    EXPECT_EQ(german.language(), QLocale::German);
    EXPECT_EQ(german.toString(16.3, 'f', 1), QStringLiteral("16,3"));
    EXPECT_EQ(german.toString(QDate(2026, 12, 16), QStringLiteral("d MMM yyyy")), QStringLiteral("16 Dez. 2026"));
    EXPECT_EQ(Interface_Locale(kLanguageFrench).language(), QLocale::French);
    EXPECT_EQ(Interface_Locale(kLanguageDutch).language(), QLocale::Dutch);
    EXPECT_EQ(Interface_Locale(kLanguagePortuguese).language(), QLocale::Portuguese);
    const QLocale english = Interface_Locale(kLanguageEnglish);
    EXPECT_EQ(english.toString(QDate(2026, 12, 14), QLocale::ShortFormat), QStringLiteral("14 Dec 2026"));
    EXPECT_EQ(english.toString(24576), QStringLiteral("24,576"));
    EXPECT_EQ(english.toString(16.3, 'f', 1), QStringLiteral("16.3"));
}
