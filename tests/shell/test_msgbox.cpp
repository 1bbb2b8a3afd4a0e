/*
 * Checks the program's message windows by what they request and display, with no user present. For
 * the message boxes, a scripted prompt object supplies the answer and records each request, so a
 * test creates it before the call and then reads back the text, title, icon, buttons and time-out.
 * The panel and the wait window are real widgets read directly. The panel's fallback word comes
 * from the string table and language offset, the wait text from installed language files.
 */
#include "shell/msgbox.h"

#include "platform/paths.h"
#include "shell/strings.h"
#include "shell/ui/message_panel.h"
#include "shell/ui/please_wait.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QLabel>
#include <QMainWindow>
#include <QRect>

#include <gtest/gtest.h>

using namespace kalvix;

TEST(TimedMsgBox, TimeOutOutsideOneToThirtySecondsBecomesFive)
{
    const std::vector<std::pair<int, int>> cases = {{0, 5}, {-1, 5}, {-30, 5}, {31, 5}, {1000, 5},
                                                    {30, 30}, {1, 1}, {3, 3}};
    for (const auto& [given, expected] : cases) {
        test::ScriptedPrompts script;
        // Normalising writes back into its argument, so it gets a copy; the box below receives the
        // raw value and must apply the same rule itself. A value out of range becomes 5, not the
        // nearest limit: 31 gives 5, while 30 stays 30.
        int variable = given;
        EXPECT_EQ(Normalise_MsgBox_Timeout(variable), expected);
        EXPECT_EQ(variable, expected) << "the caller's variable holds the time-out used";
        Timed_MsgBox("Saved", PromptButtons::Ok, PromptIcon::Information, given);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].timeoutSeconds, expected) << given;
    }
}

TEST(TimedMsgBox, ShowsTheTextWithTenBlanksUnderTheProgramsTitle)
{
    test::ScriptedPrompts script;
    Timed_MsgBox("File saved", PromptButtons::Ok, PromptIcon::Information, 2);
    ASSERT_EQ(script.messages().size(), 1);
    const MessageRequest& r = script.messages()[0];
    EXPECT_EQ(r.text, "File saved          ");
    EXPECT_EQ(r.title, "Kalvix4");
    EXPECT_EQ(r.buttons, PromptButtons::Ok);
    EXPECT_EQ(r.icon, PromptIcon::Information);
    EXPECT_TRUE(r.buttonLabels.isEmpty());
}

TEST(TimedMsgBox, ResultsFollowTheButtonPressed)
{
    // Result 0 stands for a time-out as well as for Cancel, Yes and No, so the number alone does
    // not tell these apart.
    const struct {
        PromptButtons buttons;
        PromptResult answer;
        int expected;
    } cases[] = {
        {PromptButtons::Ok, PromptResult::Ok, 1},
        {PromptButtons::Ok, PromptResult::TimedOut, 0},
        {PromptButtons::AbortRetryIgnore, PromptResult::Abort, 4},  // "Select.."
        {PromptButtons::AbortRetryIgnore, PromptResult::Retry, 3},  // "Begin"
        {PromptButtons::AbortRetryIgnore, PromptResult::Ignore, 2}, // "Skip"
        {PromptButtons::AbortRetryIgnore, PromptResult::TimedOut, 0},
        {PromptButtons::OkCancel, PromptResult::Cancel, 0},
        {PromptButtons::YesNo, PromptResult::Yes, 0},
        {PromptButtons::YesNo, PromptResult::No, 0},
    };
    for (const auto& c : cases) {
        test::ScriptedPrompts script;
        script.answer(c.answer);
        EXPECT_EQ(Timed_MsgBox("q", c.buttons, PromptIcon::Question, 3), c.expected) << int(c.answer);
        const QStringList labels = script.messages().value(0).buttonLabels;
        if (c.buttons == PromptButtons::AbortRetryIgnore)
            EXPECT_EQ(labels, (QStringList{"Select..", "Begin", "Skip"}));
        else
            EXPECT_TRUE(labels.isEmpty());
    }
}

TEST(IconMsgBox, ProgramIconAndTitle)
{
    test::ScriptedPrompts script;
    script.answer(PromptResult::Ok);
    // An empty title falls back to the program's own, and 112 turns icon None into the application
    // icon. The next call passes 0 and keeps the title and icon it was given.
    EXPECT_EQ(MsgBox_With_Icon("Battery empty", PromptButtons::Ok, PromptIcon::None, "", 112), PromptResult::Ok);
    MsgBox_With_Icon("plain", PromptButtons::YesNo, PromptIcon::Question, "Own title", 0);
    MsgBox_With_App_Icon("device error", PromptButtons::Ok, "Kalvix4", 112);
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages()[0].title, "Kalvix4");
    EXPECT_EQ(script.messages()[0].icon, PromptIcon::Application);
    EXPECT_EQ(script.messages()[1].title, "Own title");
    EXPECT_EQ(script.messages()[1].icon, PromptIcon::Question);
    EXPECT_EQ(script.messages()[2].text, "device error");
    EXPECT_EQ(script.messages()[2].icon, PromptIcon::Application);
}

TEST(MessagePanel, BlankErrorTextShowsErrorInTheCurrentLanguage)
{
    // The string table outlives this test, so the shipped one is kept and put back at the end. An
    // early return, as from a failed ASSERT, would leave the changed table to later tests.
    const StringTable shipped = resourceStrings();
    StringTable t = shipped;
    // The key is the text's base number plus the language offset, so the blank Dutch case must
    // find exactly this entry.
    t.insert(1113 + kLanguageDutch, "Fout");
    setResourceStrings(t);

    const struct {
        QString errorText;
        int offset;
        QString shown;
    } cases[] = {
        {"", kLanguageEnglish, "Error"},
        {"   ", kLanguageEnglish, "Error"},
        {"  ", kLanguageDutch, "Fout"},
        {"No reply from reader", kLanguageDutch, "No reply from reader"},
        {" Checksum failed ", kLanguageEnglish, " Checksum failed "},
    };
    for (const auto& c : cases) {
        setCurrentLanguageOffset(c.offset);
        EXPECT_EQ(Message_Panel_Text(c.errorText), c.shown);
    }

    QMainWindow main;
    main.resize(800, 600);
    frmMessagePanel panel(&main);
    setCurrentLanguageOffset(kLanguageEnglish);
    panel.showMessage(" ");
    EXPECT_EQ(panel.findChild<QLabel*>("lblMessage")->text(), "Error");
    // The main window is never shown, so isVisible() would be false for a child widget even after
    // show(); isHidden() tells whether the panel itself was shown.
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(QRect(QPoint(), main.size()).contains(panel.geometry())) << "inside the main window";
    setResourceStrings(shipped);
}

TEST(MessagePanel, ShowsForTheGivenSecondsOnTheApplicationClock)
{
    test::FakeClock clock;
    QMainWindow main;
    const qint64 before = clock.elapsedMs();
    Show_Message_Panel(&main, "Port not set", 3);
    EXPECT_EQ(clock.elapsedMs() - before, 3000);
    // A panel that was merely hidden would still be found among the main window's children, so
    // null means it no longer belongs to the window.
    EXPECT_EQ(main.findChild<frmMessagePanel*>(), nullptr) << "the panel is gone afterwards";
}

TEST(PleaseWait, ShowsTheLanguageText)
{
    test::TempDataRoot root;
    // This check has to come before the language files are installed, because the "?" mark appears
    // only while there are none.
    EXPECT_EQ(frmPleaseWait().text(), "?") << "no language file: the missing-text mark";
    ASSERT_GT(Install_Language_Files(), 0);
    frmPleaseWait wait;
    // Both sides would also agree if both were "?", so the next check rules that out.
    EXPECT_EQ(wait.text(), Please_Wait_Text());
    EXPECT_NE(wait.text(), "?");
    EXPECT_EQ(wait.objectName(), "frmPleaseWait");
}
