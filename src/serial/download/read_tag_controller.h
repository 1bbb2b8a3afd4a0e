#pragma once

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
    // QM46x reader). Each reports through Error_Text. The button read answers whether it found
    // a logging button that simply holds too few readings yet (no failed read).
    std::function<bool()> readButtonLogger;
    std::function<void()> readMk3Logger;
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
