// A single-trace save killed after every step of its update, in place and by a compacted copy,
// and at random moments of saves that update in place and that compact.
#include "single_trace_crash_fixture.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

namespace {

// Both ways of an update: in place (the parameter false) and by a compacted copy (true).
class SingleTraceStepCrash : public SingleTraceCrash, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SingleTraceCrash::SetUp();
        if (GetParam())
            setSafeUpdateCompactionShare(-1.0);
    }
};

TEST_P(SingleTraceStepCrash, KilledAfterEveryStepOfTheSave)
{
    kalvix::test::killAfterEachStep([this](int step) {
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << step;
        expectConsistentAndRecoverable("killed after step " + std::to_string(step));
        restore();
    });
}

INSTANTIATE_TEST_SUITE_P(, SingleTraceStepCrash, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ByCopy" : "InPlace"); });

} // namespace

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
