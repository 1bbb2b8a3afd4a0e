#pragma once
// A button logger read through the program main() puts together: the 1-Wire reader chosen, and
// a simulated button of the chosen type on its adapter, prepared as the test wants it.
#include "app/app_program.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/multi/multi_fixture.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/onewire/onewire_logger.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/temp_data_root.h"
#include "tagloggers/button/button_seams.h"

#include <functional>
#include <memory>

namespace kalvix::test {

class ButtonReadWiring : public multi::MultiFileTest {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        Install_Language_Files();
        appConfig().Reader_Family = 11;
        appConfig().OneWire_Adapter = 6;
        appConfig().OneWire_Port = 0;
        appConfig().Ask_Log_Descriptor = false;
        onewire::setLoggerFactory([this] {
            auto sim = std::make_unique<ButtonSimulator>(m_type);
            m_sim = sim.get();
            m_prepare(*sim);
            return sim;
        });
    }
    void TearDown() override
    {
        if (auto* w = graphs::NewGraphWindow::instance())
            w->parentWidget()->close();
        pump();
        onewire::setLoggerFactory({});
        button::buttonSeams() = button::ButtonSeams{};
        MultiFileTest::TearDown();
    }

    TempDataRoot m_root;
    // The button type the adapter finds, and what is done to each new button before it is read.
    int m_type = 12;
    std::function<void(ButtonSimulator&)> m_prepare = [](ButtonSimulator&) {};
    ButtonSimulator* m_sim = nullptr;
};

// A button of type 12 holding 30 readings five minutes apart, read and saved through the program.
class ThirtyReadingButton : public ButtonReadWiring {
protected:
    void SetUp() override
    {
        ButtonReadWiring::SetUp();
        m_type = 12;
        m_prepare = [](ButtonSimulator& sim) {
            onewire::MissionSettings s = sim.missionSettings();
            s.sampleRateSeconds = 300;
            sim.startMissionAt(46000.25, s);
            sim.takeSamples(30);
        };
    }

    // Reads the button through the program; the path of its data file.
    QString readButton()
    {
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        EXPECT_NE(graphs::NewGraphWindow::instance(), nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        return multichannel::multiDataFilePath(folder(), m_type, ds.TypeString, ds.Serial_No);
    }
};

} // namespace kalvix::test
