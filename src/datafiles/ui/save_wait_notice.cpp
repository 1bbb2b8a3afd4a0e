#include "datafiles/ui/save_wait_notice.h"

#include "datafiles/safe_update.h"
#include "shell/language_text.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

namespace kalvix {

namespace {

QPointer<QProgressDialog>& notice()
{
    static QPointer<QProgressDialog> dialog;
    return dialog;
}

} // namespace

void installDataFileSaveNotices(QWidget* mainWindow)
{
    installJournalHandling();
    const QPointer<QWidget> parent(mainWindow);
    DataFileWaitView view;
    view.begin = [parent](const QString&) {
        delete notice().data();
        auto* dialog = new QProgressDialog(parent.data());
        dialog->setObjectName(QStringLiteral("frmSaveWait"));
        dialog->setWindowTitle(QStringLiteral("Kalvix4"));
        dialog->setLabelText(Language_Text_Or("DATA_FILE", "WAITING", "Waiting for another save of this logger file to finish..."));
        dialog->setCancelButton(nullptr);
        dialog->setRange(0, 0);   // a busy bar: the other save's end cannot be foretold
        dialog->setMinimumDuration(0);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        notice() = dialog;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    view.end = [] {
        delete notice().data();
        QApplication::restoreOverrideCursor();
    };
    setDataFileWaitView(std::move(view));
}

} // namespace kalvix
