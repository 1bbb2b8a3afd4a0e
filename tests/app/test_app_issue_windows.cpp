// The serial issue dialog as the Issue command opens it through main()'s wiring: filled from
// the logger it read and drawn from the first at the size it keeps, in the language chosen.
#include "app/app_program.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>

namespace kalvix {
namespace {

using Program = test::AppProgram;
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
    Program p;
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

} // namespace
} // namespace kalvix
