#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What the progress of a download shows: the bar's percent and the label, with the elapsed
// time and an estimate of the rest while the log dump runs.
namespace kalvix::network {

struct DownloadProgressView {
    qint32 percent = 0;        // 0 when the span is empty
    QString label;
    bool repaint = false;      // percent is a multiple of 20: repaint and pump events
    double elapsedSeconds = 0;
    double remainingSeconds = 0;
};

// dumpStartSeconds: Download_Start_Seconds (0: no dump running, the configuration is read).
// text: [USB_MAP_FORM] texts by key.
DownloadProgressView downloadProgressView(qint32 maximum, qint32 minimum, qint32 value, double dumpStartSeconds,
                                          double nowSeconds, const std::function<QString(const QString&)>& text);

// Seconds as "HH:MM:SS" (hours beyond 23 wrap as a time of day does).
QString clockText(double seconds);

} // namespace kalvix::network
