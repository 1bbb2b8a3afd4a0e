#pragma once

#include "datafiles/model/data_sets.h"

#include <QVector>

#include <array>
#include <memory>
#include <variant>
#include <vector>

namespace kalvix {

// One data set of any family.
using DataSet = std::variant<iButton_Class, QM46xMk3TagClass, QM9000_Class>;

// The data sets in memory: item 1 is the current logger, items 2..n are stacked for the
// overlay graph. Positions count from 1; keys are unique without regard to letter case.
// Items are held by shared pointer so a reference to a data set stays valid while others
// are added or removed.
class LoggerCollection {
public:
    int count() const { return m_items.count(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    DataSet& item(int position) { return *m_items.item(position); }
    const DataSet& item(int position) const { return *m_items.item(position); }
    DataSet& item(const QString& key) { return *m_items.item(key); }
    std::shared_ptr<DataSet> shared(int position) const { return m_items.item(position); }
    bool contains(const QString& key) const { return m_items.contains(key); }
    QString keyAt(int position) const { return m_items.keyAt(position); }
    // Appends a data set; a key already in use throws std::invalid_argument.
    DataSet& add(DataSet dataSet, const QString& key)
    {
        return *m_items.add(std::make_shared<DataSet>(std::move(dataSet)), key);
    }
    void remove(int position) { m_items.remove(position); }
    void clear() { m_items.clear(); }

private:
    KeyedCollection<std::shared_ptr<DataSet>> m_items;
};

// The readings of one data set: element t of Trace_Data belongs to item t + 1 of
// Logger_Collection.
struct TraceRecord {
    QVector<double> XData;                 // day value of every sample
    std::array<QVector<float>, 9> YData;   // channels 1..9 at [0]..[8]; engineering values
    QString Trace_Serial_No;

    QVector<float>& y(int channel) { return YData.at(size_t(channel - 1)); }
    const QVector<float>& y(int channel) const { return YData.at(size_t(channel - 1)); }

    // XData and all nine YData arrays one zero element each.
    static TraceRecord empty();
    bool operator==(const TraceRecord&) const = default;
};

using TraceDataArray = std::vector<TraceRecord>;

// The program's one collection of data sets and its parallel readings array (user-interface
// thread only).
LoggerCollection& Logger_Collection();
TraceDataArray& Trace_Data();

// Trace_Data as one element with one zero sample (what a download or the Open Record window
// starts from).
void Reset_Trace_Data();
// Gives Trace_Data the bounds 0..t: made anew when t is 0, otherwise extended keeping elements
// 0..t-1; element t becomes TraceRecord::empty().
void Prepare_Trace_Element(int t);
// Empties Logger_Collection and Trace_Data (shutdown, failed graph load).
void Release_Logger_Collections();

// Fields every family has, whatever its class.
QString& serialNo(DataSet& ds);
const QString& serialNo(const DataSet& ds);
const QString& typeString(const DataSet& ds);
qint32 loggerType(const DataSet& ds);
KeyedCollection<Graph_Information>& graphInfo(DataSet& ds);
const KeyedCollection<Graph_Information>& graphInfo(const DataSet& ds);
KeyedCollection<Horizontal_Lines>& horzLineInfo(DataSet& ds);
const KeyedCollection<Horizontal_Lines>& horzLineInfo(const DataSet& ds);
bool& dbSupportsHorizontalLines(DataSet& ds);
bool dbSupportsHorizontalLines(const DataSet& ds);
// The issue time stamp of the mission; nullopt when the data set has no Log_Params.
std::optional<double> issuedTimeStamp(const DataSet& ds);
// The reader log; nullptr for the network logger, which has none.
KeyedCollection<ReaderLogClass>* readerLog(DataSet& ds);
const KeyedCollection<ReaderLogClass>* readerLog(const DataSet& ds);

// The highest YaxisIndex among the data set's Graph_Info items; 1 when there is none or it is 0.
int Max_Yaxis_Index(const DataSet& ds);

} // namespace kalvix
