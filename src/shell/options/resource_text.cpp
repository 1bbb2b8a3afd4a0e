/*
 * Supplies window texts by numeric id from two sources, tried in order: the string table for the
 * current language, then an English table built into the program. A caller passes the English id
 * in both cases; the language offset goes only into the first lookup, so the built-in table needs
 * just one entry per text. That table is filled once and not changed afterwards. An id that
 * neither source knows gives an empty string rather than an error.
 */
#include "shell/options/resource_text.h"

#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QHash>

namespace kalvix::options {

namespace {

// English texts of the ids these windows use, for when no string table is loaded.
const QHash<int, QString>& englishTexts()
{
    // Built on the first call that needs it and kept until the program ends; C++ makes this first
    // initialisation thread-safe. Keys are the plain English ids, without a language offset. Keep
    // each id unique: QHash lets a later duplicate replace an earlier one without complaint.
    // Blanks at the ends, as in "COM " or " File", are part of the text and are not trimmed here,
    // and the %1 in 1780 and 1793 is handed out unfilled, so the caller has to supply the
    // argument.
    static const QHash<int, QString> texts = {
        {125, QStringLiteral("Enter a new security password twice. Password must be at least 6 characters in length.")},
        {128, QStringLiteral("Password to Short ( Minimum 6 characters )")},
        {129, QStringLiteral("Passwords must match.")},
        {130, QStringLiteral("Please re-enter.")},
        {131, QStringLiteral("Password Set")},
        {135, QStringLiteral("Data-Logger")},
        {148, QStringLiteral("Temperature Units")},
        {149, QStringLiteral("\u00B0C")},
        {150, QStringLiteral("\u00B0F")},
        {162, QStringLiteral("Cancel")},
        {171, QStringLiteral("Please enter the security password.")},
        {172, QStringLiteral("(Password is case sensitive)")},
        {173, QStringLiteral("Incorrect software password entered.")},
        {174, QStringLiteral("Security Active.")},
        {175, QStringLiteral("Password now required to enter software configuration and issue tag windows.")},
        {176, QStringLiteral("Security Inactive.")},
        {177, QStringLiteral("No changes made.")},
        {181, QStringLiteral("Security level changed.")},
        {182, QStringLiteral("Password Changed.")},
        {212, QStringLiteral("Not Set")},
        {246, QStringLiteral("Serial Port Not Selected.")},
        {248, QStringLiteral("Port Closed.")},
        {252, QStringLiteral("This path is not allowed.")},
        {253, QStringLiteral("Drive or CD-Rom not ready.")},
        {254, QStringLiteral("The following file path does not exist.")},
        {255, QStringLiteral("Please check your settings.")},
        {256, QStringLiteral("Warning. Changing the Pass-Code can prevent Tags from being re-issued.")},
        {257, QStringLiteral("Do you wish to continue?")},
        {258, QStringLiteral("Pass-Code not changed.")},
        {259, QStringLiteral("Enter the required Pass-Code.")},
        {260, QStringLiteral("Maximum of nine digits in length.")},
        {261, QStringLiteral("Pass-Code Entry")},
        {262, QStringLiteral("Invaid Pass-Code number.")},
        {263, QStringLiteral("Only digits between 0 and 9 are allowed, and a maximum length of 9 digits.")},
        {265, QStringLiteral("Invalid characters in Company name text.")},
        {266, QStringLiteral("Comma's, single and double quotes are not allowed.")},
        {348, QStringLiteral("NOTEPAD is unavailable at this time.")},
        {396, QStringLiteral("Port Closed")},
        {517, QStringLiteral("Next")},
        {609, QStringLiteral("Disabled")},
        {985, QStringLiteral("Select the serial port which your reader is connected to. If a port is present on your "
                             "system but not show, it is probably in use by another application or driver.")},
        {1082, QStringLiteral("COM ")},
        {1110, QStringLiteral("Close")},
        {1326, QStringLiteral("Activation Energy value out of range.")},
        {1327, QStringLiteral("Value limited from 42 to 125 kJ/mol.")},
        {1328, QStringLiteral("Activation Energy must be a numeric value.")},
        {1431, QStringLiteral("Port Name")},
        {1432, QStringLiteral("Communication Interface")},
        {1433, QStringLiteral("QM460R Inductive Reader")},
        {1434, QStringLiteral("QM340R Infra-Red Reader")},
        {1442, QStringLiteral("DS9097E - RS232")},
        {1443, QStringLiteral("DS1410E - Parallel")},
        {1444, QStringLiteral("DS9097U - RS232")},
        {1445, QStringLiteral("DS9490R - USB")},
        {1447, QStringLiteral("USB ")},
        {1475, QStringLiteral(" File")},
        {1476, QStringLiteral(" Calibration")},
        {1477, QStringLiteral(" Device")},
        {1478, QStringLiteral(" Graph")},
        {1479, QStringLiteral(" Languages")},
        {1480, QStringLiteral(" Security")},
        {1481, QStringLiteral("Reader Type")},
        {1489, QStringLiteral("6 Months")},
        {1490, QStringLiteral("12 Months")},
        {1491, QStringLiteral("18 Months")},
        {1492, QStringLiteral("24 Months")},
        {1493, QStringLiteral("30 Months")},
        {1494, QStringLiteral("36 Months")},
        {1540, QStringLiteral("Password")},
        {1541, QStringLiteral("New Password")},
        {1558, QStringLiteral("Password")},
        {1580, QStringLiteral("for")},
        {1780, QStringLiteral("%1 (not present)")},
        {1793, QStringLiteral("The settings could not be written to %1.\n\nYour changes are still in this window: check the "
                              "disk space and the file's permissions, then press OK again.")},
        {1797, QStringLiteral("Open Record period")},
        {1798, QStringLiteral("Logger Files")},
        {1799, QStringLiteral("Open Path")},
        {1800, QStringLiteral("unchanged")},
        {1801, QStringLiteral("The Pass-Code could not be stored:")},
        {1812, QStringLiteral("Enter the Pass-Code again to confirm it.")},
        {1813, QStringLiteral("The security level could not be saved: the settings file cannot be written.")},
        {1814, QStringLiteral("Graph Options")},
    };
    // The reference stays valid after the return because the table is static; a plain local here
    // would leave it dangling.
    return texts;
}

} // namespace

QString Resource_Text(int englishId)
{
    // The optional tells a missing entry from one that is there but empty: an empty text that was
    // found is returned as it is, without falling back to English. The offset is read on every
    // call, so a changed Language_Offset counts from the next call on.
    if (std::optional<QString> text = Resource_String(englishId, appConfig().Language_Offset))
        return *text;
    // value() gives an empty QString for an unknown id and adds nothing to the hash. When the
    // string table has no entry, 162 gives "Cancel", while 163, which is not listed, gives an
    // empty text.
    return englishTexts().value(englishId);
}

} // namespace kalvix::options
