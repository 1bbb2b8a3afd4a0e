/*
 * Shows the dialog that gathers a customer's details and makes a return request PDF for one
 * logger. The constructor builds the form, fills it from the stored details and starts a one-shot
 * timer; load() then fills the device tree and the country list. A click on a serial number and
 * the button both end in deviceClicked(), which checks and stores the details before it makes the
 * PDF. The folder and the locale's country come through two replaceable functions shared by all
 * windows.
 */
#include "output/ui/rma_request_window.h"

#include "output/pdf_report_file.h"
#include "output/rma_pdf_report.h"
#include "output/rma_request.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "tagloggers/history/device_history.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kalvix::output {

namespace {

// Built on first call, so it can be set before any window exists. An empty function means the
// default applies.
std::function<QString()>& historyFolderOverride()
{
    static std::function<QString()> f;
    return f;
}

std::function<QString()>& localeCountryOverride()
{
    static std::function<QString()> f;
    return f;
}

QString historyFolder()
{
    return historyFolderOverride() ? historyFolderOverride()() : history::RMA_Folder();
}

QString localeCountry()
{
    // Qt gives the territory's English name whatever the display language, and load() looks that
    // name up in the country list.
    return localeCountryOverride() ? localeCountryOverride()()
                                   : QLocale::territoryToString(QLocale::system().territory());
}

const QString kRootKey = QStringLiteral("MAIN");
// The root holds kRootKey under this role, a model node its model name and a serial number its
// history path; only the path is read back here.
constexpr int kKeyRole = Qt::UserRole;

// Tells the levels apart by depth: the root has no parent, a model has one but no grandparent, a
// serial number has both. A null item gives false. Another level in scan() would break this test.
bool isSerialNumber(const QTreeWidgetItem* item)
{
    return item && item->parent() && item->parent()->parent();
}

QLineEdit* field(QWidget* parent, QVBoxLayout* layout, const QString& label, const char* name, int maxLength)
{
    layout->addWidget(new QLabel(label, parent));
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    Set_Field_Limit(box, maxLength);
    layout->addWidget(box);
    return box;
}

} // namespace

// Setting an empty function brings the default back. Both functions are read in load(), so a later
// change does not reach a window already loaded.
void RmaRequestWindow::setHistoryFolder(std::function<QString()> folder) { historyFolderOverride() = std::move(folder); }
void RmaRequestWindow::setLocaleCountry(std::function<QString()> country) { localeCountryOverride() = std::move(country); }

RmaRequestWindow::RmaRequestWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRMArequest"));
    setWindowTitle(Language_Text_Or("RMA_FORM", "CAPTION", "Generate RMA Form."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* instructions = new QLabel(
        Language_Text_Or("RMA_FORM", "INSTRUCTIONS",
                         "Enter your details and then select the device type and serial number from the tree below. "
                         "The application will automatically generate a PDF document for you to print."),
        this);
    instructions->setObjectName(QStringLiteral("lblInstructions"));
    instructions->setWordWrap(true);
    layout->addWidget(instructions);

    auto* details = new QGroupBox(Language_Text_Or("RMA_FORM", "ENTER_DETAILS", "Enter Details"), this);
    details->setObjectName(QStringLiteral("Frame1"));
    auto* d = new QVBoxLayout(details);
    m_contact = field(details, d, Language_Text_Or("RMA_FORM", "CUSTOMER", "Customer"), "txtContact", 63);
    m_phone = field(details, d, Language_Text_Or("RMA_FORM", "PHONE", "Contact Number (Landline or Mobile)"), "txtPhone", 16);
    m_email = field(details, d, Language_Text_Or("RMA_FORM", "EMAIL", "Email"), "txtEmail", 48);
    m_address = field(details, d, Language_Text_Or("RMA_FORM", "ADDRESS", "Address"), "txtAddress", 255);
    d->addWidget(new QLabel(Language_Text_Or("RMA_FORM", "COUNTRY", "Country"), details));
    m_country = new QComboBox(details);
    m_country->setObjectName(QStringLiteral("Combo1"));
    d->addWidget(m_country);
    layout->addWidget(details);

    auto* devices = new QGroupBox(Language_Text_Or("RMA_FORM", "SELECT_DEVICE", "Select Device"), this);
    devices->setObjectName(QStringLiteral("Frame2"));
    m_tree = new QTreeWidget(devices);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumHeight(170);
    (new QVBoxLayout(devices))->addWidget(m_tree);
    layout->addWidget(devices);
    // A click on a serial number makes the form; the button says so and does the same for the
    // serial number selected.
    m_make = new QPushButton(Language_Text_Or("MESSAGES", "MAKE_PDF", "Make PDF"), this);
    m_make->setObjectName(QStringLiteral("cmdMakePDF"));
    // Stays off until a serial number becomes the current item.
    m_make->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_make);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    // The country is not among the stored details; load() preselects it from the locale.
    const RmaStoredDetails stored = loadRmaDetails();
    m_contact->setText(stored.contact);
    m_address->setText(stored.address);
    m_email->setText(stored.email);
    m_phone->setText(stored.phone);

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { deviceClicked(item); });
    // Moving through the tree with the keys only switches the button and makes no PDF. When the
    // tree is cleared the current item is null, which turns the button off.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_make->setEnabled(isSerialNumber(item)); });
    connect(m_make, &QPushButton::clicked, this, [this] { deviceClicked(m_tree->currentItem()); });
    // Fires on Enter or when the box loses focus, so a half-typed address is not judged.
    connect(m_email, &QLineEdit::editingFinished, this, &RmaRequestWindow::checkEmailBox);

    // The folder search runs once the window is on screen.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrLoad"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(333);
    connect(m_timer, &QTimer::timeout, this, &RmaRequestWindow::load);
    m_timer->start();
}

void RmaRequestWindow::load()
{
    // A direct call may come before the timer fires; stopping it spares a second run. Later calls
    // return at the flag, so they keep the country the user chose.
    m_timer->stop();
    if (m_loaded)
        return;
    m_loaded = true;
    scan();
    m_country->clear();
    m_country->addItems(rmaCountries());
    m_country->setCurrentIndex(defaultCountryIndex(localeCountry()));
}

void RmaRequestWindow::scan()
{
    m_tree->clear();
    const QString rootText = resText(1338);
    auto* root = new QTreeWidgetItem(m_tree, {rootText.isEmpty() ? QStringLiteral("Logger Information") : rootText});
    root->setData(0, kKeyRole, kRootKey);
    // Without records the tree shows just its root, and no PDF can be started.
    for (const RmaModel& model : scanRmaRecords(historyFolder())) {
        auto* m = new QTreeWidgetItem(root, {model.model});
        m->setData(0, kKeyRole, model.model);
        for (const RmaDevice& device : model.devices) {
            auto* node = new QTreeWidgetItem(m, {device.serial});
            node->setData(0, kKeyRole, device.historyPath);
        }
    }
    root->setExpanded(true);
}

void RmaRequestWindow::checkEmailBox()
{
    if (IsValidEmail(m_email->text()))
        return;
    showProgramMessage(Language_Text_Or("RMA_FORM", "INVALID_EMAIL", "Invalid email format"), PromptIcon::Exclamation);
    m_email->clear();
}

// Reached from the tree and from the button, whose current item may be null.
void RmaRequestWindow::deviceClicked(QTreeWidgetItem* item)
{
    // Only a serial number counts: the root and the model nodes do nothing.
    if (!isSerialNumber(item))
        return;
    // The trimmed texts are what gets checked, stored and printed, so blanks at the ends do not
    // count towards a minimum length.
    const QString contact = m_contact->text().trimmed();
    const QString address = m_address->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const QString country = m_country->currentText().trimmed();
    // The order here is email, phone, address, while saving and Make_RMA_PDF take address, email,
    // phone. All are strings, so the compiler does not notice a swap.
    const RmaCheck check = checkRmaDetails(contact, email, phone, address);
    if (check != RmaCheck::Ok) {
        showProgramMessage(rmaCheckMessage(check), PromptIcon::Information);
        // Any result not named here puts the focus in the address box.
        QLineEdit* box = check == RmaCheck::ContactShort ? m_contact
                         : check == RmaCheck::EmailShort ? m_email
                         : check == RmaCheck::PhoneShort ? m_phone
                                                         : m_address;
        box->setFocus();
        return;
    }
    // Stored before the PDF is made, so a failed PDF keeps them too.
    saveRmaDetails({contact, address, email, phone});
    const QString historyPath = item->data(0, kKeyRole).toString();
    // Success is -1; every other value, 0 and 1 included, counts as failure, so the result must
    // not be tested as a bool.
    if (Make_RMA_PDF(historyPath, contact, address, email, phone, country) != -1)
        showProgramMessage(Language_Text_Or("RMA_FORM", "PDF_FAILED", "Error creating RMA report"), PromptIcon::Exclamation);
    else
        Offer_To_Open_Report(rmaSiblingPath(historyPath, QStringLiteral("pdf")));
}

void RmaRequestWindow::showModal(QWidget* parent)
{
    // exec() blocks until the window closes. If that happens before the 333 ms are over, the timer
    // goes with the window and the folder is not searched.
    RmaRequestWindow window(parent);
    window.exec();
}

} // namespace kalvix::output
