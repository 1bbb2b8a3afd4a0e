// kalvix_unity_names <target> <source root> <list file> [<stamp>]
//
// The unity build joins a target's sources in batches, and what a file keeps to itself (its
// unnamed namespace, its static and inline functions, its namespace-scope constants, the types
// it defines) is then seen by the files after it in the batch. Two files that define the same
// such name build apart but clash when a batch holds both ("redefinition of ..."), or, worse,
// become one overload set where a call quietly reaches the other file's function; a name of an
// inner namespace hides the outer one's, and the files' using-directives join namespaces. Which
// files share a batch follows from their names and the batch size, so a new file can break a
// build that did not change. This reads every file of the target (one path a line in the list
// file) and fails when two of them define the same such name, in whatever namespaces, so that
// the target builds in batches of any size and order; else it writes the stamp, if given.
//
// It reads the text, not the program: enough of C++ to find the names a file defines at
// namespace scope, with comments, strings and preprocessor lines set aside. A macro call that
// opens a declaration (TEST(...) { ... }, Q_DECLARE_METATYPE(...)) defines nothing here.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class TokenKind { Word, Number, Text, Punct };

struct Token {
    TokenKind kind;
    std::string text;
    int line;
};

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    std::vector<Token> tokens()
    {
        std::vector<Token> out;
        bool lineStart = true;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++line_;
                lineStart = true;
                ++i_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i_;
            } else if (startsWith("//")) {
                skipTo("\n", false);
            } else if (startsWith("/*")) {
                i_ += 2;
                skipTo("*/", true);
            } else if (c == '#' && lineStart) {
                skipDirective();
            } else {
                lineStart = false;
                out.push_back(next());
            }
        }
        return out;
    }

private:
    bool startsWith(std::string_view p) const { return s_.compare(i_, p.size(), p) == 0; }

    // Moves past the next `end`, or up to it when `past` is false (a line comment's line end).
    void skipTo(std::string_view end, bool past)
    {
        std::size_t stop = s_.find(end, i_);
        stop = stop == std::string::npos ? s_.size() : stop + (past ? end.size() : 0);
        line_ += int(std::count(s_.begin() + long(i_), s_.begin() + long(stop), '\n'));
        i_ = stop;
    }

    // A directive runs to its line's end, over escaped line ends and comments.
    void skipDirective()
    {
        while (i_ < s_.size() && s_[i_] != '\n') {
            if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
                ++line_;
                i_ += 2;
            } else if (startsWith("/*")) {
                i_ += 2;
                skipTo("*/", true);
            } else if (startsWith("//")) {
                skipTo("\n", false);
            } else {
                ++i_;
            }
        }
    }

    // A quoted literal from its opening quote, escapes included.
    void skipQuoted()
    {
        const char quote = s_[i_++];
        while (i_ < s_.size() && s_[i_] != quote) {
            if (s_[i_] == '\\')
                ++i_;
            else if (s_[i_] == '\n')
                ++line_;
            ++i_;
        }
        ++i_;
    }

    Token next()
    {
        const int line = line_;
        const char c = s_[i_];
        if (isWordStart(c)) {
            std::size_t e = i_;
            while (e < s_.size() && isWordChar(s_[e]))
                ++e;
            std::string word = s_.substr(i_, e - i_);
            i_ = e;
            const bool quote = i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'');
            if (quote && s_[i_] == '"' && (word == "R" || word == "u8R" || word == "LR" || word == "uR" || word == "UR")) {
                // R"delim( ... )delim"
                const std::size_t open = std::min(s_.find('(', i_), s_.size());
                const std::string close = ")" + s_.substr(i_ + 1, open - i_ - 1) + "\"";
                i_ = open;
                skipTo(close, true);
                return {TokenKind::Text, "\"\"", line};
            }
            if (quote && (word == "u8" || word == "L" || word == "u" || word == "U")) {
                skipQuoted();
                return {TokenKind::Text, "\"\"", line};
            }
            return {TokenKind::Word, std::move(word), line};
        }
        if (isDigit(c) || (c == '.' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1]))) {
            // Digit separators (1'000) and exponents' signs belong to the number.
            std::size_t e = i_ + 1;
            while (e < s_.size()
                   && (isWordChar(s_[e]) || s_[e] == '.' || s_[e] == '\''
                       || ((s_[e] == '+' || s_[e] == '-') && std::strchr("eEpP", s_[e - 1]) != nullptr)))
                ++e;
            Token t{TokenKind::Number, s_.substr(i_, e - i_), line};
            i_ = e;
            return t;
        }
        if (c == '"' || c == '\'') {
            skipQuoted();
            return {TokenKind::Text, "\"\"", line};
        }
        // ">>" stays two tokens: it may close two template argument lists.
        for (const std::string_view pair : {"::", "->", "<<", "<=", ">=", "==", "!=", "&&", "||"})
            if (startsWith(pair)) {
                i_ += 2;
                return {TokenKind::Punct, std::string(pair), line};
            }
        ++i_;
        return {TokenKind::Punct, std::string(1, c), line};
    }

    const std::string& s_;
    std::size_t i_ = 0;
    int line_ = 1;
};

// A name a file defines where the files after it in a batch see it.
struct Definition {
    std::string name;
    std::string scope;   // the namespace it is in, "" for the global one
    std::string what;
    int line;
    std::string from;    // what a using-declaration names, as written ("test::pump")
};

bool isMacroName(const std::string& w)
{
    return w.size() > 1 && std::all_of(w.begin(), w.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || isDigit(c) || c == '_';
    });
}

bool isTypeKeyword(const std::string& w) { return w == "struct" || w == "class" || w == "union" || w == "enum"; }

// Finds the names a file's namespace-scope declarations define.
class Reader {
public:
    explicit Reader(const std::vector<Token>& tokens) : t_(tokens) {}

    std::vector<Definition> read()
    {
        scopes_.push_back({"", false});
        std::size_t i = 0;
        while (i < t_.size())
            i = readScope(i);   // a stray "}" ends no scope of the file
        return found_;
    }

private:
    struct Scope {
        std::string name;   // the named namespaces' path
        bool unnamed;       // in an unnamed namespace, whose names are the enclosing one's
    };

    // A declaration's head without its template parameters, attributes and specifiers.
    struct Head {
        std::vector<std::size_t> words;   // indexes into the tokens
        bool isStatic = false;
        bool isConst = false;
        bool isExtern = false;
        bool isInline = false;
        bool specialisation = false;
    };

    bool is(std::size_t i, std::string_view text) const { return i < t_.size() && t_[i].text == text; }
    bool isWord(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::Word; }

    // The index after the bracket that closes the one at i.
    std::size_t skipBalanced(std::size_t i) const
    {
        int depth = 0;
        for (; i < t_.size(); ++i) {
            if (t_[i].kind != TokenKind::Punct)
                continue;
            const std::string& x = t_[i].text;
            if (x == "(" || x == "[" || x == "{")
                ++depth;
            else if ((x == ")" || x == "]" || x == "}") && --depth == 0)
                return i + 1;
        }
        return i;
    }

    // The index of the next `text` outside brackets, from i.
    std::size_t find(std::size_t i, std::string_view text) const
    {
        while (i < t_.size() && !is(i, text))
            i = is(i, "(") || is(i, "[") || is(i, "{") ? skipBalanced(i) : i + 1;
        return i;
    }

    void add(std::size_t token, std::string what)
    {
        found_.push_back({t_[token].text, scopes_.back().name, std::move(what), t_[token].line, {}});
    }

    // Reads declarations from i up to the "}" that closes the scope; returns past it.
    std::size_t readScope(std::size_t i)
    {
        while (i < t_.size() && !is(i, "}"))
            i = is(i, ";") ? i + 1 : readDeclaration(i);
        return i + 1;
    }

    // One declaration at namespace scope from i; returns the index after it.
    std::size_t readDeclaration(std::size_t i)
    {
        if (isWord(i) && isMacroName(t_[i].text)) {
            // Qt's namespace macros stand for nothing here.
            if (t_[i].text.ends_with("_NAMESPACE"))
                return i + 1;
            // A macro call, with the body a test macro takes.
            if (is(i + 1, "(")) {
                i = skipBalanced(i + 1);
                if (is(i, "{"))
                    return skipBalanced(i);
                return is(i, ";") ? i + 1 : i;
            }
        }
        if (is(i, "namespace") || (is(i, "inline") && is(i + 1, "namespace")))
            return readNamespace(i + (is(i, "inline") ? 2 : 1));
        if (is(i, "extern") && i + 1 < t_.size() && t_[i + 1].kind == TokenKind::Text && is(i + 2, "{"))
            return readScope(i + 3);   // extern "C" { ... }: the names stay where they were

        // The head, up to ";" or the "{" of a body, brackets skipped. A constructor's member
        // initialised with braces after "):" ("a{1}", "Base<T>{}") opens no body.
        std::vector<std::size_t> head;
        bool initialisers = false;
        while (i < t_.size() && !is(i, ";") && !is(i, "}")) {
            if (is(i, "{") && !(initialisers && (isWord(i - 1) || is(i - 1, ">"))))
                break;
            if (is(i, ":") && is(i - 1, ")"))
                initialisers = true;
            head.push_back(i);
            i = is(i, "(") || is(i, "[") || is(i, "{") ? skipBalanced(i) : i + 1;
        }
        const Head h = strip(head);
        const bool body = is(i, "{");
        classify(h, body);
        if (!body)
            return is(i, ";") ? i + 1 : i;
        const std::size_t klass = classHead(h);
        if (klass != std::string::npos && t_[h.words[0]].text == "enum"
            && (h.words.size() < 2 || !isTypeKeyword(t_[h.words[1]].text)))
            enumerators(i);
        const std::size_t after = skipBalanced(i);
        // A function's body ends its declaration; a class's or an initialiser's is followed by
        // the rest of it, up to ";".
        if (klass == std::string::npos && !h.words.empty() && isFunction(h))
            return after;
        return std::min(t_.size(), find(after, ";") + 1);
    }

    std::size_t readNamespace(std::size_t i)
    {
        std::string path;
        while (i < t_.size() && !is(i, "{") && !is(i, ";") && !is(i, "="))
            path += t_[i++].text;
        if (!is(i, "{"))   // an alias
            return std::min(t_.size(), find(i, ";") + 1);
        const Scope outer = scopes_.back();
        if (path.empty())
            scopes_.push_back({outer.name, true});
        else
            scopes_.push_back({outer.name + "::" + path, outer.unnamed});
        i = readScope(i + 1);
        scopes_.pop_back();
        return i;
    }

    Head strip(const std::vector<std::size_t>& head) const
    {
        Head h;
        std::size_t k = 0;
        while (k < head.size()) {
            const std::string& w = t_[head[k]].text;
            if (w == "template") {
                // "template <>" specialises, "template class X<int>;" instantiates: no new name.
                if (k + 2 < head.size() && t_[head[k + 1]].text == "<" && t_[head[k + 2]].text == ">")
                    h.specialisation = true;
                int depth = 0;
                for (++k; k < head.size(); ++k) {
                    const std::string& x = t_[head[k]].text;
                    if (x == "<")
                        ++depth;
                    else if (x == ">" && --depth == 0)
                        break;
                }
                if (k == head.size())
                    h.specialisation = true;
                ++k;
                continue;
            }
            if (w == "static")
                h.isStatic = true;
            else if (w == "const" || w == "constexpr" || w == "constinit")
                h.isConst = true;
            else if (w == "extern")
                h.isExtern = true;
            else if (w == "inline")
                h.isInline = true;
            else if (w != "[" && w != "alignas" && w != "consteval" && w != "thread_local" && w != "volatile") {
                h.words.assign(head.begin() + long(k), head.end());
                return h;
            }
            ++k;   // [[attributes]] and alignas(...) are one token here, their brackets skipped
        }
        return h;
    }

    // Where the name stands in the head of a class's or an enumeration's definition ("struct
    // Name final : Base"); the head's size when it names none or one defined elsewhere ("struct
    // A::B", "struct X<int>"); npos when the head is no such thing ("struct stat statOf(...)").
    std::size_t classHead(const Head& h) const
    {
        const std::size_t n = h.words.size();
        const auto word = [&](std::size_t k) -> const std::string& { return t_[h.words[k]].text; };
        if (n == 0 || !isTypeKeyword(word(0)))
            return std::string::npos;
        std::size_t k = 1;
        if (word(0) == "enum" && k < n && isTypeKeyword(word(k)))
            ++k;
        while (k < n && (word(k) == "[" || word(k) == "alignas"))
            ++k;
        if (k == n || word(k) == ":")
            return n;
        std::size_t after = k + 1;
        const bool qualified = after < n && word(after) == "::";
        while (after < n && word(after) == "::")
            after += 2;
        if (after < n && word(after) == "<")
            return n;
        if (after < n && word(after) == "final")
            ++after;
        if (after >= n || word(after) == ":")
            return qualified ? n : k;
        return std::string::npos;
    }

    bool isFunction(const Head& h) const
    {
        bool paren = false;
        for (const std::size_t k : h.words) {
            if (t_[k].text == "=")
                return false;
            paren = paren || t_[k].text == "(";
        }
        return paren;
    }

    // An unscoped enumeration's enumerators belong to the namespace around it.
    void enumerators(std::size_t open)
    {
        const std::size_t close = skipBalanced(open) - 1;
        bool expectName = true;
        for (std::size_t k = open + 1; k < close;) {
            if (expectName && isWord(k))
                add(k, "enumerator");
            expectName = is(k, ",");
            k = is(k, "(") || is(k, "[") || is(k, "{") ? skipBalanced(k) : k + 1;
        }
    }

    void classify(const Head& h, bool body)
    {
        if (h.words.empty() || h.specialisation)
            return;
        const auto word = [&](std::size_t k) -> const std::string& { return t_[h.words[k]].text; };
        const std::string& first = word(0);
        if (first == "using") {
            if (h.words.size() > 2 && isWord(h.words[1]) && word(2) == "=") {
                add(h.words[1], "alias");
            } else if (h.words.size() > 2 && word(1) != "namespace" && word(1) != "enum" && isWord(h.words.back())) {
                // using test::pump; brings a name in, the same one in each file that does so
                std::string from;
                for (std::size_t k = 1; k < h.words.size(); ++k)
                    from += word(k);
                add(h.words.back(), "using-declaration");
                found_.back().from = from.starts_with("::") ? from.substr(2) : from;
            }
            return;
        }
        if (first == "typedef") {
            // The last word, or the one in "(*Name)" of a function pointer's.
            for (std::size_t k = 1; k < h.words.size(); ++k)
                if (word(k) == "(" && k + 1 < h.words.size()) {
                    for (std::size_t j = h.words[k] + 1; j < t_.size() && !is(j, ")"); ++j)
                        if (isWord(j)) {
                            add(j, "alias");
                            return;
                        }
                }
            for (std::size_t k = h.words.size(); k-- > 1;)
                if (isWord(h.words[k])) {
                    add(h.words[k], "alias");
                    return;
                }
            return;
        }
        if (first == "static_assert" || first == "asm" || (h.isExtern && !body))
            return;
        if (const std::size_t k = classHead(h); k != std::string::npos) {
            // Without a body it declares what is defined elsewhere.
            if (body && k < h.words.size() && isWord(h.words[k]))
                add(h.words[k], first == "enum" ? "enum" : first);
            return;
        }
        // A function or a variable: its name is the word before the first "(", "=", "[", ","
        // or ":" outside template arguments (or the last word: "Type name;", "Type name{...}").
        int angle = 0;
        std::size_t name = h.words.size() - 1;
        for (std::size_t k = 0; k < h.words.size(); ++k) {
            const std::string& x = word(k);
            if (x == "operator")
                return;   // an operator is told apart by its operands' types
            if (x == "<") {
                ++angle;
            } else if (x == ">") {
                --angle;
            } else if (x == "(" && k > 0 && (word(k - 1) == "decltype" || word(k - 1) == "alignas")) {
                // part of the type
            } else if (angle <= 0 && (x == "(" || x == "=" || x == "[" || x == "," || x == ":")) {
                name = k - 1;   // k == 0: wraps, and is then no name below
                break;
            }
        }
        if (name == 0 || name >= h.words.size() || !isWord(h.words[name]))
            return;   // no type before it: a macro's or a constructor's call
        if (word(name - 1) == "::" || word(name - 1) == "~")
            return;   // qualified: a member's or a namespace's function declared elsewhere
        const bool isFunc = is(h.words[name] + 1, "(");
        // Outside an unnamed namespace only what has internal linkage, or may be defined again,
        // is the file's own: the static, the inline, the constant variables; the rest is one
        // name in the whole program, defined twice only to fail the link.
        if (!scopes_.back().unnamed && !h.isStatic && !h.isInline && !(h.isConst && !isFunc && !h.isExtern))
            return;
        // What GoogleTest and Qt look up by the argument's type: each file's takes its own type.
        const std::string& n = word(name);
        if (isFunc && (n == "PrintTo" || n == "qHash" || n == "swap"))
            return;
        add(h.words[name], isFunc ? "function" : "variable");
    }

    const std::vector<Token>& t_;
    std::vector<Scope> scopes_;
    std::vector<Definition> found_;
};

struct Place {
    std::string file;
    Definition definition;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <target> <source root> <file listing the sources> [<stamp>]\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    std::string root = argv[2];
    if (!root.ends_with('/'))
        root += '/';
    std::ifstream list(argv[3]);
    if (!list) {
        std::fprintf(stderr, "%s: cannot read %s\n", target.c_str(), argv[3]);
        return 2;
    }
    // Each name with the first place each file defines it.
    std::map<std::string, std::vector<Place>> places;
    // Using-declarations name the same thing where one's words end the other's (a file inside
    // kalvix writes test::pump for kalvix::test::pump); that is no clash.
    const auto sameThing = [](const std::vector<Place>& at) {
        for (const Place& p : at) {
            const std::string& a = p.definition.from;
            const std::string& b = at.front().definition.from;
            const std::string& longer = a.size() > b.size() ? a : b;
            const std::string& shorter = a.size() > b.size() ? b : a;
            if (shorter.empty() || !longer.ends_with(shorter)
                || (longer.size() > shorter.size() && !longer.substr(0, longer.size() - shorter.size()).ends_with("::")))
                return false;
        }
        return true;
    };
    std::string path;
    while (std::getline(list, path)) {
        if (path.empty())
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", target.c_str(), path.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        const std::string shown = path.starts_with(root) ? path.substr(root.size()) : path;
        for (Definition& d : Reader(Lexer(content).tokens()).read()) {
            std::vector<Place>& at = places[d.name];
            if (at.empty() || at.back().file != shown)
                at.push_back({shown, std::move(d)});
        }
    }
    int clashes = 0;
    for (const auto& [name, at] : places) {
        if (at.size() < 2 || sameThing(at))
            continue;
        if (clashes++ == 0)
            std::fprintf(stderr,
                         "%s: more than one of its files defines each of these names for itself. A batch of "
                         "the unity build that joins two of them clashes, or its calls reach the other "
                         "file's function: give each its own name, or define it once in a header:\n",
                         target.c_str());
        std::fprintf(stderr, "  %s\n", name.c_str());
        for (const Place& p : at) {
            const Definition& d = p.definition;
            const std::string scope = d.scope.empty() ? std::string() : d.scope.substr(2);
            if (!d.from.empty())
                std::fprintf(stderr, "    %s:%d: using %s%s%s\n", p.file.c_str(), d.line, d.from.c_str(),
                             scope.empty() ? "" : " in ", scope.c_str());
            else
                std::fprintf(stderr, "    %s:%d: %s %s%s%s\n", p.file.c_str(), d.line, d.what.c_str(), scope.c_str(),
                             scope.empty() ? "" : "::", name.c_str());
        }
    }
    if (clashes != 0)
        return 1;
    if (argc == 5 && !std::ofstream(argv[4])) {
        std::fprintf(stderr, "%s: cannot write %s\n", target.c_str(), argv[4]);
        return 2;
    }
    return 0;
}
