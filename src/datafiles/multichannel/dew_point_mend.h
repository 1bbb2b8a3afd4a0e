#pragma once

#include "datafiles/model/logger_collection.h"

// The dew point of a temperature and humidity button (channel 3) as earlier releases stored it.
//
// Those releases showed the dew point in degrees F when degrees F were chosen, but converted
// only the other temperature inputs back before a save: a download read (or stored again)
// while degrees F were shown kept its dew point in degrees F, read back as degrees C and
// converted once more at every later view. Such a download tells itself apart: its dew point
// is worked out from the temperature and humidity stored beside it, each reading's alone, so
// it either matches them (sound), or matches their dew point taken through the conversion one
// or more times (stored in F), or neither (damaged or unknown: left as it is).
namespace kalvix::multichannel {

enum class DewPointFinding {
    NotTold,            // not such a download, or nothing in it tells
    Sound,
    StoredInFahrenheit, // and mended
};

struct DewPointCheck {
    DewPointFinding finding = DewPointFinding::NotTold;
    int conversions = 0;   // how many times the stored dew point went through the conversion
};

// Checks the dew point of a humidity button's download (trace as the open decoded it) and,
// when it was stored in degrees F, puts back in trace the dew point the download read.
DewPointCheck mendDewPointStoredInFahrenheit(const DataSet& dataSet, TraceRecord& trace);

} // namespace kalvix::multichannel
