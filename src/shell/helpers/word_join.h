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

} // namespace kalvix
