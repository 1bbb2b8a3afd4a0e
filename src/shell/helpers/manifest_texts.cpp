/*
 * Turns the texts stored in a logger record into what is shown. Manifests and single-line fields
 * first pass through storedManifest, which empties erased memory and swaps control characters for
 * blanks one for one, so cutting by position afterwards still matches the logger's layout. The
 * manifest functions then cut to what a logger holds and append the cut word; the field functions
 * only trim, so that word never enters an editable box.
 */
#include "shell/helpers/manifest_texts.h"

#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

namespace kalvix {

namespace {

QString showable(const QString& stored, bool keepLineBreaks)
{
    QString out = stored;
    for (QChar& c : out) {
        if (c.category() != QChar::Other_Control)
            continue;
        if (keepLineBreaks && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
            continue;
        c = QLatin1Char(' ');
    }
    return out;
}

// A stored manifest as its lines are cut from it: showable, empty when erased.
QString storedManifest(const QString& stored)
{
    // The erased check needs the raw text: showable would turn NULs into blanks, yet keep code
    // 255, which is a letter and no control character.
    return isErasedMemoryText(stored) ? QString() : showable(stored, false);
}

// Whether anything but blanks lies past what a logger holds.
bool holdsMore(const QString& text, int capacity) { return !text.mid(capacity).trimmed().isEmpty(); }

QString withCutWord(const QString& kept)
{
    // Kept is empty when the logger's part is blank but text follows it; the cut word then stands
    // alone, without a leading blank.
    return kept.isEmpty() ? textCutWord() : kept + QLatin1Char(' ') + textCutWord();
}

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

QString showableText(const QString& stored) { return showable(stored, false); }

QString showableLines(const QString& text) { return showable(text, true); }

bool isErasedMemoryText(const QString& text)
{
    bool filler = false;
    for (const QChar c : text) {
        if (c.unicode() == 0xFF || c.unicode() == 0)
            filler = true;
        else if (c != QLatin1Char(' '))
            return false;
    }
    return filler;
}

QString textCutWord()
{
    return Language_Text_Or("GRAPH_TREE", "TEXT_CUT", "(cut: the file holds more than a logger can)");
}

QString ownerManifestText(const QString& stored) { return ownerManifestText(stored, TagSetup::kOwnerManifestLength); }

QString ownerManifestText(const QString& stored, int capacity)
{
    const QString text = storedManifest(stored);
    if (text.trimmed().isEmpty())
        return resTextOr(212, "Not Set");
    // Capacity counts stored positions, so the cut comes before the trim: with 32, a name behind
    // two blanks keeps at most 30 characters.
    if (holdsMore(text, capacity))
        return withCutWord(text.left(capacity).trimmed());
    return text.trimmed();
}

QStringList manifestPieces(const QString& stored, const QList<int>& lengths)
{
    const QString text = storedManifest(stored);
    QStringList pieces;
    int from = 0;
    for (const int length : lengths) {
        pieces << text.mid(from, length).trimmed();
        from += length;
    }
    // Here from is the sum of the lengths, 64 + 64 + 64 + 258 = 450 for four user manifests. The
    // empty check guards last() when no lengths were given.
    if (!pieces.isEmpty() && holdsMore(text, from))
        pieces.last() = withCutWord(pieces.last());
    return pieces;
}

QString manifestWhole(const QString& stored, int capacity)
{
    const QString text = storedManifest(stored);
    const QString kept = text.left(capacity).trimmed();
    return holdsMore(text, capacity) ? withCutWord(kept) : kept;
}

QStringList userManifestLines(const TagSetup& setup)
{
    if (keepsFourUserManifests(setup.logger_type))
        return manifestPieces(setup.User_Manifest_Text, {64, 64, 64, TagSetup::kUserManifestLength});
    QStringList lines;
    const QString text = storedManifest(setup.manifest_text);
    const int first = TagSetup::kManifestLine1Length;
    // Positions 0-34, then the 32 left of 67. Leading blanks stay, and an erased manifest still
    // gives two entries.
    lines << withoutTrailingBlanks(text.mid(0, first))
          << withoutTrailingBlanks(text.mid(first, TagSetup::kManifestTextLength - first));
    if (holdsMore(text, TagSetup::kManifestTextLength))
        lines.last() = withCutWord(lines.last());
    return lines;
}

QString fieldText(const QString& stored) { return storedManifest(stored).trimmed(); }

HeldText heldText(const QString& stored) { return {stored, fieldText(stored)}; }

QString fieldLines(const QString& stored)
{
    if (isErasedMemoryText(stored))
        return {};
    // Line breaks must survive until the replacements, which take each CR LF pair first; otherwise
    // one break would become two.
    QString lines = showable(stored, true);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.trimmed();
}

HeldText heldLines(const QString& stored) { return {stored, fieldLines(stored)}; }

QString userManifestWhole(const TagSetup& setup)
{
    return keepsFourUserManifests(setup.logger_type)
               ? manifestWhole(setup.User_Manifest_Text, kUserManifestsCapacity)
               : manifestWhole(setup.manifest_text, TagSetup::kManifestTextLength);
}

} // namespace kalvix
