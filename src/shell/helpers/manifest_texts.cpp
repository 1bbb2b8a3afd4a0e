#include "shell/helpers/manifest_texts.h"

#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <algorithm>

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
    const QString text = showable(stored, false);
    return isErasedMemoryText(text.trimmed()) ? QString() : text;
}

// Whether anything but blanks lies past what a logger holds.
bool holdsMore(const QString& text, int capacity) { return !text.mid(capacity).trimmed().isEmpty(); }

QString withCutWord(const QString& kept)
{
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
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == 0xFF; });
}

QString textCutWord()
{
    return Language_Text_Or("GRAPH_TREE", "TEXT_CUT", "(cut: the file holds more than a logger can)");
}

QString ownerManifestText(const QString& stored)
{
    const QString text = storedManifest(stored);
    if (text.trimmed().isEmpty())
        return resTextOr(212, "Not Set");
    if (holdsMore(text, TagSetup::kOwnerManifestLength))
        return withCutWord(text.left(TagSetup::kOwnerManifestLength).trimmed());
    return text.trimmed();
}

QStringList userManifestLines(const TagSetup& setup)
{
    QStringList lines;
    if (keepsFourUserManifests(setup.logger_type)) {
        const QString text = storedManifest(setup.User_Manifest_Text);
        for (const auto& [from, length] : {std::pair{0, 64}, {64, 64}, {128, 64}, {192, TagSetup::kUserManifestLength}})
            lines << text.mid(from, length).trimmed();
        if (holdsMore(text, kUserManifestsCapacity))
            lines.last() = withCutWord(lines.last());
        return lines;
    }
    const QString text = storedManifest(setup.manifest_text);
    const int first = TagSetup::kManifestLine1Length;
    lines << withoutTrailingBlanks(text.mid(0, first))
          << withoutTrailingBlanks(text.mid(first, TagSetup::kManifestTextLength - first));
    if (holdsMore(text, TagSetup::kManifestTextLength))
        lines.last() = withCutWord(lines.last());
    return lines;
}

QString userManifestWhole(const TagSetup& setup)
{
    const bool four = keepsFourUserManifests(setup.logger_type);
    const QString text = storedManifest(four ? setup.User_Manifest_Text : setup.manifest_text);
    const int capacity = four ? kUserManifestsCapacity : TagSetup::kManifestTextLength;
    const QString kept = text.left(capacity).trimmed();
    return holdsMore(text, capacity) ? withCutWord(kept) : kept;
}

} // namespace kalvix
