#include "platform/ui/window_file_dialogs.h"

#include "platform/date_forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace kalvix {

namespace {

// The file list's sizes and dates in the program's language and form (the default locale), as
// every other number and date the program shows; the toolkit's own list writes them in the
// desktop's.
class InterfaceForms final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(index);
            // A folder's size stays as the list writes it (blank).
            if (index.column() == kSizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            if (index.column() == kDateColumn) {
                const QDateTime modified = files->lastModified(source);
                if (modified.isValid())
                    return shortDateTimeText(modified);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The side panel as wide as its longest place name in the interface language ("Ordinateur"),
// unless the user made it wider.
void fitSidePanel(QFileDialog& dialog)
{
    auto* panel = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!panel || !splitter || splitter->count() < 2 || splitter->widget(0) != panel)
        return;
    const int wanted = panel->sizeHintForColumn(0) + 2 * panel->frameWidth()
        + panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel);
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[0] >= wanted)
        return;
    const int total = sizes[0] + sizes[1];
    sizes[0] = std::min(wanted, total / 2);
    sizes[1] = total - sizes[0];
    splitter->setSizes(sizes);
}

// The size, type and date columns of the detail view as wide as their texts once the folder
// is listed, so that none is cut ("702 Bytes", a date in a longer form); each stays the user's
// to widen or narrow.
void fitDetailColumns(QFileDialog& dialog)
{
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!files || !view)
        return;
    const auto fit = [view] {
        for (int column = 1; column < view->header()->count(); ++column)
            view->resizeColumnToContents(column);
        // The dialog grows, as far as the screen allows, to show the columns side by side.
        QWidget* dialog = view->window();
        const int missing = view->header()->length() - view->viewport()->width();
        if (missing <= 0 || !dialog)
            return;
        const QScreen* screen = dialog->screen();
        const int room = screen ? screen->availableGeometry().width() : dialog->width() + missing;
        dialog->resize(std::min(dialog->width() + missing, room), dialog->height());
    };
    // Queued: the rows of the folder are in the view by then.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, fit, Qt::QueuedConnection);
}

} // namespace

std::optional<QString> WindowFileDialogs::saveFileName(const SaveFileRequest& request)
{
    const QString selected = request.selectedFilter.isEmpty() ? request.filters.value(0) : request.selectedFilter;
    // The toolkit's own dialog, which speaks the interface language as the rest of the program
    // does; a desktop's would speak the desktop's.
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    dialog.selectNameFilter(selected);
    dialog.selectFile(request.startName);
    dialog.setProxyModel(new InterfaceForms(&dialog));
    fitDetailColumns(dialog);
    // Once the dialog stands at its size, with the side panel filled.
    QTimer::singleShot(0, &dialog, [&dialog] { fitSidePanel(dialog); });
    // A name typed without an extension gets the chosen type's, before the dialog asks whether
    // an existing file of that name may be replaced.
    dialog.setDefaultSuffix(filterSuffix(selected));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(filterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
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
