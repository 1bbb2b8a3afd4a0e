/*
 * Checks the button bars of the graph and of the overlay graph, and the line thickness and
 * language texts read from ini files. The bar tests pass in a text lookup that answers with its
 * own section and key, so a caption shows which text was asked for. The ini tests write a setting,
 * read it through the function under test and, for the thickness, look at the file again to see
 * what was written back.
 */
#include "graphs/graph_button_bar.h"

#include "platform/profile/ini_file.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

// Language texts that name themselves, so a test sees which key a caption came from.
QString fakeText(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The two flags act separately on a channel's button: ShowOnGraph decides whether it is visible,
// HIDE whether its caption offers to show or to hide the trace.
Graph_Information channelInfo(bool shown, bool hidden)
{
    Graph_Information g;
    g.ShowOnGraph = shown;
    g.HIDE = hidden;
    return g;
}

KeyedCollection<Graph_Information> shownHiddenChannels(std::initializer_list<std::pair<bool, bool>> shownHidden)
{
    KeyedCollection<Graph_Information> c;
    int i = 0;
    for (const auto& [shown, hidden] : shownHidden)
        c.add(channelInfo(shown, hidden), QStringLiteral("CH%1").arg(++i));
    return c;
}

} // namespace

TEST(GraphButtonBar, ChannelButtonsAndAlarmItemFollowTheDataSet)
{
    // Channel 2 hidden by the user, channel 3 not on the graph.
    auto chans = shownHiddenChannels({{true, false}, {true, true}, {false, false}});
    // Starts as true so that the false expected below can only have been written by the call.
    bool showAlarm = true;
    const ButtonBar bar = newGraphButtonBar(fakeText, 0, chans, 20, &showAlarm);
    ASSERT_EQ(bar.items.size(), 26u);
    EXPECT_EQ(bar.header, QStringLiteral("GRAPH_BUTTON_BAR/MAIN"));

    // Items are numbered from 1 but stored from 0: item 15 is at index 14. Channel n has item 14 +
    // n, so channel 3 is item 17.
    const ButtonBarItem& ch1 = bar.items[14];
    EXPECT_EQ(ch1.command, GraphCommand::Channel);
    EXPECT_EQ(ch1.channel, 1);
    EXPECT_EQ(ch1.caption, QStringLiteral("GRAPH_BUTTON_BAR/HIDE GRAPH_BUTTON_BAR/CH1"));
    EXPECT_EQ(ch1.icon, 14);
    EXPECT_TRUE(ch1.visible);
    const ButtonBarItem& ch2 = bar.items[15];
    EXPECT_EQ(ch2.caption, QStringLiteral("GRAPH_BUTTON_BAR/SHOW GRAPH_BUTTON_BAR/CH2"));
    EXPECT_EQ(ch2.icon, 13);
    EXPECT_TRUE(ch2.visible);
    // The caption follows HIDE even on a button that is not visible.
    const ButtonBarItem& ch3 = bar.items[16];
    EXPECT_EQ(ch3.caption, QStringLiteral("GRAPH_BUTTON_BAR/HIDE GRAPH_BUTTON_BAR/CH3"));
    EXPECT_FALSE(ch3.visible);
    // The collection has three channels, so the items after the third channel's button have
    // nothing to switch and stay invisible.
    for (int item = 18; item <= 23; ++item)
        EXPECT_FALSE(bar.items[std::size_t(item - 1)].visible) << item;
    // Two channels shown: no alarm levels, the item offers to show them.
    EXPECT_FALSE(showAlarm);
    EXPECT_EQ(bar.items[13].command, GraphCommand::Alarm);
    EXPECT_EQ(bar.items[13].caption, QStringLiteral("GRAPH_BUTTON_BAR/SHOW_ALARM_LEVEL"));
    EXPECT_EQ(bar.items[13].icon, 29);

    auto one = shownHiddenChannels({{true, false}});
    // The flag is false from the call before, so true here shows that it is written both ways.
    newGraphButtonBar(fakeText, 0, one, 18, &showAlarm);
    EXPECT_TRUE(showAlarm);
    // The flag is optional: with a null pointer the caption is still worked out from the channels.
    EXPECT_EQ(newGraphButtonBar(fakeText, 0, one, 18, nullptr).items[13].caption,
              QStringLiteral("GRAPH_BUTTON_BAR/HIDE_ALARM_LEVEL"));
}

TEST(GraphButtonBar, FixedItemsCommandsIconsAndTheReaderLog)
{
    auto chans = shownHiddenChannels({{true, false}});
    struct Case { int item; GraphCommand command; const char* key; int icon; bool visible; };
    // The first column is the item number, counted from 1. Item 10 takes its icon from the line
    // type given to the bar, 9 here, which is icon 19.
    const Case cases[] = {
        {1, GraphCommand::Unzoom, "UNZOOM", 2, true},
        {2, GraphCommand::Save, "SAVE", 15, true},
        {7, GraphCommand::EnhancedPrint, "ENHANCED_PRINT", 33, true},
        {8, GraphCommand::Maximise, "MAXIMIZE", kNoIcon, false},
        {10, GraphCommand::LineThickness, "LINE_THICKNESS", 19, true},   // line type 9
        {13, GraphCommand::ShowPoints, "SHOW_POINTS", 26, true},
        {25, GraphCommand::Manifest, "MANIFEST", 30, true},
        {26, GraphCommand::Measure, "MEASURE", 31, true},
    };
    const ButtonBar bar = newGraphButtonBar(fakeText, 9, chans, 11, nullptr);
    for (const Case& c : cases) {
        const ButtonBarItem& it = bar.items[std::size_t(c.item - 1)];
        EXPECT_EQ(it.command, c.command) << c.item;
        EXPECT_EQ(it.caption, QStringLiteral("GRAPH_BUTTON_BAR/") + QLatin1String(c.key)) << c.item;
        EXPECT_EQ(it.icon, c.icon) << c.item;
        EXPECT_EQ(it.visible, c.visible) << c.item;
        // The way back, from command to item number, must agree with the table. Channel buttons
        // share one command, so they need the channel number as well.
        EXPECT_EQ(bar.itemNumber(c.command), c.item);
    }
    EXPECT_EQ(bar.itemNumber(GraphCommand::Channel, 3), 17);
    // A command the bar lacks gives a null pointer. SyncTraces belongs to the overlay bar, checked
    // further down.
    EXPECT_EQ(bar.find(GraphCommand::SyncTraces), nullptr);

    // Button and Mk3 loggers keep a reader log; the network logger does not; an unknown type
    // leaves the item as built.
    for (int type : {11, 12, 13, 19, 20, 21, 22, 23})
        EXPECT_TRUE(newGraphButtonBar(fakeText, 0, chans, type, nullptr).items[23].visible) << type;
    const ButtonBarItem network = newGraphButtonBar(fakeText, 0, chans, 18, nullptr).items[23];
    EXPECT_FALSE(network.visible);
    // For the network logger the item loses its caption as well as its visibility but keeps its
    // icon. It also stays in the list, so the numbers of the items after it do not move.
    EXPECT_TRUE(network.caption.isEmpty());
    EXPECT_EQ(network.icon, 30);
    EXPECT_TRUE(newGraphButtonBar(fakeText, 0, chans, std::nullopt, nullptr).items[23].visible);

    // Identical captions (no language file) still tell the commands apart.
    const ButtonBar blind = newGraphButtonBar([](const QString&, const QString&) { return QStringLiteral("?"); }, 0,
                                              chans, 20, nullptr);
    // Items are looked up by command, not by caption, so equal captions do no harm.
    EXPECT_EQ(blind.itemNumber(GraphCommand::Export), 11);

    const ButtonBar overlay = overlayButtonBar(fakeText, 11);
    ASSERT_EQ(overlay.items.size(), 12u);
    EXPECT_EQ(overlay.items[5].icon, 34);
    // Item 9 shows the line thickness here, and line type 11 has icon 17.
    EXPECT_EQ(overlay.items[8].icon, 17);
    EXPECT_FALSE(overlay.items[6].visible);
    EXPECT_EQ(overlay.items[11].command, GraphCommand::SyncTraces);
    EXPECT_EQ(overlay.items[11].icon, 33);
}

TEST(LineThickness, StoredTextsAndIcons)
{
    struct Case { const char* text; int lineType; bool rewrite; };
    // A number is rounded first, with halves going to the even side: 10.5 gives 10 and 5.5 gives
    // 6. A number that is not a known line type, such as 7 or 300, gives 0 and leaves the stored
    // text alone. Only text that is no number, the empty one included, asks for a rewrite.
    const Case cases[] = {
        {"0", 0, false},  {"9", 9, false},    {"11", 11, false},  {" 5 ", 5, false},
        {"7", 0, false},  {"300", 0, false},  {"-1", 0, false},   {"10.4", 10, false},
        {"10.5", 10, false}, {"5.5", 6, false}, {"?", 0, true},   {"", 0, true}, {"thick", 0, true},
    };
    for (const Case& c : cases) {
        const LineThicknessValue v = parseLineThickness(QString::fromLatin1(c.text));
        EXPECT_EQ(v.lineType, c.lineType) << c.text;
        EXPECT_EQ(v.rewrite, c.rewrite) << c.text;
    }
    // The last pair is an unknown type, 7, which falls back to the icon of type 0.
    const std::pair<int, int> icons[] = {{0, 18}, {5, 20}, {6, 22}, {9, 19}, {10, 21}, {11, 17}, {7, 18}};
    for (const auto& [type, icon] : icons)
        EXPECT_EQ(lineThicknessIcon(type), icon) << type;
}

TEST(LineThickness, SettingsOfEachGraphAndTheZeroWrittenBack)
{
    const QString ini = Main_Ini_Path();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    // The first read below must find no setting, so a file left by an earlier run has to go.
    QFile::remove(ini);
    // Absent: "0" is written and 0 given.
    EXPECT_EQ(Line_Thickness_Setting(), 0);
    EXPECT_EQ(Read_Ini_String(ini, QStringLiteral("MULTI_GRAPH"), QStringLiteral("LINE_THICKNESS")), QStringLiteral("0"));
    // Each graph reads its own section; 7 is not rewritten.
    Write_Ini_String(ini, QStringLiteral("MULTI_GRAPH"), QStringLiteral("LINE_THICKNESS"), QStringLiteral("7"));
    // The two sections hold different values, so reading the wrong one would show.
    Write_Ini_String(ini, QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("LINE_THICKNESS"), QStringLiteral("10"));
    EXPECT_EQ(Line_Thickness_Setting(), 0);
    EXPECT_EQ(Read_Ini_String(ini, QStringLiteral("MULTI_GRAPH"), QStringLiteral("LINE_THICKNESS")), QStringLiteral("7"));
    EXPECT_EQ(Overlay_Line_Thickness_Setting(), 10);
    QFile::remove(ini);
}

TEST(GraphLanguageTexts, TheOverlayInstructionsKeepALongTranslationWhole)
{
    test::TempDataRoot root;
    setCurrentLanguageOffset(kLanguageEnglish);
    QDir().mkpath(Language_Folder());
    // 300 + 4 = 304 characters, well over the usual limit of 254. The ending is there to show that
    // the last characters survive too.
    const QString longText = QString(300, QLatin1Char('x')) + QStringLiteral(" end");
    Write_Ini_String(Language_Ini_Path(), QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("INSTRUCTION_TEXT"),
                     longText);
    // The same text under another key of the same section: the longer limit belongs to the one
    // key, not to the section.
    Write_Ini_String(Language_Ini_Path(), QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("INSTRUCTIONS"), longText);
    const LanguageTexts texts = currentLanguageTexts();
    EXPECT_EQ(texts(QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("INSTRUCTION_TEXT")), longText);
    // Other texts keep the usual 254 characters.
    EXPECT_EQ(texts(QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("INSTRUCTIONS")).size(), 254);
}
