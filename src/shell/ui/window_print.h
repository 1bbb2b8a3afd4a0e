#pragma once

#include <QString>

class QPrinter;
class QWidget;

// The words of a print that cannot happen, the same in every print command of the program, and
// the print of a window's image that the information windows offer.
namespace kalvix {

// "No printer installed", in the interface language.
QString No_Printer_Text();

// Why a print on `printer` did not happen and what the user can do, in the interface language:
// no printer at all (where the toolkit stands in a PDF file without a name for one), else the
// printer or file that did not take the page.
QString Print_Failure_Reason(const QPrinter& printer);

// Prints an image of `window` on `printer`, scaled to its page. A print that cannot happen
// says why in a box. True when the page went out.
bool Print_Window_Image(QWidget& window, QPrinter& printer);

} // namespace kalvix
