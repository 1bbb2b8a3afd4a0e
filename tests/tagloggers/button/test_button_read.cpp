#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include "datafiles/model/logger_collection.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "tagloggers/button/button_read.h"
#include "tagloggers/button/button_seams.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kalvix::button {
namespace {

using test::ButtonSimulator;

class ButtonReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Install_Language_Files();
        appConfig() = App_Config{};
        appConfig().OneWire_Adapter = 6;
        appConfig().OneWire_Port = 1;
        buttonSeams() = ButtonSeams{};
        buttonSeams().statusPanel = [this](const QString& text, const QString& picture) {
            panels.append(text + QLatin1Char('|') + picture);
        };
        buttonSeams().logError = [this](const QString& id, const QString& error, double) {
            errors.append(id + QLatin1Char('/') + error);
        };
        Logger_Collection().clear();
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(30);
    }
    void TearDown() override
    {
        buttonSeams() = ButtonSeams{};
        Logger_Collection().clear();
    }
    QString lang(const char* s, const char* k) { return Language_Text(QLatin1String(s), QLatin1String(k)); }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    ButtonSimulator sim{12};
    QStringList panels, errors;
};

TEST_F(ButtonReadTest, EveryAdapterStatusHasItsMessage)
{
    struct Case { int status; QString message; };
    const Case cases[] = {
        {1, QString()},
        {0, QStringLiteral("Interface Setup Failed")},
        {2, QStringLiteral("Network Connection Shorted")},
        {3, QStringLiteral("Interface not connected")},
        {4, QStringLiteral("Setup Not Supported")},
        {-1, QStringLiteral("Unsupported logger type connected")},
        {-200, QStringLiteral("Invalid Session")},
        {-201, QStringLiteral("Hardware driver not found")},
        // A code the adapter should never give is a failure, with the code to go by.
        {7, QStringLiteral("Interface Setup Failed (7)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        panels.clear();
        sim.state().setUpStatus = c.status;
        EXPECT_EQ(searchOneWireAdapter(sim), c.message);
        EXPECT_EQ(panels.last(), QStringLiteral("DS9490R - USB|") + (c.status == 1 ? "Port_Open" : "Port_Closed"));
        EXPECT_EQ(sim.state().adapterType, 6);
        EXPECT_EQ(sim.state().adapterPort, 1);
    }
}

TEST_F(ButtonReadTest, PortNotSetTouchesNothing)
{
    appConfig().OneWire_Port = 99;
    EXPECT_EQ(searchOneWireAdapter(sim), QStringLiteral("Communication port not set."));
    EXPECT_EQ(sim.state().setUpCalls, 0);
    // The device check still sets the adapter up, on port 0.
    EXPECT_EQ(checkOneWireDevice(sim), QString());
    EXPECT_EQ(sim.state().adapterPort, 0);
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, sim.state().serial);
}

TEST_F(ButtonReadTest, ReadsEveryButtonTypeIntoItemOne)
{
    for (int type : {11, 12, 13, 19, 22, 23}) {
        SCOPED_TRACE(type);
        ButtonSimulator button(type);
        onewire::MissionSettings s = button.missionSettings();
        button.startMissionAt(46000.25, s);
        button.takeSamples(40);
        EXPECT_EQ(readButtonLogger(button, true), QString());
        ASSERT_EQ(Logger_Collection().count(), 1);
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        EXPECT_EQ(ds.logger_type, type);
        EXPECT_EQ(Logger_Collection().keyAt(1), button.state().serial);
        EXPECT_EQ(Trace_Data().at(0).XData.size(), 40);
    }
}

TEST_F(ButtonReadTest, ButtonsTheProgramDoesNotServe)
{
    sim.state().familyOverride = 5;
    EXPECT_EQ(readButtonLogger(sim, true), QStringLiteral("Unsupported logger type connected\r\n\r\n")
                                               + lang("QM20_SERIES_COMMUNICATIONS", "SERIAL") + sim.state().serial);
    sim.state().familyOverride = -1;
    sim.state().makers = false;
    EXPECT_EQ(readButtonLogger(sim, true), lang("QM20_SERIES_COMMUNICATIONS", "NOT_KESTRAVEN") + "\r\n\r\n"
                                               + lang("QM20_SERIES_COMMUNICATIONS", "SERIAL") + sim.state().serial);
    EXPECT_TRUE(Logger_Collection().isEmpty());

    // No button: the adapter says so, unless the control left a fresh error behind.
    sim.state().buttonPresent = false;
    EXPECT_EQ(readButtonLogger(sim, true), lang("READ_BUTTON", "ADAPTER_FOUND_BUT_NO_DEVICE"));
}

TEST_F(ButtonReadTest, FreshErrorFileEntriesAreReportedAndRecorded)
{
    QDir().mkpath(QFileInfo(oneWireErrorFilePath()).absolutePath());
    auto writeEntry = [](const QDateTime& when) {
        QFile f(oneWireErrorFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((when.toString(Qt::ISODate) + "*Read ID=7A0000001234 ,Error=CRC on page 3\r\n").toUtf8());
    };
    writeEntry(clock.now().addSecs(-5));
    EXPECT_EQ(Read_OneWire_Error_File(),
              lang("QM20_SERIES_ERROR", "Error") + "=CRC on page 3\n" + lang("QM20_SERIES_ERROR", "SERIAL")
                  + " 7A0000001234.");
    EXPECT_EQ(errors, QStringList{QStringLiteral("7A0000001234/CRC on page 3")});
    EXPECT_TRUE(QFile::exists(oneWireErrorFilePath()));

    writeEntry(clock.now().addSecs(-30));
    EXPECT_EQ(Read_OneWire_Error_File(), QString());
    EXPECT_FALSE(QFile::exists(oneWireErrorFilePath()));
}

TEST_F(ButtonReadTest, BadCalibrationAsksBeforeGraphing)
{
    sim.state().calibrationCorrupt = true;
    prompts.answer(PromptResult::Cancel);
    EXPECT_EQ(readButtonLogger(sim, true), QStringLiteral("Operation aborted due to Calibration CRC16 failure"));
    prompts.answer(PromptResult::Ok);
    EXPECT_EQ(readButtonLogger(sim, true), QString());
    EXPECT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(prompts.messages().size(), 2);
    sim.state().calibrationCorrupt = false;
    EXPECT_EQ(readButtonLogger(sim, true), QString());
    EXPECT_EQ(prompts.messages().size(), 2);
}

} // namespace
} // namespace kalvix::button
