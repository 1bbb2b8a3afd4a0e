/*
 * Shows how far a folder scan has come and lets the user stop it. Scan_With_Progress opens the
 * window, calls Scan_Logger_Files with the callbacks from observer(), and closes the window when
 * the scan returns. The file counter callback also runs pending events, which lets a click on
 * Cancel through; the click sets m_cancelled, and the scan learns of it by asking cancelRequested.
 */
#include "datafiles/ui/scan_progress_window.h"

#include "shell/ui/form_utils.h"

#include "shell/strings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvix::records {

ScanProgressWindow::ScanProgressWindow(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmScan_Files"));
    QString caption = Language_Text(QStringLiteral("SEARCHING_FOR_FILES"), QStringLiteral("lblSearching"));
    setWindowTitle(caption.isEmpty() || caption == QLatin1String("?") ? QStringLiteral("Searching for files") : caption);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFile_Count"));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("lblFile_Name"));
    m_name->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_cancel = new QPushButton(resText(520).isEmpty() ? QStringLiteral("Cancel") : resText(520), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_bar, 1);
    bottom->addWidget(m_cancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_count);
    all->addWidget(m_name);
    all->addLayout(bottom);
    setMinimumWidth(400);
    Keep_Contents_Size(this);
    connect(m_cancel, &QPushButton::clicked, this, &ScanProgressWindow::requestCancel);
}

void ScanProgressWindow::showFile(int index, int count)
{
    m_count->setText(QStringLiteral(" ") + QString::number(index + 1) + QStringLiteral(" of ") + QString::number(count)
                     + resText(854));
    // The maximum is at least 1, because a range of 0 to 0 would turn the bar into a busy
    // indicator. The label counts from 1 and the bar from 0: index 2 of 5 reads as 3 of 5 with the
    // bar at 2.
    m_bar->setRange(0, qMax(count, 1));
    m_bar->setValue(index);
}

ScanObserver ScanProgressWindow::observer()
{
    // The callbacks hold a guarded pointer, since the user can close the window during the scan
    // and WA_DeleteOnClose then destroys it.
    QPointer<ScanProgressWindow> self(this);
    ScanObserver o;
    o.fileCounter = [self](int index, int count) {
        if (self)
            self->showFile(index, count);
        QCoreApplication::processEvents();
    };
    o.fileName = [self](const QString& folder, const QString& name) {
        if (self)
            self->m_name->setText(QStringLiteral(" ") + folder + name);
    };
    // A window closed by the user counts as Cancel.
    o.cancelRequested = [self] { return !self || self->m_cancelled; };
    return o;
}

ScanResult Scan_With_Progress(QWidget* parent, const QString& folder, double firstDay, double lastDay)
{
    QPointer<ScanProgressWindow> window = new ScanProgressWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    Centre_Over_Main_Window(window, parent);
    window->show();
    QCoreApplication::processEvents();
    const ScanResult result = Scan_Logger_Files(folder, firstDay, lastDay, window->observer());
    // Null by now if the user's own close has already destroyed the window.
    if (window)
        window->close();
    return result;
}

} // namespace kalvix::records
