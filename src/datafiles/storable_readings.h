#pragma once

#include "datafiles/model/logger_collection.h"

#include <QString>

// How many readings a download must hold to be kept. The open of a data file shows a download
// as a graph, which takes two readings, and refuses one with fewer; so every read (serial,
// button, Mk3, network) refuses such a download at the read, in words (a logger waiting for
// its first readings told as waiting), and the save keeps none: what a read keeps, the save
// stores and the open shows.
namespace kalvix {

inline constexpr qint64 kFewestStoredReadings = 2;

bool enoughReadingsToKeep(qint64 readings);
// A trace holds them when its first two times are set (a slot never written holds 0).
bool enoughReadingsToKeep(const TraceRecord& trace);

// What the save says of a download with fewer.
QString tooFewReadingsToSaveText();

} // namespace kalvix
