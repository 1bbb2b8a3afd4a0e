/*
 * Builds the texts of the issue form as a list of entries, each naming a control, a target
 * property, an index and a text. issueTagFormTexts appends them through three small helpers that
 * differ in where the text comes from: the string table by number, the language texts by section
 * and key, or a string made beforehand. The public text functions work out choices and titles that
 * depend on a value, and two of them feed the list as well. Nothing is kept between calls, so a
 * later call looks the texts up again.
 */
#include "serial/issuedialog/issue_form_texts.h"

#include "shell/helpers/number_texts.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/strings.h"


namespace kalvix::serial::issuedialog {

namespace {

// The result of resString goes into the entry as it comes, with no default. The index stays -1
// except for tab captions, where one control has several texts.
FormText res(const QString& control, int id, TextTarget target = TextTarget::Caption, int index = -1)
{
    return FormText{control, target, index, resString(id)};
}

// Has no English fallback. Entries that need one call Language_Text_Or and pass the result through
// fixed().
FormText lang(const QString& control, const char* section, const char* key)
{
    return FormText{control, TextTarget::Caption, -1, Language_Text(QLatin1String(section), QLatin1String(key))};
}

// For texts that are joined, chosen or deliberately empty. An empty text still makes an entry,
// which is how the list clears a label or a tooltip.
FormText fixed(const QString& control, const QString& text, TextTarget target = TextTarget::Caption)
{
    return FormText{control, target, -1, text};
}

// element("cmdExit_Form", 3) gives "cmdExit_Form(3)". The tables below spell other array members
// with an underscore, such as optMemoryMode_0, so both spellings occur in the list.
QString element(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

} // namespace

QString rateChoiceText(int seconds)
{
    // Zero must be caught first, otherwise the choice would read as a number of seconds.
    if (seconds == 0)
        return Language_Text_Or("QM460_ISSUE_FORM", "LED_OFF", "OFF");
    return QString::number(seconds) + QLatin1Char(' ') + Language_Text_Or("TIME", "Sec", "Sec");
}

QString humidityResolutionText(bool eightBit, bool percentFirst)
{
    // The language's own spacing around the percent sign and inside the brackets ("0,04 %
    // (12 bits)"); the English form, blanks inside the brackets and all, where it has none.
    const QString form = percentFirst
        ? Language_Text_Or("ISSUE_BUTTON", "HUMIDITY_RESOLUTION_STEP_FIRST", "%1% ( %2 Bit )")
        : Language_Text_Or("ISSUE_BUTTON", "HUMIDITY_RESOLUTION_BITS_FIRST", "%1 Bit ( %2% )");
    const QString bits = eightBit ? QStringLiteral("8") : QStringLiteral("12");
    const QString step = formNumberText(eightBit ? 0.64 : 0.04, 2);
    // The placeholders are numbered by their place in the English form, so the arguments swap with
    // it: %1 is the step when the percentage comes first and the bit count otherwise. A
    // translation may move the placeholders but must keep that meaning. Passing both arguments in
    // one call fills them in a single pass.
    return percentFirst ? form.arg(step, bits) : form.arg(bits, step);
}

QString twoPointCalibrationTitle(bool humidity)
{
    return humidity ? Language_Text_Or("BUTTON_CALIBRATION", "TWO_POINT_CAL_RH", "Two Point Humidity Calibration")
                    : Language_Text_Or("BUTTON_CALIBRATION", "TWO_POINT_CAL", "Two Point Temperature Calibration");
}

std::vector<FormText> issueTagFormTexts(int readerFamily, int loggerType)
{
    std::vector<FormText> t;
    const QString tabs = QStringLiteral("tabSettings");
    // The place in this array is the tab index, so the order matters: 1523 captions tab 4, the
    // engineering tab. Tabs 5 and 6 follow with texts from the language sections.
    const int tabIds[] = {431, 432, 433, 434, 1523};
    for (int i = 0; i < 5; ++i)
        t.push_back(res(tabs, tabIds[i], TextTarget::TabCaption, i));
    t.push_back(FormText{tabs, TextTarget::TabCaption, 5,
                         Language_Text(QStringLiteral("ISSUE_BUTTON"), QStringLiteral("HUMIDITY_TAB"))});
    // The calibration tab and its frame have no texts of their own: the network logger's
    // calibration button and the two-point frames' texts say the same.
    t.push_back(FormText{tabs, TextTarget::TabCaption, 6,
                         Language_Text_Or("QM9000_ISSUE_FORM", "ButtonBar_Calibration", "Calibration")});
    // The title starts with the temperature wording; the humidity wording comes from the same
    // function called with true.
    t.push_back(fixed(QStringLiteral("fraTwoPointCal"), twoPointCalibrationTitle(false)));
    t.push_back(fixed(QStringLiteral("lblQM460_Manifest_Title"),
                      Language_Text_Or("GRAPH_BUTTON_BAR", "MANIFEST", "Manifest")));
    t.push_back(res(QStringLiteral("tabManifest"), 412, TextTarget::TabCaption, 0));
    t.push_back(res(QStringLiteral("tabManifest"), 413, TextTarget::TabCaption, 1));

    // Pairs of control name and string number. A number may appear twice because two controls
    // carry the same label, for instance 441 for both lblHighTemp members.
    const std::pair<const char*, int> captions[] = {
        {"fraDelay_Logger_Start", 433}, {"lblstartTime_INFO", 187}, {"lblTemp_Log_Size_Title", 1511},
        {"lblMan_Serial", 435}, {"lblCustomer_Serial_Title", 436},
        {"lblTag_No", 185}, {"lblFactory_Info", 437}, {"lblEnd_Date_Title", 439}, {"lblSample_INFO", 440},
        {"lblMemoryMode", 1397}, {"optMemoryMode_0", 1395}, {"optMemoryMode_1", 1396},
        {"lblSampleRes_0", 1398}, {"lblSampleRes_1", 1398},
        {"lblHighTemp_0", 441}, {"lblHighTemp_1", 441}, {"lblHighTime", 443}, {"lblLowTemp_0", 442},
        {"lblLowTemp_1", 442}, {"lblLowTime", 444}, {"chkStartonAlarm_0", 1437}, {"chkStartonAlarm_1", 1437},
        {"cmdClear_High", 1516}, {"fraLED_Flash", 1266}, {"fraBleep_Rate", 1517}, {"lblStart_Time_Title", 446},
        {"lblTime_Now_Title", 445}, {"optDelay_Start_0", 166}, {"optDelay_Start_1", 167},
        {"cmdShow_Calander", 447}, {"lblQM461_Manifest_Title_0", 448}, {"lblQM461_Manifest_Title_1", 449},
        {"lblQM461_Manifest_Title_2", 450}, {"lblQM461_Manifest_Title_3", 451}, {"lblRead_Only_Field", 452},
        {"fraEngineering", 1524}, {"lblElectrical_Low", 1525}, {"lblElectrical_High", 1526},
        {"lblEngineering_Low", 1528}, {"lblEngineering_High", 1529}, {"lblTitle_Engineering_Units", 1530},
        {"lblChannel_Descriptor", 1531},
    };
    for (const auto& [name, id] : captions)
        t.push_back(res(QLatin1String(name), id));
    // A label like the ones around it, with its colon ("Log duration" has none of its own).
    if (const std::optional<QString> duration = resString(1512))
        t.push_back(fixed(QStringLiteral("lblLog_Duration_Title"), asLabel(*duration)));
    t.push_back(lang(QStringLiteral("lblSensorType"), "QM340_ISSUE_FORM", "SENSOR"));
    t.push_back(lang(QStringLiteral("lblUnitTypeforSensor"), "QM340_ISSUE_FORM", "TYPE"));
    t.push_back(res(QStringLiteral("fraAlarm_Settings"), 1345));
    // Starts at 1 because element 0 of kLedBlinkSeconds belongs to no option: optLED_FLASH(2)
    // takes element 2 and reads 6 seconds. The bleep loop starts at 0, where the zero gives the
    // "OFF" choice.
    for (int i = 1; i <= 4; ++i)
        t.push_back(fixed(element("optLED_FLASH", i), rateChoiceText(kLedBlinkSeconds[i])));
    for (int i = 0; i <= 4; ++i)
        t.push_back(fixed(element("optBLEEP_RATE", i), rateChoiceText(kBleepSeconds[i])));
    // Other reader families get an explicit empty text rather than no entry, so the list itself
    // says that the label is blank.
    t.push_back(readerFamily == 11 ? res(QStringLiteral("lblMaxDelayPeriod"), 1470)
                                   : fixed(QStringLiteral("lblMaxDelayPeriod"), QString()));
    // Each group of types has its own range line. For the remaining types no entry is added at
    // all, so this list does not touch the label.
    if (loggerType == 9 || loggerType == 10)
        t.push_back(res(QStringLiteral("lblElectrical_Range_Info"), 1527));
    else if (loggerType == 14 || loggerType == 15)
        t.push_back(res(QStringLiteral("lblElectrical_Range_Info"), 1637));
    else if (loggerType == 16 || loggerType == 17)
        t.push_back(res(QStringLiteral("lblElectrical_Range_Info"), 1638));
    t.push_back(lang(QStringLiteral("chkEnableHumidityChannel"), "ISSUE_BUTTON", "HUMIDITY_ENABLED"));
    t.push_back(lang(QStringLiteral("lblAlarmUnits_2"), "ISSUE_BUTTON", "HUMIDITY_UNITS"));
    t.push_back(lang(QStringLiteral("lblAlarmUnits_3"), "ISSUE_BUTTON", "HUMIDITY_UNITS"));
    // These entries target the tooltip. The same controls come again at the end of the list with
    // their captions, under a different target.
    for (int i = 0; i <= 3; ++i) {
        t.push_back(fixed(element("cmdIssue_Tag", i), QString(), TextTarget::ToolTip));
        t.push_back(fixed(element("cmdExit_Form", i), QString(), TextTarget::ToolTip));
    }
    t.push_back(fixed(QStringLiteral("cmbSample_Rate"), QString(), TextTarget::ToolTip));
    // The frame of the values sent to the logger is titled by its quantity: the two-point
    // calculator above it carries the two-point title.
    const std::pair<const char*, const char*> cal[] = {
        {"lblCal_Generated", "GENERATED"}, {"lblCal_Device", "LOGGER"}, {"lblCal_Reference", "REFERENCE"},
        {"cmdGenerateUserCal", "GENERATE"}, {"cmdApplyCal", "APPLY_CAL"}, {"fraRHCal", "RH"},
        {"fraTemperatureCal", "TEMP"}, {"lblCal_HighReading", "POINT_1"}, {"lblCal_LowReading", "POINT_2"},
        {"lblCalibration_Title_Gain_0", "GAIN"}, {"lblCalibration_Title_Gain_1", "GAIN"},
        {"lblCalibration_Title_Gain_2", "GAIN"}, {"lblCalibration_Title_Offset_0", "OFFSET"},
        {"lblCalibration_Title_Offset_1", "OFFSET"}, {"lblCalibration_Title_Offset_2", "OFFSET"},
        {"lbl_Cal_New_0", "NEW_CAL"}, {"lbl_Cal_New_1", "NEW_CAL"}, {"lblCal_Current_0", "CURRENT_CAL"},
        {"lblCal_Current_1", "CURRENT_CAL"}, {"optUserCal_0", "TEMP"}, {"optUserCal_1", "RH"},
    };
    // All these keys belong to one language section. Controls for the same quantity share a key,
    // so the three gain titles change together.
    for (const auto& [name, key] : cal)
        t.push_back(lang(QLatin1String(name), "BUTTON_CALIBRATION", key));
    // Seven members of each button array, the same count as the tab indexes 0 to 6 above. The
    // captions cover all seven, while the empty tooltips stop at member 3.
    for (int i = 0; i <= 6; ++i) {
        t.push_back(res(element("cmdExit_Form", i), 1642));
        t.push_back(res(element("cmdIssue_Tag", i), 1641));
    }
    return t;
}

} // namespace kalvix::serial::issuedialog
