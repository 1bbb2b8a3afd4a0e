#pragma once

#include "datafiles/model/data_sets.h"

// How a channel added to a data set finds its Y axis and, for custom units, its scale: the
// multi-channel graph's rules, needed here while a download builds its Graph_Info.
namespace kalvix::network {

// The YaxisIndex of the first shown entry with a non-zero YaxisIndex and the same GraphScale;
// otherwise one more than the highest non-zero YaxisIndex met (1 when none).
int Next_Yaxis_Index(const KeyedCollection<Graph_Information>& info, qint32 graphScale);

// The GraphScale for custom units: 8, 9, 10 and 11 in turn, each taken when no entry has it or
// the first entry that has it shows the same Custom_Units; otherwise 12.
qint32 Custom_Units_Scale(const KeyedCollection<Graph_Information>& info, const QString& units);

} // namespace kalvix::network
