#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

namespace kalvix {

// A value held in single precision with the decimals it has: rounded to its own 7 significant
// digits first (15.000001 and 83.1439972 are a single's binary noise around 15 and 83.144),
// then to at most maxDecimals; no exponent, no trailing zeros, no group separators, the
// locale's decimal character, never "-0".
QString singleValueText(double value, int maxDecimals, const QLocale& locale = QLocale::c());

// The locale numbers are shown in (the default one: its decimal character), without thousands
// separators.
QLocale shownNumberLocale();

// ---- Numbers in the boxes and captions of a form ------------------------------------------
// A form writes every number with the decimal character of the interface language (App_Config's
// Decimal_Char, kept in step with it) and reads its boxes by the same rule, so that a box always
// takes back what the form itself put there ("30,0" in German, "30.0" in English).

// The decimal character of the forms: "," or ".".
QChar formDecimalChar();

// The text as a number: optional sign, digits, at most one decimal character (the given one;
// the other of "." and "," is refused, as it would be read as a thousands separator), blanks
// around it allowed. "Not Set", "", "1.2.3" and "1e5" are not numbers.
std::optional<double> parseLocaleNumber(const QString& text, QChar decimalChar = formDecimalChar());

// The shortest text (at most seven significant digits, no exponent) that reads back to the
// same single-precision value.
QString shortestSingleText(float value, QChar decimalChar = formDecimalChar());

// The value rounded (halves to even) to exactly `decimals` places ("30,0"), never "-0,0".
QString formFixedText(double value, int decimals, QChar decimalChar = formDecimalChar());

// The value rounded (halves to even) to at most `maxDecimals` places, without trailing zeros
// ("14,5", "25").
QString formNumberText(double value, int maxDecimals, QChar decimalChar = formDecimalChar());

// A whole count as a reader of the interface language reads it: with its thousands grouping
// ("24,576" in English, "24 576" in French, "24.576" in German).
QString countText(qint64 count);

} // namespace kalvix
