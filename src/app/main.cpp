#include "datafiles/model/logger_collection.h"
#include "platform/ui/window_prompts.h"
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

namespace {

// Puts the subsystems that exist behind the shell's hooks.
void connectSubsystems(kalvix::MainWindow& window, kalvix::serial::ReaderControl& reader)
{
    kalvix::ShellHooks& h = kalvix::shellHooks();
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
    connectSubsystems(window, reader);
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
