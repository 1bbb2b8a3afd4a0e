// The Mk3 windows' own handling: the issue dialog's typed values and its fill, the read
// window's progress and the line letter as the tag's events give them.
#include "datafiles/model/logger_collection.h"
#include "serial/decode/report_seam.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

class ProgressView final : public serial::ReadProgressView {
public:
    void setCaption(const QString& c) override { text = c; }
    QString caption() const override { return text; }
    void setProgressRange(int, int maximum) override { max = maximum; }
    int progressMaximum() const override { return max; }
    void setProgressValue(double v) override { value = v; }
    double progressValue() const override { return value; }
    void setCancelEnabled(bool) override {}
    bool cancelEnabled() const override { return false; }
    void showView() override {}
    void hideView() override {}
    bool viewVisible() const override { return true; }
    QString text;
    int max = 0;
    double value = 0;
};

QM46xMk3TagClass qm461()
{
    QM46xMk3TagClass ds;
    ds.logger_type = 21;
    ds.Serial_No = QStringLiteral("461456");
    ds.SystemState = 1;
    ds.Temp_Channel = Generic_TempRHClass{};
    ds.Temp_Channel->Alarm_Time = 2;
    ds.Temp_Channel->Alarm_Hi = 30;
    ds.Temp_Channel->Alarm_Lo = 5;
    return ds;
}

TEST(Mk3IssueWindow, FilledFromAReadAndTypedValues)
{
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    auto* w = new Mk3IssueWindow;
    w->fill(qm461(), 600);
    EXPECT_EQ(w->cmbHigh_Alarm_Period->count(), 256);
    EXPECT_EQ(w->cmbHigh_Alarm_Period->currentText(), QStringLiteral("2"));
    EXPECT_EQ(w->cmbLow_Alarm_Period->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w->cmbSample_Rate->currentData().toInt(), 600);
    EXPECT_TRUE(w->fraLevelStart->isHidden());
    EXPECT_EQ(w->form().highDelayIndex, 2);

    // Cancel in the custom log size keeps what the dialog had; a wrong answer asks again.
    w->lblLog_Size->setText(QStringLiteral("5000"));
    prompts.answerInput(std::nullopt);
    w->logSizeClicked();
    EXPECT_EQ(w->lblLog_Size->text(), QStringLiteral("5000"));
    prompts.answerInput(QStringLiteral("99"));
    prompts.answerInput(QStringLiteral("1200"));
    w->logSizeClicked();
    EXPECT_EQ(w->lblLog_Size->text(), QStringLiteral("1200"));
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Log size out of range")));

    // A tag number longer than nine digits is cut before the confirmation.
    prompts.answerInput(QStringLiteral("12345678901"));
    prompts.answer(PromptResult::Yes);
    w->tagNumberClicked();
    EXPECT_EQ(w->lblCustomer_Tag->text(), QStringLiteral("123456789"));

    // Both alarms cleared, then a limit typed: the other side's default and both delays at 1.
    w->disableAlarms();
    EXPECT_FALSE(w->cmbHigh_Alarm_Period->isEnabled());
    EXPECT_EQ(w->form().highDelayIndex, 0);
    w->txtLow_Alarm_Point->setText(QStringLiteral("2"));
    w->alarmTyped(false);
    EXPECT_EQ(w->txtHigh_Alarm_Point->text(), QStringLiteral("60"));
    EXPECT_EQ(w->cmbHigh_Alarm_Period->currentIndex(), 1);
    EXPECT_EQ(w->cmbLow_Alarm_Period->currentIndex(), 1);

    // Trigger start shows its frames; a delayed start is ten minutes ahead.
    w->optImmediate_Start[1]->setChecked(true);
    EXPECT_FALSE(w->fraDelay_Logger_Start->isHidden());
    w->chkDelayed_Start->setChecked(true);
    w->delayedStartToggled(true);
    ASSERT_TRUE(w->form().delayedStartAt);
    EXPECT_EQ(clock.now().secsTo(*w->form().delayedStartAt), 600);
    w->close();
}

// The tag is given its levels to one decimal: a level box shows that level as the user leaves it
// (in the forms' decimal character), so the form shows what the tag is given.
TEST(Mk3IssueWindow, ALevelBoxShowsTheLevelTheTagIsGivenAsTheUserLeavesIt)
{
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    const qint16 decimal = appConfig().Decimal_Char;
    const qint32 scale = appConfig().Temperature_Scale;
    appConfig().Temperature_Scale = 0;
    for (const char point : {'.', ','}) {
        SCOPED_TRACE(point);
        appConfig().Decimal_Char = point;
        auto* w = new Mk3IssueWindow;
        w->fill(qm461(), 600);
        const auto typed = [point](const char* text) { return QString::fromLatin1(text).replace(u'.', QLatin1Char(point)); };
        EXPECT_EQ(w->txtHigh_Alarm_Point->text(), typed("30.0"));
        for (QLineEdit* box : {w->txtHigh_Alarm_Point, w->txtLow_Alarm_Point, w->txtLevelStartHigh, w->txtLevelStartLow}) {
            SCOPED_TRACE(box->objectName().toStdString());
            box->setText(typed(box == w->txtLow_Alarm_Point ? "2.36" : "25.25"));
            emit box->editingFinished();
            EXPECT_EQ(box->text(), typed(box == w->txtLow_Alarm_Point ? "2.4" : "25.2"));
        }
        const Mk3IssueForm form = w->form();
        EXPECT_EQ(configFromForm(form, 0).Alarm_High, 25.2f);
        EXPECT_EQ(configFromForm(form, 0).Alarm_Low, 2.4f);
        w->close();
    }
    appConfig().Decimal_Char = decimal;
    appConfig().Temperature_Scale = scale;
}

TEST(Mk3Events, ReadProgressAndLineLetter)
{
    ProgressView view;
    serial::setReadDialog(&view);
    mk3tag::ReadProgress p;
    p.maximum = 100;
    p.value = 50;
    p.total = 2000;
    p.current = 1000;
    p.remaining = 90.0 / 86400.0;
    showReadProgress(p);
    EXPECT_EQ(view.value, 50);
    EXPECT_TRUE(view.text.startsWith(QStringLiteral("Downloading reading 1000 of 2000, "))) << view.text.toStdString();
    EXPECT_TRUE(view.text.endsWith(QStringLiteral(" remaining.")));
    p.value = 0;
    showReadProgress(p);
    EXPECT_TRUE(view.text.startsWith(QStringLiteral("Downloading reading 0 of 2000")));
    serial::setReadDialog(nullptr);

    test::FakeClock clock;
    test::InProcessMk3Tag sim;
    setProgramTag(&sim.tag());
    QStringList letters;
    mk3Seams().statusPanel2 = [&letters](const QString& t) { letters.append(t); };
    showLineState(true);   // the tag's port is closed: nothing changes
    EXPECT_TRUE(letters.isEmpty());
    ASSERT_TRUE(sim.tag().openPort());
    showLineState(true);
    showLineState(false);
    EXPECT_EQ(letters, (QStringList{"H", "L"}));
    sim.tag().closePort();
    setProgramTag(nullptr);
    mk3Seams() = Mk3Seams{};
}

} // namespace
} // namespace kalvix::mk3
