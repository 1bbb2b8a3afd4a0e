/*
 * Prints a widget's picture on one page and puts a failure into words. Print_Window_Image goes on
 * to each step only if the one before succeeded, and a failure at any of them ends in the same log
 * entry and message box, with the reason taken from Print_Failure_Reason.
 */
#include "shell/ui/window_print.h"

#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace kalvix {

QString No_Printer_Text() { return Language_Text_Or("MESSAGES", "NO_PRINTER", "No printer installed"); }

QString Print_Failure_Reason(const QPrinter& printer)
{
    if (!printerHasOutput(printer))
        return No_Printer_Text() + QStringLiteral("\n\n")
               + Language_Text_Or("MESSAGES", "NO_PRINTER_ADVICE",
                                  "Install a printer and make it the desktop's default printer, then print again.");
    // An output file name means the print goes to a file, so the message names that path instead
    // of the printer.
    const QString file = printer.outputFileName();
    const QString name = file.isEmpty() ? printer.printerName() : QDir::toNativeSeparators(file);
    return Language_Text_Or("MESSAGES", "PRINTER_REFUSED",
                            "The page could not be sent to %1. Check that the printer is ready (for a file, that its "
                            "folder can be written to), then print again.")
        .arg(name);
}

bool Print_Window_Image(QWidget& window, QPrinter& printer)
{
    // A job begun where there is nowhere to print would keep the printer busy: not begun.
    bool printed = printerHasOutput(printer);
    if (printed) {
        QPainter p;
        printed = p.begin(&printer);
        if (printed) {
            // Drawn at the printer's resolution, as large as the page allows.
            const QRect page = p.viewport();
            // The smaller ratio keeps the whole window on the page in its proportions. A 400 x 300
            // window on a 4800 x 6600 page gives 12 and 22, so it prints at 4800 x 3600. The lower
            // bound of 1 avoids dividing by zero for a window without size.
            const double scale = std::min(double(page.width()) / std::max(1, window.width()),
                                          double(page.height()) / std::max(1, window.height()));
            p.scale(scale, scale);
            window.render(&p);
            // Drawing alone proves nothing: the job counts as printed only if it also ends well
            // and leaves the printer without an error.
            printed = p.end() && printer.printerState() != QPrinter::Error;
        }
    }
    if (printed)
        return true;
    Write_Log(QStringLiteral("Print of ") + window.objectName() + QStringLiteral(" failed"));
    showProgramMessage(resTextOr(1364, "Error generating print") + QStringLiteral("\n\n") + Print_Failure_Reason(printer),
                       PromptIcon::Exclamation);
    return false;
}

} // namespace kalvix
