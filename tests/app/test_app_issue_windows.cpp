// The issue dialog as the Issue command opens it through main()'s wiring: filled from the
// logger it read and drawn from the first at the size it keeps, in the language chosen; and it
// stays on screen while its calibration tab asks for the software password.
#include "app/app_program.h"
#include "app/button_read_wiring.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/security/password_guard.h"
#include "shell/security/software_password.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/password/software_password_window.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace kalvix {
namespace {

using test::pump;

// Notes the issue dialog's size when it is first shown, how its buttons and tabs stand in it
// then, and every resize after.
class FirstShowWatch : public QObject {
public:
    FirstShowWatch() { qApp->installEventFilter(this); }
    ~FirstShowWatch() override { qApp->removeEventFilter(this); }

    QSize firstShown;
    int resizesAfter = 0;
    QStringList outside;   // buttons and tabs not wholly inside the window at its first showing

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->objectName() != QLatin1String("frmIssue_Tag") || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !firstShown.isValid()) {
            firstShown = w->size();
            const auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("tabSettings"));
            QWidget* page = tabs ? tabs->currentWidget() : nullptr;
            for (QPushButton* b : page ? page->findChildren<QPushButton*>() : QList<QPushButton*>())
                if (b->objectName().startsWith(QLatin1String("cmdExit_Form")) || b->objectName().startsWith(QLatin1String("cmdIssue_Tag")))
                    if (!w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())))
                        outside << b->text();
            if (tabs) {
                const QTabBar* bar = tabs->tabBar();
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->isTabVisible(i) && !w->rect().contains(QRect(bar->mapTo(w, bar->tabRect(i).topLeft()), bar->tabRect(i).size())))
                        outside << bar->tabText(i);
            }
        } else if (event->type() == QEvent::Resize && firstShown.isValid() && w->isVisible()) {
            ++resizesAfter;
        }
        return false;
    }
};

// Portuguese, where the dialog was first drawn with Cancel cut off and took its size only
// later: it is laid out at its final size before it is first drawn (lists as wide as their
// items, the tabs that the logger has and no others), and keeps it.
TEST(IssueWindows, TheSerialIssueDialogIsDrawnFirstAtTheSizeItKeeps)
{
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    appConfig() = App_Config{};
    TAG_SETUP = TagSetup{};
    Tag_Readings.clear();
    appConfig().Logger_File_Path = root.path();
    appConfig().Language_Offset = kLanguagePortuguese;
    setCurrentLanguageOffset(kLanguagePortuguese);
    struct English {
        ~English()
        {
            appConfig().Language_Offset = kLanguageEnglish;
            setCurrentLanguageOffset(kLanguageEnglish);
        }
    } english;
    test::AppProgram p;
    p.window.resize(1400, 900);
    p.window.show();
    test::PtyLoggerServer server(4);
    if (!server.start())
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    appConfig().Reader_Family = 1;
    appConfig().Serial_Port = 0;
    appConfig().Serial_Port_Name = server.devicePath();
    shellHooks().openCommPort();
    ASSERT_TRUE(p.reader.portOpen());

    FirstShowWatch watch;
    Do_Main_Action(4);
    auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    ASSERT_TRUE(w) << prompts.messageTexts().join('|').toStdString();
    pump();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->tabSettings->tabText(0), resText(431));
    auto text = [](QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    EXPECT_EQ(text(watch.firstShown), text(w->size()));
    EXPECT_EQ(text(w->size()), text(w->sizeHint()));
    EXPECT_EQ(watch.resizesAfter, 0);
    EXPECT_TRUE(watch.outside.isEmpty()) << watch.outside.join('|').toStdString();

    w->cmdExit_Form[0]->click();
    pump();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmIssue_Tag")));
}

class ButtonIssueWindows : public test::ButtonReadWiring {};

// The calibration tab asks for the software password in the program's password window, modal
// over the issue dialog, which stays on screen behind it (hidden meanwhile, the window the user
// was working in seemed gone). Cancel goes back to the first tab with the entries locked; the
// password unlocks them.
TEST_F(ButtonIssueWindows, TheCalibrationTabAsksForThePasswordOverTheIssueDialog)
{
    Set_Password_Hash_Cost(1, 8 * 1024);
    QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
    ASSERT_TRUE(Save_Software_Password(QStringLiteral("Sesame42")));
    // Issue itself asks for nothing: only the calibration tab does.
    ASSERT_TRUE(Save_Security_Level(1));
    // The password window main() installs.
    Install_Software_Password_Window();
    struct Uninstall {
        ~Uninstall() { setPasswordWindowHandler(nullptr); }
    } uninstall;
    m_type = 22;
    m_prepare = [](test::ButtonSimulator& sim) {
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(20);
    };
    for (bool give : {false, true}) {
        SCOPED_TRACE(give);
        test::AppProgram p;
        p.window.resize(1400, 900);
        p.window.show();
        onewire::resetProgramLogger();
        Do_Main_Action(4);
        auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
        ASSERT_TRUE(w) << m_prompts.messageTexts().join('|').toStdString();
        ASSERT_TRUE(w->tabSettings->isTabVisible(6));
        bool asked = false;
        bool issueShownMeanwhile = false;
        bool boxOverTheIssueDialog = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<frmSoftware_Password*>(QApplication::activeModalWidget());
            if (!box || asked)
                return;
            asked = true;
            issueShownMeanwhile = w->isVisible();
            boxOverTheIssueDialog = box->parentWidget() == w && box->isModal();
            if (give) {
                box->txtPassword->setText(QStringLiteral("Sesame42"));
                box->nextClicked();
            } else {
                box->cmdCancel->click();
            }
        });
        watch.start(10);
        w->tabSettings->setCurrentIndex(6);
        w->tabSettings_Click(6);
        watch.stop();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(issueShownMeanwhile);
        EXPECT_TRUE(boxOverTheIssueDialog);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->calibrationUnlocked(), give);
        EXPECT_EQ(w->tabSettings->currentIndex(), give ? 6 : 0);
        EXPECT_EQ(w->txtNewTemperatureGain->isEnabled(), give);
        w->cmdExit_Form[0]->click();
        pump();
    }
}

} // namespace
} // namespace kalvix
