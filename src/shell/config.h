#pragma once

#include "shell/types/app_config.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The settings store: fills App_Config from the main settings file "Kalvix4.ini" and writes it
// back. Every key that is absent, empty or unusable gets its default, and the default is written
// into the file at once, so after the first start the file names every setting.
//
// Real numbers are written with "." whatever the locale and read accepting "." or ",", so a
// file survives a change of the user's number format.
namespace kalvix {

// Facts about the machine that the defaults of the settings need. The program's default reads
// them from the platform; tests give their own.
struct ConfigFacts {
    QString networkUserName;         // logged-on user, the start value of Company_Name
    QString registeredOrganisation;  // first choice for an absent COMPANY_NAME
    QString registeredOwner;         // second choice
};
// Installs the source of the facts; an empty function restores the platform's.
void setConfigFactsProvider(std::function<ConfigFacts()> provider);
ConfigFacts configFacts();

// Start values of the settings columns of the record (the state flags are left alone).
void Set_Config_Start_Values(App_Config& config);

// Reads [CONFIG], [HORZ_LINE_CONFIG] and [QM20_CONFIG], clears the enclosure-correction
// sections, determines the start language and runs Read_Main_Config. Once, at start-up.
void Load_Config();

// Reads [MAIN_CONFIG], [GRAPH_CALCULATIONS], [GRAPH_CALCULATIONS2] and [ONEWIRE] into
// App_Config, and the pass-code from the pass-code store (Load_Pass_Code, which also moves a
// PASSCODE left in the file into the store). Runs inside Load_Config and whenever the options
// dialog closes. Always true.
bool Read_Main_Config();

// Writes every setting of App_Config to the main settings file, but never the pass-code (a new
// one is stored by Save_Pass_Code). Always true; a failed write of one key is logged and the
// next key is written.
bool Save_Config();

// The start language given by the installer's "Kalvix4_start.ini" ([START_LANG] LANG): one of
// 0, 3000, 6000, 9000, 11000; anything else (or no file) gives 0.
int Read_Start_Language();
// The interface language the settings give, as Load_Config would take it ([MAIN_CONFIG]
// LANGUAGE, else the start language), read without writing or logging anything: a second copy
// learns from it the language of the copy that runs, whose files it must leave as they are.
int Configured_Language_Offset();
// The start language found by the last Load_Config (0 before).
int startLanguage();

// Number texts of the settings files.
// A real number as text: always with "." and the shortest digits that read back to the value.
QString Config_Real_Text(double value);
QString Config_Real_Text(float value);
// A number in a settings value: blanks around it allowed, "." or "," as decimal character,
// an optional sign and exponent. nullopt for "?", an empty text or anything else.
std::optional<double> Parse_Config_Number(const QString& text);

// The per-user program settings store (window preferences), addressed by application title,
// section and key. A QSettings INI file in the user's configuration folder; when
// KALVIX_DATA_ROOT is set, under it (so tests never touch the real one).
QString User_Settings_File(const QString& appTitle);
QVariant Get_User_Setting(const QString& appTitle, const QString& section, const QString& key,
                          const QVariant& defaultValue = {});
void Save_User_Setting(const QString& appTitle, const QString& section, const QString& key,
                       const QVariant& value);

// The application title; the per-user settings and message boxes use it.
inline const QString kAppTitle = QStringLiteral("Kalvix4");

} // namespace kalvix
