#pragma once

#include "platform/file_dialogs.h"

namespace kalvix {

// The save dialog (the toolkit's QFileDialog, in the interface language), owned by the active
// window; a name typed bare gets the chosen type's extension, and it asks before a file is
// replaced.
class WindowFileDialogs final : public FileDialogService {
public:
    std::optional<QString> saveFileName(const SaveFileRequest& request) override;
};

// Installs one WindowFileDialogs for the whole program (main() calls this once).
void installWindowFileDialogs();

} // namespace kalvix
