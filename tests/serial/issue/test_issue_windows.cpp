/*
 * Drives the two issue windows without a user and reads the results back from their widgets. The
 * owner manifest window gets its text set directly, has its confirmation question answered from a
 * script and hands the confirmed text to a callback. The progress window is given step lines and
 * bar advances, then hidden.
 */
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/owner_manifest_window.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

using namespace kalvix;
using namespace kalvix::serial;

TEST(OwnerManifestWindow, ConfirmedTextIsStoredTrimmed)
{
    struct Case { int family; QString typed; QString stored; QString space; };
    // The space left is counted on the trimmed text: Kestraven Ltd has 13 characters, so 64 - 13 =
    // 51 remain. Family 11 has room for 32, which the cut text fills completely.
    const Case cases[] = {
        {5, QStringLiteral("   Kestraven Ltd  "), QStringLiteral("Kestraven Ltd"), QStringLiteral("Space for 51 characters remaining.")},
        {5, QString(), QString(), QStringLiteral("Space for 64 characters remaining.")},
        {11, QString(40, QLatin1Char('a')), QString(32, QLatin1Char('a')), QStringLiteral("Space for 0 characters remaining.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        test::ScriptedPrompts prompts;
        // A marker that no case stores, so the empty case proves that the callback really ran with
        // an empty text.
        QString stored = QStringLiteral("unchanged");
        OwnerManifestWindow w(nullptr, [&stored](const QString& t) { stored = t; }, c.family);
        w.textBox()->setText(c.typed);   // maxLength cuts a button logger's text at 32
        w.tick();
        EXPECT_EQ(w.spaceLabel()->text(), c.space);
        prompts.answer(PromptResult::No);     // correct it first: nothing stored, still open
        w.continueClicked();
        EXPECT_EQ(stored, QStringLiteral("unchanged"));
        prompts.answer(PromptResult::Yes);
        w.continueClicked();
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_TRUE(prompts.messageTexts().last().contains(QLatin1Char('"') + c.stored + QLatin1Char('"')));
    }
}

TEST(IssueProgressWindow, PrintsStepsAndMovesTheBar)
{
    IssueProgressWindow w;
    EXPECT_EQ(w.objectName(), QStringLiteral("frmIssue_Progress"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Setting Logger"));
    w.showProgress();
    w.printLine(QStringLiteral(" Setting Sample Rate"));
    w.printLine(QStringLiteral(" Setting Issue Time"));
    advanceProgress(w, 4);
    advanceProgress(w, 2.5);
    EXPECT_EQ(w.stepLog(), QStringLiteral(" Setting Sample Rate\n Setting Issue Time"));
    EXPECT_DOUBLE_EQ(w.progressValue(), 6.5);
    // The window adds up fractions, 4 + 2.5 = 6.5, while the bar holds whole numbers and shows 6,
    // not a rounded 7.
    EXPECT_EQ(w.progressBar()->value(), 6);
    w.hideProgress();
    EXPECT_FALSE(w.progressVisible());
}
