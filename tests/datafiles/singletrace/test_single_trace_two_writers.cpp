// Two processes saving downloads of one serial logger into its one file at the same time.
#include "single_trace_fixture.h"

#include "platform/jet/jet_file_lock.h"
#include "support/other_processes.h"

#include <set>

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

namespace {

// Two processes saving downloads of one serial logger at once, each into the logger's one
// file: every download reported saved is in the file, every one reported failed is absent;
// with a compaction after every save too (its rename never goes over another save's commit).
class SingleTraceTwoWriters : public SingleTraceFile, public ::testing::WithParamInterface<bool> {};

TEST_P(SingleTraceTwoWriters, EverySaveReportedSavedIsInTheFile)
{
    constexpr int kType = 16;
    constexpr int kRounds = 50;
    if (GetParam())
        setSafeUpdateCompactionShare(-1.0);
    makeDownload(kType, 46000.0, 10);
    ASSERT_TRUE(save());
    const QString path = pathOf(kType);
    const auto lines = test::linesOfWritersAtOnce(2, kRounds, dir.path(), [this](int writer, int i) {
        const double start = 46100.0 + writer * 1000 + i;
        makeDownload(kType, start, 10);
        return QStringLiteral("%1 %2").arg(start, 0, 'f', 1).arg(save() ? "saved" : "failed");
    });
    std::set<double> stored;
    const qint64 rows = rowCount(path, kType);
    for (qint64 n = 1; n <= rows; ++n) {
        ASSERT_TRUE(Open_Logger_File(path, qint32(n)));
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
        stored.insert(TAG_SETUP.Start_DateTime);
    }
    int saved = 0;
    for (const QStringList& writer : lines) {
        for (const QString& line : writer) {
            SCOPED_TRACE(line.toStdString());
            const QStringList f = line.split(QLatin1Char(' '));
            const bool reportedSaved = f[1] == QLatin1String("saved");
            saved += reportedSaved ? 1 : 0;
            EXPECT_EQ(stored.count(f[0].toDouble()) == 1, reportedSaved);
        }
    }
    EXPECT_GT(saved, 0);
    EXPECT_TRUE(stored.count(46000.0));
    const QStringList hidden = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(hidden, QStringList{}) << "nothing hidden stays, the saves' lock files neither";
}

INSTANTIATE_TEST_SUITE_P(, SingleTraceTwoWriters, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Compacting" : "InPlace"; });

} // namespace
