#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The save dialogs of the program go through one service, like the prompts: the running
// program shows the desktop's file dialog, tests answer from a script. A name a user chose is
// only ever used as a path (never passed through a shell).
namespace kalvix {

struct SaveFileRequest {
    QString title;
    QString startName;        // full name the dialog starts with
    QStringList filters;      // "Comma Separated Values (*.csv)", ... ; the first is selected
    QString selectedFilter;   // one of filters, or empty for the first
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen full name (the user has agreed to replace an existing file), or nullopt
    // when the dialog was cancelled.
    virtual std::optional<QString> saveFileName(const SaveFileRequest& request) = 0;
};

// The extension a file type's entry gives a name typed without one: that of its first pattern
// ("csv" for "Comma Separated Values (*.csv)"), empty for an entry of any file ("*", "*.*").
QString filterSuffix(const QString& filter);

FileDialogService& fileDialogs();
// Installs the service; nullptr restores the default, which cancels every dialog.
void setFileDialogService(FileDialogService* service);

} // namespace kalvix
