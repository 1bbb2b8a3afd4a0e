// The scaling calculator window: results as the user types, and what a close hands back.
#include "network/ui/scaling_calc_window.h"
#include "shell/strings.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>

using namespace kalvix;
using namespace kalvix::network;

namespace {

using test::waitFor;

// Finds the box by its object name. findChild returns null for an unknown name, so renaming a
// widget in the window crashes the tests here instead of failing an expectation.
void type(frmEngCalc& calc, const char* box, const QString& text)
{
    calc.findChild<QLineEdit*>(QLatin1String(box))->setText(text);
}

QString shown(frmEngCalc& calc, const char* label) { return calc.findChild<QLabel*>(QLatin1String(label))->text(); }

TEST(ScalingCalculatorWindow, ValidResultIsHandedBackOnClose)
{
    test::ScriptedPrompts prompts;
    frmEngCalc calc(3, 100, 0);
    EXPECT_EQ(calc.findChild<QLineEdit*>(QStringLiteral("txtElectHi"))->text(), QStringLiteral("20"));
    EXPECT_EQ(calc.findChild<QLineEdit*>(QStringLiteral("txtElectLo"))->text(), QStringLiteral("4"));
    type(calc, "txtElectHi", QStringLiteral("18"));
    type(calc, "txtElectLo", QStringLiteral("6"));
    type(calc, "txtEngHi", QStringLiteral("70"));
    type(calc, "txtEngLo", QStringLiteral("10"));
    // The four typed values set a slope of (70 - 10) / (18 - 6) = 5 per electrical unit. Carried
    // out to the full range, 20 gives 10 + 14 * 5 = 80 and 4 gives 10 - 2 * 5 = 0.
    calc.Calculate_Scaling();
    EXPECT_EQ(shown(calc, "lblEngOutHi"), QStringLiteral("80"));
    EXPECT_EQ(shown(calc, "lblEngOutLo"), QStringLiteral("0"));
    calc.requestClose();
    ASSERT_TRUE(waitFor([&] { return calc.result().has_value(); }));
    EXPECT_DOUBLE_EQ(calc.result()->high, 80);
    EXPECT_DOUBLE_EQ(calc.result()->low, 0);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(ScalingCalculatorWindow, ErrAsksBeforeClosingAndHandsNothingBack)
{
    test::ScriptedPrompts prompts;
    frmEngCalc calc(0, 10, 0);
    // The window must be shown first. A window never shown is not visible, so the check after
    // Cancel would fail and the wait after Ok would pass without a close.
    calc.show();
    type(calc, "txtElectLo", QStringLiteral("10"));   // equal to the high point
    calc.Calculate_Scaling();
    EXPECT_EQ(shown(calc, "lblEngOutHi"), QStringLiteral("Err"));
    // The answer is scripted before the close that raises the question. Cancel keeps the window
    // open, and the same request answered with Ok then closes it without a result.
    prompts.answer(PromptResult::Cancel);
    calc.requestClose();
    ASSERT_TRUE(waitFor([&] { return prompts.messages().size() == 1; }));
    EXPECT_EQ(prompts.messages().first().text, QStringLiteral("Error occured, close this form?"));
    EXPECT_TRUE(calc.isVisible());
    prompts.answer(PromptResult::Ok);
    calc.requestClose();
    ASSERT_TRUE(waitFor([&] { return !calc.isVisible(); }));
    EXPECT_FALSE(calc.result());
}

// Each title beside its box ends in the colon of the interface language: none without one.
TEST(ScalingCalculatorWindow, EveryTitleEndsInTheLanguagesColon)
{
    test::TempDataRoot root;
    ASSERT_GT(Install_Language_Files(), 0);
    for (const auto& [language, colon] : {std::pair{kLanguageEnglish, ":"}, std::pair{kLanguageFrench, " :"},
                                          std::pair{kLanguageGerman, ":"}}) {
        SCOPED_TRACE(language);
        // The language is set before the window of this turn is built, so its titles come up in
        // that language.
        setCurrentLanguageOffset(language);
        frmEngCalc calc(3, 100, 0);
        const QList<QLabel*> letters = calc.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lblEquID_")));
        ASSERT_EQ(letters.size(), 8);
        auto* grid = qobject_cast<QGridLayout*>(calc.layout());
        ASSERT_NE(grid, nullptr);
        for (QLabel* letter : letters) {
            int row = 0, column = 0, rows = 0, columns = 0;
            // The title has no name to search by, so it is reached through the letter's grid row,
            // in column 1.
            grid->getItemPosition(grid->indexOf(letter), &row, &column, &rows, &columns);
            auto* title = qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget());
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(title->text().endsWith(QLatin1String(colon))) << title->text().toStdString();
            // A double colon would mean that one was added to a text that already ends in its own.
            EXPECT_FALSE(title->text().contains(QLatin1String("::"))) << title->text().toStdString();
        }
    }
    // The language is shared by the whole process, so English is put back for the tests that
    // follow.
    setCurrentLanguageOffset(kLanguageEnglish);
}

} // namespace
