/*
 * Pushes a wait cursor on Qt's override stack, so nested objects balance.
 */
#include "shell/busy_pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace kalvix {

BusyPointer::BusyPointer()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

BusyPointer::~BusyPointer()
{
    // An unmatched pop would remove a cursor some other code had set.
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace kalvix
