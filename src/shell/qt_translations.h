#pragma once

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

} // namespace kalvix
