#include "app/connect_subsystems.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/records/open_records.h"
#include "datafiles/save_file.h"
#include "datafiles/storable_readings.h"
#include "datafiles/ui/install_open_record.h"
#include "datafiles/ui/save_wait_notice.h"
#include "graphs/ui/comment_dialogs.h"
#include "graphs/ui/new_graph_window.h"
#include "graphs/ui/overlay_graph_window.h"
#include "network/ui/config_window.h"
#include "network/ui/install_network.h"
#include "output/overlay_pdf_report.h"
#include "output/ui/email_window.h"
#include "output/ui/graph_report_command.h"
#include "output/ui/print_preview_window.h"
#include "output/ui/readings_table_print_command.h"
#include "output/ui/rma_request_window.h"
#include "platform/clock.h"
#include "platform/netlogger/socket_network_logger.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/prompt.h"
#include "platform/system_error_text.h"
#include "platform/ui/chart/plot_widget.h"
#include "graphs/exports/chart_export.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/ui/exports/export_commands.h"
#include "graphs/ui/exports/new_graph_exports.h"
#include "reportgraph/ui/report_graph_commands.h"
#include "reportgraph/ui/report_graph_window.h"
#include "serial/decode/log_decoders.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/download_buffer.h"
#include "shell/helpers/logger_names.h"
#include "shell/menu_commands.h"
#include "shell/strings.h"
#include "shell/system_error_words.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/options/options_hooks.h"
#include "shell/options/system_info.h"
#include "shell/platform_routines.h"
#include "shell/qt_translations.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/ui/options/options_window.h"
#include "tagloggers/button/button_read.h"
#include "tagloggers/button/button_seams.h"
#include "tagloggers/history/device_history.h"
#include "tagloggers/ui/button/install_button.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/ui/mk3/install_mk3.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QThread>
#include <QPainter>
#include <QPointer>

#include <functional>

namespace kalvix {

namespace {

// Closes a window the way its own Close does; true when it is gone (or was never open).
bool closeForm(const QString& name)
{
    QWidget* form = Find_Loaded_Form(name);
    if (!form)
        return true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub->close();
    return form->close();
}

// What the read dialog locks while it is open: everything that could start another read,
// issue, file operation or options change.
void lockCommandsForRead(CommandHost& host)
{
    for (int i = 1; i <= 8; ++i)
        host.applyCommand(CommandSetting{Toolbar_Button_Control(i), false, std::nullopt});
    for (const char* item : {"mnuOpen_Tag_File", "mnuSave_Graph_File", "mnu_Export_File", "mnuRead_Tag",
                             "mnuIssue_Tag", "mnuQM9000_MAP", "mnuPrint_Graph", "mnuPrint_Whole_Table",
                             "mnuPop_Print_Selected_Table", "mnuUnZoom_Graph", "mnuPOP_UNZOOM", "mnuConfig",
                             "mnuClose_Tag_Graph"})
        host.applyCommand(CommandSetting{QLatin1String(item), false, std::nullopt});
}

// Start-up: nothing of a logger read in an earlier session is taken for this one.
void clearTagSetup(serial::TagLink& link)
{
    TagSetup& t = TAG_SETUP;
    t.HS_Validation = false;
    t.Record_Checksum_Bad = false;
    t.WatchDog_Flag = false;
    t.Error_Flag = false;
    t.Signed_Issuer = QString(TagSetup::kSignatureLength, QLatin1Char(' '));
    t.Signed_Reader = QString(TagSetup::kSignatureLength, QLatin1Char(' '));
    Clear_Logger_Record(&link.tagDataBuffer());
}

// The read command for a 1-Wire reader: the button on the adapter downloaded, its outcome
// shown (a box, or the download on the multi-channel graph) and kept in the transaction the
// read window reports from. A button that logs and simply holds too few readings yet (waiting
// for its delayed start or its next reading) is told as waiting, with when, and is no failure.
ReadOutcome readButtonLogger(serial::TagLink& link)
{
    onewire::OneWireLogger& logger = onewire::programLogger();
    logger.setProgressHandler(&button::showDownloadProgress);
    QString error = button::readButtonForReadWindow(logger);
    logger.setProgressHandler({});
    const auto* dataSet = Logger_Collection().isEmpty() ? nullptr : std::get_if<iButton_Class>(&Logger_Collection().item(1));
    const double rate = dataSet && dataSet->Log_Params ? dataSet->Log_Params->Sample_Rate : 0;
    const double now = oledate::fromDateTime(appClock().now());
    button::ButtonReadOutcome outcome;
    if (!error.isEmpty()) {
        const onewire::MissionState mission = logger.missionState();
        if (button::buttonAwaitsReadings(error, mission))
            outcome = button::buttonAwaitingOutcome(mission, rate, now);
        else
            outcome = button::buttonReadFailure(error, button::Read_OneWire_Error_File());
    } else if (dataSet) {
        const onewire::MissionState mission = logger.missionState();
        const qint32 readings = dataSet->Log_Params ? dataSet->Log_Params->Readings : 0;
        // A button (QM21T) that took no reading yet because its delayed start lies ahead is told
        // when it starts, as every other family's.
        if (!enoughReadingsToKeep(readings) && mission.running && !mission.loggingDisabled && mission.startTime > now)
            outcome = button::buttonAwaitingOutcome(mission, rate, now);
        else
            outcome = button::buttonReadSuccess(*dataSet, mission.loggingDisabled);
    }
    if (outcome.kind == button::ButtonReadOutcome::Kind::Box) {
        if (outcome.withAppIcon) {
            MsgBox_With_App_Icon(outcome.text, PromptButtons::Ok, QString(), 112);
        } else {
            MessageRequest box;
            box.title = kApplicationTitle;
            box.text = outcome.text;
            box.icon = outcome.warning ? PromptIcon::Exclamation : PromptIcon::Information;
            prompts().message(box);
        }
    } else if (!Logger_Collection().isEmpty()) {
        const records::OpenRecordSeams& seams = records::openRecordSeams();
        if (!seams.showMultiChannelGraph || !seams.showMultiChannelGraph()) {
            // The graph could not load the download: nothing of it stays, nothing to save.
            appConfig().Data_From_File = true;
            Logger_Collection().clear();
            Reset_Trace_Data();
        }
    }
    serial::Tag_Transaction& t = link.transaction();
    t.Error_Text = error;
    t.Done = true;
    return outcome.read;
}

// The 1-Wire layer's seams: the read's pauses let the windows repaint; panel 1 shows the adapter;
// downloads and the control's errors go into the device history.
void connectButtonLoggers(MainWindow& window)
{
    button::ButtonSeams& b = button::buttonSeams();
    b.pause = [](int ms) {
        QCoreApplication::processEvents();
        if (ms > 0)
            QThread::msleep(ulong(ms));
    };
    b.statusPanel = [&window](const QString& text, const QString& picture) { window.setStatusPanel1(text, picture); };
    b.logRead = &history::RMA_Log_Read;
    b.logError = &history::RMA_Log_Error;

    button::installButtonIssueFront();

    ShellHooks& h = shellHooks();
    h.searchOneWireAdapter = [] { return button::searchOneWireAdapter(onewire::programLogger()); };
    h.closeOneWireSession = [] { onewire::programLogger().closeSession(); };
    optionsHooks().closeOneWireConnection = [] { onewire::programLogger().closeSession(); };
    DeviceVersionSources& v = deviceVersionSources();
    v.oneWireControl = [] { return onewire::programLogger().controlVersion(); };
    v.oneWireDriver = [] { return onewire::programLogger().driverVersion(); };
}

// The report graph as the picture exports see it.
void connectReportGraphExports()
{
    using reportgraph::ReportGraphWindow;
    graphs::GraphExportSource& report = graphs::graphExportSources().report;
    report = {};
    report.isOpen = [] { return ReportGraphWindow::instance() != nullptr; };
    report.pixelSize = [] {
        ReportGraphWindow* w = ReportGraphWindow::instance();
        return w ? w->graphPictureSize() : QSize();
    };
    report.paint = [](QPainter& p, const QSize& size) {
        if (ReportGraphWindow* w = ReportGraphWindow::instance())
            w->paintGraphPicture(p, size);
    };
}

// The overlay window as its enhanced print sees it: the plot and the logger grid, the start
// dates the time shift moved marked.
output::OverlayWindowSnapshot overlaySnapshot(graphs::OverlayGraphWindow& w)
{
    output::OverlayWindowSnapshot snap;
    snap.plot = w.plot()->model();
    for (const auto& row : w.document().grid()) {
        QVector<output::OverlayGridCell> cells;
        for (const graphs::OverlayCell& c : row)
            cells.append({c.text, c.shifted});
        snap.grid.append(cells);
    }
    return snap;
}

void resetTransaction(serial::TagLink& link)
{
    serial::Tag_Transaction& t = link.transaction();
    t.Done = true;
    t.Aborted = false;
    t.Error_Text.clear();
}

} // namespace

bool closeWindowsBeforeRead(MainWindow& window)
{
    for (const char* name : {"frmGraphRpt", "frmOpen_tag_file"})
        if (!closeForm(QLatin1String(name)))
            return false;
    if (window.splashOpen())
        window.closeSplash();
    return true;
}

void connectSubsystems(MainWindow& window, serial::ReaderControl& reader, serial::TagLink& link)
{
    setCommandHost(&window);
    setMainActionContext({&window, &window});
    // Qt's own buttons and dialogs speak the program's language, from start-up on and after
    // every change of it in the options; numbers and dates follow the locale that goes with it,
    // and an open multi-channel graph follows both.
    setLanguageListener([frame = QPointer<MainWindow>(&window)](int offset) {
        Install_Qt_Translations(offset);
        Apply_Interface_Locale(offset);
        // A window takes its locale when it is built, and its children take it from their
        // window: the main window is built before the settings give the language, and the
        // calendars and date boxes inside it (Open Record's) would keep that first one.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!top->testAttribute(Qt::WA_SetLocale))
                top->unsetLocale();
        appConfig().Decimal_Char = Locale_Decimal_Char_Code();
        if (frame) {
            frame->retranslatePortPanel();
            frame->retranslateOutcomePanel();
        }
        if (graphs::NewGraphWindow* graph = graphs::NewGraphWindow::instance())
            graph->followLanguage(offset);
    });

    // The errors a user meets on a disk (no room, no access...) in the interface language, not
    // in the desktop's, which the system's own texts follow.
    setSystemErrorWords(&System_Error_Words);

    reader.setLink(&link);
    reader.setPanelSink([&window](const serial::PortPanel& panel1, const QString& panel2) {
        window.setStatusPanel1(StatusText([panel1] { return panel1.words(); }), panel1.picture);
        window.statusPanel(2)->setText(panel2);
    });
    serial::setTagLink(&link);
    serial::setReaderControl(&reader);
    serial::installSerialReadWindows(&window);
    // The reader's power, switched for the family chosen in the options.
    const std::function<void(bool)> readerPower = [&reader](bool on) {
        const int family = appConfig().Reader_Family;
        if (on)
            reader.Switch_Reader_On(family);
        else
            reader.Switch_Reader_Off(family);
    };
    serial::installIssueTagWindow(&window, readerPower);
    mk3::installMk3Tags(window, reader);
    records::installOpenRecordWindow(&window, {&serial::Decode_Log_Mk1, &serial::Decode_Log_Mk2,
                                               &serial::Decode_Log_Thermistor, &serial::Decode_Log_Current,
                                               &serial::Decode_Log_Voltage});
    // A save that waits for another save of its file says so; a journal beside a data file that
    // the program did not write is set aside and reported.
    installDataFileSaveNotices(&window);

    MenuCommands& menus = menuCommands();
    menus.clear();
    menus.add(reportgraph::registerReportGraph());
    // The network-logger control lives on the main window, hidden, as long as it does.
    auto* network = new netlogger::SocketNetworkLogger(netlogger::defaultBusAddress(), &window);
    menus.add(network::installNetworkLoggers(window, *network));
    // The popup's Configure opens the configuration dialog on the data set it read.
    network::networkWindowSeams().showConfiguration = [&window, network](const QString& caption) {
        if (network::frmNew_Config* open = network::openConfigDialog())
            open->closeWithoutQuestion();
        auto* dialog = new network::frmNew_Config(*network, &window);
        dialog->setWindowTitle(caption);
        window.addChildWindow(dialog);
        Centre_Child_Form(dialog, &window);
        // Nearly as wide as a small main window: centred all the same, not put at the left
        // edge as other windows that wide are.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(dialog->parentWidget()); frame && frame->parentWidget()) {
            const int room = frame->parentWidget()->width() - frame->width();
            if (room > 0)
                frame->move(room / 2, frame->y());
        }
        return true;
    };
    menus.add(graphs::registerNewGraph());
    menus.add(graphs::registerGraphAnnotations());
    // The graph window's commands that the reports carry out.
    graphs::NewGraphWindow::setCommandAction(graphs::GraphCommand::EnhancedPrint, [](graphs::NewGraphWindow& w, int) {
        output::Run_Graph_Enhanced_Print(w);
    });
    menus.add(graphs::registerOverlayGraph());
    graphs::OverlayGraphWindow::setCommandAction(graphs::GraphCommand::EnhancedPrint, [](graphs::OverlayGraphWindow& w) {
        output::Make_Overlay_Graph_PDF(overlaySnapshot(w));
    });
    menus.add(reportgraph::reportGraphCommands(window));
    menus.add(graphs::graphExportCommands(window));
    connectReportGraphExports();
    graphs::connectNewGraphExports(window);
    chart::setExportDialogWords(&graphs::exportDialogWordsInLanguage);
    graphs::connectOverlayGraphExports(window);
    graphs::graphExportSources().showEmailWindow = [&window] { output::EmailWindow::showModal(&window); };
    menus.add(MenuCommandList{{QStringLiteral("mnuRMArequest"), [&window] { output::RmaRequestWindow::showModal(&window); }}});

    ShellHooks& h = shellHooks();
    h.clearTagSetup = [&link] { clearTagSetup(link); };
    h.resetTransaction = [&link] { resetTransaction(link); };
    h.runReadDialog = [&window, &link, readerPower] {
        serial::ReadTagHooks hooks;
        hooks.readerPower = readerPower;
        hooks.closeOtherWindows = [&window] { return closeWindowsBeforeRead(window); };
        hooks.mainCommandsEnabled = [&window](bool enabled) {
            if (enabled)
                Set_Main_Commands(window, QStringLiteral("frmRead_Tag"), true, false);
            else
                lockCommandsForRead(window);
        };
        hooks.issueDialogOpen = [] { return Is_Form_Loaded(QStringLiteral("frmIssue_Tag")); };
        hooks.readMk3Logger = [] { return mk3::readMk3ForReadWindow(); };
        hooks.readButtonLogger = [&link] { return readButtonLogger(link); };
        serial::ReadTagDialog::runRead(&window, hooks);
    };
    h.saveLoggerFile = [] { Save_Logger_File(); };
    // The report graph's page in the print preview.
    h.printReportGraph = [&window] {
        if (reportgraph::ReportGraphWindow* w = reportgraph::ReportGraphWindow::instance())
            output::Print_Report_Graph(w->pageInputs(), &window);
    };
    // The report graph's readings table, whole or its marked rows, on the printer.
    h.printTable = [] {
        if (reportgraph::ReportGraphWindow::instance())
            output::Print_Table();
    };
    h.releaseLoggerCollections = [] { Release_Logger_Collections(); };
    h.openCommPort = [&reader] {
        const App_Config& c = appConfig();
        reader.Open_Comm_Port(c.Reader_Family, c.Serial_Port, c.Serial_Port_Name);
    };
    h.switchReaderOff = [&reader] { reader.Switch_Reader_Off(appConfig().Reader_Family); };
    h.serialPortOpen = [&reader] { return reader.portOpen(); };
    h.closeCommPort = [&reader] { reader.closePort(); };
    h.showOptions = [&window] {
        if (QWidget* open = window.findChild<QWidget*>(QStringLiteral("frmConfig"))) {
            open->activateWindow();
            return;
        }
        window.addChildWindow(new frmConfig);
    };

    connectButtonLoggers(window);

    OptionsHooks& o = optionsHooks();
    o.setStatusPanel = [&window](const StatusText& text, const QString& picture) { window.setStatusPanel1(text, picture); };
    o.openReaderPort = [&reader](const QString& name) {
        const App_Config& c = appConfig();
        reader.Open_Comm_Port(c.Reader_Family, c.Serial_Port, name);
        return reader.portOpen();
    };
    o.closeReaderPort = [&reader] {
        reader.Switch_Reader_Off(appConfig().Reader_Family);
        reader.closePort();
    };
    o.isFormLoaded = [](const QString& name) { return Is_Form_Loaded(name); };
    // The graph is drawn again from its download with the new settings (scale, colours), not
    // only unzoomed: decoding shows a new graph in place of the old one.
    o.redrawReportGraph = [] { serial::Decode_Current_Log_Again(); };
}

} // namespace kalvix
