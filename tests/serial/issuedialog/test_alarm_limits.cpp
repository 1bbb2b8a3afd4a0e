/*
 * Checks the rules for alarm levels and delays in the issue dialog, without any dialog. Most tests
 * fill an AlarmBoxes with what the user sees, run one check for the high or low side with an
 * AlarmContext describing the logger, and then look at both the result and the boxes, because the
 * checks correct the boxes in place. The context helper supplies the logger type, scale, decimal
 * character and default levels. Refusal and correction are separate matters: some wrong entries
 * are replaced and still accepted, others are refused and left as typed.
 */
#include "issue_dialog_fixture.h"

#include "serial/issuedialog/alarm_limits.h"
#include "shell/helpers/number_texts.h"

using namespace kalvix::serial::issuedialog;

namespace {

class AlarmLimits : public kalvix::test::IssueDialogTexts {};

AlarmContext context(int type, int scale, QChar dec, bool temperature = true)
{
    AlarmContext c;
    c.loggerType = type;
    c.temperatureScale = scale;
    c.temperatureReadings = temperature;
    c.decimalChar = dec;
    c.unitText = scale == 1 ? QStringLiteral("°F") : QStringLiteral("°C");
    // Takes scale by value because the function is called after context() has returned. 1 asks for
    // the high default and any other value for the low one; 122 and -22 °F are the same
    // temperatures as 50 and -30 °C.
    c.defaultLimit = [scale](int which, const QString&) {
        if (which == 1)
            return scale == 1 ? 122.0f : 50.0f;
        return scale == 1 ? -22.0f : -30.0f;
    };
    return c;
}

QString num(const char* text, QChar dec)
{
    // Lets one table written with points serve both decimal characters: with a comma "69.9"
    // becomes "69,9", and a text without a point stays as it is.
    return QString::fromLatin1(text).replace(u'.', dec);
}

} // namespace

// The Fahrenheit limits are the Celsius ones converted, for example 20 * 9 / 5 + 32 = 68 and 255
// to 491 for type 6. Types 5 and 6 depend on the probe name, and a pairing that gives no range
// yields 0 to 0; the other types listed have a fixed range.
TEST_F(AlarmLimits, RangesPerTypeProbeAndScale)
{
    const struct {
        int type;
        const char* probe;
        float cMin, cMax, fMin, fMax;
    } cases[] = {
        {5, "IN-K010KC214", -40, 125, -40, 257}, {6, "ET086", 20, 255, 68, 491},
        {5, "ATC_103AP-2", -40, 105, -40, 221},  {5, "et086", 0, 0, 0, 0},
        {8, "", -30, 140, -22, 284},             {11, "", -40, 85, -40, 185},
        {12, "", -40, 85, -40, 185},             {13, "", 0, 125, 32, 257},
        {19, "", -20, 85, -4, 185},              {22, "", 15, 140, 59, 284},
        {1, "", -40, 70, -40, 158},              {7, "", -40, 70, -40, 158},
    };
    for (const auto& c : cases) {
        const AlarmRange rc = alarmRange(c.type, c.probe, 0, true);
        const AlarmRange rf = alarmRange(c.type, c.probe, 1, true);
        EXPECT_FLOAT_EQ(rc.minimum, c.cMin) << c.type;
        EXPECT_FLOAT_EQ(rc.maximum, c.cMax) << c.type;
        EXPECT_FLOAT_EQ(rf.minimum, c.fMin) << c.type;
        EXPECT_FLOAT_EQ(rf.maximum, c.fMax) << c.type;
    }
    // Without temperature readings the limits are wide and fixed, and the Fahrenheit scale does
    // not convert them.
    const AlarmRange eng = alarmRange(9, "", 1, false);
    EXPECT_FLOAT_EQ(eng.minimum, -100000);
    EXPECT_FLOAT_EQ(eng.maximum, 100000);
    EXPECT_EQ(alarmRangeText(alarmRange(1, "", 0, true), "°C", u'.'), "-40 ~ 70°C");
    EXPECT_EQ(alarmRangeText(eng, "", u','), "-100000 ~ 100000");
}

TEST_F(AlarmLimits, HighLevelAtInsideAndOutsideLimits)
{
    // type 1: -40..70 °C, -40..158 °F (the same range as in °C)
    const struct {
        // A high level outside the range is always replaced by the maximum, even when it was too
        // low: -40.5 becomes 70, not -40. The limits themselves are accepted, and an accepted text
        // keeps the form in which it was typed.
        int scale;
        const char* text;
        bool accepted;
        const char* after;
    } cases[] = {
        {0, "70", true, "70"},     {0, "69.9", true, "69.9"},  {0, "70.1", false, "70"},
        {0, "80", false, "70"},    {1, "158", true, "158"},    {1, "158.5", false, "158"},
        {1, "185", false, "158"},  {0, "-40.5", false, "70"},
    };
    for (QChar dec : {QChar(u'.'), QChar(u',')}) {
        for (const auto& c : cases) {
            AlarmBoxes b;
            b.highText = num(c.text, dec);
            b.lowText = "Not Set";
            const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, c.scale, dec));
            SCOPED_TRACE(testing::Message() << c.text << " scale " << c.scale << " dec " << char(dec.unicode()));
            EXPECT_EQ(r.accepted, c.accepted);
            EXPECT_EQ(b.highText, num(c.after, dec));
            if (!c.accepted) {
                EXPECT_EQ(r.message, AlarmMessage::OutOfRange);
            }
        }
    }
}

// The low side falls back to the other end of the range, so -50 becomes -40 while the high box is
// not the one corrected.
TEST_F(AlarmLimits, LowLevelOutOfRangeTakesMinimumAndRangeText)
{
    AlarmBoxes b;
    b.highText = "30";
    b.lowText = "-50";
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::Low, context(1, 0, u'.'));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.rangeText, "-40 ~ 70°C");
    EXPECT_EQ(b.lowText, "-40");
}

TEST_F(AlarmLimits, LevelBetweenMinusOneAndZeroRefusedWhenTypedForTypes1And2)
{
    // Such a level has no sign in the 81-byte block; the other types store a single.
    const struct {
        // In Fahrenheit the gap between -1 and 0 °C lies between 30.2 and 32: 31 is about -0.56 °C
        // and refused, 30 is about -1.1 °C and 32 exactly 0, both accepted. Types 3 and 5 take
        // values inside the gap.
        int type, scale;
        const char* text;
        bool accepted;
    } cases[] = {
        {1, 0, "-0.5", false}, {2, 0, "-0.9", false}, {1, 0, "-1", true},    {1, 0, "0", true},
        {1, 0, "-0.001", true},                       // rounds to a level of 0
        {1, 1, "31", false},   {2, 1, "31.5", false}, {1, 1, "30", true},    {2, 1, "32", true},
        {1, 1, "71", true},    {3, 0, "-0.5", true},  {5, 1, "31", true},
    };
    for (const auto& c : cases) {
        AlarmBoxes b;
        b.lowText = QString::fromLatin1(c.text);
        // Above every low level in the table, so the check on the order of the two levels can't be
        // what refuses a row.
        b.highText = "150";
        AlarmContext ctx = context(c.type, c.scale, u'.');
        // Type 5 gets its range from the probe, -40 to 125 °C for this name, so 31 °F is inside
        // it. The other types in the table don't need the name.
        ctx.thermistorName = "IN-K010KC214";
        const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::Low, ctx);
        SCOPED_TRACE(testing::Message() << c.type << " " << c.text << " scale " << c.scale);
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.message == AlarmMessage::NotStorable, !c.accepted);
        EXPECT_EQ(b.lowText, c.text);                 // left for the user to change
        if (!c.accepted) {
            EXPECT_EQ(r.rangeText, c.scale == 1 ? "30.2 ~ 32°F" : "-1 ~ 0°C");
        }
    }
}

// A point is a decimal character in a comma language too; a comma in a point language is no
// number and stays as typed, the message quoting it.
TEST_F(AlarmLimits, APointIsADecimalCharacterEverywhereACommaOnlyWhereItIsOne)
{
    AlarmBoxes b;
    b.highText = "30.5";
    b.lowText = "5";
    const AlarmCheckResult taken = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u','));
    EXPECT_TRUE(taken.accepted);
    // Accepted without being rewritten: the point stays although the language uses a comma.
    EXPECT_EQ(b.highText, "30.5");

    b.highText = "30,5";
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.message, AlarmMessage::NotNumeric);
    EXPECT_EQ(b.highText, "30,5");
    EXPECT_EQ(r.typed, "30,5");
    // The message is built from the typed text kept in the result, so it can quote the entry
    // whatever happens to the box.
    const QString words = alarmNotANumberText(AlarmSide::High, r.typed, u'.');
    EXPECT_TRUE(words.contains(QStringLiteral("\"30,5\""))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("\".\" as the decimal character"))) << words.toStdString();
}

TEST_F(AlarmLimits, BothNotSetIsAccepted)
{
    // The values are the two texts, the two delays and then the flags, high before low each time.
    // "NOT SET" in capitals counts as not set too, and the leftover delays of 3 and 2 must be
    // cleared, or alarms without levels would keep a delay.
    AlarmBoxes b{"NOT SET", "Not Set", 3, 2, true, true, false};
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(b.highDelay, 0);
    EXPECT_EQ(b.lowDelay, 0);
    EXPECT_FALSE(b.highDelayEnabled);
}

// "Not Set" is only valid for both sides together. With a low level of 5 present it is treated as
// a text that is no number, and the box is left for the user.
TEST_F(AlarmLimits, NotSetWhileOtherIsSetIsRefused)
{
    AlarmBoxes b{"Not Set", "5", 0, 1, false, true, false};
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.message, AlarmMessage::NotNumeric);
    EXPECT_EQ(b.highText, "Not Set");
}

// Entering 30 as the only level sets up the pair: the low side takes -30 from the context's
// defaultLimit, and both delays go from 0 to 1 so that the levels have an effect.
TEST_F(AlarmLimits, FirstLevelFillsTheOtherWithItsDefault)
{
    AlarmBoxes b{"30", "Not Set", 0, 0, false, false, false};
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(b.highDelay, 1);
    EXPECT_EQ(b.lowText, "-30");
    EXPECT_EQ(b.lowDelay, 1);
    EXPECT_TRUE(b.lowDelayEnabled);
}

// The two sides differ. A high level equal to or below the low one is refused and becomes the
// range's maximum, 70. A low level equal to the high one is replaced by the default of -30 and
// accepted, with the message still set to tell the user.
TEST_F(AlarmLimits, OrderOfLevels)
{
    for (const char* high : {"5", "4"}) {
        AlarmBoxes b{high, "5", 1, 1, true, true, false};
        const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::High, context(1, 0, u'.'));
        EXPECT_FALSE(r.accepted) << high;
        EXPECT_EQ(r.message, AlarmMessage::HighNotAboveLow);
        EXPECT_EQ(b.highText, "70");
    }
    AlarmBoxes b{"5", "5", 1, 1, true, true, false};
    const AlarmCheckResult r = checkAlarmLevel(b, AlarmSide::Low, context(1, 0, u'.'));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.message, AlarmMessage::LowNotBelowHigh);
    EXPECT_EQ(b.lowText, "-30");
}

// A delay of 0 beside a real level is reported and raised to 1. A delay of 3 without a level is
// refused, with levelNotANumber set; without a level, a delay of 0 is the consistent state and
// passes.
TEST_F(AlarmLimits, DelayChecks)
{
    AlarmBoxes b{"30", "5", 0, 2, true, true, false};
    AlarmCheckResult r = checkAlarmDelay(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_EQ(r.message, AlarmMessage::DelayNotSet);
    EXPECT_EQ(b.highDelay, 1);
    b = {"Not Set", "Not Set", 3, 0, true, false, false};
    r = checkAlarmDelay(b, AlarmSide::High, context(1, 0, u'.'));
    EXPECT_FALSE(r.accepted);
    EXPECT_TRUE(r.levelNotANumber);
    EXPECT_TRUE(checkAlarmDelay(b, AlarmSide::Low, context(1, 0, u'.')).accepted);
}

TEST_F(AlarmLimits, StartOnAlarmOnlyForFastButtonTypes)
{
    for (int t : {11, 12, 19}) {
        AlarmContext c = context(t, 0, u'.');
        c.oneWireFamily = true;
        c.collectionLoggerType = t;
        AlarmBoxes b{"30", "5", 1, 1, true, true, false};
        // The result is ignored on purpose of the test's subject: what counts is the side effect
        // on startOnAlarmEnabled, which types 12 and 19 get and type 11 does not.
        checkAlarmLevel(b, AlarmSide::High, c);
        EXPECT_EQ(b.startOnAlarmEnabled, t != 11) << t;
        disableAlarms(b, c);
        EXPECT_FALSE(b.startOnAlarmEnabled);
        EXPECT_EQ(b.highText, "Not Set");
        EXPECT_EQ(b.lowDelay, 0);
    }
}

// A 1-Wire level box takes the level the button will hold, and the range and order checks judge
// that level; where nobody can tell it (no button answers, or no level of the button's) the text
// stays and is judged as typed.
TEST_F(AlarmLimits, AButtonLevelIsTheOneTheButtonWillHold)
{
    // Type 12 ranges from -40 to 85. A typed 84,8 is held as 85,0 and passes at the limit; 5,2 is
    // held as 5,0, which equals the low level of 5, so it is refused and the maximum put in. With
    // no held level 85,2 is judged as typed and is too high.
    const struct {
        const char* typed;
        std::optional<QString> held;
        bool accepted;
        const char* after;
    } cases[] = {
        {"28,25", "28,5", true, "28,5"},
        {"28,25", std::nullopt, true, "28,25"},
        {"84,8", "85,0", true, "85,0"},
        {"85,2", std::nullopt, false, "85"},   // beyond the range: said, and the range's end put in
        {"5,2", "5,0", false, "85"},           // held at the low level: not above it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AlarmContext ctx = context(12, 0, u',');
        ctx.oneWireFamily = true;
        QString asked;
        // Captures by reference, which holds because the context is used only within this pass of
        // the loop. Recording the argument shows that the check asks about the text as typed,
        // before any correction.
        ctx.storableText = [&](const QString& text) {
            asked = text;
            return c.held;
        };
        AlarmBoxes b{QString::fromLatin1(c.typed), "5", 1, 1, true, true, false};
        EXPECT_EQ(checkAlarmLevel(b, AlarmSide::High, ctx).accepted, c.accepted);
        EXPECT_EQ(asked, QString::fromLatin1(c.typed));
        EXPECT_EQ(b.highText, QString::fromLatin1(c.after));
    }
}

// Unlike the temperature checks, these correct a wrong number and still return true: a low level
// of 60 above a high of 50 becomes 0, and a high of 120, or of 5 below a low of 10, becomes 100.
// Numbers are kept to one decimal place, so 80.36 turns into 80.4 and 20.25 into 20.2. Only a text
// that is no number is refused.
TEST_F(AlarmLimits, HumidityLevels)
{
    const struct {
        bool low;
        const char* text;
        const char* other;
        bool accepted;
        const char* after;
    } cases[] = {
        // A text that is no number stays as typed, refused.
        {true, "abc", "50", false, "abc"}, {true, "abc", "0.1", false, "abc"}, {true, "60", "50", true, "0"},
        {true, "20.25", "50", true, "20.2"}, {true, "0", "50", true, "0"}, {false, "120", "10", true, "100"},
        {false, "abc", "10", false, "abc"}, {false, "5", "10", true, "100"}, {false, "80.36", "10", true, "80.4"},
    };
    for (QChar dec : {QChar(u'.'), QChar(u',')}) {
        for (const auto& c : cases) {
            // A variable of its own, since the checks write the corrected level back into it.
            QString text = num(c.text, dec);
            const bool ok = c.low ? checkHumidityLow(text, num(c.other, dec), dec)
                                  : checkHumidityHigh(text, num(c.other, dec), dec);
            EXPECT_EQ(ok, c.accepted) << c.text;
            EXPECT_EQ(text, num(c.after, dec)) << c.text;
        }
    }
}
