/*
 * Builds the location title from a word in the language's ini file, and recognises a stored one by
 * building it again in five languages and comparing.
 */
#include "shell/helpers/location_title.h"

#include "platform/profile/ini_file.h"
#include "shell/strings.h"

namespace kalvix {

QString locationTitle(const QString& location, int languageOffset)
{
    const QString place = location.trimmed();
    if (place.isEmpty())
        return QString();
    QString word = Read_Ini_String(Language_Ini_Path(languageOffset), QStringLiteral("MULTI_GRAPH"), QStringLiteral("LOCATION"));
    // A missing or blank entry falls back to the English word, so a title with a location has a
    // word before it.
    if (word.trimmed().isEmpty() || word == kIniAbsent)
        word = QStringLiteral("Location");
    return word + QLatin1Char(' ') + place;
}

QString locationTitle(const QString& location) { return locationTitle(location, currentLanguageOffset()); }

QString storedTitleShown(const QString& storedTitle, const QString& location)
{
    const QString title = storedTitle.trimmed();
    if (title.isEmpty() || location.trimmed().isEmpty())
        return storedTitle;
    for (const int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese})
        if (title == locationTitle(location, language))
            return locationTitle(location);
    // No language matched, so the text goes back untrimmed, as stored.
    return storedTitle;
}

} // namespace kalvix
