/*
 * Turns a serial logger's raw sample bytes into time-stamped readings with alarm bits, and shows
 * the result. The calculation in decodeSerialLog works on its arguments: the logger type selects a
 * conversion, and each converted value is scaled to a stored integer and given to one alarm
 * marker. The public Decode procedures share one path, runDecoder and then decodeAndShow, which
 * reads TAG_SETUP and Raw_Log_Bytes, writes Tag_Readings and the settings, and then drives the
 * report graph and its table. Four-byte dual-channel samples must go through
 * Split_Dual_Channel_Log before that path, because the decoder steps two bytes per sample for
 * their types.
 */
#include "serial/decode/log_decoders.h"

#include "datafiles/storable_readings.h"
#include "platform/prompt.h"
#include "serial/blocks/logger_blocks.h"
#include "serial/decode/alarm_marking.h"
#include "serial/decode/readings_table.h"
#include "serial/decode/report_seam.h"
#include "serial/mk2_checks.h"
#include "serial/serial_texts.h"
#include "shell/command_states.h"
#include "shell/helpers/rounding.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::serial {

// Types 2, 3 and 4 have no case of their own; they reach Mk2 through the default, as does an
// unlisted number such as 11.
LogDecoder decoderOfType(int t)
{
    switch (t) {
    case 1:
        return LogDecoder::Mk1;
    case 5: case 6: case 7: case 8:
        return LogDecoder::Thermistor;
    case 9: case 10:
        return LogDecoder::Current;
    case 14: case 15: case 16: case 17:
        return LogDecoder::Voltage;
    default:
        return LogDecoder::Mk2;
    }
}

int voltageRangeOfType(int t) { return (t == 16 || t == 17) ? 1 : 0; }

// Both decodeSerialLog and decodeAndShow apply this cap, so the progress range matches the loop.
// Test for 0 before using it as a limit: std::min with 0 would cut a type 1 log to nothing.
int decoderReadingCap(int t)
{
    switch (t) {
    case 1:
        return 0;
    case 2:
        return 1948;
    case 7: case 8:
        return 8192;
    case 9: case 14: case 16:
        return 2048;
    default:
        return 16384;
    }
}

bool hasStartDelayTerm(int t)
{
    switch (t) {
    case 3: case 4: case 6: case 7: case 8: case 10: case 15: case 17:
        return true;
    default:
        return false;
    }
}

bool alarmsArmedAtStart(int t, qint32 delay)
{
    if (takesProcessLevels(t))
        return true;
    if (t == 3 || t == 4 || t == 6 || t == 7 || t == 8)
        return delay != 0;
    return false;
}

int decoderSampleSize(int t) { return t == 1 ? 4 : 2; }

// The counts are stored high byte first with the top two bits masked off: bytes 0x52, 0x34 give
// 0x12 * 256 + 0x34 = 4660. The logarithm of the ratio of the counts gives kelvin through c1 and
// c2.
float mk1SampleToDegC(quint8 b0, quint8 b1, quint8 b2, quint8 b3, float c1, float c2)
{
    const int a = (b0 & 0x3F) * 256 + b1;
    const int b = (b2 & 0x3F) * 256 + b3;
    // The top bit of b0 marks a sample without a reading. A zero count has to stop here as well,
    // since it would give a division by zero or the logarithm of zero.
    if ((b0 & 0x80) || a == 0 || b == 0)
        return -128.0f;
    // Worked in double and held as a single once, like the other conversions of a reading:
    // single steps would move about one stored value in a hundred by a unit.
    const float t = float(double(c2) / (std::log(double(a) / double(b)) - double(c1)) - 273.15);
    // The finite test is needed besides the limits: a NaN compares false with both of them and
    // would pass as a reading.
    if (!std::isfinite(t) || t < -128.0f || t > 99.0f)
        return -128.0f;
    return t;
}

float mk2WordToDegC(quint16 word, float offset)
{
    if (!Mk2_Reading_Valid(word))
        return -128.0f;
    // The offset skips -128 so that the "no reading" mark is not shifted to a believable value
    // such as -127. The limits are tested after the offset: 127.5 with an offset of 1 becomes
    // 128.5 and so -128.
    float t = Mk2_Reading_To_DegC(word);
    if (t != -128.0f)
        t += offset;
    if (t < -128.0f || t > 128.0f)
        return -128.0f;
    return t;
}

float thermistorWordToDegC(quint16 word, int t, qint16 low, qint16 high)
{
    const float v = thermistorCountsToTemp(word, t, low, high);
    // A value above the top is replaced, not clamped: 165 stays 165 for type 5 but becomes -128
    // for type 7.
    const float top = (t == 7 || t == 8) ? 160.0f : 300.0f;
    if (v < -128.0f || v > top)
        return -128.0f;
    return v;
}

float currentWordToMilliamps(quint16 word)
{
    // The full word range spans 22 mA, so word 16384 gives 5.50008 and is stored as 5.5.
    const double i = roundHalfEven(double(word) / 65535.0 * 22.0, 3);
    return float(std::clamp(i, 0.0, 22.0));
}

// The two ranges differ in full scale and in decimals: word 10000 gives 1.678 in range 1 and
// 0.2289 in range 0.
float voltageWordToVolts(quint16 word, int range)
{
    double v;
    if (range == 1)
        v = std::min(roundHalfEven(double(word) / 65535.0 * 11.0, 3), 11.0);
    else
        v = std::min(roundHalfEven(double(word) / 65535.0 * 1.5, 4), 1.5);
    return float(std::max(v, 0.0));
}

float processStoreMultiplier(int t, bool electricalView, float zero, float span)
{
    const LogDecoder d = decoderOfType(t);
    if (d != LogDecoder::Current && d != LogDecoder::Voltage)
        return 1.0f;
    if (electricalView)
        return 0.01f;
    const float fullScale = d == LogDecoder::Current ? 22.0f : (voltageRangeOfType(t) == 1 ? 11.0f : 1.1f);
    // The magnitude is used, so a negative full scale picks the same step as a positive one. Below
    // 5000000 the steps keep full scale under 5000000 stored units: a current logger with span 10
    // and zero 0 has f = 220, takes 0.1, and stores 220 as 220 * 1000 / 0.1 = 2200000.
    const double f = std::fabs(double(span * fullScale + zero));
    if (f < 5.0)
        return 0.001f;
    if (f < 50.0)
        return 0.01f;
    if (f < 500.0)
        return 0.1f;
    if (f < 5000.0)
        return 1.0f;
    if (f < 50000.0)
        return 10.0f;
    if (f < 500000.0)
        return 100.0f;
    if (f < 5000000.0)
        return 1000.0f;
    return 1.0f;
}

// On failure ok stays false and readings is empty, but the multiplier, unit text and logSize are
// already filled in. Bytes beyond the last counted sample are ignored, and a count of zero
// succeeds with no readings.
DecodeResult decodeSerialLog(const TagSetup& setup, const QByteArray& raw, const DecodeOptions& options)
{
    DecodeResult result;
    const int t = setup.logger_type;
    const LogDecoder decoder = decoderOfType(t);
    const bool process = decoder == LogDecoder::Current || decoder == LogDecoder::Voltage;
    const int range = voltageRangeOfType(t);
    result.processLogger = process;
    if (process)
        result.electricalUnitText = electricalUnitText(t);
    result.storeMultiplier = processStoreMultiplier(t, options.electricalUnitsView, setup.Eng_Zero, setup.Eng_Span);

    // A negative count is treated as an empty log. A type 2 log of 2000 readings is cut to 1948,
    // while type 1 keeps its full count.
    qint32 n = std::max<qint32>(setup.Temperature_log_Size, 0);
    const int cap = decoderReadingCap(t);
    if (cap > 0)
        n = std::min(n, cap);
    result.logSize = n;

    const int size = decoderSampleSize(t);
    // The product is taken in 64 bits because the type 1 count has no cap, and a large one times 4
    // would overflow 32 bits. This check is what keeps the loop's byte reads inside raw.
    if (qint64(raw.size()) < qint64(n) * size) {
        result.error = Language_Text_Or("GENERIC_ERRORS", "LOG_SHORTER", "The logged data is shorter than its %1 readings.").arg(n);
        return result;
    }

    // Process loggers compare with the setpoints in the units they show.
    double low = setup.Alarm_Min_Temperature;
    double high = setup.Alarm_Max_Temperature;
    // In the engineering view the setpoints are used as they stand, because the samples are
    // converted to those units below. In the electrical view the samples stay in mA or V, so the
    // setpoints are converted instead.
    if (process && options.electricalUnitsView) {
        low = To_Electrical_Units(setup.Alarm_Min_Temperature, true, setup.Eng_Zero, setup.Eng_Span);
        high = To_Electrical_Units(setup.Alarm_Max_Temperature, true, setup.Eng_Zero, setup.Eng_Span);
    }
    AlarmMarker marker(low, high, setup.Alarm_Min_Time, setup.Alarm_Max_Time,
                       alarmsArmedAtStart(t, setup.Delay_Start_Period));

    // Times are counted in days, so the delay in seconds is divided by 86400: a delay of 3600 adds
    // about 0.0417. Sample_Rate is added to the same sum and must be in days too.
    const double start = setup.Start_DateTime + (hasStartDelayTerm(t) ? setup.Delay_Start_Period / 86400.0 : 0.0);
    const double rate = setup.Sample_Rate;
    const double multiplier = double(result.storeMultiplier);
    const int progressStep = decoder == LogDecoder::Mk1 ? 10 : 15;
    // This points into raw, which must not change while the loop runs. decodeAndShow passes the
    // global Raw_Log_Bytes and handles events in its yield, so nothing reached from there may
    // replace that array.
    const auto* bytes = reinterpret_cast<const quint8*>(raw.constData());

    result.readings.resize(n);
    // Taken after the resize, since resizing can move the storage.
    Tag_Reading* out = result.readings.data();
    for (qint32 i = 0; i < n; ++i) {
        if (options.progress && i % progressStep == 0)
            options.progress(i, n);
        const quint8* p = bytes + qint64(i) * size;
        // Two-byte samples come low byte first, unlike the type 1 counts: 0x34, 0x12 is the word
        // 0x1234.
        const quint16 w = quint16(p[0] | (p[1] << 8));
        float x = 0.0f;
        switch (decoder) {
        case LogDecoder::Mk1:
            x = mk1SampleToDegC(p[0], p[1], p[2], p[3], setup.Calibration_Constant_1, setup.Calibration_Constant_2);
            break;
        case LogDecoder::Mk2:
            // The same setup field serves two purposes: a plain offset in degrees here, a
            // coefficient of the logarithmic formula for Mk1.
            x = mk2WordToDegC(w, setup.Calibration_Constant_1);
            break;
        case LogDecoder::Thermistor:
            x = thermistorWordToDegC(w, t, setup.Thermistor_Scaled_Int_Low, setup.Thermistor_Scaled_Int_High);
            break;
        case LogDecoder::Current:
        case LogDecoder::Voltage: {
            const float e = decoder == LogDecoder::Current ? currentWordToMilliamps(w) : voltageWordToVolts(w, range);
            // With span 10 and zero -40, a sample of 4 mA becomes 0 and one of 20 mA becomes 160.
            x = options.electricalUnitsView ? e : e * setup.Eng_Span + setup.Eng_Zero;
            break;
        }
        }
        const double scaled = double(x) * 1000.0 / multiplier;
        // Written as a negated comparison so that a NaN is caught too. It must come before the
        // conversion to qint32, which is undefined for a value out of range.
        if (!(std::fabs(scaled) <= 2147483647.0)) {
            result.readings.clear();
            result.error = QStringLiteral("6 - ") + Runtime_Fault_Text(RuntimeFault::Overflow);
            return result;
        }
        out[i].Value = qint32(std::nearbyint(scaled));
        // The first sample is stamped one interval after the start, not at it. Multiplying by the
        // index avoids the rounding error that repeated adding would build up.
        out[i].Reading_Time = start + double(i + 1) * rate;
        // The marker gets the unscaled value, which is in the units of its setpoints; the stored
        // integer would not compare with them.
        out[i].Alarm_Bits = marker.mark(x);
        if (options.yield && i % 200 == 0)
            options.yield();
    }
    result.lowAlarmEvents = marker.lowEvents();
    result.highAlarmEvents = marker.highEvents();
    result.ok = true;
    return result;
}

// Each group of four holds the probe word and then the internal word: 01 02 03 04 gives probe 01
// 02, internal 03 04 and checksum 3. Bytes after the last whole group are dropped.
DualChannelSplit splitDualChannel(const QByteArray& raw4)
{
    DualChannelSplit s;
    const qsizetype n = raw4.size() / 4;
    s.probe.resize(2 * n);
    s.internal.resize(2 * n);
    unsigned sum = 0;
    for (qsizetype k = 0; k < n; ++k) {
        s.probe[2 * k] = raw4[4 * k];
        s.probe[2 * k + 1] = raw4[4 * k + 1];
        s.internal[2 * k] = raw4[4 * k + 2];
        s.internal[2 * k + 1] = raw4[4 * k + 3];
        // The casts keep bytes of 0x80 and above from being added as negative numbers where char
        // is signed.
        sum += quint8(raw4[4 * k]) + quint8(raw4[4 * k + 1]);
    }
    s.probeChecksum = quint8(sum & 0xFF);
    return s;
}

InternalRange internalTempRange(const QByteArray& words, int t, qint16 low, qint16 high)
{
    InternalRange r;
    for (qsizetype k = 0; k + 1 < words.size(); k += 2) {
        const quint16 w = quint16(quint8(words[k]) | (quint8(words[k + 1]) << 8));
        // An invalid word counts as -128, so a single one pulls the minimum down to -128. The
        // upper limit here is 128 for every type, not the 160 or 300 of thermistorWordToDegC.
        float v = Mk2_Reading_Valid(w) ? thermistorCountsToTemp(w, t, low, high) : -128.0f;
        if (v < -128.0f || v > 128.0f)
            v = -128.0f;
        r.minimum = std::min(r.minimum, v);
        r.maximum = std::max(r.maximum, v);
    }
    return r;
}

// Run this once per download: it replaces its own input, so a second call would split the probe
// words again as if they were four-byte samples.
QByteArray Split_Dual_Channel_Log()
{
    DualChannelSplit s = splitDualChannel(Raw_Log_Bytes);
    Raw_Log_Bytes = s.probe;
    TAG_SETUP.Temp_Log_Checksum = s.probeChecksum;
    return s.internal;
}

// Call this once per set of words. The array is emptied, and a second call with it would store the
// starting values, minimum 128 and maximum -128.
void Internal_Temp_Range(QByteArray& internalWords)
{
    const InternalRange r = internalTempRange(internalWords, TAG_SETUP.logger_type, TAG_SETUP.Thermistor_Scaled_Int_Low,
                                              TAG_SETUP.Thermistor_Scaled_Int_High);
    TAG_SETUP.Min_Internal_Temp = r.minimum;
    TAG_SETUP.Max_Internal_Temp = r.maximum;
    internalWords.clear();
}

namespace {

// The main-window commands that could change the record or the readings under a decode of a
// stored log (a download has the read dialog holding them).
const char* const kCommandsHeldByStoredDecode[] = {
    "mnuOpen_Tag_File", "mnuSave_Graph_File", "mnu_Export_File", "mnuRead_Tag",
    "mnuIssue_Tag",     "mnuUnZoom_Graph",    "mnuPOP_UNZOOM",
};

// The decode handles window events while it runs, so a command left active could be carried out
// halfway through it.
void holdCommandsForStoredDecode()
{
    CommandHost* host = commandHost();
    if (!host)
        return;
    for (int button : {1, 2, 3, 4, 6, 7})
        host->applyCommand({Toolbar_Button_Control(button), false, std::nullopt});
    for (const char* menu : kCommandsHeldByStoredDecode)
        host->applyCommand({QLatin1String(menu), false, std::nullopt});
}

// A stored decode that opened no graph hands the commands back: to the state of a window that
// holds them open, else to the idle state. A graph that opened set its own state.
void releaseCommandsAfterStoredDecode()
{
    CommandHost* host = commandHost();
    if (!host)
        return;
    for (const char* holder : {"frmOpen_tag_file", "frmConfig", "frmNew_Config", "frmUSB_MAP", "frmIssue_Tag",
                               "frmIssueQM46xMk3Tag"}) {
        // The first loaded form in the list decides, so the order matters when several are open.
        if (host->isFormLoaded(QLatin1String(holder))) {
            Set_Main_Commands(*host, QLatin1String(holder), false, false);
            return;
        }
    }
    Set_Main_Commands(*host, QStringLiteral("frmGraphRpt"), true, false);
}

bool decodeAndShow(bool storedLog);

bool runDecoder()
{
    // No read dialog means a stored log. The answer is kept in a variable so that the hold and the
    // release stay paired even if the dialog changes during the decode.
    const bool storedLog = readDialog() == nullptr;
    if (storedLog)
        holdCommandsForStoredDecode();
    const bool shown = decodeAndShow(storedLog);
    if (storedLog) {
        ReportGraphSeam* graph = reportGraph();
        if (!graph || !graph->reportGraphLoaded())
            releaseCommandsAfterStoredDecode();
    }
    return shown;
}

// Returns true when the graph is shown or no report window is registered. A false return does not
// mean that Tag_Readings is empty: only a failed decode clears it, while too few points or a graph
// that did not load leave the readings in place.
bool decodeAndShow(bool storedLog)
{
    App_Config& config = appConfig();
    ReadProgressView* dialog = readDialog();
    if (dialog) {
        dialog->setCaption(resourceText(355, "Analysing  Data.......Please Wait"));
        dialog->setCancelEnabled(false);
    }
    DecodeOptions options;
    options.electricalUnitsView = config.Electrical_Units_Shown;
    const int cap = decoderReadingCap(TAG_SETUP.logger_type);
    const int n = cap > 0 ? std::min(TAG_SETUP.Temperature_log_Size, cap) : TAG_SETUP.Temperature_log_Size;
    AnalysisProgressView* analysis = storedLog ? analysisProgress() : nullptr;
    if (dialog) {
        // The lower bound of 1 keeps the progress range from being empty for a log without
        // readings.
        dialog->setProgressRange(0, std::max(n, 1));
        options.progress = [dialog](int i, int) { dialog->setProgressValue(i); };
        options.yield = [] { QCoreApplication::processEvents(); };
    } else if (analysis) {
        analysis->openAnalysis(QString(), std::max(n, 1));
        options.progress = [analysis](int i, int) { analysis->setAnalysisValue(i); };
        options.yield = [] { QCoreApplication::processEvents(); };
    }
    DecodeResult r = decodeSerialLog(TAG_SETUP, Raw_Log_Bytes, options);
    if (analysis)
        analysis->closeAnalysis();
    config.Value_Scale = r.storeMultiplier;
    if (r.processLogger) {
        config.Temperature_Readings = false;
        config.Electrical_Unit = r.electricalUnitText;
    }
    // Cleared before the result is tested, so a failed decode does not leave the counts of the
    // previous log behind.
    config.Low_Alarm_Events = 0;
    config.High_Alarm_Events = 0;
    if (!r.ok) {
        Tag_Readings.clear();
        showProgramMessage(Calculation_Title("DECODE_TITLE", "Decode"), r.error, PromptIcon::Critical);
        if (dialog)
            dialog->hideView();
        return false;
    }
    // The capped count is written back only on success. Decoding the same download again is
    // unaffected, since capping a capped count changes nothing.
    TAG_SETUP.Temperature_log_Size = r.logSize;
    Tag_Readings = std::move(r.readings);
    // The fields are 16 bits wide, so larger counts are held at 32767 and do not wrap to a
    // negative number.
    config.Low_Alarm_Events = qint16(std::min(r.lowAlarmEvents, 32767));
    config.High_Alarm_Events = qint16(std::min(r.highAlarmEvents, 32767));
    // A download read from the logger has its alarm summary to tell; a rebuild of the same
    // download keeps what is still to be told, and a record opened from a file has none.
    if (!config.Redraw_Busy)
        Set_Alarm_Summary_Due(!config.Data_From_File);

    if (!enoughReadingsToKeep(Tag_Readings.size())) {
        MessageRequest box;
        box.text = resourceText(269, "Not enough points to graph.");
        box.icon = PromptIcon::Information;
        prompts().message(box);
        return false;
    }

    ReportGraphSeam* graph = reportGraph();
    if (!graph)
        return true;   // no report window registered: the readings stay in Tag_Readings
    if (!graph->loadReportGraph())
        return false;
    if (config.Show_Table) {
        ReadingsTable table;
        switch (tableKindOfType(TAG_SETUP.logger_type)) {
        case ReadingsTableKind::Analysis:
            table = Fill_Analysis_Table();
            break;
        case ReadingsTableKind::Report:
            table = Fill_Report_Table();
            break;
        case ReadingsTableKind::AnalysisPV:
            table = Fill_Analysis_Table_PV();
            break;
        }
        graph->fillReadingsTable(table);
        // Checked only while the graph is still loaded, as its grid is what is being read.
        if (graph->reportGraphLoaded()
            && !readingsGridComplete(graph->gridRowCount(), [graph](int r, int c) { return graph->gridText(r, c); },
                                     int(Tag_Readings.size()))) {
            MessageRequest box;
            box.text = resourceText(1359, "Error loading graph");
            box.icon = PromptIcon::Exclamation;
            prompts().message(box);
            config.Data_From_File = true;
            graph->unloadReportGraph();
            return false;
        }
        // The summary comes at the end of the fill, with the rows in the window.
        Show_Alarm_Summary();
    } else {
        // Without a table the alarm summary is not told here; it stays due until a later fill
        // calls Show_Alarm_Summary.
        graph->clearReadingsTable();
    }
    return true;
}

} // namespace

// The entry points are interchangeable: the decoder follows from TAG_SETUP.logger_type, not from
// the procedure called, and the range argument of the voltage one is not used.
bool Decode_Log_Mk1() { return runDecoder(); }
bool Decode_Log_Mk2() { return runDecoder(); }
bool Decode_Log_Thermistor() { return runDecoder(); }
bool Decode_Log_Current() { return runDecoder(); }
bool Decode_Log_Voltage(int) { return runDecoder(); }
bool Decode_Current_Log() { return runDecoder(); }

bool Decode_Current_Log_Again()
{
    App_Config& c = appConfig();
    const bool wasBusy = c.Redraw_Busy;
    // This flag makes decodeAndShow leave the summary's due state alone. The earlier value is
    // restored afterwards, not simply false, so a caller that had already set it keeps it set.
    c.Redraw_Busy = true;
    const bool shown = runDecoder();
    c.Redraw_Busy = wasBusy;
    return shown;
}

} // namespace kalvix::serial
