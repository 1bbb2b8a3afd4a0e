#pragma once

#include "graphs/printing/table_page.h"
#include "graphs/printing/table_print.h"

#include <QDialog>

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QPrinter;

// Printing a reading table on the printer the user picks: the question before a long print,
// the print dialog (pages 1 to the estimate), the progress window frmTable_Print and the page
// loop. Pages from the dialog's first to its last page are printed.
namespace kalvix::graphs {

struct TablePrintChoice {
    int fromPage = 1;
    int toPage = 1;
};
// Shows the print dialog on the printer; false when cancelled. The choice comes in holding
// pages 1..estimate and goes out holding the user's range.
using TablePrintDialog = std::function<bool(QPrinter& printer, TablePrintChoice& choice, const QString& title)>;
// Replaces the print dialog (tests print to a PDF file); an empty function restores it.
void setTablePrintDialog(TablePrintDialog dialog);
// The print dialog of every table print (or its replacement); false when cancelled.
bool runTablePrintDialog(QPrinter& printer, TablePrintChoice& choice, const QString& title);

// The printer as the page loop's target: the whole sheet is the page. A job that fails is
// taken back where the printer allows, and a half-written file is removed.
class PrinterTablePrintTarget final : public TablePrintTarget {
public:
    explicit PrinterTablePrintTarget(QPrinter& printer);
    ~PrinterTablePrintTarget() override;
    bool ok() const { return m_ok; }
    QPainter& painter() override { return *m_painter; }
    QSizeF paperSize() const override;
    bool newPage() override;
    bool finish() override;
    void abort() override;

private:
    QPrinter& m_printer;
    std::unique_ptr<QPainter> m_painter;
    bool m_ok = false;
};

// frmTable_Print: which page is being printed, for as long as the pages are printed.
class TablePrintProgressWindow final : public QDialog {
public:
    explicit TablePrintProgressWindow(QWidget* owner = nullptr);
    // "Printing Page 2 of 5"
    void showPage(int page, int lastPage);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
};

enum class TablePrintEnd { Printed, Declined, Cancelled, Failed, NothingToPrint };

// Print_Multi_Table for any reading table; tells the user when the print was declined,
// cancelled or failed.
TablePrintEnd printReadingTable(const TablePrintSource& source, const QString& dialogTitle);

} // namespace kalvix::graphs
