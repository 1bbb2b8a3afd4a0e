#pragma once

#include "platform/file_dialogs.h"

namespace kalvix {

// The desktop's save dialog (QFileDialog), owned by the active window; it asks before a file
// is replaced.
class WindowFileDialogs final : public FileDialogService {
public:
    std::optional<QString> saveFileName(const SaveFileRequest& request) override;
};

// Installs one WindowFileDialogs for the whole program (main() calls this once).
void installWindowFileDialogs();

} // namespace kalvix
