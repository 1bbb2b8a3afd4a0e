/*
 * Checks the test doubles for the clock, the prompts and the data folder. Each test creates its
 * double as a local first and then calls the program's own accessors, which must reach that double
 * for as long as it lives.
 */
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kalvix;

TEST(Seams, FakeClockAdvancesOnlyThroughSleeps)
{
    kalvix::test::FakeClock fake;
    const QDateTime t0 = appClock().now();
    appClock().sleepMs(30000);
    EXPECT_EQ(t0.msecsTo(appClock().now()), 30000);
    EXPECT_EQ(appClock().elapsedMs(), 30000);
}

TEST(Seams, UnscriptedMessageTakesItsDefaultButtonAndIsRecorded)
{
    kalvix::test::ScriptedPrompts script;
    // One answer for two messages: the first takes No, the second falls back to defaultButton 3,
    // counted from one in Yes, No, Cancel.
    script.answer(PromptResult::No);
    EXPECT_EQ(prompts().message({.text = "first?", .buttons = PromptButtons::YesNo}), PromptResult::No);
    EXPECT_EQ(prompts().message({.text = "second?", .buttons = PromptButtons::YesNoCancel, .defaultButton = 3}),
              PromptResult::Cancel);
    EXPECT_EQ(script.messageTexts(), (QStringList{"first?", "second?"}));
    EXPECT_FALSE(prompts().input({.prompt = "name"}).has_value());
}

TEST(Seams, DataRootFollowsTheEnvironment)
{
    kalvix::test::TempDataRoot root;
    EXPECT_EQ(paths::commonAppData(), QDir::cleanPath(root.path()));
    EXPECT_EQ(paths::dataRoot(), QDir::cleanPath(root.path()) + "/Kestraven Ltd/Kalvix");
    EXPECT_TRUE(paths::programDir().startsWith(paths::dataRoot()));
}
