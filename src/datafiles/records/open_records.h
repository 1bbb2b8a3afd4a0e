#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// Opening the records marked in the Open Record list: one record goes to the graph of its
// family, several multi-channel records go together into the overlay graph. Widget-free: the
// graphs and the serial decoders are reached through the seams below, which the program fills
// when it is put together (a seam left empty means that graph is not there yet).
namespace kalvix::records {

// A record of a data file: its full path and its position in the file's table (from 1).
using RecordRef = QPair<QString, qint64>;

// The decoder a single-trace download of a logger type goes to.
enum class SingleTraceDecoder { Mk1, Mk2, Thermistor, Current, Voltage };
struct DecoderChoice {
    SingleTraceDecoder decoder;
    int voltageRange;            // 0 or 1 for Voltage
    bool temperatureReadings;    // the value App_Config.Temperature_Readings takes first
};
DecoderChoice Decoder_Of_Logger_Type(int loggerType);

// Logger types whose data files hold multi-channel data sets.
bool Is_Multi_Channel_Type(int loggerType);

struct OpenRecordSeams {
    // Open_Logger_File: loads one record into the data model; false when it failed.
    std::function<bool(const QString& path, qint64 recordNumber)> openFile;
    // The serial decoder of a single-trace download; each builds the readings and shows the
    // report graph. Returns false when nothing could be shown.
    std::function<bool(SingleTraceDecoder decoder, int voltageRange)> decodeSingleTrace;
    // The multi-channel graph of Logger_Collection's item 1; false when the graph failed to load.
    std::function<bool()> showMultiChannelGraph;
    // The overlay graph of every data set in Logger_Collection.
    std::function<bool()> showOverlayGraph;
};

// The program's seams. openFile defaults to Open_Logger_File.
OpenRecordSeams& openRecordSeams();

enum class OpenOutcome {
    NothingMarked,   // message 311: the window stays
    Failed,          // an open failed (message 312): the window stays
    Opened,          // the record(s) went to their graph: the window closes
    Refused,         // an overlay held a record of another family: the window closes
};

// Opens the records in order with the program's seams and tells the user about failures.
OpenOutcome Open_Records(const QList<RecordRef>& records);
OpenOutcome Open_Records(const QList<RecordRef>& records, const OpenRecordSeams& seams);

} // namespace kalvix::records
