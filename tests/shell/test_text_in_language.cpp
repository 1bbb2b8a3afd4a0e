// A text the program made in one language, told again in another: what the status bar keeps of
// the last read follows a change of language in Options.
#include "shell/text_in_language.h"

#include "platform/paths.h"
#include "shell/download_refusals.h"
#include "shell/read_outcome.h"
#include "shell/strings.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

class TextInLanguage : public ::testing::Test {
protected:
    void SetUp() override { Install_Language_Files(); }
    void TearDown() override { setCurrentLanguageOffset(kLanguageEnglish); }

    // The text of the language file or of the string table in a language.
    static QString in(int offset, const std::function<QString()>& text)
    {
        setCurrentLanguageOffset(offset);
        const QString t = text();
        setCurrentLanguageOffset(kLanguageEnglish);
        return t;
    }

    test::TempDataRoot root;
};

TEST_F(TextInLanguage, EachLineOfTheProgramsTextsIsToldInTheOtherLanguage)
{
    const auto tooFew = [] { return Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("TOO_FEW_READINGS")); };
    const auto noReadings = [] { return resText(203); };
    const auto useIssue = [] {
        return Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("LOGGER_DISABLE")) + QStringLiteral("\r\n\r\n")
             + Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("USE_ISSUE"));
    };
    const auto beyond = [] { return readingsBeyondMemoryText(18, 70000, 65534); };
    // A line of its own (a technical text, a serial number) stays as it is.
    const auto withSerial = [tooFew] { return tooFew() + QStringLiteral("\nQM9-1001"); };
    for (const auto& text : {std::function<QString()>(tooFew), std::function<QString()>(noReadings),
                             std::function<QString()>(useIssue), std::function<QString()>(beyond),
                             std::function<QString()>(withSerial)}) {
        const QString german = in(kLanguageGerman, text);
        SCOPED_TRACE(german.toStdString());
        EXPECT_NE(german, in(kLanguageEnglish, text));
        for (const int offset : {kLanguagePortuguese, kLanguageFrench, kLanguageDutch, kLanguageEnglish})
            EXPECT_EQ(Text_In_Language(german, kLanguageGerman, offset), in(offset, text)) << offset;
    }
    EXPECT_EQ(Text_In_Language(QStringLiteral("FT Error = 19, (TIMEOUT)"), kLanguageGerman, kLanguageFrench),
              QStringLiteral("FT Error = 19, (TIMEOUT)"));
}

// The status bar's words of a read, made while German was chosen, follow the language of the
// moment.
TEST_F(TextInLanguage, TheLastReadFollowsTheLanguage)
{
    setCurrentLanguageOffset(kLanguageGerman);
    const ReadOutcome failed = ReadOutcome::failed(Text_Following_Language(resText(204)));
    const ReadOutcome waiting = ReadOutcome::waiting([] { return tooFewReadingsText(); });
    const QString germanFailed = Last_Read_Text(failed), germanWaiting = Last_Read_Text(waiting);
    EXPECT_TRUE(germanFailed.startsWith(resText(1792).section(QLatin1Char('%'), 0, 0)));
    EXPECT_TRUE(germanFailed.endsWith(resText(204)));
    setCurrentLanguageOffset(kLanguagePortuguese);
    EXPECT_EQ(Last_Read_Text(failed), resText(1792).arg(resText(204)));
    EXPECT_EQ(Last_Read_Text(waiting), resText(1850).arg(tooFewReadingsText()));
    EXPECT_NE(Last_Read_Text(waiting), germanWaiting);
    EXPECT_EQ(Last_Read_Text(ReadOutcome::downloaded()), resText(1791));
}

} // namespace
