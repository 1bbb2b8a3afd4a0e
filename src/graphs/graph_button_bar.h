#pragma once

#include "datafiles/model/data_sets.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The button bars of the two graph windows as `Load_Form_Strings_From_Ini` fills them: one
// row per item with its command, caption, icon and visibility, and the line-thickness
// setting with the icon that shows it. The windows act on the fixed command of the clicked
// item, never on its translated caption (a missing language file gives every caption "?").
namespace kalvix::graphs {

// The language file's section of the graph window's button bar.
inline const QString kGraphButtonBarSection = QStringLiteral("GRAPH_BUTTON_BAR");

enum class GraphCommand {
    Unzoom,
    Save,
    ShowLegend,
    HideGrid,
    BlackAndWhite,
    StandardPrint,
    EnhancedPrint,
    Maximise,
    FontSize,
    LineThickness,
    Export,
    ShowTable,
    ShowPoints,
    Alarm,
    Channel,        // the channel buttons; ButtonBarItem::channel says which (1 to 9)
    ReaderLog,
    Manifest,
    Measure,
    SyncTraces,
};

inline constexpr int kNoIcon = -1;

struct ButtonBarItem {
    GraphCommand command = GraphCommand::Unzoom;
    int channel = 0;
    QString caption;
    int icon = 0;           // index into the window's image list; kNoIcon: the window's own
    bool visible = true;
    bool operator==(const ButtonBarItem&) const = default;
};

struct ButtonBar {
    QString header;
    std::vector<ButtonBarItem> items;   // item k of the bar is items[k - 1]
    // The item of a command (of a channel button), nullptr when the bar has none.
    const ButtonBarItem* find(GraphCommand command, int channel = 0) const;
    // Item number (from 1) of a command, 0 when none.
    int itemNumber(GraphCommand command, int channel = 0) const;
};

// [section] key -> language text ("?" when absent).
using LanguageTexts = std::function<QString(const QString& section, const QString& key)>;
// The program's current language file.
LanguageTexts currentLanguageTexts();
// The language file of a language (its offset), whatever the current one.
LanguageTexts languageTextsOf(int languageOffset);

// ---- line thickness: the line type of every trace, [MULTI_GRAPH] / [OVERLAY_GRAPH] LINE_THICKNESS

// The line types the graphs use, thin to extra thick.
inline constexpr int kLineTypes[] = {0, 9, 5, 10, 6, 11};
// Icon of the line-thickness item for a line type; the icon of 0 for any other value.
int lineThicknessIcon(int lineType);
// The stored text as a line type: a number is rounded to a whole number, one outside 0 to 255
// or not among the line types gives 0. Text that is no number gives 0 and asks for "0" to be
// written back (rewrite).
struct LineThicknessValue {
    int lineType = 0;
    bool rewrite = false;
};
LineThicknessValue parseLineThickness(const QString& text);
// The setting from the main settings file, "0" written back where it is no number.
int Line_Thickness_Setting();           // [MULTI_GRAPH]
int Overlay_Line_Thickness_Setting();   // [OVERLAY_GRAPH]

// ---- the bars

// The multi-channel graph's bar for a data set: captions from [GRAPH_BUTTON_BAR], channel
// buttons by each channel's HIDE and ShowOnGraph, the alarm item by the number of shown channels
// (showAlarm receives whether the alarm levels are shown), the reader-log item by the logger
// type (left as built when the type is unknown).
ButtonBar newGraphButtonBar(const LanguageTexts& texts, int lineType,
                            const KeyedCollection<Graph_Information>& channels, std::optional<int> loggerType,
                            bool* showAlarm);
// The overlay graph's bar.
ButtonBar overlayButtonBar(const LanguageTexts& texts, int lineType);

// The bar's captions in another language. Each caption is matched with the texts its command
// shows in the language `from` (SHOW_LEGEND or HIDE_LEGEND...) and takes that text of `to`; the
// channel buttons are made again, hidden or not as channelHidden says. A caption the window made
// of its own (none of its command's texts) is kept.
void retranslateBar(ButtonBar& bar, const LanguageTexts& from, const LanguageTexts& to,
                    const std::function<bool(int channel)>& channelHidden);

// Caption of a channel button: HIDE (or SHOW), a blank, CH and the channel number.
QString channelButtonCaption(const LanguageTexts& texts, int channel, bool hidden);

} // namespace kalvix::graphs
