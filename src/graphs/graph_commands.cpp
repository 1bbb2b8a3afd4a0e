/*
 * Turns a graph command into a change of the plot's settings and of the bar item that triggers it.
 * applyGraphSwitch flips one setting, then lets setItem look up the caption and picture that fit
 * the new state, so the setting itself decides what the item offers next. Nothing is drawn or
 * stored here: the caller redraws and saves a new line type. Two further functions build plain
 * texts from a data set, the numbered reader log and the manifest.
 */
#include "graphs/graph_button_bar.h"
#include "graphs/graph_commands.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/cursors/graph_cursors.h"
#include "graphs/data_set_texts.h"
#include "shell/helpers/manifest_texts.h"

namespace kalvix::graphs {

namespace {

// Item of a command; nullptr when the bar has none.
ButtonBarItem* itemOf(ButtonBar& bar, GraphCommand c)
{
    // Item numbers count from 1 and items from 0, so number 1 is items[0]; 0 or less means that
    // the bar lacks the command.
    const int n = bar.itemNumber(c);
    return n > 0 ? &bar.items[std::size_t(n - 1)] : nullptr;
}

// A nullopt icon keeps the item's present picture. Without an item for the command nothing
// happens, so the setting can still be switched on a bar that doesn't offer it.
void setItem(ButtonBar& bar, GraphCommand c, const LanguageTexts& texts, const char* key, std::optional<int> icon)
{
    if (ButtonBarItem* it = itemOf(bar, c)) {
        it->caption = texts(kGraphButtonBarSection, QLatin1String(key));
        if (icon)
            it->icon = *icon;
    }
}
} // namespace

int nextLineType(int lineType)
{
    // The modulo closes the ring: 9 gives 5, and 11, the last entry, gives 0. A type such as 7
    // matches nothing and is returned unchanged.
    static const int cycle[] = {0, 9, 5, 10, 6, 11};
    for (std::size_t i = 0; i < std::size(cycle); ++i)
        if (cycle[i] == lineType)
            return cycle[(i + 1) % std::size(cycle)];
    return lineType;
}

bool applyGraphSwitch(GraphSwitches& s, GraphCommand command, std::optional<int>* lineTypeWritten)
{
    chart::PlotModel& p = s.plot;
    const LanguageTexts& t = s.texts;
    switch (command) {
    case GraphCommand::ShowLegend:
        p.legendShown = !p.legendShown;
        setItem(s.bar, command, t, p.legendShown ? "HIDE_LEGEND" : "SHOW_LEGEND", std::nullopt);
        return true;
    case GraphCommand::HideGrid: {
        // Any mode other than None counts as a shown grid. Showing it again gives Both, whatever
        // mode was set before it was hidden.
        const bool hide = p.grid != chart::GridMode::None;
        p.grid = hide ? chart::GridMode::None : chart::GridMode::Both;
        setItem(s.bar, command, t, hide ? "SHOW_GRID" : "HIDE_GRID", hide ? 6 : 10);
        return true;
    }
    case GraphCommand::BlackAndWhite:
        // Turning black and white on may force the legend on, but turning it off leaves the legend
        // as it is.
        p.monochrome = !p.monochrome;
        setItem(s.bar, command, t, p.monochrome ? "COLOR" : "BLACKANDWHITE", p.monochrome ? 8 : 7);
        // A black-and-white graph tells its traces apart by the legend.
        if (p.monochrome && !p.legendShown) {
            p.legendShown = true;
            setItem(s.bar, GraphCommand::ShowLegend, t, "HIDE_LEGEND", std::nullopt);
        }
        return true;
    case GraphCommand::ShowPoints:
        p.pointMarks = !p.pointMarks;
        setItem(s.bar, command, t, p.pointMarks ? "HIDE_POINTS" : "SHOW_POINTS", p.pointMarks ? 27 : 26);
        return true;
    case GraphCommand::ShowTable:
        s.tableShown = !s.tableShown;
        setItem(s.bar, command, t, s.tableShown ? "HIDE_TABLE" : "SHOW_TABLE", s.tableShown ? 25 : 24);
        return true;
    case GraphCommand::FontSize:
        // Steps run 0, 1, 2 and back to 0; a stored step above 2 also restarts at 0.
        p.fontStep = p.fontStep + 1 > 2 ? 0 : p.fontStep + 1;
        return true;
    case GraphCommand::LineThickness: {
        // The first subset speaks for all, because the loops below give every subset and vertical
        // line the same type. A plot without subsets counts as 0, so its next type is 9.
        const int now = p.subsetCount() > 0 ? p.subset(0).lineType : 0;
        const int next = nextLineType(now);
        for (int i = 0; i < p.subsetCount(); ++i)
            p.setSubsetLineType(i, next);
        for (int i = 0; i < chart::PlotModel::kVerticalLines; ++i)
            p.verticalLine(i).lineType = next;
        // For a type outside the cycle next equals now, and the picture stays. The type is still
        // reported to the caller below.
        if (next != now)
            if (ButtonBarItem* it = itemOf(s.bar, command))
                it->icon = lineThicknessIcon(next);
        if (lineTypeWritten)
            *lineTypeWritten = next;
        return true;
    }
    case GraphCommand::Measure:
        // The mode is asked of the cursors and not remembered here, so the caption follows their
        // real state.
        if (s.cursors.measureMode()) {
            s.cursors.endMeasure();
            setItem(s.bar, command, t, "MEASURE", 31);
        } else {
            s.cursors.measure();
            setItem(s.bar, command, t, "NO_MEASURE", 32);
        }
        return true;
    default:
        return false;
    }
}

QString readerLogText(const KeyedCollection<ReaderLogClass>& entries, const std::function<QString(double)>& dateText)
{
    QString text;
    for (int j = 1; j <= entries.count(); ++j) {
        const ReaderLogClass& e = entries.item(j);
        text += QStringLiteral(" %1)   ").arg(j, 2, 10, QLatin1Char('0')) + dateText(e.nDate) +
                QStringLiteral(",       ") + showableText(e.nName).trimmed() + QLatin1Char('.') + QString(10, QLatin1Char(' ')) +
                QStringLiteral("\r\n");
    }
    return text;
}

bool loggerTypeHasReaderLog(int type)
{
    return type == 11 || type == 12 || type == 13 || type == 19 || type == 20 || type == 21 || type == 22;
}

QString manifestText(const DataSet& ds)
{
    // As every window shows a record's manifest: a lone NUL (how a file keeps an empty text) or any
    // other control character a blank, what a file holds past what the logger holds cut with the word.
    switch (loggerType(ds)) {
    case 20: case 21: case 18:
        return dataSetUserManifestText(ds);
    case 11: case 12: case 13: case 19: case 22: {
        const QStringList pieces = dataSetUserManifestPieces(ds);
        // value() gives an empty text for a piece that isn't there, and trimmed() then removes the
        // line break left dangling when either piece is empty.
        return (pieces.value(0) + QStringLiteral("\r\n") + pieces.value(1)).trimmed();
    }
    default:
        return QString();
    }
}

} // namespace kalvix::graphs
