#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace kalvix::graphs {

// frmNewGraphLoading: "please wait" over the main window while a network logger downloads and
// its graph loads (the device list would stay in front otherwise). Opening shows it for 1.5 s
// with events served; it stays until the graph has loaded or the download failed.
QWidget* graphLoadingWindow();
// Opens the window unless it is open; returns it.
QWidget* openGraphLoadingWindow();
void closeGraphLoadingWindow();
// The download's progress on ProgressBar1 and lblDownload_info, when the window is open.
void showGraphLoadingProgress(qint32 maximum, qint32 minimum, qint32 value, const QString& label);
// ProgressBar1 to its minimum, when the window is open.
void resetGraphLoadingProgress();
// lblDownload_info alone, when the window is open.
void setGraphLoadingText(const QString& text);

// The graph window's load: opens the loading window when the network device list is open and
// no loading window is; when the object goes, whatever loading window is open is closed.
class GraphLoadingNotice {
public:
    GraphLoadingNotice();
    ~GraphLoadingNotice();
    GraphLoadingNotice(const GraphLoadingNotice&) = delete;
    GraphLoadingNotice& operator=(const GraphLoadingNotice&) = delete;
};

} // namespace kalvix::graphs
