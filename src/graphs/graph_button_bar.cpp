/*
 * Builds the button bars of the multi-channel and overlay graphs, reads the line-thickness setting
 * and puts an existing bar into another language. Both builders turn a fixed table of rows into
 * items through item(), with captions from a LanguageTexts lookup; the multi-channel one then
 * appends alarm, channel, reader-log, manifest and measure items. Item order matters, since item
 * numbers count from 1 and that builder reaches its own items by position. retranslateBar
 * recognises captions by comparing texts, so it has to be given the language the bar is showing at
 * that moment.
 */
#include "graphs/graph_button_bar.h"

#include "platform/profile/ini_file.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace kalvix::graphs {

namespace {

// A marker that item() replaces with a real icon. It has to differ from kNoIcon and from every
// icon index used in the row tables.
constexpr int kLineIcon = -100;

struct Row {
    GraphCommand command;
    const char* key;
    int icon;           // kLineIcon: the line-thickness icon
    bool visible = true;
};

ButtonBarItem item(const LanguageTexts& texts, const Row& r, int lineType)
{
    ButtonBarItem i;
    i.command = r.command;
    i.caption = texts(kGraphButtonBarSection, QString::fromLatin1(r.key));
    i.icon = r.icon == kLineIcon ? lineThicknessIcon(lineType) : r.icon;
    i.visible = r.visible;
    return i;
}

// Reading the setting can also write to the settings file. Text such as "abc" is replaced by "0",
// while a number that is no line type, such as 300, counts as 0 but stays in the file.
int lineThicknessFrom(const QString& section)
{
    const QString path = Main_Ini_Path();
    const LineThicknessValue v =
        parseLineThickness(Read_Ini_String(path, section, QStringLiteral("LINE_THICKNESS")));
    if (v.rewrite)
        Write_Ini_String(path, section, QStringLiteral("LINE_THICKNESS"), QStringLiteral("0"));
    return v.lineType;
}

} // namespace

const ButtonBarItem* ButtonBar::find(GraphCommand command, int channel) const
{
    const int n = itemNumber(command, channel);
    // The pointer goes into the items vector, so it must not be kept across a change that adds or
    // removes items.
    return n > 0 ? &items[std::size_t(n - 1)] : nullptr;
}

int ButtonBar::itemNumber(GraphCommand command, int channel) const
{
    // The channel is compared for channel buttons only; for other commands the argument is
    // ignored. Asking for Channel with the default 0 finds nothing in the bars built here, whose
    // buttons carry 1 to 9.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].command == command && (command != GraphCommand::Channel || items[i].channel == channel))
            return int(i) + 1;
    return 0;
}

namespace {
// The overlay's instructions are read through a longer buffer than the other texts: a
// translation longer than 254 characters would lose its end.
int maxLengthOf(const QString& section, const QString& key)
{
    return section == QLatin1String("OVERLAY_GRAPH") && key == QLatin1String("INSTRUCTION_TEXT") ? 1024 : 255;
}
} // namespace

LanguageTexts currentLanguageTexts()
{
    return [](const QString& section, const QString& key) { return Language_Text(section, key, maxLengthOf(section, key)); };
}

LanguageTexts languageTextsOf(int languageOffset)
{
    // The path is worked out once and kept in the returned function, which therefore stays with
    // this language after the program switches to another.
    return [path = Language_Ini_Path(languageOffset)](const QString& section, const QString& key) {
        return Read_Ini_String(path, section, key, maxLengthOf(section, key));
    };
}

int lineThicknessIcon(int lineType)
{
    switch (lineType) {
    case 5: return 20;
    case 6: return 22;
    case 9: return 19;
    case 10: return 21;
    case 11: return 17;
    default: return 18;
    }
}

LineThicknessValue parseLineThickness(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The C locale goes first so that a decimal point is read the same under any regional setting.
    // Only text it refuses is tried with the default locale, which may use a decimal comma.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    // Infinity and NaN can pass the conversion, so they are caught here and handled like text that
    // is no number.
    if (!ok || !std::isfinite(v))
        return {0, true};
    // A whole number 0 to 255, halves to the even neighbour; anything else counts as 0.
    const double whole = std::nearbyint(v);
    // Checked before the conversion to int, which is undefined for values that do not fit. With
    // the default rounding mode 9.5 becomes 10, a line type, while 8.5 becomes 8, which is none
    // and ends as 0.
    if (whole < 0 || whole > 255)
        return {0, false};
    const int n = int(whole);
    for (int type : kLineTypes)
        if (type == n)
            return {n, false};
    return {0, false};
}

int Line_Thickness_Setting() { return lineThicknessFrom(QStringLiteral("MULTI_GRAPH")); }
int Overlay_Line_Thickness_Setting() { return lineThicknessFrom(QStringLiteral("OVERLAY_GRAPH")); }

QString channelButtonCaption(const LanguageTexts& texts, int channel, bool hidden)
{
    const QString name = texts(kGraphButtonBarSection, QStringLiteral("CH")) + QString::number(channel);
    // The language puts the verb before or after the channel ("Hide CH1", "CH1 ausblenden"); a
    // language file without the form joins the two words in the English order.
    const QString form = texts(kGraphButtonBarSection, hidden ? QStringLiteral("SHOW_CHANNEL") : QStringLiteral("HIDE_CHANNEL")).trimmed();
    // An absent key reads as "?", which has no %1. Calling arg on such a text would lose the
    // channel name, so the two words are joined below instead.
    if (form.contains(QLatin1String("%1")))
        return form.arg(name);
    return texts(kGraphButtonBarSection, hidden ? QStringLiteral("SHOW") : QStringLiteral("HIDE")) + QLatin1Char(' ') + name;
}

ButtonBar newGraphButtonBar(const LanguageTexts& texts, int lineType, const KeyedCollection<Graph_Information>& channels,
                            std::optional<int> loggerType, bool* showAlarm)
{
    using C = GraphCommand;
    // These 13 rows fill items[0] to items[12]. The code below reaches the alarm item as items[13]
    // and the channel buttons from items[14], so adding or removing a row means changing those
    // indexes too.
    static const Row rows[] = {
        {C::Unzoom, "UNZOOM", 2},           {C::Save, "SAVE", 15},
        {C::ShowLegend, "SHOW_LEGEND", 4},  {C::HideGrid, "HIDE_GRID", 10},
        {C::BlackAndWhite, "BLACKANDWHITE", 7}, {C::StandardPrint, "STANDARD_PRINT", 11},
        {C::EnhancedPrint, "ENHANCED_PRINT", 33}, {C::Maximise, "MAXIMIZE", kNoIcon, false},
        {C::FontSize, "FONT_SIZE", 16},     {C::LineThickness, "LINE_THICKNESS", kLineIcon},
        {C::Export, "EXPORT", 23},          {C::ShowTable, "SHOW_TABLE", 24},
        {C::ShowPoints, "SHOW_POINTS", 26},
    };
    ButtonBar bar;
    bar.header = texts(kGraphButtonBarSection, QStringLiteral("MAIN"));
    for (const Row& r : rows)
        bar.items.push_back(item(texts, r, lineType));

    // Alarm (item 14), then the nine channel buttons (15 to 23), hidden until a channel shows.
    ButtonBarItem alarm{C::Alarm, 0, QString(), 29, true};
    bar.items.push_back(alarm);
    for (int ch = 1; ch <= 9; ++ch)
        bar.items.push_back(ButtonBarItem{C::Channel, ch, QString(), 14, false});
    int shown = 0;
    // Channels past the ninth have no button and are not counted as shown either.
    for (int i = 1; i <= channels.count() && i <= 9; ++i) {
        const Graph_Information& info = channels.item(i);
        // Channel 1 is at items[14], which is item 15, and channel 9 at items[22], item 23.
        ButtonBarItem& button = bar.items[std::size_t(14 + i - 1)];
        button.caption = channelButtonCaption(texts, i, info.HIDE);
        button.icon = info.HIDE ? 13 : 14;
        // ShowOnGraph decides whether the button exists for the user, HIDE only its caption and
        // icon. A channel with HIDE set keeps its button, so it can be brought back.
        if (info.ShowOnGraph) {
            button.visible = true;
            ++shown;
        }
    }
    // Alarm levels start shown only with exactly one shown channel. The caption names the opposite
    // action, hence HIDE_ALARM_LEVEL in that case.
    const bool one = shown == 1;
    if (showAlarm)
        *showAlarm = one;
    bar.items[13].caption = texts(kGraphButtonBarSection, one ? QStringLiteral("HIDE_ALARM_LEVEL") : QStringLiteral("SHOW_ALARM_LEVEL"));

    // Reader log (24): only the button and Mk3 loggers keep one.
    ButtonBarItem readerLog{C::ReaderLog, 0, texts(kGraphButtonBarSection, QStringLiteral("READER_LOG")), 30, true};
    if (loggerType) {
        static const int withLog[] = {11, 12, 13, 19, 20, 21, 22, 23};
        readerLog.visible = std::find(std::begin(withLog), std::end(withLog), *loggerType) != std::end(withLog);
        // retranslateBar skips empty captions, so the hidden item stays without text after a
        // language change.
        if (!readerLog.visible)
            readerLog.caption.clear();
    }
    bar.items.push_back(readerLog);
    bar.items.push_back(ButtonBarItem{C::Manifest, 0, texts(kGraphButtonBarSection, QStringLiteral("MANIFEST")), 30, true});
    bar.items.push_back(ButtonBarItem{C::Measure, 0, texts(kGraphButtonBarSection, QStringLiteral("MEASURE")), 31, true});
    return bar;
}

void retranslateBar(ButtonBar& bar, const LanguageTexts& from, const LanguageTexts& to,
                    const std::function<bool(int channel)>& channelHidden)
{
    using C = GraphCommand;
    // The texts each command's item can show.
    static const std::map<GraphCommand, std::vector<const char*>> shown = {
        {C::Unzoom, {"UNZOOM"}},
        {C::Save, {"SAVE", "SAVE_CHANGES"}},
        {C::ShowLegend, {"SHOW_LEGEND", "HIDE_LEGEND"}},
        {C::HideGrid, {"HIDE_GRID", "SHOW_GRID"}},
        {C::BlackAndWhite, {"BLACKANDWHITE", "COLOR"}},
        {C::StandardPrint, {"STANDARD_PRINT"}},
        {C::EnhancedPrint, {"ENHANCED_PRINT"}},
        {C::Maximise, {"MAXIMIZE"}},
        {C::FontSize, {"FONT_SIZE"}},
        {C::LineThickness, {"LINE_THICKNESS"}},
        {C::Export, {"EXPORT"}},
        {C::ShowTable, {"SHOW_TABLE", "HIDE_TABLE"}},
        {C::ShowPoints, {"SHOW_POINTS", "HIDE_POINTS"}},
        {C::Alarm, {"SHOW_ALARM_LEVEL", "HIDE_ALARM_LEVEL"}},
        {C::ReaderLog, {"READER_LOG"}},
        {C::Manifest, {"MANIFEST"}},
        {C::Measure, {"MEASURE", "NO_MEASURE"}},
        {C::SyncTraces, {"SYNC_TRACES"}},
    };
    bar.header = to(kGraphButtonBarSection, QStringLiteral("MAIN"));
    for (ButtonBarItem& item : bar.items) {
        if (item.command == C::Channel) {
            // Buttons beyond the data set's channels have an empty caption and keep it. Without
            // channelHidden the state is unknown, so the old captions stay.
            if (!item.caption.isEmpty() && channelHidden)
                item.caption = channelButtonCaption(to, item.channel, channelHidden(item.channel));
            continue;
        }
        const auto keys = shown.find(item.command);
        if (keys == shown.end() || item.caption.isEmpty())
            continue;
        for (const char* key : keys->second) {
            if (item.caption == from(kGraphButtonBarSection, QLatin1String(key))) {
                item.caption = to(kGraphButtonBarSection, QLatin1String(key));
                // Stops at the first match, so the new caption is not compared with the remaining
                // old texts and translated twice. A Save item showing SAVE_CHANGES fails on SAVE,
                // matches the second key and takes that key's new text.
                break;
            }
        }
    }
}

ButtonBar overlayButtonBar(const LanguageTexts& texts, int lineType)
{
    using C = GraphCommand;
    // This table is the whole bar; nothing is appended. Item numbers differ from the other bar,
    // with ShowLegend at 2 here and 3 there, so a number from one bar must not be used on the
    // other.
    static const Row rows[] = {
        {C::Unzoom, "UNZOOM", 2},               {C::ShowLegend, "SHOW_LEGEND", 4},
        {C::HideGrid, "HIDE_GRID", 10},         {C::BlackAndWhite, "BLACKANDWHITE", 7},
        {C::StandardPrint, "STANDARD_PRINT", 11}, {C::EnhancedPrint, "ENHANCED_PRINT", 34},
        {C::Maximise, "MAXIMIZE", kNoIcon, false}, {C::FontSize, "FONT_SIZE", 16},
        {C::LineThickness, "LINE_THICKNESS", kLineIcon}, {C::Export, "EXPORT", 23},
        {C::ShowPoints, "SHOW_POINTS", 26},     {C::SyncTraces, "SYNC_TRACES", 33},
    };
    ButtonBar bar;
    bar.header = texts(kGraphButtonBarSection, QStringLiteral("MAIN"));
    for (const Row& r : rows)
        bar.items.push_back(item(texts, r, lineType));
    return bar;
}

} // namespace kalvix::graphs
