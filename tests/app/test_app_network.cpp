// The network loggers as a user reaches them: toolbar action 5 opens the device list of the
// loggers on the (simulated) bus, a right press opens the network popup, its Download shows
// the multi-channel graph, which saves into a data file that opens again.
#include "app/connect_subsystems.h"
#include "app/network_bus_wiring.h"
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "graphs/ui/new_graph_window.h"
#include "network/netlogger/device_list.h"
#include "network/netlogger/network_config.h"
#include "network/netlogger/network_download.h"
#include "network/ui/config_window.h"
#include "network/ui/device_list_window.h"
#include "network/ui/install_network.h"
#include "platform/netlogger/socket_network_logger.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/download_refusals.h"
#include "shell/helpers/temperature.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/options/options_hooks.h"
#include "shell/options/system_info.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/ui/options/options_window.h"
#include "support/fake_clock.h"
#include "app/user_hand.h"
#include "support/netlogger_sim/demo_bus.h"
#include "support/wait_for.h"
#include "support/zone_scope.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QToolBar>
#include <QFileInfo>
#include <QDir>
#include <QMenu>
#include <QSet>
#include <QTime>
#include <QTimeZone>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace kalvix {
namespace {

using test::downloadThroughThePopup;

using test::pump;

using test::waitFor;

class AppNetwork : public test::NetworkBusWiring {
protected:
    // A logger on the bus, logging a reading a minute for `days` before now, that takes
    // gatherMs to gather its log for a dump (its progress numbers offset by progressOffset).
    void plugGatheringLogger(const QString& serial, int gatherMs, double days, qint64 progressOffset = 0)
    {
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            test::SimNetLogger l = test::makeSimLogger(serial);
            l.dumpGatherMs = gatherMs;
            l.dumpProgressOffset = progressOffset;
            bus.plug(l);
            bus.startMission(serial, bus.now() - days);
        });
    }
};

TEST_F(AppNetwork, DeviceListDownloadGraphSaveAndReopen)
{
    test::NetworkProgram p;
    EXPECT_FALSE(deviceVersionSources().networkControl().isEmpty());
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows().size(), 6);
    EXPECT_EQ(list->list()->topLevelItem(1)->text(4), QStringLiteral("2000 [") + Language_Text(QStringLiteral("USB_MAP_FORM"), QStringLiteral("FULL")) + QLatin1Char(']'));

    // A logger plugged in appears without a Scan.
    server.withBus([](test::SimulatedNetworkBus& bus) { bus.plug(test::demoHotPlugLogger(bus.now())); });
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 7; }));

    // Right press on the logging logger: the popup offers its commands with its serial.
    list->list()->setCurrentItem(list->list()->topLevelItem(0));
    list->Device_Item_Action(2, false);
    EXPECT_EQ(list->RealTimeSerial, QStringLiteral("QM9-1001"));
    EXPECT_TRUE(p.popupItem("mnuQM9000_Download")->isEnabled());
    EXPECT_TRUE(p.popupItem("mnuQM9000_Download")->text().endsWith(QStringLiteral("  QM9-1001")));
    // The new logger has never been issued: no download, no real-time view.
    list->list()->setCurrentItem(list->list()->topLevelItem(3));
    list->Device_Item_Action(2, false);
    EXPECT_FALSE(p.popupItem("mnuQM9000_Download")->isEnabled());
    EXPECT_FALSE(p.popupItem("mnuQM9000_RealTime")->isEnabled());

    // Download through the main window's own popup item.
    list->list()->setCurrentItem(list->list()->topLevelItem(0));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Download")->trigger();
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
    ASSERT_EQ(Logger_Collection().count(), 1);
    const auto& ds = std::get<QM9000_Class>(Logger_Collection().item(1));
    EXPECT_EQ(ds.Serial_No, QStringLiteral("QM9-1001"));
    const int readings = ds.Log_Params->Readings;
    EXPECT_GT(readings, 2000);
    EXPECT_EQ(network::Device_Status(), 0);
    // The logger's location is the graph's sub-title once it has loaded, and the graph title its
    // comments keep.
    const QString subtitle = graphs::NewGraphWindow::instance()->plot()->model().subtitle;
    EXPECT_TRUE(subtitle.endsWith(QStringLiteral("Cold store 1"))) << subtitle.toStdString();
    EXPECT_EQ(appConfig().Graph_Title, subtitle);
    // The graph has its own commands while the device list is still open behind it, and keeps
    // them once the list has gone away, as it does once the graph is up.
    for (bool listOpen : {true, false}) {
        SCOPED_TRACE(listOpen ? "list open" : "list gone");
        if (!listOpen) {
            ASSERT_TRUE(waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmUSB_MAP")); }));
        }
        EXPECT_TRUE(p.window.toolbar()->isHidden());
        for (const char* graphs : {"mnuClose_Tag_Graph", "mnuEmail_Graph", "mnuPaste_To_Clipboard"})
            EXPECT_TRUE(p.enabled(QLatin1String(graphs))) << graphs;
        for (const char* locked : {"mnuOpen_Tag_File", "mnuConfig", "mnuQM9000_MAP"})
            EXPECT_FALSE(p.enabled(QLatin1String(locked))) << locked;
    }

    // Save, then open the stored download again.
    Do_Main_Action(2);
    const QString file = multichannel::multiDataFilePath(root.path(), 18, ds.TypeString, ds.Serial_No);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString() << " " << prompts.messageTexts().join('|').toStdString();
    Release_Logger_Collections();
    ASSERT_TRUE(multichannel::Open_Selected_dB(file, 1));
    const auto& back = std::get<QM9000_Class>(Logger_Collection().item(1));
    EXPECT_EQ(back.Serial_No, QStringLiteral("QM9-1001"));
    EXPECT_EQ(Trace_Data().back().XData.size(), readings);
}

// A logger whose dump holds the type's capacity saves and opens again whole; one whose log
// size lets it dump one reading more (the bus's word, not the type's) is refused at the read
// with the reason, and nothing is saved.
TEST_F(AppNetwork, DownloadsSaveAndReopenAtTheTypesCapacityAndOnePastIsRefused)
{
    const int capacity = loggerTypeInfo(18)->maxStoredReadings;
    for (const bool onePast : {true, false}) {
        SCOPED_TRACE(onePast);
        const QString serial = onePast ? QStringLiteral("QM9-CAP1") : QStringLiteral("QM9-CAP0");
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            test::SimNetLogger l = test::makeSimLogger(serial);
            l.channels.enabled.fill(false);
            l.channels.channelEnabled(1) = true;
            l.setup.logSize = capacity + (onePast ? 1 : 0);
            l.setup.wrapWhenFull = false;
            bus.plug(l);
            // A reading a minute, started long enough ago to fill the log.
            bus.startMission(serial, bus.now() - (capacity + 10) / 1440.0);
        });
        test::NetworkProgram p;
        downloadThroughThePopup(p, serial);
        const QString file = multichannel::multiDataFilePath(root.path(), 18, QStringLiteral("QM9000"), serial);
        if (onePast) {
            // Said once: a refusal is what the logger holds, so no second try and no status box.
            EXPECT_EQ(prompts.messageTexts().count(readingsBeyondMemoryText(18, capacity + 1, capacity)), 1)
                << prompts.messageTexts().join('|').toStdString();
            EXPECT_TRUE(prompts.messageTexts().filter(QStringLiteral("FT Error")).isEmpty());
            EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
            EXPECT_TRUE(Logger_Collection().isEmpty());
            Do_Main_Action(2);
            EXPECT_FALSE(QFile::exists(file));
            continue;
        }
        ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
        ASSERT_EQ(std::get<QM9000_Class>(Logger_Collection().item(1)).Log_Params->Readings, capacity);
        Do_Main_Action(2);
        ASSERT_TRUE(QFile::exists(file)) << prompts.messageTexts().join('|').toStdString();
        Release_Logger_Collections();
        ASSERT_TRUE(multichannel::Open_Selected_dB(file, 1));
        EXPECT_EQ(Trace_Data().back().XData.size(), capacity);
        Release_Logger_Collections();
    }
}

// A logger whose clock says 2070 dumps readings a data file cannot hold: the read refuses them
// in words that name the time, shows no graph, and Save File stores nothing.
TEST_F(AppNetwork, ANewestTimeBeyondTheDataFileIsRefusedAtTheRead)
{
    const QString serial = QStringLiteral("QM9-2070");
    const double y2070 = oledate::fromMoment(QDate(2070, 1, 1), QTime(0, 0));
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        bus.setClock([y2070] { return y2070; });
        test::SimNetLogger l = test::makeSimLogger(serial);
        l.channels.enabled.fill(false);
        l.channels.channelEnabled(1) = true;
        bus.plug(l);
        bus.startMission(serial, y2070 - 10 / 1440.0);   // a reading a minute for ten minutes
    });
    test::NetworkProgram p;
    downloadThroughThePopup(p, serial);
    const QString refusal = timeBeyondFileText(y2070 - 10 / 1440.0, firstStorableSampleTime(), lastStorableSampleTime());
    EXPECT_TRUE(prompts.messageTexts().contains(refusal)) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(Logger_Collection().isEmpty());
    Do_Main_Action(2);
    EXPECT_FALSE(QFile::exists(multichannel::multiDataFilePath(root.path(), 18, QStringLiteral("QM9000"), serial)));
}

// The fewest readings a graph takes, for a network logger, through the program's Download
// command: one waiting for its delayed start (no reading) or logging its first reading is told
// as waiting, in words, with when its first (next) reading is due, once (no second try, no
// status box), and nothing is kept to save; one of two readings is downloaded, saved and opens
// again whole.
TEST_F(AppNetwork, ALoggerWithFewerThanTwoReadingsIsToldInWordsAndTwoAreKept)
{
    const double minute = 1.0 / 1440.0;
    struct Case {
        const char* what;
        const char* serial;
        double startFromNow;   // minutes
        int readings;
    } cases[] = {{"waiting for its delayed start", "QM9-WAIT", 60, 0},
                 {"one reading", "QM9-ONE", -0.2, 1},
                 {"two readings", "QM9-TWO", -1.2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString serial = QLatin1String(c.serial);
        double start = 0;
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            test::SimNetLogger l = test::makeSimLogger(serial);   // a reading a minute
            bus.plug(l);
            start = bus.now() + c.startFromNow * minute;
            bus.startMission(serial, start);
        });
        test::NetworkProgram p;
        const QString file = multichannel::multiDataFilePath(root.path(), 18, QStringLiteral("QM9000"), serial);
        QLabel* outcome = p.window.statusPanel(4);
        if (c.readings < 2) {
            Do_Main_Action(5);
            ASSERT_TRUE(network::openDeviceList());
            const int before = prompts.messages().size();
            network::downloadCommand(serial);
            const QString told = c.readings == 0 ? waitingForStartText(start) : tooFewReadingsText(start + minute);
            ASSERT_EQ(prompts.messages().size(), before + 1) << prompts.messageTexts().join('|').toStdString();
            EXPECT_EQ(prompts.messages().last().text, told);
            EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Information);
            EXPECT_EQ(outcome->toolTip(), resText(1850).arg(told));
            EXPECT_TRUE(outcome->styleSheet().isEmpty());
            EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
            EXPECT_TRUE(Logger_Collection().isEmpty());
            Do_Main_Action(2);
            EXPECT_FALSE(QFile::exists(file));
            continue;
        }
        downloadThroughThePopup(p, serial);
        ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(outcome->toolTip(), resText(1791));
        Do_Main_Action(2);
        ASSERT_TRUE(QFile::exists(file)) << prompts.messageTexts().join('|').toStdString();
        Release_Logger_Collections();
        ASSERT_TRUE(multichannel::Open_Selected_dB(file, 1));
        EXPECT_EQ(Trace_Data().back().XData.size(), 2);
        Release_Logger_Collections();
    }
}

// The status bar's last read follows a change of language in Options (German, then
// Portuguese: not a word of the German left), and every network download replaces it: a
// refused one with its words, a successful one with its own.
TEST_F(AppNetwork, TheLastReadFollowsTheLanguageAndEachDownloadReplacesIt)
{
    Install_Language_Files();
    const double minute = 1.0 / 1440.0;
    double start = 0;
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        for (const char* serial : {"QM9-ONE", "QM9-TWO"})
            bus.plug(test::makeSimLogger(QLatin1String(serial)));   // a reading a minute
        start = bus.now() - 0.2 * minute;
        bus.startMission(QStringLiteral("QM9-ONE"), start);
        bus.startMission(QStringLiteral("QM9-TWO"), bus.now() - 1.2 * minute);
    });
    test::NetworkProgram p;
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    const auto chooseLanguage = [&p](int option) {
        Do_Main_Action(8);
        auto* options = p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
        ASSERT_NE(options, nullptr);
        options->optLang[option]->click();
        options->okClicked();
        pump();
    };
    QLabel* outcome = p.window.statusPanel(4);
    const auto refusal = [start, minute] { return resText(1850).arg(tooFewReadingsText(start + minute)); };

    chooseLanguage(2);   // German
    ASSERT_EQ(currentLanguageOffset(), kLanguageGerman);
    Do_Main_Action(5);
    network::downloadCommand(QStringLiteral("QM9-ONE"));
    const QString german = outcome->toolTip();
    EXPECT_EQ(german, refusal());
    EXPECT_TRUE(german.contains(Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("TOO_FEW_READINGS"))));

    chooseLanguage(4);   // Portuguese
    ASSERT_EQ(currentLanguageOffset(), kLanguagePortuguese);
    EXPECT_EQ(outcome->toolTip(), refusal());
    EXPECT_NE(outcome->toolTip(), german);
    EXPECT_TRUE(outcome->styleSheet().isEmpty());

    downloadThroughThePopup(p, QStringLiteral("QM9-TWO"));
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(outcome->toolTip(), resText(1791));
    graphs::NewGraphWindow::instance()->parentWidget()->close();
    pump();
    chooseLanguage(0);   // English
}

// A logger that needs 15 s to gather its log shows its progress, rising, all that time and
// then answers: the program's own dump floor (10 s windows) waits for it, the wait is shown
// as it goes, and the download opens on the graph at the first try.
TEST_F(AppNetwork, ALoggerGatheringItsLogForFifteenSecondsIsDownloaded)
{
    const QString serial = QStringLiteral("QM9-SLOW");
    plugGatheringLogger(serial, 15000, 2.0);   // two days of readings a minute apart
    test::NetworkProgram p;
    QList<std::pair<qint32, qint64>> shown;
    QElapsedTimer t;
    t.start();
    QObject::connect(network::networkControl(), &netlogger::NetworkLoggerControl::UpgradeProgressBar,
                     [&](qint32, qint32, qint32 value) { shown << std::pair{value, t.elapsed()}; });
    downloadThroughThePopup(p, serial);
    const qint64 took = t.elapsed();
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_GE(took, 15000);
    const auto& ds = std::get<QM9000_Class>(Logger_Collection().item(1));
    EXPECT_EQ(ds.Serial_No, serial);
    EXPECT_NEAR(ds.Log_Params->Readings, 2881, 1);   // two days a minute apart, the clock running on
    // Shown all along: rising values through the gathering, no gap as long as a window.
    ASSERT_GE(shown.size(), 15);
    qint64 before = shown.first().second;
    for (const auto& [value, at] : std::as_const(shown)) {
        EXPECT_LT(at - before, 10000);
        before = at;
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.last().second - shown.first().second, 13000);
}

// A dump during which the local clock is put forward or back an hour (summer time in Berlin):
// the time taken that the device list shows runs on second by second from nought, neither an
// hour ahead nor held at nought.
TEST_F(AppNetwork, ADumpAcrossAChangeOfSummerTimeShowsTheTimeItTook)
{
    const QString serial = QStringLiteral("QM9-DST");
    plugGatheringLogger(serial, 4000, 1.0);
    const test::ZoneScope berlin("Europe/Berlin");
    const QString readings = Language_Text(QStringLiteral("USB_MAP_FORM"), QStringLiteral("DOWNLOAD_READINGS"));
    // 01:00 UTC: 02:00 becomes 03:00 in spring, 03:00 becomes 02:00 in autumn.
    for (const QDate change : {QDate(2027, 3, 28), QDate(2027, 10, 31)}) {
        SCOPED_TRACE(change.toString(Qt::ISODate).toStdString());
        const test::RunningClock clock(QDateTime(change, QTime(1, 0), QTimeZone::utc()).addSecs(-2).toLocalTime());
        test::NetworkProgram p;
        QStringList shown;
        const auto look = [&shown] {
            if (network::frmUSB_MAP* list = network::openDeviceList())
                shown << list->findChild<QLabel*>(QStringLiteral("lblDownload_info1"))->text();
        };
        QObject::connect(network::networkControl(), &netlogger::NetworkLoggerControl::UpgradeProgressBar, look);
        QObject::connect(network::networkControl(), &netlogger::NetworkLoggerControl::DumpWaiting, look);
        downloadThroughThePopup(p, serial);
        ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
        QSet<int> seconds;
        for (const QString& label : std::as_const(shown)) {
            if (!label.startsWith(readings))
                continue;
            const QTime taken = QTime::fromString(label.mid(readings.size() + 1, 8), QStringLiteral("HH:mm:ss"));
            ASSERT_TRUE(taken.isValid()) << label.toStdString();
            EXPECT_LT(taken.msecsSinceStartOfDay(), 60000) << label.toStdString();
            seconds << taken.msecsSinceStartOfDay() / 1000;
        }
        EXPECT_GE(seconds.size(), 2) << shown.join('|').toStdString();
        graphs::NewGraphWindow::instance()->parentWidget()->close();
        pump();
    }
}

// A logger whose dump reports progress in numbers beyond the event's 32 bits, climbing, and
// gathers longer than the dump may wait without progress: the device list shows the wait with
// the time running all along, and each try ends at the first window without progress that the
// window could be told (the program's own windows and deadline scaled down here).
TEST_F(AppNetwork, ADumpWhoseProgressClimbsBeyond32BitsShowsItsWaitAndEndsInTime)
{
    const QString serial = QStringLiteral("QM9-BIG");
    plugGatheringLogger(serial, 4000, 1.0, std::numeric_limits<qint64>::max() - 10000000);
    test::NetworkProgram p;
    auto* control = qobject_cast<netlogger::SocketNetworkLogger*>(network::networkControl());
    ASSERT_TRUE(control);
    constexpr int kWindowMs = 2200, kDeadlineMs = 8000;
    control->setTimeouts(1000, 10000, kDeadlineMs);
    control->setDumpProgressFloor(kWindowMs, 1024);
    QStringList shown;   // what the device list says at each moment of the wait
    int progressEvents = 0;
    QObject::connect(control, &netlogger::NetworkLoggerControl::UpgradeProgressBar,
                     [&](qint32, qint32, qint32 value) { progressEvents += value > 100 ? 1 : 0; });
    QObject::connect(control, &netlogger::NetworkLoggerControl::DumpWaiting, [&] {
        if (network::frmUSB_MAP* list = network::openDeviceList())
            shown << list->findChild<QLabel*>(QStringLiteral("lblDownload_info1"))->text();
    });
    QElapsedTimer t;
    t.start();
    downloadThroughThePopup(p, serial);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("FT Error = 19, (TIMEOUT)")))
        << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(p.window.statusPanel(4)->toolTip(), resText(1792).arg(QStringLiteral("FT Error = 19, (TIMEOUT)")));
    // Two tries, each ended by its window, long before the deadline.
    EXPECT_LT(t.elapsed(), 2 * kDeadlineMs);
    EXPECT_EQ(progressEvents, 0);
    // The time runs on in the label all through the waits, second by second.
    const QString readings = Language_Text(QStringLiteral("USB_MAP_FORM"), QStringLiteral("DOWNLOAD_READINGS"));
    ASSERT_GE(shown.size(), 10);
    QSet<int> seconds;
    for (const QString& label : std::as_const(shown)) {
        ASSERT_TRUE(label.startsWith(readings)) << label.toStdString();
        const QTime elapsed = QTime::fromString(label.mid(readings.size() + 1, 8), QStringLiteral("HH:mm:ss"));
        ASSERT_TRUE(elapsed.isValid()) << label.toStdString();
        seconds << elapsed.msecsSinceStartOfDay() / 1000;
    }
    EXPECT_GE(seconds.size(), 2) << shown.join('|').toStdString();
}

TEST_F(AppNetwork, FailedDownloadsTellTheStatusAndManifestTheText)
{
    test::NetworkProgram p;
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    ASSERT_TRUE(list);
    server.withBus([](test::SimulatedNetworkBus& bus) {
        bus.injectFault(QStringLiteral("QM9-1002"), QStringLiteral("Net_Dump_Log"), 19, -1);
    });
    list->list()->setCurrentItem(list->list()->topLevelItem(1));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Download")->trigger();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("FT Error = 19, (TIMEOUT)")));
    EXPECT_TRUE(list->isEnabled());

    list->list()->setCurrentItem(list->list()->topLevelItem(0));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Manifest")->trigger();
    EXPECT_EQ(prompts.messages().last().text, QStringLiteral("Vaccines, shelf 4"));

    // Configure reads the configuration only (no readings) and opens the dialog on it.
    p.popupItem("mnuQM9000_Config")->trigger();
    ASSERT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(std::get<QM9000_Class>(Logger_Collection().item(1)).Log_Params->Readings, 0);
    ASSERT_TRUE(network::openConfigDialog());
    // Leaving it without an issue asks first, then lets the data set go.
    prompts.answer(PromptResult::No);
    network::openConfigDialog()->close();
    ASSERT_TRUE(network::openConfigDialog());
    prompts.answer(PromptResult::Yes);
    network::openConfigDialog()->close();
    EXPECT_TRUE(waitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !network::openConfigDialog();
    }));
    EXPECT_TRUE(Logger_Collection().isEmpty());

    // The options' switch of the list reaches toolbar button 5.
    optionsHooks().setNetworkListEnabled(false);
    EXPECT_FALSE(p.window.commandAction(QStringLiteral("mnuQM9000_MAP"))->isEnabled());
}

// The configuration dialog of the never-issued logger QM9-1004, opened from the device list's
// popup as a user opens it.
network::frmNew_Config* configureFreshLogger(test::NetworkProgram& p)
{
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    if (!list)
        return nullptr;
    list->list()->setCurrentItem(list->list()->topLevelItem(3));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Config")->trigger();
    return network::openConfigDialog();
}

// Issue refuses channel alarm limits whose low lies above the high, naming the channel, before
// anything is asked or written; a custom log size the logger would not keep is shown replaced
// before the user confirms; the location box says it takes 12 characters in capitals.
TEST_F(AppNetwork, IssueShowsWhatItWouldRefuseOrReplaceBeforeAnythingIsWritten)
{
    Install_Language_Files();
    const QString serial = QStringLiteral("QM9-1004");
    test::SimNetLogger before;
    server.withBus([&](test::SimulatedNetworkBus& bus) { before = *bus.logger(serial); });
    test::NetworkProgram p;
    network::frmNew_Config* dialog = configureFreshLogger(p);
    ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
    auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("txtLocation"));
    EXPECT_EQ(location->maxLength(), 12);
    EXPECT_EQ(location->toolTip(), QStringLiteral("At most 12 characters. Letters are stored as capitals."));

    auto boxes = [dialog](const char* name) { return dialog->findChildren<QLineEdit*>(QLatin1String(name)); };
    dialog->findChildren<QCheckBox*>(QStringLiteral("chkAlarm")).at(0)->setChecked(true);
    boxes("txtAlarmLow").at(0)->setText(QStringLiteral("-20"));
    boxes("txtAlarmHigh").at(0)->setText(QStringLiteral("-30"));
    auto* issue = dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"));
    issue->click();
    ASSERT_EQ(prompts.messages().size(), 1) << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(prompts.messages().last().text.startsWith(
        QStringLiteral("Channel 1: the low alarm limit (-20) is above the high alarm limit (-30).")))
        << prompts.messages().last().text.toStdString();
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmNew_Config")));

    // A custom size below 100 is set back to the per-channel size, in the box, before any question.
    boxes("txtAlarmHigh").at(0)->setText(QStringLiteral("-10"));
    dialog->findChild<QRadioButton*>(QStringLiteral("optLogSize_1"))->click();
    auto* custom = dialog->findChild<QLineEdit*>(QStringLiteral("txtLogSizeCustom"));
    const QString perChannel = custom->text();   // the per-channel size the dialog opened with
    custom->setText(QStringLiteral("50"));
    issue->click();
    ASSERT_EQ(prompts.messages().size(), 2) << prompts.messageTexts().join('|').toStdString();
    const QString setBack = QStringLiteral("A custom log size must be at least 100 readings: it was set back to %1.");
    EXPECT_EQ(prompts.messages().last().text, setBack.arg(perChannel));
    EXPECT_EQ(custom->text(), perChannel);
    EXPECT_GE(perChannel.toInt(), 600);
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        const test::SimNetLogger* l = bus.logger(serial);
        EXPECT_EQ(l->state, before.state);
        EXPECT_EQ(l->channels, before.channels);
        EXPECT_EQ(l->setup, before.setup);
    });

    // Confirmed now: the logger takes what the dialog shows.
    custom->setText(QStringLiteral("250"));
    issue->click();
    EXPECT_EQ(custom->text(), QStringLiteral("600")) << prompts.messageTexts().join('|').toStdString();
    prompts.answer(PromptResult::Yes);   // issue now
    prompts.answer(PromptResult::No);    // no owner name
    issue->click();
    ASSERT_TRUE(waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); }))
        << prompts.messageTexts().join('|').toStdString();
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        const test::SimNetLogger* l = bus.logger(serial);
        const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
        EXPECT_FLOAT_EQ(l->channels.alarm.at(ch1).low, -20.0f);
        EXPECT_FLOAT_EQ(l->channels.alarm.at(ch1).high, -10.0f);
        EXPECT_EQ(l->setup.logSize, 600);
    });
}

// The configuration dialog in each interface language: its dates in the language's short form
// with the year in full, its times in 24 hours, a calibration date of 0 shown as not set and
// not marked overdue, and alarm limits typed with the language's decimal character reaching
// the logger as typed.
TEST_F(AppNetwork, ConfigurationDialogWritesAndReadsInEachLanguage)
{
    Install_Language_Files();
    appConfig().Cal_Interval = 12;
    const QString serial = QStringLiteral("QM9-1004");
    server.withBus([&](test::SimulatedNetworkBus& bus) { bus.logger(serial)->calibration.calibrationDate = 0; });
    struct Case {
        int language;
        const char* datePicture;   // the language's short date, the year in full
        QChar decimal;
    };
    const Case cases[] = {
        {kLanguageEnglish, "d MMM yyyy", u'.'},
        {kLanguageDutch, "dd-MM-yyyy", u','},
        {kLanguageFrench, "dd/MM/yyyy", u','},
        {kLanguageGerman, "dd.MM.yyyy", u','},
        {kLanguagePortuguese, "dd/MM/yyyy", u','},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureFreshLogger(p);
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        // The start lies on the day the dialog opened or a day after it (a run may cross midnight).
        const QDate opened = QDate::currentDate();
        auto* startLabel = dialog->findChild<QLabel*>(QStringLiteral("lblStartTime"));
        ASSERT_TRUE(waitFor([startLabel] { return !startLabel->text().isEmpty(); }));   // the dialog's first tick
        const QString start = startLabel->text();
        QStringList days;
        for (QDate d = opened; d <= QDate::currentDate().addDays(1); d = d.addDays(1))
            days << QLocale().toString(d, QString::fromLatin1(c.datePicture));
        EXPECT_TRUE(std::any_of(days.cbegin(), days.cend(), [&](const QString& day) { return start.startsWith(day); }))
            << start.toStdString() << " / " << days.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(start.contains(QLatin1String("AM")) || start.contains(QLatin1String("PM"))) << start.toStdString();
        auto* calibrated = dialog->findChild<QLabel*>(QStringLiteral("lblCalDate"));
        EXPECT_EQ(calibrated->text(), resText(212));
        EXPECT_FALSE(calibrated->styleSheet().contains(QLatin1String("red")));

        auto boxes = [dialog](const char* name) { return dialog->findChildren<QLineEdit*>(QLatin1String(name)); };
        dialog->findChildren<QCheckBox*>(QStringLiteral("chkAlarm")).at(0)->setChecked(true);
        boxes("txtAlarmLow").at(0)->setText(QStringLiteral("-20") + c.decimal + u'5');
        boxes("txtAlarmHigh").at(0)->setText(QStringLiteral("30") + c.decimal + QStringLiteral("25"));
        prompts.answer(PromptResult::Yes);   // issue now
        if (first)
            prompts.answer(PromptResult::No);   // no owner name
        first = false;
        dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
        ASSERT_TRUE(waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); }))
            << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(prompts.unansweredCount(), 0);
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            const test::SimNetLogger* l = bus.logger(serial);
            const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
            EXPECT_FLOAT_EQ(l->channels.alarm.at(ch1).low, -20.5f);
            EXPECT_FLOAT_EQ(l->channels.alarm.at(ch1).high, 30.25f);
        });
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

// Configure from the device list's popup for the logger of that serial number: its dialog.
network::frmNew_Config* configureLogger(test::NetworkProgram& p, const QString& serial)
{
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    if (!list)
        return nullptr;
    for (int i = 0; i < list->rows().size(); ++i)
        if (list->rows().at(i).serial == serial)
            list->list()->setCurrentItem(list->list()->topLevelItem(i));
    list->Device_Item_Action(2, false);
    p.popupItem("mnuQM9000_Config")->trigger();
    return network::openConfigDialog();
}

// Issue pressed in the open dialog and confirmed (with no owner name on a first issue): true
// once the dialog has closed.
bool issueConfirmed(network::frmNew_Config* dialog, test::ScriptedPrompts& prompts, bool firstIssue)
{
    prompts.answer(PromptResult::Yes);   // issue now
    if (firstIssue)
        prompts.answer(PromptResult::No);   // no owner name
    dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
    return waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); });
}

void expectOnTheDesktopItWasRunOn()
{
    if (const QString desktop = qEnvironmentVariable("KALVIX_TEST_DESKTOP"); !desktop.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), desktop.section(u'.', 0, 0));
    }
}

// An alarm level typed in degrees F (32.5 F, 0.2777778 C in the logger) and shown later in
// degrees C reads "0,28" in its box, whole: the digits a level box is made for, never the
// single's "0,2777778" that the box cut to "2777778". Issued again unchanged, the logger keeps
// the very level it held.
TEST_F(AppNetwork, ALevelTypedInFahrenheitShowsWholeInCelsiusAndGoesBackUnchanged)
{
    expectOnTheDesktopItWasRunOn();
    Install_Language_Files();
    test::useLanguage(kLanguageDutch);
    const QString serial = QStringLiteral("QM9-1004");
    const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
    const float held = float(fahrenheitToCelsius(32.5));
    {
        appConfig().Temperature_Scale = kScaleFahrenheit;
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureLogger(p, serial);
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        dialog->findChildren<QCheckBox*>(QStringLiteral("chkAlarm")).at(0)->setChecked(true);
        dialog->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0)->setText(QStringLiteral("32,5"));
        ASSERT_TRUE(issueConfirmed(dialog, prompts, true)) << prompts.messageTexts().join('|').toStdString();
        server.withBus([&](test::SimulatedNetworkBus& bus) { EXPECT_EQ(bus.logger(serial)->channels.alarm.at(ch1).high, held); });
    }
    appConfig().Temperature_Scale = kScaleCelsius;
    {
        test::NetworkProgram p;
        network::frmNew_Config* dialog = configureLogger(p, serial);
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        QLineEdit* box = dialog->findChildren<QLineEdit*>(QStringLiteral("txtAlarmHigh")).at(0);
        EXPECT_EQ(box->text(), QStringLiteral("0,28"));
        // The whole figure fits the box, and so does every other level the page shows.
        for (QLineEdit* level : dialog->findChildren<QLineEdit*>()) {
            if (level->objectName().startsWith(QLatin1String("txtAlarm")) || level->objectName().startsWith(QLatin1String("txtTrigger"))) {
                EXPECT_LE(level->fontMetrics().horizontalAdvance(level->text()) + 10, level->width())
                    << level->objectName().toStdString() << " " << level->text().toStdString();
            }
        }
        ASSERT_TRUE(issueConfirmed(dialog, prompts, false)) << prompts.messageTexts().join('|').toStdString();
        server.withBus([&](test::SimulatedNetworkBus& bus) { EXPECT_EQ(bus.logger(serial)->channels.alarm.at(ch1).high, held); });
    }
    EXPECT_EQ(prompts.unansweredCount(), 0);
    test::useLanguage(kLanguageEnglish);
}

// A level past what a single holds in degrees F (a garbled or hostile set-up: 2e38 C is 3.6e38 F)
// is shown whole, with no box of a fault, and issued back unchanged, never as -40. A level typed
// in degrees F that falls on the held level's single in degrees F (68.198 F over 20.109999 C,
// shown "68,2") is the level typed: 20.11 C.
TEST_F(AppNetwork, LevelsBeyondASingleGoBackUnchangedAndATypedLevelIsTheUsers)
{
    expectOnTheDesktopItWasRunOn();
    Install_Language_Files();
    test::useLanguage(kLanguageDutch);
    const QString serial = QStringLiteral("QM9-1003");
    const size_t ch1 = size_t(netlogger::NetworkChannelRecord::slot(1));
    const size_t ch3 = size_t(netlogger::NetworkChannelRecord::slot(3));
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        netlogger::NetworkChannelRecord& c = bus.logger(serial)->channels;
        c.alarmEnabled.at(ch1) = c.alarmEnabled.at(ch3) = true;
        c.alarm.at(ch1) = {2e38f, -3e38f};
        c.alarm.at(ch3) = {20.109999f, 5.0f};
    });
    appConfig().Temperature_Scale = kScaleFahrenheit;
    test::NetworkProgram p;
    network::frmNew_Config* dialog = configureLogger(p, serial);
    ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(prompts.messageTexts().filter(Runtime_Fault_Message(RuntimeFault::Overflow)).isEmpty());
    const auto box = [dialog](const char* name, int channel) {
        return dialog->findChildren<QLineEdit*>(QLatin1String(name)).at(channel - 1);
    };
    EXPECT_EQ(box("txtAlarmHigh", 1)->text(), QStringLiteral("360000000000000000000000000000000000000"));
    EXPECT_EQ(box("txtAlarmLow", 1)->text(), QStringLiteral("-540000000000000000000000000000000000000"));
    EXPECT_EQ(box("txtAlarmHigh", 3)->text(), QStringLiteral("68,2"));
    box("txtAlarmHigh", 3)->setText(QStringLiteral("68,198"));
    ASSERT_TRUE(issueConfirmed(dialog, prompts, false)) << prompts.messageTexts().join('|').toStdString();
    server.withBus([&](test::SimulatedNetworkBus& bus) {
        const netlogger::NetworkChannelRecord& c = bus.logger(serial)->channels;
        EXPECT_EQ(c.alarm.at(ch1).high, 2e38f);
        EXPECT_EQ(c.alarm.at(ch1).low, -3e38f);
        EXPECT_EQ(c.alarm.at(ch3).high, float(fahrenheitToCelsius(68.198)));
        EXPECT_NE(c.alarm.at(ch3).high, 20.109999f);
        EXPECT_EQ(c.alarm.at(ch3).low, 5.0f);
    });
    EXPECT_TRUE(prompts.messageTexts().filter(Runtime_Fault_Message(RuntimeFault::Overflow)).isEmpty());
    EXPECT_EQ(prompts.unansweredCount(), 0);
    test::useLanguage(kLanguageEnglish);
}

// A logger that averages its samples and stores every sixth (the simulated QM9-1003: a sample
// every 10 s, a reading a minute) shows so in Configure: its log type, the store rate of the
// minute its readings lie apart, its sample rate; issued unchanged, it keeps its whole set-up.
TEST_F(AppNetwork, ConfigureShowsHowOftenTheLoggerStoresAndAnUnchangedIssueKeepsIt)
{
    expectOnTheDesktopItWasRunOn();
    Install_Language_Files();
    test::useLanguage(kLanguageFrench);
    const QString serial = QStringLiteral("QM9-1003");
    netlogger::NetworkLogSetupRecord before;
    server.withBus([&](test::SimulatedNetworkBus& bus) { before = bus.logger(serial)->setup; });
    test::NetworkProgram p;
    network::frmNew_Config* dialog = configureLogger(p, serial);
    ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
    const auto list = [dialog](const char* name) { return dialog->findChild<QComboBox*>(QLatin1String(name)); };
    const auto words = [](const char* section, const char* key) { return Language_Text(QLatin1String(section), QLatin1String(key)); };
    EXPECT_EQ(list("cboLogType")->currentText(), words("QM9000_ISSUE_FORM", "DataTypeAverage"));
    EXPECT_TRUE(list("cboStoreRate")->isEnabled());
    EXPECT_EQ(list("cboStoreRate")->currentText(), QStringLiteral("1 ") + words("TIME", "Min"));
    EXPECT_EQ(network::rateSeconds(list("cboStoreRate")->currentData().toString()), 60);
    EXPECT_EQ(list("cboSampleRate")->currentText(), QStringLiteral("10 ") + words("TIME", "Secs"));
    // The download the dialog was filled from puts its readings as far apart as the store rate says.
    const auto* ds = std::get_if<QM9000_Class>(&Logger_Collection().item(1));
    ASSERT_TRUE(ds && ds->Log_Params);
    EXPECT_EQ(ds->Log_Params->Sample_Rate * ds->Log_Params->StoreMultiplier, 60);
    ASSERT_TRUE(issueConfirmed(dialog, prompts, false)) << prompts.messageTexts().join('|').toStdString();
    server.withBus([&](test::SimulatedNetworkBus& bus) { EXPECT_EQ(bus.logger(serial)->setup, before); });
    EXPECT_EQ(prompts.unansweredCount(), 0);
    test::useLanguage(kLanguageEnglish);
}

// Configure a never-issued logger from the popup, issue it, then after a restart configure
// it again: the logger takes the new settings with the pass-code kept at its first issue.
TEST_F(AppNetwork, ConfigureIssueRestartAndReconfigure)
{
    appConfig().Pass_Code = 4242;
    const QString serial = QStringLiteral("QM9-1004");
    auto configure = [&](test::NetworkProgram& p, const QString& location, int sampleIndex) {
        Do_Main_Action(5);
        network::frmUSB_MAP* list = network::openDeviceList();
        EXPECT_TRUE(list);
        if (!list)
            return;
        list->list()->setCurrentItem(list->list()->topLevelItem(3));
        list->Device_Item_Action(2, false);
        p.popupItem("mnuQM9000_Config")->trigger();
        network::frmNew_Config* dialog = network::openConfigDialog();
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        EXPECT_TRUE(dialog->windowTitle().contains(QStringLiteral("       [")));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblSerialNo"))->text(), serial);
        auto* location_ = dialog->findChild<QLineEdit*>(QStringLiteral("txtLocation"));
        location_->setText(location);
        auto* sample = dialog->findChild<QComboBox*>(QStringLiteral("cboSampleRate"));
        sample->setCurrentIndex(sampleIndex);
        emit sample->activated(sampleIndex);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdIssue_0"))->click();
    };

    {
        test::NetworkProgram p;
        prompts.answer(PromptResult::Yes);   // issue now
        prompts.answer(PromptResult::No);    // no owner name
        configure(p, QStringLiteral("DOCK 3"), 14);
        EXPECT_EQ(prompts.messages().last().text, Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("LoggerIssued")))
            << prompts.messageTexts().join('|').toStdString();
        ASSERT_TRUE(waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); }));
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            const test::SimNetLogger* l = bus.logger(serial);
            EXPECT_EQ(l->state, netlogger::kStateLogging);
            EXPECT_EQ(l->setup.location, QStringLiteral("DOCK 3"));
            EXPECT_EQ(l->setup.sampleSeconds, 60);
            EXPECT_EQ(l->passCode, 4242);
        });
    }
    // The options' pass-code changes later: the logger keeps the one it was issued with.
    appConfig().Pass_Code = 1111;
    {
        test::NetworkProgram p;
        prompts.answer(PromptResult::Yes);
        configure(p, QStringLiteral("DOCK 4"), 20);
        ASSERT_TRUE(waitFor([] { return !Is_Form_Loaded(QStringLiteral("frmNew_Config")); }))
            << prompts.messageTexts().join('|').toStdString();
        server.withBus([&](test::SimulatedNetworkBus& bus) {
            const test::SimNetLogger* l = bus.logger(serial);
            EXPECT_EQ(l->state, netlogger::kStateLogging);
            EXPECT_EQ(l->setup.location, QStringLiteral("DOCK 4"));
            EXPECT_EQ(l->setup.sampleSeconds, network::rateSeconds(network::sampleRateItems(true, network::languageTimeWords(), QString())[20]));
            EXPECT_EQ(l->passCode, 4242);
        });
    }
    EXPECT_EQ(prompts.unansweredCount(), 0);
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

// A bus that lists more loggers than any bus holds: the list shows the first ones and says
// why the others are missing.
TEST_F(AppNetwork, ABusListingTooManyLoggersIsCutWithAMessage)
{
    server.withBus([](test::SimulatedNetworkBus& bus) {
        for (int i = 0; i < netlogger::kMaxBusLoggers; ++i)
            bus.plug(test::makeSimLogger(QStringLiteral("QM9-X%1").arg(i, 5, 10, QLatin1Char('0'))));
    });
    test::NetworkProgram p;
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows().size(), netlogger::kMaxBusLoggers);
    EXPECT_TRUE(prompts.messageTexts().contains(network::busListCutMessage())) << prompts.messageTexts().join('|').toStdString();
}

TEST_F(AppNetwork, OtherReaderFamiliesHaveNoDeviceList)
{
    test::NetworkProgram p;
    appConfig().Reader_Family = int(ReaderFamily::OneWire);
    p.window.commandAction(QStringLiteral("mnuQM9000_MAP"))->setEnabled(true);
    p.window.commandAction(QStringLiteral("mnuQM9000_MAP"))->trigger();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmUSB_MAP")));
    EXPECT_FALSE(p.window.commandAction(QStringLiteral("mnuQM9000_MAP"))->isEnabled());
    // The user is told why nothing opened, and what to choose instead.
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages().first().text.contains(QStringLiteral("Options > Device")));
}

} // namespace
} // namespace kalvix
