// Which box's check runs as the focus leaves it, and whether the click that took the focus counts.

#include "serial/ui/issue_tag_window.h"

#include "platform/prompt.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/ui/owner_manifest_window.h"
#include "shell/command_states.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kalvix::serial {

using namespace issuedialog;

// Picks the check by comparing widget pointers and returns whether the box's content was accepted.
// A widget without a check counts as accepted. The callers hold m_inValidation up around the call.
bool IssueTagWindow::runValidation(QObject* box)
{
    if (box == txtHigh_Alarm_Point)
        return txtHigh_Alarm_Point_Validate();
    if (box == txtLow_Alarm_Point)
        return txtLow_Alarm_Point_Validate();
    if (box == cmbHigh_Alarm_Period)
        return cmbHigh_Alarm_Period_Validate();
    if (box == cmbLow_Alarm_Period)
        return cmbLow_Alarm_Period_Validate();
    if (box == txtHigh_Hum_Alarm_Point)
        return txtHigh_Hum_Alarm_Point_Validate();
    if (box == txtLow_Hum_Alarm_Point)
        return txtLow_Hum_Alarm_Point_Validate();
    for (QLineEdit* e : {txtElectrical_Low, txtElectrical_High, txtEngineering_Low, txtEngineering_High}) {
        if (box == e) {
            // The result is always true here, so leaving a scaling box never counts as a refusal,
            // whatever engineeringValidate finds.
            engineeringValidate(e);
            return true;
        }
    }
    for (QLineEdit* e : {txtNewTemperatureGain, txtNewTemperatureOffset, txtNewRHGain, txtNewRHOffset}) {
        if (box == e)
            return newCalibrationValidate(e);
    }
    return true;
}

// Tells whether a loss of focus means that the user has moved on to another field of this dialog.
// Closing, a check already running and a hidden dialog all rule that out.
bool IssueTagWindow::checksOnLeaving(const QFocusEvent& event) const
{
    if (m_leaving || m_closed || m_inValidation || !isVisible())
        return false;
    const Qt::FocusReason reason = event.reason();
    // Switching windows or opening a popup, such as a combo's list, takes the focus away without
    // the user having finished with the box.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // The focus has already gone where the user sent it.
    QWidget* next = QApplication::focusWidget();
    // No focus widget means the focus has left the application, and isAncestorOf() is false for
    // widgets of another window, such as a message box.
    if (!next || !isAncestorOf(next))
        return false;
    // The form can be left through an exit button even while a box holds a value its check would
    // refuse.
    for (QPushButton* b : cmdExit_Form)
        if (next == b)
            return false;
    return true;
}

// Checks the box that holds this dialog's focus without waiting for it to lose it. Returns true
// when there is no such box or when a check is already running.
bool IssueTagWindow::validateFocusedBox()
{
    QWidget* f = focusWidget();
    if (!f || m_inValidation)
        return true;
    // A check may show a message, which moves the focus; the flag keeps that focus change from
    // starting a second check.
    m_inValidation = true;
    const bool ok = runValidation(f);
    m_inValidation = false;
    return ok;
}

// Handles mouse, focus and key events of the watched widgets. Returning true swallows the event;
// what falls through to the end still reaches the widget.
bool IssueTagWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        // The two labels and the picture act as buttons, so their press is used up here.
        if (watched == lblCustomer_Serial) {
            lblCustomer_Serial_Click();
            return true;
        }
        if (watched == lblLog_Size) {
            lblLog_Size_Click();
            return true;
        }
        if (watched == picStart_Time) {
            picStart_Time_Click();
            return true;
        }
        if (watched == txtHigh_Alarm_Point || watched == txtLow_Alarm_Point) {
            Enable_Issue_Buttons(false);
            // The press itself places the cursor and would undo a selection made now, so selecting
            // waits until the event has been handled.
            QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
        }
        for (QLineEdit* e : {txtUserCalRef_High, txtUserCalRef_Low, txtUserCalDevice_High, txtUserCalDevice_Low}) {
            if (watched == e) {
                // A gain and offset worked out from the old figures must not be applied once one
                // of these boxes is being edited, so both results are blanked and Apply is turned
                // off.
                cmdApplyCal->setEnabled(false);
                txtUserCalCalc_Gain->setText(QStringLiteral("?"));
                txtUserCalCalc_Offset->setText(QStringLiteral("?"));
            }
        }
        for (QLineEdit* e : txtManifest_Text) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
        for (QLineEdit* e : txtQM461_Manifest) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    } else if (type == QEvent::FocusIn) {
        for (QLineEdit* e : {txtElectrical_Low, txtElectrical_High, txtEngineering_Low, txtEngineering_High, txtEng_Units,
                             txtEng_Descriptor}) {
            if (watched == e) {
                Enable_Issue_Buttons(false);
                // Focus gained by a click arrives before the press does, so the selection is
                // delayed here as well.
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
            }
        }
        for (QLineEdit* e : {txtUserCalRef_High, txtUserCalRef_Low, txtUserCalDevice_High, txtUserCalDevice_Low}) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    } else if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int t = currentLoggerType();
        const bool electrical = watched == txtElectrical_Low || watched == txtElectrical_High;
        const bool engineering = watched == txtEngineering_Low || watched == txtEngineering_High;
        // Shortcuts (select all, copy, paste) are the box's own, whatever text the platform
        // gives their key.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Only printable characters are filtered. Backspace gives a control character and the
        // arrow keys give no text, so both reach the box untouched.
        if ((electrical || engineering) && !shortcut && !key->text().isEmpty() && key->text().front().isPrint()) {
            // Set before the filter decides, so a key that is then refused also marks an edit as
            // pending.
            m_engEditPending = true;
            const FormRange range = electrical ? electricalRange(t) : engineeringRange();
            // A result of 0 refuses the character, and swallowing the event keeps it out of the
            // box.
            if (Numeric_Key_Filter(key->text().front().unicode(), static_cast<QLineEdit*>(watched), range.minimum,
                                   range.maximum, true)
                == 0)
                return true;
        }
    } else if (type == QEvent::FocusOut) {
        for (QLineEdit* e : txtManifest_Text) {
            if (watched == e && !m_inValidation) {
                // Manifest boxes skip the checks below. Their handler runs once the focus change
                // is complete, and false lets the box process the event itself.
                QTimer::singleShot(0, this, &IssueTagWindow::manifestLostFocus);
                return false;
            }
        }
        if (checksOnLeaving(*static_cast<QFocusEvent*>(event))) {
            // The focus stays where the user sent it: the refusal's message says which box
            // holds what and why, and Issue checks every box again.
            QWidget* next = QApplication::focusWidget();
            m_inValidation = true;
            const bool ok = runValidation(watched);
            m_inValidation = false;
            const bool toIssue = cmdIssue_Tag.contains(qobject_cast<QPushButton*>(next));
            // A box is remembered as refused only when the focus was on its way to an Issue
            // button. Leaving the same box later, with an accepted value or towards another field,
            // clears the mark; a mark on a different box stays.
            if (!ok && toIssue)
                m_refused = qobject_cast<QWidget*>(watched);
            else if (m_refused == watched)
                m_refused = nullptr;
            // The check turned the Issue buttons off, and the click on its way to one of them
            // would find it off and be lost: the captions are brought up to date now, as the
            // next tick would, and the buttons come back for it.
            if (ok && toIssue)
                tick();
        }
    }
    // A refused box gets its focus-out event too, so the check never holds the focus back.
    return QDialog::eventFilter(watched, event);
}

} // namespace kalvix::serial
