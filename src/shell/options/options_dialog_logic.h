#pragma once

#include "shell/options/graph_options_tree.h"
#include "shell/options/reader_port_selection.h"
#include "shell/types/app_config.h"

#include <QString>
#include <QStringList>
#include <array>

namespace kalvix {

// The options dialog frmConfig without its widgets. It works on the program's App_Config:
// a few fields change at once while it is open (reader family, scale, language, trace colour,
// limited fast rates, company name, pass-code); OK copies the rest and saves; the unload
// (after OK and after Close alike) reads the main settings back from the file.
class OptionsDialogLogic {
public:
    // The Security page: which of its controls are enabled and which level option is chosen.
    struct SecurityPage {
        bool enableButton = true;
        bool disableButton = false;
        bool levelOptionsEnabled = false;
        int levelOption = -1;   // 0 configuration only, 1 configuration and issue, -1 none
    };

    OptionsDialogLogic();

    // The dialog's Load (everything but placing the widgets).
    void load();

    // ---- File page
    QString folder() const { return m_folder; }
    // The folder list moved to a folder: false (after the warning) when it is not allowed; the
    // folder then returns to the saved data folder.
    bool folderChanged(const QString& path);
    // The write test (on leaving the folder list and on every page change). False after the
    // warning when files cannot be created there.
    bool validateFolder();
    void setDefaultFolder();
    static QString Default_Logger_Folder();
    // The program's own "HS" folder may not hold data files.
    static bool Is_Forbidden_Folder(const QString& path);

    // ---- Calibration page
    const QStringList& calibrationEntries() const { return m_calEntries; }
    int calibrationIndex() const { return m_calIndex; }
    void setCalibrationIndex(int index) { m_calIndex = index; }
    bool promptForPasscode = false;
    // The text of the masked pass-code field, which opens empty: empty keeps the stored
    // pass-code; a new one is checked, confirmed and stored at OK.
    QString newPassCode;
    static constexpr int kPassCodeMaxLength = 9;

    // ---- File period list
    const QStringList& periodEntries() const { return m_periodEntries; }
    int periodIndex() const { return m_periodIndex; }
    void setPeriodIndex(int index) { m_periodIndex = index; }
    // The number that begins an entry; fallback when there is none ("Disabled" gives 0).
    static int Leading_Number(const QString& entry, int fallback);
    // The first entry whose leading number equals value; the last entry when none does.
    static int Entry_Index_For(const QStringList& entries, int value);

    // ---- Graph page
    GraphOptionsTree& tree() { return m_tree; }
    std::array<bool, 6> showVar{};   // MAX, MIN, RANGE, MEAN, MKT, AE
    bool heavyTrace = false;

    // ---- Device page
    ReaderPortSelection& device() { return m_device; }

    // ---- Languages page
    // Option index: 0 English, 1 French, 2 German, 3 Spanish, 4 Portuguese, 5 Dutch.
    static int Language_Offset_For_Option(int option);
    static int Language_Option_For_Offset(int offset);
    int languageOption() const { return Language_Option_For_Offset(appConfig().Language_Offset); }
    void languageClicked(int option);
    // Leaving the company name box: false (after the warning) when the text is refused.
    bool companyNameLeft(const QString& text);
    static bool Company_Name_Acceptable(const QString& text);
    static constexpr int kCompanyNameMaxLength = 28;

    // ---- Security page
    const SecurityPage& security() const { return m_security; }
    void enableSecurityClicked();
    void disableSecurityClicked();
    void levelOptionClicked(int index);
    void changePasswordClicked();

    // ---- Closing
    // OK: the controls into App_Config, saved, the reader settled, the report graph redrawn.
    // False (after telling the user) when the settings file could not be written: the dialog
    // then stays open with everything the user entered.
    bool ok();
    // Close without OK: the reader settled, nothing saved.
    void cancel();
    // Unload after either: the main settings read back from the file.
    void unload();

    // The main window's caption for a company name.
    static QString Main_Caption(const QString& companyName);

private:
    void fillLists();
    // OK with a new pass-code typed: the warning, the check, a second entry to confirm it, and
    // the pass-code store. Whatever is refused leaves the stored pass-code as it was.
    void takeNewPassCode();
    void showSecurityLevel(int level);
    bool saveLevel(int level);

    App_Config& m_config;
    GraphOptionsTree m_tree;
    ReaderPortSelection m_device;
    QString m_folder;
    QString m_lastFolder;
    QStringList m_calEntries;
    int m_calIndex = -1;
    QStringList m_periodEntries;
    int m_periodIndex = -1;
    SecurityPage m_security;
};

} // namespace kalvix
