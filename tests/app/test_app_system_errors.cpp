// The errors a user meets on a disk, as the program's wiring says them: in the interface
// language, each language its own words, whatever language the desktop's texts of them are in;
// any other error in the system's own text.
#include "app/app_program.h"
#include "app/user_hand.h"
#include "platform/system_error_text.h"
#include "serial/serial_texts.h"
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

// A serial port's failure as the system reports it (Qt gives the system's text of the errno, in
// the desktop's language): in the interface language's words; an error the program has no words
// for, as the system's own text, named as the system's in the interface language.
TEST_F(SystemErrorWording, ASerialPortsReasonIsSaidInTheInterfaceLanguage)
{
    const struct {
        int language;
        const char* notSerial;
        const char* systemReports;
    } languages[] = {
        {kLanguageEnglish, "The device is not a serial port", "The system reports: "},
        {kLanguageDutch, "Het apparaat is geen seriële poort", "Het systeem meldt: "},
        {kLanguageFrench, "Le périphérique n'est pas un port série", "Le système indique : "},
        {kLanguageGerman, "Das Gerät ist keine serielle Schnittstelle", "Das System meldet: "},
        {kLanguagePortuguese, "O dispositivo não é uma porta série", "O sistema indica: "},
    };
    test::AppProgram p;
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        test::useLanguage(language.language);
        const QString notSerial = serial::portSystemErrorText(qt_error_string(ENOTTY));
        EXPECT_TRUE(notSerial.startsWith(QString::fromUtf8(language.notSerial))) << notSerial.toStdString();
        EXPECT_EQ(serial::portSystemErrorText(qt_error_string(EIO)),
                  Language_Text(QStringLiteral("SYSTEM_ERRORS"), QStringLiteral("PORT_NO_ANSWER")));
        EXPECT_EQ(serial::portSystemErrorText(qt_error_string(ENOSPC)), systemErrorText(ENOSPC));
        EXPECT_EQ(serial::portSystemErrorText(qt_error_string(EPROTO)),
                  QString::fromUtf8(language.systemReports) + qt_error_string(EPROTO));
    }
}

} // namespace
} // namespace kalvix
