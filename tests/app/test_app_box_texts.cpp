// No source of the program hands a message box words written in English: every text a box
// shows comes from the string table or the language files (an English text there is only the
// fallback of such a lookup, for a language file that lacks it). The check reads every source of
// src, windows and logic alike: each call that shows a box (showProgramMessage, prompts().message
// and input, MsgBox_With_Icon, Timed_MsgBox, and the annotation save's tellUser that wraps the
// first) and each text or title given to a box's request, and every string literal in it that
// holds a word and is not the English fallback of a lookup
// (Language_Text_Or("SECTION", "KEY", "…"), resTextOr(id, "…"), a window's own text("KEY", "…")).
// A text put into a variable first and shown later is not seen: this guards the common case.
// No source is excepted.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The source with its // and /* */ comments blanked out (string literals kept).
QString withoutComments(const QString& s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == u'\\')
                    ++i;
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
            while (i < out.size() && out[i] != u'\n')
                out[i++] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
            for (; i + 1 < out.size() && !(out[i] == u'*' && out[i + 1] == u'/'); ++i)
                if (out[i] != u'\n')
                    out[i] = u' ';
            if (i + 1 < out.size())
                out[i] = out[i + 1] = u' ';
        }
    }
    return out;
}

// From an opening bracket at open to its partner, or from an assignment to its semicolon.
QString extent(const QString& s, qsizetype from, bool toSemicolon)
{
    int depth = 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < s.size() && s[i] != c; ++i)
                if (s[i] == u'\\')
                    ++i;
        } else if (c == u'(' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u'}') {
            if (--depth <= 0 && !toSemicolon)
                return s.mid(from, i + 1 - from);
            if (depth < 0)
                return s.mid(from, i - from);
        } else if (c == u';' && depth <= 0 && toSemicolon) {
            return s.mid(from, i - from);
        }
    }
    return s.mid(from);
}

struct Finding {
    QString where;
    QString literal;
};

// The English words of one call or assignment.
QStringList englishLiterals(const QString& code)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // A literal that is a lookup's English fallback: after "name(" and a number or one or two
    // string literals (section and key).
    static const QRegularExpression lookupBefore(
        QStringLiteral(R"re(\w+\(\s*(?:\d+|(?:QStringLiteral\()?"[^"]*"\)?(?:\s*,\s*"[^"]*")?)\s*,\s*(?:QStringLiteral\(|QLatin1String\()?$)re"));
    // A word of at least two letters. Not words: a key (upper case and underscores, or one run
    // of letters with a capital inside), a file's extension, the program's own name. A routine's
    // name (Find_Matching_Logger_Record) is no key: a box titled with it names the routine.
    static const QRegularExpression word(QStringLiteral(R"re([A-Za-z]*[a-z][A-Za-z]*)re"));
    static const QRegularExpression keyLike(QStringLiteral(
        R"re(^(?![A-Z][a-z])[A-Za-z0-9]+(_[A-Za-z0-9]+)+$|^[A-Z0-9_ ]+$|^[A-Za-z][a-z0-9]*[A-Z][A-Za-z0-9]*$|^\.\w+$)re"));
    QStringList found;
    // A literal that only continues the one before it ("…" "…") is judged with it.
    qsizetype previousEnd = -1;
    bool previousIsFallback = false;
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured(1);
        const bool continues = previousEnd >= 0 && code.mid(previousEnd, m.capturedStart() - previousEnd).trimmed().isEmpty();
        previousEnd = m.capturedEnd();
        if (!continues)
            previousIsFallback = lookupBefore.match(code.left(m.capturedStart())).hasMatch();
        if (previousIsFallback)
            continue;
        if (keyLike.match(text).hasMatch() || text == QLatin1String("Kalvix4"))
            continue;
        bool hasWord = false;
        for (auto w = word.globalMatch(text); w.hasNext() && !hasWord;)
            hasWord = w.next().capturedLength() >= 2;
        if (hasWord)
            found << text;
    }
    return found;
}

// The English words of the boxes of one source file's text.
std::vector<Finding> boxTextsOf(const QString& text, const QString& shownAs)
{
    const QString source = withoutComments(text);
    static const QRegularExpression calls(QStringLiteral(
        R"re(\b(?:showProgramMessage|prompts\(\)\s*\.\s*(?:message|input)|MsgBox_With_Icon|MsgBox_With_App_Icon|Timed_MsgBox|tellUser)\s*\()re"));
    // A box request's text or title set on its own: r.text = …; m.title = …; r.prompt = …;
    static const QRegularExpression fields(QStringLiteral(R"re(\b\w+\s*\.\s*(?:text|title|prompt)\s*=(?!=))re"));
    std::vector<Finding> out;
    const auto add = [&](qsizetype at, const QString& code) {
        const int line = int(source.left(at).count(u'\n')) + 1;
        for (const QString& l : englishLiterals(code))
            out.push_back({shownAs + QLatin1Char(':') + QString::number(line), l});
    };
    for (auto it = calls.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(m.capturedStart(), extent(source, m.capturedEnd() - 1, false));
    }
    for (auto it = fields.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(m.capturedStart(), extent(source, m.capturedEnd(), true));
    }
    return out;
}

std::vector<Finding> boxTextsIn(const QString& path, const QString& shownAs)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{shownAs, QStringLiteral("(cannot be read)")}};
    return boxTextsOf(QString::fromUtf8(f.readAll()), shownAs);
}

} // namespace

TEST(BoxTexts, NoSourceWritesABoxsWordsInEnglish)
{
    const QString tree = QStringLiteral(KALVIX_SOURCE_TREE);
    int files = 0;
    std::vector<Finding> english;
    QDirIterator it(tree, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(tree.size() + 1);
        ++files;
        for (Finding& f : boxTextsIn(path, relative))
            english.push_back(std::move(f));
    }
    ASSERT_GT(files, 0) << "no sources under " << tree.toStdString();
    for (const Finding& f : english)
        ADD_FAILURE() << f.where.toStdString() << ": \"" << f.literal.toStdString() << '"';
}

// The check itself, on sources made for it: it finds what it is for and lets the lookups be.
TEST(BoxTexts, TheCheckTellsEnglishWordsFromLookupsFallbacks)
{
    const struct {
        const char* code;
        int english;
    } cases[] = {
        {R"c(showProgramMessage(QStringLiteral("No axis info"), PromptIcon::Exclamation);)c", 1},
        {R"c(showProgramMessage(Language_Text_Or("GRAPH_HORZLINE", "NO_AXIS_INFO", "No axis info"), PromptIcon::Exclamation);)c", 0},
        {R"c(showProgramMessage(resTextOr(183, "Operation Cancelled."), PromptIcon::Information);)c", 0},
        {R"c(showProgramMessage(text("OPERATION_COMPLETE", "Operation Complete") + QStringLiteral("\n\n"), PromptIcon::None);)c", 0},
        {R"c(prompts().message({QString(), QStringLiteral("FT Error = ") + QString::number(s), PromptButtons::Ok});)c", 1},
        {R"c(r.text = QStringLiteral("Delete current data in log file?");)c", 1},
        {R"c(r.title = QStringLiteral("Kalvix4");)c", 0},
        {R"c(m.text = words(QStringLiteral("GRAPH_COMMENTS"), QStringLiteral("UNSAVED_CHANGES"));)c", 0},
        {R"c(showProgramMessage(QStringLiteral("326 - ") + x, PromptIcon::None); // "An English comment")c", 0},
        {R"c(showProgramMessage(lifeText("NOTE1_TEXT", "Operation Life starts on the date of first use "
                                                "or 3 years after"), PromptIcon::Information);)c", 0},
        {R"c(showProgramMessage(QStringLiteral("Value out of range. ") + QStringLiteral("Range is: ") + range, PromptIcon::None);)c", 2},
        {R"c(showProgramMessage(formText(QStringLiteral("NoChannelsEnabledWarning")), PromptIcon::None);)c", 0},
        {R"c(showProgramMessage(QStringLiteral("Error"), PromptIcon::None);)c", 1},
        {R"c(showProgramMessage(res(343, QStringLiteral("Please try again in a few moments.")), PromptIcon::None);)c", 0},
        {R"c(showProgramMessage(QStringLiteral("Find_Matching_Logger_Record"), words, PromptIcon::Exclamation);)c", 1},
        {R"c(showProgramMessage(Language_Text_Or("CURRENT_4_20mA", "VOLTAGE_100mV", "Volts"), PromptIcon::None);)c", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(boxTextsOf(QString::fromUtf8(c.code), QStringLiteral("case")).size()), c.english) << c.code;
}
