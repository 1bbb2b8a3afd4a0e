#pragma once

#include "datafiles/model/logger_collection.h"

#include <QString>

#include <vector>

// The channels of a network download whose readings earlier releases may have stored converted
// from degrees F, though they were no temperatures.
//
// Those releases showed a universal input that measures ohms (a resistance thermometer, input
// type 4 or 9, with linearisation 12) or millivolts (a thermocouple, input type 7, with
// linearisation 22) as read, but before a save converted every input of those types from
// degrees F whenever degrees F were shown: a reading v was stored as (v - 32) x 5/9, 100 ohms as
// 37.78, a reading below 32 ohms or 5 mV at its scale's end, and again at every later save in
// degrees F. Nothing those releases stored says in which scale a download was saved, so nothing
// can be mended; the channels are told apart by the input type and linearisation stored beside
// them, and whoever opens such a download is told how to read a value back (x x 9/5 + 32).
//
// A save of this release stores every reading as read and says so in the download's row of the
// logger table (kElectricalAsReadColumn): a row with that mark is sound and nothing is said.
// The column is the network logger table's GRAPH_TITLE, which no release fills for a network
// download nor reads (the graph title lives in the comment table): an earlier release opens the
// row as before, and its own save of the download writes the row again without the mark, so the
// notice comes back exactly where that save may have converted the readings.
namespace kalvix::multichannel {

inline constexpr char kElectricalAsReadColumn[] = "GRAPH_TITLE";
// The mark's text; a file's fixed form, never shown.
inline constexpr char kElectricalAsReadMark[] = "ELECTRICAL_READINGS=AS_READ";

struct ElectricalInput {
    int channel = 0;       // 1 to 8
    bool ohms = false;     // ohms; else millivolts
};

// Whether the stored value of kElectricalAsReadColumn (null when the column is absent or empty)
// is the mark.
bool electricalReadingsMarkedAsRead(const QString& stored);

// The shown channels of a network download that measure ohms or millivolts, in channel order;
// none for any other download.
std::vector<ElectricalInput> electricalInputsStoredAsTemperatures(const DataSet& dataSet);

// What is said when such a download is opened, in the interface language: its channels and
// their units ("Channel 5 (Ω)"), what the earlier releases stored (a reading below the scale at
// its end), and how to read a value back.
QString electricalInputsStoredText(const std::vector<ElectricalInput>& inputs);

} // namespace kalvix::multichannel
