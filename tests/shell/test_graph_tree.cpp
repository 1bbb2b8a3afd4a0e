/*
 * Drives the tree of graph options without a window, from the settings record to the nodes and
 * back. Load_Graph_Options_Tree makes the nodes from the record, nodeClick switches options or
 * starts an edit, afterLabelEdit accepts or refuses the typed text, and readInto writes the nodes'
 * values to a record. The tree works on the fixture's own record, so settings must be changed
 * before build(), and a click on a temperature unit changes that record at once. Messages shown on
 * a refusal are collected by ScriptedPrompts. Temperatures are kept in degrees C in the record,
 * whatever the nodes show.
 */
#include <gtest/gtest.h>

#include "shell/helpers/number_texts.h"
#include "shell/options/graph_options_tree.h"
#include "support/scripted_prompts.h"

namespace kalvix {
namespace {

// A record with the settings' start values.
App_Config startRecord()
{
    // The expected texts in the tests below follow from these values, for example 134 degrees C
    // for TAT_DegC, which reads 273.2 in Fahrenheit. Changing one here means working those texts
    // out again.
    App_Config c;
    c.Temperature_Scale = 0;
    c.MKT_Activation_Energy = 83.144;
    c.TAT_Enabled = false;
    c.TAT_DegC = 134;
    c.TAT_Seconds = 180;
    c.Calc_Enabled = false;
    c.Calc_Type = 0;
    c.Calc_Reference_DegC = 121.11f;
    c.Calc_Minimum_DegC = 90;
    c.Calc_Z_Slope = 10;
    c.Calc_Units = "??";
    c.Calc_Description = "Not Set";
    c.Hor_Line_A_Value = 8;
    c.Hor_Line_B_Value = 2;
    return c;
}

// Googletest makes a new fixture for each test, so node states, edits and collected messages do
// not carry over from one to the next.
class GraphTreeTest : public ::testing::Test {
protected:
    // Called by the tests and not from SetUp, because many of them change the record first and the
    // node texts are made from it here.
    void build() { tree.Load_Graph_Options_Tree(); }
    // Clicks the node and types text into its label; false when no edit started or it was refused.
    bool edit(const QString& key, const QString& text)
    {
        // The click has to come first: it picks the node that afterLabelEdit then works on. A node
        // that is locked at the moment gives another result, and the text is not even offered.
        if (tree.nodeClick(key) != GraphOptionsTree::ClickResult::StartEdit)
            return false;
        return tree.afterLabelEdit(text);
    }
    QStringList calculationTexts() const
    {
        // The order is units, reference, slope, minimum, descriptor. The lists of expected texts
        // in the preset test follow it.
        QStringList texts;
        for (const char* key : {"TXCalcUnits", "TXRefTemp", "TXzSlope", "TXminTemp", "TXdescriptor"})
            texts << tree.Tree_Node_Text(key);
        return texts;
    }

    // Declared ahead of the tree, so it is in place before the tree is made and outlives it.
    test::ScriptedPrompts prompts;
    // Members are initialised in the order of declaration, so the record must stand above the tree
    // that is built on it.
    App_Config config = startRecord();
    GraphOptionsTree tree{config};
};

TEST_F(GraphTreeTest, BuildsTheFixedNodesUnderTheirParents)
{
    build();
    // Guards the fixed number of nodes; adding or dropping one means changing this count.
    ASSERT_EQ(tree.nodes().size(), 42);
    EXPECT_EQ(tree.nodes().first().key, "chk");
    const std::pair<const char*, const char*> parents[] = {
        {"OBtempdegF", "TempUNITS"},        {"TXmkt_energy", "mkt_energytitle"},    {"TXtat_time", "tat_timetitle"},
        {"OBcalcCustom", "CALCULATIONS"},   {"TXdescriptor", "CalcDescriptorTitle"}, {"HOrzLine_enableB", "HOrzLine_LineB"},
        {"HOrzLine_LineA_Comment", "HOrzLine_LineA_CommentTitle"},
    };
    for (const auto& [key, parent] : parents) {
        // The result is checked against end() with ASSERT_NE before it is used, since a missing
        // key must stop the test and not be dereferenced.
        const auto it = std::find_if(tree.nodes().begin(), tree.nodes().end(), [&](const auto& n) { return n.key == key; });
        ASSERT_NE(it, tree.nodes().end()) << key;
        EXPECT_EQ(it->parentKey, parent) << key;
    }
    // An unknown key is no error: reading gives an empty text, and writing changes nothing.
    EXPECT_EQ(tree.Tree_Node_Text("no such key"), "");
    EXPECT_EQ(tree.Tree_Node_State("no such key"), "");
    tree.Set_Tree_Node_Text("no such key", "x");   // does nothing
    EXPECT_EQ(tree.Tree_Node_State("OBtempdegC"), "opton");
    // This option is on although Calc_Enabled is false, because it stands for "no calculation".
    // The read-back test shows the same: choosing it stores Calc_Enabled as false.
    EXPECT_EQ(tree.Tree_Node_State("OBcalc_enable"), "opton");
    EXPECT_EQ(tree.Tree_Node_Text("TXmkt_energy"), "83.144");
    EXPECT_EQ(tree.Tree_Node_Text("TXtat_temperature"), "134");
}

// The nearest single to 83.144 is about 83.143997 and the one to 121.3 about 121.300003. Once
// widened to a double, those digits would show if the text were made with full double precision.
TEST_F(GraphTreeTest, SettingsKeptAsSinglesShowTheDecimalsTheyWereWrittenWith)
{
    // What the settings file gives back: singles widened to doubles.
    config.MKT_Activation_Energy = double(83.144f);
    config.TAT_DegC = 121.3f;
    build();
    EXPECT_EQ(tree.Tree_Node_Text("TXmkt_energy"), "83.144");
    EXPECT_EQ(tree.Tree_Node_Text("TXtat_temperature"), "121.3");
}

TEST_F(GraphTreeTest, FahrenheitDisplayConvertsBothWays)
{
    // Scale 1 is Fahrenheit, 0 is Celsius.
    config.Temperature_Scale = 1;
    config.Hor_Line_A_Value = -40;
    config.Hor_Line_B_Value = 2;
    build();
    EXPECT_EQ(tree.Tree_Node_State("OBtempdegF"), "opton");
    // 134 * 1.8 + 32 = 273.2.
    EXPECT_EQ(tree.Tree_Node_Text("TXtat_temperature"), "273.2");
    EXPECT_EQ(tree.Tree_Node_Text("HOrzLine_LineA_Value"), "-40");
    EXPECT_EQ(tree.Tree_Node_Text("HOrzLine_LineB_Value"), "35.6");
    // 121.11 * 1.8 + 32 = 249.998, which reads 250 after rounding.
    EXPECT_EQ(tree.Tree_Node_Text("TXRefTemp"), "250");
    EXPECT_EQ(tree.Tree_Node_Text("TXminTemp"), "194");

    // Choosing the other unit rewrites the temperature nodes and stores the scale in the record
    // straight away.
    tree.nodeClick("OBtempdegC");
    EXPECT_EQ(config.Temperature_Scale, 0);
    EXPECT_EQ(tree.Tree_Node_State("OBtempdegF"), "optoff");
    EXPECT_EQ(tree.Tree_Node_Text("TXtat_temperature"), "134");
    EXPECT_EQ(tree.Tree_Node_Text("HOrzLine_LineB_Value"), "2");
    EXPECT_EQ(tree.Tree_Node_Text("TXRefTemp"), "121.11");

    // The record is held in C whatever is shown.
    tree.nodeClick("OBtempdegF");
    // Typed while Fahrenheit is shown, so 212 must arrive in the record as (212 - 32) / 1.8 = 100.
    ASSERT_TRUE(edit("TXtat_temperature", "212"));
    App_Config out = config;
    tree.readInto(out);
    EXPECT_FLOAT_EQ(out.TAT_DegC, 100);
    // Line B was not edited. It shows 35.6 and must still come back as 2.
    EXPECT_FLOAT_EQ(out.Hor_Line_B_Value, 2);
}

TEST_F(GraphTreeTest, PresetsFillTheCalculationNodes)
{
    // Values that differ from those of the presets, so that the last case can tell the record's
    // own values from what a preset left in the nodes.
    config.Calc_Reference_DegC = 100;
    config.Calc_Minimum_DegC = 75.5f;
    config.Calc_Z_Slope = 12.25f;
    config.Calc_Units = "XY";
    config.Calc_Description = "Own";
    build();
    struct Case { const char* option; QStringList texts; bool editable; };
    // The custom option comes last on purpose: by then four choices have overwritten the nodes,
    // and its own values must still come back. Only this option lets the five nodes be edited.
    const Case cases[] = {
        {"OBcalc_enable", {"F0", "121.11", "10", "90", ""}, false},
        {"OBcalcPU", {"PU", "60", "7", "50", "?"}, false},
        {"OBcalcA0", {"A0", "80", "10", "70", "?"}, false},
        {"OBcalcF0", {"F0", "121.11", "10", "90", "?"}, false},
        {"OBcalcCustom", {"XY", "100", "12.25", "75.5", "Own"}, true},
    };
    for (const Case& c : cases) {
        tree.nodeClick(c.option);
        EXPECT_EQ(calculationTexts(), c.texts) << c.option;
        // The comparison gives true or false and is held against editable, so the check works in
        // both directions: a locked node must not start an edit, an open one must.
        for (const char* key : {"TXCalcUnits", "TXRefTemp", "TXzSlope", "TXminTemp", "TXdescriptor"})
            EXPECT_EQ(tree.nodeClick(key) == GraphOptionsTree::ClickResult::StartEdit, c.editable) << c.option << key;
    }
    // No option chosen at all.
    for (const char* key : {"OBcalc_enable", "OBcalcF0", "OBcalcPU", "OBcalcA0", "OBcalcCustom"})
        tree.Set_Tree_Node_State(key, "optoff");
    tree.Fill_Calculation_Nodes();
    EXPECT_EQ(calculationTexts(), QStringList({"??", "121.11", "10", "90", ""}));
}

TEST_F(GraphTreeTest, EditRangesAndKeptTexts)
{
    // Calc_Enabled with type 3 is the custom calculation. Without it the calculation nodes would
    // refuse the click, and without line A being on so would its value node.
    config.Calc_Enabled = true;
    config.Calc_Type = 3;
    config.Hor_Line_A_Enabled = true;
    build();
    // A refusal out of range names the range, grouped as the interface language groups numbers.
    struct Case { const char* key; const char* typed; bool accepted; const char* shown; const char* message; double low = 0, high = 0; };
    const char* outOfRange = "Out of Range.\r\nThe value must lie between %1 and %2.";
    // The cases share one tree and run in order, so a refused text leaves the value that the last
    // accepted one set. Numbers are rounded before the range check: -200.004 becomes -200 and
    // passes, -200.01 does not. Whole seconds round a half to the even number, so 12.5 gives 12.
    // Comments lose their outer blanks and are then cut to 32 characters; units are cut or filled
    // to exactly 2; the descriptor stays as typed.
    const Case cases[] = {
        {"TXmkt_energy", "41.9", false, "83.144", "Activation Energy value out of range.\r\nValue limited from 42 to 125 kJ/mol."},
        {"TXmkt_energy", "abc", false, "83.144", "Activation Energy must be a numeric value."},
        {"TXmkt_energy", "125", true, "125", nullptr},
        {"TXmkt_energy", "42", true, "42", nullptr},
        {"TXtat_time", "12.6", true, "13", nullptr},
        {"TXtat_time", "12.5", true, "12", nullptr},
        {"TXtat_time", "0", false, "12", outOfRange, 1, 31536000},
        {"TXtat_time", "31536001", false, "12", outOfRange, 1, 31536000},
        {"TXtat_time", "31536000", true, "31536000", nullptr},
        {"TXtat_time", "soon", false, "31536000",
         "Must be a numeric value.\r\n\"soon\" is not a number.\nType the number with \".\" as the decimal character, for "
         "example 12.5."},
        {"TXtat_temperature", "-9999", true, "-9999", nullptr},
        {"TXtat_temperature", "10000", false, "-9999", outOfRange, -9999, 9999},
        {"HOrzLine_LineA_Value", "1999", true, "1999", nullptr},
        {"HOrzLine_LineA_Value", "-200.004", true, "-200", nullptr},
        {"HOrzLine_LineA_Value", "-200.01", false, "-200", outOfRange, -200, 1999},
        {"HOrzLine_LineA_Value", "3.14159", true, "3.14", nullptr},
        {"TXRefTemp", "999", true, "999", nullptr},
        {"TXRefTemp", "999.01", false, "999", outOfRange, -200, 999},
        {"TXminTemp", "-200", true, "-200", nullptr},
        {"TXzSlope", "0.1", true, "0.1", nullptr},
        {"TXzSlope", "0.04", false, "0.1", outOfRange, 0.1, 1000000000},
        {"TXzSlope", "1000000000", true, "1000000000", nullptr},
        {"HOrzLine_LineA_Comment", "  0123456789012345678901234567890123456789  ", true, "01234567890123456789012345678901", nullptr},
        {"HOrzLine_LineA_Comment", "  abc  ", true, "abc", nullptr},
        {"TXCalcUnits", "ABCD", true, "AB", nullptr},
        {"TXCalcUnits", "Z", true, "Z ", nullptr},
        {"TXdescriptor", " as typed ", true, " as typed ", nullptr},
    };
    for (const Case& c : cases) {
        // Counted before the edit, so that exactly one new message, or none, can be demanded
        // afterwards.
        const qsizetype before = prompts.messages().size();
        EXPECT_EQ(edit(c.key, c.typed), c.accepted) << c.key << " " << c.typed;
        EXPECT_EQ(tree.Tree_Node_Text(c.key), c.shown) << c.key << " " << c.typed;
        if (c.message) {
            ASSERT_EQ(prompts.messages().size(), before + 1) << c.key << " " << c.typed;
            const QString text = prompts.messages().last().text;
            // The activation energy has messages of its own, without a line naming the field.
            if (QString(c.key) == "TXmkt_energy") {
                EXPECT_EQ(text, c.message);
            } else {
                // The field is named above the message, by the titles the tree shows over it.
                const QString field = text.section("\r\n", 0, 0);
                // Only texts with a range have the places %1 and %2. The limits go through
                // groupedNumberText, so the test expects the grouping of the current interface
                // language.
                const QString message = c.low == c.high ? QString(c.message)
                                                        : QString(c.message).arg(groupedNumberText(c.low, 2), groupedNumberText(c.high, 2));
                EXPECT_EQ(text, field + "\r\n" + message) << c.key;
                QString parentKey;
                // A node knows its parent only by key, so the title takes two passes: first the
                // parent's key, then the text of the node with that key.
                for (const GraphOptionsTree::Node& n : tree.nodes())
                    if (n.key == c.key)
                        parentKey = n.parentKey;
                QString parentTitle;
                for (const GraphOptionsTree::Node& n : tree.nodes())
                    if (n.key == parentKey)
                        parentTitle = n.text.trimmed();
                EXPECT_FALSE(parentTitle.isEmpty()) << c.key;
                EXPECT_TRUE(field.contains(parentTitle)) << c.key << " " << field.toStdString();
            }
            EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Exclamation);
        } else {
            EXPECT_EQ(prompts.messages().size(), before) << c.key << " " << c.typed;
        }
    }
}

// A typed time is bounded before it becomes the setting's 32-bit count: numbers beyond any
// count are refused (an exponent is no number in the forms), and the setting keeps its value.
TEST_F(GraphTreeTest, TypedTimesBeyondAnyCountAreRefusedBeforeTheyAreConverted)
{
    build();
    const QString kept = tree.Tree_Node_Text("TXtat_time");
    // A 1 followed by 300 zeros. It still fits a double, so it reads as a number and has to be
    // stopped by the range check.
    const QString huge = QStringLiteral("1") + QString(300, u'0');
    for (const QString& typed : {QStringLiteral("1e22"), QStringLiteral("-1e22"), QStringLiteral("1e308"), huge,
                                 QStringLiteral("-") + huge, QStringLiteral("12345678901234567890123")}) {
        // Names the failing text in the output, cut to 30 characters because the long ones have
        // over 300.
        SCOPED_TRACE(typed.left(30).toStdString());
        const qsizetype before = prompts.messages().size();
        EXPECT_FALSE(edit("TXtat_time", typed));
        EXPECT_EQ(tree.Tree_Node_Text("TXtat_time"), kept);
        EXPECT_EQ(prompts.messages().size(), before + 1);
    }
    App_Config out = config;
    tree.readInto(out);
    EXPECT_EQ(out.TAT_Seconds, config.TAT_Seconds);
    // A text beyond the range in the tree (no edit accepts one) leaves the setting alone too.
    tree.Set_Tree_Node_Text("TXtat_time", huge);
    // Setting the text directly goes around the check in afterLabelEdit, so readInto must apply
    // its own bound before converting and leave the 180 seconds in the target as they are.
    tree.readInto(out);
    EXPECT_EQ(out.TAT_Seconds, config.TAT_Seconds);
}

TEST_F(GraphTreeTest, LineValueEditsNeedTheLineOnButCommentsDoNot)
{
    build();
    // Line B is off in the start record, so its value is locked while its comment can be edited.
    EXPECT_EQ(tree.nodeClick("HOrzLine_LineB_Value"), GraphOptionsTree::ClickResult::Nothing);
    EXPECT_EQ(tree.nodeClick("HOrzLine_LineB_Comment"), GraphOptionsTree::ClickResult::StartEdit);
    tree.nodeClick("HOrzLine_enableB");
    EXPECT_EQ(tree.Tree_Node_State("HOrzLine_enableB"), "chkon");
    EXPECT_EQ(tree.nodeClick("HOrzLine_LineB_Value"), GraphOptionsTree::ClickResult::StartEdit);
    // The click before this one started an edit. Clicking a node that cannot be edited must also
    // end that, which the empty key confirms.
    EXPECT_EQ(tree.nodeClick("HOrzLine_LineB"), GraphOptionsTree::ClickResult::Nothing);
    EXPECT_EQ(tree.editKey(), "");
    tree.nodeClick("CBtat_enable");
    EXPECT_EQ(tree.Tree_Node_State("CBtat_enable"), "chkon");
    tree.nodeClick("CBtat_enable");
    EXPECT_EQ(tree.Tree_Node_State("CBtat_enable"), "chkoff");
}

TEST_F(GraphTreeTest, ReadBackOnOk)
{
    struct Case { const char* option; bool enabled; int type; float reference; QString units; };
    const Case cases[] = {
        {"OBcalc_enable", false, 0, 121.11f, "F0"}, {"OBcalcF0", true, 0, 121.11f, "F0"},
        {"OBcalcPU", true, 1, 60, "PU"},            {"OBcalcA0", true, 2, 80, "A0"},
        {"OBcalcCustom", true, 3, 121.11f, "??"},
    };
    build();
    // Each case reads into a new copy of the record, so a result cannot come from the option
    // before it.
    for (const Case& c : cases) {
        tree.nodeClick(c.option);
        App_Config out = config;
        tree.readInto(out);
        EXPECT_EQ(out.Calc_Enabled, c.enabled) << c.option;
        EXPECT_EQ(out.Calc_Type, c.type) << c.option;
        EXPECT_FLOAT_EQ(out.Calc_Reference_DegC, c.reference) << c.option;
        EXPECT_EQ(out.Calc_Units, c.units) << c.option;
    }

    // Typed custom values are replaced by a preset chosen afterwards.
    tree.nodeClick("OBcalcCustom");
    ASSERT_TRUE(edit("TXRefTemp", "115"));
    tree.nodeClick("OBcalcPU");
    // The preset must win over the typed 115: reading back gives 60, 50 and 7.
    App_Config out = config;
    tree.readInto(out);
    EXPECT_FLOAT_EQ(out.Calc_Reference_DegC, 60);
    EXPECT_FLOAT_EQ(out.Calc_Minimum_DegC, 50);
    EXPECT_FLOAT_EQ(out.Calc_Z_Slope, 7);

    // Degrees F typed are stored in C, rounded to 2 decimals.
    tree.nodeClick("OBtempdegF");
    // The line has to be on before its value can be edited, just as the custom option below must
    // be chosen before the minimum.
    tree.nodeClick("HOrzLine_enableA");
    ASSERT_TRUE(edit("HOrzLine_LineA_Value", "100"));
    ASSERT_TRUE(edit("HOrzLine_LineA_Comment", " fridge "));
    tree.nodeClick("OBcalcCustom");
    ASSERT_TRUE(edit("TXminTemp", "200"));
    tree.readInto(out);
    EXPECT_TRUE(out.Hor_Line_A_Enabled);
    // (100 - 32) / 1.8 = 37.777..., stored as 37.78. The 200 typed for the minimum gives 93.333...
    // and is stored as 93.33.
    EXPECT_FLOAT_EQ(out.Hor_Line_A_Value, 37.78f);
    EXPECT_EQ(out.Hor_Line_A_Comment, "fridge");
    EXPECT_FLOAT_EQ(out.Calc_Minimum_DegC, 93.33f);
    EXPECT_EQ(config.Temperature_Scale, 1);   // set at once by the click, not by OK
}

} // namespace
} // namespace kalvix
