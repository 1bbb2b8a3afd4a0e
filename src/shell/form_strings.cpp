/*
 * Builds, for one of four windows named by the caller, an ordered list of entries that each pair a
 * control name with a kind of target and a text. Form_Text_Table picks the builder, and the
 * builders draw texts from numbered resources, from the language file by section and key, and from
 * fixed strings. Nothing is cached here: each call reads the configuration and the language
 * sources again, so a table reflects the settings at the moment it was built. Entries must be
 * applied in sequence, because a list is emptied by one entry and then filled by the ones after
 * it. The logger-type functions at the end supply both the text and the order of the filter list
 * in the Open Record window.
 */
#include "shell/form_strings.h"

#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/startup.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

namespace kalvix {

namespace {

// The language offset is read from the configuration on every call, so a table built after a
// language change picks up the new language, while one built earlier keeps the old texts. A
// nullopt result is passed on into the entry, which makes the control keep the text it has.
std::optional<QString> str(int id) { return Resource_String(id, appConfig().Language_Offset); }

// A label's text on a button: without its colon ("Default: " reads "Default").
std::optional<QString> buttonCaption(const std::optional<QString>& text)
{
    // A missing resource stays nullopt instead of becoming an empty caption, so the button keeps
    // its own text.
    return text ? std::optional<QString>(asCaption(*text)) : std::nullopt;
}

// Returns a plain QString. When it is handed to caption() or of() it becomes an optional that
// holds a value, even if the string is empty, so unlike str() it never yields an entry that leaves
// the control's text alone.
QString lang(const char* section, const char* key, int maxLen = 255)
{
    return Language_Text(QLatin1String(section), QLatin1String(key), maxLen);
}

// Short form for the commonest entry. The index stays -1 because a caption is addressed by the
// control name alone; an element of a control array carries its number inside the name, as in
// "optPassword_Level(1)".
FormText caption(const char* control, std::optional<QString> text)
{
    return FormText{QLatin1String(control), TextTarget::Caption, -1, std::move(text)};
}

// General form for the other targets. An empty control name goes with WindowCaption, where the
// text belongs to the window itself. The index matters for tabs and numbered properties and stays
// -1 elsewhere.
FormText of(const char* control, TextTarget target, std::optional<QString> text, int index = -1)
{
    return FormText{QLatin1String(control), target, index, std::move(text)};
}

// Only the part after the arrows is looked up, so the marker looks the same in every language and
// the English word stands in when the language file has no such key.
QString exportItem(const char* key, const char* english)
{
    return QStringLiteral(">>>>>  ") + Language_Text_Or("EXPORT_FILE", key, english);
}

// Logger type 18 is the one whose code also gives "QM9000" in Logger_Type_Filter_Text. The
// fallback keeps the menu item and the tooltip built from this name from starting with a bare
// blank.
QString networkModelName()
{
    const QString name = modelName(18);
    return name.isEmpty() ? QStringLiteral("QM9000") : name;
}

std::vector<FormText> mainWindowTexts()
{
    std::vector<FormText> t;
    // The title is worked out from the company name in the configuration, so a changed name shows
    // only after the table has been built and applied again.
    t.push_back(of("", TextTarget::WindowCaption, Main_Window_Caption(appConfig().Company_Name)));
    // Built once and used twice, for the menu item mnuQM9000_MAP and for the tooltip of toolbar
    // button 5, so the two always read alike.
    const QString usbMap = networkModelName() + QLatin1Char(' ') + lang("MAIN_FORM_TOOLBAR", "USB_MAP");
    t.insert(t.end(), {
        caption("mnuFile_Top_Level", str(102)),
        caption("mnuOpen_Tag_File", lang("MAIN_FORM_TOOLBAR", "OPEN_FILE")),
        caption("mnuClose_Tag_Graph", lang("MAIN_FORM_TOOLBAR", "CLOSE_FILE")),
        caption("mnuSave_Graph_File", lang("MAIN_FORM_TOOLBAR", "SAVE_FILE")),
        caption("mnu_Export_File", str(110)),
        caption("mnuPrint_Graph", str(111)),
        caption("mnuPrint_Whole_Table", str(112)),
        caption("mnuPrint_Selected_Table", str(113)),
        caption("mnuEmail_Graph", str(1182)),
        caption("mnuPaste_To_Clipboard", str(1080)),
        caption("mnuProgram_Exit", str(114)),
        caption("mnuTag_Commands_Top_Level", str(103)),
        caption("mnuRead_Tag", str(115)),
        caption("mnuIssue_Tag", str(116)),
        caption("mnuQM9000_MAP", usbMap),
        caption("mnuOptions_Top_Level", str(104)),
        caption("mnuConfig", str(117)),
        caption("mnuView_Top_Level", str(105)),
        caption("mnuShow_Table", str(1507)),
        caption("mnuGraph_Info", str(374)),
        caption("mnuUnZoom_Graph", str(118)),
        caption("mnuChangeLogDescriptor", str(1583)),
        caption("mnuShow_Process_Logger_electrical", str(1508)),
        caption("mnuHelp_Top_Level", str(106)),
        caption("mnuHelp_Contents", str(1100)),
        caption("mnuWeb_Page", str(120)),
        caption("mnuRelease_History", str(122)),
        caption("mnuLog_File", str(123)),
        caption("mnuClearLog", str(1101)),
        caption("mnuDeviceManager", lang("MAIN_FORM_TOOLBAR", "DEVICE_MANAGER")),
        caption("mnuAbout", str(124)),
        caption("mnuFlashMain", str(1815)),
        caption("mnuRMArequest", str(1816)),
        caption("mnuResources", str(1817)),
        caption("mnuLoggerFileFolder", str(1818)),
        caption("mnuWebUpdates", str(1819)),
        caption("mnuSet_Yaxis", str(1584)),
        caption("mnuReadingMarkers", str(1589)),
        caption("mnuPOP_UNZOOM", str(118)),
        caption("mnuChangeTraceColor", str(1629)),
        caption("mnuGraphSubTitle", lang("GRAPH_COMMENTS", "EDIT_DESCRIPTOR")),
        caption("mnuCommentSettings", lang("GRAPH_COMMENTS", "ADD_COMMENT")),
        caption("mnuEditComment", lang("GRAPH_COMMENTS", "EDIT_COMMENT")),
        caption("mnuClearAllComments", lang("GRAPH_COMMENTS", "DELETE_ALL")),
        caption("mnuAddHorzLine", lang("GRAPH_HORZLINE", "ADD_HORZ_LINE")),
        caption("mnuEditHorzLine", lang("GRAPH_HORZLINE", "EDIT_LINE")),
        caption("mnuClearHorzLine", lang("GRAPH_HORZLINE", "DELETE_ALL")),
        caption("mnuCommentMoveText", Language_Text_Or("GRAPH_COMMENTS", "POSITION_TEXT", "Position Text")),
        caption("mnuCommentMovePointer", Language_Text_Or("GRAPH_COMMENTS", "POSITION_POINTER", "Position Pointer")),
        caption("mnuCopyToClipboard", Language_Text_Or("MULTI_GRAPH", "COPY", "Copy")),
        caption("mnuOverLay_Graph_Title", lang("OVERLAY_GRAPH", "CHANGE_GRAPH_TITLE")),
        caption("mnuOverlay_Graph_Sub_title", lang("OVERLAY_GRAPH", "CHANGE_GRAPH_SUBTITLE")),
        // The export popup: the file formats keep their names, the commands speak the language.
        caption("mnuMulti_ExportEMAIL", exportItem("MENU_EMAIL", "EMAIL")),
        caption("mnuMulti_PrintCSV", exportItem("MENU_PRINT_TABLE", "PRINT TABLE")),
        caption("mnuMulti_ExportCustomText", exportItem("MENU_CUSTOM_TEXT", "CUSTOM TEXT")),
        caption("mnuSpecialExport", QStringLiteral(">>>>> ") + Language_Text_Or("EXPORT_FILE", "MENU_CUSTOM_EXPORT", "CUSTOM EXPORT")),
        // The colour picker's four labels: System, Default, Normal, More.
        of("ColorPal", TextTarget::Property, str(1623), 1),
        of("ColorPal", TextTarget::Property, str(1624), 4),
        of("ColorPal", TextTarget::Property, str(1625), 2),
        of("ColorPal", TextTarget::Property, str(1626), 3),
    });
    // The order is that of the toolbar buttons: tips[0] belongs to Button1 and tips[8] to Button9.
    // The first eight follow the action codes of Do_Main_Action, and the ninth is the exit button,
    // so moving a text here puts it on the wrong button.
    const QString tips[] = {lang("MAIN_FORM_TOOLBAR", "OPEN_FILE"), lang("MAIN_FORM_TOOLBAR", "SAVE_FILE"),
                            lang("MAIN_FORM_TOOLBAR", "READ_LOGGER"), lang("MAIN_FORM_TOOLBAR", "ISSUE_LOGGER"),
                            usbMap, lang("MAIN_FORM_TOOLBAR", "PRINT"), lang("MAIN_FORM_TOOLBAR", "UNZOOM"),
                            lang("MAIN_FORM_TOOLBAR", "CONFIGURATION"), lang("MAIN_FORM_TOOLBAR", "EXIT")};
    // The loop counts from 0 while the buttons count from 1, so i = 4 gives "Toolbar1.Button5"
    // with the text usbMap. The entry is built directly because of() takes a C string and the name
    // here is a QString.
    for (int i = 0; i < 9; ++i)
        t.push_back(FormText{QStringLiteral("Toolbar1.Button%1").arg(i + 1), TextTarget::ToolTip, -1, tips[i]});
    return t;
}

std::vector<FormText> emailTexts()
{
    return {
        of("", TextTarget::WindowCaption, str(1189)),
        caption("cmdSelect_Address", str(1190)),
        caption("cmdSend", str(1191)),
        caption("cmdClose", str(1192)),
        caption("lblEmail_Address_Title", str(1193)),
        caption("lblSubject_Title", str(1194)),
        caption("lblTextBody_Title", str(1195)),
        caption("fraOptions", str(1197)),
        caption("chkAttach_CSV_Data", str(1196)),
    };
}

std::vector<FormText> openRecordTexts()
{
    // The help text joins two language texts with a blank line between them, each fetched with a
    // limit of 512 instead of the usual 255. The ListClear for cmbShow_Files stands last, directly
    // ahead of the entries added below; without it, applying the table twice would double the
    // list.
    std::vector<FormText> t = {
        of("", TextTarget::WindowCaption, str(1796)),
        caption("fraHelp", lang("FILE_OPEN", "INSTRUCTIONS")),
        of("txtHelp", TextTarget::Text,
           lang("FILE_OPEN", "INSTRUCTION_TEXT", 512) + QStringLiteral("\r\n\r\n") + lang("FILE_OPEN", "NOT_ALL_DEVICES", 512)),
        of("picHelp", TextTarget::Picture, QStringLiteral("HELP")),
        caption("fraFilter", str(1633)),
        caption("lblOnlyDisplayFiles", lang("FILE_OPEN", "DISPLAY_SELECTED_FILES")),
        caption("lblFileStartDate", lang("FILE_OPEN", "DISPLAY_FILES_WHERE_LOG_ENDS_BETWEEN")),
        caption("lblFileEndDate", lang("FILE_OPEN", "BETWEEN_DATES")),
        caption("cmdApplyFilter", lang("FILE_OPEN", "APPLY_FILTER")),
        caption("cmdExit_From", str(520)),
        caption("fraLocal_File_Location", str(1539)),
        of("cmbShow_Files", TextTarget::ListClear, QString()),
    };
    // The list order is exactly that of Logger_Type_Filter_Codes, so code 255, the entry for all
    // devices, comes first.
    for (int code : Logger_Type_Filter_Codes())
        t.push_back(of("cmbShow_Files", TextTarget::ListEntry, Logger_Type_Filter_Text(code)));
    t.push_back(caption("cmdOpenFiles", str(1506)));
    return t;
}

std::vector<FormText> optionsTexts()
{
    std::vector<FormText> t;
    // The position in the array is the tab index: tab 0 takes resource 1475 and tab 5 takes 1480.
    const int tabs[] = {1475, 1476, 1477, 1478, 1479, 1480};
    for (int i = 0; i < 6; ++i)
        t.push_back(of("SSTab1", TextTarget::TabCaption, str(tabs[i]), i));
    t.insert(t.end(), {
        caption("fraCalibration_Interval", str(158)),
        caption("fraCompany_Name", str(157)),
        caption("lblDisplayOnGraph", str(1636)),
        caption("fraLogger_Type", str(135)),
        caption("fraPasscode", str(154)),
        caption("fraSoftware_Security_Enable", str(164)),
        caption("lblTrace_Colour", str(141)),
        caption("frmSecurity_Options", str(168)),
        caption("lblSecurity_Info", str(140)),
        caption("chkHeavy_Trace", str(143)),
        caption("fraReaderType", str(1481)),
        caption("cmdEnable_Security", str(169)),
        caption("cmdDisable_Security", str(170)),
        caption("cmdChange_SW_Password", str(178)),
        caption("cmdExit_Form(4)", str(1110)),
        caption("chkQM20LimitedButtonRates", lang("KALVIX_CONFIG", "SUPPRESS_FAST_BUTTON_RATES")),
        caption("fraQM20enclosures", lang("KALVIX_CONFIG", "QM20_ENC_TITLE")),
        caption("optQM20enclosure(0)", lang("KALVIX_CONFIG", "QM20_ENC_NONE")),
        caption("cmdQM20enclosureHelp", lang("KALVIX_CONFIG", "QM20_ENCLOSURE_BUTTON_HELP")),
        caption("lblPortNumbertitle", str(1431)),
        caption("lblInterfaceTitle", str(1432)),
        caption("optPassword_Level(0)", str(179)),
        caption("optPassword_Level(1)", str(180)),
        caption("fraLanguage_Settings", str(951)),
    });
    // Five consecutive option buttons, though their resource numbers are not: optLang(4) takes
    // 1654, not 956. All five share tooltip 984. The sixth, optLang(5), is set separately below
    // and gets a caption only.
    const int languages[] = {952, 953, 954, 955, 1654};
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("optLang(%1)").arg(i);
        t.push_back(FormText{name, TextTarget::Caption, -1, str(languages[i])});
        t.push_back(FormText{name, TextTarget::ToolTip, -1, str(984)});
    }
    t.insert(t.end(), {
        caption("optLang(5)", str(1487)),
        of("cmbSerial_Port", TextTarget::ListClear, QString()),
        of("cmbSerial_Port", TextTarget::ListEntry, str(212)),
        of("cmbSerial_Port", TextTarget::ToolTip, str(985)),
        caption("lblCompanyName_Info", str(1486)),
        caption("cmdSet_Default_Logger_Location", buttonCaption(str(1134))),
        caption("cmdArchive", lang("BASIC_ARCHIVE", "ARCHIVE_FILES")),
        caption("fraLogger_File_Path", str(1798)),
        caption("cmdOpenFolder", str(1799)),
        caption("fraDefault_Filter_Period", str(1797)),
        caption("lblPasscodE_INfo", str(1488)),
        of("lblPassCode", TextTarget::Placeholder, str(1800)),
        of("SSTab2", TextTarget::TabCaption, str(1814), 0),
        caption("chkPromptforPasscode", lang("KALVIX_CONFIG", "PROMPT_FOR_PASSCODE")),
        of("cmb_Cal_Interval", TextTarget::ListClear, QString()),
    });
    // The list was emptied by the last entry of the block above, so these seven texts become its
    // rows 0 to 6 in this order. Resource 609 lies outside the run of the others and has to stay
    // last to keep its row.
    for (int id : {1489, 1490, 1491, 1492, 1493, 1494, 609})
        t.push_back(of("cmb_Cal_Interval", TextTarget::ListEntry, str(id)));
    t.push_back(of("cboDefaultFilePeriod", TextTarget::ListClear, QString()));
    // One month is added on its own because it needs the singular word; the loop after it uses the
    // plural. Together they give twelve rows, from 1 to 120 months.
    t.push_back(of("cboDefaultFilePeriod", TextTarget::ListEntry, QStringLiteral("1 ") + lang("KALVIX_CONFIG", "MONTH")));
    for (int months : {2, 3, 6, 9, 12, 18, 24, 36, 48, 60, 120})
        t.push_back(of("cboDefaultFilePeriod", TextTarget::ListEntry,
                       QString::number(months) + QLatin1Char(' ') + lang("KALVIX_CONFIG", "MONTHS")));
    const int vars[] = {1495, 1496, 1497, 1498, 1499, 1500};
    for (int i = 0; i < 6; ++i)
        t.push_back(FormText{QStringLiteral("chkShow_Var(%1)").arg(i), TextTarget::Caption, -1, str(vars[i])});
    t.push_back(of("", TextTarget::WindowCaption, str(139)));
    return t;
}

} // namespace

// Row numbers are not codes: row 0 is 255 and row 7 is code 5. A selection therefore has to be
// identified by the number after "*" in its text. Codes 2, 4, 6 and 7 have a model text below but
// no row of their own, since each shares that text with a listed code.
std::vector<int> Logger_Type_Filter_Codes() { return {255, 11, 12, 13, 19, 22, 23, 5, 9, 14, 16, 8, 1, 3, 18}; }

QString Logger_Type_Filter_Text(int code)
{
    QString model;
    // Paired codes share a model text, yet the code given is the one written at the end: 7 and 8
    // both show "QM350T" but finish with "*7" and "*8".
    switch (code) {
    case 1: case 2: model = QStringLiteral("QM460T"); break;
    case 3: case 4: model = QStringLiteral("QM461T"); break;
    case 5: case 6: model = QStringLiteral("QM340/341  - T/TR"); break;
    case 7: case 8: model = QStringLiteral("QM350T"); break;
    case 9: model = QStringLiteral("QM340i/341i"); break;
    case 11: model = QStringLiteral("QM21T"); break;
    case 12: model = QStringLiteral("QM22T"); break;
    case 13: model = QStringLiteral("QM23T"); break;
    case 14: model = QStringLiteral("QM340/341V1"); break;
    case 16: model = QStringLiteral("QM340/341V10"); break;
    case 18: model = QStringLiteral("QM9000"); break;
    case 19: model = QStringLiteral("QM24TH"); break;
    case 22: model = QStringLiteral("QM25T-A"); break;
    case 23: model = QStringLiteral("QM26T-A"); break;
    // Any other code, 255 among them, leaves the model empty, and that is what selects the entry
    // for all devices below.
    default: break;
    }
    const QString blanks(64, QLatin1Char(' '));
    // The entry's shown part in the interface language; the part after "*" is what is read back.
    if (model.isEmpty())
        return Language_Text_Or("FILE_OPEN", "ALL_DEVICES", "ALL") + blanks + QStringLiteral("*ALL");
    // Code 11 gives "QM21T", 64 blanks and "*11". The model texts contain no "*", so the star
    // marks unambiguously where the code begins.
    return model + blanks + QLatin1Char('*') + QString::number(code);
}

std::vector<FormText> Form_Text_Table(const QString& formName)
{
    // Names are compared exactly, including case, so "frmqm460" would get the empty table at the
    // end.
    if (formName == QLatin1String("frmQM460"))
        return mainWindowTexts();
    if (formName == QLatin1String("frmEmail"))
        return emailTexts();
    if (formName == QLatin1String("frmOpen_tag_file"))
        return openRecordTexts();
    if (formName == QLatin1String("frmConfig"))
        return optionsTexts();
    return {};
}

} // namespace kalvix
