/*
 * Checks that translated texts reach the shell's widgets and lists, and that a missing translation
 * falls back to English or leaves the control alone. The form tests build a small QWidget whose
 * children carry the object names of the real controls, fetch the form's table with
 * Form_Text_Table and hand both to Apply_Form_Texts. Other tests ask Language_Text_Or, resTextOr
 * and Logger_Type_Filter_Text directly. The settings record, the resource strings and the current
 * language offset are process-wide, so the fixture sets them up before a test and puts them back
 * after it. A language must be chosen before the texts are fetched.
 */
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/form_strings.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/load_form_strings.h"
#include "support/temp_data_root.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

// The root member is constructed before SetUp and destroyed after TearDown, so it is in place
// while the language files are installed and used.
class FormStringsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests write Language_Offset into this shared record, so a test must not start from what
        // an earlier one left.
        appConfig() = App_Config{};
        QDir().mkpath(Language_Folder());
        Install_Language_Files();
    }
    void TearDown() override
    {
        // Some tests swap the resource strings for a partial or empty table. Without loading the
        // full set again, later tests in the same process would look up their texts in that table.
        StringTable english;
        english.addFolder(paths::resourcesDir() + QStringLiteral("/strings"));
        setResourceStrings(english);
        appConfig() = App_Config{};
        // Tests that loop over the languages end on the last one, so the offset has to go back to
        // 0 here.
        setCurrentLanguageOffset(0);
    }
    test::TempDataRoot root;
};

// An entry is the visible name, 64 blanks, a star and the code. Codes 5 and 6 show the same name,
// so only the part after the star tells them apart. Codes 255, 17 and 10 give the entry for ALL,
// whose code part is the word and not a number.
TEST(LoggerTypeFilter, EntriesCarryTheCodeAfterTheStar)
{
    const QString blanks(64, QLatin1Char(' '));
    struct Case {
        int code;
        QString text;
    } const cases[] = {
        {255, QStringLiteral("ALL") + blanks + QStringLiteral("*ALL")},
        {17, QStringLiteral("ALL") + blanks + QStringLiteral("*ALL")},
        {5, QStringLiteral("QM340/341  - T/TR") + blanks + QStringLiteral("*5")},
        {6, QStringLiteral("QM340/341  - T/TR") + blanks + QStringLiteral("*6")},
        {18, QStringLiteral("QM9000") + blanks + QStringLiteral("*18")},
        {23, QStringLiteral("QM26T-A") + blanks + QStringLiteral("*23")},
        {10, QStringLiteral("ALL") + blanks + QStringLiteral("*ALL")},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(Logger_Type_Filter_Text(tc.code), tc.text) << tc.code;
}

TEST_F(FormStringsTest, OpenRecordListHoldsFifteenEntriesInOrder)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frmOpen_tag_file"));
    auto* list = new QComboBox(&form);
    list->setObjectName(QStringLiteral("cmbShow_Files"));
    // An entry that is there beforehand must go: if the texts were appended, the count would be 16
    // and entry 0 would be this one.
    list->addItem(QStringLiteral("stale"));
    Apply_Form_Texts(&form, Form_Text_Table(QStringLiteral("frmOpen_tag_file")));
    // The checks below use fixed positions, so a wrong count ends the test here.
    ASSERT_EQ(list->count(), 15);
    EXPECT_TRUE(list->itemText(0).endsWith(QStringLiteral("*ALL")));
    // The blank after the name keeps a longer name that starts with the same letters from passing.
    EXPECT_TRUE(list->itemText(1).startsWith(QStringLiteral("QM21T ")));
    EXPECT_TRUE(list->itemText(14).endsWith(QStringLiteral("*18")));
}

// Filling a list has to replace its entries. If it appended them, the second pass would leave 24
// periods and 14 calibration intervals in place of 12 and 7.
TEST_F(FormStringsTest, OptionsTextsAppliedTwiceDoNotDoubleTheLists)
{
    QWidget form;
    auto* tabs = new QTabWidget(&form);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    // Six pages give the indexes 0 to 5, the first and last of which are checked below. The tab
    // widget takes ownership of the pages.
    for (int i = 0; i < 6; ++i)
        tabs->addTab(new QWidget, QStringLiteral("?"));
    auto* period = new QComboBox(&form);
    period->setObjectName(QStringLiteral("cboDefaultFilePeriod"));
    auto* calibration = new QComboBox(&form);
    calibration->setObjectName(QStringLiteral("cmb_Cal_Interval"));
    auto* english = new QRadioButton(&form);
    english->setObjectName(QStringLiteral("optLang_0"));   // control array element 0
    auto* dutch = new QRadioButton(&form);
    // The second spelling of an array element, with the index in brackets. Both this one and the
    // underscore form above must be matched to their texts.
    dutch->setObjectName(QStringLiteral("optLang(5)"));

    for (int pass = 0; pass < 2; ++pass)
        Apply_Form_Texts(&form, Form_Text_Table(QStringLiteral("frmConfig")));
    EXPECT_EQ(period->count(), 12);
    EXPECT_EQ(calibration->count(), 7);
    EXPECT_EQ(calibration->itemText(6), QStringLiteral("Disabled"));
    // The leading blank is part of the tab captions and must survive.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(" File"));
    EXPECT_EQ(tabs->tabText(5), QStringLiteral(" Security"));
    EXPECT_EQ(english->text(), QStringLiteral("English"));
    EXPECT_EQ(english->toolTip(), QStringLiteral("Select Language"));
    EXPECT_EQ(dutch->text(), QStringLiteral("Dutch"));
    // The tool tip belongs to element 0 alone; the other button gets its caption without one.
    EXPECT_TRUE(dutch->toolTip().isEmpty());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Configuration"));
}

// The Options button that puts the logger folder back to its default takes the text that is a
// label elsewhere ("Default: 517293651"): on the button it reads without the colon, in every
// language.
TEST_F(FormStringsTest, TheDefaultFolderButtonReadsWithoutAColon)
{
    // The captions are UTF-8 bytes, hence fromUtf8 in the comparison: "Par défaut" is not plain
    // ASCII.
    const struct {
        int language;
        const char* caption;
    } cases[] = {{kLanguageEnglish, "Default"},  {kLanguageGerman, "Standard"},      {kLanguageFrench, "Par défaut"},
                 {kLanguageDutch, "Standaard"}, {kLanguagePortuguese, "Predefinido"}};
    for (const auto& c : cases) {
        appConfig().Language_Offset = c.language;
        // A new form for each language, so a caption left from the previous pass cannot satisfy
        // the check.
        QWidget form;
        auto* button = new QPushButton(&form);
        button->setObjectName(QStringLiteral("cmdSet_Default_Logger_Location"));
        Apply_Form_Texts(&form, Form_Text_Table(QStringLiteral("frmConfig")));
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption)) << c.language;
    }
}

TEST_F(FormStringsTest, EmailCloseButtonInGerman)
{
    // English alone plus one German text, so that the fallback for the other button shows.
    QFile englishTable(paths::resourcesDir() + QStringLiteral("/strings/en.tsv"));
    ASSERT_TRUE(englishTable.open(QIODevice::ReadOnly));
    StringTable table;
    table.addTsv(englishTable.readAll());
    // A translated text is stored under the English number plus the language offset: 1192 + 9000 =
    // 10192. With the offset at 9000 the close button finds this entry, while the send button's
    // number has no German entry and falls back to the English one.
    table.insert(1192 + 9000, QStringLiteral("Schließen"));
    setResourceStrings(table);
    appConfig().Language_Offset = 9000;
    QWidget form;
    // The "?" on both buttons shows that the texts checked below were really written.
    auto* close = new QPushButton(QStringLiteral("?"), &form);
    close->setObjectName(QStringLiteral("cmdClose"));
    auto* send = new QPushButton(QStringLiteral("?"), &form);
    send->setObjectName(QStringLiteral("cmdSend"));
    Apply_Form_Texts(&form, Form_Text_Table(QStringLiteral("frmEmail")));
    EXPECT_EQ(close->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(send->text(), QStringLiteral("Send"));   // no German text: the English one
}

TEST_F(FormStringsTest, NewerMessagesInEveryLanguageWithTheEnglishForAnOlderFile)
{
    struct Case {
        int language;
        const char* expected;
    };
    const Case cases[] = {
        {kLanguageEnglish, "No printer installed"},
        {kLanguageDutch, "Geen printer geïnstalleerd"},
        {kLanguageFrench, "Aucune imprimante installée"},
        {kLanguageGerman, "Kein Drucker installiert"},
        {kLanguagePortuguese, "Nenhuma impressora instalada"},
    };
    for (const Case& c : cases) {
        setCurrentLanguageOffset(c.language);
        // The English row would also pass through the fallback argument. The other rows can pass
        // only with the text from their language.
        EXPECT_EQ(Language_Text_Or("MESSAGES", "NO_PRINTER", "No printer installed"), QString::fromUtf8(c.expected))
            << c.language;
    }
    // Texts of the windows that had none of their own: every language has them.
    struct Added {
        const char* section;
        const char* key;
        const char* english;
        const char* german;
    };
    const Added added[] = {{"MESSAGES", "URL_ERROR", "Error Opening URL", "Fehler beim Öffnen der URL"},
                           {"MULTI_GRAPH", "CAPTION", "Multi-channel graph", "Mehrkanaldiagramm"},
                           {"KALVIX_CONFIG", "MKT_TITLE", "Mean Kinetic Temperature", "Mittlere kinetische Temperatur"},
                           {"KALVIX_CONFIG", "CALCULATIONS", "Calculations", "Berechnungen"}};
    for (const Added& a : added) {
        for (const Case& c : cases) {
            setCurrentLanguageOffset(c.language);
            // The fallback is empty here, so a missing text shows up as a failure and is not
            // hidden behind an English one.
            const QString text = Language_Text_Or(a.section, a.key, "");
            EXPECT_FALSE(text.isEmpty()) << a.key << " " << c.language;
            // English and German are compared word for word. For the other languages it is enough
            // that the text is present and differs from the English.
            if (c.language == kLanguageEnglish)
                EXPECT_EQ(text, QString::fromUtf8(a.english));
            else if (c.language == kLanguageGerman)
                EXPECT_EQ(text, QString::fromUtf8(a.german));
            else
                EXPECT_NE(text, QString::fromUtf8(a.english)) << a.key << " " << c.language;
        }
    }
    // A language file from before the text existed: the English text, not "?".
    setCurrentLanguageOffset(kLanguageGerman);
    // The German offset set just above is in force for the write and for both lookups. Once a null
    // string is written for the key, the lookup has to give the fallback.
    Write_Ini_String(Language_Ini_Path(), QStringLiteral("MESSAGES"), QStringLiteral("NO_PRINTER"), QString());
    EXPECT_EQ(Language_Text_Or("MESSAGES", "NO_PRINTER", "No printer installed"), QStringLiteral("No printer installed"));
    // A key that no file has takes the same way out as one that was emptied.
    EXPECT_EQ(Language_Text_Or("MESSAGES", "NO_SUCH_TEXT", "English"), QStringLiteral("English"));
}

// Texts that stayed English in the other languages: the "ALL" entry of Open Record's logger
// list, "N/A", the single-trace graph's MKT and AE labels and the issue dialog's sensor names.
TEST_F(FormStringsTest, TextsThatStayedEnglishSpeakEveryLanguage)
{
    struct Case {
        int language;
        const char* all;
        const char* notApplicable;
        const char* mkt;
        const char* sensor;
    } const cases[] = {
        {kLanguageEnglish, "ALL", "N/A", "MKT=", "Internal Temperature"},
        {kLanguageDutch, "ALLE", "n.v.t.", "MKT=", "Interne temperatuur"},
        {kLanguageFrench, "TOUS", "N/D", "TCM =", "Température interne"},
        {kLanguageGerman, "ALLE", "k. A.", "MKT=", "Interne Temperatur"},
        {kLanguagePortuguese, "TODOS", "N/D", "TCM=", "Temperatura interna"},
    };
    for (const Case& c : cases) {
        setCurrentLanguageOffset(c.language);
        const QString entry = Logger_Type_Filter_Text(255);
        // The blank added to the name matters: without it, "ALL" would also match an entry that
        // starts with "ALLE".
        EXPECT_TRUE(entry.startsWith(QString::fromUtf8(c.all) + QLatin1Char(' '))) << entry.toStdString();
        EXPECT_TRUE(entry.endsWith(QStringLiteral("*ALL")));   // what the window reads back
        EXPECT_EQ(resTextOr(353, "N/A"), QString::fromUtf8(c.notApplicable)) << c.language;
        // Dutch and German use the same legend as English, but with an empty fallback they still
        // need an entry of their own to pass.
        EXPECT_EQ(Language_Text_Or("KALVIX_CONFIG", "MKT_LEGEND", ""), QString::fromUtf8(c.mkt)) << c.language;
        EXPECT_EQ(Language_Text_Or("QM460_ISSUE_FORM", "SENSOR_INTERNAL_TEMPERATURE", ""), QString::fromUtf8(c.sensor))
            << c.language;
    }
}

TEST_F(FormStringsTest, MissingTextsLeaveTheControlAsItWas)
{
    // With no strings loaded, neither the language nor the English fallback has a text, and the
    // label must keep what the designer gave it.
    StringTable empty;
    setResourceStrings(empty);
    QWidget form;
    auto* label = new QLabel(QStringLiteral("designed"), &form);
    label->setObjectName(QStringLiteral("lblEmail_Address_Title"));
    Apply_Form_Texts(&form, Form_Text_Table(QStringLiteral("frmEmail")));
    EXPECT_EQ(label->text(), QStringLiteral("designed"));
    // A form without texts gets an empty table, so a caller can pass the result on without asking
    // first.
    EXPECT_TRUE(Form_Text_Table(QStringLiteral("frmTip")).empty());
}

} // namespace
} // namespace kalvix
