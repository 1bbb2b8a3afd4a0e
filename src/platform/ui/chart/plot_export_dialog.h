#pragma once

#include "platform/chart/plot_export_options.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QSpinBox;

// The plot's export dialog: a picture format (EMF, BMP, JPG, PNG) or the plotted data as text
// (tab or comma between the values), the destination (file, clipboard, printer) and the
// picture's size in pixels. The text export dialog offers the text only.
namespace kalvix::chart {

class PlotExportDialog : public QDialog {
    Q_OBJECT
public:
    PlotExportDialog(ExportDialogKind kind, const ExportChoice& initial, QWidget* parent = nullptr);

    ExportChoice choice() const;

    // Shows the dialog modal over the active window; nullopt when cancelled.
    static std::optional<ExportChoice> ask(ExportDialogKind kind, const ExportChoice& initial);

private:
    void updateEnabled();

    ExportDialogKind m_kind;
    QButtonGroup* m_format = nullptr;
    QButtonGroup* m_destination = nullptr;
    QButtonGroup* m_separator = nullptr;
    QGroupBox* m_sizeBox = nullptr;
    QGroupBox* m_textBox = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
};

// Makes PlotExportDialog the program's export dialog (main() calls this once).
void installPlotExportDialog();

} // namespace kalvix::chart
