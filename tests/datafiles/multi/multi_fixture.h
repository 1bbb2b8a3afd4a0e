/*
 * Builds complete downloads in memory and gives each test a folder, configuration and password
 * table to save them with. A builder fills in the data set first and derives the trace from it
 * last, because traceFor reads the graph channels, logger type and serial number out of the data
 * set. The fixture then makes a download the current one in the global logger collection, wraps
 * its trace in a readings source, and hands that source to the program's own save. Configuration,
 * passwords and collection are process-wide state, so SetUp must run before any of this and
 * TearDown puts them back or empties them.
 */
#pragma once

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "platform/netlogger/reading_codec.h"
#include "shell/helpers/logger_names.h"
#include "shell/log.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Shared builders for the multi-channel data-file tests: a password table of the tests' own,
// a logger folder in a temporary directory, and one complete download of each family whose
// readings lie on the codec's counts (so a stored reading comes back exactly).
namespace kalvix::test::multi {

inline const DataFilePasswordTable& testPasswords()
{
    // Built once and kept for the life of the process: SetUp hands out a pointer to this table, so
    // it must not be a temporary.
    static const DataFilePasswordTable table = [] {
        DataFilePasswordTable t;
        int i = 0;
        // The running number makes every candidate's password different, even where two candidates
        // share a type or generation: the first ends in -1, the second in -2.
        for (const auto& c : multichannel::openCandidates())
            t.insert(c.loggerType, c.generation, QStringLiteral("test-pw-%1-%2-%3").arg(c.loggerType).arg(c.generation).arg(++i));
        return t;
    }();
    return table;
}

// A reading that survives encode and decode unchanged.
inline float onGrid(float value, qint32 inputType, qint32 lin)
{
    // Both steps are dereferenced unchecked, so value must be one the codec can encode for this
    // input type and lin.
    return *netlogger::Decode_Reading(*netlogger::Encode_Reading(value, inputType, lin), inputType, lin);
}

// The two halves belong together: after a change to the graph channels of dataSet, trace has to be
// built again with traceFor.
struct Download {
    DataSet dataSet;
    TraceRecord trace;
};

// Channel n counts from 1, and the values vary with n so that mixed-up channels show. Channel 2 is
// the one hidden and without alarms, channel 3 the one with custom units. Callers overwrite
// whatever their logger type needs different.
inline Graph_Information channel(int n, qint32 inputType, qint32 graphScale, int axis, bool show = true)
{
    Graph_Information g;
    g.GraphScale = graphScale;
    g.ShowOnGraph = show;
    g.HIDE = n == 2;
    g.InputType = inputType;
    g.Custom_Units = n == 3 ? QStringLiteral("g/kg") : QString();
    g.YaxisIndex = Byte(axis);
    g.Descriptor = QStringLiteral("Channel %1").arg(n);
    g.lin = 0;
    g.SubSet = Byte(n - 1);
    // Channel 1 gets 31.5 and channel 2 gets 32.5, the same limits buttonDownload and
    // humidityDownload put in their sensor channels; change them together.
    g.AlarmHi = 30.5f + float(n);
    g.AlarmLo = -5.25f;
    g.AlarmsEnabled = n != 2;
    g.Comment1 = QStringLiteral("first note %1").arg(n);
    g.Comment1PositionX = 46000.25 + n;
    g.Comment1PositionY_DegC = 21.5f;
    // Odd numbers only: channels 1, 2 and 3 get 1, 3 and 5.
    g.Comment1index = Byte(2 * n - 1);
    g.Comment1showPosition = true;
    g.Comment1LegendPositionXY_DegC = QStringLiteral("12,34");
    // The second comment is left unplaced on both axes, so each channel carries one placed and one
    // unplaced comment.
    g.Comment2PositionX = kUnplacedComment;
    g.Comment2PositionY_DegC = float(kUnplacedComment);
    return g;
}

// Line A is set and line B is not, though B still has an index and a colour, so both cases occur
// on every axis.
inline Horizontal_Lines lines(int axis)
{
    Horizontal_Lines h;
    h.YaxisIndex = Byte(axis);
    h.Horizontal_Line_A_Value = 8.0f + float(axis);
    h.Horizontal_Line_B_Value = kNoHorizontalLine;
    h.Horizontal_Line_A_Comment = QStringLiteral("upper %1").arg(axis);
    // Each axis takes its own pair of indexes: axis 1 has 2 and 3, axis 2 has 4 and 5.
    h.Horizontal_Line_A_Index = Byte(2 * axis);
    h.Horizontal_Line_B_Index = Byte(2 * axis + 1);
    h.Horizontal_Line_A_Show_On_Graph = true;
    h.Horizontal_Line_A_Show_Values_In_Comment = true;
    h.Horizontal_Line_A_Color = 0x0000FF;
    h.Horizontal_Line_B_Color = 0x00FF00;
    // Axis 2 matches the scale humidityDownload gives its channel on that axis.
    h.GraphScale = axis == 2 ? 1 : 0;
    return h;
}

inline KeyedCollection<ReaderLogClass> readerLogOf(int entries)
{
    KeyedCollection<ReaderLogClass> log;
    // Names are padded on the left to 28 characters, so "Reader 1" follows 20 spaces. Keys run
    // from "1", and zero entries give an empty log.
    for (int i = 1; i <= entries; ++i)
        log.add(ReaderLogClass{40000.5 + i, QStringLiteral("Reader %1").arg(i).rightJustified(28, ' ')}, QString::number(i));
    return log;
}

// Times are in days, one minute apart by default. The defaults must agree with the last-reading
// times that mission and networkDownload work out for themselves.
inline TraceRecord traceFor(const DataSet& ds, int readings, double start = 46000.0, double stepDays = 60.0 / 86400.0)
{
    TraceRecord t = TraceRecord::empty();
    t.XData.resize(readings);
    for (int i = 0; i < readings; ++i)
        t.XData[i] = start + i * stepDays;
    const auto& info = graphInfo(ds);
    // These two types have their readings coded as input type 2 with lin 0, whatever input type
    // the graph channel names.
    const bool mk3 = loggerType(ds) == 20 || loggerType(ds) == 21;
    for (int n = 1; n <= info.count(); ++n) {
        const auto& g = info.item(n);
        // A channel not shown on the graph gets no readings here; in networkDownload that is
        // channel 4.
        if (!g.ShowOnGraph)
            continue;
        QVector<float> y(readings);
        for (int i = 0; i < readings; ++i) {
            // A sawtooth that repeats every 50 readings, offset by channel: channel 1 starts at
            // 11.0, reaches about 29.13 at reading 49 and is back at 11.0 at reading 50. These are
            // the values before onGrid moves them to the nearest codec count.
            const float raw = float(10.0 + n + 0.37 * (i % 50));
            // Channel 9 of the network logger bypasses the codec and holds whole numbers from 100
            // to 899.
            if (n == 9 && loggerType(ds) == 18)
                y[i] = float(100 + i % 800);   // within the scaled range 0..1000
            else
                y[i] = onGrid(raw, mk3 ? 2 : g.InputType, mk3 ? 0 : g.lin);
        }
        t.y(n) = y;
    }
    t.Trace_Serial_No = serialNo(ds);
    return t;
}

inline iButton_Log_Params_Class mission(int readings)
{
    iButton_Log_Params_Class lp;
    lp.Sample_Rate = 60.0 / 86400.0;
    lp.Delayed_Start_Secs = 120;
    lp.Issued_Time_Stamp = 45999.5;
    lp.LoggerFull = true;
    lp.ParameterCount = 1;
    lp.Readings = readings;
    lp.Start_Time_Stamp = 45999.5;
    lp.FIFO_Memory = 1;
    lp.Alarm_Flags = 1;
    // The time of the last point traceFor makes with its default start and step: 40 readings end
    // 39 minutes after 46000.0.
    lp.Last_Reading = 46000.0 + (readings - 1) * 60.0 / 86400.0;
    lp.Memory_Size_In_Readings = 2048;
    lp.Roll_Over_Occured = true;
    return lp;
}

// A temperature button logger (11, 12, 13, 22, 23) as its file keeps it.
inline Download buttonDownload(int type, int readings = 40, const QString& serial = QStringLiteral("21000001A2B3C4"))
{
    iButton_Class b;
    b.Serial_No = serial;
    b.Date_Of_Manufacture = 43000.0;
    b.TypeString = Logger_Type_Name(type);
    b.logger_type = type;
    b.Date_Of_Calibration = 44000.0;
    b.Log_Params = mission(readings);
    Generic_TempRHClass t;
    t.Channel_ID = 1;
    t.Channel_Enabled = true;
    t.Alarm_Enabled = true;
    t.Alarm_Hi = 31.5f;
    t.Alarm_Lo = -5.25f;
    t.Alarm_Time = 1;
    t.Alarm_Time2 = 1;
    t.Resolution = 1;
    b.iButton_Temp_Channel = t;
    // The humidity channel is filled in for a temperature-only logger too, but Channel_Enabled is
    // not set.
    Generic_TempRHClass rh;
    rh.Alarm_Hi = 85;
    rh.Alarm_Lo = -40;
    rh.Alarm_Time = 1;
    rh.Alarm_Time2 = 1;
    rh.Channel_ID = 2;
    b.iButton_RH_Channel = rh;
    // The limits of this graph channel equal those of the temperature channel above, 31.5 and
    // -5.25.
    auto g = channel(1, 100, 0, 1);
    g.AlarmOccured = true;
    b.Graph_Info.add(g, "CH1");
    b.HorzLine_Info.add(lines(1));
    b.dB_Supports_Horizontal_Lines = true;
    b.UserManifestText = QStringLiteral("user text");
    b.OwnerManifestText = QStringLiteral("owner text");
    b.Total_Samples_Since_New = 123456;
    b.READERLOG = readerLogOf(3);
    // b is moved from here, so the trace is built from d.dataSet.
    Download d{DataSet(std::move(b)), {}};
    d.trace = traceFor(d.dataSet, readings);
    return d;
}

// Starts from a button download and edits it in place through a reference, then replaces the
// trace, which was made for a single channel.
inline Download humidityDownload(int readings = 40)
{
    auto d = buttonDownload(19, readings, QStringLiteral("41000000DEAD01"));
    auto& b = std::get<iButton_Class>(d.dataSet);
    b.TypeString = Logger_Type_Name(19);
    b.Log_Params->ParameterCount = 2;
    // Bits 0 and 1, agreeing with AlarmOccured on CH1 and CH2 below.
    b.Log_Params->Alarm_Flags = 3;
    Generic_TempRHClass rh = *b.iButton_Temp_Channel;
    rh.Channel_ID = 2;
    rh.Alarm_Hi = 32.5f;
    rh.Resolution = 0;
    rh.Alarm_Enabled = false;
    b.iButton_RH_Channel = rh;
    // The button download's CH1 has to go before the four channels are added in order, as channels
    // are looked up by position.
    b.Graph_Info.clear();
    auto g1 = channel(1, 100, 0, 1);
    g1.AlarmOccured = true;
    b.Graph_Info.add(g1, "CH1");
    auto g2 = channel(2, 8, 1, 2);
    g2.AlarmHi = 32.5f;
    g2.AlarmsEnabled = false;
    g2.AlarmOccured = true;
    b.Graph_Info.add(g2, "CH2");
    for (int n = 3; n <= 4; ++n) {
        // Channel 3 shares axis 1 with the first channel; channel 4 has axis 3 to itself. Both
        // have alarms off and limits of 0 to 100.
        auto g = channel(n, n == 3 ? 101 : 102, n == 3 ? 0 : 14, n == 3 ? 1 : 3, true);
        g.AlarmHi = 100;
        g.AlarmLo = 0;
        g.AlarmsEnabled = false;
        b.Graph_Info.add(g, channelKey(n));
    }
    b.HorzLine_Info.clear();
    for (int k = 1; k <= 3; ++k)
        b.HorzLine_Info.add(lines(k));
    d.trace = traceFor(d.dataSet, readings);
    return d;
}

// type should be 20 or 21, the types traceFor treats specially; the channel's input type of 100 is
// not used to code the readings.
inline Download mk3Download(int type = 20, int readings = 40)
{
    QM46xMk3TagClass m;
    m.Serial_No = QStringLiteral("MK3-000777");
    m.TypeString = Logger_Type_Name(type);
    m.TagNumber = 987654;
    m.Firmware = QStringLiteral("FW 2.07");
    m.HighSecurity = true;
    m.logger_type = type;
    m.Date_Of_Calibration = 44100.0;
    m.Calibration_Low = -0.5f;
    m.Calibration_High = 0.75f;
    // Spaces at both ends make a round trip that trims the text visible.
    m.OwnerManifestText = QStringLiteral("  owner  ");
    m.UserManifestText = QStringLiteral("user");
    Generic_TempRHClass t;
    t.Channel_ID = 1;
    t.Channel_Enabled = true;
    m.Temp_Channel = t;
    auto lp = mission(readings);
    lp.Start_Time_Stamp = 45999.75;
    m.Log_Params = lp;
    auto g = channel(1, 100, 0, 1);
    g.HIDE = false;
    g.AlarmOccured = true;
    m.Graph_Info.add(g, "CH1");
    m.HorzLine_Info.add(lines(1));
    m.dB_Supports_Horizontal_Lines = true;
    m.READERLOG = readerLogOf(2);
    m.Date_of_first_use = 44500.0;
    m.MagneticStart = true;
    m.StartKick = 3;
    Download d{DataSet(std::move(m)), {}};
    d.trace = traceFor(d.dataSet, readings);
    return d;
}

// Nine channels from three sources: 1 to 4 in Temp_Hum_Input, 5 to 8 in Universal_Input and 9 in
// Frequency. Graph_Info repeats their types, limits and lin values, so a change to one must be
// made in the other. A lineAxes below 4 leaves the higher axes without horizontal lines.
inline Download networkDownload(int readings = 40, int lineAxes = 4)
{
    QM9000_Class q;
    q.Serial_No = QStringLiteral("NET90001");
    q.Date_Of_Manufacture = 46001.0;
    q.SoftwareVersion = QStringLiteral("V3.14");
    q.TypeString = QStringLiteral("QM9000");
    q.logger_type = 18;
    q.Location = QStringLiteral("Cold store");
    q.Date_Of_Calibration = 45000.0;
    q.TEMPERATURE_UNITS = 1;
    q.BatteryDate = 45100.0;
    for (int n = 1; n <= 4; ++n) {
        Generic_TempRHClass c;
        c.Channel_ID = Byte(n);
        c.Channel_Enabled = true;
        c.Visual_On = n % 2 == 1;
        c.ID_String = n == 3 ? QString() : QStringLiteral("Probe %1").arg(n);
        c.Trigger_Start_Enabled = n == 1;
        c.Trigger_Hi = 40;
        c.Trigger_Lo = -10;
        c.Alarm_Enabled = n != 4;
        c.Alarm_Hi = 50;
        c.Alarm_Lo = -20;
        c.Alarm_Time = Byte(n);
        q.Temp_Hum_Input.add(c, QString::number(n));
    }
    for (int n = 5; n <= 8; ++n) {
        UniversalInputClass u;
        u.Channel_ID = Byte(n);
        u.Channel_Enabled = true;
        u.ID_String = n == 7 ? QString() : QStringLiteral("Input %1").arg(n);
        u.ipType = n == 5 ? 3 : n == 6 ? 0 : n == 7 ? 4 : 2;
        u.ipLin = n == 6 ? 1 : n == 7 ? 9 : 0;
        u.Scaling_Enabled = n == 5 || n == 6;
        u.Scaled_Units = QStringLiteral("bar");
        u.Eng_Hi = 100;
        u.Eng_Lo = 0;
        u.Custom_Icon = n;
        u.Alarm_Enabled = true;
        u.Alarm_Hi = 90;
        u.Alarm_Lo = 1;
        u.Alarm_Time = 2;
        q.Universal_Input.add(u, QString::number(n));
    }
    QM9000_Log_Params_Class lp;
    lp.Sample_Rate = 10;
    lp.log_type = 2;
    lp.Issued_Time_Stamp = 45999.25;
    lp.StoreMultiplier = 6;
    lp.LogSizeinReadings = 8000;
    lp.ParameterCount = 9;
    lp.MaxReadings = 65536;
    lp.PositionofOldestData = 17;
    lp.Readings = readings;
    lp.Start_Time_Stamp = 46000.0;
    lp.Last_reading_Time_Stamp = 46000.0 + (readings - 1) * 60.0 / 86400.0;
    lp.System_State = 1;
    lp.FIFO_Memory = true;
    lp.Digital_Start = true;
    // The value is 41, bits 0, 3 and 5, which stand for channels 1, 4 and 6 in the graph loop
    // below.
    lp.Alarm_Flags = 32 | 1 | 8;
    q.Log_Params = lp;
    QM9000_Frequency_Class f;
    f.Channel_ID = 9;
    f.Channel_Enabled = true;
    f.ID_String = QStringLiteral("Counter ");
    f.Scaling_Enabled = true;
    f.Eng_Hi = 1000;
    f.Eng_Lo = 0;
    f.Scaled_Units = QStringLiteral("rpm ");
    q.Frequency = f;
    // Indexed directly by channel number, so entry 0 is a filler. Entries 5 to 8 repeat the ipType
    // values above.
    const qint32 types[10] = {0, 6, 8, 6, 8, 3, 0, 4, 2, 99};
    for (int n = 1; n <= 9; ++n) {
        // Axes go round 1 to 4: channel 4 is on axis 4, channel 5 is on axis 1 again, and channel
        // 9 is too.
        auto g = channel(n, types[n], n == 2 || n == 4 ? 1 : 0, (n - 1) % 4 + 1, n != 4);
        if (n == 6)
            g.lin = 1;
        if (n == 7)
            g.lin = 9;
        if (n <= 8) {
            g.AlarmsEnabled = n <= 4 ? q.Temp_Hum_Input.item(n).Alarm_Enabled : true;
            g.AlarmHi = n <= 4 ? 50 : 90;
            g.AlarmLo = n <= 4 ? -20 : 1;
            // Needs both the alarm enabled and its flag bit: channels 1 and 6 come out true, while
            // channel 4 has its bit set but its alarm off, so it stays false.
            g.AlarmOccured = g.AlarmsEnabled && (lp.Alarm_Flags & (1 << (n - 1)));
        } else {
            g.AlarmsEnabled = false;
            g.AlarmHi = 65535;
            g.AlarmLo = 0;
        }
        q.Graph_Info.add(g, channelKey(n));
    }
    for (int k = 1; k <= lineAxes; ++k)
        q.HorzLine_Info.add(lines(k));
    q.dB_Supports_Horizontal_Lines = true;
    q.UserManifestText = QStringLiteral("net user");
    q.OwnerManifestText = QStringLiteral("net owner");
    Download d{DataSet(std::move(q)), {}};
    d.trace = traceFor(d.dataSet, readings);
    // Scaled channels hold engineering values: make them the scaled form of on-grid counts.
    return d;
}

// A logger folder and the tests' password table for one test.
class MultiFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setDataFilePasswords(&testPasswords());
        // Taken before the first change below, since TearDown restores the whole configuration
        // from it. A derived fixture has to call this SetUp before changing settings of its own.
        m_savedConfig = appConfig();
        appConfig().Logger_File_Path = m_dir.path() + QStringLiteral("/Logger Files");
        QDir().mkpath(appConfig().Logger_File_Path);
        appConfig().Temperature_Scale = 0;
        appConfig().Graph_Title = QStringLiteral("Freezer 4");
        // Starts from an empty collection, whatever ran earlier in the process.
        Release_Logger_Collections();
        QDir().mkpath(QFileInfo(Log_File_Path()).absolutePath());
    }
    void TearDown() override
    {
        Release_Logger_Collections();
        appConfig() = m_savedConfig;
        setDataFilePasswords(nullptr);
    }

    QString folder() const { return appConfig().Logger_File_Path; }
    // Makes d the current download (item 1) and returns a readings source over its trace.
    void makeCurrent(const Download& d)
    {
        // Emptied first so that the download added next is item 1, the one the readings source is
        // built on.
        Release_Logger_Collections();
        Logger_Collection().add(d.dataSet, serialNo(d.dataSet));
        // Assigned before the source is made from it. A later call replaces both, so a reference
        // from readings() must not be kept across calls.
        m_trace = d.trace;
        m_source = std::make_unique<multichannel::TraceReadingsSource>(m_trace, Logger_Collection().item(1),
                                                                       appConfig().Temperature_Scale);
    }
    // Valid only after makeCurrent; before that there is no source to refer to.
    const multichannel::GraphReadingsSource& readings() const { return *m_source; }
    // The data file a download is saved into, in the test's logger folder.
    static QString dataFileOf(const Download& d)
    {
        // The issue time plays no part in the path, so saves of one serial number at different
        // times go to the same file. The folder comes from the configuration, so call it after
        // SetUp.
        return multichannel::multiDataFilePath(appConfig().Logger_File_Path, loggerType(d.dataSet), typeString(d.dataSet),
                                               serialNo(d.dataSet));
    }
    // Saves, as Save File does, the QM21T download of that serial number issued at that time.
    qint16 saveButtonIssued(double issued, const QString& serial = QStringLiteral("21000001A2B3C4"))
    {
        Download d = buttonDownload(11, 10, serial);
        // Only the issue time is changed; the ten readings and their times are the same in every
        // save.
        std::get<iButton_Class>(d.dataSet).Log_Params->Issued_Time_Stamp = issued;
        makeCurrent(d);
        // Returns the save's own result, which callers compare with -1 for a completed save. The
        // download stays the current one afterwards.
        return multichannel::Save_Multi_Data_File(readings());
    }
    static QString logText()
    {
        QFile f(Log_File_Path());
        // A log that cannot be opened, such as one not yet written, reads as an empty text.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir m_dir;
    App_Config m_savedConfig;
    // Declared before m_source, so it is destroyed after the source built on it.
    TraceRecord m_trace;
    std::unique_ptr<multichannel::GraphReadingsSource> m_source;
    ScriptedPrompts m_prompts;
};

} // namespace kalvix::test::multi
