#include "datafiles/records/open_record_logic.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/records/safe_move.h"
#include "records_fixture.h"
#include "shell/helpers/logger_names.h"

#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <unistd.h>

using namespace kalvix;
using namespace kalvix::records;
using namespace kalvix::test::records;

namespace {

// The download a file of a candidate's family holds, in the layout its rows are read with.
DownloadColumns downloadFor(const PasswordCandidate& c, double day, const QString& serial)
{
    const int type = c.recordedType ? c.recordedType : c.passwordType;
    if (Row_Layout_Of(type, c.recordedGeneration) == RowLayout::SingleTrace)
        return singleTrace(type, c.recordedGeneration, day - 3, day - 2, serial);
    return multiChannel(type, day - 3, day - 2, serial);
}

QString expectedType(const PasswordCandidate& c)
{
    const int type = c.recordedType ? c.recordedType : c.passwordType;
    switch (Row_Layout_Of(type, c.recordedGeneration)) {
    case RowLayout::Network: return QStringLiteral("QM9000 Net");
    case RowLayout::Qm24th: return Logger_Type_Name(19, 0);
    default: return Logger_Type_Name(type, 0);
    }
}

class ScanFolderTest : public RecordsFixture {};

// A folder with a file of every family and generation, beside a file that is no database, a
// truncated one, one whose password is unknown and a read-only one: each data file gives its
// row with the type and generation its password stands for, the damaged logger file goes to
// "Bad Files" and the rest stay where they are (a file that is no logger file among them).
TEST_F(ScanFolderTest, EveryFamilyAndGenerationAmongDamagedAndForeignFiles)
{
    const double d = today();
    const auto all = Scan_Candidates(1);
    for (int i = 0; i < int(all.size()); ++i) {
        const PasswordCandidate& c = all[i];
        const QString name = QStringLiteral("F%1_T%2G%3.sdb").arg(i, 2, 10, QLatin1Char('0')).arg(c.passwordType).arg(c.passwordGeneration);
        ASSERT_TRUE(writeDataFile(folder + name, c.passwordType, c.passwordGeneration, {downloadFor(c, d, name)})) << name.toStdString();
    }
    {
        QFile junk(folder + "X_junk.sdb");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("no database here");
    }
    ASSERT_TRUE(stampedNow(folder + "X_junk.sdb"));
    ASSERT_TRUE(writeDataFile(folder + "X_cut.sdb", 6, 2, {singleTrace(6, 2, d - 3, d - 2, "C")}));
    {
        QFile cut(folder + "X_cut.sdb");
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cut.resize(cut.size() / 2 + 7));
    }
    DataFilePasswordTable other;
    other.insert(6, 2, QStringLiteral("not one of ours"));
    setDataFilePasswords(&other);
    ASSERT_TRUE(writeDataFile(folder + "Y_unknown.sdb", 6, 2, {singleTrace(6, 2, d - 3, d - 2, "U")}));
    setDataFilePasswords(&m_passwords);
    ASSERT_TRUE(writeDataFile(folder + "Z_readonly.sdb", 7, 2, {singleTrace(7, 2, d - 3, d - 2, "RO")}));
    ASSERT_TRUE(QFile::setPermissions(folder + "Z_readonly.sdb", QFile::ReadOwner | QFile::ReadGroup));

    const ScanResult r = Scan_Logger_Files(folder, d - 30, d + 1);
    EXPECT_FALSE(r.gaveUp);
    ASSERT_EQ(r.movedToBadFiles.size(), 1);
    EXPECT_TRUE(r.movedToBadFiles.first().endsWith("___X_cut.sdb"));
    EXPECT_TRUE(QFileInfo::exists(folder + "X_junk.sdb"));
    EXPECT_TRUE(QFileInfo::exists(folder + "Y_unknown.sdb"));
    EXPECT_TRUE(QFileInfo::exists(folder + "Z_readonly.sdb"));

    QMap<QString, RecordRow> byName;
    for (const RecordRow& row : r.rows)
        byName.insert(QFileInfo(row.cells[ColFilePath]).fileName(), row);
    EXPECT_EQ(r.rows.size(), qsizetype(all.size()) + 1);
    EXPECT_EQ(byName.value("Z_readonly.sdb").cells[ColSerial], "RO");
    for (int i = 0; i < int(all.size()); ++i) {
        const PasswordCandidate& c = all[i];
        const QString name = QStringLiteral("F%1_T%2G%3.sdb").arg(i, 2, 10, QLatin1Char('0')).arg(c.passwordType).arg(c.passwordGeneration);
        ASSERT_TRUE(byName.contains(name)) << name.toStdString();
        const RecordRow& row = byName[name];
        EXPECT_EQ(row.cells[ColFileVersion], QString::number(c.recordedGeneration)) << name.toStdString();
        EXPECT_EQ(row.cells[ColType], expectedType(c)) << name.toStdString();
        EXPECT_EQ(row.cells[ColRecordNo], "1");
        EXPECT_EQ(row.cells[ColSerial], name) << name.toStdString();
    }
}

// Each filter group lists exactly the files of its own families, and records the generation
// its own table gives (the Mk3 files of generation 2 count as 3 in groups 5 and 6).
TEST_F(ScanFolderTest, EachGroupListsOnlyItsFamilies)
{
    const double d = today();
    const auto all = Scan_Candidates(1);
    for (int i = 0; i < int(all.size()); ++i) {
        const PasswordCandidate& c = all[i];
        const QString name = QStringLiteral("G%1.sdb").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeDataFile(folder + name, c.passwordType, c.passwordGeneration, {downloadFor(c, d, name)}));
    }
    for (int group = 2; group <= 15; ++group) {
        appConfig().Open_Filter_Group = qint16(group);
        const ScanResult r = Scan_Logger_Files(folder, d - 30, d + 1);
        QMap<QString, QString> got;   // password "T/G" -> recorded generation
        for (const RecordRow& row : r.rows) {
            const int i = QFileInfo(row.cells[ColFilePath]).baseName().mid(1).toInt();
            got.insert(QStringLiteral("%1/%2").arg(all[i].passwordType).arg(all[i].passwordGeneration), row.cells[ColFileVersion]);
        }
        QMap<QString, QString> want;
        for (const PasswordCandidate& c : Scan_Candidates(group))
            want.insert(QStringLiteral("%1/%2").arg(c.passwordType).arg(c.passwordGeneration), QString::number(c.recordedGeneration));
        EXPECT_EQ(got, want) << "group " << group;
    }
}

// Files and record numbers past 16 bits.
TEST_F(ScanFolderTest, RecordNumbersPastThirtyTwoThousand)
{
    const double d = today();
    const int count = 32770;
    jet::Error e;
    auto db = jet::Database::create(folder + "QM22T_big.sdb", QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                    *Data_File_Password(12, 4), e);
    ASSERT_TRUE(db);
    const DownloadColumns row = multiChannel(12, d - 3, d - 2, "BIG");
    jet::TableDef def;
    def.name = QStringLiteral("Logger_Table");
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        def.fields << jet::FieldDef{it.key(), it.value().isText() ? jet::FieldType::Memo
                                              : it.value().isReal() ? jet::FieldType::Double
                                                                    : jet::FieldType::Long,
                                    0};
    ASSERT_TRUE(db->createTable(def));
    auto rs = db->openTable(def.name);
    rs->addNew();
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        rs->setField(it.key(), it.value());
    ASSERT_TRUE(rs->update());
    rs.reset();
    // The rest are copies of that row made by the engine in one statement: what is tested is the
    // listing's numbering, and writing each row through the recordset took most of the case's
    // time under the sanitizers.
    QStringList columns;
    for (const jet::FieldDef& f : def.fields)
        columns << QLatin1Char('"') + f.name + QLatin1Char('"');
    const QByteArray copies = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                             "INSERT INTO \"%2\" (%3) SELECT %3 FROM \"%2\", n")
                                  .arg(count - 1)
                                  .arg(def.name, columns.join(QStringLiteral(", ")))
                                  .toUtf8();
    ASSERT_EQ(sqlite3_exec(db->handle(), copies.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db->handle());
    db->close();
    QList<RecordRow> rows;
    ASSERT_EQ(List_Logger_File("QM22T_big.sdb", folder, d - 30, d + 1, rows), ListOutcome::Read);
    ASSERT_EQ(rows.size(), count);
    EXPECT_EQ(rows[32767].cells[ColRecordNo], "32768");
    EXPECT_EQ(rows.last().cells[ColRecordNo], QString::number(count));
}

} // namespace
