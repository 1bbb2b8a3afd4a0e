#pragma once

#include <QString>

// A network download's location as the graph's sub-title writes it, and that sub-title where it
// was stored as the download's graph title.
namespace kalvix {

// "Location Kiln hall" in the given language ("Localização Kiln hall"); empty without a location.
QString locationTitle(const QString& location, int languageOffset);
QString locationTitle(const QString& location);

// A stored graph title as the interface language shows it: the location sub-title the program
// made in any of its languages (the graph title of a save made in that language) is made again
// in the interface language; a title the user wrote is shown as it is.
QString storedTitleShown(const QString& storedTitle, const QString& location);

} // namespace kalvix
