#include "app/connect_subsystems.h"
#include "platform/ui/window_file_dialogs.h"
#include "platform/ui/window_prompts.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/helpers/date_texts.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/main_window.h"
#include "shell/ui/password/software_password_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvix4"));
    QApplication::setOrganizationName(QStringLiteral("Kestraven Ltd"));
    QApplication::setApplicationVersion(kalvix::Program_Version_Text());
    QApplication::setWindowIcon(kalvix::Program_Icon(QStringLiteral("kalvix")));
    kalvix::installWindowPrompts();
    kalvix::installWindowFileDialogs();
    kalvix::installLocalDateLogFormatter();
    kalvix::Install_Software_Password_Window();

    // Taken before anything else, so a second copy changes none of the first one's files.
    kalvix::InstanceLock lock;
    const bool firstCopy = lock.tryLock();

    kalvix::serial::TagLink link;
    kalvix::serial::ReaderControl reader;
    kalvix::MainWindow window;
    kalvix::connectSubsystems(window, reader, link);

    kalvix::StartupEnvironment environment;
    kalvix::StartupSequence startup(environment, firstCopy ? &window : nullptr, firstCopy);
    if (startup.run() == kalvix::StartupOutcome::Ended) {
        window.setEndingWithoutShutdown(true);
        window.close();
        return 1;
    }
    return app.exec();
}
