#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Numbers typed into the issue dialog: read and written with the user's decimal character.
namespace kalvix::serial::issuedialog {

// The text as a number when it is one by the locale's rules: optional sign, digits, at most
// one decimal character (the given one; the other of "." and "," is refused), surrounding
// blanks allowed. "Not Set", "", "1.2.3", "1e5" are not numbers.
std::optional<double> parseLocaleNumber(const QString& text, QChar decimalChar);

// The shortest text (at most seven significant digits, no exponent) that reads back to the
// same single-precision value, with the locale's decimal character.
QString shortestSingleText(float value, QChar decimalChar);

} // namespace kalvix::serial::issuedialog
