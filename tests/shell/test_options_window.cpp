/*
 * Works the options window, frmConfig, through its widgets and click handlers, over settings in a
 * temporary data root. A test may first change appConfig(), then calls open() to build the window
 * from it and operates buttons, fields and tree items. Checks read the widgets, appConfig() and
 * the settings file. Closing may destroy the window, so the fixture keeps it in a QPointer and
 * TearDown() deletes what is left.
 */
#include <gtest/gtest.h>

#include "platform/profile/ini_file.h"
#include "shell/config.h"
#include "shell/options/options_hooks.h"
#include "shell/security/software_password.h"
#include "shell/types/app_config.h"
#include "shell/ui/options/graph_options_tree_view.h"
#include "shell/ui/options/options_window.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace kalvix {
namespace {

// The dialog over a first start's settings; screenshots go to KALVIX_SCREENSHOTS when set.
class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
        Set_Password_Hash_Cost(1, 8 * 1024);
        ASSERT_TRUE(Save_Software_Password("Sesame42"));
        // With level 2 stored the window opens with security active: the enable button is off and
        // the first level option is chosen.
        ASSERT_TRUE(Save_Security_Level(2));
        setConfigFactsProvider([] { return ConfigFacts{"tester", "", ""}; });
        appConfig() = App_Config{};
        Load_Config();
        optionsHooks() = OptionsHooks{};
        optionsHooks().reloadMainWindowTexts = [this] { ++reloads; };
        // A fixed list of one port keeps the port box independent of the machine that runs the
        // test.
        setSerialPortLister([] { return QList<SerialPortFact>{{"/dev/ttyUSB0", "", true, 0x0403}}; });
    }
    void TearDown() override
    {
        // A window already destroyed leaves a null pointer here, and deleting null does nothing.
        delete window.data();
        optionsHooks() = OptionsHooks{};
        setSerialPortLister(nullptr);
        setConfigFactsProvider(nullptr);
    }
    // The window takes its starting values here, so a test sets appConfig() first. Pending events
    // are run so that showing and layout are done before widgets are checked.
    frmConfig* open()
    {
        window = new frmConfig(nullptr);
        window->show();
        QApplication::processEvents();
        return window;
    }
    // Does nothing unless the variable names a folder. open() must have been called, since this
    // grabs the picture from its window.
    void shot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("KALVIX_SCREENSHOTS");
        if (!folder.isEmpty())
            window->grab().save(folder + "/" + name + ".png");
    }

    test::TempDataRoot m_root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    QPointer<frmConfig> window;
    int reloads = 0;
};

TEST_F(OptionsWindowTest, PagesShowTheSettings)
{
    appConfig().Reader_Family = 1;
    appConfig().Serial_Port_Name = "/dev/ttyUSB0";
    frmConfig* w = open();
    EXPECT_EQ(w->SSTab1->count(), 6);
    EXPECT_EQ(w->SSTab1->currentIndex(), 2);
    EXPECT_EQ(w->SSTab1->tabText(5), " Security");
    EXPECT_TRUE(w->optLogger_Type[0]->isChecked());
    EXPECT_EQ(w->cmbSerial_Port->currentText(), "USB Adapter: /dev/ttyUSB0 (FTDI)");
    // Every page's tab is on show: no scroll arrows hide one.
    int tabs = 0;
    for (int i = 0; i < w->SSTab1->count(); ++i)
        tabs += w->SSTab1->tabBar()->tabRect(i).width();
    EXPECT_LE(tabs, w->SSTab1->width());
    EXPECT_TRUE(w->fraSingleTraceGraphing->isEnabled());
    EXPECT_EQ(w->cmb_Cal_Interval->currentText(), "12 Months");
    EXPECT_FALSE(w->lblPassCode->text().contains("517293651"));
    EXPECT_FALSE(w->cmdEnable_Security->isEnabled());
    EXPECT_TRUE(w->optPassword_Level[0]->isChecked());
    EXPECT_EQ(w->txtCompany_Name->maxLength(), 28);
    for (int page = 0; page < 6; ++page) {
        w->SSTab1->setCurrentIndex(page);
        QApplication::processEvents();
        shot(QString("options_page%1").arg(page));
    }
    // The loop above ended on page 5, so page 3 has to be brought back along with its inner tab
    // before the picture is taken.
    w->SSTab2->setCurrentIndex(1);
    w->SSTab1->setCurrentIndex(3);
    shot("options_page3_single_trace");
}

// The index of a button is not the family number: button 4 gives 11 and button 3 gives 18. A click
// changes appConfig() at once, without OK, and the reader and port lists follow it.
TEST_F(OptionsWindowTest, FamilyButtonsSwitchReaderAndPorts)
{
    appConfig().Reader_Family = 1;
    frmConfig* w = open();
    w->optLogger_Type[4]->click();
    EXPECT_EQ(appConfig().Reader_Family, 11);
    EXPECT_EQ(w->cmbReaderType->count(), 1);
    EXPECT_EQ(w->cmbReaderType->currentText(), "DS9490R - USB");
    EXPECT_EQ(w->cmbSerial_Port->count(), 16);
    EXPECT_FALSE(w->chkQM20LimitedButtonRates->isHidden());
    EXPECT_FALSE(w->fraSingleTraceGraphing->isEnabled());
    shot("options_device_usb_adapter");

    // The limited-rates box does not change without the password.
    const bool before = appConfig().Limit_Fast_Rates;
    // nullopt is a cancelled password entry. A click toggles a check box before its handler runs,
    // so the window has to set the box back.
    prompts.answerInput(std::nullopt);
    w->chkQM20LimitedButtonRates->click();
    EXPECT_EQ(w->chkQM20LimitedButtonRates->isChecked(), before);
    EXPECT_EQ(appConfig().Limit_Fast_Rates, before);

    w->optLogger_Type[3]->click();
    EXPECT_EQ(appConfig().Reader_Family, 18);
    EXPECT_EQ(w->cmbSerial_Port->currentText(), "USB");
}

TEST_F(OptionsWindowTest, TreeEditsGoThroughTheRules)
{
    frmConfig* w = open();
    w->SSTab1->setCurrentIndex(3);
    QApplication::processEvents();
    GraphOptionsTreeView* tree = w->TreeView1;
    tree->clickNode("OBcalcPU");
    EXPECT_EQ(tree->itemForKey("TXCalcUnits")->text(0), "PU");
    EXPECT_EQ(tree->itemForKey("OBcalcPU")->icon(0).cacheKey() == tree->itemForKey("OBcalcF0")->icon(0).cacheKey(), false);

    tree->clickNode("TXtat_time");
    QTreeWidgetItem* time = tree->itemForKey("TXtat_time");
    ASSERT_TRUE(time->flags() & Qt::ItemIsEditable);
    // setText() stands in for the user's typing and runs the same rules: 12.6 is rounded to 13,
    // and the item goes back to being read-only.
    time->setText(0, "12.6");
    EXPECT_EQ(time->text(0), "13");
    EXPECT_FALSE(time->flags() & Qt::ItemIsEditable);

    tree->clickNode("TXmkt_energy");
    // 41.9 lies just under the limit of 42, and the item shows 83.144 afterwards instead of the
    // nearest limit.
    tree->itemForKey("TXmkt_energy")->setText(0, "41.9");
    EXPECT_EQ(tree->itemForKey("TXmkt_energy")->text(0), "83.144");
    EXPECT_EQ(prompts.messageTexts().last(), "Activation Energy value out of range.\r\nValue limited from 42 to 125 kJ/mol.");

    // Calculation values cannot be edited unless the custom calculation is chosen.
    tree->clickNode("TXRefTemp");
    EXPECT_FALSE(tree->itemForKey("TXRefTemp")->flags() & Qt::ItemIsEditable);
    shot("options_graph_tree");
}

TEST_F(OptionsWindowTest, LanguageSwitchesAtOnceAndCloseRestoresIt)
{
    frmConfig* w = open();
    w->optLang[1]->click();
    EXPECT_EQ(appConfig().Language_Offset, 6000);
    EXPECT_EQ(reloads, 1);
    w->optLogger_Type[3]->click();
    w->closeClicked();
    QApplication::processEvents();
    // Closing may hide the window or destroy it; isNull() is asked first so that a destroyed one
    // is not touched.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_EQ(appConfig().Language_Offset, 0);
    // The fixture does not write LOGGER_TYPE itself, so the expected family is taken from the
    // settings file.
    EXPECT_EQ(appConfig().Reader_Family, Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "LOGGER_TYPE").toInt());
    EXPECT_EQ(reloads, 2);
}

TEST_F(OptionsWindowTest, OkSavesAndClosesButRefusesABadCompanyName)
{
    frmConfig* w = open();
    w->txtCompany_Name->setText("Bad, Name");
    w->okClicked();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    // The refusal also turns to page 4, although the window opens on page 2.
    EXPECT_EQ(w->SSTab1->currentIndex(), 4);

    w->txtCompany_Name->setText("Good Name");
    w->cmb_Cal_Interval->setCurrentIndex(w->cmb_Cal_Interval->findText("36 Months"));
    w->okClicked();
    QApplication::processEvents();
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "COMPANY_NAME"), "Good Name");
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "CAL_INTERVAL"), "36");
    EXPECT_EQ(appConfig().Cal_Interval, 36);
}

// A failed save must not cost the user the entries: the window stays open with the text in place,
// and a critical message names the file. The second OK then works on the same window, with nothing
// typed again.
TEST_F(OptionsWindowTest, SettingsThatCannotBeWrittenStayInTheDialog)
{
    frmConfig* w = open();
    // The settings file cannot be written: a folder stands where it should be.
    QFile::remove(Main_Ini_Path());
    ASSERT_TRUE(QDir().mkpath(Main_Ini_Path()));
    w->txtCompany_Name->setText("Kept Name");
    w->okClicked();
    QApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(w->txtCompany_Name->text(), "Kept Name");
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Critical);
    EXPECT_TRUE(prompts.messages().last().text.contains(QDir::toNativeSeparators(Main_Ini_Path())));

    // Once the file can be written, OK saves what was entered.
    ASSERT_TRUE(QDir().rmdir(Main_Ini_Path()));
    w->okClicked();
    QApplication::processEvents();
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "COMPANY_NAME"), "Kept Name");
}

TEST_F(OptionsWindowTest, OkRedrawsAnOpenReportGraphAndTakesATypedPort)
{
    appConfig().Reader_Family = 1;
    int redraws = 0;
    bool savedWhileRedrawing = false;
    // Reports the report graph as open, the condition under which OK is expected to redraw it.
    optionsHooks().isFormLoaded = [](const QString& name) { return name == "frmGraphRpt"; };
    optionsHooks().redrawReportGraph = [&] {
        ++redraws;
        // Noted during the call, because a look after OK could not tell what the graph saw while
        // it was drawn.
        savedWhileRedrawing = appConfig().Download_Saved;
    };
    QStringList opened;
    // Returning true reports the port as opened; the list later shows that OK asked for the typed
    // name, once.
    optionsHooks().openReaderPort = [&](const QString& name) {
        opened << name;
        return true;
    };
    appConfig().Download_Saved = false;
    frmConfig* w = open();
    ASSERT_TRUE(w->cmbSerial_Port->isEditable());
    w->cmbSerial_Port->setEditText("/dev/pts/4");
    w->okClicked();
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(savedWhileRedrawing);   // the new graph shows the download as not stored
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_EQ(opened, QStringList({"/dev/pts/4"}));
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "SERIAL_PORT_NAME"), "/dev/pts/4");
}

} // namespace
} // namespace kalvix
