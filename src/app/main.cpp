#include "datafiles/model/logger_collection.h"
#include "datafiles/save_file.h"
#include "datafiles/ui/install_open_record.h"
#include "reportgraph/ui/report_graph_window.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/options/options_hooks.h"
#include "shell/ui/form_utils.h"
#include "platform/ui/window_prompts.h"
#include "serial/decode/log_decoders.h"
#include "serial/reader_control.h"
#include "shell/dispatcher_hooks.h"
#include "shell/types/app_config.h"
#include "shell/ui/options/options_window.h"
#include "shell/ui/password/software_password_window.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/main_window.h"

#include <QApplication>

#include <functional>

namespace {

// Puts the subsystems that exist behind the shell's hooks.
void connectSubsystems(kalvix::MainWindow& window, kalvix::serial::ReaderControl& reader,
                       kalvix::serial::TagLink& link)
{
    reader.setLink(&link);
    kalvix::serial::setTagLink(&link);
    kalvix::serial::setReaderControl(&reader);
    kalvix::serial::installSerialReadWindows(&window);
    // The reader's power, switched for the family chosen in the options.
    const std::function<void(bool)> readerPower = [&reader](bool on) {
        const int family = kalvix::appConfig().Reader_Family;
        if (on)
            reader.Switch_Reader_On(family);
        else
            reader.Switch_Reader_Off(family);
    };
    kalvix::serial::installIssueTagWindow(&window, readerPower);
    kalvix::reportgraph::registerReportGraph();
    kalvix::records::installOpenRecordWindow(
        &window, {&kalvix::serial::Decode_Log_Mk1, &kalvix::serial::Decode_Log_Mk2, &kalvix::serial::Decode_Log_Thermistor,
                  &kalvix::serial::Decode_Log_Current, &kalvix::serial::Decode_Log_Voltage});

    kalvix::ShellHooks& h = kalvix::shellHooks();
    h.runReadDialog = [&window, readerPower] {
        kalvix::serial::ReadTagHooks hooks;
        hooks.readerPower = readerPower;
        kalvix::serial::ReadTagDialog::runRead(&window, hooks);
    };
    h.saveLoggerFile = [] { kalvix::Save_Logger_File(); };
    h.releaseLoggerCollections = [] { kalvix::Release_Logger_Collections(); };
    h.openCommPort = [&window, &reader] {
        const kalvix::App_Config& c = kalvix::appConfig();
        reader.Open_Comm_Port(c.Reader_Family, c.Serial_Port, c.Serial_Port_Name);
        window.setStatusPanel1(reader.panel1().text, reader.panel1().picture);
    };
    h.switchReaderOff = [&reader] { reader.Switch_Reader_Off(kalvix::appConfig().Reader_Family); };
    h.serialPortOpen = [&reader] { return reader.portOpen(); };
    h.closeCommPort = [&reader] { reader.closePort(); };
    h.showOptions = [&window] {
        if (QWidget* open = window.findChild<QWidget*>(QStringLiteral("frmConfig"))) {
            open->activateWindow();
            return;
        }
        window.addChildWindow(new kalvix::frmConfig);
    };

    kalvix::OptionsHooks& o = kalvix::optionsHooks();
    o.setStatusPanel = [&window](const QString& text, const QString& picture) { window.setStatusPanel1(text, picture); };
    o.openReaderPort = [&window, &reader](const QString& name) {
        const kalvix::App_Config& c = kalvix::appConfig();
        reader.Open_Comm_Port(c.Reader_Family, c.Serial_Port, name);
        window.setStatusPanel1(reader.panel1().text, reader.panel1().picture);
        return reader.portOpen();
    };
    o.closeReaderPort = [&reader] {
        reader.Switch_Reader_Off(kalvix::appConfig().Reader_Family);
        reader.closePort();
    };
    o.isFormLoaded = [](const QString& name) { return kalvix::Is_Form_Loaded(name); };
    // The graph is drawn again from its download with the new settings (scale, colours), not
    // only unzoomed: decoding shows a new graph in place of the old one.
    o.redrawReportGraph = [] { kalvix::serial::Decode_Current_Log(); };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvix4"));
    QApplication::setOrganizationName(QStringLiteral("Kestraven Ltd"));
    QApplication::setApplicationVersion(kalvix::Program_Version_Text());
    QApplication::setWindowIcon(kalvix::Program_Icon(QStringLiteral("kalvix")));
    kalvix::installWindowPrompts();
    kalvix::installLocalDateLogFormatter();
    kalvix::Install_Software_Password_Window();

    // Taken before anything else, so a second copy changes none of the first one's files.
    kalvix::InstanceLock lock;
    const bool firstCopy = lock.tryLock();

    kalvix::MainWindow window;
    kalvix::serial::ReaderControl reader;
    kalvix::serial::TagLink link;
    connectSubsystems(window, reader, link);
    kalvix::setCommandHost(&window);
    kalvix::setMainActionContext({&window, &window});

    kalvix::StartupEnvironment environment;
    kalvix::StartupSequence startup(environment, firstCopy ? &window : nullptr, firstCopy);
    if (startup.run() == kalvix::StartupOutcome::Ended) {
        window.setEndingWithoutShutdown(true);
        window.close();
        return 1;
    }
    return app.exec();
}
