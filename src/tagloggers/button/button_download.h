#pragma once

#include "datafiles/model/data_sets.h"
#include "datafiles/model/logger_collection.h"
#include "tagloggers/button/button_seams.h"

#include <QString>

#include <optional>

namespace kalvix::onewire {
class OneWireLogger;
}

// The download of a button logger: what the button holds turned into its data set, and with
// readings into one trace. Runs against the 1-Wire layer; reports steps to the diagnostic log
// and the read window (when open), and hands the mission summary to the device history.
//
// Flow: readButtonLogger (button_read.h) finds the adapter and button, then calls
// downloadButton here, which picks the variant by type: basic (11), temperature (12, 13, 22,
// 23) or humidity (19).
namespace kalvix::button {

struct ButtonDownload {
    QString error;                          // "" on success
    QString message;                        // a note for the caller (too few readings...)
    std::optional<iButton_Class> dataSet;   // absent when the download failed
    std::optional<TraceRecord> trace;       // present when readings were downloaded
};

// download false: the configuration only (the issue dialog is being filled).
ButtonDownload downloadButton(onewire::OneWireLogger& logger, bool download, const QString& serial,
                              int loggerType);

// What the read and issue windows call: the download put into Logger_Collection (item 1) and
// Trace_Data.
QString Download_Button_Basic(bool download, const QString& serial, int loggerType);
QString Download_Button_Temperature(bool download, const QString& serial, int loggerType, QString& message);
QString Download_Button_Humidity(bool download, const QString& serial, int loggerType, QString& message);

// Page conversions: one character per byte; four big-endian bytes of seconds since 30 Dec
// 1899 as a day value (0 when the page is too short).
QString Bytes_To_Button_Text(const QByteArray& page);
// A manifest page as text: a page never written (erased filler or NULs) reads as blanks.
QString Button_Manifest_Page_Text(const QByteArray& page);
double Bytes_To_Button_Date(const QByteArray& page, int start);

// Family constants: the alarm range and the cycle-count thresholds (degrees C); nullopt for a
// family the download does not know.
struct FamilyLimits {
    float alarmMin, alarmMax, cycleHigh, cycleLow;
};
std::optional<FamilyLimits> familyLimits(int familyCode);

// Samples a mission needs before it is downloaded, by sample rate in seconds.
int minimumMission(int sampleRateSeconds);
// Newest readings dropped after a download at a fast rate (rate below 60 s, log not full).
int fastReadingTrim(int sampleRateSeconds, int readings);

} // namespace kalvix::button
