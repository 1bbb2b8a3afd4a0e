/*
 * Wires the Mk3 tag code to the main window and the serial reader by filling sets of callbacks.
 * The tag's code calls out through mk3Seams for status texts, windows and the port, while the
 * serial read calls in through readEnvironment to probe for a tag. Tag and reader take turns: the
 * reader's port is closed for the tag and reopened afterwards. The callbacks hold references to
 * the window and the reader, so both must outlive them.
 */
#include "tagloggers/ui/mk3/install_mk3.h"

#include "serial/download/logger_read.h"
#include "serial/reader_control.h"
#include "shell/options/system_info.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"
#include "tagloggers/mk3/mk3_front.h"
#include "serial/issue/issue_progress.h"
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/owner_manifest_window.h"
#include "shell/command_states.h"
#include "shell/ui/form_utils.h"
#include "tagloggers/ui/mk3/logger_life_window.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include <QPointer>
#include <QTimer>

#include <QLabel>

namespace kalvix::mk3 {

namespace {

// The settings are read at the time of the call, so a port changed in the meantime is the one
// opened. An open port is left alone.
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
    // Clears what an earlier installation set, so it has to stay ahead of the assignments below.
    m = Mk3Seams{};
    m.statusPanel1 = [&window](const StatusText& text, const QString& picture) { window.setStatusPanel1(text, picture); };
    m.statusPanel2 = [&window](const QString& text) { window.statusPanel(2)->setText(text); };
    m.closeSerialPort = [&reader] { reader.closePort(); };
    // Back to the serial reader after the tag: its port, and the reader switched off.
    m.reopenSerialPort = [&reader] {
        // The port is opened first and the reader then switched off; env.openPort below ends with
        // the reader switched on instead.
        reopenReaderPort(reader);
        reader.Switch_Reader_Off(appConfig().Reader_Family);
    };
    m.showLifeWindow = [&window](bool autoMode) { LoggerLifeWindow::showForCurrentLogger(&window, autoMode); };
    m.showIssueDialog = [&window, &reader] {
        Mk3IssueWindow::Hooks hooks;
        hooks.readerOff = [&reader] { reader.Switch_Reader_Off(appConfig().Reader_Family); };
        return Show_Mk3_Setup(&window, hooks);
    };
    // The issue's progress lines, in the serial issue's progress window.
    static QPointer<serial::IssueProgressWindow> progress;
    m.showIssueProgress = [&window] {
        // The pointer turns null by itself once the window is deleted, so the next issue builds a
        // new one.
        if (!progress) {
            progress = new serial::IssueProgressWindow(&window);
            progress->setAttribute(Qt::WA_DeleteOnClose, true);
        }
        progress->showProgress();
    };
    m.issueProgressLine = [](const QString& line) {
        if (!progress)
            return;
        progress->printLine(line);
        serial::advanceProgress(*progress, 12);
    };
    m.closeIssueProgress = [] {
        if (!progress)
            return;
        serial::completeProgress(*progress);
        progress->hideProgress();
        progress->deleteLater();
    };
    m.askOwnerManifest = [&window]() -> std::optional<QString> {
        // Stays empty when the window hands over no text, and the caller still gets a set value.
        QString text;
        serial::OwnerManifestWindow owner(&window, [&text](const QString& typed) { text = typed; });
        owner.exec();
        return text;
    };

    serial::ReadEnvironment& env = serial::readEnvironment();
    env.mk3LoggerPresent = [] { return Mk3_Logger_Present(); };
    env.closePort = [&reader] { reader.closePort(); };
    // No Mk3 tag: the serial read goes on with the reader on its port, powered again.
    env.openPort = [&reader] {
        // With the port still open nothing was handed over, so the reader is not switched on again
        // either.
        if (reader.portOpen())
            return;
        reopenReaderPort(reader);
        reader.Switch_Reader_On(appConfig().Reader_Family);
    };
    env.readMk3ForIssue = [] {
        const bool opened = readMk3ForIssueWindow();
        // The issue window closes after this; the Mk3 dialog keeps the commands locked.
        if (opened)
            QTimer::singleShot(0, [] { Set_Main_Commands(QStringLiteral("frmIssueQM46xMk3Tag"), false, true); });
        return opened;
    };

    reader.setMk3LineKeeper([] {
        if (programTag().portOpen())
            programTag().setLinePower(true);
    });
    deviceVersionSources().mk3Driver = [] { return driverVersionText(); };
}

} // namespace kalvix::mk3
