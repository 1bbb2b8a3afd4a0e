#include "network/netlogger/conversions.h"

#include "datafiles/model/logger_collection.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::network;

namespace {

// The expected engineering value, computed here from the definition: t normalised into the
// electrical range (clamped), the linearisation's power of t, spread over the engineering
// range; linear channels are not clamped.
double expectedScale(double lo, double hi, int lin, double v, double el, double eh)
{
    double x = v;
    if (lin == 1 || lin == 16 || lin == 17) {
        const double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
        const double power = lin == 1 ? 0.5 : lin == 16 ? 1.5 : 2.5;
        x = lo + std::pow(t, power) * (hi - lo);
    }
    return el + (eh - el) * (x - lo) / (hi - lo);
}

struct ScaleCase {
    int channel;
    int type;
    int lin;
    float value;
    float engLo;
    float engHi;
    double lo;   // the electrical range the case expects
    double hi;
};

class ScaleTable : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTable, ScalesAndUnscalesBack)
{
    const ScaleCase c = GetParam();
    const auto v = scaleChannel(c.channel, c.type, c.lin, c.value, c.engLo, c.engHi);
    ASSERT_TRUE(v.has_value());
    const double want = expectedScale(c.lo, c.hi, c.lin, c.value, c.engLo, c.engHi);
    EXPECT_NEAR(*v, want, 1e-4 * std::max(1.0, std::abs(want)));

    // Back to the electrical value, within the range (clamped values cannot come back).
    if (c.value >= c.lo && c.value <= c.hi) {
        const auto e = unscaleChannel(c.channel, c.type, c.lin, *v, c.engLo, c.engHi);
        ASSERT_TRUE(e.has_value());
        EXPECT_NEAR(*e, c.value, 1e-3 * std::max(1.0, std::abs(c.hi - c.lo)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    InputTypesAndLinearisations, ScaleTable,
    ::testing::Values(
        // 4-20 mA over 0..100: 12 mA is 50 linear, 70.71 square root, 35.36 power 3/2, 17.68 power 5/2.
        ScaleCase{5, 3, 0, 12, 0, 100, 4, 20}, ScaleCase{5, 3, 1, 12, 0, 100, 4, 20},
        ScaleCase{5, 3, 16, 12, 0, 100, 4, 20}, ScaleCase{5, 3, 17, 12, 0, 100, 4, 20},
        // Every electrical range; ends of the range.
        ScaleCase{6, 0, 0, 2.5f, -50, 150, 0, 10}, ScaleCase{6, 0, 1, 10, -50, 150, 0, 10},
        ScaleCase{7, 1, 16, 0.25f, 0, 1000, 0, 1}, ScaleCase{7, 2, 17, 100, 10, 20, 0, 100},
        ScaleCase{8, 5, 0, 0, 0, 100, 0, 100}, ScaleCase{8, 5, 1, 64, 0, 100, 0, 100},
        // Any other type is 0..1; a reversed engineering range.
        ScaleCase{5, 42, 0, 0.5f, 0, 10, 0, 1}, ScaleCase{5, 3, 0, 8, 100, 0, 4, 20},
        // Channel 9 counts 0..65535 whatever its type: 32768 of 0..1000 is about 500.008.
        ScaleCase{9, 99, 0, 32768, 0, 1000, 0, 65535}, ScaleCase{9, 3, 0, 65535, 0, 1000, 0, 65535},
        // Below the range: the curved linearisations clamp to the engineering low, a linear
        // channel extrapolates.
        ScaleCase{5, 3, 1, 2, 0, 100, 4, 20}, ScaleCase{5, 3, 16, 0, 0, 100, 4, 20},
        ScaleCase{5, 3, 17, 3, 0, 100, 4, 20}, ScaleCase{5, 3, 0, 2, 0, 100, 4, 20},
        // Above the range: clamped to the engineering high by the curves.
        ScaleCase{5, 3, 1, 24, 0, 100, 4, 20}));

TEST(NetworkScaling, TheWorkedValues)
{
    EXPECT_NEAR(*scaleChannel(5, 3, 0, 12, 0, 100), 50.0, 1e-4);
    EXPECT_NEAR(*scaleChannel(5, 3, 1, 12, 0, 100), 70.7107, 1e-3);
    EXPECT_NEAR(*scaleChannel(5, 3, 16, 12, 0, 100), 35.3553, 1e-3);
    EXPECT_NEAR(*scaleChannel(5, 3, 17, 12, 0, 100), 17.6777, 1e-3);
    EXPECT_NEAR(*scaleChannel(9, 99, 0, 32768, 0, 1000), 500.0076, 1e-3);
    EXPECT_FLOAT_EQ(*scaleChannel(5, 3, 1, 2, 0, 100), 0.0f);
    EXPECT_FLOAT_EQ(*scaleChannel(5, 3, 0, 2, 0, 100), -12.5f);
}

TEST(NetworkScaling, ErrorsAreNotNumbers)
{
    EXPECT_FALSE(scaleChannel(5, 3, 0, std::nanf(""), 0, 100));
    EXPECT_FALSE(scaleChannel(5, 3, 0, 12, 0, std::numeric_limits<float>::infinity()));
    // Equal engineering limits cannot be inverted (it used to give 0, a plausible reading).
    EXPECT_FALSE(unscaleChannel(5, 3, 0, 50, 10, 10));
    EXPECT_FALSE(unscaleChannel(5, 3, 0, std::nanf(""), 0, 100));
}

TEST(NetworkScaling, NormalisationPair)
{
    float high = 5;
    EXPECT_DOUBLE_EQ(Normalise_To_Span(5, high, 5.5), 0.5);
    EXPECT_FLOAT_EQ(high, 6.0f);   // equal limits: high becomes low + 1 in the caller's variable
    high = 20;
    EXPECT_DOUBLE_EQ(Normalise_To_Span(4, high, 0), 0.0);
    EXPECT_DOUBLE_EQ(Normalise_To_Span(4, high, 30), 1.0);
    EXPECT_DOUBLE_EQ(Span_From_Normalised(4, 20, 0.5), 12.0);
    EXPECT_DOUBLE_EQ(Span_From_Normalised(4, 20, 1.5), 20.0);
    EXPECT_DOUBLE_EQ(Span_From_Normalised(4, 20, -1), 4.0);
}

QM9000_Class dataSetWithChannel5(int type, int lin)
{
    QM9000_Class ds;
    for (int ch = 1; ch <= 9; ++ch) {
        Graph_Information g;
        g.InputType = ch == 5 ? type : 6;
        g.lin = ch == 5 ? lin : 0;
        ds.Graph_Info.add(g, channelKey(ch));
    }
    return ds;
}

class CollectionScaling : public ::testing::Test {
protected:
    void SetUp() override { Logger_Collection().clear(); }
    void TearDown() override { Logger_Collection().clear(); }
    test::ScriptedPrompts prompts;
};

TEST_F(CollectionScaling, EmptyCollectionIsAnErrorNotAValue)
{
    EXPECT_FALSE(Scale_Network_Input(5, 12, 0, 100).has_value());
    float v = 50;
    EXPECT_FALSE(Unscale_Network_Input(5, v, 0, 100).has_value());
    EXPECT_FLOAT_EQ(v, 50.0f);   // the caller's value is left alone
    EXPECT_EQ(prompts.messages().size(), 2);
}

TEST_F(CollectionScaling, ScaleTakesTheLastDataSetUnscaleTheFirst)
{
    Logger_Collection().add(dataSetWithChannel5(3, 0), QStringLiteral("A"));   // 4-20 mA linear
    Logger_Collection().add(dataSetWithChannel5(0, 0), QStringLiteral("B"));   // 0-10 V linear
    EXPECT_NEAR(*Scale_Network_Input(5, 5, 0, 100), 50.0, 1e-4);     // 5 V of 0..10
    float v = 50;
    EXPECT_NEAR(*Unscale_Network_Input(5, v, 0, 100), 12.0, 1e-4);   // 12 mA of 4..20
    EXPECT_NEAR(v, 12.0, 1e-4);
    EXPECT_FALSE(Scale_Network_Input(10, 5, 0, 100).has_value());   // no such channel
    EXPECT_TRUE(prompts.messages().size() == 1);
}

// One rule for every conversion between the scales: ohms and millivolts are no temperatures,
// nor is humidity; a dew point is.
TEST(NetworkTemperatureTests, ByInputTypeAndLinearisation)
{
    struct Case {
        int type;
        int lin;
        bool temperature;
    };
    const Case cases[] = {{4, 9, true},   {4, 12, false}, {9, 10, true}, {9, 12, false}, {6, 11, true},
                          {7, 2, true},   {7, 22, false}, {8, 0, false}, {100, 0, true}, {101, 0, true},
                          {0, 0, false},  {3, 1, false},  {99, 0, false}, {102, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Is_Temperature_Type(c.type, c.lin), c.temperature) << c.type << "," << c.lin;
}

TEST(NumberAfterHash, ReadsTheNumberBehindTheFirstHash)
{
    const std::pair<const char*, qint32> cases[] = {
        {"10 Seconds                                   #10", 10},
        {"Disabled                                     #DISABLED", 0},
        {"#", 0},
        {"no hash 35", 0},
        {"35", 35},
        {"1 hour #3600 #7", 3600},
        {"#  600abc", 600},
        {"#-5", -5},
        {"#2.5", 2},
        {"#3.5", 4},
        {"#99999999999", 4},   // too large for a Long
        {"", 0},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Number_After_Hash(QString::fromLatin1(text)), want) << text;
}

} // namespace
