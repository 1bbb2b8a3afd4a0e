/*
 * Builds the options dialog's widgets in code, one function for each tab page, and connects them
 * to the OptionsDialogLogic member m_logic, which holds the choices. Input travels from a control
 * through its handler into the logic; the refresh functions then copy the logic's state back into
 * the controls. During that copying m_updating and signal blockers keep a programmatic change from
 * being taken for the user's. The constructor has a fixed order: pages first, then the settings,
 * the tree, the texts and a full refresh. The trace colour is the exception, as it is read from
 * and written to appConfig() directly. However the dialog is closed, closeEvent unloads the logic
 * once.
 */
#include "shell/ui/options/options_window.h"

#include "shell/options/options_hooks.h"
#include "shell/options/resource_text.h"
#include "shell/platform_routines.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/options/graph_options_tree_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvix {

using options::Resource_Text;

namespace {

// The box starts without a title; some callers set one, the others leave it to be filled by name.
QGroupBox* group(const QString& name, QWidget* parent)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    return box;
}

// Hands the widget back with its own type, so that a new control can be named and stored in its
// member in one expression. Several labels are kept in no member at all: their object name is the
// only handle on them afterwards.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Replaces the list and the choice in one silent step. Without the blocker clear() and addItems()
// would each move the current index and emit currentIndexChanged, and the handlers would take
// these passing values for choices. A selected of -1 leaves the box with no choice.
void fillCombo(QComboBox* combo, const QStringList& entries, int selected)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(entries);
    combo->setCurrentIndex(selected);
}

} // namespace

// With a parent the dialog is an embedded child widget, without one a window of its own. The page
// builders run before m_logic.load(), so they may only create controls and connect them, not read
// settings.
frmConfig::frmConfig(QWidget* parent) : QWidget(parent, parent ? Qt::Widget : Qt::Window)
{
    setObjectName(QStringLiteral("frmConfig"));
    // The dialog must therefore be created with new, and a pointer to it is no longer valid once
    // it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Configuration"));
    Set_Form_Icon(this);

    auto* layout = new QVBoxLayout(this);
    SSTab1 = named(new QTabWidget(this), QStringLiteral("SSTab1"));
    // The order of these calls fixes the page indexes used elsewhere: 2 is the device page the
    // dialog opens on, 4 the language page that okClicked turns to. A page put in between shifts
    // them.
    SSTab1->addTab(buildFilePage(), Resource_Text(1475));
    SSTab1->addTab(buildCalibrationPage(), Resource_Text(1476));
    SSTab1->addTab(buildDevicePage(), Resource_Text(1477));
    SSTab1->addTab(buildGraphPage(), Resource_Text(1478));
    SSTab1->addTab(buildLanguagePage(), Resource_Text(1479));
    SSTab1->addTab(buildSecurityPage(), Resource_Text(1480));
    layout->addWidget(SSTab1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK_Form = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK_Form"));
    cmdExit_Form = named(new QPushButton(Resource_Text(1110), this), QStringLiteral("cmdExit_Form_4"));
    buttons->addWidget(cmdOK_Form);
    buttons->addWidget(cmdExit_Form);
    layout->addLayout(buttons);
    connect(cmdOK_Form, &QPushButton::clicked, this, &frmConfig::okClicked);
    connect(cmdExit_Form, &QPushButton::clicked, this, &frmConfig::closeClicked);
    // Escape is the Close button's key, wherever the focus stands in the dialog.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] { closeClicked(); }, Qt::WidgetWithChildrenShortcut);

    // Loading comes before the tree is rebuilt and before refresh(), since both show what the
    // logic holds by then.
    m_logic.load();
    TreeView1->rebuild();
    // Set only here; refresh() does not touch this label.
    lblVistaUAC->setText(appConfig().UAC_Enabled ? QStringLiteral("UAC Enabled") : QString());
    applyTexts();
    refresh();
    SSTab1->setCurrentIndex(2);
    SSTab2->setCurrentIndex(0);
    // Connected after the first page is chosen, so that opening the dialog does not run the folder
    // check in pageChanged.
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmConfig::pageChanged);
    // Without scroll arrows the tabs need their full width, which minimumDialogSize takes from the
    // tab bar.
    SSTab1->setUsesScrollButtons(false);
    resize(minimumDialogSize());
}

frmConfig::~frmConfig() = default;

// Like the other builders it returns a page without a parent; addTab in the constructor makes the
// tab widget its owner.
QWidget* frmConfig::buildFilePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* folderBox = group(QStringLiteral("fraLogger_File_Path"), page);
    folderBox->setTitle(Resource_Text(1798));
    auto* folderLayout = new QGridLayout(folderBox);
    Dir1 = named(new QLineEdit(folderBox), QStringLiteral("Dir1"));
    // The path is shown, not typed: here it changes through the Browse button or the
    // default-location button.
    Dir1->setReadOnly(true);
    cmdBrowse = named(new QPushButton(QStringLiteral("..."), folderBox), QStringLiteral("cmdBrowse"));
    cmdBrowse->setFixedWidth(32);
    folderLayout->addWidget(Dir1, 0, 0, 1, 3);
    folderLayout->addWidget(cmdBrowse, 0, 3);
    cmdSet_Default_Logger_Location = named(new QPushButton(folderBox), QStringLiteral("cmdSet_Default_Logger_Location"));
    cmdOpenFolder = named(new QPushButton(Resource_Text(1799), folderBox), QStringLiteral("cmdOpenFolder"));
    cmdArchive = named(new QPushButton(QStringLiteral("Archive Files"), folderBox), QStringLiteral("cmdArchive"));
    folderLayout->addWidget(cmdSet_Default_Logger_Location, 1, 0);
    folderLayout->addWidget(cmdOpenFolder, 1, 1);
    folderLayout->addWidget(cmdArchive, 1, 2);
    layout->addWidget(folderBox);

    auto* periodBox = group(QStringLiteral("fraDefault_Filter_Period"), page);
    periodBox->setTitle(Resource_Text(1797));
    auto* periodLayout = new QHBoxLayout(periodBox);
    cboDefaultFilePeriod = named(new QComboBox(periodBox), QStringLiteral("cboDefaultFilePeriod"));
    periodLayout->addWidget(cboDefaultFilePeriod);
    periodLayout->addStretch();
    layout->addWidget(periodBox);
    lblVistaUAC = named(new QLabel(page), QStringLiteral("lblVistaUAC"));
    layout->addWidget(lblVistaUAC);
    layout->addStretch();

    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), m_logic.folder());
        // An empty string means that the folder dialog was cancelled, and the present folder
        // stays.
        if (!chosen.isEmpty())
            folderChosen(chosen);
    });
    connect(cmdSet_Default_Logger_Location, &QPushButton::clicked, this, [this] {
        m_logic.setDefaultFolder();
        refresh();
    });
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] { Open_Url(m_logic.folder()); });
    connect(cmdArchive, &QPushButton::clicked, this, [this] {
        // Without an installed hook the button does nothing, and the dialog must not be hidden for
        // it.
        if (!optionsHooks().showArchiveWindow)
            return;
        // The dialog is out of the way only while the hook runs: show() follows as soon as it
        // returns. This second showing leaves the position alone because of m_placed.
        hide();
        optionsHooks().showArchiveWindow();
        show();
    });
    // currentIndexChanged also fires for changes made by code, so the handler has to ask
    // m_updating. The texts loaded in applyTexts can refill this list, and the stored choice must
    // survive that.
    connect(cboDefaultFilePeriod, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating)
            m_logic.setPeriodIndex(i);
    });
    return page;
}

// The calibration interval is held in the logic as a list index, while the pass-code and its
// prompt are plain members that the handlers write directly.
QWidget* frmConfig::buildCalibrationPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* calBox = group(QStringLiteral("fraCalibration_Interval"), page);
    auto* calLayout = new QHBoxLayout(calBox);
    cmb_Cal_Interval = named(new QComboBox(calBox), QStringLiteral("cmb_Cal_Interval"));
    calLayout->addWidget(cmb_Cal_Interval);
    calLayout->addStretch();
    layout->addWidget(calBox);

    auto* passBox = group(QStringLiteral("fraPasscode"), page);
    passBox->setTitle(QStringLiteral("Set Passcode"));
    auto* passLayout = new QVBoxLayout(passBox);
    // The pass-code is never shown: the field opens empty, meaning "unchanged".
    lblPassCode = named(new QLineEdit(passBox), QStringLiteral("lblPassCode"));
    lblPassCode->setEchoMode(QLineEdit::Password);
    Set_Field_Limit(lblPassCode, OptionsDialogLogic::kPassCodeMaxLength);
    lblPassCode->setPlaceholderText(Resource_Text(1800));
    lblPassCode->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    chkPromptforPasscode = named(new QCheckBox(QStringLiteral("Prompt for passcode on first issue."), passBox),
                                 QStringLiteral("chkPromptforPasscode"));
    auto* info = named(new QLabel(passBox), QStringLiteral("lblPasscodE_INfo"));
    info->setWordWrap(true);
    passLayout->addWidget(lblPassCode, 0, Qt::AlignLeft);
    passLayout->addWidget(chkPromptforPasscode);
    passLayout->addWidget(info);
    layout->addWidget(passBox);
    layout->addStretch();

    connect(cmb_Cal_Interval, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating)
            m_logic.setCalibrationIndex(i);
    });
    // This handler does not ask m_updating; code that sets the box has to block its signals, as
    // refresh() does.
    connect(chkPromptforPasscode, &QCheckBox::toggled, this, [this](bool on) { m_logic.promptForPasscode = on; });
    // textEdited comes from the user's typing only, not from setText, so refresh() cannot pass its
    // own text back as a new pass-code.
    connect(lblPassCode, &QLineEdit::textEdited, this, [this](const QString& text) { m_logic.newPassCode = text; });
    return page;
}

// Builds the logger family buttons and the reader and port controls. Which entries, picture and
// check mark they show is filled in by refreshDevice.
QWidget* frmConfig::buildDevicePage()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* familyBox = group(QStringLiteral("fraLogger_Type"), page);
    auto* familyLayout = new QVBoxLayout(familyBox);
    const QString captions[] = {QStringLiteral("QM46x"), QStringLiteral("QM34x/QM35x"), QStringLiteral("QM2x"),
                                QStringLiteral("QM9xxx"), QStringLiteral("QM2xUSB")};
    // The position in optLogger_Type is the family index given to familyClicked and compared with
    // device().button(), so the list must stay in this order.
    for (int i = 0; i < 5; ++i)
        optLogger_Type << named(new QRadioButton(captions[i], familyBox), QStringLiteral("optLogger_Type_%1").arg(i));
    // Only the order on screen differs: button 4 stands above button 3, while both keep their
    // index.
    for (int i : {0, 1, 2, 4, 3})
        familyLayout->addWidget(optLogger_Type[i]);
    familyLayout->addStretch();
    layout->addWidget(familyBox);

    auto* readerBox = group(QStringLiteral("fraReaderType"), page);
    auto* readerLayout = new QVBoxLayout(readerBox);
    readerLayout->addWidget(named(new QLabel(readerBox), QStringLiteral("lblInterfaceTitle")));
    cmbReaderType = named(new QComboBox(readerBox), QStringLiteral("cmbReaderType"));
    readerLayout->addWidget(cmbReaderType);
    readerLayout->addWidget(named(new QLabel(readerBox), QStringLiteral("lblPortNumbertitle")));
    cmbSerial_Port = named(new QComboBox(readerBox), QStringLiteral("cmbSerial_Port"));
    // With the size policy below, the width follows this count of 28 characters and not the
    // longest entry, so a long port description does not stretch the page.
    cmbSerial_Port->setMinimumContentsLength(28);
    cmbSerial_Port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    readerLayout->addWidget(cmbSerial_Port);
    picReader = named(new QLabel(readerBox), QStringLiteral("picReader"));
    picReader->setMinimumSize(64, 64);
    readerLayout->addWidget(picReader);
    chkQM20LimitedButtonRates = named(new QCheckBox(readerBox), QStringLiteral("chkQM20LimitedButtonRates"));
    readerLayout->addWidget(chkQM20LimitedButtonRates);
    readerLayout->addStretch();
    layout->addWidget(readerBox, 1);

    // clicked is not emitted by setChecked, so the marks set in refreshDevice do not come back
    // here as a change of family.
    for (int i = 0; i < 5; ++i)
        connect(optLogger_Type[i], &QRadioButton::clicked, this, [this, i] { familyClicked(i); });
    // activated reports a choice by the user only, even of the entry already shown; refilling the
    // list does not raise it.
    connect(cmbReaderType, &QComboBox::activated, this, &frmConfig::readerChosen);
    connect(cmbSerial_Port, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating)
            m_logic.device().selectPort(i);
    });
    // A device the system does not list (a pseudo-terminal, a /dev/serial/by-id link) is typed.
    connect(cmbSerial_Port, &QComboBox::activated, this, [this] { portTyped(); });
    connect(chkQM20LimitedButtonRates, &QCheckBox::clicked, this, [this] {
        // The box follows the setting, which only the password may change.
        m_logic.device().limitedRatesPressed();
        // Qt has already flipped the box when clicked arrives. Refreshing sets it to the setting's
        // state, which takes the mark back if the setting did not change.
        refreshDevice();
    });
    return page;
}

// Builds two inner tabs: the tree of graph options and the single-trace box, which refreshDevice
// enables or disables according to the chosen device.
QWidget* frmConfig::buildGraphPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    SSTab2 = named(new QTabWidget(page), QStringLiteral("SSTab2"));
    // The view keeps a reference to the tree inside m_logic. As a member, m_logic is destroyed
    // before QWidget deletes its children, so the view must not use the tree in its destructor.
    TreeView1 = new GraphOptionsTreeView(m_logic.tree(), SSTab2);
    SSTab2->addTab(TreeView1, Resource_Text(1814));

    fraSingleTraceGraphing = group(QStringLiteral("fraSingleTraceGraphing"), SSTab2);
    fraSingleTraceGraphing->setTitle(QStringLiteral("QM460 and QM340 series graphs only."));
    auto* grid = new QGridLayout(fraSingleTraceGraphing);
    grid->addWidget(named(new QLabel(fraSingleTraceGraphing), QStringLiteral("lblDisplayOnGraph")), 0, 0);
    grid->addWidget(named(new QLabel(fraSingleTraceGraphing), QStringLiteral("lblTrace_Colour")), 0, 1);
    const QString vars[] = {QStringLiteral("MAX"), QStringLiteral("MIN"), QStringLiteral("RANGE"), QStringLiteral("MEAN"),
                            QStringLiteral("MKT (Mean Kinetic Temperature)"), QStringLiteral("AE (Activation Energy)")};
    // The index i ties a box to showVar[i]. Row 0 of the grid holds the headings, so box 0 lands
    // in row 1 and box 5 in row 6.
    for (int i = 0; i < 6; ++i) {
        auto* box = named(new QCheckBox(vars[i], fraSingleTraceGraphing), QStringLiteral("chkShow_Var_%1").arg(i));
        chkShow_Var << box;
        grid->addWidget(box, i + 1, 0);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { m_logic.showVar[size_t(i)] = on; });
    }
    picProbeColour = named(new QPushButton(fraSingleTraceGraphing), QStringLiteral("picProbeColour"));
    picProbeColour->setFixedSize(48, 24);
    grid->addWidget(picProbeColour, 1, 1);
    tracePreview = named(new QLabel(fraSingleTraceGraphing), QStringLiteral("Shape4"));
    tracePreview->setFixedSize(120, 60);
    // The preview takes rows 2 to 4 of the second column, which leaves row 5 to the Heavy Trace
    // box.
    grid->addWidget(tracePreview, 2, 1, 3, 1);
    chkHeavy_Trace = named(new QCheckBox(QStringLiteral("Heavy Trace"), fraSingleTraceGraphing), QStringLiteral("chkHeavy_Trace"));
    grid->addWidget(chkHeavy_Trace, 5, 1);
    SSTab2->addTab(fraSingleTraceGraphing, QStringLiteral("QM460 / QM340"));
    layout->addWidget(SSTab2);

    connect(chkHeavy_Trace, &QCheckBox::toggled, this, [this](bool on) {
        m_logic.heavyTrace = on;
        refreshTracePreview();
    });
    connect(picProbeColour, &QPushButton::clicked, this, [this] {
        // The picker's callback may come after the dialog has closed and deleted itself. The
        // guarded pointer is then null: the colour is still stored, and only the preview is left
        // out.
        QPointer<frmConfig> self(this);
        const quint32 colour = quint32(appConfig().Trace_Color);
        Show_Colour_Picker(colour, colour, [self](quint32 chosen) {
            // The mask drops the top byte, so 0x00FFFFFF and 0xFFFFFFFF both count as white. A
            // near white such as 0xFFFFFE is accepted.
            if ((chosen & 0xFFFFFF) == 0xFFFFFF)
                return;   // a white trace would not show
            appConfig().Trace_Color = qint32(chosen);
            if (self)
                self->refreshTracePreview();
        });
    });
    return page;
}

// Builds the language buttons and the company name field. okClicked relies on both being on the
// same page, number 4, when it leads the user back to a refused name.
QWidget* frmConfig::buildLanguagePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* langBox = group(QStringLiteral("fraLanguage_Settings"), page);
    auto* langLayout = new QGridLayout(langBox);
    const QString names[] = {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German"),
                             QStringLiteral("Spanish"), QStringLiteral("Portuguese"), QStringLiteral("Dutch")};
    for (int i = 0; i < 6; ++i) {
        auto* option = named(new QRadioButton(names[i], langBox), QStringLiteral("optLang_%1").arg(i));
        optLang << option;
        // Two columns filled row by row: option 3 goes to row 1, column 1. The same index is what
        // languageClicked hands to the logic.
        langLayout->addWidget(option, i / 2, i % 2);
        connect(option, &QRadioButton::clicked, this, [this, i] { languageClicked(i); });
    }
    optLang[3]->setEnabled(false);   // Spanish has no texts of its own
    layout->addWidget(langBox);

    auto* companyBox = group(QStringLiteral("fraCompany_Name"), page);
    auto* companyLayout = new QVBoxLayout(companyBox);
    // The explanation asks for the name "below": it stands above the field.
    auto* info = named(new QLabel(companyBox), QStringLiteral("lblCompanyName_Info"));
    info->setWordWrap(true);
    companyLayout->addWidget(info);
    txtCompany_Name = named(new QLineEdit(companyBox), QStringLiteral("txtCompany_Name"));
    Set_Field_Limit(txtCompany_Name, OptionsDialogLogic::kCompanyNameMaxLength);
    companyLayout->addWidget(txtCompany_Name);
    layout->addWidget(companyBox);
    layout->addStretch();
    // editingFinished comes on Return and when the field loses the focus, so a name is checked as
    // soon as the user leaves it.
    connect(txtCompany_Name, &QLineEdit::editingFinished, this, &frmConfig::companyNameLeft);
    return page;
}

// The buttons only pass the click to the logic. Whether security is then on, and what may be
// pressed next, is read back through refreshSecurity.
QWidget* frmConfig::buildSecurityPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* enableBox = group(QStringLiteral("fraSoftware_Security_Enable"), page);
    auto* enableLayout = new QGridLayout(enableBox);
    cmdEnable_Security = named(new QPushButton(enableBox), QStringLiteral("cmdEnable_Security"));
    cmdDisable_Security = named(new QPushButton(enableBox), QStringLiteral("cmdDisable_Security"));
    auto* info = named(new QLabel(enableBox), QStringLiteral("lblSecurity_Info"));
    info->setWordWrap(true);
    enableLayout->addWidget(cmdEnable_Security, 0, 0);
    enableLayout->addWidget(cmdDisable_Security, 0, 1);
    enableLayout->addWidget(info, 1, 0, 1, 2);
    layout->addWidget(enableBox);

    auto* optionsBox = group(QStringLiteral("frmSecurity_Options"), page);
    auto* optionsLayout = new QVBoxLayout(optionsBox);
    cmdChange_SW_Password = named(new QPushButton(optionsBox), QStringLiteral("cmdChange_SW_Password"));
    optionsLayout->addWidget(cmdChange_SW_Password, 0, Qt::AlignLeft);
    // The position in this list is the level number for levelOptionClicked and for levelOption in
    // refreshSecurity.
    optPassword_Level << named(new QRadioButton(QStringLiteral("Software Configuration screen only"), optionsBox),
                               QStringLiteral("optPassword_Level_0"));
    optPassword_Level << named(new QRadioButton(QStringLiteral("Software Configuration and Issue Tag Screens"), optionsBox),
                               QStringLiteral("optPassword_Level_1"));
    for (QRadioButton* option : optPassword_Level)
        optionsLayout->addWidget(option);
    layout->addWidget(optionsBox);
    layout->addStretch();

    // Run after each security click, whatever its outcome, so the controls show the logic's state
    // and not the click. The handlers capture it by copy because this local is gone when they run.
    auto after = [this] { refreshSecurity(); };
    connect(cmdEnable_Security, &QPushButton::clicked, this, [this, after] { m_logic.enableSecurityClicked(); after(); });
    connect(cmdDisable_Security, &QPushButton::clicked, this, [this, after] { m_logic.disableSecurityClicked(); after(); });
    connect(cmdChange_SW_Password, &QPushButton::clicked, this, [this, after] { m_logic.changePasswordClicked(); after(); });
    for (int i = 0; i < 2; ++i)
        connect(optPassword_Level[i], &QRadioButton::clicked, this, [this, i, after] {
            m_logic.levelOptionClicked(i);
            after();
        });
    return page;
}

// Loads the captions for the dialog. m_updating is released before refreshDevice is called,
// because that function sets and clears the flag itself.
void frmConfig::applyTexts()
{
    // The texts refill the lists; the choices stay with the logic.
    m_updating = true;
    Load_Form_Strings(QStringLiteral("frmConfig"));
    m_updating = false;
    if (!m_logic.device().portEntries().isEmpty())
        refreshDevice();
}

// Copies the device selection into the controls. m_updating is a plain flag and does not nest: it
// is false on return, so a caller that still needs it must set it again.
void frmConfig::refreshDevice()
{
    m_updating = true;
    ReaderPortSelection& device = m_logic.device();
    for (int i = 0; i < optLogger_Type.size(); ++i) {
        const QSignalBlocker block(optLogger_Type[i]);
        optLogger_Type[i]->setChecked(i == device.button());
    }
    fillCombo(cmbReaderType, device.readerEntries(), device.selectedReader());
    QStringList ports;
    for (const PortEntry& entry : device.portEntries())
        ports << entry.text;
    const bool typeable = device.portsTypeable();
    // Done only on a real change. Turning the box editable gives it a new line edit, which needs
    // its own connection; repeating this at every refresh would connect the same line edit again
    // and run portTyped several times for one edit.
    if (cmbSerial_Port->isEditable() != typeable) {
        cmbSerial_Port->setEditable(typeable);
        if (typeable) {
            // By default Return would add the typed text to the list as an entry; the entries are
            // to come from device.portEntries() alone.
            cmbSerial_Port->setInsertPolicy(QComboBox::NoInsert);
            cmbSerial_Port->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
            connect(cmbSerial_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] { portTyped(); });
        }
    }
    // Refilling also replaces text typed into the box, so whatever should be kept must have
    // reached the logic before this point.
    fillCombo(cmbSerial_Port, ports, device.selectedPort());
    chkQM20LimitedButtonRates->setVisible(device.limitedVisible());
    {
        const QSignalBlocker block(chkQM20LimitedButtonRates);
        chkQM20LimitedButtonRates->setChecked(device.limitedChecked());
    }
    // If no icon is found under this name, the name itself is shown as text in place of the
    // picture.
    const QIcon picture = Program_Icon(device.readerPicture());
    picReader->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(64, 64));
    picReader->setText(picture.isNull() ? device.readerPicture() : QString());
    // The single-trace report graph options exist only for the serial reader families.
    const bool singleTrace = device.singleTraceEnabled();
    // This box belongs to the Graph page: a change on the device page reaches across to it.
    fraSingleTraceGraphing->setEnabled(singleTrace);
    m_updating = false;
}

// Draws a sample line in the stored colour, 2 pixels wide for a heavy trace and 1 otherwise, and
// paints the colour button to match.
void frmConfig::refreshTracePreview()
{
    const QColor colour = colourFromBgr(quint32(appConfig().Trace_Color));
    picProbeColour->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(colour.name()));
    QPixmap pixmap(tracePreview->size());
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(QPen(colour, m_logic.heavyTrace ? 2 : 1));
    // The points are fixed for the 120 by 60 label: x runs from 4 to 116 and y from 12 to 50, so
    // the line stays inside. A change of the label's size needs new points.
    const QPointF points[] = {{4, 50}, {34, 18}, {64, 40}, {94, 12}, {116, 30}};
    p.drawPolyline(points, 5);
    // The painter has to let go of the pixmap before the label takes it.
    p.end();
    tracePreview->setPixmap(pixmap);
}

void frmConfig::refreshSecurity()
{
    const OptionsDialogLogic::SecurityPage& s = m_logic.security();
    cmdEnable_Security->setEnabled(s.enableButton);
    cmdDisable_Security->setEnabled(s.disableButton);
    for (int i = 0; i < optPassword_Level.size(); ++i) {
        const QSignalBlocker block(optPassword_Level[i]);
        // Qt refuses to uncheck the checked button of an exclusive group. With the rule lifted for
        // a moment each button can be set by itself: a levelOption of 1 clears button 0 and marks
        // button 1, and a value that matches neither clears both.
        optPassword_Level[i]->setAutoExclusive(false);
        optPassword_Level[i]->setChecked(i == s.levelOption);
        optPassword_Level[i]->setAutoExclusive(true);
        optPassword_Level[i]->setEnabled(s.levelOptionsEnabled);
    }
}

// Brings all pages into line with the logic. The first part runs under m_updating; the flag is
// dropped before refreshDevice, which manages it itself.
void frmConfig::refresh()
{
    m_updating = true;
    Dir1->setText(m_logic.folder());
    fillCombo(cboDefaultFilePeriod, m_logic.periodEntries(), m_logic.periodIndex());
    fillCombo(cmb_Cal_Interval, m_logic.calibrationEntries(), m_logic.calibrationIndex());
    {
        const QSignalBlocker block(chkPromptforPasscode);
        chkPromptforPasscode->setChecked(m_logic.promptForPasscode);
    }
    {
        const QSignalBlocker block(lblPassCode);
        lblPassCode->setText(m_logic.newPassCode);
    }
    for (int i = 0; i < chkShow_Var.size(); ++i) {
        // The toggled handlers of these boxes write to the logic without asking m_updating, so the
        // signals themselves are blocked.
        const QSignalBlocker block(chkShow_Var[i]);
        chkShow_Var[i]->setChecked(m_logic.showVar[size_t(i)]);
    }
    {
        const QSignalBlocker block(chkHeavy_Trace);
        chkHeavy_Trace->setChecked(m_logic.heavyTrace);
    }
    for (int i = 0; i < optLang.size(); ++i) {
        const QSignalBlocker block(optLang[i]);
        optLang[i]->setChecked(i == m_logic.languageOption());
    }
    // A name being typed is not overwritten by the stored one when something else causes a
    // refresh.
    if (!txtCompany_Name->hasFocus())
        txtCompany_Name->setText(appConfig().Company_Name.trimmed());
    m_updating = false;
    refreshDevice();
    refreshTracePreview();
    refreshSecurity();
    TreeView1->refresh();
}

// The folder is checked only if the logic reports a change. The refresh follows in either case, so
// Dir1 shows the folder the logic really holds.
void frmConfig::folderChosen(const QString& path)
{
    if (m_logic.folderChanged(path))
        m_logic.validateFolder();
    refresh();
}

// The typed port is read first because it belongs to the reader shown before the click, and
// refreshDevice refills the port box.
void frmConfig::familyClicked(int index)
{
    // A port typed and not yet confirmed is chosen all the same: it comes back with its reader.
    if (cmbSerial_Port->isEditable())
        m_logic.device().choosePortText(cmbSerial_Port->currentText());
    m_logic.device().familyButtonClick(index);
    refreshDevice();
}

// Ports, picture and the other device controls are all taken anew from the selection, as they may
// differ for the new reader.
void frmConfig::readerChosen(int index)
{
    m_logic.device().selectReader(index);
    refreshDevice();
}

void frmConfig::languageClicked(int option)
{
    m_logic.languageClicked(option);
    applyTexts();
    // Without the hook the main window's texts are loaded from here; with it, this step is left
    // out.
    if (!optionsHooks().reloadMainWindowTexts)
        Load_Form_Strings(QStringLiteral("frmQM460"));
    // Loading texts may have refilled the lists, so entries and choices are set again from the
    // logic.
    refresh();
}

// A name the logic refuses sends the focus back to the field.
void frmConfig::companyNameLeft()
{
    if (!m_logic.companyNameLeft(txtCompany_Name->text()))
        txtCompany_Name->setFocus();
}

// Follows the outer tabs only, not the inner ones of the Graph page. It also runs when okClicked
// itself switches to the language page.
void frmConfig::pageChanged()
{
    // A folder without write access is reported; the page still changes.
    m_logic.validateFolder();
}

// Reached from a choice in the list, from the end of typing and from okClicked. A box that is not
// editable is passed over, since its choice has already gone through selectPort, and so are
// signals raised while the box is being filled.
void frmConfig::portTyped()
{
    if (m_updating || !cmbSerial_Port->isEditable())
        return;
    if (m_logic.device().choosePortText(cmbSerial_Port->currentText()))
        refreshDevice();
}

// Nothing is saved until the company name is accepted; a refused one brings up its page with the
// focus in the field.
void frmConfig::okClicked()
{
    if (!m_logic.companyNameLeft(txtCompany_Name->text())) {
        SSTab1->setCurrentIndex(4);
        txtCompany_Name->setFocus();
        return;
    }
    // A path typed and not yet left counts as chosen.
    portTyped();
    // Both buttons are off while the logic saves, so neither can be clicked again if events are
    // handled meanwhile. They come back on after a failure too, for the next try.
    cmdOK_Form->setEnabled(false);
    cmdExit_Form->setEnabled(false);
    const bool saved = m_logic.ok();
    cmdOK_Form->setEnabled(true);
    cmdExit_Form->setEnabled(true);
    // Settings that could not be written stay in the dialog for another try.
    if (saved)
        close();
}

// cancel() comes before close(), whose closeEvent unloads the logic. Closing the window by its
// frame goes straight to closeEvent, without this cancel().
void frmConfig::closeClicked()
{
    m_logic.cancel();
    close();
}

// Sizes and places the dialog at its first showing only. Later ones, such as the return from the
// archive window, keep the place the user gave it.
void frmConfig::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Every page's tab shows without scroll arrows, and the graph tree has room; the dialog
    // sits over the middle of the main window, not in its top-left corner.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const QSize wanted = minimumDialogSize().expandedTo(sizeHint());
    // In an MDI sub-window the frame is larger than the dialog by its border and title bar. With a
    // frame of 660 by 560 around a dialog of 640 by 520 the margins are 20 by 40, and they are
    // added so the dialog itself gets the wanted size.
    const QSize margins = frame->size() - size();
    QSize size = wanted + (frame == this ? QSize() : margins);
    // The dialog may not outgrow the area it lies in: 740 by 520 wanted in an area of 700 by 500
    // gives 700 by 500.
    if (QWidget* area = frame->parentWidget())
        size = size.boundedTo(area->size());
    frame->resize(size);
    Centre_Child_Form(this, nullptr);
}

// The width follows the tab captions, so it is right only after the texts are loaded. A tab bar of
// 700 pixels gives 740, one of 500 gives the lower limit of 640; the height is fixed.
QSize frmConfig::minimumDialogSize() const
{
    const int tabs = SSTab1->tabBar()->sizeHint().width();
    const int width = std::max(tabs + 40, 640);
    return {width, 520};
}

// m_unloaded keeps a second close event from unloading the logic again. The main window's texts
// are loaded after unload(), so that they follow the state it leaves behind.
void frmConfig::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        m_unloaded = true;
        m_logic.unload();
        if (!optionsHooks().reloadMainWindowTexts)
            Load_Form_Strings(QStringLiteral("frmQM460"));
    }
    QWidget::closeEvent(event);
}

// The dialog owns its own lifetime: the caller must not delete it, nor use the returned pointer
// after it has closed. It is shown before it is centred, because showEvent first gives it its
// size.
frmConfig* Show_Options_Dialog(QWidget* parent)
{
    auto* dialog = new frmConfig(parent);
    dialog->show();
    if (parent)
        Centre_Child_Form(dialog, parent);
    return dialog;
}

} // namespace kalvix
