/*
 * Joins string-table pieces into one message and fits a text's end to its use as sentence, title,
 * caption or label. The functions keep no state and return new strings. The label functions depend
 * on the interface language, which the one-argument labelColon takes from currentLanguageOffset.
 */
#include "shell/helpers/word_join.h"

#include "shell/strings.h"

namespace kalvix {

namespace {

qsizetype trailingBlanks(const QString& s)
{
    qsizetype n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == QLatin1Char(' '))
        ++n;
    return n;
}

qsizetype leadingBlanks(const QString& s)
{
    qsizetype n = 0;
    while (n < s.size() && s[n] == QLatin1Char(' '))
        ++n;
    return n;
}

} // namespace

QString joinWords(const QStringList& pieces)
{
    QString out;
    // {"Calibration due in ", "3", " Weeks"} gives "Calibration due in 3 Weeks": leading blanks go
    // as a piece comes in, trailing ones when the next piece or the end is reached.
    for (const QString& piece : pieces) {
        const QString p = piece.mid(leadingBlanks(piece));
        if (p.trimmed().isEmpty())
            continue;
        if (!out.isEmpty()) {
            out.chop(trailingBlanks(out));
            out += QLatin1Char(' ');
        }
        out += p;
    }
    out.chop(trailingBlanks(out));
    return out;
}

QString asSentence(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('!')) || t.endsWith(QLatin1Char('?')))
        return t;
    return t + QLatin1Char('.');
}

QString asTitle(const QString& text)
{
    QString t = text.trimmed();
    // The test for ".." keeps an ellipsis whole; the second trim drops a blank that stood before
    // the stop.
    if (t.endsWith(QLatin1Char('.')) && !t.endsWith(QLatin1String("..")))
        t.chop(1);
    return t.trimmed();
}

QString asCaption(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

QString labelColon(const QString& english, int languageOffset)
{
    const qsizetype colon = english.indexOf(QLatin1Char(':'));
    if (colon < 0 || Normalised_Language_Offset(languageOffset) == kLanguageEnglish)
        return english;
    // Text before the colon is dropped: in German " :  " gives ":  ".
    const QString after = english.mid(colon + 1);
    return (languageOffset == kLanguageFrench ? QStringLiteral(" :") : QStringLiteral(":")) + after;
}

QString labelColon(const QString& english) { return labelColon(english, currentLanguageOffset()); }

QString asLabel(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.endsWith(QLatin1Char(':')) ? t : t + labelColon(QStringLiteral(":"));
}

} // namespace kalvix
