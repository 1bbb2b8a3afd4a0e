#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kalvix {

// The rows of the system information window, without the window.
struct SystemInfoRow {
    QString caption;
    QString value;
};

// Versions reported by the device controls, for the system information window and the
// start-up log (the one place that holds them); each returns its text, or an empty text when
// the control is missing (the window then shows "N/A").
struct DeviceVersionSources {
    std::function<QString()> oneWireDriver;
    std::function<QString()> networkCompany;
    std::function<QString()> networkControl;
    std::function<QString()> ftdiLibrary;
    std::function<QString()> networkDriver;
    std::function<QString()> mk3Driver;
    std::function<QString()> oneWireControl;
};
DeviceVersionSources& deviceVersionSources();

// The decimal row's value: "Char", the code, " [ ", the character and "]".
QString Decimal_Char_Text(qint16 code);

// Every row, top to bottom, from the locale, the OS facts, the device controls and the
// language file.
QList<SystemInfoRow> System_Info_Rows();

// Opens the main settings file in the user's text editor (the desktop's handler for the file,
// never a command line). False when nothing could open it.
bool Open_Settings_File_In_Editor();
// Tests replace the desktop's opener; nullptr restores it.
void setSettingsFileOpener(std::function<bool(const QString& path)> opener);

} // namespace kalvix
