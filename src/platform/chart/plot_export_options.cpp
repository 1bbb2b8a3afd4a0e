/*
 * Holds two program-wide hooks, the service that asks the user for export choices and the source
 * of the dialog's words, each with a fallback while unset.
 */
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
    // Calling an empty std::function throws, so callers get this one instead and see a cancelled
    // dialog.
    static const ExportDialogService cancel = [](ExportDialogKind, const ExportChoice&) { return std::nullopt; };
    return service() ? service() : cancel;
}

void setExportDialog(ExportDialogService s) { service() = std::move(s); }

namespace {
std::function<ExportDialogWords()>& wordSource()
{
    static std::function<ExportDialogWords()> source;
    return source;
}
} // namespace

ExportDialogWords exportDialogWords() { return wordSource() ? wordSource()() : ExportDialogWords{}; }

void setExportDialogWords(std::function<ExportDialogWords()> source) { wordSource() = std::move(source); }

} // namespace kalvix::chart
