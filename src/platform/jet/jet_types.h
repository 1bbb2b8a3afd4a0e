#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

// The vocabulary of the small database layer that keeps the program's data files: typed
// fields, table definitions, values and the errors the layer reports. Error numbers follow the
// engine the data-file code was first written against, so callers can keep telling "wrong
// password" (3031) from "file not found" (3024) and from a damaged file (3343).
namespace kalvix::jet {

enum class FieldType {
    Memo,      // long text
    Text,      // text of at most FieldDef::size characters
    Byte,      // 0 to 255
    Integer,   // signed 16-bit
    Long,      // signed 32-bit
    Single,    // IEEE single: stored rounded to float precision
    Double,    // IEEE double
    Boolean,   // stored as -1 (true) or 0 (false)
    Date,      // a day value (days since 30 Dec 1899), stored as a double
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Memo;
    int size = 0;   // Text: the largest number of characters; ignored for other types
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    // A unique primary index on one field; empty when the table has none.
    QString primaryIndexName;
    QString primaryIndexField;
};

enum class ErrorKind {
    None,
    FileNotFound,       // 3024
    BadPassword,        // 3031: the key does not decrypt the file
    Damaged,            // 3343: not a data file of this layer, truncated or corrupt
    AlreadyExists,      // 3204: create over an existing file
    DiskFull,           // 3026
    Io,                 // 3043: another read or write failure
    AccessDenied,       // 3051: the file cannot be opened for writing
    NoSuchTable,        // 3078
    NoSuchField,        // 3265
    DuplicateKey,       // 3022: the unique index refused the row
    ValueOutOfRange,    // 3349: a number the field type cannot hold
    ZeroLengthText,     // 3315: text fields refuse the empty text
    TextTooLong,        // 3163
    TypeMismatch,       // 3464
    NoCurrentRecord,    // 3021
    BadName,            // 3125: a table or field name the layer refuses
    InvalidOperation,   // 3219
    FileInUse,          // 3045: another program holds the file
    NotAFile,           // 3044: something other than a regular file stands at a path the layer writes
    JournalInTheWay,    // 3044: a rollback journal that must not be applied could not be moved aside
    JournalUnreadable,  // 3043: a rollback journal (or its file) could not be read to judge it
    JournalReadOnly,    // 3051: a save cut short cannot be undone: the file or its journal cannot be written
    JournalNoAccess,    // 3051: a rollback journal (or its marker) that this user may not read
    JournalUndecided,   // 3044: a previous release's journal that cannot be decided, beside a file that does not read without it
    JournalSealFails,   // 3044: a journal nothing vouches for (its seal or digest fails), beside a file that does not
                        // read without it: kept beside the file
    JournalNoRoom,      // 3026: a save cut short cannot be undone now: no place has room for the journal's private copy
    JournalChanged,     // 3045: a rollback journal appeared beside the file while it was being opened
    JournalDamaged,     // 3044: a journal that does not read whole (a record short or changed), beside a file that
                        // does not read without it: kept beside the file
    JournalCheckUnfinished, // 3043: the file's own check, which was to decide a journal, did not finish in its time
    JournalForeign,     // 3051: a journal that decides nothing (another user put it beside the file, who could
                        // not have written it; its maker cannot be told; it has a second name): nothing can be
                        // saved while it stands there
    JournalOwnerUnknown, // 3051: ... a journal whose maker's groups cannot be looked up, where they decide (JournalForeign)
    JournalLinked,       // 3051: ... a journal with a second name (JournalForeign)
    JournalForeignFileDamaged, // 3044: the file beside such a journal does not read as it lies: both left as they are
                               // (Error::maker says why the journal decides nothing)
    JournalNameBlocked, // 3044: the file does not read as it lies, and what stands at its journal's name is no file (a
                        // link, folder, FIFO, device): no journal there can undo a save cut short; both left as they are
    JournalOthersSave,  // 3051: the last save's journal, cut short, is another user's, which this user cannot finish
                        // (write the file, remove the journal where it lies): left as it is, for its maker to undo
    FileReplaced,       // 3045: the data file's name led to another file (or to none) between two steps of the layer:
                        // nothing more was read from it or written into it
    SideFileTaken,      // 3051: a regular file the layer did not make (another user's, or one with a second name) stands
                        // at a name it makes beside a data file (journal, marker, lock, a new file's hidden name): it
                        // was not used, and nothing was written
    TooManyFiles,       // 3048: this process (or the system) has as many files open as it may
    NoDescriptorPaths,  // 3051: a file cannot be opened through its descriptor's path: the system offers none (no /proc)
    NoSafePut,          // 3043: the file system can neither exchange two names nor move or link one without replacing
                        // what stands at the other: a copy is not put in a file's place there
    Other,              // 3000
};

// Who made a file beside a data file (its journal, marker, lock...), as far as it counts (see
// jet_side_files.h).
enum class SideFileMaker {
    Writer,         // someone who could write or replace the data file: it counts
    OtherUser,      // someone who could not: it decides nothing
    OwnerUnknown,   // its owner's groups cannot be looked up, and they decide: it cannot be told
    MoreLinks,      // it has another name (a hard link), through which it may be changed: it decides nothing
};

struct Error {
    ErrorKind kind = ErrorKind::None;
    int number = 0;
    QString description;
    QString path;   // the path the error is about, where it is not the file's own (NotAFile...)
    SideFileMaker maker = SideFileMaker::Writer;   // JournalForeignFileDamaged: why that journal decides nothing

    bool ok() const { return kind == ErrorKind::None; }
    explicit operator bool() const { return !ok(); }
};

// The engine's number for an error kind.
int errorNumber(ErrorKind kind);
// An error of what lies beside a data file or at its name (its journal, marker or lock, a link,
// another file put there), not of the file's own content: the file may well be sound.
bool besideTheFile(ErrorKind kind);
Error makeError(ErrorKind kind, const QString& description);
// Something other than a regular file of the program's stands at path.
Error notAFileError(const QString& path);
// A file the layer makes or opens at path could not be: the system's error err told as its kind
// (AlreadyExists, DiskFull, FileNotFound, TooManyFiles, NotAFile for a link, folder or FIFO,
// AccessDenied, Io for the rest), naming path.
Error fileError(int err, const QString& path);

// What a check of a file found: Unknown when it could not be made (a read error, a busy file,
// a lack of memory).
enum class Soundness { Sound, Damaged, Unknown };

// One field value. Booleans are held as the integers -1 and 0, as the fields store them.
class Value {
public:
    Value() = default;
    Value(int v) : m_v(qint64(v)) {}
    Value(qint64 v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(float v) : m_v(double(v)) {}
    Value(bool v) : m_v(qint64(v ? -1 : 0)) {}
    Value(const QString& v) : m_v(v) {}
    Value(const char* v) : m_v(QString::fromUtf8(v)) {}
    // A text of ASCII characters only, kept as its bytes. Long texts are read so: a download's
    // reading texts run to megabytes, and their decoders read them byte by byte, so widening
    // them first would only copy and fault in twice the memory. The caller vouches that every
    // byte is below 0x80.
    static Value asciiText(QByteArray bytes)
    {
        Value v;
        v.m_v = std::move(bytes);
        return v;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v) || std::holds_alternative<QByteArray>(m_v); }
    // The bytes of a text kept as ASCII bytes (see asciiText()); nullptr for any other value.
    const QByteArray* asciiBytes() const { return std::get_if<QByteArray>(&m_v); }
    bool isNumber() const { return isInteger() || isReal(); }

    // Conversions as the data-file readers need them: null gives 0 / "" / false; a text gives
    // its number when it is one (else 0).
    // The nearest whole number; nullopt for a real or a number text that no 64-bit integer
    // holds (1e20, infinity, NaN), which only a damaged or tampered file stores.
    std::optional<qint64> toIntChecked() const;
    // As toIntChecked, with 0 for a number out of range.
    qint64 toInt() const { return toIntChecked().value_or(0); }
    double toDouble() const;
    QString toText() const;
    bool toBool() const { return isReal() ? toDouble() != 0.0 : toInt() != 0; }

    // Texts are equal by their characters, however they are kept.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_v;
};

} // namespace kalvix::jet
