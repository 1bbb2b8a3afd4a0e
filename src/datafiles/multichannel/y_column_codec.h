#pragma once

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"

#include <QString>

#include <optional>

// The readings columns "LOGGED_DATA_Y_CH1".."LOGGED_DATA_Y_CH9" and "LOGGED_DATA_Y": four
// upper-case hex digits per reading, the 16-bit raw count of the network-logger control's
// encoder. A channel without readings is stored as one NUL character.
namespace kalvix::multichannel {

// "" for the empty-column marker and for blank texts; the text unchanged otherwise.
QString columnText(const QString& stored);

struct YEncodeResult {
    QString text;        // the column text; empty when error is set
    QString error;       // why the channel could not be encoded (for the log)
    int reading = 0;     // the reading (1-based) that could not be encoded; 0 for a fault of the channel
    bool ok() const { return error.isEmpty(); }
};

// Get_YData_Hex: the column text of channel 1..9 of dataSet, read back from the graph's
// readings. The display conversions are undone (degrees F to C for the temperature inputs
// (Is_Temperature_Type) of channels 1 to 8 when temperatureScale is 1; the engineering scaling
// of channels 5 to 9 when it is on, for the inputs that take it (takesEngineeringScaling)) and
// each value is encoded with the channel's input type and linearisation (Mk3 tags: input type
// 2, linearisation 0). A channel whose ShowOnGraph is false gives the empty-column marker. Any
// value the encoder refuses fails the whole channel: nothing partial is ever stored.
YEncodeResult Get_YData_Hex(const DataSet& dataSet, int channel, const GraphReadingsSource& readings,
                            int temperatureScale);

// Transfer_YData: decodes a column text into YData channel of trace, sized to the trace's
// XData (readings beyond the text stay 0). Channel 9 keeps the raw count; input type 8
// (humidity) is decoded with linearisation 0 and held within 0.004..99.996; the engineering
// scaling of scalingSource's channel 5..9 is applied where it is on (for the inputs that take
// it, takesEngineeringScaling). An error text when the text does not decode (bad digits, more readings than the
// trace holds, an input type the decoder does not know); trace untouched then.
std::optional<QString> Transfer_YData(TraceRecord& trace, QAnyStringView text, int channel, qint32 inputType,
                                      qint32 linearisation, const DataSet* scalingSource);

} // namespace kalvix::multichannel
