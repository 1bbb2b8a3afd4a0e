// A single-trace save killed after every step of its update, in place and by a compacted copy,
// and at random moments of saves that update in place and that compact.
#include "single_trace_crash_fixture.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

namespace {

enum class SingleTraceWay { InPlace, ByCopy, ByCopyWithoutExchange };

// Every way of a save: its update in place, and its compaction after it (the by-copy way of this
// family), where the file system can exchange two names and where it cannot.
class SingleTraceStepCrash : public SingleTraceCrash, public ::testing::WithParamInterface<SingleTraceWay> {
protected:
    void SetUp() override
    {
        m_withoutExchange = GetParam() == SingleTraceWay::ByCopyWithoutExchange;
        jet::faults::setExchangeRefused(m_withoutExchange ? EINVAL : 0);
        SingleTraceCrash::SetUp();
        if (GetParam() != SingleTraceWay::InPlace)
            setSafeUpdateCompactionShare(-1.0);
    }
    void TearDown() override
    {
        jet::faults::setExchangeRefused(0);
        jet::faults::setExchangeHook({});
        SingleTraceCrash::TearDown();
    }
};

TEST_P(SingleTraceStepCrash, KilledAfterEveryStepOfTheSave)
{
    const std::vector<int> steps = GetParam() == SingleTraceWay::InPlace ? kalvix::test::everyUpdateStep()
                                                              : kalvix::test::everyCompactionStep(!m_withoutExchange);
    kalvix::test::killAfterEachStep(steps, [this](int step) {
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << kalvix::test::killStepName(step);
        expectConsistentAndRecoverable("killed after step " + kalvix::test::killStepName(step),
                                       step == kalvix::test::killStep(jet::faults::CompactionStep::MovedAside));
        restore();
    });
}

INSTANTIATE_TEST_SUITE_P(, SingleTraceStepCrash, ::testing::Values(SingleTraceWay::InPlace, SingleTraceWay::ByCopy, SingleTraceWay::ByCopyWithoutExchange),
                         [](const auto& info) {
                             return std::string(info.param == SingleTraceWay::InPlace ? "InPlace"
                                                : info.param == SingleTraceWay::ByCopy ? "ByCopy"
                                                                            : "ByCopyWithoutExchange");
                         });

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
