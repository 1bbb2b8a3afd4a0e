#pragma once

#include <QString>
#include <QStringList>

// Putting messages together from string-table pieces, many of which carry their own blank at
// one end (" Weeks", "Calibration due in ") because they were made to be glued to a number.
namespace kalvix {

// The pieces in order with exactly one blank between each two: a piece's own blank at a join
// counts, so none is doubled; empty pieces are left out.
QString joinWords(const QStringList& pieces);

// The text as a sentence: without blanks at its ends and closed by its stop, unless it ends
// in one already (".", "!", "?", or an abbreviation's point such as "10 Min.").
QString asSentence(const QString& text);

// The text as a title or a field's content: without blanks at its ends nor the stop of the
// sentence it was written for ("167 days", "QM461T Report"); an ellipsis stays.
QString asTitle(const QString& text);

// The text as a button's caption: without blanks at its ends nor the colon of the label it was
// also written for ("Default: " reads "Default" on a button, "Par défaut :" "Par défaut").
QString asCaption(const QString& text);

// The colon that follows a label, as the interface language writes it: French puts a blank
// before it, Dutch, German and Portuguese none. English keeps the form it is given (":",
// " :", ":  "), as its texts have always shown it; the blanks after the colon are kept in
// every language.
QString labelColon(const QString& english, int languageOffset);
QString labelColon(const QString& english);
// A label closed by the interface language's colon, unless it has one already ("Log
// duration:", "Durée d'enregistrement :").
QString asLabel(const QString& text);

} // namespace kalvix
