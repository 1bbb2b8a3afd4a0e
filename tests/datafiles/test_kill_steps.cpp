// Every way the program updates a data file has a crash test that kills its save after every step
// of that way, on every run. Each case named here puts the steps its children were killed after in
// its record (killAfterEachStep: "killed_after", as the children marked them); once a run's cases
// have ended, every one of these that ran is read back from its record, printed, and fails the
// run unless its record holds each step of its way. The listing case fails where a way has no
// such case; the entries check runs each of them in one entry.
#include "support/save_kill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

struct KilledWay {
    std::string testCase;
    std::vector<int> steps;   // each of which its children must be killed after
};

// Each family's save and each annotation save, in place and by a compacted copy (of the
// single-trace family: its compaction after the update in place), and the put of a copy in the
// data file's place where the file system can exchange two names and where it cannot.
std::vector<KilledWay> killedWays()
{
    using kalvix::test::everyCompactionStep;
    using kalvix::test::everyPutStep;
    using kalvix::test::everyUpdateStep;
    std::vector<KilledWay> ways{
        {"SingleTraceStepCrash.KilledAfterEveryStepOfTheSave/InPlace", everyUpdateStep()},
        {"SingleTraceStepCrash.KilledAfterEveryStepOfTheSave/ByCopy", everyCompactionStep(true)},
        {"SingleTraceStepCrash.KilledAfterEveryStepOfTheSave/ByCopyWithoutExchange", everyCompactionStep(false)},
        {"MultiCrash.KilledAfterEveryStepOfTheUpdate/InPlace", everyUpdateStep()},
        {"MultiCrash.KilledAfterEveryStepOfTheUpdate/ByCopy", everyUpdateStep()},
        {"MultiPutCrash.KilledAfterEveryStepOfThePut/Exchange", everyPutStep(true)},
        {"MultiPutCrash.KilledAfterEveryStepOfThePut/WithoutExchange", everyPutStep(false)},
    };
    for (const char* what : {"comments", "lines", "both"})
        for (const char* way : {"_InPlace", "_ByCopy"})
            ways.push_back({std::string("AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/") + what + way, everyUpdateStep()});
    return ways;
}

std::string fullName(const ::testing::TestInfo& info) { return std::string(info.test_suite_name()) + "." + info.name(); }

// Read once every case of the run has ended: what each listed case that ran killed after, from
// its record.
class KilledStepsRead final : public ::testing::Environment {
public:
    void TearDown() override
    {
        const std::vector<KilledWay> ways = killedWays();
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count(); ++j) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(j);
                const auto way = std::find_if(ways.begin(), ways.end(), [&](const KilledWay& w) { return w.testCase == fullName(info); });
                if (way == ways.end() || !info.should_run() || !info.result() || info.result()->Skipped())
                    continue;
                std::string killed = "no step (no record)";
                for (int k = 0; k < info.result()->test_property_count(); ++k)
                    if (std::string(info.result()->GetTestProperty(k).key()) == "killed_after")
                        killed = info.result()->GetTestProperty(k).value();
                std::cout << way->testCase << ": killed after " << (killed.empty() ? "no step" : killed) << "\n";
                EXPECT_EQ(killed, kalvix::test::killStepNames(way->steps))
                    << way->testCase << ": its children were not killed after every step of its way";
            }
        }
    }
};

[[maybe_unused]] ::testing::Environment* const g_killedStepsRead = ::testing::AddGlobalTestEnvironment(new KilledStepsRead);

// The list of what a run kills after: every way of updating a data file has its case.
TEST(KillSteps, EveryStepOfEveryUpdatePathIsKilledAfterOnEveryRun)
{
    std::set<std::string> registered;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            registered.insert(fullName(*suite.GetTestInfo(j)));
    }
    std::vector<int> every;
    for (int step = 1; step <= kalvix::kSafeUpdateStepCount; ++step)
        every.push_back(step);
    ASSERT_EQ(kalvix::test::everyUpdateStep(), every);
    std::set<int> put;
    for (int step = 1; step <= kalvix::jet::faults::kCompactionStepCount; ++step)
        put.insert(kalvix::test::killStep(kalvix::jet::faults::CompactionStep(step)));
    const std::vector<int> withoutExchange = kalvix::test::everyCompactionStep(false);
    EXPECT_EQ(std::set<int>(withoutExchange.begin(), withoutExchange.end()), put) << "a compaction is killed after each of its steps";
    for (const KilledWay& way : killedWays())
        EXPECT_TRUE(registered.count(way.testCase)) << way.testCase << ": no such case, and no other kills that save after its steps";
}

} // namespace
