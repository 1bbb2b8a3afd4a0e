#include "serial/blocks/logger_blocks.h"
#include "serial/download/logger_read.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/date_texts.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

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
        m_savedDecimal = c.Decimal_Char;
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
        // The decimal character a case chose is its own: the next program's tests read the default.
        appConfig().Decimal_Char = m_savedDecimal;
    }

    IssueTagWindow& open(QWidget* mainWindow = nullptr)
    {
        window = std::make_unique<IssueTagWindow>(mainWindow, hooks);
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

private:
    qint16 m_savedDecimal = 0;
};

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
    // The logger waits for its delayed start: the message says when logging starts.
    const QString waits =
        QStringLiteral("Logger issued. It waits and starts logging at ") + Display_Date_Time_Text(start, DateForm::Entry);
    EXPECT_TRUE(b.prompts.messageTexts().join('|').contains(waits))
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


// The refresh reads through the read window: its progress is shown while the read runs, its
// Cancel is live, and a cancelled read closes the issue dialog with the reason.
TEST(IssueTagWindow, RefreshShowsTheReadWindowAndCanBeCancelled)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        DialogBench b(5);
        struct Seen {
            bool view = false, visible = false, cancelEnabled = false;
            QString caption;
        } seen;
        QTimer::singleShot(0, [&seen, cancel] {
            ReadProgressView* v = readDialog();
            seen.view = v != nullptr;
            if (!v)
                return;
            seen.visible = v->viewVisible();
            seen.cancelEnabled = v->cancelEnabled();
            seen.caption = v->caption();
            if (cancel)
                static_cast<ReadTagDialog*>(v)->cancelButton()->click();
        });
        IssueTagWindow& w = b.open();
        EXPECT_TRUE(seen.view);
        EXPECT_TRUE(seen.visible);
        EXPECT_TRUE(seen.cancelEnabled);
        EXPECT_EQ(seen.caption, QStringLiteral("Initialising Reader.......Please Wait."));
        EXPECT_EQ(readDialog(), nullptr);   // closed once the read is over
        EXPECT_EQ(w.isVisible(), !cancel);
        if (cancel) {
            EXPECT_TRUE(b.prompts.messageTexts().contains(QStringLiteral("Download aborted by user.")))
                << b.prompts.messageTexts().join('|').toStdString();
            EXPECT_FALSE(b.logger.sim().commands().contains(quint8('m')));   // the read stopped
        }
    }
}

// The dialog filled from a read of each serial type shows that type's tabs, choices, log size
// and rate list.
TEST(IssueTagWindow, LayoutPerLoggerType)
{
    struct Case {
        int type;
        bool engineering;
        bool delayedStart;
        bool bleep;
        int ledEnabled;          // 0 none, 1 the "6 Sec" option only, 4 all four
        QString logSize;
        QString firstRate;       // text of the first rate item up to its padding
        QString lastRate;
        QString lastUnitType;
    };
    const Case cases[] = {
        {1, false, false, false, 0, "1948", "1 min", "255 mins", "QM460T"},
        {2, false, false, false, 0, "1948", "1 min", "255 mins", "QM460T"},
        {3, false, true, false, 1, "16384", "30 Sec(s)", "7 Days", "QM461T"},
        {4, false, true, false, 4, "16384", "30 Sec(s)", "7 Days", "QM461T"},
        {5, false, false, false, 0, "2048", "10 Sec(s)", "Disabled", "QM340TR"},
        {6, false, true, true, 4, "16384", "10 Sec(s)", "Disabled", "QM341TR"},
        {7, false, true, false, 0, "8192", "2 Sec(s)", "24 Hours", ""},
        {8, false, true, false, 0, "8192", "2 Sec(s)", "24 Hours", ""},
        {9, true, false, false, 0, "2048", "2 Sec(s)", "Disabled", ""},
        {10, true, true, true, 4, "16384", "2 Sec(s)", "Disabled", ""},
        {14, true, false, false, 0, "2048", "2 Sec(s)", "Disabled", ""},
        {15, true, true, true, 4, "16384", "2 Sec(s)", "Disabled", ""},
        {16, true, false, false, 0, "2048", "2 Sec(s)", "Disabled", ""},
        {17, true, true, true, 4, "16384", "2 Sec(s)", "Disabled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DialogBench b(c.type);
        IssueTagWindow& w = b.open();
        ASSERT_TRUE(w.isVisible()) << b.prompts.messageTexts().join('|').toStdString();
        w.tick();
        for (int tab = 0; tab < 4; ++tab)
            EXPECT_TRUE(w.tabSettings->isTabVisible(tab));
        EXPECT_EQ(w.tabSettings->isTabVisible(4), c.engineering);
        EXPECT_FALSE(w.tabSettings->isTabVisible(5));
        EXPECT_FALSE(w.tabSettings->isTabVisible(6));
        EXPECT_EQ(w.optDelay_Start[0]->isEnabled(), c.delayedStart);
        EXPECT_TRUE(w.optDelay_Start[1]->isChecked());
        EXPECT_EQ(w.Delay_Start_DateTime_String, QStringLiteral("Not Set"));
        EXPECT_EQ(w.optBLEEP_RATE[1]->isEnabled(), c.bleep);
        EXPECT_EQ(w.optLED_FLASH[1]->isEnabled(), c.ledEnabled == 4);
        EXPECT_EQ(w.optLED_FLASH[2]->isEnabled(), c.ledEnabled != 0);
        EXPECT_EQ(w.lblLog_Size->text(), c.logSize);
        EXPECT_TRUE(w.optMemoryMode[0]->isChecked());
        EXPECT_FALSE(w.optMemoryMode[1]->isEnabled());
        EXPECT_EQ(w.cmbSample_Rate->itemText(0), c.firstRate);
        EXPECT_EQ(w.cmbSample_Rate->itemText(w.cmbSample_Rate->count() - 1), c.lastRate);
        if (!c.lastUnitType.isEmpty()) {
            EXPECT_EQ(w.cboUnitType4SensorType->currentText(), c.lastUnitType);
        }
        EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Issue ")));
        EXPECT_EQ(!w.fraQM461_Manifest_Text->isHidden(), c.type >= 3);
        EXPECT_EQ(w.txtManifest_Text[0]->maxLength(), 35);
        EXPECT_EQ(w.txtManifest_Text[1]->maxLength(), 32);
        // The alarm delay list follows the logger's own interval (600 s: "NOT SET" and 143 delays).
        if (c.type >= 3) {
            EXPECT_EQ(w.cmbHigh_Alarm_Period->count(), 144);
        }
        EXPECT_TRUE(w.issueButtonsEnabled());
    }
}

// The dialog opens over the middle of the main window at the size of its filled contents,
// which it keeps (a window that cannot be resized gets no resize handle along its bottom).
TEST(IssueTagWindow, OpensCentredOverTheMainWindowAtTheSizeOfItsContents)
{
    QWidget main;
    main.setGeometry(60, 40, 1400, 900);
    main.show();
    DialogBench b(4);
    IssueTagWindow& w = b.open(&main);
    ASSERT_TRUE(w.isVisible()) << b.prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.size(), w.sizeHint());
    const QPoint off = w.frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << off.x() << ", " << off.y();
}

// A type 5 logger read with the probe "ET086" offers the three probes and stands on the second.
TEST(IssueTagWindow, ProbeListFollowsTheLoggersProbe)
{
    for (int scale : {0, 1}) {
        SCOPED_TRACE(scale);
        DialogBench b(5, scale);
        b.logger.sim().state().thermistorBlock = encodeThermistorBlock(2);
        IssueTagWindow& w = b.open();
        ASSERT_TRUE(w.isVisible());
        ASSERT_EQ(w.cmbSensorType->count(), 3);
        EXPECT_EQ(w.cmbSensorType->currentIndex(), 1);
        EXPECT_EQ(w.cmbSensorType->currentData().toInt(), 2);
        EXPECT_TRUE(w.cmbSensorType->currentText().startsWith(scale ? QStringLiteral("PRB340-02 (140 ~ 482")
                                                                    : QStringLiteral("PRB340-02 (60 ~ 250")));
        EXPECT_EQ(w.currentRequest().probeCode, 2);
        w.cboUnitType4SensorType->setCurrentIndex(0);
        ASSERT_EQ(w.cmbSensorType->count(), 1);
        EXPECT_TRUE(w.cmbSensorType->currentText().startsWith(QStringLiteral("Internal Sensor")));
    }
}

// Alarm levels by table: at, inside and outside each limit, in both scales and with either
// decimal character. The °F range is the converted °C range (70 °C = 158 °F).
TEST(IssueTagWindow, AlarmLevelChecks)
{
    struct Case {
        int type;
        int scale;
        char dec;
        const char* high;
        bool accepted;
        const char* after;       // the high box afterwards
    };
    const Case cases[] = {
        {2, 0, '.', "70", true, "70"},     {2, 0, '.', "69.5", true, "69.5"}, {2, 0, '.', "70.1", false, "70"},
        {2, 0, ',', "70", true, "70"},     {2, 0, ',', "69,5", true, "69,5"}, {2, 0, ',', "70,1", false, "70"},
        // A point in a comma language is the decimal character; a comma in a point language is
        // no number and stays as typed.
        {2, 0, ',', "69.5", true, "69.5"}, {2, 0, '.', "69,5", false, "69,5"},
        {2, 1, '.', "158", true, "158"},   {2, 1, '.', "158.5", false, "158"},
        {2, 1, '.', "185", false, "158"},  {2, 1, ',', "157,9", true, "157,9"},
        {9, 0, '.', "100000", true, "100000"}, {9, 0, '.', "100001", false, "100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " type " + std::to_string(c.type) + " scale " + std::to_string(c.scale));
        DialogBench b(c.type, c.scale);
        appConfig().Decimal_Char = c.dec;
        IssueTagWindow& w = b.open();
        ASSERT_TRUE(w.isVisible());
        w.cmdClear_High_Click();
        EXPECT_EQ(w.txtHigh_Alarm_Point->text(), QStringLiteral("Not Set"));
        EXPECT_FALSE(w.cmbHigh_Alarm_Period->isEnabled());
        b.prompts.messages();   // (recorded)
        const int before = int(b.prompts.messages().size());
        w.txtHigh_Alarm_Point->setText(QLatin1String(c.high));
        EXPECT_EQ(w.txtHigh_Alarm_Point_Validate(), c.accepted);
        EXPECT_EQ(w.txtHigh_Alarm_Point->text(), QLatin1String(c.after));
        EXPECT_EQ(int(b.prompts.messages().size()) > before, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(w.cmbHigh_Alarm_Period->currentIndex(), 1);
            EXPECT_EQ(w.cmbLow_Alarm_Period->currentIndex(), 1);
            EXPECT_NE(w.txtLow_Alarm_Point->text(), QStringLiteral("Not Set"));
        }
    }
}

// Leaving the summary unanswered returns to the dialog after about 31 seconds with nothing
// sent to the logger.
TEST(IssueTagWindow, SummaryCancelsItselfAfterThirtySeconds)
{
    DialogBench b(3);
    qint64 openedMs = -1;
    QString text;
    b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
        openedMs = appClock().elapsedMs();
        text = s.text();
    };
    IssueTagWindow& w = b.open();
    ASSERT_TRUE(w.isVisible());
    const qsizetype commandsBefore = b.logger.sim().commands().size();
    w.cmdIssue_Tag_Click();
    ASSERT_GE(openedMs, 0);
    const qint64 waited = appClock().elapsedMs() - openedMs;
    EXPECT_GT(waited, 30000);
    EXPECT_LE(waited, 31100);
    EXPECT_FALSE(w.SummaryOK);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.captionTimer()->isActive());
    EXPECT_EQ(b.logger.sim().commands().size(), commandsBefore);
    EXPECT_TRUE(text.contains(QStringLiteral("Summary of New Journey")));
    EXPECT_TRUE(text.contains(QStringLiteral(" has been configured to start logging immediately. ")));
    EXPECT_TRUE(text.contains(QStringLiteral("You have chosen a sample rate of 10 mins. ")));
    EXPECT_TRUE(text.contains(QStringLiteral("the data logger will take ") + countText(16384) + QStringLiteral(" readings and Stop when full. ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Alarms have been set")));
}

// Cancel answers at once; the dialog stays open and nothing reaches the logger.
TEST(IssueTagWindow, SummaryCancelKeepsTheDialog)
{
    DialogBench b(6);
    b.hooks.summaryShown = [](IssueSummaryWindow& s) { s.cmdCancel_Click(); };
    IssueTagWindow& w = b.open();
    const qsizetype commandsBefore = b.logger.sim().commands().size();
    w.optBLEEP_RATE_Click(0);
    w.cmdIssue_Tag_Click();
    EXPECT_FALSE(w.SummaryOK);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(b.logger.sim().commands().size(), commandsBefore);
}

// A delayed start must lie at least two minutes ahead when the logger is issued.
TEST(IssueTagWindow, DelayedStartCheckedAtIssue)
{
    struct Case {
        int offsetSeconds;
        const char* message;     // nullptr: accepted, the summary names the start
    };
    const Case cases[] = {{60, "Delayed start period is to small."}, {-60, "Start Time cannot be post dated."},
                          {180, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetSeconds);
        DialogBench b(4);
        QString text;
        b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
            text = s.text();
            s.cmdCancel_Click();
        };
        IssueTagWindow& w = b.open();
        w.optDelay_Start_Click(0);
        w.Delay_Start_DateTime_String = issuedialog::delayStartText(appClock().now().addSecs(c.offsetSeconds));
        w.tick();
        w.cmdIssue_Tag_Click();
        if (c.message) {
            EXPECT_TRUE(text.isEmpty());
            EXPECT_TRUE(b.prompts.messageTexts().last().startsWith(QLatin1String(c.message)));
            EXPECT_EQ(w.tabSettings->currentIndex(), 2);
        } else {
            EXPECT_TRUE(text.contains(w.lblRead_Start_Date->text() + u' ' + w.lblRead_Start_Time->text()))
                << text.toStdString();
        }
    }
}

// Switching the delayed start on near midnight proposes a start on the next day.
TEST(IssueTagWindow, DelayedStartNearMidnightMovesToTheNextDay)
{
    DialogBench b(4);
    IssueTagWindow& w = b.open();
    b.clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 55, 0)));
    w.optDelay_Start_Click(0);
    const auto start = issuedialog::parseDelayStartText(w.Delay_Start_DateTime_String);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, QDateTime(QDate(2026, 12, 15), QTime(0, 5, 0)));
    EXPECT_TRUE(w.cmdShow_Calander->isEnabled());
    w.tick();
    EXPECT_EQ(w.lblRead_Start_Date->text(), QStringLiteral("15 Dec 2026"));
    w.optDelay_Start_Click(1);
    EXPECT_EQ(w.Delay_Start_DateTime_String, QStringLiteral("Not Set"));
}

// Types 14 and 16 are not offered a delayed start, and a start left in the text never reaches them.
TEST(IssueTagWindow, VoltageTypesWithoutDelayNeverTakeOne)
{
    for (int type : {14, 16}) {
        SCOPED_TRACE(type);
        DialogBench b(type);
        IssueTagWindow& w = b.open();
        EXPECT_FALSE(w.fraDelay_Logger_Start->isEnabled());
        w.Delay_Start_DateTime_String = issuedialog::delayStartText(appClock().now().addSecs(3600));
        EXPECT_FALSE(w.currentRequest().delayedStart.has_value());
    }
}

// An alarm text that is neither a number nor "Not Set" is refused before the summary, in words,
// the text kept and the focus in its box.
TEST(IssueTagWindow, UnreadableAlarmLevelRefusedAtIssue)
{
    DialogBench b(2);
    int summaries = 0;
    b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
        ++summaries;
        s.cmdCancel_Click();
    };
    IssueTagWindow& w = b.open();
    w.txtLow_Alarm_Point->setText(QStringLiteral("cold"));
    w.cmdIssue_Tag_Click();
    EXPECT_EQ(summaries, 0);
    // Letters are no number, and the message says so rather than calling them out of range.
    EXPECT_TRUE(b.prompts.messageTexts().last().startsWith(
        QStringLiteral("Low Alarm Setpoint: \"cold\"\nThe value must be a number.")))
        << b.prompts.messageTexts().last().toStdString();
    EXPECT_TRUE(b.prompts.messageTexts().last().contains(QStringLiteral("\".\" as the decimal character")))
        << b.prompts.messageTexts().last().toStdString();
    EXPECT_EQ(w.txtLow_Alarm_Point->text(), QStringLiteral("cold"));
    EXPECT_EQ(w.tabSettings->currentIndex(), 1);
}

// A manifest line with a double quote keeps the Issue buttons off until it is removed.
TEST(IssueTagWindow, ManifestQuoteKeepsIssueDisabled)
{
    DialogBench b(2);
    IssueTagWindow& w = b.open();
    w.tick();
    ASSERT_TRUE(w.issueButtonsEnabled());
    w.txtManifest_Text[1]->setText(QStringLiteral("say \"hi\""));
    w.manifestLostFocus();
    EXPECT_EQ(b.prompts.messageTexts().last(),
              QStringLiteral("Invalid Characters in Manifest Text 2.\nDouble quotes are not allowed."));
    w.tick();
    EXPECT_FALSE(w.issueButtonsEnabled());
    w.txtManifest_Text[1]->setText(QStringLiteral("say hi"));
    w.tick();
    EXPECT_TRUE(w.issueButtonsEnabled());
    EXPECT_EQ(w.lblLine2->text(), QStringLiteral("Line2.       (space for 26 characters remaining)"));
}

// Log size and customer tag number questions.
TEST(IssueTagWindow, LogSizeAndTagNumberQuestions)
{
    DialogBench b(4);
    IssueTagWindow& w = b.open();
    b.prompts.answerInput(QStringLiteral("50"));
    b.prompts.answerInput(QStringLiteral("many"));
    b.prompts.answerInput(QStringLiteral("500"));
    w.lblLog_Size_Click();
    EXPECT_EQ(b.prompts.messageTexts().mid(b.prompts.messageTexts().size() - 2),
              QStringList({QStringLiteral("Log size out of range"), QStringLiteral("Log size not a numeric value")}));
    w.tick();
    EXPECT_EQ(w.lblLog_Size->text(), QStringLiteral("500"));
    EXPECT_EQ(w.currentRequest().logSize, 500);

    b.prompts.answerInput(QStringLiteral("12a"));
    w.lblCustomer_Serial_Click();
    EXPECT_TRUE(b.prompts.messageTexts().last().startsWith(QStringLiteral("Invalid Tag number!")));
    b.prompts.answerInput(QStringLiteral("123456789012"));
    b.prompts.answer(PromptResult::Yes);
    w.lblCustomer_Serial_Click();
    EXPECT_EQ(w.lblCustomer_Serial->text(), QStringLiteral("123456789"));
    EXPECT_EQ(w.currentRequest().customerTagNumber, 123456789);
}

// The Calibration tab asks for the software password; a refusal returns to tab 0 with the
// entries locked.
TEST(IssueTagWindow, CalibrationTabNeedsThePassword)
{
    DialogBench b(4);
    IssueTagWindow& w = b.open();
    b.prompts.answerInput(std::nullopt);
    w.tabSettings->setCurrentIndex(6);
    w.tabSettings_Click(6);
    EXPECT_FALSE(w.calibrationUnlocked());
    EXPECT_EQ(w.tabSettings->currentIndex(), 0);
    EXPECT_FALSE(w.cmdGenerateUserCal->isEnabled());
    EXPECT_FALSE(w.txtNewTemperatureGain->isEnabled());
    EXPECT_GE(b.prompts.inputs().size(), 1);
}

// The tab's two frames carry titles of their own, and "generated" stands only beside values that
// were generated (and may be applied), not before, nor after an entry changed.
TEST(IssueTagWindow, CalibrationFramesAndTheirGeneratedNote)
{
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    TAG_SETUP = TagSetup{};
    TAG_SETUP.logger_type = 12;
    appConfig().Reader_Family = 11;
    appConfig().Decimal_Char = '.';
    IssueTagWindow w(nullptr, IssueTagHooks{});
    EXPECT_NE(w.fraTwoPointCal->title(), w.fraTemperatureCal->title());
    QLabel* generated = w.findChild<QLabel*>(QStringLiteral("lblCal_Generated"));
    ASSERT_TRUE(generated);
    EXPECT_TRUE(generated->isHidden());
    w.txtUserCalRef_High->setText(QStringLiteral("50"));
    w.txtUserCalRef_Low->setText(QStringLiteral("0"));
    w.txtUserCalDevice_High->setText(QStringLiteral("49.5"));
    w.txtUserCalDevice_Low->setText(QStringLiteral("0.5"));
    w.cmdGenerateUserCal_Click();
    ASSERT_TRUE(w.cmdApplyCal->isEnabled()) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(generated->isHidden());
    w.cmdApplyCal->setEnabled(false);   // as an edit of a reading leaves no result standing
    EXPECT_TRUE(generated->isHidden());
    appConfig().Reader_Family = 0;
}

// Point 1 must be the higher point: the form says so beside the boxes, and the refusal of two
// points given the other way round says which must be higher, in every language.
TEST(IssueTagWindow, TheCalibrationSaysWhichPointIsTheHigherOne)
{
    test::TempDataRoot root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    ASSERT_GT(Install_Language_Files(), 0);
    TAG_SETUP = TagSetup{};
    TAG_SETUP.logger_type = 12;
    appConfig().Reader_Family = 11;
    const struct {
        int language;
        const char* higher;
        const char* lower;
        const char* mustBeHigher;
        QChar decimal;
    } cases[] = {{kLanguageEnglish, "higher", "lower", "point 1 must be higher", u'.'},
                 {kLanguageDutch, "hoger", "lager", "punt 1 moet hoger", u','},
                 {kLanguageGerman, "höher", "tiefer", "Punkt 1 muss höher", u','},
                 {kLanguageFrench, "plus haut", "plus bas", "point 1 doit être supérieure", u','},
                 {kLanguagePortuguese, "mais alto", "mais baixo", "ponto 1 tem de ser superior", u','}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        appConfig().Decimal_Char = c.decimal.toLatin1();
        IssueTagWindow w(nullptr, IssueTagHooks{});
        const QString higher = QString::fromUtf8(c.higher);
        EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("lblCal_HighReading"))->text().contains(higher));
        EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("lblCal_LowReading"))->text().contains(QString::fromUtf8(c.lower)));
        // Ascending down the form: point 1 is the lower one, and the refusal says it must be higher.
        w.txtUserCalRef_High->setText(QStringLiteral("0"));
        w.txtUserCalRef_Low->setText(QStringLiteral("50"));
        w.txtUserCalDevice_High->setText(QStringLiteral("1"));
        w.txtUserCalDevice_Low->setText(QStringLiteral("49"));
        const qsizetype asked = prompts.messages().size();
        w.cmdGenerateUserCal_Click();
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        EXPECT_TRUE(prompts.messageTexts().last().contains(QString::fromUtf8(c.mustBeHigher)))
            << prompts.messageTexts().last().toStdString();
        EXPECT_FALSE(w.cmdApplyCal->isEnabled());
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    appConfig() = App_Config{};
}

// A calibration outside its limits never reaches a button logger, whatever put it in the boxes.
TEST(IssueTagWindow, OutOfLimitCalibrationNeverIssued)
{
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    TAG_SETUP = TagSetup{};
    TAG_SETUP.logger_type = 12;
    appConfig().Reader_Family = 11;
    appConfig().Temperature_Scale = 0;
    appConfig().Decimal_Char = '.';
    int issued = 0;
    buttonLoggerFront().issue = [&](IssueTagWindow&) {
        ++issued;
        return QString();
    };
    IssueTagHooks hooks;
    hooks.summaryShown = [](IssueSummaryWindow& s) { s.cmdOk_Click(); };
    struct Case {
        const char* gain;
        const char* offset;
        bool issued;
    };
    const Case cases[] = {{"1.08", "0", false}, {"1", "5.5", false}, {"1.05", "-5", true}, {"0.95", "0", true},
                          {"x", "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gain) + " " + c.offset);
        issued = 0;
        IssueTagWindow w(nullptr, hooks);
        w.txtNewTemperatureGain->setText(QLatin1String(c.gain));
        w.txtNewTemperatureOffset->setText(QLatin1String(c.offset));
        w.txtHigh_Alarm_Point->setText(QStringLiteral("Not Set"));
        w.txtLow_Alarm_Point->setText(QStringLiteral("Not Set"));
        w.cmdIssue_Tag_Click();
        EXPECT_EQ(issued, c.issued ? 1 : 0) << prompts.messageTexts().join('|').toStdString();
    }
    buttonLoggerFront() = ButtonLoggerFront{};
    appConfig().Reader_Family = 0;
}

// The calendar keeps a start for today ten minutes ahead (across midnight too), limits the
// dates, refuses a time that is no time and a start in the past.
TEST(IssueTagWindow, StartTimeCalendar)
{
    test::FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 58, 0)));
    test::ScriptedPrompts prompts;
    QString target = QStringLiteral("Not Set");
    CalendarWindow cal(target, 6);
    EXPECT_EQ(cal.MonthView1->maximumDate(), QDate(2027, 12, 14));
    EXPECT_EQ(cal.MonthView1->minimumDate(), QDate(2026, 12, 14));
    EXPECT_FALSE(cal.cmdClose_Click());     // Close is off for the first second
    cal.timer1Tick();
    cal.txtTime->setText(QStringLiteral("23:59:00"));
    cal.todayTick();
    EXPECT_EQ(cal.MonthView1->selectedDate(), QDate(2026, 12, 15));
    EXPECT_EQ(cal.txtTime->text(), QStringLiteral("00:08:00"));
    EXPECT_EQ(issuedialog::parseDelayStartText(target), QDateTime(QDate(2026, 12, 15), QTime(0, 8, 0)));
    cal.txtTime->setText(QStringLiteral("25:00:00"));
    EXPECT_FALSE(cal.txtTime_Validate());
    EXPECT_EQ(cal.txtTime->text(), QStringLiteral("23:58:00"));
    cal.MonthView1->setSelectedDate(QDate(2026, 12, 20));
    cal.txtTime->setText(QStringLiteral("08:30:00"));
    EXPECT_TRUE(cal.cmdClose_Click());
    EXPECT_EQ(issuedialog::parseDelayStartText(target), QDateTime(QDate(2026, 12, 20), QTime(8, 30, 0)));

    QString buttonTarget;
    CalendarWindow type11(buttonTarget, 11);
    EXPECT_EQ(type11.MonthView1->maximumDate(), QDate(2027, 1, 28));
}

// Each family is issued from the dialog with the rate chosen there, and the next read shows it.
TEST(IssueTagWindow, EveryFamilyIssuesTheChosenRate)
{
    struct Case {
        int type;
        int ratePosition;        // -1: the item of 1800 s
        double expectedSeconds;
    };
    const Case cases[] = {{1, 29, 1800}, {2, 4, 300}, {5, -1, 1800}, {9, -1, 1800}, {16, -1, 1800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DialogBench b(c.type);
        b.hooks.summaryShown = [](IssueSummaryWindow& s) { s.cmdOk_Click(); };
        IssueTagWindow& w = b.open();
        ASSERT_TRUE(w.isVisible()) << b.prompts.messageTexts().join('|').toStdString();
        w.cmbSample_Rate->setCurrentIndex(c.ratePosition >= 0 ? c.ratePosition : b.rateIndex(1800));
        w.cmbSample_Rate_Click();
        w.cmdClear_High_Click();
        w.tick();
        if (c.type == 1)
            b.prompts.answerInput(QStringLiteral("999999999"));   // the first issue's pass-code
        else
            b.prompts.answer(PromptResult::Yes);   // owner manifest offer (types 3-17)
        w.cmdIssue_Tag_Click();
        EXPECT_TRUE(w.SummaryOK);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(b.prompts.messageTexts().join('|').contains(QStringLiteral("Logger Issued")))
            << b.prompts.messageTexts().join('|').toStdString();
        ASSERT_TRUE(b.readBack());
        EXPECT_NEAR(TAG_SETUP.Sample_Rate * 86400, c.expectedSeconds, 1e-3);
        EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 0);
        EXPECT_EQ(TAG_SETUP.Alarm_Min_Time, 0);
    }
}

// The engineering tab of a current logger: repairs, the pending edit and the unit check.
TEST(IssueTagWindow, EngineeringScalingOfAProcessLogger)
{
    DialogBench b(9);
    int summaries = 0;
    b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
        ++summaries;
        s.cmdCancel_Click();
    };
    IssueTagWindow& w = b.open();
    ASSERT_TRUE(w.tabSettings->isTabEnabled(4));
    w.txtElectrical_Low->setText(QStringLiteral("10"));
    w.txtElectrical_High->setText(QStringLiteral("10.05"));
    w.engineeringValidate(w.txtElectrical_High);
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("mA Span must be greater than 0.1mA"));
    EXPECT_EQ(w.txtElectrical_Low->text(), QStringLiteral("4"));
    EXPECT_EQ(w.txtElectrical_High->text(), QStringLiteral("20"));
    w.txtEngineering_Low->setText(QStringLiteral("0"));
    w.txtEngineering_High->setText(QStringLiteral("100"));
    w.engineeringValidate(w.txtEngineering_High);
    EXPECT_FLOAT_EQ(TAG_SETUP.Eng_Span, 6.25f);
    EXPECT_FLOAT_EQ(TAG_SETUP.Eng_Zero, -25.0f);

    // Each tick works the scaling out again, and leaves the boxes as the user holds them: the
    // text selected on entering a box stays selected for the paste or key that replaces it, and
    // a cursor placed in a box stays where it was put.
    w.txtEngineering_High->selectAll();
    w.txtElectrical_High->setCursorPosition(0);
    w.tick();
    EXPECT_EQ(w.txtEngineering_High->selectedText(), QStringLiteral("100"));
    EXPECT_EQ(w.txtElectrical_High->cursorPosition(), 0);

    // A key in a number box holds the timer off until the box is left.
    w.txtEngineering_High->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(w.txtEngineering_High, &key);
    EXPECT_TRUE(w.engEditPending());
    w.txtEngineering_High->setText(QStringLiteral("abc"));
    w.tick();
    EXPECT_EQ(w.txtEngineering_High->text(), QStringLiteral("abc"));
    w.engineeringValidate(w.txtEngineering_High);
    EXPECT_FALSE(w.engEditPending());
    EXPECT_EQ(w.txtEngineering_High->text(), QStringLiteral("100"));

    w.txtEng_Units->setText(QStringLiteral("  "));
    w.cmdIssue_Tag_Click();
    EXPECT_EQ(summaries, 0);
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("You must set engineering units"));
    w.txtEng_Units->setText(QStringLiteral("kPa"));
    w.cmdIssue_Tag_Click();
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(w.currentRequest().engineering.units, QStringLiteral("kPa"));
}

// A process logger issued in a comma language reopens with its engineering ends and levels as
// they were typed (the logger keeps only a zero and a span, from which any point of the line
// could be shown), and issued again unchanged it is given the very same engineering block and
// levels.
TEST(IssueTagWindow, AProcessLoggerReopensAsTypedAndAnUnchangedIssueChangesNothing)
{
    DialogBench b(9);
    appConfig().Decimal_Char = ',';
    b.hooks.summaryShown = [](IssueSummaryWindow& s) { s.cmdOk_Click(); };
    IssueTagWindow* w = &b.open();
    ASSERT_TRUE(w->isVisible()) << b.prompts.messageTexts().join('|').toStdString();
    w->txtElectrical_Low->setText(QStringLiteral("4,5"));
    w->engineeringValidate(w->txtElectrical_Low);
    w->txtEngineering_Low->setText(QStringLiteral("-12,5"));
    w->engineeringValidate(w->txtEngineering_Low);
    w->txtEngineering_High->setText(QStringLiteral("250,75"));
    w->engineeringValidate(w->txtEngineering_High);
    w->txtEng_Units->setText(QStringLiteral("kPa"));
    w->txtHigh_Alarm_Point->setText(QStringLiteral("200,45"));
    ASSERT_TRUE(w->txtHigh_Alarm_Point_Validate());
    w->txtLow_Alarm_Point->setText(QStringLiteral("-2,75"));
    ASSERT_TRUE(w->txtLow_Alarm_Point_Validate());
    b.prompts.answer(PromptResult::Yes);   // the owner manifest offer of a first issue
    w->cmdIssue_Tag_Click();
    ASSERT_TRUE(w->SummaryOK) << b.prompts.messageTexts().join('#').toStdString();
    const test::SimLoggerState& s = b.logger.sim().state();
    const QByteArray engineering = s.engineeringBlock;
    const QByteArray levels = s.config.mid(12, 8);

    // The next Issue reads the logger again and shows what was typed.
    w = &b.open();
    ASSERT_TRUE(w->isVisible()) << b.prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(w->txtElectrical_Low->text(), QStringLiteral("4,5"));
    EXPECT_EQ(w->txtElectrical_High->text(), QStringLiteral("20"));
    EXPECT_EQ(w->txtEngineering_Low->text(), QStringLiteral("-12,5"));
    EXPECT_EQ(w->txtEngineering_High->text(), QStringLiteral("250,75"));
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("200,45"));
    EXPECT_EQ(w->txtLow_Alarm_Point->text(), QStringLiteral("-2,75"));
    w->cmdIssue_Tag_Click();
    ASSERT_TRUE(w->SummaryOK) << b.prompts.messageTexts().join('#').toStdString();
    EXPECT_EQ(s.engineeringBlock.toHex(), engineering.toHex());
    EXPECT_EQ(s.config.mid(12, 8).toHex(), levels.toHex());
}

// A failed read never shows the dialog; "No comms from logger." is left to the read's panel.
TEST(IssueTagWindow, FailedReadClosesTheDialog)
{
    DialogBench b(4);
    b.logger.sim().faults().silence = 1000;
    IssueTagWindow& w = b.open();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(b.prompts.messageTexts().isEmpty()) << b.prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(b.panels.contains(QStringLiteral("No comms from logger.")));
    EXPECT_FALSE(b.readerOn);
}

// Window texts, the Issue-button rule and the LED preview.
TEST(IssueTagWindow, TextsIssueButtonsAndLedPreview)
{
    DialogBench b(6);
    IssueTagWindow& w = b.open();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(w.cmdIssue_Tag[i]->text(), QStringLiteral("Issue Logger"));
        EXPECT_EQ(w.cmdExit_Form[i]->text(), QStringLiteral("Cancel"));
    }
    EXPECT_EQ(w.tabSettings->tabText(0), QStringLiteral("General Setup"));
    EXPECT_EQ(w.tabSettings->tabText(3), QStringLiteral("Manifest Text"));
    EXPECT_EQ(w.findChild<QRadioButton*>(QStringLiteral("optMemoryMode_1"))->text(), QStringLiteral("Wrap when full"));
    EXPECT_TRUE(w.lblMaxDelayPeriod->text().isEmpty());

    w.tick();
    EXPECT_TRUE(w.issueButtonsEnabled());
    w.chkStartonAlarm_Click(0);
    EXPECT_FALSE(w.issueButtonsEnabled());
    w.tick();
    EXPECT_TRUE(w.issueButtonsEnabled());

    w.optLED_FLASH[2]->setChecked(true);
    int on = 0;
    for (int i = 0; i < 39; ++i) {
        w.tick();
        if (w.optLED_FLASH[2]->property("picture").toString() == QStringLiteral("LED_ON"))
            ++on;
    }
    EXPECT_EQ(on, 3);   // one tick in every 13
}

// The refusal of a level out of range names the range after a colon as the interface language
// writes one: French with a blank before it.
TEST(IssueTagWindow, TheRangeOfARefusedLevelFollowsTheLanguagesColon)
{
    test::TempDataRoot root;
    ASSERT_GT(Install_Language_Files(), 0);
    const struct {
        int language;
        char decimalChar;
        const char* range;
    } cases[] = {
        {kLanguageEnglish, '.', ": -40 ~ 70"},
        {kLanguageFrench, ',', " : -40 ~ 70"},
        {kLanguageGerman, ',', ": -40 ~ 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        DialogBench b(2);
        appConfig().Decimal_Char = c.decimalChar;
        IssueTagWindow& w = b.open();
        w.txtHigh_Alarm_Point->setText(QStringLiteral("80"));
        EXPECT_FALSE(w.txtHigh_Alarm_Point_Validate());
        const QString said = b.prompts.messageTexts().value(b.prompts.messageTexts().size() - 1);
        const QString range = Language_Text(QStringLiteral("ISSUE_BUTTONS"), QStringLiteral("RANGE")) + QString::fromUtf8(c.range);
        EXPECT_TRUE(said.contains(range)) << said.toStdString();
        setCurrentLanguageOffset(kLanguageEnglish);
        appConfig().Decimal_Char = '.';
    }
}

// Leaving a level box with a value out of range for an Issue button refuses: the box gets the
// limit, the message says why, the focus is not sent back into the box, and that Issue click
// does nothing.
TEST(IssueTagWindow, RefusedBoxStopsTheIssueClick)
{
    DialogBench b(2);
    int summaries = 0;
    b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
        ++summaries;
        s.cmdCancel_Click();
    };
    IssueTagWindow& w = b.open();
    // The ticks are the test's own: on a loaded machine the half-second timer the dialog starts
    // as it opens could bring the Issue buttons back inside the processEvents() below.
    w.captionTimer()->blockSignals(true);
    w.tabSettings->setCurrentIndex(1);
    QApplication::setActiveWindow(&w);
    w.txtHigh_Alarm_Point->setFocus();
    if (QApplication::focusWidget() != w.txtHigh_Alarm_Point)
        GTEST_SKIP() << "no keyboard focus on this platform";
    w.txtHigh_Alarm_Point->setText(QStringLiteral("80"));
    w.cmdIssue_Tag[2]->setFocus();
    w.cmdIssue_Tag[2]->click();
    EXPECT_EQ(summaries, 0);
    EXPECT_EQ(w.txtHigh_Alarm_Point->text(), QStringLiteral("70"));
    EXPECT_TRUE(b.prompts.messageTexts().join('|').contains(QStringLiteral("-40 ~ 70")))
        << b.prompts.messageTexts().join('|').toStdString();
    QCoreApplication::processEvents();
    // Not held in the box (the Issue buttons are off until the next tick, so the focus moves on
    // from the disabled button as it always does).
    EXPECT_NE(QApplication::focusWidget(), w.txtHigh_Alarm_Point) << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_FALSE(w.issueButtonsEnabled());
    w.tick();                     // the buttons come back at the next tick
    w.cmdIssue_Tag[2]->click();   // the value now stands: this click issues
    EXPECT_EQ(summaries, 1);
}

// A box edited and left with Tab, then one click on Issue, as a user does it with the mouse and
// keys: that one click opens the summary. The click itself moves the focus out of the box Tab
// led to, whose own check runs on the way.
TEST(IssueTagWindow, OneClickOnIssueAfterTabbingOutOfAnEditedBox)
{
    const struct {
        int type, tab;
        const char* box;
        const char* typed;
    } cases[] = {
        {2, 1, "txtHigh_Alarm_Point", "60"},
        {2, 1, "txtLow_Alarm_Point", "-5"},
        {5, 1, "txtHigh_Alarm_Point", "26"},
        {6, 1, "txtLow_Alarm_Point", "2.5"},
        {9, 4, "txtEngineering_High", "200"},
        {9, 4, "txtElectrical_Low", "5"},
        {9, 3, "txtManifest_Text_0", "Cold store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        DialogBench b(c.type);
        int summaries = 0;
        b.hooks.summaryShown = [&](IssueSummaryWindow& s) {
            ++summaries;
            s.cmdCancel_Click();
        };
        IssueTagWindow& w = b.open();
        w.captionTimer()->blockSignals(true);
        w.tabSettings->setCurrentIndex(c.tab);
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
        auto* box = w.findChild<QLineEdit*>(QLatin1String(c.box));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() != box)
            GTEST_SKIP() << "no keyboard focus on this platform";
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QLatin1String(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), box);
        w.tick();   // the user takes longer than a tick to reach the button
        QPushButton* issue = nullptr;
        for (QPushButton* shown : w.cmdIssue_Tag)
            if (shown->isVisible())
                issue = shown;
        ASSERT_NE(issue, nullptr);
        ASSERT_TRUE(w.issueButtonsEnabled());
        QTest::mouseClick(issue, Qt::LeftButton, Qt::NoModifier, issue->rect().center());
        QCoreApplication::processEvents();
        EXPECT_EQ(summaries, 1) << QApplication::focusWidget()->objectName().toStdString() << " / "
                                << b.prompts.messageTexts().join('|').toStdString();
    }
}
