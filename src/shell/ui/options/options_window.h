#pragma once

#include "shell/options/options_dialog_logic.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kalvix {

class GraphOptionsTreeView;

// The options dialog frmConfig: six pages over OptionsDialogLogic. A child window of the main
// window, not modal; it deletes itself when it closes (after reading the settings back).
class frmConfig : public QWidget {
    Q_OBJECT
public:
    explicit frmConfig(QWidget* parent = nullptr);
    ~frmConfig() override;

    OptionsDialogLogic& logic() { return m_logic; }

    // The handlers, callable from tests as the controls call them.
    void okClicked();
    void closeClicked();
    void folderChosen(const QString& path);
    void familyClicked(int index);
    void languageClicked(int option);
    void readerChosen(int index);
    // The port box's typed text taken as the port (a device path or an entry's text).
    void portTyped();
    // Shows the logic's state in the controls.
    void refresh();

    QTabWidget* SSTab1 = nullptr;
    QTabWidget* SSTab2 = nullptr;
    QLineEdit* Dir1 = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdSet_Default_Logger_Location = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QPushButton* cmdArchive = nullptr;
    QComboBox* cboDefaultFilePeriod = nullptr;
    QLabel* lblVistaUAC = nullptr;
    QComboBox* cmb_Cal_Interval = nullptr;
    QCheckBox* chkPromptforPasscode = nullptr;
    QLineEdit* lblPassCode = nullptr;
    QList<QRadioButton*> optLogger_Type;
    QComboBox* cmbReaderType = nullptr;
    QComboBox* cmbSerial_Port = nullptr;
    QLabel* picReader = nullptr;
    QCheckBox* chkQM20LimitedButtonRates = nullptr;
    GraphOptionsTreeView* TreeView1 = nullptr;
    QGroupBox* fraSingleTraceGraphing = nullptr;
    QList<QCheckBox*> chkShow_Var;
    QPushButton* picProbeColour = nullptr;
    QCheckBox* chkHeavy_Trace = nullptr;
    QLabel* tracePreview = nullptr;
    QList<QRadioButton*> optLang;
    QLineEdit* txtCompany_Name = nullptr;
    QPushButton* cmdEnable_Security = nullptr;
    QPushButton* cmdDisable_Security = nullptr;
    QPushButton* cmdChange_SW_Password = nullptr;
    QList<QRadioButton*> optPassword_Level;
    QPushButton* cmdOK_Form = nullptr;
    QPushButton* cmdExit_Form = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFilePage();
    QWidget* buildCalibrationPage();
    QWidget* buildDevicePage();
    QWidget* buildGraphPage();
    QWidget* buildLanguagePage();
    QWidget* buildSecurityPage();
    void applyTexts();
    void refreshDevice();
    void refreshTracePreview();
    void refreshSecurity();
    void companyNameLeft();
    void pageChanged();
    QSize minimumDialogSize() const;

    OptionsDialogLogic m_logic;
    bool m_updating = false;
    bool m_unloaded = false;
    bool m_placed = false;
};

// Opens the options dialog as a child of the main window (or top-level when parent is null).
frmConfig* Show_Options_Dialog(QWidget* parent);

} // namespace kalvix
