#pragma once

#include "shell/helpers/status_text.h"

#include "platform/mk3tag/mk3_tag.h"
#include "shell/read_outcome.h"
#include "tagloggers/mk3/mk3_error_texts.h"
#include "tagloggers/mk3/mk3_issue.h"

#include <QString>

#include <functional>

// The Mk3 tag as the rest of the program reaches it: the program's tag, the seams to the
// windows around a read and an issue, and the entry points the read and issue windows call.
namespace kalvix::mk3 {

// The program's tag: the serial driver on the reader's port unless another one is installed
// (tests install a simulated tag). The caller keeps ownership; nullptr restores the driver.
mk3tag::Mk3Tag& programTag();
void setProgramTag(mk3tag::Mk3Tag* tag);

// What the Mk3 code needs of the program around it. Every member may be left empty; the
// defaults are noted.
struct Mk3Seams {
    // Status-bar panel 1 (text, picture) and panel 2 (the line letter); default: nothing.
    std::function<void(const StatusText& text, const QString& picture)> statusPanel1;
    std::function<void(const QString& text)> statusPanel2;
    // The serial link's port: let go before the tag's port opens on the same device, and
    // reopened when the Mk3 work is over (default: nothing).
    std::function<void()> closeSerialPort;
    std::function<void()> reopenSerialPort;
    // The logger life window, modal; autoMode: opened by a read (default: not shown).
    std::function<void(bool autoMode)> showLifeWindow;
    // Show_Mk3_Setup: opens and fills the Mk3 issue dialog from item 1 of Logger_Collection;
    // false when it could not (default: false).
    std::function<bool()> showIssueDialog;
    // The multi-channel graph of item 1 of Logger_Collection; false when it failed
    // (default: the Open Record seam's graph).
    std::function<bool()> showDownload;
    // The issue's progress window frmIssue_Progress: shown, and a line printed into it
    // (default: nothing).
    std::function<void()> showIssueProgress;
    std::function<void(const QString& line)> issueProgressLine;
    std::function<void()> closeIssueProgress;
    // The one-time owner manifest window of a first issue: the typed text, nullopt when
    // dismissed (default: no owner manifest).
    std::function<std::optional<QString>()> askOwnerManifest;
};
Mk3Seams& mk3Seams();

// Life_Auto_Mode: true while the life window opened by a read shows.
bool lifeAutoMode();

// Mk3_Logger_Present: the probe the serial read makes before its own (reader family 1).
bool Mk3_Logger_Present();

// Read_Mk3_Logger: the whole read with its checks (clock, life, calibration, battery); with
// download clear it ends by filling the issue dialog. The failure text goes to the link's
// Error_Text. state and nextSample receive the tag's state and its next sample time;
// delayedStart (when given) the time a tag waiting for its delayed start starts (0: none).
bool Read_Mk3_Logger(bool download, mk3tag::SystemStateRecord& state, double& nextSample, double* delayedStart = nullptr);

// Issue_Mk3_Logger: issues the tag item 1 of Logger_Collection was read from with the
// dialog's settings. The result code, and errorText, as Mk3Issuer gives them; keepForm (when
// given) tells an issue that ended at the pass-code, whose dialog stays for another try.
qint32 Issue_Mk3_Logger(const Mk3IssueForm& form, QString& errorText, bool* keepForm = nullptr);

// Mk3_Error_Text, in the interface language.
inline QString Mk3_Error_Text(qint32 code) { return mk3ErrorText(code); }

// The read window's Mk3 branch: the download, the serial port back, and what the user is shown
// by the tag's state (a message, or the graph); a failure's text is in Error_Text. A tag that
// logs, or waits for its start, with fewer readings than a graph takes is told as waiting.
ReadOutcome readMk3ForReadWindow();
// The issue window's refresh found a Mk3 tag: the read without download, which opens the Mk3
// issue dialog. False when it failed (the issue window then reports it).
bool readMk3ForIssueWindow();

// The Mk3 tag's events as the main window shows them: the read window's bar and caption, and
// the line letter in status panel 2 while the tag's port is open.
void showReadProgress(const mk3tag::ReadProgress& progress);
void showLineState(bool high);

// The version text of the installed driver (the system information window).
QString driverVersionText();

} // namespace kalvix::mk3
