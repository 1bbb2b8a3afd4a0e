/*
 * Translates a finished message by looking its lines up backwards, from the words to the table id
 * or language file key they came from, and then reading the same source in the wanted language.
 * Text_In_Language indexes the texts of the language the message was made in (LanguageTexts),
 * tries each line as a whole text and then as a template with values, and joins the results with
 * the original line ends. Text_Following_Language keeps the first message, so no translation is
 * made from another translation.
 */
#include "shell/text_in_language.h"

#include "platform/profile/ini_document.h"
#include "shell/strings.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <optional>

namespace kalvix {

namespace {

// Where a text of the program comes from: a string-table id, or a [section] key of the language
// files.
struct TextSource {
    // 0 marks a text of the language file, found by section and key; table ids start at 101.
    int id = 0;
    QString section, key;
};

// The ids of the string table that hold English texts (the other languages add their offsets).
constexpr int kLastEnglishId = kLanguageDutch - 1;

// Takes one digit only, so %10 reads as marker 1 followed by a plain 0.
const QRegularExpression& marker()
{
    static const QRegularExpression m(QStringLiteral("%([1-9])"));
    return m;
}

// A text worth taking for the program's: long enough to be words, with a letter in it (a unit
// or a digit alone could stand in any message).
bool isWords(const QString& text)
{
    if (text.size() < 3)
        return false;
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

std::optional<profile::IniDocument> languageFile(int offset)
{
    QFile f(Language_Ini_Path(offset));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return profile::IniDocument::fromBytes(f.readAll());
}

// The texts of one language, by their words, and the templates among them (texts with %N).
class LanguageTexts {
public:
    explicit LanguageTexts(int offset)
    {
        const StringTable& table = resourceStrings();
        // Runs past kLastStringId up to the first Dutch id; ids without a text are skipped. Where
        // the language has no entry, text() gives the English one, so a line that was shown in
        // English for that reason is still recognised.
        for (int id = kFirstStringId; id <= kLastEnglishId; ++id)
            if (const auto text = table.text(id, offset))
                add(text->trimmed(), TextSource{id, {}, {}});
        // The file comes after the table, and add() keeps the first source of equal words, so the
        // table wins.
        if (const auto file = languageFile(offset)) {
            QString section;
            for (const QString& line : file->lines()) {
                if (const auto name = profile::sectionOfLine(line)) {
                    section = *name;
                    continue;
                }
                if (const auto kv = profile::keyValueOfLine(line))
                    add(profile::cleanValue(kv->second), TextSource{0, section, kv->first});
            }
        }
    }

    const TextSource* find(const QString& text) const
    {
        const auto it = m_texts.constFind(text);
        return it == m_texts.cend() ? nullptr : &*it;
    }

    // The first template the text is made from, with the values put into it (by marker number).
    const TextSource* findTemplate(const QString& text, QHash<QString, QString>& values) const
    {
        for (const Template& t : m_templates) {
            const QRegularExpressionMatch m = t.pattern.match(text);
            if (!m.hasMatch())
                continue;
            values.clear();
            bool consistent = true;
            for (int i = 0; i < t.markers.size(); ++i) {
                const QString value = m.captured(i + 1);
                const auto known = values.constFind(t.markers[i]);
                // A marker used twice must have caught the same value: "%1 of %1" takes "3 of 3"
                // but refuses "3 of 4".
                consistent = consistent && (known == values.cend() || *known == value);
                values.insert(t.markers[i], value);
            }
            if (consistent)
                return &t.source;
        }
        return nullptr;
    }

private:
    struct Template {
        QRegularExpression pattern;
        QStringList markers;   // the marker of each capture, in order
        TextSource source;
    };

    void add(const QString& text, const TextSource& source)
    {
        if (!isWords(text) || m_texts.contains(text))
            return;
        m_texts.insert(text, source);
        if (!text.contains(marker()))
            return;
        Template t;
        // Literal parts are escaped and each marker becomes a lazy capture: "File %2 in %1"
        // matches "File a in b" with the captures a and b, and markers holds 2 and 1 to tell which
        // value is which.
        QString pattern = QStringLiteral("^");
        qsizetype at = 0;
        for (auto it = marker().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*?)");
            t.markers << m.captured(1);
            at = m.capturedEnd();
        }
        pattern += QRegularExpression::escape(text.mid(at)) + QStringLiteral("$");
        t.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
        t.source = source;
        m_templates << t;
    }

    QHash<QString, TextSource> m_texts;
    QList<Template> m_templates;
};

// The text of a source in a language; nullopt when that language lacks it.
std::optional<QString> textOf(const TextSource& source, int offset, const std::optional<profile::IniDocument>& file)
{
    // Table texts fall back to English; file texts do not, and a missing or empty one gives
    // nullopt, so a line is never replaced by nothing.
    if (source.id != 0)
        return resourceStrings().text(source.id, offset);
    if (!file)
        return std::nullopt;
    const auto value = file->value(source.section, source.key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return *value;
}

// Walks the template once instead of replacing marker by marker, so a value that itself holds "%2"
// is not filled in again. A marker without a value stays as written.
QString withValues(QString text, const QHash<QString, QString>& values)
{
    QString out;
    qsizetype at = 0;
    for (auto it = marker().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += values.value(m.captured(1), m.captured(0));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

} // namespace

QString Text_In_Language(const QString& text, int madeIn, int wanted)
{
    madeIn = Normalised_Language_Offset(madeIn);
    wanted = Normalised_Language_Offset(wanted);
    if (madeIn == wanted || text.trimmed().isEmpty())
        return text;
    const LanguageTexts from(madeIn);
    const std::optional<profile::IniDocument> wantedFile = languageFile(wanted);
    // The pair \r\n stands first so that it counts as one line end, not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QString out;
    qsizetype at = 0;
    const auto translateLine = [&](const QString& line) {
        const QString words = line.trimmed();
        if (words.isEmpty())
            return line;
        const qsizetype lead = line.indexOf(words);
        const QString before = line.left(lead), after = line.mid(lead + words.size());
        // The whole text goes first, since a template that begins or ends with a marker could
        // match it too.
        if (const TextSource* s = from.find(words))
            if (const auto t = textOf(*s, wanted, wantedFile))
                return before + t->trimmed() + after;
        QHash<QString, QString> values;
        if (const TextSource* s = from.findTemplate(words, values))
            if (const auto t = textOf(*s, wanted, wantedFile))
                return before + withValues(t->trimmed(), values) + after;
        return line;
    };
    for (auto it = lineEnd.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += translateLine(text.mid(at, m.capturedStart() - at)) + m.captured(0);
        at = m.capturedEnd();
    }
    return out + translateLine(text.mid(at));
}

std::function<QString()> Text_Following_Language(const QString& text)
{
    // Read at once, not in the lambda: by the time that runs, the language may no longer be the
    // one the text is in.
    const int madeIn = currentLanguageOffset();
    return [text, madeIn] { return Text_In_Language(text, madeIn, currentLanguageOffset()); };
}

} // namespace kalvix
