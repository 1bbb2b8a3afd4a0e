/*
 * Keeps the graph options as a flat list of keyed nodes, each naming its parent, between
 * App_Config and the tree on the screen. Load_Graph_Options_Tree fills the nodes from m_config,
 * nodeClick switches options or opens a value for editing, afterLabelEdit checks and stores the
 * typed text, and readInto copies the nodes into a config. Nodes hold temperatures in the shown
 * scale, the config holds Celsius. A click on a scale changes m_config at once; the other choices
 * stay in the nodes until readInto. m_editKey names the value being edited and is empty between
 * edits.
 */
#include "shell/options/graph_options_tree.h"

#include "shell/config.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/msgbox.h"
#include "shell/language_text.h"
#include "shell/options/resource_text.h"
#include "shell/strings.h"

#include <QLocale>

#include <cmath>

namespace kalvix {

using options::Resource_Text;

namespace {

// Options use the first pair and ticks the second. States are compared as whole strings, so a node
// with an empty state counts as off.
const QString kOptOn = QStringLiteral("opton");
const QString kOptOff = QStringLiteral("optoff");
const QString kChkOn = QStringLiteral("chkon");
const QString kChkOff = QStringLiteral("chkoff");

// The longest time above temperature the tree takes: one year, in seconds.
constexpr double kLongestRequiredTime = 31536000;

// One group, of which one option is on once the tree is loaded. A further calculation needs an
// entry here, or chosenCalculationKey will not find it.
const QString kCalcOptions[] = {QStringLiteral("OBcalc_enable"), QStringLiteral("OBcalcF0"), QStringLiteral("OBcalcPU"),
                                QStringLiteral("OBcalcA0"), QStringLiteral("OBcalcCustom")};

QString cfg(const char* key) { return Language_Text(QStringLiteral("KALVIX_CONFIG"), QString::fromLatin1(key)); }
// Titles the tree once kept in English whatever the language; a language file made before they
// had texts of their own gives the English ones.
QString mktTitle() { return Language_Text_Or("KALVIX_CONFIG", "MKT_TITLE", "Mean Kinetic Temperature"); }
QString calculationsTitle() { return Language_Text_Or("KALVIX_CONFIG", "CALCULATIONS", "Calculations"); }
QString calculationOff() { return Language_Text_Or("KALVIX_CONFIG", "CALCULATION_OFF", "OFF"); }
QString enableText() { return Language_Text_Or("KALVIX_CONFIG", "ENABLED", "Enable"); }
QString multiGraph(const char* key) { return Language_Text(QStringLiteral("MULTI_GRAPH"), QString::fromLatin1(key)); }
// "Required Time (Sec)", the unit in the interface language.
QString requiredTimeTitle()
{
    return multiGraph("REQUIRED_TIME") + QLatin1Char(' ') + Language_Text_Or("MULTI_GRAPH", "REQUIRED_TIME_UNIT", "(Sec)");
}
QString horzLine(const char* key) { return Language_Text(QStringLiteral("GRAPH_HORZLINE"), QString::fromLatin1(key)); }

// Gives exactly two characters: "C" becomes "C " and "min" becomes "mi".
QString firstTwoCharacters(const QString& text) { return text.left(2).leftJustified(2, QLatin1Char(' ')); }

// A setting kept as a single comes back widened to a double with a binary tail (83.144 reads
// 83.1439971923828); shown, it has the decimals it was written with.
double singleAsWritten(double value)
{
    // A value that a float holds exactly is taken for a widened single. 83.1439971 has no exact
    // float and passes unchanged. Infinity equals its own float, so it needs the separate test.
    if (!std::isfinite(value) || double(float(value)) != value)
        return value;
    return Config_Real_Text(float(value)).toDouble();
}

} // namespace

GraphOptionsTree::GraphOptionsTree(App_Config& config) : m_config(config) {}

QString GraphOptionsTree::numberText(double value)
{
    // Must come before the formatting: fifteen digits are enough to show the binary tail of a
    // widened single.
    value = singleAsWritten(value);
    // Fifteen significant digits hide the last-place noise of a double, so 0.1 + 0.2 reads "0.3".
    // From 1e15 on this format writes an exponent, which parseNumber refuses; the limits in
    // afterLabelEdit stay far below that.
    QString text = QString::number(value, 'g', 15);
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// On failure *value keeps what it held, so a caller must test the result before using the number.
bool GraphOptionsTree::parseNumber(const QString& text, double* value)
{
    // The forms' one rule: a point is a decimal character in the comma languages too, and a
    // text with an exponent ("1e22") is no number.
    const std::optional<double> number = parseLocaleNumber(text);
    if (!number)
        return false;
    *value = *number;
    return true;
}

// The pointer leads into m_nodes and holds until the list is cleared or grows. The first match
// wins, so keys must be unique; add does not check this.
GraphOptionsTree::Node* GraphOptionsTree::find(const QString& key)
{
    for (Node& node : m_nodes)
        if (node.key == key)
            return &node;
    return nullptr;
}

const GraphOptionsTree::Node* GraphOptionsTree::find(const QString& key) const
{
    for (const Node& node : m_nodes)
        if (node.key == key)
            return &node;
    return nullptr;
}

void GraphOptionsTree::add(const QString& key, const QString& parent, Kind kind, const QString& text, const QString& state)
{
    m_nodes.append(Node{key, parent, kind, text, state});
}

QString GraphOptionsTree::Tree_Node_Text(const QString& key) const
{
    const Node* node = find(key);
    return node ? node->text : QString();
}

// A key that is not in the tree gives an empty state, which counts as off.
QString GraphOptionsTree::Tree_Node_State(const QString& key) const
{
    const Node* node = find(key);
    return node ? node->state : QString();
}

// A key that is not in the tree is passed over without notice, so renewLabels does no harm before
// the tree is loaded. A misspelt key goes unnoticed for the same reason.
void GraphOptionsTree::Set_Tree_Node_Text(const QString& key, const QString& text)
{
    if (Node* node = find(key))
        node->text = text;
}

void GraphOptionsTree::Set_Tree_Node_State(const QString& key, const QString& state)
{
    if (Node* node = find(key))
        node->state = state;
}

double GraphOptionsTree::shownTemperature(double celsius) const
{
    // The threshold's one text in the shown scale: the time-above heading rounds the same.
    const auto steps = temperatureThresholdSteps(float(celsius), m_config.Temperature_Scale == kScaleFahrenheit);
    // Steps are hundredths of a degree: 134 °C shown in Fahrenheit is 27320 steps, which gives
    // 273.2.
    return steps ? double(steps->steps) / 100.0 : celsius;
}

// The way back from shownTemperature, rounded to hundredths of a degree Celsius: 100 °F is held as
// 37.78 °C, which is 100.004 °F and is shown as 100 again.
double GraphOptionsTree::heldTemperature(double shown) const
{
    const double celsius = m_config.Temperature_Scale == kScaleFahrenheit ? Fahrenheit_To_Celsius(float(shown)) : shown;
    return roundHalfEven(celsius, 2);
}

QString GraphOptionsTree::tatTitleText() const
{
    return multiGraph("REQUIRED_TEMPERATURE") + QStringLiteral(" (")
        + Temperature_Unit_Text(m_config.Single_Byte_Code_Page, m_config.Temperature_Scale) + QLatin1Char(')');
}

// Works in two passes: the nodes are added with starting texts, each parent before its children,
// and then the settings of m_config are laid over them. Numbers such as 134 and 180 in the first
// pass are replaced before the method returns.
void GraphOptionsTree::Load_Graph_Options_Tree()
{
    m_nodes.clear();
    // An edit begun in the old tree ends here, so a late afterLabelEdit cannot write into the new
    // nodes.
    m_editKey.clear();
    const QString lineA = QStringLiteral("HOrzLine_LineA");
    const QString lineB = QStringLiteral("HOrzLine_LineB");

    add("chk", {}, Kind::Title, Resource_Text(1814));
    add("TempUNITS", "chk", Kind::Title, Resource_Text(148));
    add("OBtempdegC", "TempUNITS", Kind::Option, Resource_Text(149), kOptOn);
    add("OBtempdegF", "TempUNITS", Kind::Option, Resource_Text(150), kOptOff);
    add("MKT", "chk", Kind::Title, mktTitle());
    add("mkt_energytitle", "MKT", Kind::Title, cfg("ACTIVATION_ENERGY"));
    add("TXmkt_energy", "mkt_energytitle", Kind::Value, QStringLiteral("83.1439971"));
    add("TIMEABOVETEMP", "chk", Kind::Title, multiGraph("TIME_ABOVE_TEMPERATURE"));
    add("CBtat_enable", "TIMEABOVETEMP", Kind::Check, enableText(), kChkOff);
    add("tat_temptitle", "TIMEABOVETEMP", Kind::Title, tatTitleText());
    add("TXtat_temperature", "tat_temptitle", Kind::Value, QStringLiteral("134"));
    add("tat_timetitle", "TIMEABOVETEMP", Kind::Title, requiredTimeTitle());
    add("TXtat_time", "tat_timetitle", Kind::Value, QStringLiteral("180"));
    add("CALCULATIONS", "chk", Kind::Title, calculationsTitle());
    add("OBcalc_enable", "CALCULATIONS", Kind::Option, calculationOff(), kOptOn);
    add("OBcalcF0", "CALCULATIONS", Kind::Option, cfg("FO_DESCRIPTION"), kOptOff);
    add("OBcalcPU", "CALCULATIONS", Kind::Option, cfg("PU_DESCRIPTION"), kOptOff);
    add("OBcalcA0", "CALCULATIONS", Kind::Option, cfg("A0_DESCRIPTION"), kOptOff);
    add("OBcalcCustom", "CALCULATIONS", Kind::Option, cfg("CUSTOM_DESCRIPTION"), kOptOff);
    add("CalcUnitsTitle", "CALCULATIONS", Kind::Title, cfg("UNITS"));
    add("TXCalcUnits", "CalcUnitsTitle", Kind::Value, cfg("F0_UNIT"));
    add("CalcRefTempTitle", "CALCULATIONS", Kind::Title, cfg("REFERENCE_TEMP"));
    add("TXRefTemp", "CalcRefTempTitle", Kind::Value, QStringLiteral("121.11"));
    add("CalcSlopeTitle", "CALCULATIONS", Kind::Title, cfg("Z_LOG_SLOP"));
    add("TXzSlope", "CalcSlopeTitle", Kind::Value, QStringLiteral("10"));
    add("CalcMinTempTitle", "CALCULATIONS", Kind::Title, cfg("MINIMUM_TEMP"));
    add("TXminTemp", "CalcMinTempTitle", Kind::Value, QStringLiteral("90"));
    add("CalcDescriptorTitle", "CALCULATIONS", Kind::Title, cfg("DESCRIPTION"));
    add("TXdescriptor", "CalcDescriptorTitle", Kind::Value, QStringLiteral("???????"));
    add("HORIZONTAL_LINES", "chk", Kind::Title, cfg("HORIZONTAL_LINES"));
    // The keys are put together from the line's name, as in "HOrzLine_LineA_Value". nodeClick,
    // afterLabelEdit and readInto spell them out in full, so a change to a suffix here must be
    // made there too.
    for (const QString& line : {lineA, lineB}) {
        const bool a = line == lineA;
        add(line, "HORIZONTAL_LINES", Kind::Title, cfg(a ? "HORIZONTAL_LINE_A" : "HORIZONTAL_LINE_B"));
        add(a ? "HOrzLine_enableA" : "HOrzLine_enableB", line, Kind::Check, cfg("HORIZONTAL_LINE_ENABLED"), kChkOff);
        add(line + "_ValueTitle", line, Kind::Title, horzLine("VALUE"));
        add(line + "_Value", line + "_ValueTitle", Kind::Value,
            numberText(roundHalfEven(a ? m_config.Hor_Line_A_Value : m_config.Hor_Line_B_Value, 2)));
        add(line + "_CommentTitle", line, Kind::Title, horzLine("COMMENT"));
        add(line + "_Comment", line + "_CommentTitle", Kind::Value, QString());
    }

    const bool fahrenheit = m_config.Temperature_Scale != kScaleCelsius;
    Set_Tree_Node_State("OBtempdegC", fahrenheit ? kOptOff : kOptOn);
    Set_Tree_Node_State("OBtempdegF", fahrenheit ? kOptOn : kOptOff);
    // The single gets its written decimals back before the rounding. Rounding first would turn
    // 83.1439971923828 into 83.1439972 instead of 83.1439971.
    Set_Tree_Node_Text("TXmkt_energy", numberText(roundHalfEven(singleAsWritten(m_config.MKT_Activation_Energy), 7)));
    Set_Tree_Node_State("CBtat_enable", m_config.TAT_Enabled ? kChkOn : kChkOff);
    Set_Tree_Node_Text("TXtat_temperature", numberText(shownTemperature(m_config.TAT_DegC)));
    Set_Tree_Node_Text("TXtat_time", QString::number(m_config.TAT_Seconds));

    // The nodes were added with OBcalc_enable on, so all five are cleared before one is set. With
    // the calculation enabled, type 0 and any number not listed below choose F0.
    for (const QString& key : kCalcOptions)
        Set_Tree_Node_State(key, kOptOff);
    if (m_config.Calc_Enabled) {
        switch (m_config.Calc_Type) {
        case 1: Set_Tree_Node_State("OBcalcPU", kOptOn); break;
        case 2: Set_Tree_Node_State("OBcalcA0", kOptOn); break;
        case 3: Set_Tree_Node_State("OBcalcCustom", kOptOn); break;
        default: Set_Tree_Node_State("OBcalcF0", kOptOn); break;
        }
    } else {
        Set_Tree_Node_State("OBcalc_enable", kOptOn);
    }
    // Comes after the options are set, because it reads the chosen calculation from the nodes.
    Fill_Calculation_Nodes();

    Set_Tree_Node_State("HOrzLine_enableA", m_config.Hor_Line_A_Enabled ? kChkOn : kChkOff);
    Set_Tree_Node_State("HOrzLine_enableB", m_config.Hor_Line_B_Enabled ? kChkOn : kChkOff);
    // Replaces the Celsius numbers given when the nodes were added by the same temperatures in the
    // shown scale.
    Set_Tree_Node_Text("HOrzLine_LineB_Value", numberText(shownTemperature(m_config.Hor_Line_B_Value)));
    Set_Tree_Node_Text("HOrzLine_LineA_Value", numberText(shownTemperature(m_config.Hor_Line_A_Value)));
    Set_Tree_Node_Text("HOrzLine_LineB_Comment", m_config.Hor_Line_B_Comment.trimmed());
    Set_Tree_Node_Text("HOrzLine_LineA_Comment", m_config.Hor_Line_A_Comment.trimmed());
}

QString GraphOptionsTree::chosenCalculationKey() const
{
    for (const QString& key : kCalcOptions)
        if (Tree_Node_State(key) == kOptOn)
            return key;
    return {};
}

// Overwrites the five value nodes of the calculation group to match the chosen option. The
// starting values are those of F0, and each branch changes what differs: A0 keeps the z of 10, and
// with the calculation off the F0 numbers stay beside an empty description. Custom values come
// from m_config, not from what the nodes hold at the time.
void GraphOptionsTree::Fill_Calculation_Nodes()
{
    const QString chosen = chosenCalculationKey();
    double reference = 121.11;
    double minimum = 90;
    double z = 10;
    QString units = QStringLiteral("F0");
    QString description;
    if (chosen == "OBcalcF0") {
        description = cfg("FO_DESCRIPTION");
    } else if (chosen == "OBcalcPU") {
        reference = 60;
        minimum = 50;
        z = 7;
        units = QStringLiteral("PU");
        description = cfg("PU_DESCRIPTION");
    } else if (chosen == "OBcalcA0") {
        reference = 80;
        minimum = 70;
        units = QStringLiteral("A0");
        description = cfg("A0_DESCRIPTION");
    } else if (chosen == "OBcalcCustom") {
        reference = m_config.Calc_Reference_DegC;
        minimum = m_config.Calc_Minimum_DegC;
        z = roundHalfEven(m_config.Calc_Z_Slope, 2);
        units = m_config.Calc_Units;
        description = m_config.Calc_Description;
    } else if (chosen.isEmpty()) {
        units = QStringLiteral("??");
    }
    // The figures above are in Celsius whichever branch set them, so they are converted once here:
    // 121.11 °C becomes 249.998 °F and is shown as 250 after rounding.
    if (m_config.Temperature_Scale == kScaleFahrenheit) {
        reference = Celsius_To_Fahrenheit(float(reference));
        minimum = Celsius_To_Fahrenheit(float(minimum));
    }
    Set_Tree_Node_Text("TXCalcUnits", units);
    Set_Tree_Node_Text("TXRefTemp", numberText(roundHalfEven(reference, 2)));
    Set_Tree_Node_Text("TXzSlope", numberText(z));
    Set_Tree_Node_Text("TXminTemp", numberText(roundHalfEven(minimum, 2)));
    Set_Tree_Node_Text("TXdescriptor", description);
}

// Carries out a click on a node. StartEdit tells the caller to open the label for typing and to
// hand the text to afterLabelEdit; Nothing is also the answer when a tick or an option has
// changed, so the caller cannot take it to mean an unchanged tree.
GraphOptionsTree::ClickResult GraphOptionsTree::nodeClick(const QString& key)
{
    // Any click ends the edit before it, even a click on a title or an unknown key.
    m_editKey.clear();
    Node* node = find(key);
    if (!node)
        return ClickResult::Nothing;
    // The first two letters of the key choose the behaviour. Ticks, values and titles of the
    // horizontal lines all begin with "HO", so that branch has to compare whole keys, and titles
    // fall through it without effect.
    const QString prefix = key.left(2);
    auto startEdit = [this, &key]() {
        m_editKey = key;
        return ClickResult::StartEdit;
    };
    auto toggle = [node]() { node->state = node->state == kChkOn ? kChkOff : kChkOn; };

    if (prefix == "CB") {
        toggle();
    } else if (prefix == "HO") {
        if (key == "HOrzLine_enableA" || key == "HOrzLine_enableB") {
            toggle();
        } else if (key == "HOrzLine_LineA_Value" || key == "HOrzLine_LineB_Value") {
            const QString enable = key.startsWith("HOrzLine_LineA") ? QStringLiteral("HOrzLine_enableA")
                                                                    : QStringLiteral("HOrzLine_enableB");
            // A line's value can be edited while the line is ticked; its comment can be edited at
            // any time.
            if (Tree_Node_State(enable) == kChkOn)
                return startEdit();
        } else if (key == "HOrzLine_LineA_Comment" || key == "HOrzLine_LineB_Comment") {
            return startEdit();
        }
    } else if (prefix == "TX") {
        // A value hangs below its own title, and that title below the group. TXRefTemp leads over
        // CalcRefTempTitle to CALCULATIONS and is open under the custom calculation alone, since
        // the others have fixed figures. TXmkt_energy leads to MKT and is open at all times.
        const Node* parent = find(node->parentKey);
        const QString grandparent = parent ? parent->parentKey : QString();
        if (grandparent != "CALCULATIONS" || Tree_Node_State("OBcalcCustom") == kOptOn)
            return startEdit();
    } else if (prefix == "OB") {
        // Turns off every option below the same parent, the clicked one included, so the clicked
        // one must be turned on after the loop. The test for "OB" leaves out the titles that share
        // the parent.
        for (Node& sibling : m_nodes)
            if (sibling.parentKey == node->parentKey && sibling.key.startsWith("OB"))
                sibling.state = kOptOff;
        node->state = kOptOn;
        if (key == "OBtempdegC" || key == "OBtempdegF") {
            const int scale = key == "OBtempdegF" ? kScaleFahrenheit : kScaleCelsius;
            // A click on the scale already in use must not convert the numbers a second time.
            if (scale != m_config.Temperature_Scale) {
                // Set first, because Fill_Calculation_Nodes and tatTitleText both read the scale
                // from m_config.
                m_config.Temperature_Scale = scale;
                Fill_Calculation_Nodes();
                // These three are converted from their shown texts and not read again from
                // m_config, so a value typed since loading is kept. From Celsius to Fahrenheit 134
                // becomes 273.2; a text that is not a number stays as it is.
                for (const char* valueKey : {"TXtat_temperature", "HOrzLine_LineA_Value", "HOrzLine_LineB_Value"}) {
                    double value = 0;
                    if (!parseNumber(Tree_Node_Text(valueKey), &value))
                        continue;
                    const double converted = scale == kScaleFahrenheit ? Celsius_To_Fahrenheit(float(value))
                                                                       : Fahrenheit_To_Celsius(float(value));
                    Set_Tree_Node_Text(valueKey, numberText(roundHalfEven(converted, 2)));
                }
                // The unit in the title follows the values below it.
                Set_Tree_Node_Text("tat_temptitle", tatTitleText());
            }
        } else if (key.startsWith("OBcalc")) {
            Fill_Calculation_Nodes();
        }
    }
    return ClickResult::Nothing;
}

// Returns false in each case, so that a check in afterLabelEdit can show its message and reject
// the text in one statement.
bool GraphOptionsTree::refuse(const QString& message)
{
    showProgramMessage(message, PromptIcon::Exclamation);
    return false;
}

// Names the edited value again after a refusal. afterLabelEdit has cleared the key by then, and
// without this the corrected text would be turned away.
void GraphOptionsTree::resumeEdit(const QString& key)
{
    if (find(key))
        m_editKey = key;
}

// Checks the typed text by the rule of the edited value. True means the node has taken it, perhaps
// rounded or shortened; false means the node keeps its old text, after a message where the text
// broke a rule.
bool GraphOptionsTree::afterLabelEdit(const QString& newText)
{
    const QString key = m_editKey;
    // The key is used up before any check, so each edit is answered once, whether its text is
    // accepted or refused.
    m_editKey.clear();
    if (key.isEmpty() || !find(key))
        return false;

    // The refusals' words in the interface language (a language file made before they had
    // texts of their own gives the English ones).
    const QString notNumeric = Language_Text_Or("KALVIX_CONFIG", "TREE_NOT_NUMERIC", "Must be a numeric value.");
    const QString outOfRange = Language_Text_Or("KALVIX_CONFIG", "TREE_OUT_OF_RANGE", "Out of Range.");
    double value = 0;
    const bool numeric = parseNumber(newText, &value);

    // The message names the field: the titles above the value (its own title, and the group
    // it belongs to when there is one), as the tree shows them.
    QStringList titles;
    // Climbs from the value until two titles with text are found, putting each in front of the
    // last. For TXtat_time this gives the text of TIMEABOVETEMP, " - " and the text of
    // tat_timetitle.
    for (const Node* n = find(key); n && !n->parentKey.isEmpty() && titles.size() < 2;) {
        n = find(n->parentKey);
        if (n && !n->text.trimmed().isEmpty())
            titles.prepend(n->text.trimmed());
    }
    const QString field = titles.join(QStringLiteral(" - "));
    auto named = [&field](const QString& message) { return field.isEmpty() ? message : field + QStringLiteral("\r\n") + message; };

    // The check shared by most numeric values. Both limits are allowed values. A negative decimals
    // keeps the text as typed and compares the number unrounded.
    auto ranged = [&](double low, double high, int decimals) {
        if (!numeric)
            // A number beyond any range, or one whose point is ambiguous, is a number: only the
            // reason is said.
            return refuse(named(readFormNumber(newText).fault == FormNumberFault::NotANumber
                                    ? notNumeric + QStringLiteral("\r\n") + formNumberRefusal(newText)
                                    : formNumberRefusal(newText)));
        // Rounding comes before the comparison, so the number tested is the one stored: with two
        // decimals and a limit of 999, 999.004 is kept as 999, while 999.006 becomes 999.01 and is
        // refused.
        const double kept = decimals < 0 ? value : roundHalfEven(value, decimals);
        if (kept < low || kept > high)
            return refuse(named(outOfRange + QStringLiteral("\r\n")
                                + Language_Text_Or("KALVIX_CONFIG", "TREE_RANGE", "The value must lie between %1 and %2.")
                                      .arg(groupedNumberText(low, 2), groupedNumberText(high, 2))));
        Set_Tree_Node_Text(key, decimals < 0 ? newText : numberText(kept));
        return true;
    };

    // Has messages of its own from the resource texts and so does not go through ranged. 42 and
    // 125 themselves are accepted, and the text is kept as typed.
    if (key == "TXmkt_energy") {
        if (!numeric)
            return refuse(Resource_Text(1328));
        if (value < 42 || value > 125)
            return refuse(Resource_Text(1326) + QStringLiteral("\r\n") + Resource_Text(1327));
        Set_Tree_Node_Text(key, newText);
        return true;
    }
    // This and the temperature limits below apply to the number as shown, in Celsius and
    // Fahrenheit alike.
    if (key == "TXtat_temperature")
        return ranged(-9999, 9999, -1);
    // Kept in whole seconds: 0.6 rounds to 1 and passes, 0.5 rounds to the even 0 and is refused.
    if (key == "TXtat_time")
        return ranged(1, kLongestRequiredTime, 0);
    if (key == "HOrzLine_LineA_Value" || key == "HOrzLine_LineB_Value")
        return ranged(-200, 1999, 2);
    if (key == "TXRefTemp" || key == "TXminTemp")
        return ranged(-200, 999, 2);
    if (key == "TXzSlope")
        return ranged(0.1, 1000000000, 2);
    if (key == "HOrzLine_LineA_Comment" || key == "HOrzLine_LineB_Comment") {
        // The second trim is needed because the cut at 32 characters can leave a blank at the end.
        Set_Tree_Node_Text(key, newText.trimmed().left(32).trimmed());
        return true;
    }
    if (key == "TXCalcUnits") {
        Set_Tree_Node_Text(key, firstTwoCharacters(newText));
        return true;
    }
    if (key == "TXdescriptor") {
        Set_Tree_Node_Text(key, newText);
        return true;
    }
    // Reached by a key that is in the tree but has no rule above; resumeEdit accepts such a key.
    return false;
}

// Writes titles and captions again after a change of language and leaves values, states and a
// running edit alone. A title added to Load_Graph_Options_Tree needs its line here too, or it
// keeps the old language until the tree is loaded again.
void GraphOptionsTree::renewLabels()
{
    Set_Tree_Node_Text("chk", Resource_Text(1814));
    Set_Tree_Node_Text("MKT", mktTitle());
    Set_Tree_Node_Text("CALCULATIONS", calculationsTitle());
    Set_Tree_Node_Text("OBcalc_enable", calculationOff());
    Set_Tree_Node_Text("TempUNITS", Resource_Text(148));
    Set_Tree_Node_Text("OBtempdegC", Resource_Text(149));
    Set_Tree_Node_Text("OBtempdegF", Resource_Text(150));
    Set_Tree_Node_Text("mkt_energytitle", cfg("ACTIVATION_ENERGY"));
    Set_Tree_Node_Text("TIMEABOVETEMP", multiGraph("TIME_ABOVE_TEMPERATURE"));
    Set_Tree_Node_Text("CBtat_enable", enableText());
    Set_Tree_Node_Text("tat_temptitle", tatTitleText());
    Set_Tree_Node_Text("tat_timetitle", requiredTimeTitle());
    Set_Tree_Node_Text("OBcalcF0", cfg("FO_DESCRIPTION"));
    Set_Tree_Node_Text("OBcalcPU", cfg("PU_DESCRIPTION"));
    Set_Tree_Node_Text("OBcalcA0", cfg("A0_DESCRIPTION"));
    Set_Tree_Node_Text("OBcalcCustom", cfg("CUSTOM_DESCRIPTION"));
    Set_Tree_Node_Text("CalcUnitsTitle", cfg("UNITS"));
    Set_Tree_Node_Text("CalcRefTempTitle", cfg("REFERENCE_TEMP"));
    Set_Tree_Node_Text("CalcSlopeTitle", cfg("Z_LOG_SLOP"));
    Set_Tree_Node_Text("CalcMinTempTitle", cfg("MINIMUM_TEMP"));
    Set_Tree_Node_Text("CalcDescriptorTitle", cfg("DESCRIPTION"));
    Set_Tree_Node_Text("HORIZONTAL_LINES", cfg("HORIZONTAL_LINES"));
    Set_Tree_Node_Text("HOrzLine_LineA", cfg("HORIZONTAL_LINE_A"));
    Set_Tree_Node_Text("HOrzLine_LineB", cfg("HORIZONTAL_LINE_B"));
    Set_Tree_Node_Text("HOrzLine_enableA", cfg("HORIZONTAL_LINE_ENABLED"));
    Set_Tree_Node_Text("HOrzLine_enableB", cfg("HORIZONTAL_LINE_ENABLED"));
    for (const char* line : {"HOrzLine_LineA", "HOrzLine_LineB"}) {
        Set_Tree_Node_Text(QString::fromLatin1(line) + "_ValueTitle", horzLine("VALUE"));
        Set_Tree_Node_Text(QString::fromLatin1(line) + "_CommentTitle", horzLine("COMMENT"));
    }
}

// Copies the nodes into the given config. Temperatures are turned back to Celsius by the scale of
// m_config, in which the nodes are shown, not by that of the config passed in, and the scale
// itself is not copied.
void GraphOptionsTree::readInto(App_Config& config) const
{
    // Shared by all the tests below: each successful call of number overwrites it, so it must be
    // used before the next call.
    double value = 0;
    // A value that is not a number (never accepted by an edit) leaves its field alone.
    auto number = [this, &value](const char* key) { return parseNumber(Tree_Node_Text(key), &value); };
    auto held = [this](double shown) { return heldTemperature(shown); };

    if (number("TXmkt_energy"))
        config.MKT_Activation_Energy = value;
    // Read whichever calculation is chosen: with OBcalcPU on, the config receives that option's
    // minimum of 50 and reference of 60.
    if (number("TXminTemp"))
        config.Calc_Minimum_DegC = float(held(value));
    if (number("TXRefTemp"))
        config.Calc_Reference_DegC = float(held(value));
    if (number("TXzSlope"))
        config.Calc_Z_Slope = float(value);

    const QString chosen = chosenCalculationKey();
    // F0 and no calculation both give type 0, so Calc_Enabled is what tells them apart when the
    // tree is next loaded.
    config.Calc_Enabled = !chosen.isEmpty() && chosen != "OBcalc_enable";
    config.Calc_Type = chosen == "OBcalcPU" ? 1 : chosen == "OBcalcA0" ? 2 : chosen == "OBcalcCustom" ? 3 : 0;
    config.Calc_Description = Tree_Node_Text("TXdescriptor").trimmed();
    // Trimmed first and then filled to two characters, so " C" is stored as "C " and a blank text
    // as two blanks.
    config.Calc_Units = firstTwoCharacters(Tree_Node_Text("TXCalcUnits").trimmed());

    config.TAT_Enabled = Tree_Node_State("CBtat_enable") == kChkOn;
    if (number("TXtat_temperature"))
        config.TAT_DegC = float(held(value));
    // Bounded before it becomes a 32-bit count: a value beyond the edit's range (never accepted
    // by an edit) leaves the setting alone.
    if (number("TXtat_time") && value >= 1 && value <= kLongestRequiredTime)
        config.TAT_Seconds = qint32(roundHalfEvenToInteger(value));

    config.Hor_Line_A_Enabled = Tree_Node_State("HOrzLine_enableA") == kChkOn;
    config.Hor_Line_B_Enabled = Tree_Node_State("HOrzLine_enableB") == kChkOn;
    if (number("HOrzLine_LineA_Value"))
        config.Hor_Line_A_Value = float(held(value));
    if (number("HOrzLine_LineB_Value"))
        config.Hor_Line_B_Value = float(held(value));
    config.Hor_Line_A_Comment = Tree_Node_Text("HOrzLine_LineA_Comment").trimmed();
    config.Hor_Line_B_Comment = Tree_Node_Text("HOrzLine_LineB_Comment").trimmed();
}

} // namespace kalvix
