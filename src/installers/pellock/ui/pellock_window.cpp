/*
 * Shows the status text in a small white window of fixed size, filled by one label whose text each
 * showStatus call replaces.
 */
#include "installers/pellock/ui/pellock_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kalvix::pellock {

PellockWindow::PellockWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Pellock"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 0, 0);
    layout->addWidget(lblInfo);
    setFixedSize(222, 51);   // 3330 x 765 twips
    move(1, 1);
}

void PellockWindow::showStatus(const QString& text)
{
    lblInfo->setText(text);
    // setText only schedules a paint, and the event loop cannot deliver it while Run_Pellock
    // sleeps.
    repaint();
}

QString PellockWindow::status() const { return lblInfo->text(); }

} // namespace kalvix::pellock
