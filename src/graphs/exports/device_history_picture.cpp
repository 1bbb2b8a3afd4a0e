/*
 * Draws a downloaded logger's graph into a JPEG named after its history file, going on only when
 * the data is fresh, the type has a family and a history path comes back.
 */
#include "graphs/exports/device_history_picture.h"

#include "shell/types/logger_types.h"
#include "tagloggers/history/device_history.h"

#include <QFile>

namespace kalvix::graphs {

std::optional<int> historyPictureFamily(int loggerType)
{
    switch (loggerType) {
    case 11: case 12: case 13: case 19: case 22:
        // A negative family counts as none, so the type then gets no picture.
        if (const LoggerTypeInfo* t = loggerTypeInfo(loggerType); t && t->oneWireFamily >= 0)
            return t->oneWireFamily;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString Export_RMA_Graph_Image(const DataSet& dataSet, bool dataFromFile, const GraphPainter& paint)
{
    if (dataFromFile)
        return {};
    const std::optional<int> family = historyPictureFamily(loggerType(dataSet));
    if (!family)
        return {};
    const QString history = history::Open_RMA_Record(serialNo(dataSet), *family);
    if (history.size() < 3)
        return {};
    // Only the last three characters change and the dot stays: "#QM22__5.ini" becomes
    // "#QM22__5.jpg".
    const QString path = history.left(history.size() - 3) + QStringLiteral("jpg");
    if (QFile::exists(path) && !QFile::remove(path))
        return {};
    return writeGraphPicture(path, PictureFormat::Jpg, kHistoryPictureSize, paint, nullptr) ? path : QString();
}

} // namespace kalvix::graphs
