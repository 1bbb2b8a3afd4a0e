#pragma once

#include <QString>

class QPrinter;

// The printer set-up of the program goes through one service, like the prompts and the save
// dialogs: the running program shows the desktop's print dialog, tests answer from a script.
namespace kalvix {

struct PrinterSetupRequest {
    QString title;
};

class PrinterDialogService {
public:
    virtual ~PrinterDialogService() = default;
    // Lets the user choose the printer, its paper and orientation for `printer`; false when
    // the dialog was cancelled (the printer is then as it was).
    virtual bool setupPrinter(QPrinter& printer, const PrinterSetupRequest& request) = 0;
};

PrinterDialogService& printerDialogs();
// Installs the service; nullptr restores the default, which cancels every dialog.
void setPrinterDialogService(PrinterDialogService* service);

// The desktop's print dialog (QPrintDialog) for one page, one copy, owned by the active window.
class WindowPrinterDialogs final : public PrinterDialogService {
public:
    bool setupPrinter(QPrinter& printer, const PrinterSetupRequest& request) override;
};

// Whether a print job on `printer` has somewhere to go: a printer, or a file to write. A print
// to a PDF file without a file name is none: the toolkit takes such a job as started before it
// refuses it, and keeps the printer busy ever after, so that no later set-up could give it a
// file or another printer. A job is begun only on a printer that passes this.
bool printerHasOutput(const QPrinter& printer);

// Installs one WindowPrinterDialogs for the whole program (main() calls this once).
void installWindowPrinterDialogs();

// Names the print job after a window or dialog title. The desktop's print dialog makes the
// file name of a print to file from it by adding ".pdf", so the dots and blanks that end a
// title ("QM341T Report.") are left out of the name.
void setPrintDocumentName(QPrinter& printer, const QString& title);

} // namespace kalvix
