#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_keys.h"
#include "platform/jet/jet_lookup.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <openssl/evp.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

using namespace kalvix::jet;

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TableDef sampleTable()
{
    TableDef t;
    t.name = QStringLiteral("Logger_Table");
    t.fields = {{QStringLiteral("Serial"), FieldType::Memo},
                {QStringLiteral("Start_DateTime"), FieldType::Double},
                {QStringLiteral("Units"), FieldType::Text, 5},
                {QStringLiteral("Kind"), FieldType::Byte},
                {QStringLiteral("Small"), FieldType::Integer},
                {QStringLiteral("Big"), FieldType::Long},
                {QStringLiteral("Limit"), FieldType::Single},
                {QStringLiteral("Flag"), FieldType::Boolean},
                {QStringLiteral("Start_Date/Time"), FieldType::Date}};
    t.primaryIndexName = QStringLiteral("Main Index");
    t.primaryIndexField = QStringLiteral("Start_DateTime");
    return t;
}

class JetFile : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("A.SDB")) const { return dir.path() + "/" + name; }

    std::unique_ptr<Database> makeFile(const QString& p, const QString& password = QStringLiteral("pw1"))
    {
        Error e;
        auto db = Database::create(p, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), password, e);
        EXPECT_TRUE(db) << e.description.toStdString();
        if (db) {
            EXPECT_TRUE(db->createTable(sampleTable())) << db->lastError().description.toStdString();
        }
        return db;
    }

    static bool addRow(Recordset& rs, const QString& serial, double start)
    {
        rs.addNew();
        return rs.setField(QStringLiteral("serial"), serial) && rs.setField(QStringLiteral("START_DATETIME"), start)
            && rs.update();
    }

    QTemporaryDir dir;
};

} // namespace

TEST(JetKeys, Pbkdf2MatchesPublishedVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        int length;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pbkdf2Sha256(c.password, c.salt, c.iterations, c.length).toHex(), QByteArray(c.hex)) << c.password;
}

TEST(JetKeys, RawKeyTextIsStableAndDistinctPerPassword)
{
    const QByteArray a = rawKeyText(QStringLiteral("Alpha123"));
    EXPECT_EQ(a.size(), 67);
    EXPECT_TRUE(a.startsWith("x'") && a.endsWith("'"));
    EXPECT_EQ(a, rawKeyText(QStringLiteral("Alpha123")));
    clearKeyCache();
    EXPECT_EQ(a, rawKeyText(QStringLiteral("Alpha123")));   // derived again: same key across processes
    EXPECT_NE(a, rawKeyText(QStringLiteral("Alpha124")));
}

TEST(JetKeys, DerivationAgreesWithAnIndependentPbkdf2)
{
    // Passwords shorter than, as long as and longer than one hash block (the longer ones are
    // hashed first), and the derivation every data file's key comes from.
    const QByteArray salt = "Kalvix4 data file key v1";
    for (const int length : {0, 8, 63, 64, 65, 100}) {
        QByteArray password(length, '\0');
        for (int i = 0; i < length; ++i)
            password[i] = char('a' + i % 26);
        for (const int iterations : {1, 2, 3, 1000}) {
            unsigned char expected[40];
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                        iterations, EVP_sha256(), sizeof expected, expected),
                      1);
            EXPECT_EQ(pbkdf2Sha256(password, salt, iterations, 40), QByteArray(reinterpret_cast<const char*>(expected), 40))
                << length << " bytes, " << iterations << " rounds";
        }
    }
    unsigned char key[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("Alpha123", 8, reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                kKeyIterations, EVP_sha256(), sizeof key, key),
              1);
    EXPECT_EQ(deriveRawKey(QStringLiteral("Alpha123")), QByteArray(reinterpret_cast<const char*>(key), 32));
}

TEST(JetKeys, PrefetchedKeysAreTheKeysAskedFor)
{
    clearKeyCache();
    QStringList passwords;
    for (int i = 0; i < 6; ++i)
        passwords << QStringLiteral("Prefetch%1").arg(i);
    prefetchKeys(passwords);
    // Asked for in the other order while the prefetch runs: each key once, and the right one.
    for (auto it = passwords.crbegin(); it != passwords.crend(); ++it)
        EXPECT_EQ(rawKeyText(*it), "x'" + deriveRawKey(*it).toHex().toUpper() + "'");
    EXPECT_EQ(rawKey(passwords[0]), deriveRawKey(passwords[0]));
    clearKeyCache();
}

TEST(JetFirstPage, RulesOutOnlyPasswordsThatCannotFit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.db");
    {
        Error e;
        auto db = Database::create(path, QStringLiteral(";LANGID=0x0409"), QStringLiteral("Right1"), e);
        ASSERT_TRUE(db) << e.description.toStdString();
        ASSERT_TRUE(db->createTable(sampleTable()));
    }
    const FirstPage page(path);
    EXPECT_TRUE(page.mayFit(QStringLiteral("Right1")));
    for (const char* wrong : {"Right2", "right1", "", "Right1 "})
        EXPECT_FALSE(page.mayFit(QString::fromLatin1(wrong))) << wrong;
    // The check agrees with the cipher: what it rules out does not open, what it lets through does.
    for (const char* pw : {"Right1", "Right2"}) {
        Error e;
        EXPECT_EQ(Database::open(path, QString::fromLatin1(pw), OpenMode::ReadOnly, e) != nullptr,
                  page.mayFit(QString::fromLatin1(pw)));
    }

    // Pages it cannot judge let every password through.
    EXPECT_TRUE(FirstPage(dir.filePath("missing.db")).mayFit(QStringLiteral("Right2")));
    const QString shortFile = dir.filePath("short.db");
    {
        QFile f(shortFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    EXPECT_TRUE(FirstPage(shortFile).mayFit(QStringLiteral("Right2")));
    {
        QFile j(path + "-journal");
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(FirstPage(path).mayFit(QStringLiteral("Right2")));
}

TEST(JetFieldTypes, ValuesAreCheckedAndStoredAsTheTypeHoldsThem)
{
    struct Case {
        FieldType type;
        int size;
        Value in;
        ErrorKind kind;
        Value stored;
    };
    const Case cases[] = {
        {FieldType::Byte, 0, Value(0), ErrorKind::None, Value(0)},
        {FieldType::Byte, 0, Value(255), ErrorKind::None, Value(255)},
        {FieldType::Byte, 0, Value(256), ErrorKind::ValueOutOfRange, Value()},
        {FieldType::Byte, 0, Value(-1), ErrorKind::ValueOutOfRange, Value()},
        {FieldType::Integer, 0, Value(-32768), ErrorKind::None, Value(-32768)},
        {FieldType::Integer, 0, Value(32768), ErrorKind::ValueOutOfRange, Value()},
        {FieldType::Integer, 0, Value(2.5), ErrorKind::None, Value(2)},     // halves to even
        {FieldType::Integer, 0, Value(3.5), ErrorKind::None, Value(4)},
        {FieldType::Integer, 0, Value("12"), ErrorKind::None, Value(12)},
        {FieldType::Integer, 0, Value("abc"), ErrorKind::TypeMismatch, Value()},
        {FieldType::Long, 0, Value(qint64(2147483647)), ErrorKind::None, Value(qint64(2147483647))},
        {FieldType::Long, 0, Value(qint64(2147483648LL)), ErrorKind::ValueOutOfRange, Value()},
        {FieldType::Long, 0, Value(qint64(-2147483648LL)), ErrorKind::None, Value(qint64(-2147483648LL))},
        {FieldType::Single, 0, Value(0.1), ErrorKind::None, Value(double(0.1f))},
        {FieldType::Single, 0, Value(1e39), ErrorKind::ValueOutOfRange, Value()},
        {FieldType::Double, 0, Value(0.1), ErrorKind::None, Value(0.1)},
        {FieldType::Boolean, 0, Value(true), ErrorKind::None, Value(qint64(-1))},
        {FieldType::Boolean, 0, Value(1), ErrorKind::None, Value(qint64(-1))},
        {FieldType::Boolean, 0, Value(0), ErrorKind::None, Value(qint64(0))},
        {FieldType::Boolean, 0, Value("False"), ErrorKind::None, Value(qint64(0))},
        {FieldType::Text, 5, Value("abcde"), ErrorKind::None, Value("abcde")},
        {FieldType::Text, 5, Value("abcdef"), ErrorKind::TextTooLong, Value()},
        {FieldType::Text, 5, Value(""), ErrorKind::ZeroLengthText, Value()},
        {FieldType::Memo, 0, Value(""), ErrorKind::ZeroLengthText, Value()},
        {FieldType::Memo, 0, Value(QString(QChar(0))), ErrorKind::None, Value(QString(QChar(0)))},
        {FieldType::Memo, 0, Value(), ErrorKind::None, Value()},
    };
    int row = 0;
    for (const Case& c : cases) {
        Value out;
        const ErrorKind k = convertForField(FieldDef{QStringLiteral("F"), c.type, c.size}, c.in, out);
        EXPECT_EQ(k, c.kind) << "row " << row;
        if (k == ErrorKind::None) {
            EXPECT_EQ(out, c.stored) << "row " << row;
        }
        ++row;
    }
}

// A tampered file can hold any real in an integer column: no 64-bit integer holds 1e20, and
// converting it anyway is undefined; the checked conversion says so instead.
TEST(JetValues, WholeNumbersAreConvertedOnlyWhenA64BitIntegerHoldsThem)
{
    struct Case {
        Value in;
        std::optional<qint64> whole;
        bool flag;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Value(), 0, false},
        {Value(qint64(-7)), -7, true},
        {Value(2.5), 2, true},
        {Value(-3.5), -4, true},
        {Value(0.25), 0, true},                                   // a real that is not 0 is true
        {Value(9223372036854774784.0), qint64(9223372036854774784LL), true},
        {Value(-9223372036854775808.0), std::numeric_limits<qint64>::min(), true},
        {Value(9223372036854775808.0), std::nullopt, true},      // 2^63
        {Value(1e20), std::nullopt, true},
        {Value(-1e300), std::nullopt, true},
        {Value(inf), std::nullopt, true},
        {Value(std::nan("")), std::nullopt, true},
        {Value("42"), 42, true},
        {Value(" 1e300 "), std::nullopt, false},
        {Value("not a number"), 0, false},
        {Value::asciiText(" 42 "), 42, true},   // a text kept as bytes converts as any text
        {Value::asciiText("not a number"), 0, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.in.toIntChecked(), c.whole) << "row " << row;
        EXPECT_EQ(c.in.toInt(), c.whole.value_or(0)) << "row " << row;
        EXPECT_EQ(c.in.toBool(), c.flag) << "row " << row;
        ++row;
    }
}

TEST_F(JetFile, RoundTripsTypedValuesWithCaseInsensitiveNames)
{
    {
        auto db = makeFile(path());
        ASSERT_TRUE(db);
        auto rs = db->openTable(QStringLiteral("logger_table"));
        ASSERT_TRUE(rs);
        rs->addNew();
        const QString hostile = QStringLiteral("'); DROP TABLE Logger_Table; --") + QChar(0);
        ASSERT_TRUE(rs->setField(QStringLiteral("Serial"), hostile));
        ASSERT_TRUE(rs->setField(QStringLiteral("Start_DateTime"), 39877.5880671296));
        ASSERT_TRUE(rs->setField(QStringLiteral("units"), QStringLiteral("degC")));
        ASSERT_TRUE(rs->setField(QStringLiteral("Kind"), 14));
        ASSERT_TRUE(rs->setField(QStringLiteral("Small"), -5));
        ASSERT_TRUE(rs->setField(QStringLiteral("Big"), qint64(100000)));
        ASSERT_TRUE(rs->setField(QStringLiteral("Limit"), 12.3));
        ASSERT_TRUE(rs->setField(QStringLiteral("Flag"), true));
        ASSERT_TRUE(rs->setField(QStringLiteral("Start_Date/Time"), 39877.25));
        EXPECT_FALSE(rs->setField(QStringLiteral("Missing"), 1));
        EXPECT_EQ(rs->lastError().number, 3265);
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    }
    Error e;
    auto db = Database::open(path(), QStringLiteral("pw1"), OpenMode::ReadOnly, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    EXPECT_EQ(db->localeText(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    auto rs = db->openTable(QStringLiteral("LOGGER_TABLE"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    ASSERT_TRUE(rs->moveFirst());
    EXPECT_EQ(rs->field(QStringLiteral("SERIAL")).toText(), QStringLiteral("'); DROP TABLE Logger_Table; --") + QChar(0));
    EXPECT_EQ(rs->field(QStringLiteral("start_datetime")).toDouble(), 39877.5880671296);
    EXPECT_EQ(rs->field(QStringLiteral("Units")).toText(), QStringLiteral("degC"));
    EXPECT_EQ(rs->field(QStringLiteral("Kind")).toInt(), 14);
    EXPECT_EQ(rs->field(QStringLiteral("Small")).toInt(), -5);
    EXPECT_EQ(rs->field(QStringLiteral("Big")).toInt(), 100000);
    EXPECT_EQ(rs->field(QStringLiteral("Limit")).toDouble(), double(12.3f));
    EXPECT_EQ(rs->field(QStringLiteral("Flag")).toInt(), -1);
    EXPECT_EQ(rs->field(QStringLiteral("start_date/time")).toDouble(), 39877.25);
    EXPECT_EQ(db->fields(QStringLiteral("Logger_Table")).size(), sampleTable().fields.size());
}

TEST_F(JetFile, OpeningOutcomesAreToldApartAndLeaveTheFileUntouched)
{
    ASSERT_TRUE(makeFile(path()));
    // A plain unencrypted database.
    {
        sqlite3* plain = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path(QStringLiteral("plain.db"))).constData(), &plain), SQLITE_OK);
        sqlite3_exec(plain, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        sqlite3_close(plain);
    }
    {
        QFile text(path(QStringLiteral("text.SDB")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(8192, 'x'));
    }
    {
        QFile whole(path());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(path(QStringLiteral("cut.SDB")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().left(5000));
    }
    QFile(path(QStringLiteral("empty.SDB"))).open(QIODevice::WriteOnly);

    struct Case {
        QString file;
        QString password;
        ErrorKind kind;
        int number;
    };
    const Case cases[] = {
        {QStringLiteral("A.SDB"), QStringLiteral("pw1"), ErrorKind::None, 0},
        {QStringLiteral("A.SDB"), QStringLiteral("pw2"), ErrorKind::BadPassword, 3031},
        {QStringLiteral("missing.SDB"), QStringLiteral("pw1"), ErrorKind::FileNotFound, 3024},
        {QStringLiteral("plain.db"), QStringLiteral("pw1"), ErrorKind::Damaged, 3343},
        {QStringLiteral("text.SDB"), QStringLiteral("pw1"), ErrorKind::BadPassword, 3031},
        {QStringLiteral("cut.SDB"), QStringLiteral("pw1"), ErrorKind::Damaged, 3343},
        {QStringLiteral("empty.SDB"), QStringLiteral("pw1"), ErrorKind::Damaged, 3343},
    };
    for (const Case& c : cases) {
        const QByteArray before = fileHash(path(c.file));
        for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
            Error e;
            auto db = Database::open(path(c.file), c.password, mode, e);
            EXPECT_EQ(e.kind, c.kind) << c.file.toStdString() << ": " << e.description.toStdString();
            EXPECT_EQ(e.number, c.number) << c.file.toStdString();
            EXPECT_EQ(bool(db), c.kind == ErrorKind::None) << c.file.toStdString();
        }
        EXPECT_EQ(fileHash(path(c.file)), before) << c.file.toStdString();
    }
}

TEST_F(JetFile, CipherSettingsAreFixedExplicitly)
{
    auto db = makeFile(path());
    ASSERT_TRUE(db);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->handle(), "PRAGMA cipher_page_size", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), kCipherPageSize);
    sqlite3_finalize(st);
    db.reset();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size() % kCipherPageSize, 0);
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("Logger_Table"));   // the schema is encrypted too
}

TEST_F(JetFile, CreateNeverReplacesAnExistingFile)
{
    ASSERT_TRUE(makeFile(path()));
    const QByteArray before = fileHash(path());
    Error e;
    EXPECT_FALSE(Database::create(path(), QString(), QStringLiteral("other"), e));
    EXPECT_EQ(e.kind, ErrorKind::AlreadyExists);
    EXPECT_EQ(fileHash(path()), before);
}

TEST_F(JetFile, UniqueIndexOrderEditDeleteAndLargeCounts)
{
    auto db = makeFile(path());
    ASSERT_TRUE(db);
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    ASSERT_TRUE(addRow(*rs, QStringLiteral("B"), 3.0));
    ASSERT_TRUE(addRow(*rs, QStringLiteral("A"), 1.0));
    ASSERT_TRUE(addRow(*rs, QStringLiteral("C"), 2.0));
    EXPECT_FALSE(addRow(*rs, QStringLiteral("D"), 2.0));
    EXPECT_EQ(rs->lastError().number, 3022);
    rs->cancelUpdate();

    rs = db->openTable(QStringLiteral("Logger_Table"));
    QStringList order;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        order << rs->field(QStringLiteral("Serial")).toText();
    EXPECT_EQ(order, (QStringList{"A", "C", "B"}));   // primary index order

    ASSERT_TRUE(rs->moveTo(1));
    ASSERT_TRUE(rs->edit());
    ASSERT_TRUE(rs->setField(QStringLiteral("Serial"), QStringLiteral("C2")));
    ASSERT_TRUE(rs->update());
    EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), QStringLiteral("C2"));
    ASSERT_TRUE(rs->deleteCurrent());
    EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), QStringLiteral("B"));
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_FALSE(rs->moveTo(2));
    EXPECT_EQ(rs->lastError().number, 3021);

    // Counts and positions beyond 16 bits.
    const bool ok = db->transaction([&] {
        for (int i = 0; i < 33000; ++i)
            if (!addRow(*rs, QStringLiteral("S"), 100.0 + i))
                return false;
        return true;
    });
    ASSERT_TRUE(ok);
    rs = db->openTable(QStringLiteral("Logger_Table"));
    EXPECT_EQ(rs->recordCount(), 33002);
    EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 33002);
    ASSERT_TRUE(rs->moveTo(33001));
    EXPECT_EQ(rs->field(QStringLiteral("Start_DateTime")).toDouble(), 100.0 + 32999);
}

// A lookup by the indexed field must find exactly the rows a walk finds, and the position it
// gives must be the row's position in a recordset (rows without a key come first).
TEST_F(JetFile, IndexedLookupsAgreeWithARecordsetWalk)
{
    auto db = makeFile(path());
    ASSERT_TRUE(db);
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    for (const auto& [serial, start] : {std::pair{"B", 3.0}, {"A", 1.0}, {"C", 2.5}})
        ASSERT_TRUE(addRow(*rs, QString::fromLatin1(serial), start));
    for (const char* serial : {"N1", "N2"}) {   // no key: allowed more than once by the unique index
        rs->addNew();
        ASSERT_TRUE(rs->setField(QStringLiteral("Serial"), QString::fromLatin1(serial)) && rs->update());
    }
    rs = db->openTable(QStringLiteral("Logger_Table"));
    const QString table = QStringLiteral("logger_table"), key = QStringLiteral("start_datetime");
    for (double start : {1.0, 2.5, 3.0, 2.0, 9.0}) {
        SCOPED_TRACE(start);
        QStringList walked;
        qint64 at = -1;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            if (rs->field(key).toDouble() == start && !rs->field(key).isNull()) {
                walked << rs->field(QStringLiteral("Serial")).toText();
                at = rs->position();
            }
        const auto found = rowsWhere(*db, table, key, Value(start), {QStringLiteral("SERIAL"), key});
        ASSERT_TRUE(found);
        QStringList looked;
        for (const auto& row : *found) {
            looked << row.value(0).toText();
            EXPECT_EQ(row.value(1).toDouble(), start);
        }
        EXPECT_EQ(looked, walked);
        const auto before = rowsBefore(*db, table, key, Value(start));
        ASSERT_TRUE(before);
        if (at >= 0) {
            EXPECT_EQ(*before, at);
        }
    }
    // A whole number looks up the same row as the double it equals.
    EXPECT_EQ(rowsWhere(*db, table, key, Value(qint64(3)), {})->size(), 1);

    EXPECT_FALSE(rowsWhere(*db, QStringLiteral("No_Table"), key, Value(1.0), {}));
    EXPECT_EQ(db->lastError().kind, ErrorKind::NoSuchTable);
    EXPECT_FALSE(rowsWhere(*db, table, key, Value(1.0), {QStringLiteral("No_Field")}));
    EXPECT_EQ(db->lastError().kind, ErrorKind::NoSuchField);
    EXPECT_FALSE(rowsBefore(*db, table, QStringLiteral("x\" OR 1=1 --"), Value(1.0)));
    EXPECT_EQ(db->lastError().kind, ErrorKind::NoSuchField);
}

// A row read whole must answer exactly as field-by-field reads do, and must never hand out
// values the connection has since changed.
TEST_F(JetFile, WholeRowReadMatchesFieldReadsAndNeverGoesStale)
{
    auto db = makeFile(path());
    ASSERT_TRUE(db);
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    const QString longText(300000, QLatin1Char('7'));   // spills over many pages
    rs->addNew();
    ASSERT_TRUE(rs->setField(QStringLiteral("Serial"), longText));
    ASSERT_TRUE(rs->setField(QStringLiteral("Start_DateTime"), 1.5));
    ASSERT_TRUE(rs->setField(QStringLiteral("Units"), QStringLiteral("degC")));
    ASSERT_TRUE(rs->setField(QStringLiteral("Big"), 2147483647LL));
    ASSERT_TRUE(rs->setField(QStringLiteral("Limit"), 0.1));
    ASSERT_TRUE(rs->setField(QStringLiteral("Flag"), true));
    ASSERT_TRUE(rs->update());
    ASSERT_TRUE(addRow(*rs, QStringLiteral("second"), 2.5));

    rs = db->openTable(QStringLiteral("Logger_Table"));
    ASSERT_TRUE(rs->moveFirst());
    QList<Value> single;
    for (const FieldDef& f : rs->fields())
        single << rs->field(f.name);
    ASSERT_TRUE(rs->readWholeRow());
    ASSERT_EQ(rs->wholeRow().size(), size_t(rs->fields().size()));
    for (int i = 0; i < rs->fields().size(); ++i) {
        const Value& whole = rs->wholeRow()[size_t(i)];
        EXPECT_EQ(whole.isNull(), single[i].isNull()) << i;
        EXPECT_EQ(whole.toText(), single[i].toText()) << i;
        EXPECT_EQ(rs->field(rs->fields()[i].name).toText(), single[i].toText()) << i;
    }

    struct Change {
        const char* what;
        std::function<void(Recordset&)> apply;
        QString expectedSerial;   // the first row's Serial afterwards
    };
    auto other = db->openTable(QStringLiteral("Logger_Table"));
    const Change changes[] = {
        {"edit through the same recordset",
         [](Recordset& r) {
             ASSERT_TRUE(r.edit());
             ASSERT_TRUE(r.setField(QStringLiteral("Serial"), QStringLiteral("E1")));
             ASSERT_TRUE(r.update());
         },
         QStringLiteral("E1")},
        {"edit through another recordset of the connection",
         [&](Recordset&) {
             ASSERT_TRUE(other->moveFirst());
             ASSERT_TRUE(other->edit());
             ASSERT_TRUE(other->setField(QStringLiteral("Serial"), QStringLiteral("E2")));
             ASSERT_TRUE(other->update());
         },
         QStringLiteral("E2")},
        {"edit rolled back",
         [&](Recordset&) {
             ASSERT_TRUE(db->begin());
             ASSERT_TRUE(other->moveFirst());
             ASSERT_TRUE(other->edit());
             ASSERT_TRUE(other->setField(QStringLiteral("Serial"), QStringLiteral("lost")));
             ASSERT_TRUE(other->update());
             db->rollback();
         },
         QStringLiteral("E2")},
    };
    for (const Change& c : changes) {
        ASSERT_TRUE(rs->moveFirst());
        ASSERT_TRUE(rs->readWholeRow()) << c.what;
        c.apply(*rs);
        ASSERT_TRUE(rs->moveFirst());
        EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), c.expectedSerial) << c.what;
        ASSERT_TRUE(rs->readWholeRow());
        EXPECT_EQ(rs->wholeRow()[0].toText(), c.expectedSerial) << c.what;
    }

    // Moving on reads the next row, not the kept one.
    ASSERT_TRUE(rs->moveNext());
    EXPECT_TRUE(rs->wholeRow().empty());
    EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), QStringLiteral("second"));
    ASSERT_TRUE(rs->readWholeRow());
    EXPECT_EQ(rs->wholeRow()[0].toText(), QStringLiteral("second"));
    ASSERT_TRUE(rs->deleteCurrent());
    EXPECT_FALSE(rs->readWholeRow());
    EXPECT_EQ(rs->lastError().number, 3021);
}

// Long ASCII texts come back as their bytes (the reading texts are decoded from them without a
// widened copy); whichever way a text is held, it reads, compares and writes back as the same
// characters.
TEST_F(JetFile, LongTextsReadBackAsWrittenHoweverTheyAreHeld)
{
    struct Case {
        const char* what;
        QString text;
        bool asBytes;
    };
    const Case cases[] = {
        {"short text", QStringLiteral("0A1F"), false},
        {"long hex digits", QString(70000, QLatin1Char('F')), true},
        {"long text with a NUL", QString(5000, QLatin1Char('0')) + QChar(0) + QStringLiteral("7"), true},
        {"long text with an accent", QString(5000, QLatin1Char('e')) + QChar(0xE9), false},
        {"long text beyond Latin-1", QString(5000, QLatin1Char('e')) + QChar(0x20AC), false},
    };
    auto db = makeFile(path());
    ASSERT_TRUE(db);
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    double start = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(addRow(*rs, c.text, start++)) << c.what;
        ASSERT_TRUE(rs->moveTo(rs->recordCount() - 1));
        const Value single = rs->field(QStringLiteral("Serial"));
        ASSERT_TRUE(rs->readWholeRow());
        const Value whole = rs->wholeRow()[0];
        for (const Value& v : {single, whole}) {
            EXPECT_EQ(v.asciiBytes() != nullptr, c.asBytes) << c.what;
            EXPECT_TRUE(v.isText()) << c.what;
            EXPECT_EQ(v.toText(), c.text) << c.what;
            EXPECT_EQ(v, Value(c.text)) << c.what;
            EXPECT_EQ(Value(c.text), v) << c.what;
            EXPECT_NE(v, Value(c.text + QLatin1Char('x'))) << c.what;
        }
        // Written back as read (a copy of a row keeps its texts).
        rs->addNew();
        ASSERT_TRUE(rs->setField(QStringLiteral("Serial"), whole)) << c.what;
        ASSERT_TRUE(rs->setField(QStringLiteral("Start_DateTime"), start++)) << c.what;
        ASSERT_TRUE(rs->update()) << c.what;
        ASSERT_TRUE(rs->moveTo(rs->recordCount() - 1));
        EXPECT_EQ(rs->field(QStringLiteral("Serial")), Value(c.text)) << c.what;
    }
    EXPECT_EQ(Value::asciiText("12"), Value::asciiText("12"));
    EXPECT_NE(Value::asciiText("12"), Value(qint64(12)));
    EXPECT_NE(Value::asciiText(""), Value());
}

TEST_F(JetFile, CompactionKeepsEveryRowAndShrinksTheFile)
{
    {
        auto db = makeFile(path());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        for (int i = 0; i < 20; ++i) {
            rs->addNew();
            rs->setField(QStringLiteral("Serial"), QString(20000, QChar('A' + i)));
            rs->setField(QStringLiteral("Start_DateTime"), double(i));
            ASSERT_TRUE(rs->update());
        }
        for (rs->moveFirst(); rs->recordCount() > 5;)
            ASSERT_TRUE(rs->deleteCurrent());
    }
    const qint64 before = QFileInfo(path()).size();
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup);
    Error e;
    ASSERT_TRUE(compactInPlace(path(), QStringLiteral("pw1"), e)) << e.description.toStdString();
    EXPECT_LT(QFileInfo(path()).size(), before);
    EXPECT_EQ(QFile::permissions(path()) & (QFile::WriteOwner | QFile::ReadOwner), QFile::ReadOwner);
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther), QFile::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);   // no copy left beside it
    auto db = Database::open(path(), QStringLiteral("pw1"), OpenMode::ReadOnly, e);
    ASSERT_TRUE(db);
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    ASSERT_EQ(rs->recordCount(), 5);
    rs->moveFirst();
    EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), QString(20000, QChar('A' + 15)));
}

// A file put at the name while the file is compacted (a backup restored, a sync tool's copy) is
// never replaced: the compacted copy goes, and the file at the name keeps every byte.
TEST_F(JetFile, ACompactionNeverReplacesAFilePutAtTheNameMeanwhile)
{
    {
        auto db = makeFile(path());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(addRow(*rs, QString(5000, 'x'), double(i)));
    }
    const QString backup = dir.path() + QStringLiteral("/backup");
    ASSERT_TRUE(QFile::copy(path(), backup));
    const QByteArray restored = fileHash(backup);
    bool put = false;
    faults::setDatabaseWriteHook([&](const QString&, qint64) {
        if (!put)
            put = ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path()).constData()) == 0;
    });
    Error e;
    EXPECT_FALSE(compactInPlace(path(), QStringLiteral("pw1"), e));
    faults::setDatabaseWriteHook({});
    ASSERT_TRUE(put);
    EXPECT_EQ(e.kind, ErrorKind::FileReplaced) << e.description.toStdString();
    EXPECT_EQ(fileHash(path()), restored);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path()).fileName()});
}

TEST_F(JetFile, FailedWritesAndCompactionsLeaveTheFileIntact)
{
    {
        auto db = makeFile(path());
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(addRow(*rs, QString(5000, 'x'), double(i)));
    }
    const QByteArray before = fileHash(path());
    {
        faults::ScopedWriteBudget full(0);
        Error e;
        EXPECT_FALSE(compactInPlace(path(), QStringLiteral("pw1"), e));
        EXPECT_EQ(e.kind, ErrorKind::DiskFull) << e.description.toStdString();
        EXPECT_EQ(fileHash(path()), before);
        auto db = Database::open(path(), QStringLiteral("pw1"), OpenMode::ReadWrite, e);
        ASSERT_TRUE(db);
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        EXPECT_FALSE(addRow(*rs, QString(50000, 'y'), 10.0));
        EXPECT_EQ(rs->lastError().kind, ErrorKind::DiskFull);
    }
    for (qint64 budget : {4096, 20000, 60000}) {
        faults::ScopedWriteBudget some(budget);
        Error e;
        auto db = Database::open(path(), QStringLiteral("pw1"), OpenMode::ReadWrite, e);
        ASSERT_TRUE(db);
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        EXPECT_FALSE(addRow(*rs, QString(200000, 'y'), 10.0)) << budget;
    }
    // An interrupted write leaves its rollback journal; the next opener plays it back.
    Error e;
    auto db = Database::open(path(), QStringLiteral("pw1"), OpenMode::ReadOnly, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    EXPECT_EQ(db->recordCount(QStringLiteral("Logger_Table")), 3);
    EXPECT_TRUE(db->integrityCheck());
    auto rs = db->openTable(QStringLiteral("Logger_Table"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        EXPECT_EQ(rs->field(QStringLiteral("Serial")).toText(), QString(5000, 'x'));
    db.reset();
    // The data file alone: no journal, no marker, and no lock file (the recovering open's lock
    // file went with its holding).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path()).fileName()});
}
