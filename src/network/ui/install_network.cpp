#include "network/ui/install_network.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/graph_loading_notice.h"
#include "network/netlogger/debug_setting.h"
#include "network/netlogger/device_list.h"
#include "network/netlogger/download_progress.h"
#include "network/netlogger/network_download.h"
#include "network/ui/device_list_window.h"
#include "network/ui/realtime_window.h"
#include "platform/clock.h"
#include "platform/netlogger/socket_network_logger.h"
#include "platform/prompt.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/options/options_hooks.h"
#include "shell/options/system_info.h"
#include "shell/security/software_password.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/ui/password/software_password_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace kalvix::network {

namespace {

MainWindow* g_window = nullptr;

QMenu* networkPopup() { return g_window ? g_window->findChild<QMenu*>(QStringLiteral("mnuPopQM9000")) : nullptr; }

// The serial a popup item carries: its data (set when the popup opened), else the text after
// the first colon of its caption.
QString itemSerial(const char* item)
{
    QMenu* popup = networkPopup();
    QAction* a = popup ? popup->findChild<QAction*>(QLatin1String(item)) : nullptr;
    if (!a)
        return QString();
    const QString data = a->data().toString();
    return data.isEmpty() ? serialFromCaption(a->text()) : data;
}

// The progress last shown, and the dump it belongs to (its start; 0 for the configuration).
struct ShownProgress {
    qint32 maximum = 0, minimum = 0, value = 0;
    double dumpStart = 0;
};
ShownProgress g_shown;

// While a download runs, the windows repaint and timers run, but no user input is taken: a
// click or key would start a command inside the download (input waits until it has ended).
void pumpWithoutUserInput() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The main window's handler of the control's progress event (and of the download's own
// progress, 100, 0, value).
// The loading window opens with the first event of a download and follows it to the end.
void upgradeProgressBar(qint32 maximum, qint32 minimum, qint32 value)
{
    g_shown = {maximum, minimum, value, Download_Start_Seconds()};
    graphs::openGraphLoadingWindow();
    const DownloadProgressView v =
        downloadProgressView(maximum, minimum, value, Download_Start_Seconds(),
                             dumpClockSeconds(), mapText);
    if (frmUSB_MAP* list = openDeviceList()) {
        list->showProgress(maximum, minimum, value, v.label);
        if (v.repaint) {
            list->repaint();
            pumpWithoutUserInput();
        }
    }
    if (QWidget* loading = graphs::graphLoadingWindow()) {
        graphs::showGraphLoadingProgress(maximum, minimum, value, v.label);
        if (v.repaint) {
            loading->repaint();
            pumpWithoutUserInput();
        }
    }
}

// The control's wait between a dump's progress events: the time shown runs on, with the bar
// where the dump's last event left it (empty before its first), and the windows repaint.
void showDumpWait()
{
    const double dumpStart = Download_Start_Seconds();
    if (dumpStart == 0)
        return;
    const ShownProgress p = g_shown.dumpStart == dumpStart ? g_shown : ShownProgress{};
    const DownloadProgressView v = downloadProgressView(p.maximum, p.minimum, p.value, dumpStart,
                                                        dumpClockSeconds(), mapText);
    if (frmUSB_MAP* list = openDeviceList()) {
        list->showProgress(p.maximum, p.minimum, p.value, v.label);
        list->repaint();
    }
    if (QWidget* loading = graphs::graphLoadingWindow()) {
        graphs::showGraphLoadingProgress(p.maximum, p.minimum, p.value, v.label);
        loading->repaint();
    }
    // Only what the windows need to show themselves: no command may start inside the dump.
    pumpWithoutUserInput();
}

void showDeviceList(MainWindow& window, NetworkLoggerControl& control)
{
    if (appConfig().Reader_Family != int(ReaderFamily::Network)) {
        window.applyCommand(CommandSetting{QStringLiteral("mnuQM9000_MAP"), false, std::nullopt});
        // The button stays where it is; the user learns why it opened nothing.
        MessageRequest r;
        r.title = kAppTitle;
        r.text = Language_Text_Or("MESSAGES", "NETWORK_READER_ONLY",
                                  "The network loggers are reached through the QM9xxx reader.")
                 + QStringLiteral("\n\n")
                 + Language_Text_Or("MESSAGES", "NETWORK_READER_CHOOSE",
                                    "Choose QM9xxx in Options > Device, then open the network list again.");
        r.icon = PromptIcon::Information;
        prompts().message(r);
        return;
    }
    if (frmUSB_MAP* open = openDeviceList())
        open->close();
    auto* list = new frmUSB_MAP(control, networkPopup());
    window.addChildWindow(list);
    Centre_Child_Form(list, &window);
    list->Get_Map();
}

} // namespace

NetworkWindowSeams& networkWindowSeams()
{
    static NetworkWindowSeams seams;
    return seams;
}

void downloadCommand(const QString& serial)
{
    frmUSB_MAP* list = openDeviceList();
    if (list)
        list->setEnabled(false);
    qint32 status = kStatusOk;
    NetworkDownloadEnd end;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Device_Status() = kStatusOk;
        end = {};
        status = Download_Network_Logger(serial, true, &end);
        Device_Status() = status;
        // A refusal (told already) is what the logger holds: another try reads the same.
        if (status == kStatusOk || end.refused)
            break;
    }
    list = openDeviceList();
    if (status == kStatusOk) {
        if (list)
            list->hideWithFrame();
        const auto* ds = Logger_Collection().isEmpty() ? nullptr : std::get_if<QM9000_Class>(&Logger_Collection().item(1));
        if (ds && ds->Low_Battery)
            prompts().message({QString(), Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("LOW_BATTERY_WARNING")),
                               PromptButtons::Ok, PromptIcon::Information});
        const auto& show = records::openRecordSeams().showMultiChannelGraph;
        const bool shown = show && show();
        if (!shown) {
            graphs::closeGraphLoadingWindow();
            appConfig().Data_From_File = true;
            Logger_Collection().clear();
            Reset_Trace_Data();
            if (!show) {
                prompts().message({QString(), Not_Available_Text(), PromptButtons::Ok, PromptIcon::Information});
                end.outcome = ReadOutcome::failed([] { return Not_Available_Text(); });
            }
        }
        if (g_window)
            g_window->showReadOutcome(end.outcome);
        if (list)
            list->startUnloadTimer();
        return;
    }
    if (!end.refused)
        prompts().message({networkDownloadTitle(), networkStatusText(status), PromptButtons::Ok, PromptIcon::None});
    if (g_window)
        g_window->showReadOutcome(end.outcome);
    appClock().sleepMs(10);
    QApplication::processEvents();
    appClock().sleepMs(10);
    graphs::closeGraphLoadingWindow();
    if (list) {
        list->setEnabled(true);
        list->resetProgress();
    }
}

void manifestCommand(const QString& serial)
{
    if (!openDeviceList())
        return;
    NetworkLoggerControl* control = networkControl();
    QString text;
    Device_Status() = control ? control->Net_Read_User_Manifest(serial, text) : kStatusDeviceNotFound;
    // As every window shows a logger's texts: erased memory is no manifest.
    text = fieldLines(text);
    const QString title = Language_Text(QStringLiteral("GRAPH_TREE"), QStringLiteral("USER_MANIFEST"))
                          + QLatin1Char(' ') + serial;
    if (Device_Status() != kStatusOk)
        prompts().message({title,
                           Language_Text_Or("USB_MAP_FORM", "MANIFEST_ERROR", "Error reading manifest.") + QStringLiteral("\r\n\r\n")
                               + Language_Text_Or("USB_MAP_FORM", "FT_ERROR", "FT Error") + QStringLiteral(": ")
                               + QString::number(Device_Status()),
                           PromptButtons::Ok, PromptIcon::Exclamation});
    else
        prompts().message({title, text.isEmpty() ? resTextOr(212, "Not Set") : text, PromptButtons::Ok,
                           PromptIcon::Information});
}

namespace {

void configureCommand(MainWindow& window, const QString& serial)
{
    if (Read_Security_Level() != 1) {
        appConfig().Password_Accepted = false;
        frmSoftware_Password password(1, &window);
        password.exec();
        if (!appConfig().Password_Accepted) {
            prompts().message({QString(), resTextOr(183, "Operation Cancelled."), PromptButtons::Ok,
                               PromptIcon::Information});
            return;
        }
    }
    Device_Status() = Download_Network_Logger(serial, false);
    // Only the configuration was read: no graph follows to close the loading window.
    graphs::closeGraphLoadingWindow();
    frmUSB_MAP* list = openDeviceList();
    if (Device_Status() != kStatusOk) {
        prompts().message({QString(),
                           Language_Text_Or("USB_MAP_FORM", "FT_ERROR", "FT Error") + QStringLiteral(" = ")
                               + QString::number(Device_Status()),
                           PromptButtons::Ok,
                           PromptIcon::None});
        if (list)
            list->setEnabled(true);
        return;
    }
    const auto* ds = std::get_if<QM9000_Class>(&Logger_Collection().item(1));
    const QString caption = (ds ? ds->TypeString : QString()) + QStringLiteral("       [")
                            + Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("SOFTWARE_VERSION"))
                            + QLatin1Char(' ') + (ds ? ds->SoftwareVersion : QString()) + QLatin1Char(']');
    const auto& show = networkWindowSeams().showConfiguration;
    if (!show || !show(caption)) {
        prompts().message({QString(), Not_Available_Text(), PromptButtons::Ok, PromptIcon::Information});
        if (list)
            list->setEnabled(true);
    }
}

void realtimeCommand(MainWindow& window, NetworkLoggerControl& control)
{
    const QPointer<frmUSB_MAP> list = openDeviceList();
    const QString serial = list ? list->RealTimeSerial : QString();
    {
        frmRealTime view(control, serial, &window);
        view.exec();
    }
    // However the view went (its Close, No to the retry question), the user comes back to the
    // list: a modal window closing leaves the activation to the window manager, which may
    // give it to no window at all or have minimised the main window with the view. The
    // commands are the list's own (locked while it is open), whatever was set meanwhile.
    if (list) {
        list->showInFront();
        Set_Main_Commands(QStringLiteral("frmUSB_MAP"), false, true);
    }
}

} // namespace

MenuCommandList installNetworkLoggers(MainWindow& window, NetworkLoggerControl& control)
{
    g_window = &window;
    setNetworkControl(&control);
    control.setSetting(startupSetting());
    QObject::connect(&control, &NetworkLoggerControl::UpgradeProgressBar, &window, &upgradeProgressBar);
    QObject::connect(&control, &NetworkLoggerControl::DumpWaiting, &window, &showDumpWait);
    QObject::connect(&control, &NetworkLoggerControl::ListNotify, &window, [] {
        if (frmUSB_MAP* list = openDeviceList())
            list->Get_Map();
    });

    NetworkDownloadHooks& d = networkDownloadHooks();
    d.deviceListOpen = [] { return openDeviceList() != nullptr; };
    d.setDeviceListEnabled = [](bool on) {
        if (frmUSB_MAP* list = openDeviceList())
            list->setEnabled(on);
    };
    d.progress = [](qint32 percent) { upgradeProgressBar(100, 0, percent); };
    d.pumpEvents = [] {
        pumpWithoutUserInput();
        appClock().sleepMs(10);
    };
    d.log = [](const QString& line) { Write_Log(line); };
    d.showProcessingText = [] {
        if (frmUSB_MAP* list = openDeviceList())
            list->findChild<QLabel*>(QStringLiteral("lblDownload_info1"))->setText(mapText(QStringLiteral("DOWNLOAD_PROCESSING")));
        graphs::setGraphLoadingText(mapText(QStringLiteral("DOWNLOAD_PROCESSING")));
    };

    ShellHooks& h = shellHooks();
    h.showNetworkDeviceList = [&window, &control] { showDeviceList(window, control); };
    h.networkDebugOn = [&control] {
        const bool on = Read_Debug_Setting();
        if (auto* socket = qobject_cast<SocketNetworkLogger*>(&control); socket && on)
            socket->setDebugSink([](const QString& line) { Write_Log(QStringLiteral("QM9000: ") + line); });
        return on;
    };
    h.releaseNetworkDevices = [] {
        if (frmUSB_MAP* list = openDeviceList())
            list->close();
    };

    DeviceVersionSources& v = deviceVersionSources();
    v.networkCompany = [&control] { return control.Net_Company_Text(); };
    v.networkControl = [&control] { return control.Net_Control_Version(); };
    v.ftdiLibrary = [&control] { return control.Net_Library_Version(); };
    v.networkDriver = [&control] { return control.Net_Driver_Version(); };

    optionsHooks().setNetworkListEnabled = [&window](bool enabled) {
        window.applyCommand(CommandSetting{Toolbar_Button_Control(5), enabled, std::nullopt});
        window.applyCommand(CommandSetting{QStringLiteral("mnuQM9000_MAP"), enabled, std::nullopt});
    };

    return {
        {QStringLiteral("mnuQM9000_Download"), [] { downloadCommand(itemSerial("mnuQM9000_Download")); }},
        {QStringLiteral("mnuQM9000_Config"), [&window] { configureCommand(window, itemSerial("mnuQM9000_Config")); }},
        {QStringLiteral("mnuQM9000_RealTime"), [&window, &control] { realtimeCommand(window, control); }},
        {QStringLiteral("mnuQM9000_Manifest"), [] { manifestCommand(itemSerial("mnuQM9000_Download")); }},
    };
}

} // namespace kalvix::network
