#pragma once

#include "datafiles/multichannel/graph_readings.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

// The "Save File" command: stores the download on screen into its logger's data file.
namespace kalvix {

// What the save needs of the multi-channel graph window while it is loaded. The window
// registers itself with setMultiChannelGraphWindow when it loads and removes itself (nullptr)
// when it unloads; "the multi-channel graph is open" means one is registered.
class MultiChannelGraphWindow {
public:
    virtual ~MultiChannelGraphWindow() = default;
    // The readings the window holds (taken back by the writer).
    virtual const multichannel::GraphReadingsSource& graphReadings() const = 0;
    // After a successful save: the button bar's save item becomes the save-changes item
    // (enabled, caption as given, image 15); from then on it saves only the annotations.
    virtual void showSavedState(const QString& saveChangesCaption) = 0;
};
void setMultiChannelGraphWindow(MultiChannelGraphWindow* window);
MultiChannelGraphWindow* multiChannelGraphWindow();

// What the save needs of the report graph window while it is loaded.
class ReportGraphWindow {
public:
    virtual ~ReportGraphWindow() = default;
    // Shows the data-security labels: securityText ("" leaves that label unchanged), the
    // method label's text, shown, in the given colour.
    virtual void showDataSecurity(const QString& securityText, const QString& methodText, const QColor& colour) = 0;
};
void setReportGraphWindow(ReportGraphWindow* window);
ReportGraphWindow* reportGraphWindow();

// While it writes, the save locks the main window's commands that could start another file,
// read, issue or options change, through the installed command host (setCommandHost).

// The single-trace writer the command routes serial downloads to (the program's default is
// Store_Logger_Download on the data folder); tests may install their own. nullptr restores
// the default.
using SingleTraceWriter = qint16 (*)();
void setSingleTraceWriter(SingleTraceWriter writer);

// Save_Logger_File: -1 when the download was saved; 0 when the user declined, the writer
// failed or an unexpected error occurred. A high-security serial download asks first. With
// the multi-channel graph open its download goes to the multi-channel writer, otherwise the
// serial download goes to the single-trace writer. Only a save that succeeded switches the
// graph to its saved state (Data_From_File, Annotations_Changed, the save-changes item) and
// marks the report graph's data as saved.
qint16 Save_Logger_File();

} // namespace kalvix
