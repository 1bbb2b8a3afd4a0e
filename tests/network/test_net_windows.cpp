#include "network/ui/realtime_window.h"

#include "platform/netlogger/socket_network_logger.h"
#include "support/fake_clock.h"
#include "support/netlogger_sim/in_process_network_logger.h"
#include "support/netlogger_sim/network_bus_server.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::network;
using namespace kalvix::test;

namespace {

class RealtimeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus.setClock([] { return 46005.5; });
        bus.plug(makeSimLogger(QStringLiteral("R1")));
        bus.startMission(QStringLiteral("R1"), 46005.0);
    }
    TempDataRoot root;
    FakeClock clock;
    ScriptedPrompts prompts;
    SimulatedNetworkBus bus;
    InProcessNetworkLogger control{bus};
};

TEST_F(RealtimeWindow, RefreshPaceAndCloseWithinTwoSecondsOfATick)
{
    frmRealTime w(control, QStringLiteral("R1"));
    EXPECT_EQ(w.timer().interval(), 200);   // the first refresh comes soon
    w.tick();
    EXPECT_EQ(w.channelList()->topLevelItemCount(), 10);   // nine channels and the empty row
    EXPECT_EQ(w.timer().interval(), 10000);                 // then at the sample interval
    w.show();
    // Close pressed a second after the refresh began: the window stays until the next tick.
    clock.advance(1000);
    w.requestClose();
    EXPECT_TRUE(w.isVisible());
    w.tick();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Escape and the window's close button do what Close does; a close asked for within two seconds
// of a refresh waits out those seconds, not a whole sample interval.
TEST_F(RealtimeWindow, EscapeAndTheCloseButtonCloseAsCloseDoes)
{
    const struct {
        const char* name;
        std::function<void(frmRealTime&)> ask;
    } ways[] = {
        {"Close", [](frmRealTime& w) { w.requestClose(); }},
        {"Escape", [](frmRealTime& w) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &escape);
         }},
        {"the window's close button", [](frmRealTime& w) { w.close(); }},
    };
    for (const auto& way : ways)
        for (const int sinceRefresh : {500, 2500}) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(sinceRefresh));
            frmRealTime w(control, QStringLiteral("R1"));
            w.show();
            w.tick();
            clock.advance(sinceRefresh);
            way.ask(w);
            if (sinceRefresh > 2000) {
                EXPECT_FALSE(w.isVisible());
                continue;
            }
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.timer().isActive());
            EXPECT_LE(w.timer().interval(), 1500);
            w.tick();
            EXPECT_FALSE(w.isVisible());
        }
}

TEST_F(RealtimeWindow, AFailedRefreshWarnsThenAsksBeforeTryingAgain)
{
    frmRealTime w(control, QStringLiteral("R1"));
    w.show();
    w.tick();
    const QString shown = w.channelList()->topLevelItem(0)->text(2);
    bus.injectFault(QStringLiteral("R1"), QStringLiteral("Net_Read_Realtime"), 19);
    w.tick();
    ASSERT_EQ(prompts.messages().size(), 1);   // the real-time error
    EXPECT_EQ(w.channelList()->topLevelItem(0)->text(2), shown);   // the last values stay
    // Yes: read again (and succeed); the next failure asks again, No closes the window.
    prompts.answer(PromptResult::Yes);
    w.tick();
    EXPECT_EQ(prompts.messages().size(), 2);
    EXPECT_EQ(prompts.messages()[1].buttons, PromptButtons::YesNo);
    EXPECT_TRUE(w.isVisible());
    bus.injectFault(QStringLiteral("R1"), QStringLiteral("Net_Read_Status"), 2);
    w.tick();
    prompts.answer(PromptResult::No);
    w.tick();
    EXPECT_FALSE(w.isVisible());
}

// Each trend arrow stands on its channel's row, from the first channel to the ninth, and the
// empty row at the end is current without a highlight.
TEST_F(RealtimeWindow, TrendArrowsStandOnTheirChannelRows)
{
    frmRealTime w(control, QStringLiteral("R1"));
    w.show();
    w.tick();
    QTreeWidget* list = w.channelList();
    QTreeWidget* trends = w.trendList();
    ASSERT_EQ(trends->topLevelItemCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const QRect row = list->visualItemRect(list->topLevelItem(i));
        const QRect arrow = trends->visualItemRect(trends->topLevelItem(i));
        EXPECT_EQ(list->viewport()->mapTo(&w, row.topLeft()).y(), trends->viewport()->mapTo(&w, arrow.topLeft()).y()) << i;
        EXPECT_EQ(row.height(), arrow.height()) << i;
    }
    QTreeWidgetItem* last = list->topLevelItem(9);
    EXPECT_EQ(list->currentItem(), last);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(last->flags() & Qt::ItemIsSelectable);
}

TEST(NetworkDebugLog, CallsAreLoggedWithoutTheirArguments)
{
    NetworkBusServer server;
    server.withBus([](SimulatedNetworkBus& bus) { bus.plug(makeSimLogger(QStringLiteral("P1"))); });
    ASSERT_TRUE(server.start());
    SocketNetworkLogger control(BusAddress{QStringLiteral("127.0.0.1"), server.port()});
    QStringList lines;
    control.setDebugSink([&](const QString& line) { lines << line; });
    EXPECT_EQ(control.Net_Start_Logging(QStringLiteral("P1"), 46000, 48213), 0);
    EXPECT_EQ(control.Net_Send_Pass_Code(QStringLiteral("P1"), 48213), kStatusPassCodeAccepted);
    EXPECT_EQ(control.Net_Send_Pass_Code(QStringLiteral("P1"), 11111), kStatusInvalidPassCode);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("Net_Send_Pass_Code P1 status 24"));
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains(QStringLiteral("48213"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("11111"))) << l.toStdString();
    }
}

} // namespace
