/*
 * Puts texts and pictures from a table into the controls of a window. Load_Form_Strings fetches
 * the table for a window name and finds the open window; Apply_Form_Texts then walks the rows in
 * order, finds each control by name and lets the row's target and the control's class decide which
 * setter is used. Row order matters for lists: entries are appended, so a row that clears a list
 * has to come before the rows that fill it.
 */
#include "shell/ui/load_form_strings.h"

#include "platform/paths.h"
#include "shell/ui/form_utils.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>

namespace kalvix {

namespace {

// The name is tried as it stands first. Only then is an array element rewritten, so "name(3)" is
// looked for as "name_3".
QObject* findControl(QWidget* form, const QString& name)
{
    if (QObject* o = form->findChild<QObject*>(name))
        return o;
    static const QRegularExpression element(QStringLiteral("^(.+)\\((\\d+)\\)$"));
    const auto m = element.match(name);
    if (m.hasMatch())
        return form->findChild<QObject*>(m.captured(1) + QLatin1Char('_') + m.captured(2));
    return nullptr;
}

// The plain QWidget test has to come last: menus, buttons, labels, group boxes and line edits are
// widgets too, and would get a window title instead of a visible text.
void setCaption(QObject* o, const QString& text)
{
    if (auto* menu = qobject_cast<QMenu*>(o))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(o))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(o))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(o))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(o))
        group->setTitle(text);
    else if (auto* line = qobject_cast<QLineEdit*>(o))
        line->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(o))
        widget->setWindowTitle(text);
}

void setText(QObject* o, const QString& text)
{
    // Neither of these two editors derives from the other, so each needs its own test. Setting
    // plain text keeps characters such as "<" from being read as markup.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(o))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(o))
        rich->setPlainText(text);
    else
        setCaption(o, text);
}

void setToolTip(QObject* o, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(o))
        action->setToolTip(text);
    else if (auto* widget = qobject_cast<QWidget*>(o))
        widget->setToolTip(text);
}

} // namespace

QIcon Program_Icon(const QString& name)
{
    // The .svg is preferred when both files exist.
    for (const char* ext : {".svg", ".png"}) {
        const QString path = paths::resourcesDir() + QStringLiteral("/icons/") + name + QLatin1String(ext);
        if (QFileInfo::exists(path))
            return QIcon(path);
    }
    return QIcon();
}

void Apply_Form_Texts(QWidget* form, const std::vector<FormText>& texts)
{
    if (!form)
        return;
    for (const FormText& t : texts) {
        // A row without a text leaves the control as it is.
        if (!t.text)
            continue;
        // The caption belongs to the window itself, so it is set before a control is looked up;
        // the empty case in the switch below is therefore not reached.
        if (t.target == TextTarget::WindowCaption) {
            form->setWindowTitle(*t.text);
            continue;
        }
        QObject* o = findControl(form, t.control);
        if (!o)
            continue;
        switch (t.target) {
        case TextTarget::Caption: setCaption(o, *t.text); break;
        case TextTarget::Text: setText(o, *t.text); break;
        case TextTarget::ToolTip: setToolTip(o, *t.text); break;
        case TextTarget::ListClear:
            if (auto* combo = qobject_cast<QComboBox*>(o))
                combo->clear();
            else if (auto* list = qobject_cast<QListWidget*>(o))
                list->clear();
            break;
        case TextTarget::ListEntry:
            if (auto* combo = qobject_cast<QComboBox*>(o))
                combo->addItem(*t.text);
            else if (auto* list = qobject_cast<QListWidget*>(o))
                list->addItem(*t.text);
            break;
        case TextTarget::TabCaption:
            // Tabs count from 0; an index outside the tabs present is skipped.
            if (auto* tabs = qobject_cast<QTabWidget*>(o); tabs && t.index >= 0 && t.index < tabs->count())
                tabs->setTabText(t.index, *t.text);
            break;
        case TextTarget::Picture: {
            const QIcon icon = Program_Icon(*t.text);
            // A missing picture keeps the one the control already shows.
            if (icon.isNull())
                break;
            if (auto* label = qobject_cast<QLabel*>(o))
                label->setPixmap(icon.pixmap(32, 32));
            else if (auto* button = qobject_cast<QAbstractButton*>(o))
                button->setIcon(icon);
            break;
        }
        case TextTarget::Placeholder:
            if (auto* edit = qobject_cast<QLineEdit*>(o))
                edit->setPlaceholderText(*t.text);
            break;
        case TextTarget::Property:
            // With index 2 the text is stored as "text2"; setProperty creates the property when
            // the object does not have it yet.
            o->setProperty(QStringLiteral("text%1").arg(t.index).toLatin1().constData(), *t.text);
            break;
        case TextTarget::WindowCaption: break;
        }
    }
}

void Load_Form_Strings(const QString& formName)
{
    const std::vector<FormText> table = Form_Text_Table(formName);
    if (table.empty())
        return;
    Apply_Form_Texts(Find_Loaded_Form(formName), table);
}

} // namespace kalvix
