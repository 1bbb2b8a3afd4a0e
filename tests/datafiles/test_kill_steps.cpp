// Every way the program updates a data file has a crash test that kills its save after every step
// of the update, on every run: each of the cases named here fails unless its children were killed
// after every step (killAfterEachStep), and the entries check runs each of them in one entry.
#include "support/save_kill.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Each family's save and each annotation save, in place and by a compacted copy: the case that
// kills it after every step.
const std::vector<std::string> kKilledAfterEveryStep{
    "SingleTraceStepCrash.KilledAfterEveryStepOfTheSave/InPlace",
    "SingleTraceStepCrash.KilledAfterEveryStepOfTheSave/ByCopy",
    "MultiCrash.KilledAfterEveryStepOfTheUpdate/InPlace",
    "MultiCrash.KilledAfterEveryStepOfTheUpdate/ByCopy",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/comments_InPlace",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/comments_ByCopy",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/lines_InPlace",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/lines_ByCopy",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/both_InPlace",
    "AnnotationStepCrash.KilledAfterEveryStepNothingIsLost/both_ByCopy",
};

// The list of what a run kills after: every update path, every step.
TEST(KillSteps, EveryStepOfEveryUpdatePathIsKilledAfterOnEveryRun)
{
    std::set<std::string> registered;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            registered.insert(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
    }
    std::vector<int> every;
    for (int step = 1; step <= kalvix::kSafeUpdateStepCount; ++step)
        every.push_back(step);
    ASSERT_EQ(kalvix::test::everyUpdateStep(), every);
    std::string steps;
    for (const int step : every)
        steps += " " + std::to_string(step);
    for (const std::string& path : kKilledAfterEveryStep) {
        EXPECT_TRUE(registered.count(path)) << path << ": no such case, and no other kills that save after its steps";
        std::cout << path << ": killed after steps" << steps << "\n";
    }
}

} // namespace
