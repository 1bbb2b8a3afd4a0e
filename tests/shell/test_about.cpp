/*
 * Checks the about window, both on demand and as the start-up splash, and the tip window. Both
 * forms of the first window go by the one name frmSplash, so a test has to close the one it opened
 * before the next test asks whether that form is loaded. Closing takes two steps: the close posts
 * a deferred delete, which the test then delivers by hand because no event loop runs here. The tip
 * tests record messages instead of showing them.
 */
#include "shell/types/app_config.h"
#include "shell/ui/about_windows.h"
#include "shell/ui/form_utils.h"
#include "support/scripted_prompts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

TEST(AboutWindow, ShowsVersionAndReference)
{
    SplashWindow* about = Show_About_Window(true);
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmSplash")));
    EXPECT_EQ(about->versionText(), QStringLiteral("4.0.4 "));
    EXPECT_EQ(about->referenceText(), QStringLiteral("KF-1018-01-4"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblProductName"))->text(), QStringLiteral("Kalvix"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version 4.0.4 "));
    EXPECT_EQ(about->size(), QSize(566, 295));
    QPushButton* close = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_NE(close, nullptr);
    // isHidden reads the button's own hidden flag, so the answer does not depend on whether the
    // window around it is on screen.
    EXPECT_FALSE(close->isHidden());
    close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmSplash")));
}

TEST(AboutWindow, ReturnAndEscapeCloseIt)
{
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        SplashWindow* about = Show_About_Window(true);
        QPushButton* close = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(close, &press);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmSplash"))) << "key " << key;
    }
    // The start-up splash is closed by start-up alone.
    SplashWindow* splash = Show_About_Window(false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(splash, &escape);
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmSplash")));
    splash->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AboutWindow, StartUpSplashHasNoCloseButton)
{
    SplashWindow* splash = Show_About_Window(false);
    EXPECT_TRUE(splash->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isHidden());
    splash->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TipWindow, ShowsOneOfSixTipsAtRandom)
{
    // Created ahead of the window, whose constructor already loads its tips, so a message raised
    // during that load is recorded.
    test::ScriptedPrompts prompts;
    TipWindow tips;
    ASSERT_EQ(tips.tips().size(), 6);
    EXPECT_TRUE(prompts.messages().isEmpty());
    for (int i = 0; i < 50; ++i) {
        tips.pickRandomTip();
        ASSERT_GE(tips.currentIndex(), 1);
        ASSERT_LE(tips.currentIndex(), 6);
        // The index counts from 1 and the list from 0: index 6 shows tips().at(5).
        EXPECT_EQ(tips.shownText(), tips.tips().at(tips.currentIndex() - 1));
    }
}

TEST(TipWindow, MissingTipsShowTheFallbackText)
{
    test::ScriptedPrompts prompts;
    TipWindow tips;
    // An id range without texts: one message, and the window keeps its fallback text.
    EXPECT_FALSE(tips.LoadTips(90001));
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().icon, PromptIcon::Exclamation);
    // The constructor had filled the list, so a failed load must also drop the six earlier tips.
    EXPECT_TRUE(tips.tips().isEmpty());
}

} // namespace
} // namespace kalvix
