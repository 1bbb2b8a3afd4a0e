#pragma once
// The network loggers' bus for the program main() puts together: the demo loggers on a simulated
// bus, served on a local port the program is pointed at, with the network reader chosen.
#include "app/app_program.h"
#include "datafiles/model/logger_collection.h"
#include "network/ui/device_list_window.h"
#include "shell/dispatcher.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "support/netlogger_sim/demo_bus.h"
#include "support/netlogger_sim/network_bus_server.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kalvix::test {

// The program with the network popup's items at hand.
struct NetworkProgram : AppProgram {
    QAction* popupItem(const char* name) const
    {
        return window.findChild<QMenu*>(QStringLiteral("mnuPopQM9000"))->findChild<QAction*>(QLatin1String(name));
    }
};

// The download of one logger through the device list's popup, as a user starts it.
inline void downloadThroughThePopup(NetworkProgram& p, const QString& serial)
{
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    ASSERT_TRUE(list);
    int row = -1;
    for (int i = 0; i < list->rows().size(); ++i)
        if (list->rows().at(i).serial == serial)
            row = i;
    ASSERT_GE(row, 0);
    list->list()->setCurrentItem(list->list()->topLevelItem(row));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Download")->trigger();
}

class NetworkBusWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        appConfig().Reader_Family = int(ReaderFamily::Network);
        appConfig().Logger_File_Path = root.path();
        server.withBus([](SimulatedNetworkBus& bus) { addDemoLoggers(bus); });
        ASSERT_TRUE(server.start());
        qputenv("KALVIX_NETLOGGER_BUS", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    }
    void TearDown() override
    {
        qunsetenv("KALVIX_NETLOGGER_BUS");
        Release_Logger_Collections();
        pump();
    }
    TempDataRoot root;
    ScriptedPrompts prompts;
    NetworkBusServer server;
};

} // namespace kalvix::test
