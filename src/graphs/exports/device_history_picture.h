#pragma once

#include "datafiles/model/logger_collection.h"
#include "graphs/exports/picture_export.h"

#include <QSize>
#include <QString>

#include <optional>

// The graph of a fresh button download, kept as a picture beside that logger's device-history
// file ("#QM22__<serial>.jpg" next to "#QM22__<serial>.ini"), where the return request's PDF
// puts it on its page.
namespace kalvix::graphs {

// The 1-Wire family whose history takes the picture, for the button types that have one
// (11, 12, 13, 19 and 22); nullopt for every other type (type 23 included).
std::optional<int> historyPictureFamily(int loggerType);

// Export_RMA_Graph_Image: for a download (not a data set opened from a file) of such a button,
// the old picture is deleted and the graph drawn into a 2000 x 1000 JPEG in its place. Returns
// the picture's path, "" when none is written (other types, a file's data set, no history file
// or a failed write, which leaves no picture rather than an older mission's).
QString Export_RMA_Graph_Image(const DataSet& dataSet, bool dataFromFile, const GraphPainter& paint);

inline constexpr QSize kHistoryPictureSize{2000, 1000};

} // namespace kalvix::graphs
