/*
 * Shows a modal busy dialog and a wait cursor while a logger file is waited for or checked.
 * installDataFileSaveNotices hands three callbacks to the data file code: begin and beginCheck
 * both go through showNotice with their own words, and end takes the dialog down. They share the
 * one dialog held by notice(), whose presence also tells whether the wait cursor is set.
 */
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

// A busy bar with the words: what it waits for cannot be foretold.
void showNotice(QWidget* parent, const QString& text)
{
    // Read before the delete, which empties the guarded pointer. When a check follows a wait, the
    // cursor set first stays, so the single restore in end still matches it.
    const bool cursorSet = !notice().isNull();
    delete notice().data();
    auto* dialog = new QProgressDialog(parent);
    dialog->setObjectName(QStringLiteral("frmSaveWait"));
    dialog->setWindowTitle(QStringLiteral("Kalvix4"));
    dialog->setLabelText(text);
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 0);
    dialog->setMinimumDuration(0);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    notice() = dialog;
    if (!cursorSet)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

} // namespace

void installDataFileSaveNotices(QWidget* mainWindow)
{
    installJournalHandling();
    const QPointer<QWidget> parent(mainWindow);
    DataFileWaitView view;
    view.begin = [parent](const QString&) {
        showNotice(parent.data(), Language_Text_Or("DATA_FILE", "WAITING", "Waiting for another save of this logger file to finish..."));
    };
    view.beginCheck = [parent](const QString&) {
        showNotice(parent.data(), Language_Text_Or("DATA_FILE", "CHECKING_AFTER_UNDO",
                                "A save cut short was undone. Checking the logger file, please wait..."));
    };
    view.end = [] {
        if (!notice())
            return;
        delete notice().data();
        QApplication::restoreOverrideCursor();
    };
    setDataFileWaitView(std::move(view));
}

} // namespace kalvix
