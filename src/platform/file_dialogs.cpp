#include "platform/file_dialogs.h"

namespace kalvix {

namespace {

class CancelAll final : public FileDialogService {
public:
    std::optional<QString> saveFileName(const SaveFileRequest&) override { return std::nullopt; }
};

CancelAll g_default;
FileDialogService* g_service = nullptr;

} // namespace

FileDialogService& fileDialogs() { return g_service ? *g_service : g_default; }

void setFileDialogService(FileDialogService* service) { g_service = service; }

} // namespace kalvix
