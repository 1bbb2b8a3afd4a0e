#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kalvix::profile {

// The text of one INI file held as its lines, so that an update changes one line and keeps
// every other line (comments, blank lines, order, unknown sections) exactly as it was.
class IniDocument {
public:
    IniDocument() = default;

    // Decodes raw file bytes: UTF-16 with its BOM (a surrogate without its partner read as
    // U+FFFD, as the UTF-8 written back holds it), else UTF-8 (a BOM is dropped and restored
    // on output) line by line, a line that is not valid UTF-8 being Windows-1252. Lines end
    // with CR LF, LF or CR. Any bytes give a document.
    static IniDocument fromBytes(const QByteArray& bytes);
    // UTF-8 text with the document's line ends.
    QByteArray toBytes() const;

    // The raw value of [section] key after trimming and removing one pair of enclosing
    // quotes; nullopt when the section or the key is missing. An empty value is "".
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the value of the first [section] key, or adds the key at the end of the first
    // such section, or adds the section at the end of the document.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Removes every line holding key in every section named section (duplicates included, so
    // no older copy of the key shows through); the number of lines removed.
    int removeKey(const QString& section, const QString& key);

    const QStringList& lines() const { return m_lines; }
    bool usesCrLf() const { return m_eol == QLatin1String("\r\n"); }
    const QString& lineEnd() const { return m_eol; }

private:
    // Index of the line holding the first section header named section, or -1.
    int findSection(const QString& section) const;
    // Index of the first line of the section's body that holds key, or -1; end receives the
    // index just past the section's body.
    int findKey(int sectionLine, const QString& key, int* end) const;

    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_bom = false;
    bool m_finalNewline = true;
};

// Parsing helpers, shared with the tests of the layer.
// The section name of a header line ("[name]" with blanks around), or nullopt.
std::optional<QString> sectionOfLine(const QString& line);
// Key and raw value of a "key=value" line (everything after the first '=' is the value),
// or nullopt for comments and lines without '='.
std::optional<std::pair<QString, QString>> keyValueOfLine(const QString& line);
// Trims, cuts at an embedded NUL and removes one pair of enclosing quotes.
QString cleanValue(const QString& raw);
// Whether a section or key of that name, once written, reads back as the same name: not
// empty, no line break, no ']' in a section, no '=' in a key, a key that does not start
// like a comment or a header, and no unpaired UTF-16 surrogate (the file is UTF-8, which has
// no form for one: it would come back as U+FFFD). Any other name would be written where a later write no longer
// finds it, and each write would add it again.
bool isStorableSection(const QString& section);
bool isStorableKey(const QString& key);

} // namespace kalvix::profile
