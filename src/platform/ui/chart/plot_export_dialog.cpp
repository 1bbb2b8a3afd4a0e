/*
 * Asks the user how to export a plot and hands the answer back as one ExportChoice. Both kinds of
 * dialog build the same controls; the text export merely hides the format and size boxes, so the
 * code that sets and reads the buttons needs no null checks for them. Each radio button's id is
 * the number of its enum value, which lets the constructor find the button to check and choice()
 * cast the checked id back. The checked format decides whether the separator or the size box is
 * enabled.
 */
#include "platform/ui/chart/plot_export_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kalvix::chart {

namespace {

// The button starts without a parent; adding it to the layout, which already belongs to a group
// box, gives it that box as parent and owner. The button group only keeps the choices exclusive
// and maps ids.
QRadioButton* addChoice(QButtonGroup* group, QLayout* layout, const QString& text, int id, const char* name)
{
    auto* b = new QRadioButton(text);
    b->setObjectName(QLatin1String(name));
    group->addButton(b, id);
    layout->addWidget(b);
    return b;
}

} // namespace

PlotExportDialog::PlotExportDialog(ExportDialogKind kind, const ExportChoice& initial, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("PlotExportDialog"));
    const ExportDialogWords words = exportDialogWords();
    setWindowTitle(kind == ExportDialogKind::TextExport ? words.textExportTitle : words.exportTitle);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);

    auto* formatBox = new QGroupBox(words.formatFrame);
    auto* formatLayout = new QVBoxLayout(formatBox);
    m_format = new QButtonGroup(this);
    addChoice(m_format, formatLayout, words.emf, int(ExportFormat::Emf), "optEmf");
    addChoice(m_format, formatLayout, words.bmp, int(ExportFormat::Bmp), "optBmp");
    addChoice(m_format, formatLayout, words.jpg, int(ExportFormat::Jpg), "optJpg");
    addChoice(m_format, formatLayout, words.png, int(ExportFormat::Png), "optPng");
    addChoice(m_format, formatLayout, words.text, int(ExportFormat::Text), "optText");
    formatLayout->addStretch();
    formatBox->setVisible(kind == ExportDialogKind::Export);
    columns->addWidget(formatBox);

    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    auto* destinationBox = new QGroupBox(words.destinationFrame);
    auto* destinationLayout = new QVBoxLayout(destinationBox);
    m_destination = new QButtonGroup(this);
    addChoice(m_destination, destinationLayout, words.file, int(ExportDestination::File), "optFile");
    addChoice(m_destination, destinationLayout, words.clipboard, int(ExportDestination::Clipboard), "optClipboard");
    addChoice(m_destination, destinationLayout, words.printer, int(ExportDestination::Printer), "optPrinter");
    right->addWidget(destinationBox);

    m_textBox = new QGroupBox(words.textFrame);
    auto* textLayout = new QVBoxLayout(m_textBox);
    m_separator = new QButtonGroup(this);
    addChoice(m_separator, textLayout, words.tabSeparated, int(TextSeparator::Tab), "optTab");
    addChoice(m_separator, textLayout, words.commaSeparated, int(TextSeparator::Comma), "optComma");
    right->addWidget(m_textBox);

    m_sizeBox = new QGroupBox(words.sizeFrame);
    auto* sizeLayout = new QFormLayout(m_sizeBox);
    m_width = new QSpinBox;
    m_width->setObjectName(QStringLiteral("spnWidth"));
    m_height = new QSpinBox;
    m_height->setObjectName(QStringLiteral("spnHeight"));
    for (QSpinBox* s : {m_width, m_height}) {
        // The range has to be set before the initial size is filled in below: a new spin box ends
        // at 99, so a width of 640 would be cut to 99. An initial size outside the export limits
        // is pulled to the nearer limit.
        s->setRange(kExportMinPixels, kExportMaxPixels);
        s->setSuffix(QLatin1Char(' ') + words.pixels);
    }
    sizeLayout->addRow(words.width, m_width);
    sizeLayout->addRow(words.height, m_height);
    m_sizeBox->setVisible(kind == ExportDialogKind::Export);
    right->addWidget(m_sizeBox);
    right->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(words.exportButton);
    buttons->button(QDialogButtonBox::Cancel)->setText(words.cancelButton);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdExport"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A text export ignores the initial format. Checking the hidden Text button keeps
    // updateEnabled() right, as it reads the group and not the kind of dialog.
    const ExportFormat format = kind == ExportDialogKind::TextExport ? ExportFormat::Text : initial.format;
    // The initial choice must hold values that have a button here: button() returns null for an
    // unknown id.
    m_format->button(int(format))->setChecked(true);
    m_destination->button(int(initial.destination))->setChecked(true);
    m_separator->button(int(initial.separator))->setChecked(true);
    m_width->setValue(initial.size.width());
    m_height->setValue(initial.size.height());
    // Connected after the initial format is checked, so the first state needs the direct call
    // below. A change of format toggles two buttons and runs the slot twice, which does no harm
    // because it only reads the checked id.
    connect(m_format, &QButtonGroup::idToggled, this, [this] { updateEnabled(); });
    updateEnabled();
    // The size of its contents: a resizable dialog gets a resize handle drawn along its bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PlotExportDialog::updateEnabled()
{
    const bool text = m_format->checkedId() == int(ExportFormat::Text);
    m_textBox->setEnabled(text);
    m_sizeBox->setEnabled(!text);
}

// The separator and the size are filled in whatever the format, also from a disabled or hidden
// box, so the caller has to go by the format to know which of them counts.
ExportChoice PlotExportDialog::choice() const
{
    ExportChoice c;
    c.format = m_kind == ExportDialogKind::TextExport ? ExportFormat::Text : ExportFormat(m_format->checkedId());
    c.destination = ExportDestination(m_destination->checkedId());
    c.separator = TextSeparator(m_separator->checkedId());
    c.size = QSize(m_width->value(), m_height->value());
    return c;
}

// The dialog lives on the stack and exec() blocks until it is closed, so its controls can still be
// read afterwards. Without an active window it has no parent.
std::optional<ExportChoice> PlotExportDialog::ask(ExportDialogKind kind, const ExportChoice& initial)
{
    PlotExportDialog dialog(kind, initial, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

void installPlotExportDialog() { setExportDialog(&PlotExportDialog::ask); }

} // namespace kalvix::chart
