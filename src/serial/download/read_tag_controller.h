#pragma once

#include "shell/read_outcome.h"

#include <QString>

#include <functional>

// The read dialog frmRead_Tag without its window: the whole read of a logger runs from its
// load, by reader family, and ends in the messages the user sees.
namespace kalvix::serial {

class ReadProgressView;

struct ReadTagHooks {
    // Closes the windows the read replaces (report graph, Open Record, splash) through their
    // own close, so an unsaved download is offered for saving. False when one stayed open
    // (the user cancelled its save question): the read does not start.
    std::function<bool()> closeOtherWindows;
    // The main window's commands while the dialog is open, and back when it closes.
    std::function<void(bool enabled)> mainCommandsEnabled;
    // The reader's power for the configured family.
    std::function<void(bool on)> readerPower;
    // The issue dialog is open: the read dialog only shows the issue's progress.
    std::function<bool()> issueDialogOpen;
    // Other families' reads (button loggers on the 1-Wire adapter; an Mk3 tag found on the
    // QM46x reader): each shows its own outcome (a box, or the download on the graph), keeps a
    // failure's text in Error_Text and answers how the read ended.
    std::function<ReadOutcome()> readButtonLogger;
    std::function<ReadOutcome()> readMk3Logger;
};

class ReadTagController {
public:
    ReadTagController(ReadProgressView& view, ReadTagHooks hooks = {});

    // Load: everything up to and including the read itself. False when the read did not
    // start because a window it replaces stayed open.
    bool load();
    // cmdDownload_Data_Click: the read by reader family and its messages.
    void downloadData();
    // cmdCancel_Download: ends the running transfer.
    void cancelDownload();
    // cmdExit_From and Unload: reader off, commands back.
    void unload();

private:
    ReadProgressView& m_view;
    ReadTagHooks m_hooks;
};

} // namespace kalvix::serial
