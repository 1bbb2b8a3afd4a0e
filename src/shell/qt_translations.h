#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kalvix {

// Qt's own texts (the Yes, No and Cancel of a message box, the file and colour dialogs) in the
// program's language: the "qtbase" catalogue of the Qt installation, beside our own language
// files, which cover only what the program writes itself.

// The catalogue names to try for a language offset, best first; empty for English and for an
// unknown offset (Qt's own texts are English already).
QStringList Qt_Translation_Names(int languageOffset);

// Replaces the catalogue installed by an earlier call with the one of this language, looked for
// in folder (Qt's translations folder when empty). False when the language has none there: Qt's
// texts then stay English.
bool Install_Qt_Translations(int languageOffset, const QString& folder = QString());

// The locale the program writes numbers and dates in: the system's, unless the system names
// none (the "C" locale of a machine without regional settings), where the interface language's
// own stands in for it, so that German texts read "16,3 Wochen" and "Dez", not "16.3" and "Dec".
QLocale Interface_Locale(int languageOffset, const QLocale& system);
// Makes Interface_Locale the default of every QLocale() and returns it.
QLocale Apply_Interface_Locale(int languageOffset);

} // namespace kalvix
