/*
 * Checks the system information window through its widgets, from what the rows show to when it
 * closes. The window tests first fill a replaceable hook, the driver version source or the
 * settings file opener, with a lambda over their own locals, then create the window. TearDown
 * resets both hooks for the next test.
 */
#include <gtest/gtest.h>

#include "shell/options/system_info.h"
#include "shell/platform_routines.h"
#include "shell/types/app_config.h"
#include "shell/ui/sysinfo/system_info_window.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kalvix {
namespace {

TEST(SystemInfo, DecimalRowShowsCodeAndCharacter)
{
    EXPECT_EQ(Decimal_Char_Text(46), "Char46 [ .]");
    EXPECT_EQ(Decimal_Char_Text(44), "Char44 [ ,]");
}

class SystemInfoWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The lambdas refer to locals that are gone once the test body returns, so none may stay
        // installed.
        setSettingsFileOpener(nullptr);
        deviceVersionSources() = DeviceVersionSources{};
    }
    test::TempDataRoot m_root;
    test::ScriptedPrompts prompts;
};

TEST_F(SystemInfoWindowTest, RowsRefreshOneSecondAfterOpeningThenEveryFive)
{
    appConfig().Decimal_Char = 44;
    QString driver;
    // Captured by reference: the empty string gives N/A at first, and the later assignment reaches
    // the next refresh without a new hook.
    deviceVersionSources().oneWireDriver = [&driver] { return driver; };
    frmResources w;
    w.show();
    ASSERT_EQ(w.Label1.size(), 13);
    EXPECT_EQ(w.Label1[2]->text(), "Char44 [ ,]");
    EXPECT_EQ(w.Label1[3]->text(), "N/A");
    EXPECT_EQ(w.Label2[5]->text(), "FTDI D2xx:");
    EXPECT_FALSE(w.Label1[7]->text().isEmpty());
    EXPECT_EQ(w.Timer1->interval(), 1000);
    EXPECT_TRUE(w.Timer1->isActive());

    driver = "4.05";   // a device plugged in meanwhile
    // Called directly, so the test need not wait out the 1000 ms.
    w.timerTick();
    EXPECT_EQ(w.Label1[3]->text(), "4.05");
    EXPECT_EQ(w.Timer1->interval(), 5000);
    EXPECT_TRUE(w.Timer1->isActive());
    const QString folder = qEnvironmentVariable("KALVIX_SCREENSHOTS");
    if (!folder.isEmpty())
        w.grab().save(folder + "/sysinfo.png");
    w.close();
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(SystemInfoWindowTest, SettingsFileOpensInTheEditorOrSaysWhyNot)
{
    QStringList opened;
    bool works = false;
    setSettingsFileOpener([&](const QString& path) {
        opened << path;
        return works;
    });
    frmResources w;
    w.show();
    w.cmdOpenIniConfigFile->click();
    EXPECT_EQ(opened, QStringList({Main_Ini_Path()}));
    EXPECT_EQ(prompts.messageTexts(), QStringList({No_Text_Editor_Text(Main_Ini_Path())}));
    EXPECT_TRUE(w.isVisible());

    // Success closes the window and adds no prompt: the count stays at 1 from the failed click.
    works = true;
    w.cmdOpenIniConfigFile->click();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.messages().size(), 1);
}

} // namespace
} // namespace kalvix
