// The errors a user meets on a disk, as the program's wiring says them: in the interface
// language, each language its own words, whatever language the desktop's texts of them are in;
// any other error in the system's own text.
#include "app/app_program.h"
#include "app/user_hand.h"
#include "platform/system_error_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kalvix {
namespace {

class SystemErrorWording : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        Install_Language_Files();
    }
    void TearDown() override
    {
        test::useLanguage(kLanguageEnglish);
        appConfig() = App_Config{};
    }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
};

TEST_F(SystemErrorWording, EachErrorAUserMeetsHasItsOwnWordsInEveryLanguage)
{
    // The errno, and the language file's key of its words.
    const struct {
        int err;
        const char* key;
    } errors[] = {{ENOSPC, "NO_ROOM"}, {EACCES, "NO_ACCESS"}, {EPERM, "NO_ACCESS"}, {EROFS, "READ_ONLY"},
                  {EIO, "IO_ERROR"},   {EDQUOT, "QUOTA"},     {EFBIG, "TOO_LARGE"}};
    // One of them written out in each language, so that a language file that lost its texts
    // (and shows English, or the key's absence) is seen.
    const struct {
        int language;
        const char* noRoom;
    } languages[] = {
        {kLanguageEnglish, "There is no room left on the disk."},
        {kLanguageDutch, "Er is geen ruimte meer op de schijf."},
        {kLanguageFrench, "Il n'y a plus de place sur le disque."},
        {kLanguageGerman, "Auf dem Datenträger ist kein Platz mehr frei."},
        {kLanguagePortuguese, "Já não há espaço livre no disco."},
    };
    test::AppProgram p;
    QMap<int, QString> english;
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        test::useLanguage(language.language);
        EXPECT_EQ(systemErrorText(ENOSPC), QString::fromUtf8(language.noRoom));
        QSet<QString> distinct;
        for (const auto& e : errors) {
            SCOPED_TRACE(e.err);
            const QString text = systemErrorText(e.err);
            EXPECT_EQ(text, Language_Text(QStringLiteral("SYSTEM_ERRORS"), QLatin1String(e.key)));
            EXPECT_NE(text, QString::fromLocal8Bit(std::strerror(e.err)));
            // What Qt reports of the same errno (a failed file write) reads the same.
            EXPECT_EQ(systemErrorTextOf(qt_error_string(e.err)), text);
            if (language.language == kLanguageEnglish)
                english[e.err] = text;
            else
                EXPECT_NE(text, english.value(e.err));
            distinct.insert(text);
        }
        EXPECT_EQ(distinct.size(), 6);   // EACCES and EPERM are one
        // Any other error: the system's own text.
        EXPECT_EQ(systemErrorText(ENOENT), QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
}

} // namespace
} // namespace kalvix
