/*
 * Exercises the in-memory containers for logger data and the codec that packs a reading into a
 * 16-bit count. The collection tests fill containers and look items up by position and by key,
 * while the codec tests send values through encode and decode and compare the results.
 * Logger_Collection() and Trace_Data() are shared by the whole process, so the test that uses them
 * empties them first and releases the collection afterwards. The other tests work on local objects
 * and can run in any order.
 */
#include "datafiles/model/logger_collection.h"
#include "platform/netlogger/reading_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvix;

TEST(KeyedCollection, PositionsCountFromOneAndKeysIgnoreCase)
{
    KeyedCollection<Graph_Information> info;
    for (int ch = 1; ch <= 3; ++ch) {
        Graph_Information g;
        g.InputType = 100 + ch;
        info.add(g, channelKey(ch));
    }
    EXPECT_EQ(info.count(), 3);
    EXPECT_EQ(info.item(1).InputType, 101);
    EXPECT_EQ(info.item(3).InputType, 103);
    EXPECT_EQ(info.item("ch2").InputType, 102);
    EXPECT_EQ(info.positionOf("Ch3"), 3);
    EXPECT_THROW(info.item(0), std::out_of_range);
    EXPECT_THROW(info.item(4), std::out_of_range);
    EXPECT_THROW(info.item("CH4"), std::out_of_range);
    // A key that differs only in case is the same key.
    EXPECT_THROW(info.add(Graph_Information{}, "cH1"), std::invalid_argument);
    EXPECT_EQ(info.count(), 3);
    // Items without keys may repeat.
    info.add(Graph_Information{});
    // Only keyed items are checked for duplicates, so two keyless additions take the count from 3
    // to 5.
    info.add(Graph_Information{});
    EXPECT_EQ(info.count(), 5);
    // Removal closes the gap: the item with InputType 102 moves from position 2 to 1, and the key
    // of the removed item goes with it.
    info.remove(1);
    EXPECT_EQ(info.item(1).InputType, 102);
    EXPECT_FALSE(info.contains("CH1"));
}

TEST(LoggerCollection, DataSetsKeepIdentityAndTraceElementsFollowThem)
{
    Release_Logger_Collections();
    Reset_Trace_Data();
    ASSERT_EQ(Trace_Data().size(), 1u);
    EXPECT_EQ(Trace_Data()[0].XData.size(), 1);
    EXPECT_EQ(Trace_Data()[0].y(9).size(), 1);

    iButton_Class a;
    a.Serial_No = "AB12";
    // This reference is held across the next add, so the collection must not relocate its items as
    // it grows.
    DataSet& first = Logger_Collection().add(a, "AB12_r3_d0");
    QM9000_Class n;
    n.Serial_No = "N1";
    Logger_Collection().add(n, "N1_r1_d1");
    // A reference to an earlier data set survives later additions.
    EXPECT_EQ(serialNo(first), "AB12");
    EXPECT_EQ(serialNo(Logger_Collection().item("ab12_R3_D0")), "AB12");
    EXPECT_THROW(Logger_Collection().add(a, "ab12_r3_d0"), std::invalid_argument);

    // Three points make element 0 distinguishable from a fresh element, whose XData holds one.
    Trace_Data()[0].XData = {1, 2, 3};
    Prepare_Trace_Element(1);
    ASSERT_EQ(Trace_Data().size(), 2u);
    EXPECT_EQ(Trace_Data()[0].XData.size(), 3) << "earlier elements are kept";
    EXPECT_EQ(Trace_Data()[1], TraceRecord::empty());
    Prepare_Trace_Element(0);
    ASSERT_EQ(Trace_Data().size(), 1u);
    EXPECT_EQ(Trace_Data()[0], TraceRecord::empty()) << "index 0 makes the array anew";
    Release_Logger_Collections();
    EXPECT_TRUE(Logger_Collection().isEmpty());
}

TEST(LoggerCollection, MaxYaxisIndexIsAtLeastOne)
{
    iButton_Class b;
    DataSet ds = b;
    EXPECT_EQ(Max_Yaxis_Index(ds), 1);
    Graph_Information g;
    graphInfo(ds).add(g, "CH1");
    EXPECT_EQ(Max_Yaxis_Index(ds), 1);
    g.YaxisIndex = 3;
    graphInfo(ds).add(g, "CH2");
    // The lower index comes last, so the result 3 must be the maximum and not the latest value.
    g.YaxisIndex = 2;
    graphInfo(ds).add(g, "CH3");
    EXPECT_EQ(Max_Yaxis_Index(ds), 3);
    // Comparing addresses shows that readerLog points into the variant itself, so writes through
    // it reach the data set.
    EXPECT_EQ(readerLog(ds), &std::get<iButton_Class>(ds).READERLOG);
    DataSet net = QM9000_Class{};
    EXPECT_EQ(readerLog(net), nullptr);
    EXPECT_FALSE(issuedTimeStamp(net).has_value());
}

// A value survives encode and decode to the digit the program shows for its input type.
struct CodecCase {
    qint32 inputType;
    // Selects the scale together with inputType: type 4 covers -200 to 850 with lin 9, but 18 to
    // 390 with lin 12.
    qint32 lin;
    double low;   // a range of real readings of this input
    double high;
};

class ReadingCodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ReadingCodecRoundTrip, ValuesSurviveToTheShownDigit)
{
    const auto c = GetParam();
    const auto scale = netlogger::inputScale(c.inputType, c.lin);
    ASSERT_TRUE(scale);
    EXPECT_LE(scale->low, c.low);
    EXPECT_GE(scale->high(), c.high);
    // One unit of the last shown digit; two decimals give 0.01.
    const double unit = std::pow(10.0, -scale->decimals);
    // Rounding to the nearest count is off by at most half a step, so that half must fit within
    // one unit. The small factor absorbs floating-point error.
    EXPECT_LE(scale->step / 2, unit * 1.0000001) << "a step must not lose the shown digit";
    const int samples = 5001;
    for (int i = 0; i < samples; ++i) {
        // Awkward values between the counts, not only the counts themselves.
        const float v = float(c.low + (c.high - c.low) * (i / double(samples - 1)) + (i % 7) * unit / 7.3);
        // The added offset reaches 6/7.3, about 0.82 of a unit, which can push the last samples
        // past the range.
        if (v > c.high)
            continue;
        const auto raw = netlogger::Encode_Reading(v, c.inputType, c.lin);
        // An assertion that stops the test is needed here, because the lines below dereference the
        // optional.
        ASSERT_TRUE(raw);
        ASSERT_GE(*raw, 0);
        ASSERT_LE(*raw, 65535);
        // The file keeps the low 16 bits; the decoder receives them read back from hex.
        const auto back = netlogger::Decode_Reading(*raw & 0xFFFF, c.inputType, c.lin);
        ASSERT_TRUE(back);
        ASSERT_NEAR(*back, v, unit * 1.0001) << "input type " << c.inputType << " value " << v;
        // Encoding the decoded value again gives the same count: saving twice changes nothing.
        ASSERT_EQ(netlogger::Encode_Reading(*back, c.inputType, c.lin), raw);
    }
}

// Input type 2 appears twice with the same lin, so its single scale must span -40 to 100.
INSTANTIATE_TEST_SUITE_P(EveryInputType, ReadingCodecRoundTrip,
    ::testing::Values(CodecCase{0, 0, 0, 10}, CodecCase{1, 1, 0, 1}, CodecCase{2, 0, 0, 100},
                      CodecCase{2, 0, -40, 85} /* Mk3 tag temperatures */, CodecCase{3, 0, 4, 20},
                      CodecCase{4, 9, -200, 850}, CodecCase{4, 12, 18, 390}, CodecCase{9, 10, -200, 850},
                      CodecCase{5, 0, 0, 100}, CodecCase{6, 11, -80, 150}, CodecCase{7, 2, -270, 1372},
                      CodecCase{7, 8, 0, 1820}, CodecCase{7, 22, -10, 80}, CodecCase{8, 0, 0, 100},
                      CodecCase{99, 0, 0, 65535}, CodecCase{100, 0, -200, 400}, CodecCase{101, 0, -100, 100},
                      CodecCase{102, 0, 0, 600}));

TEST(ReadingCodec, EdgesSaturateAndBadInputFails)
{
    EXPECT_EQ(netlogger::Encode_Reading(-1000.0f, 100, 0), 0);
    EXPECT_EQ(netlogger::Encode_Reading(1e9f, 100, 0), 65535);
    EXPECT_FLOAT_EQ(*netlogger::Decode_Reading(0, 100, 0), -200.0f);
    // Type 100 starts at -200 and rises by 0.01 a count: -200 + 65535 * 0.01 = 455.35.
    EXPECT_FLOAT_EQ(*netlogger::Decode_Reading(65535, 100, 0), 455.35f);
    // A count read back as a negative 16-bit number is the same count.
    EXPECT_EQ(netlogger::Decode_Reading(-1, 100, 0), netlogger::Decode_Reading(65535, 100, 0));
    // Frequency counts are the values themselves.
    EXPECT_EQ(netlogger::Encode_Reading(32768.0f, 99, 0), 32768);
    // 32768 has the top bit of 16 set, so a signed reading of it would come out negative.
    EXPECT_FLOAT_EQ(*netlogger::Decode_Reading(32768, 99, 0), 32768.0f);
    EXPECT_FALSE(netlogger::Encode_Reading(std::numeric_limits<float>::quiet_NaN(), 100, 0));
    // Infinity is refused, whereas a finite value beyond the range, such as 1e9 above, is clamped
    // to the last count.
    EXPECT_FALSE(netlogger::Encode_Reading(std::numeric_limits<float>::infinity(), 8, 0));
    EXPECT_FALSE(netlogger::Encode_Reading(1.0f, 42, 0));
    EXPECT_FALSE(netlogger::Decode_Reading(1, 42, 0));
}
