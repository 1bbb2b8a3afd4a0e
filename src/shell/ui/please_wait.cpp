/*
 * Builds a small borderless window with an icon and one line of text, all in the constructor. The
 * order matters: the text is set first, the width follows from it, and the centring uses the final
 * width.
 */
#include "shell/ui/please_wait.h"

#include "platform/paths.h"
#include "shell/msgbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace kalvix {

frmPleaseWait::frmPleaseWait(QWidget* mainWindow, const QString& text)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmPleaseWait"));
    // Showing it leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // 5325 x 1020 twips.
    setFixedSize(355, 68);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    const QString hourglass = paths::resourcesDir() + QStringLiteral("/icons/HOURGLASS.png");
    // Without the hourglass file the style's reload icon is used, so the label still has a
    // picture.
    const QPixmap picture = QFileInfo::exists(hourglass) ? QPixmap(hourglass)
                                                         : style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32);
    m_image->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_image->setGeometry(12, 12, 32, 32); // 180 twips from the top

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(18);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_label->setText(text.isEmpty() ? Please_Wait_Text() : text);
    // The design size, widened when the language's text needs more room.
    const int labelWidth = m_label->sizeHint().width();
    // The label starts at 56 and 16 pixels stay free at its right. A text 320 wide needs 392, so
    // the window grows from 355; one 200 wide needs 272 and changes nothing.
    if (56 + labelWidth + 16 > width())
        setFixedWidth(56 + labelWidth + 16);
    m_label->setGeometry(56, 0, width() - 60, height());

    // Centred on the main window (or the screen when there is none), in screen coordinates.
    QRect area;
    if (mainWindow)
        area = QRect(mainWindow->mapToGlobal(QPoint(0, 0)), mainWindow->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // An area 1000 wide starting at 100 puts a 355 wide window at 100 + 500 - 177 = 423.
    if (area.isValid())
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
}

QString frmPleaseWait::text() const { return m_label->text(); }

} // namespace kalvix
