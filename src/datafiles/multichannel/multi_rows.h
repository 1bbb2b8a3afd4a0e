#pragma once

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "platform/jet/jet_types.h"

#include <QString>

#include <future>
#include <memory>

namespace kalvix::jet {
class Database;
}

// The three rows one download adds to a multi-channel data file: its Logger_Table row
// (header, channel settings, readings with their check values), its Comment_Table row and,
// where the data set's file keeps lines, its Horizontal_Line_Table row.
namespace kalvix::multichannel {

// The texts of a download's readings columns.
struct ReadingsTexts {
    QString x;
    QString y[10];    // [1]..[9]
    QString readerLog;
};
// Readings texts being encoded on another thread (encodeReadingsAhead()).
using EncodedReadings = std::shared_future<std::shared_ptr<const ReadingsTexts>>;

struct RowSources {
    const GraphReadingsSource& readings;   // the download's readings, as the graph shows them
    int temperatureScale = 0;              // 0 degrees C, 1 degrees F (how readings are shown)
    QString graphTitle;                    // the graph title of the download
    EncodedReadings encoded = {};          // the readings texts encoded ahead; else encoded on the spot
};

// Starts encoding the readings columns of dataSet on a second thread, for a caller with other
// work to do before the rows are written (the rows wait for it; an encoder's refusal comes out
// of Add_Download_Rows as it would without). dataSet is copied; the readings must not change
// until Add_Download_Rows has run.
EncodedReadings encodeReadingsAhead(const DataSet& dataSet, qint32 loggerType, const GraphReadingsSource& readings,
                                    int temperatureScale);

// Writes the rows of dataSet (of logger type loggerType) into db, all or nothing (one
// transaction of its own, or, with inOpenTransaction, within the caller's). Every readings text is encoded before anything is written: a channel the
// encoder refuses, a missing part of the data set, a value its column cannot hold, a
// duplicate issue time or a failed store of a check value gives an error and leaves db as it
// was. Blank comments are cleared in the data set as they are stored (index 0, no legend
// position), so the graph and a later save see what the file holds.
jet::Error Add_Download_Rows(jet::Database& db, DataSet& dataSet, qint32 loggerType, const RowSources& sources,
                             bool inOpenTransaction = false);

// The default lines of Y axis k: both values -99999, empty comments, indexes 2k and 2k + 1,
// not shown, colour 0, GraphScale as given.
Horizontal_Lines defaultHorizontalLines(int axis, qint32 graphScale);

// The texts a row stores for a memo value: the empty-column marker for an empty text.
QString memoText(const QString& text);

} // namespace kalvix::multichannel
