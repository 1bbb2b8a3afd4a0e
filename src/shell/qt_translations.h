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

// The locale the program writes and reads numbers and dates in: the interface language's own,
// whatever the desktop's regional settings say, so that a German text reads "16,3 Wochen" and
// "Dez" and a box of it takes "16,3", on an English desktop as on a German one. English is
// Qt's "C" locale with thousands grouped: a point, "24,576", and dates as
// "14 Dec 2026 10:00:00", which no reader takes for another day, wherever they are.
QLocale Interface_Locale(int languageOffset);
// Makes Interface_Locale the default of every QLocale() (every window, form, table, export
// and report) and returns it.
QLocale Apply_Interface_Locale(int languageOffset);

} // namespace kalvix
