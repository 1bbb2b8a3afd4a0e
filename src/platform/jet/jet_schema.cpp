// Field types and values of the layer, and how they map onto the SQL engine's columns.
#include "platform/jet/jet_schema.h"

#include <QRegularExpression>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

namespace kalvix::jet {

// ---------------------------------------------------------------------------------------------
// Errors and values

int errorNumber(ErrorKind kind)
{
    // Several kinds share a number, so a number can't be turned back into its kind: AccessDenied,
    // JournalReadOnly and SideFileTaken all give 3051. Code that must tell them apart has to look
    // at the kind.
    switch (kind) {
    case ErrorKind::None: return 0;
    case ErrorKind::FileNotFound: return 3024;
    case ErrorKind::BadPassword: return 3031;
    case ErrorKind::Damaged: return 3343;
    case ErrorKind::AlreadyExists: return 3204;
    case ErrorKind::DiskFull: return 3026;
    case ErrorKind::Io: return 3043;
    case ErrorKind::AccessDenied: return 3051;
    case ErrorKind::NoSuchTable: return 3078;
    case ErrorKind::NoSuchField: return 3265;
    case ErrorKind::DuplicateKey: return 3022;
    case ErrorKind::ValueOutOfRange: return 3349;
    case ErrorKind::ZeroLengthText: return 3315;
    case ErrorKind::TextTooLong: return 3163;
    case ErrorKind::TypeMismatch: return 3464;
    case ErrorKind::NoCurrentRecord: return 3021;
    case ErrorKind::BadName: return 3125;
    case ErrorKind::InvalidOperation: return 3219;
    case ErrorKind::FileInUse: return 3045;
    case ErrorKind::NotAFile: return 3044;
    case ErrorKind::JournalInTheWay: return 3044;
    case ErrorKind::JournalUnreadable: return 3043;
    case ErrorKind::JournalReadOnly: return 3051;
    case ErrorKind::JournalNoAccess: return 3051;
    case ErrorKind::JournalUndecided: return 3044;
    case ErrorKind::JournalSealFails: return 3044;
    case ErrorKind::JournalNoRoom: return 3026;
    case ErrorKind::JournalChanged: return 3045;
    case ErrorKind::JournalDamaged: return 3044;
    case ErrorKind::JournalCheckUnfinished: return 3043;
    case ErrorKind::JournalForeign: return 3051;
    case ErrorKind::SideFileTaken: return 3051;
    case ErrorKind::JournalOwnerUnknown: return 3051;
    case ErrorKind::JournalLinked: return 3051;
    case ErrorKind::JournalForeignFileDamaged: return 3044;
    case ErrorKind::JournalNameBlocked: return 3044;
    case ErrorKind::JournalOthersSave: return 3051;
    case ErrorKind::FileReplaced: return 3045;
    case ErrorKind::TooManyFiles: return 3048;
    case ErrorKind::NoDescriptorPaths: return 3051;
    case ErrorKind::NoSafePut: return 3043;
    case ErrorKind::Other: return 3000;
    }
    // Reached only by a value that is none of the listed kinds. The switch has no default label,
    // so a compiler that warns about unhandled enumerators can point at a newly added kind.
    return 3000;
}

bool besideTheFile(ErrorKind kind)
{
    // The answer can't be drawn from errorNumber(): FileInUse and FileReplaced are both 3045, yet
    // only the second counts here. A new kind answers false until it is listed.
    switch (kind) {
    case ErrorKind::NotAFile:
    case ErrorKind::JournalInTheWay:
    case ErrorKind::JournalUnreadable:
    case ErrorKind::JournalReadOnly:
    case ErrorKind::JournalNoAccess:
    case ErrorKind::JournalUndecided:
    case ErrorKind::JournalNoRoom:
    case ErrorKind::JournalChanged:
    case ErrorKind::JournalSealFails:
    case ErrorKind::JournalDamaged:
    case ErrorKind::JournalCheckUnfinished:
    case ErrorKind::JournalForeign:
    case ErrorKind::JournalOwnerUnknown:
    case ErrorKind::JournalLinked:
    case ErrorKind::JournalForeignFileDamaged:
    case ErrorKind::JournalNameBlocked:
    case ErrorKind::JournalOthersSave:
    case ErrorKind::SideFileTaken:
    case ErrorKind::FileReplaced:
        return true;
    default:
        return false;
    }
}

Error makeError(ErrorKind kind, const QString& description)
{
    // The path stays empty here; a caller that knows it sets it afterwards, as fileError() does.
    return Error{kind, errorNumber(kind), description, {}, SideFileMaker::Writer};
}

Error notAFileError(const QString& path)
{
    return Error{ErrorKind::NotAFile, errorNumber(ErrorKind::NotAFile),
                 QStringLiteral("'%1' is not a file this program made.").arg(path), path};
}

// Takes the errno as an argument, so the caller can save it before other calls overwrite it.
Error fileError(int err, const QString& path)
{
    Error e;
    switch (err) {
    case EEXIST: e = makeError(ErrorKind::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(path)); break;
    case ENOSPC:
    case EDQUOT: e = makeError(ErrorKind::DiskFull, QStringLiteral("Not enough space on disk.")); break;
    case ENOENT:
    case ENOTDIR: e = makeError(ErrorKind::FileNotFound, QStringLiteral("Path not found: '%1'.").arg(path)); break;
    case EMFILE:
    case ENFILE:
        e = makeError(ErrorKind::TooManyFiles, QStringLiteral("Too many files are open: '%1' could not be opened.").arg(path));
        break;
    // An open with O_NOFOLLOW answers ELOOP for a link, and EISDIR and ENXIO likewise come from
    // names that lead to something other than a plain file. notAFileError() fills in the path
    // itself, hence the direct return.
    case ELOOP:
    case EISDIR:
    case ENXIO: return notAFileError(path);
    case EACCES:
    case EPERM:
    case EROFS: e = makeError(ErrorKind::AccessDenied, QStringLiteral("Could not open or write file '%1'.").arg(path)); break;
    default:
        e = makeError(ErrorKind::Io, QStringLiteral("Disk or network error at '%1'. (%2)").arg(path, QString::fromLocal8Bit(strerror(err))));
        break;
    }
    // Set for every kind that leaves the switch by break, also for DiskFull, whose text does not
    // name the path.
    e.path = path;
    return e;
}

namespace {

// Rounds halves to even, as the engine does; nullopt outside the 64-bit range. 2^63 is exact
// in a double, so the comparison is exact too.
std::optional<qint64> wholeNumber(double d)
{
    // Must come before the range test: a NaN compares false with both limits, would pass, and its
    // cast to qint64 is undefined.
    if (!std::isfinite(d))
        return std::nullopt;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);
    constexpr double kLimit = 9223372036854775808.0;   // 2^63
    // The limits are uneven because -2^63 fits in a qint64 and 2^63 does not.
    if (r < -kLimit || r >= kLimit)
        return std::nullopt;
    return qint64(r);
}

} // namespace

// nullopt means a number that does not fit, not a missing one: null and text that is no number
// give 0. So "abc" gives 0, "2.5" gives 2 and "1e30" gives nullopt.
std::optional<qint64> Value::toIntChecked() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return *i;
    if (const auto* d = std::get_if<double>(&m_v))
        return wholeNumber(*d);
    if (isText()) {
        bool ok = false;
        const double d = toText().trimmed().toDouble(&ok);
        return ok ? wholeNumber(d) : std::optional<qint64>(0);
    }
    return 0;
}

// Never reports a failure: null and unreadable text both give 0.0. Where that difference matters,
// as in convertForField(), the text is parsed separately.
double Value::toDouble() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return double(*i);
    if (const auto* d = std::get_if<double>(&m_v))
        return *d;
    if (isText()) {
        bool ok = false;
        const double d = toText().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

QString Value::toText() const
{
    if (const auto* i = std::get_if<qint64>(&m_v))
        return QString::number(*i);
    // 17 significant digits are enough to read the same double back; the price is that 0.1 shows
    // as 0.10000000000000001.
    if (const auto* d = std::get_if<double>(&m_v))
        return QString::number(*d, 'g', 17);
    if (const auto* s = std::get_if<QString>(&m_v))
        return *s;
    // These bytes are ASCII, for which Latin-1 and UTF-8 agree. The QString is built anew on each
    // call.
    if (const auto* b = std::get_if<QByteArray>(&m_v))
        return QString::fromLatin1(*b);
    return {};
}

// A text may be held as a QString or as ASCII bytes, and the two forms must compare equal when
// they spell the same text.
bool Value::operator==(const Value& other) const
{
    const auto* bytes = asciiBytes();
    const auto* otherBytes = other.asciiBytes();
    // With no bytes on either side the variants compare directly, type included: the integer 1 and
    // the real 1.0 are not equal.
    if (!bytes && !otherBytes)
        return m_v == other.m_v;
    if (!isText() || !other.isText())
        return false;
    if (bytes && otherBytes)
        return *bytes == *otherBytes;
    // Exactly one side holds bytes by now and both are text, so the other side holds the QString
    // that std::get asks for.
    const QString& text = bytes ? std::get<QString>(other.m_v) : std::get<QString>(m_v);
    return text == QLatin1StringView(bytes ? *bytes : *otherBytes);
}

// out is written only when the result is None; on any error it keeps what it held. Null is
// accepted for every field type, before the type is looked at.
ErrorKind convertForField(const FieldDef& field, const Value& in, Value& out)
{
    if (in.isNull()) {
        out = Value();
        return ErrorKind::None;
    }
    auto numberOf = [&](double& d) -> bool {
        if (in.isNumber()) {
            d = in.toDouble();
            return true;
        }
        bool ok = false;
        d = in.toText().trimmed().toDouble(&ok);
        return ok;
    };
    auto wholeNumber = [&](qint64 lo, qint64 hi) -> ErrorKind {
        qint64 v = 0;
        // Integers skip the double, which could not hold every 64-bit value exactly.
        if (in.isInteger()) {
            v = in.toInt();
        } else {
            double d = 0;
            if (!numberOf(d))
                return ErrorKind::TypeMismatch;
            // Tested before the cast, which is undefined for a double outside the qint64 range.
            // The half on each side lets through what may still round to a bound: for a Byte,
            // 255.4 becomes 255, while 255.5 passes here, rounds to 256 and is refused below.
            if (!std::isfinite(d) || d < double(lo) - 0.5 || d > double(hi) + 0.5)
                return ErrorKind::ValueOutOfRange;
            v = qint64(std::nearbyint(d));   // halves to the even neighbour
        }
        if (v < lo || v > hi)
            return ErrorKind::ValueOutOfRange;
        out = Value(v);
        return ErrorKind::None;
    };

    switch (field.type) {
    case FieldType::Memo:
    case FieldType::Text: {
        const QString text = in.toText();
        // The text is not trimmed, so a single space is accepted; only a text of no characters is
        // refused, for Memo as for Text.
        if (text.isEmpty())
            return ErrorKind::ZeroLengthText;
        // size() counts UTF-16 units, so a character outside the basic plane counts as two. Memo
        // has no limit here.
        if (field.type == FieldType::Text && text.size() > field.size)
            return ErrorKind::TextTooLong;
        out = Value(text);
        return ErrorKind::None;
    }
    case FieldType::Byte: return wholeNumber(0, 255);
    case FieldType::Integer: return wholeNumber(-32768, 32767);
    case FieldType::Long: return wholeNumber(-2147483648LL, 2147483647LL);
    case FieldType::Boolean: {
        // The two words are tried first, in any case; other text must be a number. "0" gives
        // false, "-1" gives true and "yes" is a TypeMismatch.
        if (in.isText()) {
            const QString t = in.toText().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                out = Value(true);
                return ErrorKind::None;
            }
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                out = Value(false);
                return ErrorKind::None;
            }
        }
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        out = Value(d != 0.0);
        return ErrorKind::None;
    }
    case FieldType::Single: {
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        // Checked before narrowing, since converting a double beyond the float range is undefined.
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
            return ErrorKind::ValueOutOfRange;
        // Through float and back, so the value kept has single precision: 0.1 becomes about
        // 0.10000000149.
        out = Value(double(float(d)));
        return ErrorKind::None;
    }
    case FieldType::Double:
    // A Date is a plain number here, so a calendar date written as text is a TypeMismatch.
    case FieldType::Date: {
        double d = 0;
        if (!numberOf(d))
            return ErrorKind::TypeMismatch;
        if (!std::isfinite(d))
            return ErrorKind::ValueOutOfRange;
        out = Value(d);
        return ErrorKind::None;
    }
    }
    return ErrorKind::TypeMismatch;
}

// ---------------------------------------------------------------------------------------------
// Helpers shared by the database and its recordsets

namespace detail {

bool validName(const QString& name)
{
    // One to 64 characters, the first a letter, digit or underscore. The prefixes refused below
    // are kept apart from table names: SQLite reserves "sqlite_" for its own.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ /\\-]{0,63}$"));
    return re.match(name).hasMatch() && !name.startsWith(QLatin1String("kalvix_jet"), Qt::CaseInsensitive)
        && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// Identifiers can't be bound as parameters, so they go into the SQL text quoted, with inner quotes
// doubled: a"b becomes "a""b".
QByteArray quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return "\"" + q.toUtf8() + "\"";
}

const char* sqlType(FieldType t)
{
    switch (t) {
    case FieldType::Memo:
    case FieldType::Text: return "TEXT";
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
    case FieldType::Boolean: return "INTEGER";
    // SQLite turns whole numbers stored in a REAL column back into reals on reading, so
    // columnValue() gives doubles for these types.
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Date: return "REAL";
    }
    return "";
}

Statement::Statement(sqlite3* db, const QByteArray& sql)
{
    // Prepares only the first statement of sql. A failure is kept in m_rc, so ok() must be asked
    // before the statement is used.
    m_rc = sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr);
}

// Finalizing a null statement does nothing, so a failed prepare needs no special case.
Statement::~Statement() { sqlite3_finalize(m_stmt); }

// Both are checked because SQLite answers SQLITE_OK with a null statement for empty SQL or a mere
// comment.
bool Statement::ok() const { return m_rc == SQLITE_OK && m_stmt; }

// Parameters count from 1, whereas the columns read by columnValue() count from 0.
void bindValue(sqlite3_stmt* st, int index, const Value& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, index);
    } else if (v.isInteger()) {
        sqlite3_bind_int64(st, index, v.toInt());
    } else if (v.isReal()) {
        sqlite3_bind_double(st, index, v.toDouble());
    } else {
        const QByteArray utf8 = v.toText().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy: utf8 is gone at the end of this block,
        // before the statement is stepped.
        sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

namespace {

bool isAscii(const char* p, qsizetype n)
{
    // Gathers the bits of all bytes and tests once at the end, eight bytes at a time: 11 bytes are
    // one word and three single bytes. Empty input counts as ASCII.
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // memcpy because p need not be aligned for a 64-bit read.
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= quint8(p[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// Texts from this length on are kept as their bytes when they are ASCII (Value::asciiText()):
// the reading texts of a download. Shorter ones (names, settings) stay QStrings, which their
// readers take as they are.
constexpr qsizetype kLongTextBytes = 1024;

} // namespace

Value columnValue(sqlite3_stmt* st, int col)
{
    // The type is asked before sqlite3_column_text(), which may convert the value and leave the
    // type undefined.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return Value(qint64(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        // Asked after sqlite3_column_text(), so that it counts the bytes of the UTF-8 form just
        // made.
        const qsizetype n = sqlite3_column_bytes(st, col);
        if (!p)
            return Value(QString());
        if (!isAscii(p, n))
            return Value(QString::fromUtf8(p, n));
        // An ASCII text of 1023 bytes becomes a QString, one of 1024 stays bytes, at half the
        // memory of UTF-16. Longer texts with other characters are decoded above whatever their
        // length.
        return n >= kLongTextBytes ? Value::asciiText(QByteArray(p, n)) : Value(QString::fromLatin1(p, n));
    }
    default: return Value();
    }
}

// A null column gives a null QString, and SQLite renders numbers as text, so the column's type is
// lost; columnValue() keeps it.
QString columnText(sqlite3_stmt* st, int col)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}


} // namespace detail

} // namespace kalvix::jet
