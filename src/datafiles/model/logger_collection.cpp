/*
 * Keeps the program's list of data sets and the parallel list of their readings, and reads the
 * fields that every data set family shares. Both lists are function-local statics, built at the
 * first call and changed in place through the references handed out. The field accessors visit
 * whichever family the variant holds and return references into it, so a write reaches the stored
 * data set. Prepare_Trace_Element sizes the readings alone; the caller has to add the matching
 * data set itself to keep the two lists in step.
 */
#include "datafiles/model/logger_collection.h"

#include <algorithm>

namespace kalvix {

TraceRecord TraceRecord::empty()
{
    TraceRecord r;
    r.XData = QVector<double>(1, 0.0);
    for (auto& y : r.YData)
        y = QVector<float>(1, 0.0f);
    return r;
}

LoggerCollection& Logger_Collection()
{
    static LoggerCollection collection;
    return collection;
}

TraceDataArray& Trace_Data()
{
    static TraceDataArray traces;
    return traces;
}

void Reset_Trace_Data()
{
    Trace_Data().assign(1, TraceRecord::empty());
}

void Prepare_Trace_Element(int t)
{
    auto& traces = Trace_Data();
    if (t <= 0)
        traces.clear();
    // A negative t counts as 0 and leaves one element. With t = 2 the array gets elements 0 to 2,
    // and anything beyond 2 is dropped. Resizing may move the elements, so a TraceRecord reference
    // taken earlier must not be used afterwards.
    traces.resize(size_t(std::max(t, 0)) + 1);
    traces.back() = TraceRecord::empty();
}

void Release_Logger_Collections()
{
    Logger_Collection().clear();
    Trace_Data().clear();
}

namespace {
// decltype(auto) passes on a reference returned by the visitor; plain auto would return a copy,
// and the accessors below could not hand out the field itself.
template <class F>
decltype(auto) visitAll(DataSet& ds, F&& f) { return std::visit(std::forward<F>(f), ds); }
template <class F>
decltype(auto) visitAll(const DataSet& ds, F&& f) { return std::visit(std::forward<F>(f), ds); }
} // namespace

QString& serialNo(DataSet& ds) { return visitAll(ds, [](auto& d) -> QString& { return d.Serial_No; }); }
const QString& serialNo(const DataSet& ds) { return visitAll(ds, [](const auto& d) -> const QString& { return d.Serial_No; }); }
const QString& typeString(const DataSet& ds) { return visitAll(ds, [](const auto& d) -> const QString& { return d.TypeString; }); }
qint32 loggerType(const DataSet& ds) { return visitAll(ds, [](const auto& d) { return d.logger_type; }); }

KeyedCollection<Graph_Information>& graphInfo(DataSet& ds)
{
    return visitAll(ds, [](auto& d) -> KeyedCollection<Graph_Information>& { return d.Graph_Info; });
}
const KeyedCollection<Graph_Information>& graphInfo(const DataSet& ds)
{
    return visitAll(ds, [](const auto& d) -> const KeyedCollection<Graph_Information>& { return d.Graph_Info; });
}
KeyedCollection<Horizontal_Lines>& horzLineInfo(DataSet& ds)
{
    return visitAll(ds, [](auto& d) -> KeyedCollection<Horizontal_Lines>& { return d.HorzLine_Info; });
}
const KeyedCollection<Horizontal_Lines>& horzLineInfo(const DataSet& ds)
{
    return visitAll(ds, [](const auto& d) -> const KeyedCollection<Horizontal_Lines>& { return d.HorzLine_Info; });
}
bool& dbSupportsHorizontalLines(DataSet& ds)
{
    return visitAll(ds, [](auto& d) -> bool& { return d.dB_Supports_Horizontal_Lines; });
}
bool dbSupportsHorizontalLines(const DataSet& ds)
{
    return visitAll(ds, [](const auto& d) { return d.dB_Supports_Horizontal_Lines; });
}

std::optional<double> issuedTimeStamp(const DataSet& ds)
{
    return visitAll(ds, [](const auto& d) -> std::optional<double> {
        if (!d.Log_Params)
            return std::nullopt;
        return d.Log_Params->Issued_Time_Stamp;
    });
}

KeyedCollection<ReaderLogClass>* readerLog(DataSet& ds)
{
    // Tests the families by name because not every one has a READERLOG. A family added to the
    // variant would compile here unnoticed and give nullptr.
    if (auto* b = std::get_if<iButton_Class>(&ds))
        return &b->READERLOG;
    if (auto* m = std::get_if<QM46xMk3TagClass>(&ds))
        return &m->READERLOG;
    return nullptr;
}
const KeyedCollection<ReaderLogClass>* readerLog(const DataSet& ds)
{
    return readerLog(const_cast<DataSet&>(ds));
}

int Max_Yaxis_Index(const DataSet& ds)
{
    // Starting from 0 makes negative indexes count as none: indexes 1, 3, 2 give 3, and the result
    // is at least 1.
    int highest = 0;
    for (const auto& g : graphInfo(ds))
        highest = std::max(highest, int(g.YaxisIndex));
    return highest == 0 ? 1 : highest;
}

} // namespace kalvix
