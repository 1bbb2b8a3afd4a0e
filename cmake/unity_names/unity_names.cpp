// kalvix_unity_names <target> <source root> <list of sources> <list of headers> [<stamp>]
//
// The unity build joins a target's sources in batches, and what a file keeps to itself (its
// unnamed namespace, its static and inline functions, its namespace-scope constants, the types
// it defines, its using-declarations) is then seen by the files after it in the batch. Two files
// that define the same such name build apart but clash when a batch holds both ("redefinition
// of ..."), or, worse, become one overload set where a call quietly reaches the other file's
// function. A file's name also hides a header's of a namespace around it from the files after
// it, and meets one that a using-directive brings in; a file's using-directive brings its
// namespace in for the files after it. Which files share a batch follows from their names and
// the batch size, so a new file can break a build that did not change.
//
// This reads every file of the target and every header of the project (one path a line in each
// list), of which it counts those the target's files include, directly or through others. It
// fails when two of the files define the same such name, in whatever namespaces; when one
// defines a name that a header declares where the same code looks it up: in the same namespace
// (unless the file defines the header's), in one around the file's, or in one that a
// using-directive of the target's files brings in beside it; when the using-directives of two
// files bring in beside each other two namespaces that declare the same name, which a file uses
// alone; or when code names a namespace ("records::") that two namespaces around it declare, the
// inner one in a header it does not include. The target then builds in batches of any size and
// order; the stamp, if given, is written when it does.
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
#include <set>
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

    // The files the text includes by #include "...", as written.
    const std::vector<std::string>& includes() const { return includes_; }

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
        const std::size_t start = i_;
        const std::size_t end = s_.find('\n', i_);
        const std::string line = s_.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t word = line.find_first_not_of(" \t", 1);
        if (word != std::string::npos && line.compare(word, 7, "include") == 0) {
            const std::size_t open = line.find('"', word);
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close != std::string::npos)
                includes_.push_back(line.substr(open + 1, close - open - 1));
        }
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
    std::vector<std::string> includes_;
};

// A name a file defines where the files after it in a batch see it, or one a header declares.
struct Definition {
    std::string name;
    std::string scope;   // the namespace it is in: "::kalvix::test", "" for the global one
    std::string what;
    int line;
    bool own = false;    // in an unnamed namespace or static: no header's name can be this one
    std::string from;    // what a using-declaration names, as written ("test::pump")
};

// "using namespace <nominated>;" written in scope.
struct Directive {
    std::string scope;
    std::string nominated;
    int line;
};

// Whether `outer` is `inner` or one of the namespaces around it.
bool encloses(const std::string& outer, const std::string& inner)
{
    return outer.empty() || inner == outer || inner.starts_with(outer + "::");
}

bool isMacroName(const std::string& w)
{
    return w.size() > 1 && std::all_of(w.begin(), w.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || isDigit(c) || c == '_';
    });
}

bool isTypeKeyword(const std::string& w) { return w == "struct" || w == "class" || w == "union" || w == "enum"; }

// Finds the names a file's namespace-scope declarations define; in a header, every name it
// declares there.
class Reader {
public:
    enum class Kind { Source, Header };

    Reader(const std::vector<Token>& tokens, Kind kind) : t_(tokens), header_(kind == Kind::Header) {}

    const std::vector<Directive>& directives() const { return directives_; }
    // Each "name::" that opens a qualified name, with the namespace of the code it stands in.
    const std::vector<Definition>& qualifiers() const { return qualifiers_; }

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
        found_.push_back({t_[token].text, scopes_.back().name, std::move(what), t_[token].line, scopes_.back().unnamed, {}});
    }

    // Reads declarations from i up to the "}" that closes the scope; returns past it.
    std::size_t readScope(std::size_t i)
    {
        while (i < t_.size() && !is(i, "}")) {
            if (is(i, ";")) {
                ++i;
                continue;
            }
            const bool opensScope = is(i, "namespace") || (is(i, "inline") && is(i + 1, "namespace"))
                                    || (is(i, "extern") && i + 1 < t_.size() && t_[i + 1].kind == TokenKind::Text);
            const std::size_t end = readDeclaration(i);
            for (std::size_t k = i; !opensScope && k < end; ++k)
                if (isWord(k) && is(k + 1, "::") && !(k > 0 && (is(k - 1, "::") || is(k - 1, ".") || is(k - 1, "->"))))
                    qualifiers_.push_back({t_[k].text, scopes_.back().name, "use", t_[k].line, false, {}});
            i = end;
        }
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
        std::vector<std::size_t> names;
        while (i < t_.size() && !is(i, "{") && !is(i, ";") && !is(i, "=")) {
            if (isWord(i) && t_[i].text != "inline")
                names.push_back(i);
            path += t_[i++].text;
        }
        if (!is(i, "{"))   // an alias
            return std::min(t_.size(), find(i, ";") + 1);
        // A namespace is a name of the one around it ("namespace kalvix::jet::test" names test
        // in kalvix::jet), which a using-directive brings in like any other.
        const std::string around = scopes_.back().name;
        for (const std::size_t n : names) {
            add(n, "namespace");
            scopes_.back().name += "::" + t_[n].text;
        }
        scopes_.back().name = around;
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
            } else if (h.words.size() > 2 && word(1) == "namespace") {
                std::string nominated;
                for (std::size_t k = 2; k < h.words.size(); ++k)
                    nominated += word(k);
                directives_.push_back({scopes_.back().name, nominated, t_[h.words[0]].line});
            } else if (!header_ && h.words.size() > 2 && word(1) != "enum" && isWord(h.words.back())) {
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
                if (word(k) == "(" && is(h.words[k] + 1, "*")) {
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
        if (first == "static_assert" || first == "asm" || (h.isExtern && !body && !header_))
            return;
        if (const std::size_t k = classHead(h); k != std::string::npos) {
            // Without a body a file declares what is defined elsewhere; a header, its name.
            if ((body || header_) && k < h.words.size() && isWord(h.words[k]))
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
        // is a file's own: the static, the inline, the constant variables; the rest is one name
        // in the whole program, defined twice only to fail the link. A header's all count.
        if (!header_ && !scopes_.back().unnamed && !h.isStatic && !h.isInline && !(h.isConst && !isFunc && !h.isExtern))
            return;
        // What GoogleTest and Qt look up by the argument's type: each file's takes its own type.
        const std::string& n = word(name);
        if (isFunc && (n == "PrintTo" || n == "qHash" || n == "swap"))
            return;
        add(h.words[name], isFunc ? "function" : "variable");
        found_.back().own = found_.back().own || h.isStatic;
    }

    const std::vector<Token>& t_;
    const bool header_;
    std::vector<Scope> scopes_;
    std::vector<Definition> found_;
    std::vector<Directive> directives_;
    std::vector<Definition> qualifiers_;
};

struct Place {
    std::string file;
    Definition definition;
    bool header = false;
};

struct ReadFile {
    std::string shown;   // the path from the source root
    std::vector<Definition> definitions;
    std::vector<Directive> directives;
    std::vector<Definition> qualifiers;
    std::vector<std::string> includes;   // as written
    std::set<std::string> unqualified;   // the words it uses without a namespace or object before them
};

// Reads each file the list names (one path a line); false, having said why, when one cannot be.
bool readListed(const std::string& list, const std::string& root, Reader::Kind kind, std::vector<ReadFile>& out)
{
    std::ifstream paths(list);
    if (!paths) {
        std::fprintf(stderr, "cannot read %s\n", list.c_str());
        return false;
    }
    std::string path;
    while (std::getline(paths, path)) {
        if (path.empty())
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        Lexer lexer(content);
        const std::vector<Token> tokens = lexer.tokens();
        Reader reader(tokens, kind);
        ReadFile f{path.starts_with(root) ? path.substr(root.size()) : path, reader.read(), reader.directives(),
                   reader.qualifiers(), lexer.includes(), {}};
        for (std::size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].kind == TokenKind::Word
                && (i == 0 || (tokens[i - 1].text != "::" && tokens[i - 1].text != "." && tokens[i - 1].text != "->")))
                f.unqualified.insert(tokens[i].text);
        out.push_back(std::move(f));
    }
    return true;
}

// "a/./b/../c" -> "a/c"
std::string normalPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        const std::string part = path.substr(from, to - from);
        if (part == ".." && !parts.empty())
            parts.pop_back();
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        from = to + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

// The namespace around one: "::kalvix" of "::kalvix::test", "" of "::kalvix".
std::string outerScope(const std::string& scope)
{
    const std::size_t last = scope.rfind("::");
    return last == std::string::npos ? std::string() : scope.substr(0, last);
}

// The namespace a directive nominates: a relative name is looked for from the directive's
// namespace outwards, among the namespaces the files name.
std::string nominated(const Directive& d, const std::set<std::string>& known)
{
    if (d.nominated.starts_with("::"))
        return d.nominated;
    for (std::string at = d.scope;; at = outerScope(at)) {
        const std::string candidate = at + "::" + d.nominated;
        if (known.contains(candidate) || at.empty())
            return candidate;
    }
}

// Using-declarations name the same thing where one's words end the other's (a file inside
// kalvix writes test::pump for kalvix::test::pump); that is no clash.
bool sameThing(const std::vector<Place>& at)
{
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
}

std::string shownName(const Definition& d)
{
    const std::string scope = d.scope.empty() ? std::string() : d.scope.substr(2) + "::";
    if (d.name.empty() || d.what.starts_with("use of "))   // a using-directive, a qualifier
        return d.what + (d.scope.empty() ? "" : " in " + d.scope.substr(2));
    if (!d.from.empty())
        return "using " + d.from + (d.scope.empty() ? "" : " in " + d.scope.substr(2));
    return d.what + " " + scope + d.name;
}

// The headers a file includes, through others too, and the file itself: `#include "..."` is
// looked for beside the file, then in src/ and tests/.
class Includes {
public:
    explicit Includes(const std::vector<ReadFile>& headers)
    {
        for (const ReadFile& h : headers)
            headers_.emplace(h.shown, &h);
    }

    const std::set<std::string>& of(const ReadFile& f)
    {
        std::set<std::string>& found = reached_[f.shown];
        if (!found.empty())
            return found;
        std::vector<const ReadFile*> todo{&f};
        found.insert(f.shown);
        while (!todo.empty()) {
            const ReadFile* at = todo.back();
            todo.pop_back();
            const std::string folder = at->shown.substr(0, at->shown.rfind('/') + 1);
            for (const std::string& written : at->includes)
                for (const std::string& base : {folder, std::string("src/"), std::string("tests/")}) {
                    const auto header = headers_.find(normalPath(base + written));
                    if (header != headers_.end() && found.insert(header->first).second)
                        todo.push_back(header->second);
                }
        }
        return found;
    }

private:
    std::map<std::string, const ReadFile*> headers_;
    std::map<std::string, std::set<std::string>> reached_;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <target> <source root> <file listing the sources> <file listing the headers> [<stamp>]\n",
                     argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    std::string root = argv[2];
    if (!root.ends_with('/'))
        root += '/';
    std::vector<ReadFile> sources;
    std::vector<ReadFile> headers;
    if (!readListed(argv[3], root, Reader::Kind::Source, sources) || !readListed(argv[4], root, Reader::Kind::Header, headers))
        return 2;

    // The headers the target's files include: what a batch of them can see.
    Includes includes(headers);
    std::set<std::string> seen;
    for (const ReadFile& f : sources) {
        const std::set<std::string>& of = includes.of(f);
        seen.insert(of.begin(), of.end());
    }

    // Each name with the first place each file defines it, where the headers the target sees
    // declare it, and the namespaces of each name.
    std::map<std::string, std::vector<Place>> defined;
    std::map<std::string, std::vector<Place>> declared;
    std::map<std::string, std::vector<Place>> namespaces;
    std::set<std::string> known;
    for (const auto* files : {&sources, &headers}) {
        const bool header = files == &headers;
        for (const ReadFile& f : *files) {
            if (header && !seen.contains(f.shown))
                continue;
            for (const Definition& d : f.definitions) {
                for (std::string s = d.scope; !s.empty(); s = outerScope(s))
                    known.insert(s);
                if (d.what == "namespace") {
                    namespaces[d.name].push_back({f.shown, d, header});
                    if (!header)
                        continue;
                }
                std::vector<Place>& at = (header ? declared : defined)[d.name];
                if (at.empty() || at.back().file != f.shown || at.back().definition.scope != d.scope)
                    at.push_back({f.shown, d, header});
            }
        }
    }
    // The namespaces the sources' using-directives bring in, with the namespace whose lookups
    // meet their names (the innermost one around both the directive and what it nominates).
    struct Brought {
        std::string nominated;
        std::string meets;
        Place place;
    };
    std::vector<Brought> broughtIn;
    for (const ReadFile& f : sources)
        for (const Directive& d : f.directives) {
            std::string brought = nominated(d, known);
            std::string meets = d.scope;
            while (!encloses(meets, brought))
                meets = outerScope(meets);
            Definition written{{}, d.scope, "using namespace " + brought.substr(2), d.line, false, {}};
            broughtIn.push_back({std::move(brought), std::move(meets), {f.shown, std::move(written), false}});
        }

    // The places to show of each name that clashes.
    std::map<std::string, std::vector<Place>> clashing;
    const auto show = [&](const std::string& name, const Place& p) {
        std::vector<Place>& shown = clashing[name];
        const bool listed = std::any_of(shown.begin(), shown.end(), [&](const Place& y) {
            return y.file == p.file && y.definition.line == p.definition.line;
        });
        if (!listed)
            shown.push_back(p);
    };

    for (const auto& [name, at] : defined) {
        const bool twoFiles = std::any_of(at.begin(), at.end(), [&](const Place& p) { return p.file != at.front().file; });
        if (twoFiles && !sameThing(at))
            for (const Place& p : at)
                show(name, p);
        // A file's own name where a header's is looked up: in the same namespace (unless the
        // file defines what the header declares), in one around it (which it hides), or in one
        // a using-directive brings in beside it.
        const auto headerNames = declared.find(name);
        if (headerNames == declared.end())
            continue;
        for (const Place& p : at) {
            if (!p.definition.from.empty())
                continue;
            const std::string& mine = p.definition.scope;
            for (const Place& h : headerNames->second) {
                // A function or variable hides no namespace: "name::" looks for namespaces and types.
                if (h.definition.what == "namespace" && (p.definition.what == "function" || p.definition.what == "variable"))
                    continue;
                const std::string& theirs = h.definition.scope;
                bool meets = mine == theirs ? p.definition.own : encloses(theirs, mine);
                for (const Brought& b : broughtIn)
                    meets = meets || (b.nominated == theirs && encloses(b.meets, mine));
                if (meets) {
                    show(name, p);
                    show(name, h);
                }
            }
        }
    }

    // A name that two namespaces declare, which the using-directives of two files bring in
    // beside each other, and that a file uses alone: a lookup of it there finds both, or the
    // overload that fits best of either.
    std::set<std::string> used;
    for (const ReadFile& f : sources)
        used.insert(f.unqualified.begin(), f.unqualified.end());
    std::map<std::string, std::map<std::string, const Place*>> inScope;   // namespace -> name -> place
    for (const auto& [name, at] : declared)
        for (const Place& h : at)
            if (used.contains(name))
                inScope[h.definition.scope].emplace(name, &h);
    for (std::size_t a = 0; a < broughtIn.size(); ++a)
        for (std::size_t b = a + 1; b < broughtIn.size(); ++b) {
            const Brought& x = broughtIn[a];
            const Brought& y = broughtIn[b];
            if (x.meets != y.meets || x.nominated == y.nominated || x.place.file == y.place.file)
                continue;
            const std::map<std::string, const Place*>& theirs = inScope[y.nominated];
            for (const auto& [name, place] : inScope[x.nominated]) {
                const auto other = theirs.find(name);
                if (other == theirs.end())
                    continue;
                show(name, *place);
                show(name, *other->second);
                show(name, x.place);
                show(name, y.place);
            }
        }

    // A namespace of one name in two namespaces around the code that names it ("records::" in
    // kalvix::test::multi, with kalvix::records and kalvix::test::records): the inner one where
    // the batch has declared it before, else the outer one. A file that includes (or is) one
    // declaring the inner one always finds that one.
    for (const auto* files : {&sources, &headers})
        for (const ReadFile& f : *files) {
            if (files == &headers && !seen.contains(f.shown))
                continue;
            for (const Definition& q : f.qualifiers) {
                const auto candidates = namespaces.find(q.name);
                if (candidates == namespaces.end())
                    continue;
                std::vector<const Place*> around;   // one place of each
                for (const Place& n : candidates->second)
                    if (encloses(n.definition.scope, q.scope) && std::none_of(around.begin(), around.end(), [&](const Place* a) {
                            return a->definition.scope == n.definition.scope;
                        }))
                        around.push_back(&n);
                if (around.size() < 2)
                    continue;
                const Place* inner = *std::max_element(around.begin(), around.end(), [](const Place* a, const Place* b) {
                    return a->definition.scope.size() < b->definition.scope.size();
                });
                const std::set<std::string>& sees = includes.of(f);
                if (std::any_of(candidates->second.begin(), candidates->second.end(), [&](const Place& n) {
                        return n.definition.scope == inner->definition.scope && sees.contains(n.file);
                    }))
                    continue;
                Definition use = q;
                use.what = "use of " + q.name + "::";
                show(q.name, {f.shown, use, files == &headers});
                for (const Place* n : around)
                    show(q.name, *n);
            }
        }

    if (clashing.empty()) {
        if (argc == 6 && !std::ofstream(argv[5])) {
            std::fprintf(stderr, "%s: cannot write %s\n", target.c_str(), argv[5]);
            return 2;
        }
        return 0;
    }
    std::fprintf(stderr,
                 "%s: names that a file keeps to itself and another of its files defines too, or that a header "
                 "declares where the same code looks them up, or that two namespaces the files' using-directives "
                 "bring in beside each other declare. A batch of the unity build that joins such files clashes, "
                 "or its calls reach the wrong function: give the file's its own name, define it once in a "
                 "header, or bring in one namespace fewer:\n",
                 target.c_str());
    for (const auto& [name, shown] : clashing) {
        std::fprintf(stderr, "  %s\n", name.c_str());
        for (const Place& p : shown)
            std::fprintf(stderr, "    %s:%d: %s%s\n", p.file.c_str(), p.definition.line, shownName(p.definition).c_str(),
                         p.header ? ", declared in a header" : "");
    }
    return 1;
}
