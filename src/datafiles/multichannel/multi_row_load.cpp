/*
 * Turns one stored row into a data set and its readings. loadDownloadRow picks a loader by logger
 * type; the loader reads the header through MultiRowReader, compares check values where the layout
 * has them, decodes the readings into trace element t and, when it gets that far, ends in
 * finishLoad, which appends the data set. Unreadable rows end in a LoadError exception, while a
 * refusal or too few readings comes back as a LoadOutcome. Check values and channels are shared
 * out to at most two helper threads, but the row itself is read by the calling thread alone.
 */
#include "datafiles/multichannel/multi_row_load.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/column_codecs_adapter.h"
#include "datafiles/multichannel/multi_rows.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/multichannel/y_column_codec.h"
#include "datafiles/storable_readings.h"
#include "platform/jet/jet_database.h"
#include "platform/prompt.h"
#include "shell/download_refusals.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <system_error>
#include <vector>

namespace kalvix::multichannel {

namespace {

// A logger file's words in the interface language (English where the language file lacks them).
QString openWords(const char* key, const char* english) { return Language_Text_Or("LOGGER_FILE", key, english); }

// A decoder's account of damaged readings goes to the log; the user reads which readings.
LoadError timesUnreadable(const QString& detail)
{
    // The decoder's detail stays in the log. The error is returned and not thrown here, so the
    // caller's throw shows where the load ends.
    Write_Log(QStringLiteral("Sample times not decoded: %1").arg(detail));
    return {openWords("TIMES_UNREADABLE", "The times of the download's readings cannot be read: they are damaged."), 13};
}
LoadError channelUnreadable(int channel, const QString& detail)
{
    Write_Log(QStringLiteral("Channel %1 not decoded: %2").arg(channel).arg(detail));
    return {openWords("CHANNEL_UNREADABLE", "The readings of channel %1 cannot be read: they are damaged.").arg(channel), 13};
}


// Calls fn with the value's text. The reading texts come as the bytes read from the file and go
// to the check and the decoders so, never widened to a QString copy of several megabytes.
template <typename Fn>
auto withText(const jet::Value& v, Fn&& fn)
{
    // The view handed to fn owns nothing: it points into the value or into the local text below,
    // so fn must finish with it before returning and must not keep it.
    if (const QByteArray* bytes = v.asciiBytes())
        return fn(QAnyStringView(QLatin1StringView(*bytes)));
    const QString text = v.toText();
    return fn(QAnyStringView(text));
}

// Work handed to other threads while this one goes on with its own share: work(part) for each
// part (0..parts-1) on a thread of its own, or here at once when no thread can be had. Waited
// for before the tasks' owner goes.
class SideTasks {
public:
    // The work is copied into each task, but whatever it captured by reference is not. Declare
    // those objects before the SideTasks, so that they are destroyed after its destructor has
    // waited.
    SideTasks(int parts, const std::function<void(int part)>& work)
    {
        for (int part = 0; part < parts; ++part) {
            try {
                // The async policy forces a real thread; with the default policy the task could be
                // put off until somebody waits for it, and nothing would run side by side.
                m_done.push_back(std::async(std::launch::async, work, part));
            } catch (const std::system_error&) {
                // No future is stored for a part done here, so wait() has nothing to collect for
                // it.
                work(part);
            }
        }
    }
    SideTasks(const SideTasks&) = delete;
    SideTasks& operator=(const SideTasks&) = delete;
    // Waits without get(), so an exception kept by a task is not thrown out of a destructor. This
    // matters when the owner leaves early, by a return or a throw, while tasks still use its
    // locals.
    ~SideTasks()
    {
        for (std::future<void>& done : m_done)
            if (done.valid())
                done.wait();
    }
    // get() rethrows what a task threw and uses the future up. A second call therefore finds no
    // valid future and returns at once, which lets callers call it inside a loop.
    void wait()
    {
        for (std::future<void>& done : m_done)
            if (done.valid())
                done.get();
    }

private:
    std::vector<std::future<void>> m_done;
};

// This thread's share of the long texts of a row, the rest going to up to kSideParts others.
constexpr int kSideParts = 2;
// A third of the texts, rounded up: 10 texts give (10 + 2) / 3 = 4 for this thread and 6 for the
// others, 1 text gives 1, and none gives 0.
qsizetype ownShare(qsizetype count) { return (count + kSideParts) / (kSideParts + 1); }
// Never more helpers than texts left: 6 left give 2 parts, 1 gives 1, and 0 gives 0, in which case
// SideTasks starts nothing.
int sideParts(qsizetype rest) { return int(std::min<qsizetype>(kSideParts, rest)); }

// Reads the current row; a missing column or a Null where a value is needed ends the open
// through the error end.
class MultiRowReader {
public:
    // Holds a reference to the recordset, which must stay on the same row while the reader lives:
    // values already cached would otherwise be mixed with those of another row.
    explicit MultiRowReader(jet::Recordset& rs) : m_rs(rs) {}

    bool has(const QString& name) const { return m_rs.hasField(name); }
    // The only way to a field's value, Null included. It changes the cache without a lock, so it
    // must not be called from a side task; values for other threads are fetched beforehand.
    jet::Value raw(const QString& name)
    {
        // Long texts are read for their check value and again to decode them: read once.
        const QString key = name.toLower();
        // The key is in lower case, so a name written in different cases shares one entry.
        if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it;
        if (!m_rs.hasField(name))
            throw LoadError{openWords("COLUMN_MISSING", "Item '%1' not found in this collection.").arg(name), 3265};
        jet::Value v = m_rs.field(name);
        m_cache.insert(key, v);
        return v;
    }
    // For fields that must hold something. Callers that can go on without a value use raw() and
    // test for Null themselves.
    jet::Value value(const QString& name)
    {
        jet::Value v = raw(name);
        if (v.isNull())
            throw LoadError{openWords("VALUE_MISSING", "Invalid use of Null (%1)").arg(name), 94};
        return v;
    }
    QString text(const QString& name) { return unmarkedText(value(name).toText()); }
    QString trimmed(const QString& name) { return text(name).trimmed(); }
    double dbl(const QString& name) { return value(name).toDouble(); }
    // Narrowed to float without the range test that the whole-number readers make.
    float single(const QString& name) { return float(value(name).toDouble()); }
    bool boolean(const QString& name) { return value(name).toBool(); }
    qint32 lng(const QString& name) { return qint32(ranged(name, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())); }
    // Values outside 0 to 255 end the load instead of wrapping round: 256 is refused and does not
    // turn into 0.
    Byte byte(const QString& name) { return Byte(ranged(name, 0, 255)); }

private:
    // The limits are tested before rounding, so for a byte 254.6 becomes 255 while 255.4 is
    // refused, and so is -0.4. The finite test comes first because a NaN would pass both
    // comparisons.
    qint64 ranged(const QString& name, qint64 lo, qint64 hi)
    {
        const jet::Value v = value(name);
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < double(lo) || d > double(hi))
            throw LoadError{openWords("VALUE_OVERFLOW", "Overflow (%1)").arg(name), 6};
        // Whole numbers are taken as they are; others are rounded to the nearest, halves away from
        // zero, so 2.5 gives 3.
        return v.isInteger() ? v.toInt() : qint64(std::llround(d));
    }
    jet::Recordset& m_rs;
    QHash<QString, jet::Value> m_cache;
};


// Puts both comments into the state of not being placed. Open_Selected_dB reads the stored
// comments after the row has been loaded, so nothing of them is expected here.
void unplaceComments(Graph_Information& g)
{
    g.Comment1.clear();
    g.Comment2.clear();
    g.Comment1index = 0;
    g.Comment2index = 0;
    g.Comment1LegendPositionXY_DegC.clear();
    g.Comment2LegendPositionXY_DegC.clear();
    g.Comment1PositionX = kUnplacedComment;
    g.Comment2PositionX = kUnplacedComment;
    g.Comment1PositionY_DegC = float(kUnplacedComment);
    g.Comment2PositionY_DegC = float(kUnplacedComment);
    g.Comment1showPosition = false;
    g.Comment2showPosition = false;
}

// Fills what every layout with display columns shares. InputType, lin and ShowOnGraph have to be
// set before the readings are decoded, since they decide whether and how a channel's text is read.
// Callers that force some of these fields do so after this call.
void readDisplay(MultiRowReader& r, int n, Graph_Information& g)
{
    g.GraphScale = r.lng(channelColumn(n, "GraphScale"));
    g.ShowOnGraph = r.boolean(channelColumn(n, "ShowOnGraph"));
    g.HIDE = r.boolean(channelColumn(n, "HIDE"));
    g.InputType = r.lng(channelColumn(n, "InputType"));
    g.Custom_Units = r.text(channelColumn(n, "Custom_Units"));
    g.YaxisIndex = r.byte(channelColumn(n, "YaxisIndex"));
    g.Descriptor = r.text(channelColumn(n, "Descriptor"));
    g.lin = r.lng(channelColumn(n, "Lin"));
    g.SubSet = r.byte(channelColumn(n, "SubSet"));
}

// The start time is not a column of its own in this layout: it is set to the issue time, whatever
// the delay in Delayed_Start_Secs.
iButton_Log_Params_Class readButtonMission(MultiRowReader& r)
{
    iButton_Log_Params_Class lp;
    lp.Alarm_Flags = r.lng("Alarm_Flags");
    lp.Delay_Count_Down = 0;
    lp.Delayed_Start_Secs = r.lng("Delayed_Start_Secs");
    lp.FIFO_Memory = r.lng("Memory_Useage");
    lp.Issued_Time_Stamp = r.dbl("Issued_DateTime");
    lp.Last_Reading = r.dbl("End_DateTime");
    lp.LoggerFull = r.boolean("Logger_Full");
    lp.Memory_Size_In_Readings = r.lng("Memory_Size_In_Readings");
    lp.ParameterCount = r.byte("ParameterCount");
    lp.Readings = r.lng("Readings");
    lp.Roll_Over_Occured = r.boolean("RollOver_Occured");
    lp.Sample_Rate = r.dbl("Sample_Rate");
    // Copied from the field above, so the issue time has to be read first.
    lp.Start_Time_Stamp = lp.Issued_Time_Stamp;
    return lp;
}

// The two alarm times are fixed at 1, since no column is read for them; a high resolution flag
// becomes 1 or 0.
Generic_TempRHClass readButtonChannel(MultiRowReader& r, int n)
{
    Generic_TempRHClass c;
    c.Alarm_Enabled = r.boolean(channelColumn(n, "Alarm_Enabled"));
    c.Alarm_Hi = r.single(channelColumn(n, "Alarm_Max"));
    c.Alarm_Lo = r.single(channelColumn(n, "Alarm_Min"));
    c.Alarm_Time = 1;
    c.Alarm_Time2 = 1;
    c.Channel_Enabled = r.boolean(channelColumn(n, "Channel_Enabled"));
    c.Channel_ID = r.byte(channelColumn(n, "Channel_ID"));
    c.Resolution = r.boolean(channelColumn(n, "Hi_Resolution")) ? 1 : 0;
    return c;
}

// CH1/CH2 of the humidity logger, CH1 of the temperature button loggers.
Graph_Information readButtonGraphChannel(MultiRowReader& r, int n, qint32 alarmFlags)
{
    Graph_Information g;
    g.AlarmHi = r.single(channelColumn(n, "Alarm_Max"));
    g.AlarmLo = r.single(channelColumn(n, "Alarm_Min"));
    // Channel n owns bit n - 1: with alarm flags of 2, channel 2 has an alarm and channel 1 has
    // none. Unlike in loadNetwork, the bit counts even where the channel's alarm is switched off.
    g.AlarmOccured = (alarmFlags & (1 << (n - 1))) != 0;
    g.AlarmsEnabled = r.boolean(channelColumn(n, "Alarm_Enabled"));
    readDisplay(r, n, g);
    unplaceComments(g);
    return g;
}

// Fills the humidity channel of loggers for which only temperature is read, so the data set has
// the same shape as that of a humidity logger.
Generic_TempRHClass humidityPlaceholder()
{
    Generic_TempRHClass c;
    c.Alarm_Hi = 85;
    c.Alarm_Lo = -40;
    c.Alarm_Time = 1;
    c.Alarm_Time2 = 1;
    c.Channel_ID = 2;
    return c;
}

// One stored text with the column that holds its check value. The label is used for the log line
// alone.
struct CheckPair {
    QString textColumn;
    QString checkColumn;
    QString label;   // "XData" or "CHn YData"
};

// Compares the stored check values with the texts; true when one differs. With probe set, a
// missing check column means the row has no check values at all.
bool checkValuesFail(MultiRowReader& r, const QList<CheckPair>& pairs, const QStringList& probeColumns, bool probe)
{
    // The probe looks for all the check columns before a text is read. Without it, a missing check
    // column reaches raw() below and ends the load with an error.
    if (probe) {
        for (const auto& c : probeColumns) {
            if (!r.has(c)) {
                Write_Log(QStringLiteral("No CRC data in this db record"));
                return false;
            }
        }
    }
    // The texts are long and their check values depend on nothing else: those of the later
    // pairs are worked out on other threads while this one works out the first ones.
    const qsizetype half = ownShare(pairs.size());
    // Sized for all the pairs, so that an index means the same pair in each list; the first
    // entries stay unused. Both lists are declared before the tasks that use them.
    std::vector<jet::Value> laterTexts(size_t(pairs.size()));
    std::vector<qint32> laterCrcs(size_t(pairs.size()));
    // The later texts are fetched here because the reader may not be used by the tasks. A missing
    // column is passed over for now and raises its error when its turn comes in the loop below.
    for (qsizetype i = half; i < pairs.size(); ++i)
        if (r.has(pairs[i].textColumn))
            laterTexts[size_t(i)] = r.raw(pairs[i].textColumn);
    const int parts = sideParts(pairs.size() - half);
    // With 10 pairs this thread takes 0 to 3, one task 4, 6 and 8, the other 5, 7 and 9. Each task
    // writes its own entries only, so no lock is needed.
    SideTasks later(parts, [&](int part) {
        for (qsizetype i = half + part; i < pairs.size(); i += parts)
            if (!laterTexts[size_t(i)].isNull())
                laterCrcs[size_t(i)] = withText(laterTexts[size_t(i)], [](QAnyStringView t) { return columnCrc(t); });
    });
    // Goes through the pairs in order, so the log names the first one that differs, however the
    // work was shared out. An early return still waits for the tasks through their destructor.
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const CheckPair& p = pairs[i];
        const jet::Value text = r.raw(p.textColumn);
        // A Null text ends the comparison as if the row had no check values; the pairs after it
        // are not compared.
        if (text.isNull()) {
            Write_Log(QStringLiteral("No CRC data in this db record"));
            return false;
        }
        const jet::Value stored = r.raw(p.checkColumn);
        // Without a stored check value there is nothing to compare, so this pair is passed over
        // and the next one is tried.
        if (stored.isNull())
            continue;
        // Needed before the first later result is read; for the pairs after that it returns at
        // once.
        if (i >= half)
            later.wait();
        const qint32 calc = i >= half ? laterCrcs[size_t(i)]
                                      : withText(text, [](QAnyStringView t) { return columnCrc(t); });
        // A stored value no integer holds matches no check value.
        const std::optional<qint64> storedCrc = stored.toIntChecked();
        if (storedCrc != calc) {
            Write_Log(QStringLiteral("Checksum Fail, %1.  Calc = %2, dB = %3").arg(p.label).arg(calc).arg(stored.toText()));
            return true;
        }
    }
    return false;
}

// Both ends are included: from 1 to 9 gives nine pairs, and the pattern's %1 becomes the channel
// number.
QList<CheckPair> channelPairs(int from, int to, const char* textPattern)
{
    QList<CheckPair> pairs;
    for (int n = from; n <= to; ++n)
        pairs.append({QString::fromLatin1(textPattern).arg(n), channelColumn(n, "CHECK"), QStringLiteral("CH%1 YData").arg(n)});
    return pairs;
}

// The two questions about a damaged download; true to go on.
bool continueWithBadChecks(bool warningIcon)
{
    // The first box only informs and its answer is ignored; the second asks. Whatever is not Yes
    // counts as a refusal.
    MessageRequest first;
    first.title = kApplicationTitle;
    first.text = Language_Text_Or("FILE_OPEN", "CHECKSUM_BAD", "File Checksum bad");
    first.icon = warningIcon ? PromptIcon::Exclamation : PromptIcon::None;
    prompts().message(first);
    MessageRequest ask;
    ask.title = kApplicationTitle;
    ask.text = Language_Text_Or("FILE_OPEN", "CONTINUE_DAMAGED", "Continue to open occurpted file?");
    ask.icon = PromptIcon::Question;
    ask.buttons = PromptButtons::YesNo;
    return prompts().message(ask) == PromptResult::Yes;
}

void addDefaultLines(DataSet& ds, bool mk3)
{
    // Lines already in the data set are dropped first, so each axis ends up with exactly one
    // default entry.
    auto& lines = horzLineInfo(ds);
    lines.clear();
    const auto& info = graphInfo(ds);
    const int axes = Max_Yaxis_Index(ds);
    for (int i = 1; i <= axes; ++i) {
        // An axis beyond the last graph entry has no scale to take: with 4 entries and 5 axes the
        // fifth gets scale 0. The test also keeps item() from being asked for an entry that does
        // not exist.
        const qint32 scale = (mk3 || i > info.count()) ? 0 : info.item(i).GraphScale;
        lines.add(defaultHorizontalLines(i, scale));
    }
}


// What the loaders are given and what they find out. The reader is a reference to the one
// loadDownloadRow owns, so a context must not outlive that call. The two findings at the end are
// filled by single loaders and stay empty otherwise.
struct LoadContext {
    MultiRowReader& r;
    // Place of the new data set in the collection, and of its readings in Trace_Data; the two must
    // match.
    int t = 0;
    int generation = 0;
    bool lineTable = false;
    qint32 record = 0;
    int loggerType = 0;   // the type the file's password belongs to
    DewPointCheck dewPoint;   // of a humidity button's download
    std::vector<ElectricalInput> electricalInputs;   // of a network download
};

// The reading count sizes the trace before the texts are decoded (samples beyond the text stay
// 0), so a count beyond what the logger type's memory holds is a damaged row, not a request
// for gigabytes. The reads keep no download beyond the same limit (storableReadingCount).
void checkReadingCount(const LoadContext& c, qint64 readings)
{
    // Zero or a negative count is let through here; a download with too few readings is turned
    // away in finishLoad.
    if (readings > 0 && !storableReadingCount(c.loggerType, readings)) {
        const LoggerTypeInfo* info = loggerTypeInfo(c.loggerType);
        // A type without an entry shows a limit of 0 in the message.
        throw LoadError{readingsBeyondMemoryText(c.loggerType, readings, info ? info->maxStoredReadings : 0),
                        jet::errorNumber(jet::ErrorKind::Damaged)};
    }
}

void decodeX(TraceRecord& trace, const LoadContext& c, qint32 readings)
{
    // Has to come before the decoding, which is given the count.
    checkReadingCount(c, readings);
    // The decoder reports damage by returning a text, and no text means success; the text becomes
    // the error that ends the load.
    if (const auto e = withText(c.r.value("LOGGED_DATA_X"),
                                [&](QAnyStringView text) { return transferXData(trace, text, readings); }))
        throw timesUnreadable(*e);
}

// Decodes one channel into the trace. The type and lin are parameters and not taken from the data
// set, because loadMk3 passes fixed ones.
void decodeY(TraceRecord& trace, MultiRowReader& r, const QString& column, int channel, qint32 type, qint32 lin,
             const DataSet* scaling)
{
    if (const auto e = withText(r.value(column), [&](QAnyStringView text) {
            return Transfer_YData(trace, text, channel, type, lin, scaling);
        }))
        throw channelUnreadable(channel, *e);
}

// Appends the data set under its file key; the trace element t is filled already.
void appendDataSet(DataSet ds, const LoadContext& c)
{
    // Built before the data set is moved away, as it needs the serial number. Serial A1, record 3
    // and place 0 give A1_r3_d0; the record goes in as the caller passed it.
    const QString key = QStringLiteral("%1_r%2_d%3").arg(serialNo(ds)).arg(c.record).arg(c.t);
    Logger_Collection().add(std::move(ds), key);
}

// Must run before the check values are compared: it clears the flag that a failed comparison sets,
// and the flag of an earlier open would otherwise remain.
void prepareTrace(int t)
{
    Prepare_Trace_Element(t);
    appConfig().File_Checksum_Failed = false;
}

// True unless a check value differs and the user declines to open the damaged download.
bool checksAccepted(MultiRowReader& r, const QList<CheckPair>& pairs, const QStringList& probe, bool warningIcon)
{
    if (!checkValuesFail(r, pairs, probe, true))
        return true;
    // Set before the question, so the flag stays true whichever answer the user gives.
    appConfig().File_Checksum_Failed = true;
    return continueWithBadChecks(warningIcon);
}

// The readings of channels 1..channels that the graph shows. The later ones are decoded on
// other threads meanwhile, into readings of their own that are taken over in channel order: the
// first channel that cannot be read still ends the load, with the channels before it decoded
// and none after it.
void decodeChannels(TraceRecord& trace, MultiRowReader& r, const DataSet& ds, int channels)
{
    const auto column = [](int n) { return QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n); };
    // Hidden channels are left out before the work is shared, so the shares count just the
    // channels to be decoded.
    std::vector<int> shown;
    for (int n = 1; n <= channels; ++n)
        if (graphInfo(ds).item(n).ShowOnGraph)
            shown.push_back(n);
    // A channel whose text cannot be had is left to its turn, which ends the load there.
    std::vector<std::pair<int, jet::Value>> later;
    // With all of channels 1 to 9 shown, this thread keeps 1, 2 and 3, one task gets 4, 6 and 8
    // and the other 5, 7 and 9.
    for (size_t i = size_t(ownShare(qsizetype(shown.size()))); i < shown.size(); ++i) {
        try {
            later.emplace_back(shown[i], r.value(column(shown[i])));
        } catch (const LoadError&) {
        }
    }
    // The tasks fill a trace of their own, since this thread is writing to the real one meanwhile.
    // It starts with the same day values, so the times have to be decoded before this method is
    // called.
    TraceRecord laterTrace;
    laterTrace.XData = trace.XData;
    // Indexed by channel number, which starts at 1, hence the one extra entry.
    std::vector<std::optional<QString>> laterErrors(size_t(channels) + 1);
    const int parts = sideParts(qsizetype(later.size()));
    // Declared last, so its destructor waits before the texts, errors and readings above are
    // destroyed, also when a channel throws below.
    SideTasks side(parts, [&](int part) {
        for (size_t i = size_t(part); i < later.size(); i += size_t(parts)) {
            const auto& [n, text] = later[i];
            const auto& g = graphInfo(ds).item(n);
            laterErrors[size_t(n)] = withText(text, [&, n = n](QAnyStringView t) {
                return Transfer_YData(laterTrace, t, n, g.InputType, g.lin, &ds);
            });
        }
    });
    for (const int n : shown) {
        const auto decoded = std::find_if(later.begin(), later.end(), [n](const auto& l) { return l.first == n; });
        // Not among the prepared ones: either this thread's own share or a channel whose text
        // could not be had, for which the column is asked again and the same error now leaves the
        // method.
        if (decoded == later.end()) {
            const auto& g = graphInfo(ds).item(n);
            decodeY(trace, r, column(n), n, g.InputType, g.lin, &ds);
            continue;
        }
        // Waits for all the tasks and not just for this channel's; after the first time it costs
        // nothing.
        side.wait();
        if (const auto& e = laterErrors[size_t(n)])
            throw channelUnreadable(n, *e);
        trace.y(n) = std::move(laterTrace.y(n));
    }
}

// The end every loader shares: the default lines, then the data set is appended when its
// trace holds readings enough.
LoadOutcome finishLoad(DataSet ds, const TraceRecord& trace, const LoadContext& c, bool mk3Lines)
{
    addDefaultLines(ds, mk3Lines);
    // Here the data set is simply dropped, so the collection stays as it was.
    if (!enoughReadingsToKeep(trace))
        return LoadOutcome::TooFewReadings;
    appendDataSet(std::move(ds), c);
    return LoadOutcome::Loaded;
}

// The header fields the two button layouts share.
void readButtonHeader(MultiRowReader& r, iButton_Class& b, bool lineTable)
{
    b.Serial_No = r.text("Manufacturer_Serial_No");
    b.Total_Samples_Since_New = r.lng("Total_Samples_New");
    b.Date_Of_Calibration = r.dbl("Date_of_Calibration");
    b.Date_Of_Manufacture = r.dbl("Date_of_Manufacture");
    b.OwnerManifestText = r.trimmed("Owner_Manifest_Text");
    b.UserManifestText = r.trimmed("User_Manifest_Text");
    b.dB_Supports_Horizontal_Lines = lineTable;
}

// Reads nine channels in three groups: 1 to 4, 5 to 8 with input type and scaling, and the
// frequency channel 9. The graph entries are then built from the same columns, whose values come
// from the reader's cache the second time.
LoadOutcome loadNetwork(LoadContext& c)
{
    MultiRowReader& r = c.r;
    QM9000_Class q;
    q.Serial_No = r.trimmed("Serial_No");
    q.Date_Of_Manufacture = r.dbl("DOM");
    q.SoftwareVersion = r.trimmed("SW_VER");
    q.TypeString = r.trimmed("TypeString");
    q.logger_type = r.lng("LoggerType");
    q.Date_Of_Calibration = r.dbl("DOC");
    q.TEMPERATURE_UNITS = r.lng("Temp_Units");
    q.BatteryDate = r.dbl("Battery_Date");
    q.Location = r.trimmed("Location");
    q.OwnerManifestText = r.trimmed("Owner_Text");
    q.UserManifestText = r.trimmed("User_Text");
    q.dB_Supports_Horizontal_Lines = c.lineTable;

    QM9000_Log_Params_Class lp;
    lp.Readings = r.lng("Readings");
    lp.MaxReadings = r.lng("MaxReadings");
    lp.Delayed_Start = 0;
    lp.Digital_Start = r.boolean("Digital_Start");
    lp.FIFO_Memory = r.boolean("FIFO_Memory");
    lp.Issued_Time_Stamp = r.dbl("Issued_DateTime");
    lp.Last_reading_Time_Stamp = r.dbl("Last_Time_Stamp");
    lp.LoggerFull = r.boolean("LoggerFull");
    lp.LogSizeinReadings = r.lng("LogSizeinReadings");
    lp.Magnetic_Start = r.boolean("Magnetic_Start");
    lp.ParameterCount = r.byte("ParameterCount");
    lp.PositionofOldestData = r.lng("PositionofOldestData");
    lp.Sample_Rate = r.lng("sample_rate");
    lp.Start_Time_Stamp = r.dbl("Start_Time_Stamp");
    lp.StoreMultiplier = r.byte("StoreMultiplier");
    lp.System_State = r.lng("System_State");
    lp.log_type = r.lng("LogType");
    lp.Alarm_Flags = r.lng("Alarm_Flags");
    q.Log_Params = lp;

    for (int n = 1; n <= 4; ++n) {
        Generic_TempRHClass g;
        g.Alarm_Enabled = r.boolean(channelColumn(n, "Alarm_Enabled"));
        g.Alarm_Hi = r.single(channelColumn(n, "Alarm_Hi"));
        g.Alarm_Lo = r.single(channelColumn(n, "Alarm_Lo"));
        g.Alarm_Time = r.byte(channelColumn(n, "Alarm_Time"));
        g.Channel_Enabled = r.boolean(channelColumn(n, "enabled"));
        g.Channel_ID = Byte(n);
        g.Visual_On = r.boolean(channelColumn(n, "on_LCD"));
        g.ID_String = r.trimmed(channelColumn(n, "ID_string"));
        // A channel stored without a name gets its key as the name; channels 5 to 9 keep an empty
        // one.
        if (g.ID_String.isEmpty())
            g.ID_String = channelKey(n);
        g.Trigger_Hi = r.single(channelColumn(n, "Trigger_Hi"));
        g.Trigger_Lo = r.single(channelColumn(n, "Trigger_Lo"));
        g.Trigger_Start_Enabled = r.boolean(channelColumn(n, "Trigger_Start"));
        q.Temp_Hum_Input.add(g, QString::number(n));
    }
    for (int n = 5; n <= 8; ++n) {
        UniversalInputClass u;
        u.Channel_ID = Byte(n);
        u.Channel_Enabled = r.boolean(channelColumn(n, "enabled"));
        u.Visual_On = r.boolean(channelColumn(n, "on_LCD"));
        u.ID_String = r.trimmed(channelColumn(n, "ID_string"));
        u.Trigger_Start_Enabled = r.boolean(channelColumn(n, "Trigger_Start"));
        u.Trigger_Hi = r.single(channelColumn(n, "Trigger_Hi"));
        u.Trigger_Lo = r.single(channelColumn(n, "Trigger_Lo"));
        u.Alarm_Enabled = r.boolean(channelColumn(n, "Alarm_Enabled"));
        u.Alarm_Hi = r.single(channelColumn(n, "Alarm_Hi"));
        u.Alarm_Lo = r.single(channelColumn(n, "Alarm_Lo"));
        u.Alarm_Time = r.byte(channelColumn(n, "Alarm_Time"));
        u.ipType = r.lng(channelColumn(n, "ipType"));
        u.ipLin = r.lng(channelColumn(n, "ipLin"));
        u.Scaling_Enabled = r.boolean(channelColumn(n, "Scale_Enabled"));
        u.Eng_Hi = r.single(channelColumn(n, "Eng_Hi"));
        u.Eng_Lo = r.single(channelColumn(n, "Eng_Lo"));
        u.Scaled_Units = r.text(channelColumn(n, "Scaled_Units"));
        u.Custom_Icon = r.lng(channelColumn(n, "Custom_Icon"));
        q.Universal_Input.add(u, QString::number(n));
    }
    QM9000_Frequency_Class f;
    f.Channel_ID = 9;
    f.Channel_Enabled = r.boolean("CH9_enabled");
    f.ID_String = r.text("CH9_ID_string");
    f.Scaling_Enabled = r.boolean("CH9_Scale_Enabled");
    f.Eng_Hi = r.single("CH9_Eng_Hi");
    f.Eng_Lo = r.single("CH9_Eng_Lo");
    f.Scaled_Units = r.text("CH9_Scaled_Units");
    q.Frequency = f;

    for (int n = 1; n <= 9; ++n) {
        Graph_Information g;
        readDisplay(r, n, g);
        if (n <= 8) {
            g.AlarmsEnabled = r.boolean(channelColumn(n, "Alarm_Enabled"));
            g.AlarmHi = r.single(channelColumn(n, "Alarm_Hi"));
            g.AlarmLo = r.single(channelColumn(n, "Alarm_Lo"));
            // Needs both the switch and the bit: flags of 5 have bits 0 and 2 set, so channels 1
            // and 3 show an alarm if theirs is enabled.
            g.AlarmOccured = g.AlarmsEnabled && (lp.Alarm_Flags & (1 << (n - 1))) != 0;
        } else {
            g.AlarmsEnabled = false;
            // No alarm columns are read for channel 9, so fixed limits stand in and its alarm is
            // off.
            g.AlarmHi = 65535;
            g.AlarmLo = 0;
            g.AlarmOccured = false;
        }
        q.Graph_Info.add(g, channelKey(n));
    }

    // Comes after the header, so a header column that cannot be read ends the load before the
    // trace element is touched.
    prepareTrace(c.t);
    QStringList probe{QStringLiteral("DATE_CHECK")};
    for (int n = 1; n <= 9; ++n)
        probe << channelColumn(n, "CHECK");
    QList<CheckPair> pairs{{QStringLiteral("LOGGED_DATA_X"), QStringLiteral("DATE_CHECK"), QStringLiteral("XData")}};
    pairs << channelPairs(1, 9, "LOGGED_DATA_Y_CH%1");
    if (!checksAccepted(r, pairs, probe, true))
        return LoadOutcome::Declined;
    // From here on the header object is moved from; what is needed of it is reached through ds, or
    // through the local copy lp.
    DataSet ds = std::move(q);
    TraceRecord& trace = Trace_Data()[size_t(c.t)];
    trace.Trace_Serial_No = serialNo(ds);
    decodeX(trace, c, lp.Readings);
    decodeChannels(trace, r, ds, 9);
    const QString asRead = QLatin1String(kElectricalAsReadColumn);
    // The order of the tests matters: raw() throws for a missing column, so has() goes first. A
    // missing, Null or unmarked column lets the inputs be examined; a marked one leaves the list
    // empty.
    if (!r.has(asRead) || r.raw(asRead).isNull() || !electricalReadingsMarkedAsRead(r.raw(asRead).toText()))
        c.electricalInputs = electricalInputsStoredAsTemperatures(ds);
    for (const ElectricalInput& e : c.electricalInputs)
        Write_Log(QStringLiteral("CH%1 in %2: an earlier release saving in degrees F stored it as (v - 32) x 5/9")
                      .arg(e.channel)
                      .arg(e.ohms ? QStringLiteral("ohms") : QStringLiteral("millivolts")));
    return finishLoad(std::move(ds), trace, c, false);
}

// The type is fixed at 19 instead of being read from the row. Generations from 6 on have four
// channels, earlier ones three; the channels from 3 on have no alarm columns read and get fixed
// limits.
LoadOutcome loadHumidityButton(LoadContext& c)
{
    MultiRowReader& r = c.r;
    iButton_Class b;
    b.TypeString = Logger_Type_Name(19);
    b.logger_type = 19;
    readButtonHeader(r, b, c.lineTable);
    b.Log_Params = readButtonMission(r);
    b.iButton_Temp_Channel = readButtonChannel(r, 1);
    b.iButton_RH_Channel = readButtonChannel(r, 2);
    // Log_Params must be set by then, since the alarm flags are taken from it.
    const qint32 flags = b.Log_Params->Alarm_Flags;
    b.Graph_Info.add(readButtonGraphChannel(r, 1, flags), channelKey(1));
    b.Graph_Info.add(readButtonGraphChannel(r, 2, flags), channelKey(2));
    const int channels = c.generation >= 6 ? 4 : 3;
    for (int n = 3; n <= channels; ++n) {
        Graph_Information g;
        g.AlarmHi = 100;
        g.AlarmLo = 0;
        readDisplay(r, n, g);
        // readDisplay leaves the comment fields alone, so they are set apart here;
        // readButtonGraphChannel does it itself for channels 1 and 2.
        unplaceComments(g);
        b.Graph_Info.add(g, channelKey(n));
    }

    prepareTrace(c.t);
    const QStringList probe{QStringLiteral("DATE_CHECK"), channelColumn(1, "CHECK"), channelColumn(2, "CHECK"), channelColumn(3, "CHECK"), channelColumn(4, "CHECK")};
    bool checksPresent = true;
    for (const auto& p : probe)
        checksPresent = checksPresent && r.has(p);
    QList<CheckPair> pairs{{QStringLiteral("LOGGED_DATA_X"), QStringLiteral("DATE_CHECK"), QStringLiteral("XData")}};
    pairs << channelPairs(1, channels, "LOGGED_DATA_Y_CH%1");
    if (!checksAccepted(r, pairs, probe, false))
        return LoadOutcome::Declined;
    if (c.generation >= 5 && checksPresent) {
        // A missing or Null READER_LOG ends the load, while a text that does not parse just leaves
        // the log as it was.
        if (auto log = parseReaderLogHex(r.value("READER_LOG").toText(), nullptr))
            b.READERLOG = std::move(*log);
    }
    DataSet ds = std::move(b);
    TraceRecord& trace = Trace_Data()[size_t(c.t)];
    decodeX(trace, c, std::get<iButton_Class>(ds).Log_Params->Readings);
    decodeChannels(trace, r, ds, channels);
    // Runs once the channels are decoded, because it works on their readings, and before
    // finishLoad, so the data set is appended with the mended values. The finding goes back to the
    // opener, which tells the user.
    c.dewPoint = mendDewPointStoredInFahrenheit(ds, trace);
    if (c.dewPoint.finding == DewPointFinding::StoredInFahrenheit)
        Write_Log(QStringLiteral("Dew point stored in degrees F (%1 conversions): worked out again from CH1 and CH2")
                      .arg(c.dewPoint.conversions));
    trace.Trace_Serial_No = serialNo(ds);
    return finishLoad(std::move(ds), trace, c, false);
}

// Handles three ages of file: generation 1 is refused with a message, generation 2 has a layout of
// its own with a single temperature text, and later ones use the columns shared with the humidity
// logger.
LoadOutcome loadTemperatureButton(LoadContext& c)
{
    MultiRowReader& r = c.r;
    prepareTrace(c.t);
    iButton_Class b;
    b.logger_type = r.lng("Logger_Type");
    b.TypeString = Logger_Type_Name(b.logger_type);
    readButtonHeader(r, b, c.lineTable);
    b.iButton_RH_Channel = humidityPlaceholder();
    // The reference is taken after prepareTrace has set up the element.
    TraceRecord& trace = Trace_Data()[size_t(c.t)];

    if (c.generation <= 1) {
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = Language_Text_Or("FILE_OPEN", "VERY_OLD_FILE", "Very old file type, no longer supported");
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        // The message has been shown already, so the opener adds none of its own for this outcome.
        return LoadOutcome::Unsupported;
    }
    if (c.generation == 2) {
        iButton_Log_Params_Class lp;
        lp.Alarm_Flags = r.lng("Alarm_Flags");
        lp.Delayed_Start_Secs = r.lng("Delay_Start_Period");
        lp.Issued_Time_Stamp = r.dbl("Start_DateTime");
        lp.Last_Reading = r.dbl("End_DateTime");
        lp.LoggerFull = r.boolean("Logger_Full");
        // Any value but 0 counts as 1 here, whereas readButtonMission keeps the stored number.
        lp.FIFO_Memory = r.lng("Memory_Useage") == 0 ? 0 : 1;
        lp.ParameterCount = 1;
        lp.Readings = r.lng("Temperature_log_Size");
        lp.Roll_Over_Occured = r.boolean("RollOver_Occured");
        lp.Memory_Size_In_Readings = b.logger_type == 11 ? 2048 : 0;
        lp.Sample_Rate = r.dbl("Sample_Rate");
        lp.Start_Time_Stamp = lp.Issued_Time_Stamp;
        b.Log_Params = lp;
        // Called directly because this layout has no separate text of times and so never passes
        // through decodeX.
        checkReadingCount(c, lp.Readings);
        Generic_TempRHClass t;
        t.Alarm_Enabled = true;
        t.Alarm_Hi = r.single("Alarm_Max_Temperature");
        t.Alarm_Lo = r.single("Alarm_Min_Temperature");
        t.Alarm_Time = 1;
        t.Alarm_Time2 = 1;
        t.Channel_Enabled = true;
        b.iButton_Temp_Channel = t;
        // No display columns are read for this generation, so the entry is built from fixed values
        // and the alarm limits above, and the channel is always shown.
        Graph_Information g;
        g.AlarmHi = t.Alarm_Hi;
        g.AlarmLo = t.Alarm_Lo;
        g.AlarmOccured = (lp.Alarm_Flags & 1) != 0;
        g.AlarmsEnabled = true;
        g.Custom_Units = QStringLiteral("?");
        g.Descriptor = QStringLiteral("CH1");
        g.InputType = 100;
        g.ShowOnGraph = true;
        g.YaxisIndex = 1;
        unplaceComments(g);
        b.Graph_Info.add(g, channelKey(1));
        // Times and values both come from this one text, with the last reading's time, the count
        // and the sample rate as the other inputs.
        if (const auto e = transferTemperatureLog(trace, r.value("Temperature_log").toText(), lp.Last_Reading,
                                                  lp.Readings, lp.Sample_Rate))
            throw channelUnreadable(1, *e);
        // The serial number is copied before b is moved into the data set in the next step.
        trace.Trace_Serial_No = b.Serial_No;
        DataSet ds = std::move(b);
        return finishLoad(std::move(ds), trace, c, false);
    }

    b.Log_Params = readButtonMission(r);
    b.iButton_Temp_Channel = readButtonChannel(r, 1);
    b.Graph_Info.add(readButtonGraphChannel(r, 1, b.Log_Params->Alarm_Flags), channelKey(1));
    const QStringList probe{QStringLiteral("DATE_CHECK"), channelColumn(1, "CHECK")};
    const QList<CheckPair> pairs{{QStringLiteral("LOGGED_DATA_X"), QStringLiteral("DATE_CHECK"), QStringLiteral("XData")},
                                 {QStringLiteral("LOGGED_DATA_Y_CH1"), channelColumn(1, "CHECK"), QStringLiteral("CH1 YData")}};
    if (!checksAccepted(r, pairs, probe, true))
        return LoadOutcome::Declined;
    DataSet ds = std::move(b);
    decodeX(trace, c, std::get<iButton_Class>(ds).Log_Params->Readings);
    const auto& g = graphInfo(ds).item(1);
    // A hidden channel is not decoded, though its text took part in the check above.
    if (g.ShowOnGraph)
        decodeY(trace, r, QStringLiteral("LOGGED_DATA_Y_CH1"), 1, g.InputType, g.lin, &ds);
    trace.Trace_Serial_No = serialNo(ds);
    // Earlier generations are not asked for the column, since value() would end the load where it
    // is missing.
    if (c.generation >= 6) {
        if (auto log = parseReaderLogHex(r.value("READER_LOG").toText(), nullptr))
            std::get<iButton_Class>(ds).READERLOG = std::move(*log);
    }
    return finishLoad(std::move(ds), trace, c, false);
}

// Differs from the button loaders in how it treats damage: a failed check sets the flag and the
// load goes on without a question. The single channel's text and check value also have column
// names of their own.
LoadOutcome loadMk3(LoadContext& c)
{
    MultiRowReader& r = c.r;
    prepareTrace(c.t);
    QM46xMk3TagClass m;
    m.logger_type = r.lng("Logger_Type");
    m.TypeString = Logger_Type_Name(m.logger_type);
    m.Serial_No = r.text("Manufacturer_Serial_No");
    m.Firmware = r.trimmed("Firmware");
    m.TagNumber = r.lng("TagNo");
    m.HighSecurity = r.boolean("HS_TAG");
    m.Date_Of_Calibration = r.dbl("Date_of_Calibration");
    m.dB_Supports_Horizontal_Lines = c.lineTable;
    m.MagneticStart = r.boolean("MagneticStart");
    m.StartKick = r.lng("StartType");
    m.Calibration_Low = r.single("Calibration_Low");
    m.Calibration_High = r.single("Calibration_High");
    m.UserManifestText = r.text("User_Manifest_Text");
    m.OwnerManifestText = r.text("Owner_Manifest_Text");
    m.Date_of_first_use = r.dbl("Date_of_First_Use");

    iButton_Log_Params_Class lp;
    lp.Sample_Rate = r.dbl("Sample_Rate");
    // Only a negative rate is replaced; 0 is kept as stored.
    if (lp.Sample_Rate < 0)
        lp.Sample_Rate = 1.0 / 86400.0;
    lp.Issued_Time_Stamp = r.dbl("Issued_DateTime");
    lp.Start_Time_Stamp = r.dbl("Start_DateTime");
    lp.Last_Reading = r.dbl("End_DateTime");
    lp.LoggerFull = r.boolean("Logger_Full");
    // Out of range counts are cut to the limits and do not end the load: 30000 becomes 24576 and
    // -5 becomes 0. The cut value is the one decodeX is given.
    lp.Readings = std::clamp(r.lng("Readings"), 0, 24576);
    lp.Memory_Size_In_Readings = r.lng("Memory_Size_In_Readings");
    lp.ParameterCount = 1;
    m.Log_Params = lp;

    Graph_Information g;
    readDisplay(r, 1, g);
    // Any bit set counts as an alarm, as there is just one channel.
    g.AlarmOccured = r.lng("Alarm_Flags") != 0;
    g.AlarmsEnabled = r.boolean("CH1_Alarm_Enabled");
    g.AlarmHi = r.single("CH1_Alarm_Max");
    g.AlarmLo = r.single("CH1_Alarm_Min");
    // Overrides what readDisplay took from the row, so this channel is shown even if it was stored
    // as hidden; the order of the two must stay.
    g.ShowOnGraph = true;
    g.HIDE = false;
    unplaceComments(g);
    m.Graph_Info.add(g, channelKey(1));

    // Mk3 rows always carry their check values: a missing one is an unreadable row.
    r.value("DATE_CHECK");
    // Called for its check alone: it throws when the column is missing or Null, and the result is
    // not used.
    r.value("LOG_CHECK");
    const QList<CheckPair> pairs{{QStringLiteral("LOGGED_DATA_X"), QStringLiteral("DATE_CHECK"), QStringLiteral("XData")},
                                 {QStringLiteral("LOGGED_DATA_Y"), QStringLiteral("LOG_CHECK"), QStringLiteral("CH1 YData")}};
    if (checkValuesFail(r, pairs, {}, false))
        appConfig().File_Checksum_Failed = true;
    if (auto log = parseReaderLogHex(r.value("READER_LOG").toText(), nullptr))
        m.READERLOG = std::move(*log);
    DataSet ds = std::move(m);
    TraceRecord& trace = Trace_Data()[size_t(c.t)];
    decodeX(trace, c, lp.Readings);
    // Type 2 and lin 0 are passed as fixed values; the InputType and Lin stored in the row do not
    // affect the decoding here.
    decodeY(trace, r, QStringLiteral("LOGGED_DATA_Y"), 1, 2, 0, &ds);
    trace.Trace_Serial_No = serialNo(ds).trimmed();
    return finishLoad(std::move(ds), trace, c, true);
}

} // namespace

LoadOutcome loadDownloadRow(jet::Recordset& rs, const OpenCandidate& cand, int t, qint32 record, LoadFindings& findings)
{
    MultiRowReader reader(rs);
    // The values follow the order of the fields in LoadContext, so a field added there before the
    // findings has to be added here too.
    LoadContext context{reader, t, cand.generation, cand.lineTable, record, cand.loggerType};
    // Stays the answer for a logger type without a case below.
    LoadOutcome outcome = LoadOutcome::NotMultiChannel;
    switch (cand.loggerType) {
    case 18: outcome = loadNetwork(context); break;
    case 19: outcome = loadHumidityButton(context); break;
    case 11: case 12: case 13: case 22: case 23: outcome = loadTemperatureButton(context); break;
    case 20: case 21: outcome = loadMk3(context); break;
    default: break;
    }
    // Reached only when the loader returns; after a LoadError the caller's findings are unchanged.
    findings.dewPoint = context.dewPoint;
    findings.electricalInputs = std::move(context.electricalInputs);
    return outcome;
}

} // namespace kalvix::multichannel
