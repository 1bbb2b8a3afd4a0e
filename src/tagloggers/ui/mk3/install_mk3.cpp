#include "tagloggers/ui/mk3/install_mk3.h"

#include "serial/download/logger_read.h"
#include "serial/reader_control.h"
#include "shell/options/system_info.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/ui/mk3/logger_life_window.h"

#include <QLabel>

namespace kalvix::mk3 {

namespace {

void reopenReaderPort(serial::ReaderControl& reader)
{
    if (reader.portOpen())
        return;
    const App_Config& c = appConfig();
    reader.Open_Comm_Port(c.Reader_Family, c.Serial_Port, c.Serial_Port_Name);
}

} // namespace

void installMk3Tags(MainWindow& window, serial::ReaderControl& reader)
{
    Mk3Seams& m = mk3Seams();
    m = Mk3Seams{};
    m.statusPanel1 = [&window](const QString& text, const QString& picture) { window.setStatusPanel1(text, picture); };
    m.statusPanel2 = [&window](const QString& text) { window.statusPanel(2)->setText(text); };
    m.closeSerialPort = [&reader] { reader.closePort(); };
    // Back to the serial reader after the tag: its port, and the reader switched off.
    m.reopenSerialPort = [&reader] {
        reopenReaderPort(reader);
        reader.Switch_Reader_Off(appConfig().Reader_Family);
    };
    m.showLifeWindow = [&window](bool autoMode) { LoggerLifeWindow::showForCurrentLogger(&window, autoMode); };

    serial::ReadEnvironment& env = serial::readEnvironment();
    env.mk3LoggerPresent = [] { return Mk3_Logger_Present(); };
    env.closePort = [&reader] { reader.closePort(); };
    // No Mk3 tag: the serial read goes on with the reader on its port, powered again.
    env.openPort = [&reader] {
        if (reader.portOpen())
            return;
        reopenReaderPort(reader);
        reader.Switch_Reader_On(appConfig().Reader_Family);
    };
    env.readMk3ForIssue = [] { return readMk3ForIssueWindow(); };

    reader.setMk3LineKeeper([] {
        if (programTag().portOpen())
            programTag().setLinePower(true);
    });
    deviceVersionSources().mk3Driver = [] { return driverVersionText(); };
}

} // namespace kalvix::mk3
