#include "output/ui/print_preview_window.h"

#include "graphs/exports/export_paths.h"
#include "output/graph_print_page.h"
#include "platform/file_dialogs.h"
#include "platform/prompt.h"
#include "platform/ui/printer_dialogs.h"
#include "shell/command_states.h"
#include "shell/helpers/save_file_choice.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/window_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kalvix::output {

namespace {

constexpr double kTwipsPerInch = 1440.0;

int twipsToPixels(int twips, const QWidget* widget)
{
    return qRound(twips * widget->logicalDpiX() / kTwipsPerInch);
}

// Picture1: the white sheet with the page on it, as the printer will lay it out.
class PagePreview final : public QWidget {
public:
    PagePreview(const QPicture& page, QWidget* parent) : QWidget(parent), m_page(page)
    {
        setObjectName(QStringLiteral("Picture1"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintGraphPage(painter, QRectF(rect()), m_page);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::darkGray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    const QPicture& m_page;
};

// The page sent to the program's printer (a real printer or a file).
class PrinterJob final : public GraphPagePrintJob {
public:
    explicit PrinterJob(QPrinter& printer) : m_printer(printer)
    {
        // The sheet's corner is the device's origin: the page is placed on the whole sheet.
        m_printer.setFullPage(true);
    }
    // No device where the printer has nowhere to print: begun there, it would stay busy and
    // refuse the printer or file the user then chooses in Setup.
    QPaintDevice* device() override { return printerHasOutput(m_printer) ? &m_printer : nullptr; }
    QRectF paperRect() const override { return m_printer.pageLayout().fullRectPixels(m_printer.resolution()); }
    bool completed() const override
    {
        if (m_printer.printerState() == QPrinter::Error || m_printer.printerState() == QPrinter::Aborted)
            return false;
        const QString file = m_printer.outputFileName();
        return file.isEmpty() || QFileInfo(file).size() > 0;
    }
    void abandon() override
    {
        m_printer.abort();
        if (!m_printer.outputFileName().isEmpty())
            QFile::remove(m_printer.outputFileName());
    }
    // Why, and what to do: as every print of the program says it.
    QString errorString() const override { return Print_Failure_Reason(m_printer); }

private:
    QPrinter& m_printer;
};

QToolButton* pictureButton(const QString& name, const QString& icon, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Program_Icon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(text);
    // The design size, wider where the language's word needs it ("Afdrukken", "Schließen").
    button->setFixedSize(std::max(twipsToPixels(1005, parent), button->sizeHint().width()), twipsToPixels(825, parent));
    return button;
}

QLabel* titleLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

QPrinter& graphPrinter()
{
    // Made once and never destroyed: a printer outliving the application object may not
    // close its print system connection cleanly.
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        p->setPageOrientation(QPageLayout::Portrait);
        return p;
    }();
    return *printer;
}

PrintPreviewWindow::PrintPreviewWindow(QPrinter& printer, QPicture page, QString pageFile, QWidget* parent)
    : QDialog(parent), m_printer(printer), m_page(std::move(page)), m_pageFile(std::move(pageFile))
{
    setObjectName(QStringLiteral("frmPrint_Preview"));
    setWindowTitle(resTextOr(1537, "Graph Print Preview"));
    // A fixed frame without a system menu: the window's own buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_print = pictureButton(QStringLiteral("cmdPrint"), QStringLiteral("print"), resTextOr(914, "Print"), this);
    m_close = pictureButton(QStringLiteral("cmdClose"), QStringLiteral("close"), resTextOr(872, "Close"), this);
    m_setup = new QPushButton(resTextOr(1340, "Setup"), this);
    m_setup->setObjectName(QStringLiteral("cmdPrint_Settings"));
    m_export = new QPushButton(resTextOr(1534, "Export Meta"), this);
    m_export->setObjectName(QStringLiteral("cmdExport"));
    for (QPushButton* b : {m_setup, m_export}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(twipsToPixels(1185, this));
    }

    auto* printerTitle = titleLabel(QStringLiteral("lblPrinter_Name_Title"), this);
    printerTitle->setText(resTextOr(1535, "Printer"));
    auto* paperTitle = titleLabel(QStringLiteral("lblPaper_Size_Title"), this);
    paperTitle->setText(resTextOr(1536, "Paper Size"));
    m_printerName = new QLabel(QStringLiteral("?"), this);
    m_printerName->setObjectName(QStringLiteral("lblPrinter_Name"));
    m_paperSize = new QLabel(QStringLiteral("?"), this);
    m_paperSize->setObjectName(QStringLiteral("lblPaper_Size"));
    m_preview = new PagePreview(m_page, this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_print);
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_setup);
    middle->addWidget(m_export);
    buttons->addLayout(middle);
    buttons->addWidget(m_close);
    buttons->addStretch();
    auto* details = new QGridLayout;
    details->addWidget(printerTitle, 0, 0);
    details->addWidget(m_printerName, 0, 1);
    details->addWidget(paperTitle, 1, 0);
    details->addWidget(m_paperSize, 1, 1);
    details->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(details);
    layout->addWidget(m_preview, 0, Qt::AlignLeft);
    // The window is sized around the preview, which follows the paper.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_print, &QToolButton::clicked, this, &PrintPreviewWindow::print);
    connect(m_setup, &QPushButton::clicked, this, &PrintPreviewWindow::setupPrinter);
    connect(m_export, &QPushButton::clicked, this, &PrintPreviewWindow::exportPage);
    connect(m_close, &QToolButton::clicked, this, &QDialog::close);

    if (m_page.isNull()) {
        // The window still opens: set-up and export do not need the record.
        MessageRequest m;
        m.title = kApplicationTitle;
        m.text = resTextOr(1364, "Error generating print");
        m.icon = PromptIcon::Exclamation;
        prompts().message(m);
    }
    showPrinterInfo();
}

void PrintPreviewWindow::showPrinterInfo()
{
    const QString name = m_printer.printerName().isEmpty() ? m_printer.outputFileName() : m_printer.printerName();
    // A machine without a printer says so, rather than a bare "?".
    m_printerName->setText(name.isEmpty() ? No_Printer_Text() : name);
    const QPageLayout layout = m_printer.pageLayout();
    m_paperSize->setText(paperSizeName(layout.pageSize().windowsId()));
    // The page as large as the screen comfortably allows (never smaller than the classic box),
    // so that the graph can be checked before it is printed.
    int box = 5500;
    if (const QScreen* screen = this->screen()) {
        const int usable = screen->availableGeometry().height() - twipsToPixels(2400, this);
        box = std::max(box, int(usable * kTwipsPerInch / std::max(1, logicalDpiY())));
    }
    const QSize twips = previewSizeTwips(layout.fullRect(QPageLayout::Inch).size(), std::min(box, 11000));
    m_preview->setFixedSize(twipsToPixels(twips.width(), this), twipsToPixels(twips.height(), this));
    m_preview->update();
}

void PrintPreviewWindow::setupPrinter()
{
    m_printer.setPageOrientation(QPageLayout::Portrait);
    PrinterSetupRequest request;
    request.title = Language_Text_Or("PRINT_PREVIEW", "SETUP_TITLE", "Graph Report");
    if (!printerDialogs().setupPrinter(m_printer, request))
        return;
    if (m_printer.pageLayout().orientation() == QPageLayout::Landscape) {
        showProgramMessage(Language_Text_Or("PRINT_PREVIEW", "LANDSCAPE_NOT_SUPPORTED", "Landscape not supported by %1")
                               .arg(kApplicationTitle),
                           PromptIcon::Exclamation);
        m_printer.setPageOrientation(QPageLayout::Portrait);
    }
    QCoreApplication::processEvents();
    showPrinterInfo();
}

void PrintPreviewWindow::exportPage()
{
    m_export->setEnabled(false);
    SaveFileRequest request;
    request.title = resTextOr(402, "Export print as Windows Enhanced Metafile.");
    request.startName = graphs::exportStartName(QStringLiteral("graph.emf"));
    request.filters = {fileTypeFilter("TYPE_EMF_PRINT", "Windows Enhanced MetaFile", QStringLiteral("*.emf")),
                       fileTypeFilter("TYPE_ALL", "All Files", QStringLiteral("*"))};
    if (const std::optional<QString> target = fileDialogs().saveFileName(request)) {
        graphs::storeExportFolder(*target);
        QString error;
        if (exportGraphPageFile(m_pageFile, *target, &error))
            showProgramMessage(resTextOr(404, "File Exported."), PromptIcon::Information);
        else
            showProgramMessage(error, PromptIcon::Exclamation);
    } else {
        showProgramMessage(resTextOr(403, "Cancelled by User."), PromptIcon::Information);
    }
    showPrinterInfo();
    m_export->setEnabled(true);
}

void PrintPreviewWindow::print()
{
    m_print->setEnabled(false);
    PrinterJob job(m_printer);
    const GraphPagePrintResult result = printGraphPage(job, m_page);
    QCoreApplication::processEvents();
    if (!result.printed()) {
        // Nothing came out: the user may choose another printer and try again.
        QString text = resTextOr(1364, "Error generating print");
        if (!result.error.isEmpty())
            text += QStringLiteral("\n\n") + result.error;
        showProgramMessage(text, PromptIcon::Exclamation);
        m_print->setEnabled(true);
        return;
    }
    close();
    Timed_MsgBox(resTextOr(1140, "Graph Printed"), PromptButtons::Ok, PromptIcon::Information, 3);
}

void PrintPreviewWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        showPrinterInfo();
}

void Print_Report_Graph(const reportgraph::PageInputs& in, QWidget* owner)
{
    App_Config& c = appConfig();
    c.Print_Table_Chosen = false;
    c.Print_Graph_Chosen = false;
    if (CommandHost* host = commandHost())
        host->applyCommand({Toolbar_Button_Control(6), false, std::nullopt});

    QPrinter& printer = graphPrinter();
    if (in.data.setup)
        setPrintDocumentName(printer, reportgraph::printDialogTitle(*in.data.setup));

    const QPicture page = recordGraphPage(in);
    const QString pageFile = graphPageFilePath();
    // An old page must not stand in for this one if the new one cannot be written.
    QFile::remove(pageFile);
    QDir().mkpath(QFileInfo(pageFile).path());
    writeGraphPageEmf(page, pageFile, printer.resolution());

    if (QWidget* older = Find_Loaded_Form(QStringLiteral("frmPrint_Preview")))
        older->close();
    if (!QFileInfo::exists(pageFile)) {
        showProgramMessage(resTextOr(1364, "Error generating print"), PromptIcon::Information);
        return;
    }
    PrintPreviewWindow window(printer, page, pageFile, owner);
    window.exec();
}

} // namespace kalvix::output
