#include "multi_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_lock.h"
#include "support/save_kill.h"

#include <QDir>

#include <set>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;
using kalvix::test::killAfterEachStep;
using kalvix::test::KilledSaves;

namespace {

// A save killed at any moment: the data file must afterwards hold every earlier download
// intact, and the new download either whole or not at all; the next save must then succeed
// and leave nothing behind in Temp. Both ways of an update: in place (the parameter false) and
// by a compacted copy (true).
class MultiCrash : public MultiFileTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        setSafeUpdateCompactionShare(GetParam() ? -1.0 : kCompactionShare);
        for (int i = 0; i < 3; ++i) {
            Download d = buttonDownload(11, 30);
            std::get<iButton_Class>(d.dataSet).Log_Params->Issued_Time_Stamp = 45990.0 + i;
            makeCurrent(d);
            ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
            m_earlier.insert(45990.0 + i);
        }
        m_new = buttonDownload(11, 30);
        std::get<iButton_Class>(m_new.dataSet).Log_Params->Issued_Time_Stamp = 45999.0;
        m_dataFile = multiDataFilePath(folder(), 11, typeString(m_new.dataSet), serialNo(m_new.dataSet));
        m_backup = m_dir.path() + "/backup.sdb";
        ASSERT_TRUE(QFile::copy(m_dataFile, m_backup));
        makeCurrent(m_new);
    }

    void TearDown() override
    {
        setSafeUpdateCompactionShare(kCompactionShare);
        MultiFileTest::TearDown();
    }

    void restore()
    {
        QFile::setPermissions(m_dataFile, QFile::permissions(m_dataFile) | QFileDevice::WriteOwner);
        QFile::remove(m_dataFile);
        QFile::remove(m_dataFile + "-journal");
        ASSERT_TRUE(QFile::copy(m_backup, m_dataFile));
        QDir(folder() + "/Bad Files").removeRecursively();
    }

    bool saveInChild(int killAfterStep, qint64 killAfterMicroseconds) { return m_saves.run(killAfterStep, killAfterMicroseconds); }

    // Every row of the data file: its issue time, with its check values verified.
    std::set<double> intactDownloads()
    {
        std::set<double> issued;
        jet::Error error;
        auto db = jet::Database::open(m_dataFile, *currentFilePassword(11), jet::OpenMode::ReadOnly, error);
        EXPECT_TRUE(db) << error.description.toStdString();
        if (!db)
            return issued;
        EXPECT_TRUE(db->integrityCheck());
        auto rs = db->openTable("Logger_Table");
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString x = rs->field("LOGGED_DATA_X").toText();
            const QString y = rs->field("LOGGED_DATA_Y_CH1").toText();
            EXPECT_EQ(rs->field("DATE_CHECK").toInt(), CRC16_Of_String(x));
            EXPECT_EQ(rs->field("CH1_CHECK").toInt(), CRC16_Of_String(y));
            EXPECT_EQ(x.size(), 30 * 8);
            EXPECT_EQ(y.size(), 30 * 4);
            issued.insert(rs->field("Issued_DateTime").toDouble());
        }
        // Each download has its comment and line rows with it, or neither.
        for (const QString& table : {QStringLiteral("Comment_Table"), QStringLiteral("Horizontal_Line_Table")}) {
            std::set<double> rows;
            auto t = db->openTable(table);
            for (t->moveFirst(); !t->eof(); t->moveNext())
                rows.insert(t->field("Issued_DateTime").toDouble());
            EXPECT_EQ(rows, issued) << table.toStdString();
        }
        return issued;
    }

    void expectConsistentAndRecoverable(const std::string& when)
    {
        SCOPED_TRACE(when);
        const auto issued = intactDownloads();
        std::set<double> withNew = m_earlier;
        withNew.insert(45999.0);
        EXPECT_TRUE(issued == m_earlier || issued == withNew) << "the new download is whole or absent";
        // The next save deals with whatever the killed one left, and succeeds.
        ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
        EXPECT_EQ(intactDownloads(), withNew);
        EXPECT_TRUE(QDir(folder() + "/Temp").entryList({"*.SDB", "*.sdb", "*-journal"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(m_dataFile)));
        EXPECT_FALSE(QFile::exists(m_dataFile + "-journal"));
        // Nothing the killed save made stays beside the file or piles up in Bad Files (but the
        // file's lock, where the killed save had made it: a lock file found is kept).
        for (const QString& f : {folder(), folder() + "/Bad Files"}) {
            QStringList hidden = QDir(f).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System);
            if (f == folder())
                hidden.removeAll(QFileInfo(jet::lockPathOf(m_dataFile)).fileName());
            EXPECT_EQ(hidden, QStringList{}) << f.toStdString();
        }
    }

    std::set<double> m_earlier;
    Download m_new;
    QString m_dataFile;
    QString m_backup;
    KilledSaves m_saves{[this] { return Save_Multi_Data_File(readings()) == -1; }};
};

TEST_P(MultiCrash, KilledAfterEveryStepOfTheUpdate)
{
    killAfterEachStep([this](int step) {
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << step;
        expectConsistentAndRecoverable("killed after step " + std::to_string(step));
        restore();
    });
}

TEST_P(MultiCrash, KilledAtRandomMoments)
{
    const auto moments = m_saves.randomMoments(12);
    restore();
    int killed = 0;
    for (qint64 when : moments) {
        killed += saveInChild(0, when) ? 1 : 0;
        expectConsistentAndRecoverable("killed after " + std::to_string(when) + " us");
        restore();
    }
    RecordProperty("killed", killed);
}

INSTANTIATE_TEST_SUITE_P(, MultiCrash, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ByCopy" : "InPlace"); });

} // namespace
