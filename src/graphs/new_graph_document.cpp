/*
 * Moves a data set's readings into a plot model and builds the tree rows that describe them, then
 * keeps plot and rows in step when the drawn traces, the language or the shown range change. load
 * has to run first: it fills m_channels, whose index is the plot's subset number, and the recorded
 * extremes that setVisibleTraces compares with the alarm levels. Statistics are calculated from
 * the readings held by the plot and written into the rows, so rows must exist before
 * recalculateRangeStatistics runs. Readings are kept in the shown temperature unit, while alarm
 * levels stay in Celsius and are converted on use.
 */
#include "graphs/graph_button_bar.h"
#include "graphs/new_graph_document.h"

#include "graphs/data_set_texts.h"
#include "graphs/graph_axes.h"
#include "shell/config.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <cmath>
#include <stdexcept>

namespace kalvix::graphs {

namespace {

const QString kGraphTree = QStringLiteral("GRAPH_TREE");
const QString kMulti = QStringLiteral("MULTI_GRAPH");
// Positions in the plot's horizontal lines kept for the two alarm levels. hideAlarmLines clears
// just these, so lines at other positions survive it.
constexpr int kHighAlarmLine = 32;
constexpr int kLowAlarmLine = 33;

// Whether the channel's readings are shown in degrees F: its readings, levels and statistics
// alike, by the rule the save undoes.
bool shownInFahrenheit(const Graph_Information& g, bool fahrenheit)
{
    return fahrenheit && Is_Temperature_Type(g.InputType, g.lin);
}

// The channel number of a Graph_Info item: its key "CHn", else its position.
int channelsKeyNumber(const KeyedCollection<Graph_Information>& channels, int position)
{
    // The key "CH7" gives 7. "CH12" is outside 1 to 9 and a key without the CH prefix has no
    // number, so both fall back to the position in the collection.
    const QString key = channels.keyAt(position);
    bool ok = false;
    const int n = key.mid(2).toInt(&ok);
    return key.startsWith(QLatin1String("CH"), Qt::CaseInsensitive) && ok && n >= 1 && n <= 9 ? n : position;
}

float toShown(float celsius, bool fahrenheit) { return fahrenheit ? Celsius_To_Fahrenheit(celsius) : celsius; }

double calibrationDateOf(const DataSet& ds)
{
    // The generic lambda is compiled for each alternative of DataSet, so a logger class added to
    // the variant needs a Date_Of_Calibration too.
    return std::visit([](const auto& d) { return d.Date_Of_Calibration; }, ds);
}

} // namespace

LoadEnvironment LoadEnvironment::current()
{
    // Takes a snapshot of the settings, which load copies into m_env; a loaded document doesn't
    // follow later changes to it. widthClass and barHasAlarmItem are not filled here, so a caller
    // that needs them sets them on the result.
    const App_Config& c = appConfig();
    LoadEnvironment e;
    e.texts = currentLanguageTexts();
    e.temperatureScale = c.Temperature_Scale;
    e.singleByteCodePage = c.Single_Byte_Code_Page;
    e.dataFromFile = c.Data_From_File;
    e.fileChecksumFailed = c.File_Checksum_Failed;
    e.graphTitle = c.Graph_Title;
    e.lineType = Line_Thickness_Setting();
    e.stats = StatsSettings::fromAppConfig();
    // Only the text TRUE, in upper or lower case, turns the preference on; a setting that was
    // never saved reads as FALSE.
    e.showAlarmPreference =
        Get_User_Setting(kAppTitle, QStringLiteral("GRAPH"), QStringLiteral("SHOWALARM"),
                         QStringLiteral("FALSE"))
            .toString()
            .compare(QStringLiteral("TRUE"), Qt::CaseInsensitive)
        == 0;
    e.dateText = [](double day) { return Local_Date_Text(day, false); };
    return e;
}

int cursorIndex(int readings, int percent)
{
    // (N - 1) * percent / 100 rounded, halves to the even index, in whole numbers so that
    // 1.5 is a half and not its binary neighbour.
    const qint64 a = qint64(std::max(readings - 1, 0)) * percent;
    // With 51 readings, 3 percent gives 150: q is 1, r is 50, and the odd q goes up to 2. With 5
    // percent it gives 250, and the even q stays at 2. The 64-bit product matters too, since 97
    // times some 22 million readings no longer fits an int.
    qint64 q = a / 100;
    const qint64 r = a % 100;
    if (r > 50 || (r == 50 && (q & 1)))
        ++q;
    return int(q);
}

double storeIntervalDays(const DataSet& dataSet)
{
    // This class gives its rate in seconds and stores just each StoreMultiplier-th sample. A rate
    // of 60 with a multiplier of 5 gives 300 / 86400 of a day, shown as 00:05:00.
    if (const auto* net = std::get_if<QM9000_Class>(&dataSet))
        return net->Log_Params ? net->Log_Params->Sample_Rate / 86400.0 * net->Log_Params->StoreMultiplier : 0.0;
    return std::visit(
        [](const auto& d) -> double {
            // The other classes hold the rate as a fraction of a day already. The requires test
            // lets classes without such a field compile, and they give 0, as does a null
            // Log_Params.
            if constexpr (requires { d.Log_Params->Sample_Rate; })
                return d.Log_Params ? double(d.Log_Params->Sample_Rate) : 0.0;
            else
                return 0.0;
        },
        dataSet);
}

QString dayFractionTime(double days)
{
    // Whole days are dropped, so 1.5 gives 12:00:00. Rounding comes before the split into hours,
    // minutes and seconds, so that binary noise can't turn 00:05:00 into 00:04:59. It can also
    // reach 86400 just before midnight, which the modulo below turns into 00:00:00.
    qint64 secs = std::llround((days - std::floor(days)) * 86400.0);
    secs %= 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

NewGraphDocument::NewGraphDocument(chart::PlotModel& plot) : m_plot(plot) {}

// The pointer leads into the m_rows vector and is valid only until a row is added or the rows are
// rebuilt.
TreeRow* NewGraphDocument::channelRow(int channel)
{
    for (TreeRow& r : m_rows)
        if (r.channel == channel)
            return &r;
    return nullptr;
}

int NewGraphDocument::channelOfSubset(int subset) const
{
    // 0 means no channel, since channel numbers start at 1.
    return subset >= 0 && subset < int(m_channels.size()) ? m_channels[std::size_t(subset)] : 0;
}

int NewGraphDocument::subsetOfChannel(int channel) const
{
    // load appends a channel for each subset it fills, so the index found is the subset number. A
    // channel that was not put on the graph gives -1.
    for (std::size_t k = 0; k < m_channels.size(); ++k)
        if (m_channels[k] == channel)
            return int(k);
    return -1;
}

bool NewGraphDocument::channelInFahrenheit(int channel) const
{
    // Scale 1 is Fahrenheit. Even then only temperature channels are converted, and a channel
    // without an entry in the data set counts as not converted.
    if (!m_dataSet || m_env.temperatureScale != 1)
        return false;
    const Graph_Information* g = graphInfo(*m_dataSet).find(channelKey(channel));
    return g && shownInFahrenheit(*g, true);
}

QVector<double> NewGraphDocument::xData() const
{
    // All subsets share one time base, so the first one answers for the whole plot.
    return m_plot.subsetCount() > 0 ? m_plot.subset(0).x : QVector<double>();
}

QVector<float> NewGraphDocument::yData(int subset) const
{
    return subset >= 0 && subset < m_plot.subsetCount() ? m_plot.subset(subset).y : QVector<float>();
}

// Adds the rows above the channel rows, and expects m_rows to be empty and m_env.texts to hold the
// language wanted. The number of readings is passed in because load takes it from the trace and
// retranslate from the plot.
void NewGraphDocument::addHeaderRows(int readings)
{
    const DataSet& ds = *m_dataSet;
    const LanguageTexts& t = m_env.texts;
    auto add = [this](const QString& key, const QString& text, const QString& parent = QString()) {
        TreeRow r;
        r.key = key;
        r.parentKey = parent;
        r.columns = QStringList(kTreeColumnCount);
        r.columns[kColText] = text;
        m_rows.push_back(r);
        Write_Log(text);
    };
    const int type = loggerType(ds);
    const QString manifestTitle = t(kGraphTree, QStringLiteral("USER_MANIFEST"));
    // The manifest as every window shows a record's: control characters as blanks, an erased one
    // empty, what a file holds past what the logger holds cut with the word.
    const QStringList manifest = dataSetUserManifestPieces(ds);
    add(QStringLiteral("TYPE"), t(kGraphTree, QStringLiteral("Type")) + QLatin1Char(' ') + typeString(ds).trimmed().toUpper());
    add(QStringLiteral("SERIAL"),
        t(kGraphTree, QStringLiteral("SERIAL_NUMBER")) + QLatin1Char(' ') + serialNo(ds).trimmed().toUpper());
    add(QStringLiteral("READINGS"),
        t(kGraphTree, QStringLiteral("READINGS")) + QLatin1Char(' ') + QString::number(readings));
    // Day 0 is no calibration date but none known (a button whose calibration record cannot be
    // read gives 0), so it is not shown as a date in 1899.
    const double calibrated = calibrationDateOf(ds);
    // A known date stays blank when the environment has no function to format it.
    const QString calibratedText = !calibrationDateKnown(calibrated) ? resTextOr(212, "Not Set")
                                   : m_env.dateText ? m_env.dateText(calibrated)
                                                    : QString();
    add(QStringLiteral("DATEOFCAL"), t(kGraphTree, QStringLiteral("DATE_OF_CALIBRATION")) + QLatin1Char(' ') + calibratedText);
    // Type 18 has a single piece of manifest, the next group shows two pieces joined in one row,
    // and types 20 and 21 get a row for each piece that isn't empty. Other types get no manifest
    // row.
    if (type == 18) {
        add(QStringLiteral("USER_MANIFEST"), manifestTitle + QLatin1Char(' ') + manifest.value(0));
    } else if (type == 11 || type == 12 || type == 13 || type == 19 || type == 22 || type == 23) {
        add(QStringLiteral("USER_MANIFEST"), manifestTitle + QLatin1Char(' ') + manifest.value(0)
                                                 + QStringLiteral(". ") + manifest.value(1));
    } else if (type == 20 || type == 21) {
        const QString first = manifest.value(0);
        const QString second = manifest.value(1);
        if (!first.isEmpty())
            add(QStringLiteral("USER_MANIFEST1"), manifestTitle + QStringLiteral("[1] ") + first);
        if (!second.isEmpty())
            add(QStringLiteral("USER_MANIFEST2"), manifestTitle + QStringLiteral("[2] ") + second);
    }
    add(QStringLiteral("SAMPLE_RATE"),
        t(kGraphTree, QStringLiteral("STORE_RATE")) + QLatin1Char(' ') + dayFractionTime(storeIntervalDays(ds)));
    add(QStringLiteral("INPUTS"), t(kGraphTree, QStringLiteral("INPUTS")));
    // The translated word is this row's key as well as its text. The channel rows name it as their
    // parent, so they must look it up in the same language or they lose their place in the tree.
    const QString channels = t(kGraphTree, QStringLiteral("CHANNELS"));
    add(channels, channels, QStringLiteral("INPUTS"));
}

void NewGraphDocument::placeCursors(const QVector<double>& x)
{
    if (x.isEmpty())
        return;
    const int n = int(x.size());
    // The cursors start a little inside both ends. For 1000 readings 3 percent is index 30 (29.97
    // rounded) and 97 percent is index 969 (969.03 rounded).
    const struct {
        int percent;
        const char* label;
        QColor colour;
    } cursors[2] = {{3, "   T1", QColor(100, 60, 0)}, {97, "   T2", QColor(0, 60, 100)}};
    for (int i = 0; i < 2; ++i) {
        chart::VerticalLine& v = m_plot.verticalLine(i);
        // Placed but not drawn: the cursors show only while Measure is on.
        v.shown = false;
        v.x = x[std::min(cursorIndex(n, cursors[i].percent), n - 1)];
        v.label = QLatin1String(cursors[i].label);
        v.lineType = m_env.lineType;
        v.colour = cursors[i].colour;
    }
}

QString NewGraphDocument::plotTitle(const LanguageTexts& t) const
{
    const DataSet& ds = *m_dataSet;
    const int type = loggerType(ds);
    const QString model = type == 18 ? typeString(ds) : Logger_Type_Name(type);
    // The serial number comes from the member that load saved, because the trace it arrived in is
    // emptied at the end of the load.
    QString title = model + QStringLiteral(",  ") + t(kMulti, QStringLiteral("SERIAL")) + QLatin1Char(' ') + m_serialNo;
    if (m_env.fileChecksumFailed) {
        const QString failure = t(kMulti, QStringLiteral("CHECKSUM_FAILURE")).trimmed();
        title += QStringLiteral("   ")
                 + (failure.isEmpty() || failure == QLatin1String("?") ? QStringLiteral("[CheckSum Failure!]") : failure);
    }
    return title;
}

QString NewGraphDocument::locationSubtitle(const LanguageTexts& t) const
{
    // Only this class of data set carries a location. For others, and for a blank one, the result
    // is empty, which callers take as no location and leave the sub-title alone.
    const auto* net = std::get_if<QM9000_Class>(m_dataSet.get());
    const QString location = net ? showableText(net->Location).trimmed() : QString();
    if (location.isEmpty())
        return QString();
    return t(kMulti, QStringLiteral("LOCATION")) + QLatin1Char(' ') + location;
}

// Each text is built in the old language and compared with what the plot holds; only an exact
// match is replaced. For this, from has to be the language the texts were last made in, or they
// all look like the user's own and stay.
void NewGraphDocument::retranslate(const LanguageTexts& from, const LanguageTexts& to)
{
    if (!m_dataSet)
        return;
    const DataSet& ds = *m_dataSet;
    // Set before anything is rebuilt, because addHeaderRows takes its language from m_env and not
    // from a parameter.
    m_env.texts = to;
    // A text the user gave (a sub-title of their own) is kept: only what the old language
    // made is made again in the new one.
    const auto follow = [](QString& text, const QString& before, const QString& after) {
        if (text == before)
            text = after;
    };
    follow(m_plot.title, plotTitle(from), plotTitle(to));
    const QString location = locationSubtitle(to);
    if (!location.isEmpty() && m_plot.subtitle == locationSubtitle(from)) {
        m_plot.subtitle = location;
        m_env.graphTitle = location;
    }
    follow(m_plot.xTitle, from(kMulti, QStringLiteral("TIMEDATE")), to(kMulti, QStringLiteral("TIMEDATE")));
    const QString unit = Temperature_Unit_Text(m_env.singleByteCodePage, m_env.temperatureScale);
    for (int a = 0; a < m_plot.axisCount(); ++a) {
        // A local copy that is not written back, so a change of language leaves the axis with its
        // decimals, whereas load stores them.
        int decimals = m_plot.axis(a).decimals;
        const QString before = Axis_Title_Text(ds, a + 1, decimals, from, unit);
        const QString after = Axis_Title_Text(ds, a + 1, decimals, to, unit);
        follow(m_plot.axis(a).title, before, after);
    }
    for (std::size_t k = 0; k < m_channels.size(); ++k) {
        const QString number = QString::number(m_channels[k]);
        QString label = m_plot.subset(int(k)).label;
        follow(label, from(kMulti, QStringLiteral("CHANNEL")) + number, to(kMulti, QStringLiteral("CHANNEL")) + number);
        m_plot.setSubsetLabel(int(k), label);
    }
    for (const auto& [line, key] : {std::pair{kHighAlarmLine, "HIGH_ALARM"}, std::pair{kLowAlarmLine, "LOW_ALARM"}})
        follow(m_plot.horizontalLine(line).text, from(kMulti, QLatin1String(key)), to(kMulti, QLatin1String(key)));

    // The tree's rows as loading makes them, with the statistics of the range now shown.
    std::vector<TreeRow> before = std::move(m_rows);
    m_rows.clear();
    addHeaderRows(m_plot.pointsPerSubset());
    const QString channelsKey = to(kGraphTree, QStringLiteral("CHANNELS"));
    for (int channel : m_channels) {
        // Only channel and alarm are filled in. The figures are written by the recalculation at
        // the end, which needs these rows to be in m_rows already.
        ChannelRowValues v;
        v.channel = channel;
        v.alarm = graphInfo(ds).item(channelKey(channel)).AlarmOccured;
        TreeRow row;
        row.key = channelRowKey(to, channel);
        row.parentKey = channelsKey;
        row.columns = channelRowAtLoad(ds, v, to, m_env.singleByteCodePage, m_env.stats.calcEnabled,
                                       AlarmFacts{m_env.dataFromFile, m_env.fileChecksumFailed});
        row.channel = channel;
        // The colour is carried over by channel number, because the keys of old and new rows
        // differ between languages.
        for (const TreeRow& old : before)
            if (old.channel == channel)
                row.colour = old.colour;
        m_rows.push_back(row);
    }
    // A zoomed graph keeps the statistics of its visible part; otherwise they cover the full time
    // range.
    if (const auto& z = m_plot.zoom()) {
        recalculateRangeStatistics(z->xMin, z->xMax, false, z->firstAxis, z->lastAxis);
    } else {
        const chart::ValueRange x = m_plot.fullXRange();
        recalculateRangeStatistics(x.min, x.max, true, 0, m_plot.axisCount());
    }
}

// Fills plot, rows and channel list from the trace, and takes the readings out of it: the trace is
// empty afterwards, whether the load worked or not. On failure the result is false, m_error holds
// the reason, and plot and rows stay as far as they got, so the caller has to check the result
// before using them.
bool NewGraphDocument::load(std::shared_ptr<DataSet> dataSet, TraceRecord& trace, const LoadEnvironment& env)
{
    Write_Log(QStringLiteral("---------------------------"));
    Write_Log(QStringLiteral("Load Data into graph- start"));
    m_dataSet = std::move(dataSet);
    m_env = env;
    m_error.clear();
    m_rows.clear();
    m_channels.clear();
    m_alarmAfterLoad = {};
    try {
        if (!m_dataSet)
            throw std::runtime_error("no data set");
        DataSet& ds = *m_dataSet;
        auto& channels = graphInfo(ds);
        const LanguageTexts& t = m_env.texts;
        const bool fahrenheit = m_env.temperatureScale == 1;
        const int axes = Number_Of_Scales(ds);
        const int profiles = Number_Of_Profiles(ds);
        // The length of the time base. Each channel put on the graph must have exactly this many
        // readings.
        const int n = int(trace.XData.size());
        Write_Log(QStringLiteral("Number of Scales = %1").arg(axes));
        Write_Log(QStringLiteral("Number of Profiles = %1").arg(profiles));
        m_serialNo = trace.Trace_Serial_No;
        addHeaderRows(int(trace.XData.size()));
        const QString channelsKey = t(kGraphTree, QStringLiteral("CHANNELS"));

        m_plot.reset();
        m_plot.fontFamily = QStringLiteral("Arial Narrow");
        // One time base for every subset: the plot keeps the shared vector once.
        const QVector<double> x = trace.XData;
        m_plot.setShape(profiles, x);
        m_plot.setAxisCount(axes);
        m_plot.setAxisLayout(axes > 1 ? chart::AxisLayout::Stacked : chart::AxisLayout::Overlaid);
        Write_Log(QStringLiteral("Start processing readings ----"));

        // Counts the traces on each axis. Axes count from 1 here, hence the extra element, while
        // the plot counts them from 0.
        std::vector<int> perAxis(std::size_t(axes) + 1, 0);
        int k = 0;
        // The outer loop runs over axes, so subsets are numbered axis by axis and not by channel.
        // With channels 1, 2 and 3 on axes 2, 1 and 2, m_channels becomes 2, 1, 3. The test
        // against profiles keeps k inside the shape set above.
        for (int a = 1; a <= axes; ++a) {
            for (int c = 1; c <= channels.count() && k < profiles; ++c) {
                Graph_Information& g = channels.item(c);
                if (!g.ShowOnGraph || g.YaxisIndex != a)
                    continue;
                const int channel = channelsKeyNumber(channels, c);
                Write_Log(QStringLiteral("Process channel index %1 on axis %2").arg(channel).arg(a));
                // Checked before the readings are moved, because the loop below reads n values
                // through a raw pointer and the subset shares the time base x.
                if (trace.y(channel).size() != n)
                    throw std::runtime_error(QStringLiteral("channel %1 has %2 readings, not %3")
                                                 .arg(channel)
                                                 .arg(trace.y(channel).size())
                                                 .arg(n)
                                                 .toStdString());
                const bool inF = shownInFahrenheit(g, fahrenheit);
                Write_Log(inF ? QStringLiteral("Process channel in °F") : QStringLiteral("Process channel"));
                // The readings move to the plot and are converted where they lie: the trace is
                // emptied after the load anyway, and a second copy of millions of readings
                // would double what the graph costs while it loads.
                QVector<float> y = std::move(trace.y(channel));
                // data() may detach a shared vector and move it to new memory, so it must come
                // before constData(), or readings could point at the old block. Channels that need
                // no conversion skip it and so avoid a copy.
                float* shown = inF ? y.data() : nullptr;
                const float* readings = y.constData();
                // The start values lie far outside the readings so that the first real one
                // replaces both. They remain when all readings are missing, which is why each
                // later use asks for present > 0.
                double maximum = -1e9, minimum = 1e9, sum = 0;
                int present = 0;
                for (int j = 0; j < n; ++j) {
                    float v = readings[j];
                    if (shown && !std::isnan(v)) {
                        v = toShown(v, inF);
                        shown[j] = v;
                    }
                    // NaN marks a missing reading. It stays in the curve's data but counts in
                    // neither the extremes nor the mean.
                    if (std::isnan(v))
                        continue;
                    ++present;
                    sum += v;
                    maximum = std::max(maximum, double(v));
                    minimum = std::min(minimum, double(v));
                }
                Write_Log(QStringLiteral("Done current channel"));
                m_plot.setSubsetData(k, x, std::move(y));
                m_plot.setSubsetAxis(k, a - 1);
                chart::YAxis& axis = m_plot.axis(a - 1);
                if (g.GraphScale == kScaleHumidity) {
                    setHumidityAxisRange(m_plot, a - 1);
                } else if (g.GraphScale == kScaleAbsoluteHumidity && present > 0) {
                    // Leaves some room around the curve in whole numbers, never below zero:
                    // readings from 5.3 to 12.7 give an axis from 3 to 14.
                    axis.scale = chart::ScaleMode::Manual;
                    axis.manualMax = std::trunc(maximum + 2);
                    axis.manualMin = std::max(0.0, std::trunc(minimum - 2));
                }
                // Only the first trace on an axis gives it its title and decimals; further ones
                // share them.
                if (++perAxis[std::size_t(a)] == 1) {
                    int decimals = axis.decimals;
                    axis.title = Axis_Title_Text(ds, a, decimals, t, Temperature_Unit_Text(m_env.singleByteCodePage,
                                                                                           m_env.temperatureScale));
                    axis.decimals = decimals;
                }
                m_plot.setSubsetColour(k, defaultTraceColour(k));
                g.SubSet = Byte(k);
                m_plot.setSubsetLineType(k, m_env.lineType);
                m_plot.setSubsetLabel(k, t(kMulti, QStringLiteral("CHANNEL")) + QString::number(channel));

                ChannelRowValues v;
                v.channel = channel;
                if (present > 0) {
                    v.maximum = float(maximum);
                    v.minimum = float(minimum);
                    v.mean = float(sum / present);
                    v.deviation = float(maximum - minimum);
                    v.mkt = v.mean;
                }
                v.alarm = g.AlarmOccured;
                TreeRow row;
                row.key = channelRowKey(t, channel);
                row.parentKey = channelsKey;
                row.columns = channelRowAtLoad(ds, v, t, m_env.singleByteCodePage, m_env.stats.calcEnabled,
                                               AlarmFacts{m_env.dataFromFile, m_env.fileChecksumFailed});
                row.colour = m_plot.subsetColour(k);
                row.channel = channel;
                m_rows.push_back(row);
                // Must grow in step with k, since a channel's index in this list is its subset
                // number everywhere else.
                m_channels.push_back(channel);

                // Stored in the shown unit, Fahrenheit included, because they were taken after the
                // conversion. setVisibleTraces and the alarm test below compare them with levels
                // converted the same way, so they have to be set before either runs. A channel
                // without readings gets 0.
                g.MaxRecordedValue = float(present > 0 ? maximum : 0);
                g.MinRecordedValue = float(present > 0 ? minimum : 0);
                ++k;
            }
            Write_Log(QStringLiteral("done processing this axis"));
        }
        m_plot.fontStep = m_env.widthClass;
        m_plot.xTitle = t(kMulti, QStringLiteral("TIMEDATE"));

        // Titles.
        m_plot.title = plotTitle(t);
        // A logger's own location goes before the title from the settings and also replaces it in
        // m_env.
        if (const QString location = locationSubtitle(t); !location.isEmpty()) {
            m_plot.subtitle = location;
            m_env.graphTitle = m_plot.subtitle.trimmed();
        } else {
            m_plot.subtitle = m_env.graphTitle.trimmed();
        }
        Write_Log(QStringLiteral("Done setting titles"));

        m_plot.legendShown = false;
        const VisibleTracesOutcome visible = setVisibleTraces();
        m_alarmAfterLoad = visible.alarmItem;
        Write_Log(QStringLiteral("Done settings random subsets"));

        // The per-user preference: alarm lines only when wanted or when they were crossed.
        showAlarm = m_env.showAlarmPreference;
        if (!showAlarm && m_plot.subsetCount() == 1 && !m_channels.empty()) {
            const Graph_Information& g = channels.item(channelKey(m_channels.front()));
            const bool inF = shownInFahrenheit(g, fahrenheit);
            const float hi = toShown(g.AlarmHi, inF);
            const float lo = toShown(g.AlarmLo, inF);
            // Reaching a level is not crossing it: with a high level of 8, a maximum of exactly 8
            // still hides the lines, and 8.1 keeps them.
            if (!(g.MaxRecordedValue > hi) && !(g.MinRecordedValue < lo)) {
                hideAlarmLines();
                if (m_env.barHasAlarmItem) {
                    m_alarmAfterLoad.caption = t(kGraphButtonBarSection, QStringLiteral("SHOW_ALARM_LEVEL"));
                    m_alarmAfterLoad.icon = 28;
                }
                // setVisibleTraces may have stretched this axis by hand to make room for the
                // levels. With the lines gone it goes back to fitting the curve.
                m_plot.axis(std::max(0, g.YaxisIndex - 1)).scale = chart::ScaleMode::Automatic;
            }
        }
        Write_Log(QStringLiteral("Done adding alarm"));

        // The statistics shown from the start are the recalculation's own figures and decimals,
        // the same an unzoom shows: the load-time mean is no MKT.
        recalculateRangeStatistics(0, 0, true, 0, m_plot.axisCount());
        placeCursors(x);
        annotationsEnabled = !m_env.dataFromFile;
        trace = TraceRecord::empty();
        Write_Log(QStringLiteral("Load Data into graph- end"));
        Write_Log(QStringLiteral("---------------------------"));
        return true;
    } catch (const std::exception& e) {
        m_error = QString::fromStdString(e.what());
        Write_Log(QStringLiteral("Err= ") + m_error + QStringLiteral("[0] NewGraph - Load Data Info Graph"));
        trace = TraceRecord::empty();
        return false;
    }
}

namespace {
QString oneChannelForAlarmLevels()
{
    return Language_Text_Or("MULTI_GRAPH", "ALARM_LEVELS_ONE_CHANNEL",
                            "Alarm levels are shown when only one channel is shown.");
}
} // namespace

void NewGraphDocument::hideAlarmLines()
{
    // The plot shows its horizontal lines all or none: the switch stays on for the user's
    // lines, so hiding the alarm levels takes away only those two.
    for (int line : {kHighAlarmLine, kLowAlarmLine})
        m_plot.horizontalLine(line).used = false;
    bool any = false;
    for (int i = 0; i < chart::PlotModel::kHorizontalLines; ++i)
        any = any || m_plot.horizontalLine(i).used;
    m_plot.horizontalLinesShown = any;
}

// Works out which subsets are drawn from ShowOnGraph and HIDE, and shows the alarm levels only
// when a single one is left. The result tells the window how its alarm item should look. It relies
// on the channel list and the recorded extremes that load fills in.
VisibleTracesOutcome NewGraphDocument::setVisibleTraces()
{
    VisibleTracesOutcome out;
    if (!m_dataSet)
        return out;
    auto& channels = graphInfo(*m_dataSet);
    const LanguageTexts& t = m_env.texts;
    Write_Log(QStringLiteral("devices.count= %1").arg(Logger_Collection().count()));
    Write_Log(QStringLiteral("Allow 20 Traces"));
    // The lines are taken away first and put back only in the single-trace case, so none stays
    // behind from a trace that is no longer alone.
    hideAlarmLines();
    std::vector<int> drawn;
    int last = 0;
    for (int i = 1; i <= channels.count(); ++i) {
        const Graph_Information& g = channels.item(i);
        const int subset = subsetOfChannel(channelsKeyNumber(channels, i));
        if (g.ShowOnGraph && !g.HIDE && subset >= 0) {
            drawn.push_back(subset);
            // A position in the collection, not a subset number. When one trace is drawn it leads
            // back to that trace's channel.
            last = i;
        }
    }
    const QString hideAlarm = t(kGraphButtonBarSection, QStringLiteral("HIDE_ALARM_LEVEL"));
    if (drawn.empty()) {
        // Nothing left to draw: every shown channel is drawn again.
        Write_Log(QStringLiteral("Error in Random Subsets, Err = Subscript out of range[9]"));
        out.fallback = true;
        int shown = 0;
        for (int i = 1; i <= channels.count(); ++i) {
            Graph_Information& g = channels.item(i);
            if (g.ShowOnGraph) {
                g.HIDE = false;
                ++shown;
            }
        }
        // With exactly one channel the alarm item keeps its default state. Any other number, zero
        // included, disables it with the reason as its tool tip.
        if (shown != 1) {
            out.alarmItem = {false, hideAlarm, 29, oneChannelForAlarmLevels()};
            out.showAlarm = true;
            showAlarm = true;
        }
        m_plot.setDrawnSubsets({});
        hideAlarmLines();
        return out;
    }
    Write_Log(QStringLiteral("Count = %1").arg(drawn.size()));
    Write_Log(QStringLiteral("Capture = %1").arg(last - 1));
    m_plot.setDrawnSubsets(drawn);
    Write_Log(QStringLiteral("Done RandomSubsetsTograph"));
    if (drawn.size() == 1) {
        Graph_Information& g = channels.item(last);
        // Levels that were never set cannot be shown: the item says so instead of doing nothing.
        out.alarmItem.enabled = g.AlarmsEnabled;
        out.alarmItem.toolTip = g.AlarmsEnabled ? QString()
                                                : Language_Text_Or("MULTI_GRAPH", "NO_ALARM_LEVELS",
                                                                   "No alarm levels are set for this channel.");
        const int axis = std::max(0, g.YaxisIndex - 1);
        if (g.AlarmsEnabled && axis < m_plot.axisCount()) {
            // The levels are stored in Celsius and converted here, so 8 becomes 46.4 on a
            // Fahrenheit graph. The recorded extremes are in the shown unit already and must not
            // be converted again.
            const bool inF = shownInFahrenheit(g, m_env.temperatureScale == 1);
            const double hi = toShown(g.AlarmHi, inF);
            const double lo = toShown(g.AlarmLo, inF);
            const double top = std::max(hi, double(g.MaxRecordedValue));
            const double bottom = std::min(lo, double(g.MinRecordedValue));
            // A tenth of the span is added at both ends so that neither curve nor level lies on
            // the frame. Levels 2 and 8 with readings from 3 to 10 span 2 to 10, which gives an
            // axis from 1.2 to 10.8.
            const double margin = (top - bottom) / 10.0;
            chart::YAxis& a = m_plot.axis(axis);
            a.scale = chart::ScaleMode::Manual;
            a.manualMax = top + margin;
            a.manualMin = bottom - margin;
            const struct {
                int index;
                double value;
                QColor colour;
                const char* key;
            } lines[2] = {{kHighAlarmLine, hi, QColor(255, 0, 0), "HIGH_ALARM"},
                          {kLowAlarmLine, lo, QColor(0, 0, 255), "LOW_ALARM"}};
            for (const auto& l : lines) {
                chart::HorizontalLine& h = m_plot.horizontalLine(l.index);
                h.used = true;
                h.value = l.value;
                h.type = 1;
                h.colour = l.colour;
                h.axis = axis;
                h.text = t(kMulti, QLatin1String(l.key));
            }
            m_plot.horizontalLinesShown = true;
        }
    } else {
        out.alarmItem = {false, hideAlarm, 29, oneChannelForAlarmLevels()};
        out.showAlarm = false;
        showAlarm = false;
    }
    Write_Log(QStringLiteral("All done in set Random subsets array"));
    return out;
}

// Writes the statistics of a time range into the existing channel rows; channels without a row or
// subset are passed over. With wholeRange set, the limits and axis numbers are ignored, so callers
// may pass zeros.
void NewGraphDocument::recalculateRangeStatistics(double xFrom, double xTo, bool wholeRange, int firstAxis,
                                                  int lastAxis)
{
    if (!m_dataSet || m_plot.subsetCount() == 0)
        return;
    const int n = m_plot.pointsPerSubset();
    if (n == 0)
        return;
    const QVector<double>& x = m_plot.subset(0).x;
    int start = 0, end = n - 1;
    if (!wholeRange) {
        auto lastNotAfter = [&x](double limit) {
            // Needs the times in ascending order. For times 0, 10 and 20 a limit of 15 gives index
            // 1, a limit of 10 also gives 1, and a limit before the first time gives 0.
            const auto it = std::upper_bound(x.begin(), x.end(), limit);
            return it == x.begin() ? 0 : int(it - x.begin()) - 1;
        };
        start = lastNotAfter(xFrom);
        end = lastNotAfter(xTo);
    }
    // Times are in days, so 1440 turns the step into minutes, and the rounding removes binary
    // noise: a step of 1/96 day gives 15. The first two points stand for the whole series, and a
    // single reading has no interval.
    const double interval = n > 1 ? roundHalfEven(std::abs(x[1] - x[0]) * 1440.0, 5) : 0.0;
    auto& channels = graphInfo(*m_dataSet);
    for (int j = 1; j <= channels.count(); ++j) {
        const Graph_Information& g = channels.item(j);
        const int channel = channelsKeyNumber(channels, j);
        const int subset = subsetOfChannel(channel);
        TreeRow* row = channelRow(channel);
        if (!g.ShowOnGraph || subset < 0 || !row)
            continue;
        const RangeStats s = Range_Statistics(m_plot.subset(subset).y, start, end, Is_Temperature_Type(g.InputType, g.lin),
                                              interval, channelInFahrenheit(channel), m_env.stats);
        bool na = false;
        if (!wholeRange) {
            const int axis = std::max(0, g.YaxisIndex - 1);
            const chart::ValueRange shown = m_plot.yRange(std::min(axis, m_plot.axisCount() - 1));
            // When zoomed, a channel is marked if its curve lies wholly above or below the visible
            // part of its axis, or if its axis is outside the zoomed ones. Values from 2 to 8 on
            // an axis showing 10 to 20 are marked, while a partial overlap is not.
            na = s.count > 0 && (s.min > shown.max || s.max < shown.min);
            na = na || axis < firstAxis || axis > lastAxis;
        }
        recalculateRow(row->columns, g, s, na, m_env.stats, channelReadingDecimals(*m_dataSet, channel, g));
    }
}

int NewGraphDocument::Count_Comments() const
{
    if (!m_dataSet)
        return 0;
    const auto& channels = graphInfo(*m_dataSet);
    int n = 0;
    // Each channel adds 0, 1 or 2; a comment of blanks alone doesn't count.
    for (int i = 1; i <= channels.count(); ++i)
        n += int(!channels.item(i).Comment1.trimmed().isEmpty()) + int(!channels.item(i).Comment2.trimmed().isEmpty());
    return n;
}

bool NewGraphDocument::Any_Horizontal_Line_Shown() const
{
    if (!m_dataSet)
        return false;
    const auto& lines = horzLineInfo(*m_dataSet);
    for (int i = 1; i <= lines.count(); ++i)
        if (lines.item(i).Horizontal_Line_A_Show_On_Graph || lines.item(i).Horizontal_Line_B_Show_On_Graph)
            return true;
    return false;
}

QString NewGraphDocument::alarmWarningText() const
{
    if (!m_dataSet)
        return QString();
    const auto& channels = graphInfo(*m_dataSet);
    // The heading is prepared up front but returned only if a channel follows it, so an empty
    // result means there is nothing to warn about.
    QString text = m_env.texts(QStringLiteral("ALARM"), QStringLiteral("ALARMWARNING")) + QStringLiteral("\n\n");
    bool any = false;
    for (int i = 1; i <= channels.count(); ++i) {
        const Graph_Information& g = channels.item(i);
        if (!g.ShowOnGraph || !g.AlarmsEnabled || !g.AlarmOccured)
            continue;
        const QString ch = QStringLiteral("CH%1").arg(i);
        const QString descriptor = showableText(g.Descriptor).trimmed();
        // The descriptor is left out when it is empty or just repeats the channel's name, so the
        // line reads "CH2" and not "CH2  (CH2)".
        text += descriptor.isEmpty() || descriptor == ch ? ch : ch + QStringLiteral("  (") + descriptor + QLatin1Char(')');
        text += QLatin1Char('\n');
        any = true;
    }
    return any ? text : QString();
}

} // namespace kalvix::graphs

namespace kalvix::graphs {
// One flag for the whole program, handed out by reference so that callers both read and set it.
// Nothing here resets it.
bool& Graph_Load_Failed()
{
    static bool failed = false;
    return failed;
}

quint32& Picked_Colour()
{
    static quint32 colour = 0;
    return colour;
}

bool Trace_Colour_Picked(quint32 bgr)
{
    // Remembered even when the colour is refused below, so Picked_Colour can differ from the saved
    // trace colour.
    Picked_Colour() = bgr;
    // White counts as no choice: the result is false, and neither the configuration nor the user
    // setting changes. The mask ignores the top byte, so 0xFFFFFFFF is refused like 0x00FFFFFF.
    if ((bgr & 0xFFFFFF) == 0xFFFFFF)
        return false;
    appConfig().Trace_Color = qint32(bgr);
    Save_User_Setting(kAppTitle, QStringLiteral("TraceColors"), QStringLiteral("Trace0"), QString::number(bgr));
    return true;
}
} // namespace kalvix::graphs
