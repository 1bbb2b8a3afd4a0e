/*
 * Turns what the multi-channel graph holds into a readings table and offers that table to the CSV
 * export. The document's plot must be loaded first, since times and values are taken from its
 * subsets and not from the data set. The data set supplies only each channel's settings, such as
 * input type, scale and units. The export gets callbacks that carry their own copy of the table.
 */
#include "graphs/table/graph_readings_table.h"

#include "graphs/channel_rows.h"
#include "graphs/cursors/graph_cursors.h"
#include "graphs/graph_axes.h"
#include "graphs/new_graph_document.h"
#include "shell/config.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/log.h"
#include "shell/types/app_config.h"

namespace kalvix::graphs {

ReadingsLethality currentReadingsLethality()
{
    const CursorSettings c = CursorSettings::current();
    ReadingsLethality l;
    l.enabled = c.calcEnabled;
    l.calcType = c.calcType;
    l.referenceDegC = c.referenceDegC;
    l.z = c.z;
    l.minimumDegC = c.minimumDegC;
    l.units = c.units;
    return l;
}

namespace {

// 2: custom units "°C", 3: custom units "°F", 4: neither (only voltage and current inputs on
// a custom scale have custom units).
int customUnitKind(const Graph_Information& g)
{
    // Units left over on another input type or scale are ignored here. The comparison below is
    // exact apart from surrounding blanks, so "°c" counts as neither.
    if (g.InputType < 0 || g.InputType > 3 || g.GraphScale < kScaleCustomFirst || g.GraphScale > kScaleCustomLast)
        return 4;
    const QString u = g.Custom_Units.trimmed();
    if (u == QStringLiteral("°C"))
        return 2;
    if (u == QStringLiteral("°F"))
        return 3;
    return 4;
}

} // namespace

ReadingsTable readingsTableOf(const NewGraphDocument& doc, const LanguageTexts& texts, const ReadingsLethality& lethality)
{
    Write_Log(QStringLiteral("Attempting to load table data"));
    const chart::PlotModel& p = doc.plot();
    const DataSet* ds = doc.dataSet();
    // Subset 0 is read further down for the times, so an empty plot has to leave here.
    if (!ds || p.subsetCount() == 0)
        return {};
    const QString channelText = texts ? texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("CHANNEL")) : QString();
    std::vector<ReadingsColumn> columns;
    for (int n = 1; n <= 9; ++n) {
        const Graph_Information* g = graphInfo(*ds).find(channelKey(n));
        const int subset = doc.subsetOfChannel(n);
        if (!g || subset < 0 || !g->ShowOnGraph)
            continue;
        ReadingsColumn c;
        c.channel = n;
        c.header = channelText + QString::number(n);
        // The column gets a vector of its own, so the table does not point into the plot.
        c.values = std::make_shared<QVector<float>>(p.subset(subset).y);
        c.decimals = channelReadingDecimals(*ds, n, *g);
        const int kind = customUnitKind(*g);
        c.lethality = Input_Type_Is_Valid(g->InputType, g->lin, kind != 4, kind);
        // What the graph holds: degrees F for temperatures shown in F and for custom "°F" units.
        c.fahrenheit = doc.channelInFahrenheit(n) || kind == 3;
        // Brought to Celsius as the field's name requires: a custom "°F" channel with a maximum of
        // 212 gives 100. Other channels pass their maximum on unchanged, even when the graph shows
        // them in F.
        c.maxRecordedDegC = kind == 3 ? singleFahrenheitToCelsius(g->MaxRecordedValue) : g->MaxRecordedValue;
        c.counter = g->InputType == 99;
        columns.push_back(std::move(c));
    }
    // Logged before the columns are moved into the table, after which their count can no longer be
    // read here.
    Write_Log(QStringLiteral("Cols=%1").arg(columns.size() + 2));
    // The times of the first subset serve as the time column for all channels.
    auto x = std::make_shared<QVector<double>>(p.subset(0).x);
    ReadingsTable table(std::move(x), std::move(columns), lethality,
                        texts ? texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("TIMEDATE")) : QString(), {});
    table.setDateTexts(std::make_shared<DateTimeTexts>());
    Write_Log(QStringLiteral("Rows=%1").arg(table.rowCount() + 1));
    Write_Log(QStringLiteral("Completed table data load"));
    return table;
}

void setCsvTable(TableCsvInput& in, const ReadingsTable& table)
{
    in.tableRowCount = table.rowCount() + 1;
    in.tableColumnCount = table.columnCount();
    // The export counts the heading as row 0, so its row 3 is reading row 2 of the table.
    in.tableCell = [table](int row, int column) { return row == 0 ? table.heading(column) : table.cell(row - 1, column); };
    // Each row source keeps its own copy of the date texts: they remember the day they wrote last.
    auto rowSource = [table] {
        std::shared_ptr<DateTimeTexts> dates =
            table.dateTexts() ? std::make_shared<DateTimeTexts>(*table.dateTexts()) : nullptr;
        // Called for rows from 1 on, as row - 1 must be a reading row; the headings come through
        // tableCell. Copies of one writer share its date texts through the pointer, so a writer
        // that is to work independently must come from a new call of rowSource.
        return [table, dates, numbers = RowNumberWriter()](int row, QChar separator, QByteArray& out) {
            table.appendCsvRow(row - 1, separator, numbers, dates.get(), out);
        };
    };
    in.tableRowBytes = rowSource();
    if (table.dateTexts())
        in.newTableRowBytes = rowSource;
}

} // namespace kalvix::graphs
