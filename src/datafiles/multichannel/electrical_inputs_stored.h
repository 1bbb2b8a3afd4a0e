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
// degrees F. Nothing stored says in which scale a download was saved, so nothing can be mended;
// the channels are told apart by the input type and linearisation stored beside them, and
// whoever opens such a download is told how to read a value back (x x 9/5 + 32).
namespace kalvix::multichannel {

struct ElectricalInput {
    int channel = 0;       // 1 to 8
    bool ohms = false;     // ohms; else millivolts
};

// The shown channels of a network download that measure ohms or millivolts, in channel order;
// none for any other download.
std::vector<ElectricalInput> electricalInputsStoredAsTemperatures(const DataSet& dataSet);

// What is said when such a download is opened, in the interface language: its channels and
// their units ("Channel 5 (Ω)"), what the earlier releases stored (a reading below the scale at
// its end), and how to read a value back.
QString electricalInputsStoredText(const std::vector<ElectricalInput>& inputs);

} // namespace kalvix::multichannel
