/*
 * Runs the issue sequence against a simulated logger while the configuration marks the stored
 * pass-code as unreadable, and checks that it stops before any command goes out. Logger, link,
 * record and configuration are rebuilt for each type, while the prompt script spans both passes,
 * so one Ok is queued per pass and none may be left unanswered. The progress view is a stub that
 * remembers whether it was shown.
 */
#include "platform/secrets/file_secret_store.h"
#include "serial/issue/serial_issue.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// hideProgress leaves the flag alone, so shown means shown at some time, even if hidden again.
class NoProgress final : public IssueProgressView {
public:
    void showProgress() override { shown = true; }
    void hideProgress() override {}
    bool progressVisible() const override { return shown; }
    void printLine(const QString&) override {}
    double progressValue() const override { return 0; }
    void setProgressValue(double) override {}
    bool shown = false;
};

} // namespace

// The stored pass-code could not be read at start-up (a keyring that has gone away): an issue
// must not go ahead with the default pass-code in place of the user's.
TEST(IssueStoredPassCode, UnreadableStoredPassCodeStopsTheIssueBeforeTheLoggerIsTouched)
{
    test::TempDataRoot root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    const QString path = secrets::FileSecretStore::defaultPath();
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("serial-logger/pass-code\t" + QByteArray("keyring").toBase64() + "\n");
    }
    for (const int type : {1, 5}) {
        SCOPED_TRACE(type);
        test::InProcessLogger logger(type);
        TagLink link(&logger.host(), logger.loop());
        logger.host().open();
        TagSetup record;
        record.logger_type = type;
        App_Config config;
        // The flag below has to decide, not this number: Pass_Code holds a value here and the
        // issue must still stop.
        config.Pass_Code = 517293651;
        config.Pass_Code_Unreadable = true;
        NoProgress progress;
        SerialIssue issue(link, progress, {}, &record, &config);
        prompts.answer(PromptResult::Ok);
        // Types 1 and 5 enter through different methods, so the stop has to work on both paths.
        const IssueResult result = type == 1 ? issue.Issue_QM460T_Logger(IssueRequest{}) : issue.Issue_Mk2_Logger(IssueRequest{});
        EXPECT_EQ(result, IssueResult::Aborted);
        EXPECT_TRUE(logger.sim().commands().isEmpty());
        EXPECT_FALSE(progress.shown);
        EXPECT_TRUE(config.Pass_Code_Unreadable);
        ASSERT_FALSE(prompts.messages().isEmpty());
        EXPECT_TRUE(prompts.messages().last().text.startsWith("The stored pass-code could not be read."));
    }
    EXPECT_EQ(prompts.unansweredCount(), 0);
}
