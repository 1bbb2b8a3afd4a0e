// Stores a made-up network-logger download in a logger folder, so the multi-channel graph can
// be tried without a logger: open it with File > Open Record.
//
//   KALVIX_DATA_ROOT=/tmp/data kalvix_multi_record --readings 100000
//
// writes into <data root>/Kestraven Ltd/Kalvix/Program/Logger Files (the program's default
// folder) unless --folder is given.

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "datafiles/multichannel/multi_save.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/types/app_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

using namespace kalvix;

namespace {

// Builds the description of one QM9000 logger in memory, computes four curves for it and hands
// both to the multi-channel saving code. main first settles the folder and the prompt service,
// then fills the logger object, then the trace. The logger goes into Logger_Collection() before
// the save, because the readings source takes it from there and the curves from the trace.
// channel() supplies the graph settings for each of the nine channels: its n counts from 1 while
// SubSet is stored from 0, and only n = 1 gets alarm flags.
Graph_Information channel(int n, qint32 inputType, qint32 scale, int axis, const QString& descriptor)
{
    Graph_Information g;
    g.GraphScale = scale;
    g.ShowOnGraph = true;
    g.InputType = inputType;
    g.YaxisIndex = Byte(axis);
    g.Descriptor = descriptor;
    g.SubSet = Byte(n - 1);
    g.AlarmsEnabled = n == 1;
    g.AlarmHi = 8;
    g.AlarmLo = 2;
    g.AlarmOccured = n == 1;
    g.Comment2PositionX = kUnplacedComment;
    g.Comment1PositionX = kUnplacedComment;
    return g;
}

// Messages go to the terminal; every question gets its default answer.
class TerminalPrompts final : public PromptService {
public:
    // Text goes to stderr, which leaves stdout for the path of the saved file. Returning at once
    // keeps the run from waiting for a user.
    PromptResult message(const MessageRequest& r) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.title), qPrintable(r.text));
        return PromptResult::Ok;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stores a sample multi-channel record."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("readings"), QStringLiteral("Readings per channel."), QStringLiteral("n"),
                      QStringLiteral("2000")});
    parser.addOption({QStringLiteral("folder"), QStringLiteral("Logger folder."), QStringLiteral("path")});
    // Another start (a day value) gives another record of the same logger, e.g. to overlay two.
    parser.addOption({QStringLiteral("start"), QStringLiteral("Issue and start time as a day value."),
                      QStringLiteral("day"), QStringLiteral("46000")});
    // process() ends the program itself on --help or an unknown option, so in those cases no
    // folder is created and nothing is saved.
    parser.process(app);
    // Days are the unit and the fraction is the time of day, so 46000.5 is twelve hours after the
    // default.
    const double start = parser.value(QStringLiteral("start")).toDouble();
    TerminalPrompts terminal;
    setPromptService(&terminal);
    // Text that is not a number converts to 0 and so also ends up as 2. With at least two readings
    // the last time stamp lies after the first.
    const int n = std::max(2, parser.value(QStringLiteral("readings")).toInt());
    QString folder = parser.value(QStringLiteral("folder"));
    if (folder.isEmpty())
        folder = paths::programDir() + QStringLiteral("/Logger Files");
    // mkpath() also makes missing parent folders and accepts existing ones, so the tool can be run
    // repeatedly on the same folder.
    QDir().mkpath(folder);
    QDir().mkpath(folder + QStringLiteral("/Temp"));
    QDir().mkpath(paths::programDir() + QStringLiteral("/Res"));
    appConfig().Logger_File_Path = folder;

    QM9000_Class q;
    q.Serial_No = QStringLiteral("NET00042");
    q.TypeString = QStringLiteral("QM9000");
    // The same 18 is passed to multiDataFilePath() at the end; change both together, or the
    // printed path is worked out for another type.
    q.logger_type = 18;
    q.Location = QStringLiteral("Cold store 2");
    q.Date_Of_Calibration = 45900.0;
    // The limits 8 and 2 and the alarm on channel 1 alone repeat what channel() sets, so the
    // logger's inputs and its graph settings agree.
    for (int i = 1; i <= 4; ++i) {
        Generic_TempRHClass c;
        c.Channel_ID = Byte(i);
        c.Channel_Enabled = true;
        c.Alarm_Enabled = i == 1;
        c.Alarm_Hi = 8;
        c.Alarm_Lo = 2;
        q.Temp_Hum_Input.add(c, QString::number(i));
    }
    QM9000_Log_Params_Class lp;
    lp.Sample_Rate = 10;
    lp.StoreMultiplier = 6;
    lp.Issued_Time_Stamp = start;
    lp.Readings = n;
    lp.Start_Time_Stamp = start;
    // n readings span n - 1 one-minute steps: 2000 readings end 1999 / 1440 days after the start.
    // This equals the last XData value filled in below.
    lp.Last_reading_Time_Stamp = start + (n - 1) / 1440.0;
    q.Log_Params = lp;
    // Channels 1 and 3 share input type, scale and axis 1, channels 2 and 4 share theirs with axis
    // 2, so each axis carries two curves.
    q.Graph_Info.add(channel(1, 6, 0, 1, QStringLiteral("Freezer")), channelKey(1));
    q.Graph_Info.add(channel(2, 8, 1, 2, QStringLiteral("Humidity")), channelKey(2));
    q.Graph_Info.add(channel(3, 6, 0, 1, QStringLiteral("Return air")), channelKey(3));
    q.Graph_Info.add(channel(4, 8, 1, 2, QStringLiteral("Door")), channelKey(4));
    // These channels get no curve below, so they must be hidden. channel() has already left their
    // alarm flags false, as n is not 1; ShowOnGraph is the flag that really changes here.
    for (int i = 5; i <= 9; ++i) {
        Graph_Information off = channel(i, i == 9 ? 99 : 0, 2, 3, QString());
        off.ShowOnGraph = false;
        off.AlarmsEnabled = false;
        off.AlarmOccured = false;
        q.Graph_Info.add(off, channelKey(i));
    }
    // Frequency takes number 9 and the universal inputs 5 to 8, the same numbers as the hidden
    // graph entries above.
    QM9000_Frequency_Class f;
    f.Channel_ID = 9;
    q.Frequency = f;
    for (int i = 5; i <= 8; ++i) {
        UniversalInputClass u;
        u.Channel_ID = Byte(i);
        q.Universal_Input.add(u, QString::number(i));
    }
    q.dB_Supports_Horizontal_Lines = false;

    TraceRecord t = TraceRecord::empty();
    // The loop below writes by index, so all five arrays need their full length first. Index i
    // means the same moment in each of them.
    t.XData.resize(n);
    for (int c = 1; c <= 4; ++c)
        t.y(c).resize(n);
    for (int i = 0; i < n; ++i) {
        // Each time is computed from i instead of adding a minute to the previous one, so rounding
        // errors do not pile up over long records.
        t.XData[i] = start + i / 1440.0;
        // One full turn takes 1440 readings, a day; dividing by 3 or 2 below stretches it to three
        // or two days. Values are rounded to two decimals: at i = 1994, a multiple of 997, channel
        // 1 gets 5 + 1.66 + 4 = 10.66, above the limit of 8.
        const double day = 2 * M_PI * i / 1440.0;
        // Channel 1 crosses its high alarm for one reading now and then, but not at the
        // first one: a record starting with a jump looks like a fault of the graph.
        t.y(1)[i] = float(std::round((5 + 2.5 * std::sin(day) + (i > 0 && i % 997 == 0 ? 4 : 0)) * 100) / 100);
        t.y(2)[i] = float(std::round((55 + 20 * std::sin(day / 3)) * 100) / 100);
        t.y(3)[i] = float(std::round((7 + 1.5 * std::cos(day)) * 100) / 100);
        t.y(4)[i] = float(std::round((40 + 10 * std::cos(day / 2)) * 100) / 100);
    }
    t.Trace_Serial_No = q.Serial_No;
    // Nothing is added to the collection before this, so item(1) below is this logger. q has to be
    // filled in completely by now, since the DataSet is made from it.
    Logger_Collection().add(DataSet(q), q.Serial_No);
    multichannel::TraceReadingsSource source(t, Logger_Collection().item(1), 0);
    // Success is -1 here; 0 and every other value count as failure.
    if (multichannel::Save_Multi_Data_File(source) != -1) {
        std::fprintf(stderr, "saving failed\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(multichannel::multiDataFilePath(folder, 18, q.TypeString, q.Serial_No)));
    return 0;
}
