#include "multi_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file_lock.h"
#include "support/save_kill.h"

#include <QDir>

#include <sys/stat.h>

#include <set>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;
using kalvix::test::killAfterEachStep;
using kalvix::test::KilledSaves;

namespace {

// A save killed at any moment: the data file must afterwards hold every earlier download
// intact, and the new download either whole or not at all; the next save must then succeed
// and leave nothing behind in Temp. Either way of an update: in place, or by a compacted copy.
class KilledMultiSaves : public MultiFileTest {
protected:
    explicit KilledMultiSaves(bool byCopy) : m_byCopy(byCopy) {}

    void SetUp() override
    {
        MultiFileTest::SetUp();
        setSafeUpdateCompactionShare(m_byCopy ? -1.0 : kCompactionShare);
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
        ASSERT_TRUE(QFile::copy(m_backup, arrival()));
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
        QFile::remove(arrival());
        ASSERT_TRUE(QFile::copy(m_backup, arrival()));
    }

    // A copy of the data file that another program puts at its name (a backup restored) just
    // before the save's copy takes it, in the children to be killed once the put is undone: where
    // the file system cannot exchange, once the file stands aside and its name is free.
    QString arrival() const { return m_dir.path() + "/arrival.sdb"; }
    void putArrivalBeforeThePut(int killAfterStep)
    {
        if (killAfterStep != kalvix::test::killStep(jet::faults::CompactionStep::Undone))
            return;
        jet::faults::setExchangeHook([this](const QString& name) {
            if (!m_withoutExchange || !QFileInfo::exists(name))
                (void)::rename(QFile::encodeName(arrival()).constData(), QFile::encodeName(name).constData());
        });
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

    // mayStandAside: killed while the data file stood aside for the save's copy (where the file
    // system cannot exchange), the name may lead to nothing until the next save gives it back.
    void expectConsistentAndRecoverable(const std::string& when, bool mayStandAside = false)
    {
        SCOPED_TRACE(when);
        std::set<double> withNew = m_earlier;
        withNew.insert(45999.0);
        if (!mayStandAside || QFileInfo::exists(m_dataFile)) {
            const auto issued = intactDownloads();
            EXPECT_TRUE(issued == m_earlier || issued == withNew) << "the new download is whole or absent";
        }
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

    bool m_byCopy;
    bool m_withoutExchange = false;
    std::set<double> m_earlier;
    Download m_new;
    QString m_dataFile;
    QString m_backup;
    KilledSaves m_saves{[this](int killAfterStep) {
        putArrivalBeforeThePut(killAfterStep);
        return Save_Multi_Data_File(readings()) == -1;
    }};
};

// Both ways of an update: in place (the parameter false) and by a compacted copy (true).
class MultiCrash : public KilledMultiSaves, public ::testing::WithParamInterface<bool> {
protected:
    MultiCrash() : KilledMultiSaves(GetParam()) {}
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

// A save by copy killed after each step of putting its copy in the data file's place, where the
// file system can exchange two names (the parameter true) and where it cannot: besides the
// above, the copy at the name has the mode of the file copied from the moment it is there (it
// gets it before it is put), whatever mode a new file would have.
class MultiPutCrash : public KilledMultiSaves, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr mode_t kHeldMode = 0640;

    MultiPutCrash() : KilledMultiSaves(true) { m_withoutExchange = !GetParam(); }
    void SetUp() override
    {
        jet::faults::setExchangeRefused(m_withoutExchange ? EINVAL : 0);
        KilledMultiSaves::SetUp();
    }
    void TearDown() override
    {
        jet::faults::setExchangeRefused(0);
        jet::faults::setExchangeHook({});
        KilledMultiSaves::TearDown();
    }
};

TEST_P(MultiPutCrash, KilledAfterEveryStepOfThePut)
{
    using C = jet::faults::CompactionStep;
    killAfterEachStep(kalvix::test::everyPutStep(GetParam()), [this](int step) {
        ASSERT_EQ(::chmod(QFile::encodeName(m_dataFile).constData(), kHeldMode), 0);
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << kalvix::test::killStepName(step);
        if (step == kalvix::test::killStep(C::Exchanged)) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(m_dataFile).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, kHeldMode) << "the copy at the name has the mode of the file copied";
        }
        expectConsistentAndRecoverable("killed after step " + kalvix::test::killStepName(step), step == kalvix::test::killStep(C::MovedAside));
        restore();
    });
}

INSTANTIATE_TEST_SUITE_P(, MultiPutCrash, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Exchange" : "WithoutExchange"); });

} // namespace
