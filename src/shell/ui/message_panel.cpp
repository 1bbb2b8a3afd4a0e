/*
 * Shows a short-lived warning box over the main window's client area. Show_Message_Panel builds a
 * new panel on the stack for each call, fills and centres it through showMessage, waits on the
 * application clock and then hides it, so its caller gets control back when the time is up.
 */
#include "shell/ui/message_panel.h"

#include "platform/clock.h"
#include "shell/msgbox.h"
#include "shell/ui/form_utils.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace kalvix {

frmMessagePanel::frmMessagePanel(QWidget* mainWindow)
    : QFrame(mainWindow)
{
    // A plain child of the main window, drawn over its client area.
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setObjectName(QStringLiteral("frmMessagePanel"));
    setWindowTitle(kApplicationTitle);
    setFixedSize(400, 150);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_image->setGeometry(4, 4, 32, 32);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFrameShape(QFrame::Box);
    m_message->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    m_message->setFont(font);
    // A child that is not hidden explicitly would appear along with its parent when the parent is
    // first shown.
    hide();
}

void frmMessagePanel::showMessage(const QString& errorText)
{
    // right() is the last pixel inside the icon, 4 + 32 - 1 = 35, so the label starts at 40 and
    // measures 350 by 140.
    const int left = m_image->geometry().right() + 1 + 4;
    m_message->setGeometry(left, 4, width() - (left + 10), height() - 6 - 4);
    m_message->setText(Message_Panel_Text(errorText));
    Centre_Child_Form(this, parentWidget());
    show();
    raise();
}

QString frmMessagePanel::messageText() const { return m_message->text(); }

void Show_Message_Panel(QWidget* mainWindow, const QString& errorText, int seconds)
{
    frmMessagePanel panel(mainWindow);
    panel.showMessage(errorText);
    appClock().sleepMs(seconds * 1000);
    panel.hide();
}

} // namespace kalvix
