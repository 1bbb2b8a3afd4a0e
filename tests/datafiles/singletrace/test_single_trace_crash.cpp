// A single-trace save killed after every step of its update, and at random moments of saves
// that update in place and that compact.
#include "single_trace_crash_fixture.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

TEST_F(SingleTraceCrash, KilledAfterEveryStepOfTheSave)
{
    for (const int step : kalvix::test::stepsToKillAfter()) {
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << step;
        expectConsistentAndRecoverable("killed after step " + std::to_string(step));
        restore();
    }
}

TEST_F(SingleTraceCrash, KilledAtRandomMoments)
{
    killAtRandomMoments();
}

// With a compaction after every save, the kills land in compactions too.
TEST_F(SingleTraceCrash, KilledAtRandomMomentsOfSavesThatCompact)
{
    setSafeUpdateCompactionShare(-1.0);
    killAtRandomMoments();
}
