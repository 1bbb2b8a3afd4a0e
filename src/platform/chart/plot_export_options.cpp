#include "platform/chart/plot_export_options.h"

namespace kalvix::chart {

namespace {
ExportDialogService& service()
{
    static ExportDialogService s;
    return s;
}
} // namespace

const ExportDialogService& exportDialog()
{
    static const ExportDialogService cancel = [](ExportDialogKind, const ExportChoice&) { return std::nullopt; };
    return service() ? service() : cancel;
}

void setExportDialog(ExportDialogService s) { service() = std::move(s); }

} // namespace kalvix::chart
