#pragma once

#include "shell/form_strings.h"

#include <QIcon>
#include <QString>

#include <vector>

class QWidget;

namespace kalvix {

// Applies the current language's texts to the loaded window of that name ("frmQM460",
// "frmEmail", "frmOpen_tag_file", "frmConfig"); any other name, or a window that is not
// loaded, does nothing. Each text is applied by itself: a missing text or control costs only
// that one text.
void Load_Form_Strings(const QString& formName);

// Applies a table to a window. Controls are found by object name; element i of a control
// array "name(i)" may also be named "name_i". Menus take the text as their title, actions,
// buttons and labels as their text, group boxes as their title, text boxes as their contents;
// ToolTip sets the tool tip; lists are emptied and filled; TabCaption names a QTabWidget's tab;
// Picture puts the named icon of the program's resources into a label or button; Property
// stores the text as the control's dynamic property "text<index>".
void Apply_Form_Texts(QWidget* form, const std::vector<FormText>& texts);

// The program's own icon of that name (resources/icons/<name>.svg or .png); null when missing.
QIcon Program_Icon(const QString& name);

} // namespace kalvix
