#pragma once

#include "reportgraph/report_page.h"

#include <QDialog>
#include <QPicture>

class QLabel;
class QPrinter;
class QPushButton;
class QToolButton;

// frmPrint_Preview: the report graph's printed page as it will come out of the printer (90 %
// of the paper, centred), with the printer's name and paper, the printer set-up (portrait
// only), the export of the page file and the print itself. The page logic lives in
// output/graph_print_page.h; the window only shows it and passes the user's choices on.
namespace kalvix::output {

class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    // `page` is the page record; `pageFile` the page file the export copies.
    PrintPreviewWindow(QPrinter& printer, QPicture page, QString pageFile, QWidget* parent = nullptr);

    QToolButton* printButton() const { return m_print; }
    QPushButton* setupButton() const { return m_setup; }
    QPushButton* exportButton() const { return m_export; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* printerNameLabel() const { return m_printerName; }
    QLabel* paperSizeLabel() const { return m_paperSize; }
    QWidget* preview() const { return m_preview; }
    const QPicture& page() const { return m_page; }

    // Show_Printer_Info: the printer's name and paper, and the preview fitted to the paper.
    void showPrinterInfo();
    void setupPrinter();
    void exportPage();
    void print();

protected:
    void changeEvent(QEvent* event) override;

private:
    QPrinter& m_printer;
    QPicture m_page;
    QString m_pageFile;
    QToolButton* m_print = nullptr;
    QPushButton* m_setup = nullptr;
    QPushButton* m_export = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_printerName = nullptr;
    QLabel* m_paperSize = nullptr;
    QWidget* m_preview = nullptr;
};

// The printer the graph prints go to, kept for the whole session so that a set-up holds for
// the next print.
QPrinter& graphPrinter();

// Print_Report_Graph: records the page of the report graph described by `in`, keeps it as the
// page file, closes an older preview and shows the preview modally over `owner`. Without a
// page file it says so instead.
void Print_Report_Graph(const reportgraph::PageInputs& in, QWidget* owner);

} // namespace kalvix::output
