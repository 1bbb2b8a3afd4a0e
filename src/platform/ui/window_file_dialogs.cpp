#include "platform/ui/window_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace kalvix {

std::optional<QString> WindowFileDialogs::saveFileName(const SaveFileRequest& request)
{
    QString selected = request.selectedFilter.isEmpty() ? request.filters.value(0) : request.selectedFilter;
    const QString name = QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.startName,
                                                      request.filters.join(QStringLiteral(";;")), &selected);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void installWindowFileDialogs()
{
    static WindowFileDialogs dialogs;
    setFileDialogService(&dialogs);
}

} // namespace kalvix
