#include "tagloggers/mk3/mk3_form_texts.h"

#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/strings.h"

namespace kalvix::mk3 {

namespace {

FormText captionRes(const QString& control, int id, TextTarget target = TextTarget::Caption, int index = -1)
{
    return FormText{control, target, index, resString(id)};
}

FormText captionLang(const QString& control, const char* key)
{
    return FormText{control, TextTarget::Caption, -1, Language_Text(QStringLiteral("QM460_ISSUE_FORM"), QLatin1String(key))};
}

QString element(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

} // namespace

std::vector<FormText> mk3IssueFormTexts()
{
    std::vector<FormText> t;
    const QString tabs = QStringLiteral("tabSettings");
    t.push_back(captionRes(tabs, 431, TextTarget::TabCaption, 0));
    t.push_back(captionRes(tabs, 432, TextTarget::TabCaption, 1));
    t.push_back(FormText{tabs, TextTarget::TabCaption, 2,
                         Language_Text(QStringLiteral("QM460_ISSUE_FORM"), QStringLiteral("START_METHOD"))});
    t.push_back(captionRes(tabs, 434, TextTarget::TabCaption, 3));
    t.push_back(captionLang(QStringLiteral("fraDelay_Logger_Start"), "DELAYED_START"));

    const std::pair<const char*, int> captions[] = {
        {"lblstartTime_INFO", 187},   {"lblTemp_Log_Size_Title", 1511},
        {"lblMan_Serial", 435},       {"lblCustomer_Tag", 436},         {"lblTag_No", 185},
        {"lblFactory_Info", 437},     {"lblEnd_Date_Title", 439},       {"lblSample_INFO", 440},
        {"fraAlarm_Settings", 432},   {"lblHighTemp(0)", 441},
        {"lblHighTime", 443},         {"lblLowTemp(0)", 442},           {"lblLowTime", 444},
        {"cmdClear_High", 1516},      {"fraLED_Flash", 1266},           {"lblStart_Time_Title", 446},
        {"lblTime_Now_Title", 445},   {"chkDelayed_Start", 166},        {"cmdShow_Calander", 447},
        {"lblMaxDelayPeriod", 1471},  {"lblQM461_Manifest_Title(0)", 448}, {"lblQM461_Manifest_Title(1)", 449},
        {"lblRead_Only_Field", 452},
    };
    for (const auto& [control, id] : captions)
        t.push_back(captionRes(QLatin1String(control), id));
    // "Calibration due in " stands beside labels that end in a colon: in English it reads on into
    // its value ("Calibration due in 120 days") as it always has, the other languages close it
    // with their colon as its neighbours are ("Étalonnage prévu dans :").
    if (const std::optional<QString> due = resString(638))
        t.push_back(FormText{QStringLiteral("lblCalibrationDue_Title"), TextTarget::Caption, -1,
                             currentLanguageOffset() == kLanguageEnglish ? *due : asLabel(*due)});
    // A label like the ones around it, with its colon ("Log duration" has none of its own).
    if (const std::optional<QString> duration = resString(1512))
        t.push_back(FormText{QStringLiteral("lblLog_Duration_Title"), TextTarget::Caption, -1, asLabel(*duration)});

    // The lists are rebuilt whole: position n is the delay of n samples, 0 no alarm.
    for (const char* list : {"cmbHigh_Alarm_Period", "cmbLow_Alarm_Period"}) {
        t.push_back(FormText{QLatin1String(list), TextTarget::ListClear, -1, QString()});
        t.push_back(FormText{QLatin1String(list), TextTarget::ListEntry, -1, resText(212)});
        for (int n = 1; n <= 255; ++n)
            t.push_back(FormText{QLatin1String(list), TextTarget::ListEntry, -1, QString::number(n)});
    }

    t.push_back(captionLang(QStringLiteral("fraLevelStart"), "LEVEL_START"));
    t.push_back(captionLang(QStringLiteral("fraMagnetic_Start"), "MAGNETIC_START"));
    t.push_back(captionLang(element("optImmediate_Start", 0), "IMMEDIATE_START"));
    t.push_back(captionLang(element("optImmediate_Start", 1), "EVENT_START"));
    t.push_back(captionLang(QStringLiteral("chkLevel_Start"), "ENABLE"));
    t.push_back(captionLang(QStringLiteral("chkMagnetic_Start"), "ENABLE"));
    t.push_back(captionLang(QStringLiteral("lblLevelHighTempTitle"), "LEVEL_HIGH"));
    t.push_back(captionLang(QStringLiteral("lblLevelLowTempTitle"), "LEVEL_LOW"));
    t.push_back(captionLang(QStringLiteral("lblOwner_Title"), "OWNER_MANIFEST"));
    t.push_back(FormText{QStringLiteral("cmdLife_QM461T"), TextTarget::Caption, -1,
                         Language_Text_Or("QM460_ISSUE_FORM", "LIFE", "LIFE")});
    // The blink rates: off, then a number of seconds in the language's own short word.
    t.push_back(FormText{element("optLED_FLASH", 0), TextTarget::Caption, -1,
                         Language_Text_Or("QM460_ISSUE_FORM", "LED_OFF", "OFF")});
    const QString sec = Language_Text_Or("TIME", "Sec", "Sec");
    const int seconds[] = {4, 10, 30, 60};
    for (int i = 0; i < 4; ++i)
        t.push_back(FormText{element("optLED_FLASH", i + 1), TextTarget::Caption, -1,
                             QString::number(seconds[i]) + QLatin1Char(' ') + sec});
    for (int i = 0; i < 4; ++i) {
        t.push_back(captionRes(element("cmdExit_Form", i), 1642));
        t.push_back(captionRes(element("cmdIssue_Tag", i), 1641));
    }
    return t;
}

} // namespace kalvix::mk3
