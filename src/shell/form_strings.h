#pragma once

#include <QString>

#include <optional>
#include <vector>

// The texts each window receives in the current language, as tables by control name. The
// tables are built here without widgets; Load_Form_Strings (shell/ui/load_form_strings.h)
// applies them to a loaded window.
namespace kalvix {

enum class TextTarget {
    Caption,        // a menu's title, an item's or button's text, a label, a frame's title
    Text,           // a text box's contents
    ToolTip,
    ListClear,      // empties a list
    ListEntry,      // adds an entry at the end of a list
    TabCaption,     // the caption of tab `index`
    WindowCaption,  // the window's own title
    Picture,        // an icon resource by name (text holds the name)
    Property,       // a named text property of a control (index: which; text: the value)
    Placeholder,    // the hint a text box shows while it is empty
};

struct FormText {
    QString control;               // object name; "name(i)" is element i of a control array
    TextTarget target = TextTarget::Caption;
    int index = -1;
    std::optional<QString> text;   // nullopt: the source is missing, the control keeps its text
};

// The windows the table covers: "frmQM460", "frmEmail", "frmOpen_tag_file", "frmConfig".
// Any other name gives an empty table (the logger and graph windows' tables belong elsewhere).
std::vector<FormText> Form_Text_Table(const QString& formName);

// One entry of the Open Record window's logger-type list: the model text, 64 blanks, "*" and
// the code; "ALL", 64 blanks and "*ALL" for a code without a model text.
QString Logger_Type_Filter_Text(int code);

// The logger-type codes of that list, in order.
std::vector<int> Logger_Type_Filter_Codes();

} // namespace kalvix
