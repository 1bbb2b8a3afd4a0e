#include "serial/download/logger_read.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::LoggerSimulator;
using kalvix::test::SimMission;

namespace {

// One simulated logger on the reader and the issue dialog opened on it, as the main window's
// Issue command does.
class DialogBench {
public:
    explicit DialogBench(int type, int scale = 0) : logger(type), link(&logger.host(), logger.loop())
    {
        logger.host().open();
        setTagLink(&link);
        logger.sim().setClockSource([] { return LoggerSimulator::toLoggerSeconds(appClock().now()); });
        TAG_SETUP = TagSetup{};
        App_Config& c = appConfig();
        c.Company_Name = QStringLiteral("Kestraven Test Ltd");
        c.Reader_Family = type <= 4 ? 1 : 5;
        c.Temperature_Scale = scale;
        c.Pass_Code = 517293651;
        c.Prompt_For_Passcode = false;
        c.Cal_Interval = 0;
        c.Decimal_Char = '.';
        c.Limit_Fast_Rates = true;
        readEnvironment() = ReadEnvironment{};
        readEnvironment().showMessagePanel = [this](const QString& text, int) { panels.append(text); };
        hooks.readerPower = [this](bool on) { readerOn = on; };
        hooks.showOwnerManifest = [] { TAG_SETUP.Owner_Manifest_Text = QStringLiteral("Owned by Kestraven"); };
    }
    ~DialogBench()
    {
        window.reset();
        setTagLink(nullptr);
        readEnvironment() = ReadEnvironment{};
    }

    IssueTagWindow& open()
    {
        window = std::make_unique<IssueTagWindow>(nullptr, hooks);
        window->cmdUpdate_Data_Click();
        return *window;
    }
    // Reads the logger again into TAG_SETUP, as the next Read would.
    bool readBack()
    {
        TAG_SETUP = TagSetup{};
        bool mk3 = false;
        link.transaction().Error_Text.clear();
        Read_Logger_Setup(mk3);
        return link.transaction().Error_Text.isEmpty();
    }
    int rateIndex(int seconds) const
    {
        for (int i = 0; i < window->cmbSample_Rate->count(); ++i) {
            if (window->cmbSample_Rate->itemData(i).toString().endsWith(QStringLiteral("*") + QString::number(seconds)))
                return i;
        }
        return -1;
    }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    test::InProcessLogger logger;
    TagLink link;
    IssueTagHooks hooks;
    std::unique_ptr<IssueTagWindow> window;
    QStringList panels;
    bool readerOn = false;
};

QString notSet() { return resText(212); }

} // namespace

// Read, change settings on several tabs, issue: the simulated logger holds the new
// configuration and the next read shows it.
TEST(IssueTagWindow, ReadEditIssueReachesTheLogger)
{
    DialogBench b(6);
    b.hooks.summaryShown = [](IssueSummaryWindow& s) { s.cmdOk_Click(); };
    IssueTagWindow& w = b.open();
    ASSERT_TRUE(w.isVisible()) << b.prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(w.objectName(), QStringLiteral("frmIssue_Tag"));
    EXPECT_FALSE(b.readerOn);

    const int fiveMinutes = b.rateIndex(300);
    ASSERT_GE(fiveMinutes, 0);
    w.cmbSample_Rate->setCurrentIndex(fiveMinutes);
    w.cmbSample_Rate_Click();
    w.txtHigh_Alarm_Point->setText(QStringLiteral("30"));
    EXPECT_TRUE(w.txtHigh_Alarm_Point_Validate());
    const int highDelay = w.cmbHigh_Alarm_Period->currentIndex();
    EXPECT_GE(highDelay, 1);
    w.optLED_FLASH[2]->setChecked(true);
    w.optLED_FLASH_Click(2);
    w.optBLEEP_RATE_Click(1);
    w.txtQM461_Manifest[0]->setText(QStringLiteral("Vaccines"));
    b.prompts.answerInput(QStringLiteral("4242"));
    b.prompts.answer(PromptResult::Yes);
    w.lblCustomer_Serial_Click();
    EXPECT_EQ(w.lblCustomer_Serial->text(), QStringLiteral("4242"));
    w.optDelay_Start_Click(0);
    w.tick();

    const QDateTime start = *issuedialog::parseDelayStartText(w.Delay_Start_DateTime_String);
    EXPECT_LE(std::abs(start.secsTo(appClock().now().addSecs(600))), 1);

    b.prompts.answer(PromptResult::Yes);   // the owner manifest offer of a first issue
    w.cmdIssue_Tag_Click();
    EXPECT_TRUE(w.SummaryOK) << b.prompts.messageTexts().join('#').toStdString() << b.prompts.messages().size();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(b.prompts.messageTexts().join('|').contains(QStringLiteral("Logger Issued")))
        << b.prompts.messageTexts().join('|').toStdString();

    const test::SimLoggerState& s = b.logger.sim().state();
    EXPECT_EQ(s.intervalSeconds, 300u);
    EXPECT_EQ(s.customerTag, 4242);
    EXPECT_EQ(quint8(s.config[28]), 150);   // LED "6 Sec"
    EXPECT_EQ(quint8(s.config[29]), 25);    // bleep "6 Sec"
    EXPECT_EQ(b.logger.sim().missionNow(), SimMission::Delayed);

    ASSERT_TRUE(b.readBack());
    EXPECT_EQ(TAG_SETUP.Customer_Tag_Number, 4242);
    EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, highDelay);
    EXPECT_NEAR(TAG_SETUP.Alarm_Max_Temperature, 30.0, 1e-3);
    EXPECT_EQ(TAG_SETUP.Alarm_Min_Time, w.cmbLow_Alarm_Period->currentIndex());
    EXPECT_NEAR(TAG_SETUP.Sample_Rate * 86400, 300.0, 1e-6);
    EXPECT_EQ(TAG_SETUP.User_Manifest_Text.left(8), QStringLiteral("Vaccines"));
}
