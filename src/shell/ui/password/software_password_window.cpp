/*
 * Builds the modal password box and turns its key, focus and button events into calls on the
 * SoftwarePasswordScreen it owns, which decides what they mean. Both edit boxes pass their events
 * through eventFilter, which switches Next on or off and has an entry checked when the user leaves
 * it. Next hands both texts to the screen object; the window closes on its Close outcome and
 * otherwise clears the entry for another try. m_checkingBox is shared by the filter and
 * nextClicked, so that focus moves made by the code are not taken for the user leaving a box.
 */
#include "shell/ui/password/software_password_window.h"

#include "shell/options/resource_text.h"
#include "shell/security/password_guard.h"
#include "shell/security/software_password.h"
#include "shell/ui/form_utils.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvix {

using options::Resource_Text;

frmSoftware_Password::frmSoftware_Password(int screenType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_screen(std::make_unique<SoftwarePasswordScreen>(screenType))
{
    setObjectName(QStringLiteral("frmSoftware_Password"));
    setModal(true);
    setWindowTitle(Resource_Text(1558));

    auto* layout = new QVBoxLayout(this);
    auto* promptFrame = new QGroupBox(this);
    auto* promptLayout = new QVBoxLayout(promptFrame);
    lblPrompt0 = new QLabel(promptFrame);
    lblPrompt0->setObjectName(QStringLiteral("lblPrompt_0"));
    lblPrompt0->setWordWrap(true);
    lblPrompt1 = new QLabel(promptFrame);
    lblPrompt1->setObjectName(QStringLiteral("lblPrompt_1"));
    promptLayout->addWidget(lblPrompt0);
    promptLayout->addWidget(lblPrompt1);
    layout->addWidget(promptFrame);

    // Each call adds its frame at the end of the layout, so the order of the two calls puts the
    // new-password box above the other. The frame goes out through a pointer because the
    // constructor later disables the whole new-password frame.
    auto makeBox = [this, layout](const QString& frameName, const QString& boxName, int captionId, QGroupBox** frame) {
        *frame = new QGroupBox(Resource_Text(captionId), this);
        (*frame)->setObjectName(frameName);
        auto* box = new QLineEdit(*frame);
        box->setObjectName(boxName);
        box->setEchoMode(QLineEdit::Password);
        Set_Field_Limit(box, kPasswordMaxLength);
        box->installEventFilter(this);
        auto* frameLayout = new QVBoxLayout(*frame);
        frameLayout->addWidget(box);
        layout->addWidget(*frame);
        return box;
    };
    txtNew_Password = makeBox(QStringLiteral("fraNew_Password"), QStringLiteral("txtNew_Password"), 1541, &m_newFrame);
    txtPassword = makeBox(QStringLiteral("fraPassword"), QStringLiteral("txtPassword"), 1540, &m_passwordFrame);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdNExt = new QPushButton(Resource_Text(517), this);
    cmdNExt->setObjectName(QStringLiteral("cmdNExt"));
    cmdNExt->setDefault(true);
    cmdCancel = new QPushButton(Resource_Text(162), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdNExt);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdNExt, &QPushButton::clicked, this, &frmSoftware_Password::nextClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSoftware_Password::cancelClicked);

    if (Screen_Type() == SoftwarePasswordScreen::NewPassword) {
        lblPrompt0->setText(Resource_Text(125));
        txtNew_Password->setEnabled(true);
        cmdCancel->setEnabled(false);   // a new password cannot be declined
        // Off at the start in both modes, as the boxes are empty; the key handling in eventFilter
        // is what turns it on.
        cmdNExt->setEnabled(false);
        txtNew_Password->setFocus();
    } else {
        lblPrompt0->setText(Resource_Text(171));
        lblPrompt1->setText(Resource_Text(172));
        txtNew_Password->setEnabled(false);
        m_newFrame->setEnabled(false);
        cmdCancel->setEnabled(true);
        cmdNExt->setEnabled(false);
        txtPassword->setFocus();
    }
    // Its height fixed too, at what its contents need at that width: a resizable box gets a
    // resize handle, which draws a stray line along its bottom.
    QLayout* box = QWidget::layout();
    // Has to come after the prompt texts are set: lblPrompt_0 wraps, so the height needed at 360
    // pixels depends on its text.
    setFixedSize(360, box && box->hasHeightForWidth() ? box->totalHeightForWidth(360) : sizeHint().height());
}

frmSoftware_Password::~frmSoftware_Password() = default;

bool frmSoftware_Password::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != txtNew_Password && watched != txtPassword)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys and bare modifiers carry no text and leave Next as it is. Backspace is let in
        // by its key code, whatever text comes with it.
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace) {
            // The rule looks at the boxes as they are before the key takes effect.
            const bool enabled = SoftwarePasswordScreen::Next_Enabled_On_Key(
                Screen_Type(), int(txtNew_Password->text().trimmed().size()),
                int(txtPassword->text().trimmed().size()), key->key() == Qt::Key_Backspace);
            // When a password is being entered, only keys typed in txtPassword may change Next;
            // when one is being set, both boxes count.
            if (Screen_Type() == SoftwarePasswordScreen::NewPassword || watched == txtPassword)
                cmdNExt->setEnabled(enabled);
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto* box = static_cast<QLineEdit*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The warning box itself takes the focus from the window: that is no leaving.
        const bool userLeft = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // In enter mode txtPassword is not checked on leaving; its text reaches the screen object
        // only through Next.
        const bool checked = box == txtNew_Password
            || (box == txtPassword && Screen_Type() == SoftwarePasswordScreen::NewPassword);
        // The visibility test leaves out the focus loss that comes from the window itself closing.
        if (checked && userLeft && !m_checkingBox && isVisible()) {
            // Raised before leaveBox, because a warning shown there moves the focus and brings the
            // filter back in here while the first check is still running.
            m_checkingBox = true;
            if (m_screen->leaveBox(box->text())) {
                m_checkingBox = false;
            } else {
                cmdNExt->setEnabled(false);
                // Focus is returned from the event loop, once the focus change now under way has
                // finished. The flag stays up until then, so the box that just received the focus
                // is not checked when it loses it again. With the box as context, the call is
                // dropped if the box is destroyed first.
                QTimer::singleShot(0, box, [this, box] {
                    box->setFocus();
                    m_checkingBox = false;
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSoftware_Password::nextClicked()
{
    const SoftwarePasswordScreen::NextOutcome outcome = m_screen->next(txtNew_Password->text(), txtPassword->text());
    if (outcome == SoftwarePasswordScreen::NextOutcome::Close) {
        accept();
        return;
    }
    txtPassword->clear();
    if (Screen_Type() == SoftwarePasswordScreen::NewPassword) {
        // Both entries are typed again from the first one, which is where focus goes.
        txtNew_Password->clear();
        // When Enter is pressed in txtPassword the focus is still there, and moving it sends that
        // box a FocusOut just after it was cleared. The flag keeps the empty text from being
        // checked.
        m_checkingBox = true;
        txtNew_Password->setFocus();
        m_checkingBox = false;
    } else {
        txtPassword->setFocus();
    }
    // clear() sends no key event, so the filter would leave Next on over empty boxes.
    cmdNExt->setEnabled(false);
}

void frmSoftware_Password::cancelClicked()
{
    m_screen->cancel();
    // The base class is named on purpose: this class's own reject() calls cancelClicked, and the
    // two would call each other without end.
    QDialog::reject();
}

void frmSoftware_Password::reject()
{
    // Escape counts as Cancel only where Cancel is offered.
    if (cmdCancel->isEnabled())
        cancelClicked();
}

void Install_Software_Password_Window()
{
    // exec() returns only when the window is closed, so the window can live on the stack and the
    // caller waits for the user's answer.
    setPasswordWindowHandler([](int screenType) {
        frmSoftware_Password window(screenType, QApplication::activeWindow());
        window.exec();
    });
}

} // namespace kalvix
