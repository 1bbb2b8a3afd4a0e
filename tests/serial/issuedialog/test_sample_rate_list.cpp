/*
 * Checks how sample rate choices are built as list texts and read back as seconds. Two helpers
 * fill a SampleRateContext, buildSampleRateList turns it into texts, and the tests compare list
 * sizes, end points and the intervals recovered from entries. An interval comes either from the
 * text alone, as the number after the asterisk, or from context, list and index together.
 */
#include "issue_dialog_fixture.h"

#include "serial/issuedialog/sample_rate_list.h"

using namespace kalvix::serial::issuedialog;

namespace {

class SampleRateList : public kalvix::test::IssueDialogTexts {};

SampleRateContext serialContext(int type, const QString& version = QString())
{
    SampleRateContext c;
    c.loggerType = type;
    c.softwareVersion = version;
    return c;
}

// Leaves dataSetLoaded at its default, which must let a list be built: the button rows below
// expect filled lists, and only the empty-list test clears the flag.
SampleRateContext button(int type, bool limit, bool wrap = false)
{
    SampleRateContext c;
    c.loggerType = type;
    c.oneWireFamily = true;
    c.limitFastRates = limit;
    c.wrapWhenFull = wrap;
    return c;
}

} // namespace

TEST_F(SampleRateList, ItemTextsCarryTheirIntervalAfter34Blanks)
{
    const QString pad(34, u' ');
    EXPECT_EQ(minuteItem(1), "1 min" + pad + "*60");
    EXPECT_EQ(minuteItem(2), "2 mins" + pad + "*120");
    EXPECT_EQ(hourItem(24), "24 Hours" + pad + "*86400");
    EXPECT_EQ(hourItem(1), "1 Hour" + pad + "*3600");
    EXPECT_EQ(dayItem(7), "7 Days" + pad + "*604800");
    EXPECT_EQ(secondItem(30), "30 Sec(s)" + pad + "*30");
    // This text has no asterisk part, so its interval can't be parsed from it. Lists of this kind
    // need intervalSeconds with the index: entry 0 is 60 s, entry 254 is 255 * 60 s.
    EXPECT_EQ(minuteIndexItem(15), "15 mins");
    EXPECT_EQ(disabledItem(), "Disabled");
}

TEST_F(SampleRateList, ListsPerType)
{
    // Sizes are written as sums of blocks: sub-minute entries, minutes, hours, then days or
    // "Disabled". Type 3 gives 1 + 59 + 23 + 7 = 90 entries, from 30 s up to 604800 s.
    const struct {
        SampleRateContext ctx;
        int size;
        int firstSeconds;
        int lastSeconds;     // 0: "Disabled"
        bool minuteIndex;
    } cases[] = {
        {serialContext(1), 255, 60, 255 * 60, true},
        {serialContext(2), 255, 60, 255 * 60, true},
        {serialContext(3), 1 + 59 + 23 + 7, 30, 7 * 86400, false},
        {serialContext(4), 1 + 59 + 23 + 7, 30, 7 * 86400, false},
        {serialContext(5, "KF1000 v3"), 1 + 59 + 24 + 1, 30, 0, false},
        {serialContext(5, "KF1000 v4"), 13 + 59 + 24 + 1, 10, 0, false},
        {serialContext(6, "kf1011"), 13 + 59 + 24 + 1, 10, 0, false},
        {serialContext(6, "XYZ"), 1 + 59 + 24 + 1, 30, 0, false},
        {serialContext(7), 15 + 59 + 24, 2, 86400, false},
        {serialContext(8), 15 + 59 + 24, 2, 86400, false},
        {serialContext(9), 15 + 59 + 24 + 1, 2, 0, false},
        {serialContext(14), 15 + 59 + 24 + 1, 2, 0, false},
        {serialContext(17), 15 + 59 + 24 + 1, 2, 0, false},
        {button(11, false), 255, 60, 255 * 60, true},
        {button(12, true), 6 + 59 + 24, 30, 86400, false},
        {button(12, false), 12 + 59 + 24, 2, 86400, false},
        {button(13, false), 13 + 59 + 24, 1, 86400, false},
        {button(13, false, true), 59 + 24, 60, 86400, false},
        {button(23, true), 6 + 59 + 24, 30, 86400, false},
    };
    for (const auto& c : cases) {
        const QStringList items = buildSampleRateList(c.ctx);
        SCOPED_TRACE(testing::Message() << "type " << c.ctx.loggerType << " " << c.ctx.softwareVersion.toStdString());
        // A wrong size ends the whole test, so later rows are not run; the trace above names the
        // row that failed.
        ASSERT_EQ(items.size(), c.size);
        EXPECT_EQ(isMinuteIndexList(c.ctx), c.minuteIndex);
        EXPECT_EQ(intervalSeconds(c.ctx, items, 0), c.firstSeconds);
        EXPECT_EQ(intervalSeconds(c.ctx, items, items.size() - 1), c.lastSeconds);
    }
}

TEST_F(SampleRateList, SubMinuteRules)
{
    // Type 5 depends on the version number, with case and outer blanks ignored: 3 is refused, 4
    // and 9 pass, a non-number is refused. Refusal doesn't empty the range below a minute, as
    // "KF1000 v3" above still starts at 30 s.
    const struct {
        SampleRateContext ctx;
        bool allowed;
    } cases[] = {
        {serialContext(1), false}, {serialContext(4, "KF1014"), false}, {serialContext(7), true}, {serialContext(10), true},
        {serialContext(5, "KF1000 3"), false}, {serialContext(5, "  kf1000 4  "), true}, {serialContext(5, "KF1000 9"), true},
        {serialContext(5, "KF1000 x"), false}, {serialContext(6, "KF1011"), true}, {serialContext(15, "KF1014a"), true},
        {serialContext(5, ""), false}, {button(11, false), false}, {button(19, false), true},
        {button(19, false, true), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subMinuteRatesAllowed(c.ctx), c.allowed) << c.ctx.loggerType << " " << c.ctx.softwareVersion.toStdString();
}

TEST_F(SampleRateList, IntervalFromText)
{
    // Zero stands for "Disabled" and for unreadable text alike, so a caller can't tell them apart
    // by the result.
    EXPECT_EQ(intervalSecondsFromText(disabledItem()), 0);
    EXPECT_EQ(intervalSecondsFromText(hourItem(24)), 86400);
    EXPECT_EQ(intervalSecondsFromText("garbage"), 0);
    EXPECT_EQ(intervalSecondsFromText("5 x *"), 0);
}

TEST_F(SampleRateList, EmptyWithoutButtonDataSet)
{
    SampleRateContext c = button(12, false);
    c.dataSetLoaded = false;
    EXPECT_TRUE(buildSampleRateList(c).isEmpty());
}

TEST_F(SampleRateList, MemoryModeSwitchKeepsInterval)
{
    // The wrapping list lacks the 13 sub-minute entries at the front, so equal intervals sit at
    // different indexes and the selection must be matched by interval.
    const QStringList stop = buildSampleRateList(button(13, false));
    const QStringList wrap = buildSampleRateList(button(13, false, true));
    EXPECT_EQ(intervalSecondsFromText(wrap[reselectAfterRebuild(stop[0], wrap)]), 86400) << "1 s is gone: last item";
    const int fiveMin = reselectAfterRebuild(minuteItem(5), wrap);
    EXPECT_EQ(intervalSecondsFromText(wrap[fiveMin]), 300);
    const int back = reselectAfterRebuild(wrap[fiveMin], stop);
    EXPECT_EQ(intervalSecondsFromText(stop[back]), 300);
    // With no previous text the choice is index 5, unlike a vanished interval, which falls to the
    // last item.
    EXPECT_EQ(reselectAfterRebuild(QString(), stop), 5);
}
