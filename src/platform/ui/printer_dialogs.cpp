#include "platform/ui/printer_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace kalvix {

namespace {

class CancelAll final : public PrinterDialogService {
public:
    bool setupPrinter(QPrinter&, const PrinterSetupRequest&) override { return false; }
};

CancelAll g_default;
PrinterDialogService* g_service = nullptr;

} // namespace

PrinterDialogService& printerDialogs() { return g_service ? *g_service : g_default; }

void setPrinterDialogService(PrinterDialogService* service) { g_service = service; }

bool WindowPrinterDialogs::setupPrinter(QPrinter& printer, const PrinterSetupRequest& request)
{
    printer.setCopyCount(1);
    printer.setFromTo(1, 1);
    printer.setPrintRange(QPrinter::AllPages);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(request.title);
    // One page, one copy: only the printer and its paper are left to choose. Printing to a
    // file stays: on a desktop without a print server it is the only printer there is.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The dialog only sets the printer up: its button must not promise a print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QDialogButtonBox(QDialogButtonBox::Ok).button(QDialogButtonBox::Ok)->text());
    return dialog.exec() == QDialog::Accepted;
}

bool printerHasOutput(const QPrinter& printer)
{
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

void setPrintDocumentName(QPrinter& printer, const QString& title)
{
    QString name = title;
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    printer.setDocName(name);
}

void installWindowPrinterDialogs()
{
    static WindowPrinterDialogs dialogs;
    setPrinterDialogService(&dialogs);
}

} // namespace kalvix
