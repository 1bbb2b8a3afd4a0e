// The report graph's print preview as a user reaches it: a logger read on the simulated serial
// port, then Print Graph of the program main() puts together (File menu, or the toolbar's printer
// and its pop-up); the printer set-up and the save dialog are answered from scripts, the printer
// prints to a PDF file read back through Poppler.
#include "app/report_graph_wiring.h"
#include "app/user_hand.h"
#include "graphs/ui/exports/table_print_window.h"
#include "output/graph_print_page.h"
#include "output/ui/print_preview_window.h"
#include "reportgraph/ui/report_graph_window.h"
#include "shell/command_states.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "support/pdf/pdf_read_back.h"
#include "support/scripted_printer_dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace kalvix {
namespace {

using output::PrintPreviewWindow;

// Prints to a PDF file on A4 in the orientation given.
test::ScriptedPrinterDialogs::Choice pdfPrinter(const QString& path,
                                               QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    return [path, orientation](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
    };
}

class PrintPreview : public test::ReportGraphWiring {
protected:
    PrintPreview() : ReportGraphWiring(QStringLiteral("PRV-30")) {}
    void SetUp() override
    {
        ReportGraphWiring::SetUp();
        // The session's printer as a fresh program has it.
        QPrinter& printer = output::graphPrinter();
        printer.setOutputFileName(QString());
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
    }

    // Print Graph, with `inPreview` run on the preview while it is open. The preview is closed
    // afterwards if it is still open, so a failing check never leaves the test waiting on it.
    void printGraph(test::ProgramByHandlers& p, const std::function<void(PrintPreviewWindow&)>& inPreview)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<PrintPreviewWindow*>(QApplication::activeModalWidget());
            if (!window)
                return;
            seen = true;
            inPreview(*window);
            if (window->isVisible())
                window->close();
        });
        p.trigger("mnuPrint_Graph");
        EXPECT_TRUE(seen) << prompts.messageTexts().join('|').toStdString();
    }

    QString file(const char* name) const { return root.path() + QLatin1Char('/') + QLatin1String(name); }

    test::ScriptedPrinterDialogs printers;
};

TEST_F(PrintPreview, PreviewSetsUpExportsAndPrintsTheReportPage)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    const QString pdf = file("graph.pdf");
    const QString exported = file("exported.emf");
    printers.answer(pdfPrinter(pdf));
    files.answer(exported);

    printGraph(p, [&](PrintPreviewWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Graph Print Preview"));
        EXPECT_FALSE(w.page().isNull());
        EXPECT_TRUE(QFileInfo::exists(output::graphPageFilePath()));

        // Set-up: the file printer on A4 is named, the preview keeps its height and narrows.
        w.setupButton()->click();
        ASSERT_EQ(printers.requests().size(), 1);
        EXPECT_EQ(printers.requests().first().title, QStringLiteral("Graph Report"));
        EXPECT_EQ(w.printerNameLabel()->text(), pdf);
        EXPECT_EQ(w.paperSizeLabel()->text(), QStringLiteral("A4"));
        // The preview is at least the classic 5500-twip box, larger where the screen allows.
        const int square = qRound(5500 * w.logicalDpiX() / 1440.0);
        EXPECT_GE(w.preview()->height(), square);
        EXPECT_NEAR(w.preview()->width(), w.preview()->height() * 8.27 / 11.69, 2);

        // Export: the desktop's graph.emf offered, the page file copied where the user chose.
        w.exportButton()->click();
        ASSERT_EQ(files.requests().size(), 1);
        EXPECT_TRUE(files.requests().first().startName.endsWith(QStringLiteral("/graph.emf")));
        EXPECT_EQ(files.requests().first().title, QStringLiteral("Export print as Windows Enhanced Metafile."));
        EXPECT_EQ(QFileInfo(exported).size(), QFileInfo(output::graphPageFilePath()).size());
        EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("File Exported."));
        EXPECT_TRUE(w.exportButton()->isEnabled());

        w.printButton()->click();
        EXPECT_FALSE(w.isVisible());
    });

    auto read = test::PdfReadBack::open(pdf);
    ASSERT_TRUE(read) << prompts.messageTexts().join('|').toStdString();
    test::keepForViewing(pdf, QStringLiteral("app_print_preview.pdf"));
    EXPECT_EQ(read->pageCount(), 1);
    const QString text = read->text(0);
    for (const char* phrase : {"Standard print, printed on", "Logger Serial No.:", "PRV-30", "Page 1 of 1."})
        EXPECT_TRUE(text.contains(QLatin1String(phrase))) << phrase << " in " << text.toStdString();
    // Said for three seconds, once the page went out; the print commands are live again.
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().last().text.trimmed(), QStringLiteral("Graph Printed"));
    EXPECT_EQ(prompts.messages().last().timeoutSeconds, 3);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmPrint_Preview")));
    EXPECT_TRUE(p.item("mnuPrint_Graph")->isEnabled());
    EXPECT_TRUE(p.enabled(Toolbar_Button_Control(6)));
}

TEST_F(PrintPreview, LandscapeIsRefusedAndAFailedPrintIsNotReportedAsPrinted)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    const QString unwritable = file("no/such/folder/graph.pdf");
    printers.cancelNext();
    printers.answer(pdfPrinter(unwritable, QPageLayout::Landscape));
    files.answer(std::nullopt);

    printGraph(p, [&](PrintPreviewWindow& w) {
        // A cancelled set-up changes nothing and says nothing.
        const qsizetype said = prompts.messages().size();
        const QString printerBefore = w.printerNameLabel()->text();
        w.setupButton()->click();
        EXPECT_EQ(prompts.messages().size(), said);
        EXPECT_EQ(w.printerNameLabel()->text(), printerBefore);

        // Landscape: refused with a warning, the printer and the preview stay portrait.
        w.setupButton()->click();
        EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Landscape not supported by Kalvix4"));
        EXPECT_EQ(output::graphPrinter().pageLayout().orientation(), QPageLayout::Portrait);
        EXPECT_GT(w.preview()->height(), w.preview()->width());

        // A cancelled export says so.
        w.exportButton()->click();
        EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Cancelled by User."));

        // The printer cannot write its file: the failure is told, the preview stays for
        // another try, and no file is left.
        w.printButton()->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.printButton()->isEnabled());
        EXPECT_TRUE(prompts.messageTexts().last().startsWith(QStringLiteral("Error generating print")));
        w.closeButton()->click();
    });
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    for (const QString& text : prompts.messageTexts())
        EXPECT_NE(text.trimmed(), QStringLiteral("Graph Printed"));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmPrint_Preview")));
}

// What Print says where there is no printer: why, and what to do.
const char* const kNoPrinterWords =
    "Error generating print\n\nNo printer installed\n\nInstall a printer and make it the desktop's default printer, "
    "then print again.";

// On a machine without a printer the preview says so beside "Printer", and Print says so too
// rather than only that the print failed.
TEST_F(PrintPreview, PrintWithoutAPrinterSaysThereIsNone)
{
    const QString noPrinter = QString::fromUtf8(kNoPrinterWords);
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    printGraph(p, [&](PrintPreviewWindow& w) {
        EXPECT_EQ(w.printerNameLabel()->text(), QStringLiteral("No printer installed"));
        w.printButton()->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.printButton()->isEnabled());
        EXPECT_EQ(prompts.messageTexts().last(), noPrinter);
        w.closeButton()->click();
    });
    for (const QString& text : prompts.messageTexts())
        EXPECT_NE(text.trimmed(), QStringLiteral("Graph Printed"));
}

// A Print that found no printer leaves the printer free: the file printer chosen in Setup
// afterwards is the one the next Print uses, in the same preview or in one opened again.
TEST_F(PrintPreview, AFilePrinterChosenAfterAFailedPrintIsTheOneThatPrints)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    const struct {
        const char* name;
        bool openedAgain;
    } cases[] = {{"same-preview.pdf", false}, {"preview-opened-again.pdf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The printer of a machine without one: a PDF printer with no file to write.
        const QString noPrinter = QString::fromUtf8(kNoPrinterWords);
        QPrinter& printer = output::graphPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
        const QString pdf = file(c.name);
        printers.answer(pdfPrinter(pdf));
        const auto printFails = [&](PrintPreviewWindow& w) {
            w.printButton()->click();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(prompts.messageTexts().last(), noPrinter);
        };
        const auto setUpAndPrint = [&](PrintPreviewWindow& w) {
            w.setupButton()->click();
            EXPECT_EQ(w.printerNameLabel()->text(), pdf);
            w.printButton()->click();
            EXPECT_FALSE(w.isVisible()) << prompts.messageTexts().join('|').toStdString();
        };
        if (c.openedAgain) {
            printGraph(p, [&](PrintPreviewWindow& w) {
                printFails(w);
                w.closeButton()->click();
            });
            printGraph(p, setUpAndPrint);
        } else {
            printGraph(p, [&](PrintPreviewWindow& w) {
                printFails(w);
                setUpAndPrint(w);
            });
        }
        EXPECT_EQ(prompts.messages().last().text.trimmed(), QStringLiteral("Graph Printed"));
        auto read = test::PdfReadBack::open(pdf);
        ASSERT_TRUE(read) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(read->pageCount(), 1);
        EXPECT_TRUE(read->find(0, QStringLiteral("PRV-30"))) << read->text(0).toStdString();
    }
}

// The set-up's title and its refusal of landscape in the interface language.
TEST_F(PrintPreview, SetupSpeaksTheInterfaceLanguage)
{
    Install_Language_Files();
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    const struct {
        int language;
        QString title, landscape;
    } cases[] = {
        {kLanguageEnglish, "Graph Report", "Landscape not supported by Kalvix4"},
        {kLanguageDutch, "Grafiekrapport", "Liggend formaat wordt niet ondersteund door Kalvix4"},
        {kLanguageFrench, "Rapport graphique", "Le format paysage n'est pas pris en charge par Kalvix4"},
        {kLanguageGerman, "Diagrammbericht", "Querformat wird von Kalvix4 nicht unterstützt"},
        {kLanguagePortuguese, "Relatório do gráfico", "A orientação paisagem não é suportada pelo Kalvix4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::useLanguage(c.language);
        printers.answer(pdfPrinter(file("landscape.pdf"), QPageLayout::Landscape));
        printGraph(p, [&](PrintPreviewWindow& w) { w.setupButton()->click(); });
        ASSERT_FALSE(printers.requests().isEmpty());
        EXPECT_EQ(printers.requests().last().title, c.title);
        EXPECT_EQ(prompts.messageTexts().last(), c.landscape);
    }
    test::useLanguage(kLanguageEnglish);
}

// The toolbar's printer offers the print pop-up; what is chosen there prints as the File menu's
// item does, however long the user looked at the pop-up first.
TEST_F(PrintPreview, TheToolbarPrintersChoicesPrintAsTheMenuDoes)
{
    test::ProgramByHandlers p;
    appConfig().Show_Table = true;
    READ_OR_SKIP(p, 40);
    QMenu* popup = p.window.findChild<QMenu*>(QStringLiteral("mnuPopUP_Print"));
    ASSERT_TRUE(popup);
    // Chooses the pop-up's item once the pop-up has been up a while (longer than the print
    // command's own wait), then, when the choice opened a modal window, runs `inModal` on it.
    const auto chooseLater = [&](const char* item, std::function<void(QWidget*)> inModal) {
        QTimer::singleShot(2300, [=] {
            ASSERT_TRUE(popup->isVisible());
            QAction* a = popup->findChild<QAction*>(QLatin1String(item));
            ASSERT_TRUE(a && a->isVisible() && a->isEnabled()) << item;
            QTimer::singleShot(0, [=] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    inModal(modal);
            });
            a->trigger();
            popup->close();
        });
    };

    bool previewSeen = false;
    chooseLater("mnuPop_Print_Graph", [&](QWidget* modal) {
        auto* w = qobject_cast<PrintPreviewWindow*>(modal);
        previewSeen = w != nullptr;
        modal->close();
    });
    p.window.toolbarClicked(6);
    EXPECT_TRUE(previewSeen) << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(p.window.toolbarButton(6)->isEnabled());

    bool tableDialogSeen = false;
    graphs::setTablePrintDialog([&](QPrinter&, graphs::TablePrintChoice&, const QString&) {
        tableDialogSeen = true;
        return false;
    });
    chooseLater("mnuPop_Print_Whole_Table", [](QWidget*) {});
    p.window.toolbarClicked(6);
    graphs::setTablePrintDialog({});
    EXPECT_TRUE(tableDialogSeen);
    EXPECT_TRUE(appConfig().Print_Whole_Table);
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Print cancelled"));
    EXPECT_TRUE(p.window.toolbarButton(6)->isEnabled());
}

} // namespace
} // namespace kalvix
