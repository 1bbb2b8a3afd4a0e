#pragma once

#include <QString>
#include <QStringList>

// The texts a logger record keeps, its manifests above all, as they come from a logger's memory
// or from a data file of any age: every window, print, the e-mail and the exports show them
// through these, so that one record reads the same wherever it is shown.
namespace kalvix {

struct TagSetup;

// What a logger holds: four user manifests of 64, 64, 64 and 258 characters for the loggers that
// keep four (keepsFourUserManifests), the two-line manifest of 67 for the others, and an owner
// page of 64.
inline constexpr int kUserManifestsCapacity = 450;

// A stored text made fit to show on one line: each control character becomes a blank, so that
// none cuts or hides what follows it. A NUL is how a logger pads a field (every read of a logger
// takes it as a blank), and a data file may hold one anywhere; a tab or a line break would split
// a line of the e-mail or of the CSV. Every other character stays where it was: a piece of a
// stored field (characters 65-128) is the same piece after.
QString showableText(const QString& stored);
// The same for a text of lines (an e-mail's body): its carriage returns and line feeds stay.
QString showableLines(const QString& text);

// Erased memory: a logger's field that was never written reads as its erased filler, code 255
// (an owner page as 64 'ÿ'), or as NULs where an adapter reads it so; a text of nothing but those
// and blanks is no text at all, wherever it is shown. False for an empty text and for one of
// blanks alone (a field written blank).
bool isErasedMemoryText(const QString& text);

// The owner manifest as shown: the showable text, trimmed; "Not Set" (string 212) when nothing is
// set (nothing but blanks and NULs, or an erased page); a text longer than an owner page cut
// there, with the cut word. The page holds 64 characters unless `capacity` says otherwise (a
// button logger's holds 32).
QString ownerManifestText(const QString& stored);
QString ownerManifestText(const QString& stored, int capacity);

// A manifest of a logger that keeps it in pieces of the given lengths, as the pieces are shown:
// each showable and trimmed, all empty for an erased manifest; what a file holds past the pieces
// is cut, the cut word at the end of the last piece.
QStringList manifestPieces(const QString& stored, const QList<int>& lengths);
// A manifest of a logger that holds `capacity` characters of it, as one text: what the logger
// holds of it, showable and trimmed, and the cut word where more was cut.
QString manifestWhole(const QString& stored, int capacity);

// The user manifest's lines: for the loggers that keep four the pieces 1-64, 65-128, 129-192 and
// 193-450 of User_Manifest_Text, each trimmed; for the others the lines 1-35 and 36-67 of
// manifest_text, each without its trailing blanks. What a file holds past what a logger holds
// is cut, the cut word at the end of the last line; an erased manifest has empty lines.
QStringList userManifestLines(const TagSetup& setup);
// The same manifest as one text (an export's field): what a logger holds of it, trimmed, and the
// cut word where more was cut.
QString userManifestWhole(const TagSetup& setup);

// The word put where a text longer than a logger holds is cut.
QString textCutWord();

// A text read from a logger that a form shows for editing (a manifest line, an owner name, a
// location). The box shows it as every window does: control characters as blanks, trimmed, an
// erased field empty, and never the cut word (what the box holds is written back). What is
// written back is the logger's own text while the box still shows what it was filled with, so
// that a field the user left alone keeps what the logger holds (its erased memory, a NUL, its
// blanks), and what the box holds once the user changed it.
struct HeldText {
    QString held;    // what the logger holds
    QString shown;   // what its box was filled with

    bool untouched(const QString& boxText) const { return boxText == shown; }
    QString written(const QString& boxText) const { return untouched(boxText) ? held : boxText; }
};
HeldText heldText(const QString& stored);
// The same for a box of several lines: its line breaks stay, each as the one line feed such a
// box gives back.
HeldText heldLines(const QString& stored);
// What those boxes show of a logger's text, and a field or a box that only shows it.
QString fieldText(const QString& stored);
QString fieldLines(const QString& stored);

} // namespace kalvix
