/*
 * Checks the two calculations a user can adjust when issuing a logger: the calibration gain and
 * offset, and the scaling from an electrical range to engineering units. Both start from box
 * texts, so the tests cover parsing with point and comma decimals, the limits, and what is left in
 * the box afterwards. Calibration goes from the generator or the new-value boxes to a final check
 * at issue. Scaling goes from boxes to zero and span and back again, and must return the same bits
 * when nothing was changed.
 */
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/user_calibration.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial::issuedialog;

namespace {
// Cases are written once with a point; this turns them into the text a user of another decimal
// sign would type.
QString withDecimal(const char* text, QChar dec) { return QString::fromLatin1(text).replace(u'.', dec); }
} // namespace

TEST(UserCalibration, GeneratorWorkedExamples)
{
    for (QChar dec : {QChar(u'.'), QChar(u',')}) {
        // Gain is the reference span over the device span, 100 / (99.5 - 0.3) = 1.008065. Offset
        // is the low reference minus the low device reading, 0 - 0.3 = -0.3, with no gain applied
        // to it.
        const CalibrationResult c = generateCalibration(CalQuantity::Temperature, false, "100", "0",
                                                        withDecimal("99.5", dec), withDecimal("0.3", dec), dec);
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(c.gainText, withDecimal("1.008065", dec));
        EXPECT_EQ(c.offsetText, withDecimal("-0.3", dec));

        // The same readings in Fahrenheit give the same gain, 180 / 178.56. The offset is a
        // difference, so it scales by 1.8 without the 32: -0.3 becomes -0.54.
        const CalibrationResult f = generateCalibration(CalQuantity::Temperature, true, "212", "32",
                                                        withDecimal("211.1", dec), withDecimal("32.54", dec), dec);
        ASSERT_TRUE(f.valid());
        EXPECT_NEAR(f.gain, 1.008065f, 2e-6f);
        EXPECT_NEAR(f.offset, -0.54f, 1e-4f) << "offset shown as a °F difference";
    }
}

TEST(UserCalibration, GeneratorChecksInOrder)
{
    // Several rows break more than one rule, and the expected message shows which check comes
    // first. 150 over 100 would also give a gain of 1.5, but the reference range is reported. 30
    // over 1.5 would give a gain of 20, but the small device span is reported. Equal ends have
    // their own message, apart from ends in the wrong order. In the 106 and 6 row the gain is
    // exactly 1, so the offset of 6 alone is at fault.
    const struct {
        CalQuantity q;
        const char *rh, *rl, *dh, *dl;
        CalMessage expected;
    } cases[] = {
        {CalQuantity::Temperature, "x", "0", "1", "0", CalMessage::RefNotNumeric},
        {CalQuantity::Temperature, "10", "0", "1", "Not Set", CalMessage::DeviceNotNumeric},
        {CalQuantity::Temperature, "150", "0", "100", "0", CalMessage::RefOutOfRange},
        {CalQuantity::Temperature, "140", "-40", "140", "-40", CalMessage::None},
        {CalQuantity::Temperature, "20", "20", "30", "0", CalMessage::RefSame},
        {CalQuantity::Temperature, "10", "20", "30", "0", CalMessage::RefSpanError},
        {CalQuantity::Temperature, "21.5", "20", "30", "0", CalMessage::RefSpanTooSmall},
        {CalQuantity::Temperature, "30", "0", "141", "0", CalMessage::DevOutOfRange},
        {CalQuantity::Temperature, "30", "0", "5", "5", CalMessage::DevSame},
        {CalQuantity::Temperature, "30", "0", "0", "5", CalMessage::DevSpanError},
        {CalQuantity::Temperature, "30", "0", "1.5", "0", CalMessage::DevSpanTooSmall},
        {CalQuantity::Temperature, "106", "6", "100", "0", CalMessage::OffsetOutOfRange},
        {CalQuantity::Temperature, "60", "0", "50", "0", CalMessage::GainOutOfRange},
        // 0.92 would pass the wider generator limit but never the new-value box: refused here.
        {CalQuantity::Temperature, "92", "0", "100", "0", CalMessage::GainOutOfRange},
        {CalQuantity::Temperature, "105", "0", "100", "0", CalMessage::None},
        {CalQuantity::Humidity, "106", "0", "100", "0", CalMessage::RefOutOfRange},
        {CalQuantity::Humidity, "105", "-5", "105", "-5", CalMessage::None},
        {CalQuantity::Humidity, "55", "40", "90", "10", CalMessage::RefSpanTooSmall},
        {CalQuantity::Humidity, "90", "10", "55", "40", CalMessage::DevSpanTooSmall},
        {CalQuantity::Humidity, "88", "8", "80", "0", CalMessage::None},
    };
    for (const auto& c : cases) {
        const CalibrationResult r = generateCalibration(c.q, false, c.rh, c.rl, c.dh, c.dl, u'.');
        EXPECT_EQ(r.message, c.expected) << c.rh << " " << c.rl << " " << c.dh << " " << c.dl;
        // Ties the generator to the separate limit check: a result it accepts must never be
        // refused there.
        if (r.valid()) {
            EXPECT_TRUE(calibrationWithinLimits(c.q, false, r.gain, r.offset));
        }
    }
    // The device message's key begins with REV although the enum value says Dev, and the humidity
    // form ends in _RH. A key built from the enum's name would not match.
    EXPECT_EQ(calibrationMessageKey(CalMessage::DevSpanTooSmall, CalQuantity::Humidity), "REV_SPAN_TO_SMALL_RH");
    EXPECT_EQ(calibrationMessageKey(CalMessage::RefSpanTooSmall, CalQuantity::Humidity), "REF_SPAN_TO_SMALL_RH");
}

TEST(UserCalibration, NewValueBoxes)
{
    // The last field is the box text after the check. A number out of range is replaced by the
    // neutral value, 1 for a gain and 0 for an offset, while text that is not a number stays for
    // the user to correct. Limits are inclusive: a temperature offset may reach 5 in Celsius,
    // which is 9 in Fahrenheit, and a humidity offset 10.
    const struct {
        bool gain;
        CalQuantity q;
        bool fahrenheit;
        const char* text;
        NewValueCheck expected;
        const char* after;
    } cases[] = {
        {true, CalQuantity::Temperature, false, "1.05", NewValueCheck::Accepted, "1.05"},
        {true, CalQuantity::Temperature, false, "0.95", NewValueCheck::Accepted, "0.95"},
        {true, CalQuantity::Temperature, false, "0.92", NewValueCheck::OutOfRange, "1"},
        {true, CalQuantity::Temperature, false, "1.051", NewValueCheck::OutOfRange, "1"},
        {true, CalQuantity::Humidity, false, "abc", NewValueCheck::NotNumeric, "abc"},
        {true, CalQuantity::Humidity, false, "1.1", NewValueCheck::Accepted, "1.1"},
        {false, CalQuantity::Temperature, false, "5", NewValueCheck::Accepted, "5"},
        {false, CalQuantity::Temperature, false, "-5.01", NewValueCheck::OutOfRange, "0"},
        {false, CalQuantity::Temperature, true, "9", NewValueCheck::Accepted, "9"},
        {false, CalQuantity::Temperature, true, "9.1", NewValueCheck::OutOfRange, "0"},
        {false, CalQuantity::Humidity, false, "-10", NewValueCheck::Accepted, "-10"},
        {false, CalQuantity::Humidity, false, "10.5", NewValueCheck::OutOfRange, "0"},
    };
    for (QChar dec : {QChar(u'.'), QChar(u',')}) {
        for (const auto& c : cases) {
            // The check may rewrite the text it is given, so each run needs a fresh copy.
            QString text = withDecimal(c.text, dec);
            const NewValueCheck r = c.gain ? checkNewGain(c.q, text, dec) : checkNewOffset(c.q, c.fahrenheit, text, dec);
            EXPECT_EQ(r, c.expected) << c.text;
            EXPECT_EQ(text, withDecimal(c.after, dec)) << c.text;
        }
    }
}

TEST(UserCalibration, IssueTimeCheckUsesTheSameLimits)
{
    // Unlike the boxes, this check repairs nothing: a value out of range, a "?" or an empty text
    // makes the pair unfit. The Fahrenheit rows show that the offset limit follows the unit, 9
    // passing and 9.5 failing.
    const struct {
        CalQuantity q;
        bool fahrenheit;
        const char *gain, *offset;
        bool fit;
    } cases[] = {
        {CalQuantity::Temperature, false, "1.008065", "-0.3", true},
        {CalQuantity::Temperature, false, "0.92", "0", false},
        {CalQuantity::Temperature, false, "1", "5.5", false},
        {CalQuantity::Temperature, true, "1", "9", true},
        {CalQuantity::Temperature, true, "1", "9.5", false},
        {CalQuantity::Humidity, false, "1.1", "10", true},
        {CalQuantity::Humidity, false, "1.2", "0", false},
        {CalQuantity::Humidity, false, "?", "0", false},
        {CalQuantity::Humidity, false, "1", "", false},
    };
    for (QChar dec : {QChar(u'.'), QChar(u',')}) {
        for (const auto& c : cases)
            EXPECT_EQ(calibrationFitForIssue(c.q, c.fahrenheit, withDecimal(c.gain, dec), withDecimal(c.offset, dec), dec), c.fit)
                << c.gain << " " << c.offset;
    }
    // Whatever the generator produces passes the issue-time check.
    const CalibrationResult r = generateCalibration(CalQuantity::Temperature, true, "212", "32", "211.1", "32.54", u'.');
    // Stops here on a refused result, whose texts would make the next check meaningless.
    ASSERT_TRUE(r.valid());
    EXPECT_TRUE(calibrationFitForIssue(CalQuantity::Temperature, true, r.gainText, r.offsetText, u'.'));
}

TEST(EngScaling, WorkedExampleAndRepairs)
{
    // Span is the engineering difference over the electrical one, 100 / (20 - 4) = 6.25. Zero is
    // the value at no input, 0 - 4 x 6.25 = -25.
    EngBoxes b{"4", "20", "0", "100"};
    EngScaling s = calculateEngScaling(9, b, u'.');
    EXPECT_FLOAT_EQ(s.span, 6.25f);
    EXPECT_FLOAT_EQ(s.zero, -25.0f);
    EXPECT_EQ(s.spanText, "6.250000");
    EXPECT_TRUE(s.messages.isEmpty());

    // Ends too close together are replaced by the type's default pair and reported: 1357 for the
    // electrical pair, 1358 for the engineering pair. How close is too close depends on the type:
    // 0.05 is refused for type 9 but accepted for type 14, which refuses 0.005. Text that is not a
    // number is replaced by its default with no message, so "abc" becomes 10 for type 16.
    const struct {
        int type;
        EngBoxes in;
        EngBoxes out;
        QList<int> messages;
    } cases[] = {
        {9, {"10", "10.05", "0", "100"}, {"4", "20", "0", "100"}, {1357}},
        {14, {"0.2", "0.25", "0", "100"}, {"0.2", "0.25", "0", "100"}, {}},
        {14, {"0.2", "0.205", "0", "100"}, {"0", "1", "0", "100"}, {1357}},
        {9, {"4", "20", "5", "5"}, {"4", "20", "0", "100"}, {1358}},
        {16, {"0", "abc", "0", "100"}, {"0", "10", "0", "100"}, {}},
        {9, {"4", "20", "x", "y"}, {"4", "20", "0", "100"}, {}},
    };
    for (const auto& c : cases) {
        // The calculation writes its repairs back into the boxes, so it works on a copy and the
        // table stays as written.
        EngBoxes box = c.in;
        const EngScaling r = calculateEngScaling(c.type, box, u'.');
        EXPECT_EQ(box.electricalLow, c.out.electricalLow) << c.type;
        EXPECT_EQ(box.electricalHigh, c.out.electricalHigh) << c.type;
        EXPECT_EQ(box.engineeringLow, c.out.engineeringLow) << c.type;
        EXPECT_EQ(box.engineeringHigh, c.out.engineeringHigh) << c.type;
        EXPECT_EQ(r.messages, c.messages) << c.type;
        EXPECT_NE(r.spanText, "") << c.type;
    }
}

// A box holding a number beyond what it holds (an engineering value beyond -9999 to 9999, an
// electrical end beyond the type's input range), or one that could be read two ways, is refused
// with its text kept and nothing computed: never an "inf" span, never the previous scaling.
TEST(EngScaling, ABoxBeyondItsRangeIsRefusedNotComputed)
{
    // 1 followed by 39 zeros is a valid number as text but exceeds the largest single, about 3.4 x
    // 10^38, and would turn into infinity.
    const QString forty = QStringLiteral("1") + QString(39, u'0');
    // A refusal names both the box and the fault. With a comma as decimal sign "1.000" could mean
    // one or one thousand, so it is not guessed at. The last two rows have no refusal: the limits
    // -9999 and 9999 are inclusive, and type 16 takes 11 although its default range ends at 10.
    const struct {
        int type;
        EngBoxes in;
        QChar decimal;
        std::optional<EngBox> refused;
        FormNumberFault fault;
    } cases[] = {
        {9, {"4", "20", "0", forty}, u'.', EngBox::EngineeringHigh, FormNumberFault::OutOfRange},
        {9, {"4", "20", "-10000", "100"}, u'.', EngBox::EngineeringLow, FormNumberFault::OutOfRange},
        {9, {"4", "22.5", "0", "100"}, u'.', EngBox::ElectricalHigh, FormNumberFault::OutOfRange},
        {14, {"-0.1", "1", "0", "100"}, u'.', EngBox::ElectricalLow, FormNumberFault::OutOfRange},
        {9, {"4", "20", "0", "1.000"}, u',', EngBox::EngineeringHigh, FormNumberFault::AmbiguousPoint},
        {9, {"4", "20", "-9999", "9999"}, u'.', std::nullopt, FormNumberFault::None},
        {16, {"0", "11", "0", "1000,5"}, u',', std::nullopt, FormNumberFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.engineeringHigh.toStdString() + " " + c.in.electricalHigh.toStdString());
        EngBoxes box = c.in;
        const EngScaling r = calculateEngScaling(c.type, box, c.decimal);
        // Must stop the test on a mismatch, because the refusal is dereferenced below.
        ASSERT_EQ(r.refusal.has_value(), c.refused.has_value());
        if (c.refused) {
            EXPECT_EQ(r.refusal->box, *c.refused);
            EXPECT_EQ(r.refusal->fault, c.fault);
            EXPECT_TRUE(r.spanText.isEmpty());
            EXPECT_EQ(box.engineeringHigh, c.in.engineeringHigh);   // the text stays
        } else {
            EXPECT_TRUE(std::isfinite(r.span));
            EXPECT_FALSE(r.spanText.isEmpty());
        }
    }
}

// The boxes as they showed the logger's own scaling give it back to the last bit; a box
// changed gives the scaling worked out from the boxes.
TEST(EngScaling, TheLoggersOwnScalingStaysWhileTheBoxesShowIt)
{
    // Both are the next single beyond -25 and 6.25, too small a difference to show in the boxes.
    // Working the scaling out again from the shown texts would lose it.
    const float zero = -25.000002f;
    const float span = 6.2500005f;
    EngBoxes shown;
    showEngScaling(9, zero, span, u',', shown.electricalLow, shown.electricalHigh, shown.engineeringLow,
                   shown.engineeringHigh);
    const EngHeld held{shown, zero, span};
    EngBoxes boxes = shown;
    EngScaling s = calculateEngScaling(9, boxes, u',', held);
    // Compared exactly on purpose: EXPECT_FLOAT_EQ allows a few last-place steps and would also
    // accept a recomputed 6.25.
    EXPECT_EQ(s.span, span);
    EXPECT_EQ(s.zero, zero);
    boxes.engineeringHigh = QStringLiteral("200");
    s = calculateEngScaling(9, boxes, u',', held);
    EXPECT_EQ(shown.engineeringLow, QStringLiteral("0"));
    // 200 over the 16 mA range gives 12.5, so one changed box is enough to drop the held scaling.
    EXPECT_FLOAT_EQ(s.span, 12.5f);
}

// A logger issued with typed engineering ends shows those ends again when it is read back, not
// zero + span x end worked out anew with a single's remainder ("250,75002"), and the texts shown
// give the logger its very scaling when it is issued again.
TEST(EngScaling, TypedEndsReopenAsTyped)
{
    // The rows include negative ends, fractions and a falling range, 99,99 down to -99,99, where
    // the span is negative.
    const struct {
        int type;
        const char* low;
        const char* high;
    } cases[] = {
        {9, "12,3", "250,75"}, {9, "-100", "9999"},   {10, "0,01", "0,02"}, {14, "-20,5", "1234,567"},
        {16, "3,14", "27,18"}, {17, "-9999", "-1,5"}, {9, "0", "100"},      {15, "99,99", "-99,99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.low) + " ~ " + c.high);
        EngBoxes typed;
        // Called just to fill in the type's electrical range. Zero 0 and span 1 are placeholders,
        // and the engineering texts they produce are overwritten next.
        showEngScaling(c.type, 0, 1, u',', typed.electricalLow, typed.electricalHigh, typed.engineeringLow,
                       typed.engineeringHigh);
        typed.engineeringLow = QLatin1String(c.low);
        typed.engineeringHigh = QLatin1String(c.high);
        const EngScaling issued = calculateEngScaling(c.type, typed, u',');
        ASSERT_FALSE(issued.refusal);
        EngBoxes reopened;
        showEngScaling(c.type, issued.zero, issued.span, u',', reopened.electricalLow, reopened.electricalHigh,
                       reopened.engineeringLow, reopened.engineeringHigh);
        EXPECT_EQ(reopened.engineeringLow, QLatin1String(c.low));
        EXPECT_EQ(reopened.engineeringHigh, QLatin1String(c.high));
        const EngScaling again = calculateEngScaling(c.type, reopened, u',');
        // Exact equality again: a difference in the last bit would drift further each time the
        // logger is issued.
        EXPECT_EQ(again.zero, issued.zero);
        EXPECT_EQ(again.span, issued.span);
    }
}

// The QM340i keeps only its zero and span: ends typed at its issue off the electrical range's
// ends (4,5 mA at -12,5) reopen as typed while the logger holds the scaling they gave, not as a
// point worked out on the same line ("4" at "-20,991936"); a logger whose scaling was set
// otherwise since shows its own, at the range's ends.
TEST(EngScaling, EndsTypedOffTheRangeReopenAsTypedWhileTheLoggerHoldsTheirScaling)
{
    test::TempDataRoot root;
    // Span is 263.25 / 15.5 = 16.98387 and zero is -12.5 - 4.5 x 16.98387 = -88.9274. At 4 mA that
    // line gives -20.9919, which is what the boxes would show without the remembered ends.
    EngBoxes typed{QStringLiteral("4,5"), QStringLiteral("20"), QStringLiteral("-12,5"), QStringLiteral("250,75")};
    const EngScaling issued = calculateEngScaling(9, typed, u',');
    ASSERT_FALSE(issued.refusal);
    const EngEndValues ends{4.5f, 20.0f, -12.5f, 250.75f};

    // Without the ends, the range's: a point of the same line, not what was typed.
    const EngBoxes unknown = reopenedEngBoxes(9, issued.zero, issued.span, u',', std::nullopt);
    EXPECT_EQ(unknown.electricalLow, QStringLiteral("4"));
    EXPECT_NE(unknown.engineeringLow, QStringLiteral("-12,5"));

    rememberTypedEngEnds(QStringLiteral("QM340-0042"), 9, ends, issued.zero, issued.span);
    // Spaces around the serial number do not matter when the ends are looked up.
    const std::optional<EngEndValues> kept = typedEngEnds(QStringLiteral(" QM340-0042 "), 9);
    ASSERT_TRUE(kept);
    // The ends are kept as numbers, not texts, so they can reopen under a different decimal sign
    // from the one they were typed with.
    for (const QChar dec : {QChar(u','), QChar(u'.')}) {
        EngBoxes reopened = reopenedEngBoxes(9, issued.zero, issued.span, dec, kept);
        EXPECT_EQ(reopened.electricalLow, withDecimal("4.5", dec));
        EXPECT_EQ(reopened.electricalHigh, QStringLiteral("20"));
        EXPECT_EQ(reopened.engineeringLow, withDecimal("-12.5", dec));
        EXPECT_EQ(reopened.engineeringHigh, withDecimal("250.75", dec));
        // Issued again unchanged: the very zero and span.
        const EngScaling again = calculateEngScaling(9, reopened, dec);
        EXPECT_EQ(again.zero, issued.zero);
        EXPECT_EQ(again.span, issued.span);
    }
    // Kept for that type only: a voltage logger under the same serial number is another logger.
    EXPECT_FALSE(typedEngEnds(QStringLiteral("QM340-0042"), 16));
    // Even when ends kept for type 9 are handed over, type 16 shows its own range, ending at 10.
    EXPECT_EQ(reopenedEngBoxes(16, issued.zero, issued.span, u',', kept).electricalHigh, QStringLiteral("10"));
    // Another scaling in the logger now (issued elsewhere, or an issue that failed): its own.
    const EngBoxes other = reopenedEngBoxes(9, -25.0f, 6.25f, u',', kept);
    // The kept ends are tested against the logger's scaling: with zero -25 and span 6.25, 4.5 mA
    // gives 3.125 and not the kept -12.5, so they are set aside.
    EXPECT_EQ(other.electricalLow, QStringLiteral("4"));
    EXPECT_EQ(other.engineeringLow, QStringLiteral("0"));
    EXPECT_EQ(other.engineeringHigh, QStringLiteral("100"));
    // Ends that do not give the scaling issued are not kept; nor without a serial number.
    rememberTypedEngEnds(QStringLiteral("QM340-0043"), 9, ends, -25.0f, 6.25f);
    // The same test guards storing, so a stored entry matched its scaling when it was written.
    EXPECT_FALSE(typedEngEnds(QStringLiteral("QM340-0043"), 9));
    rememberTypedEngEnds(QString(), 9, ends, issued.zero, issued.span);
    EXPECT_FALSE(typedEngEnds(QString(), 9));
}

TEST(EngScaling, SensorRangeTexts)
{
    // The flag converts the numbers and the unit text is merely appended, so a caller must pass
    // the two in agreement. 60 x 1.8 + 32 = 140 and 250 x 1.8 + 32 = 482.
    EXPECT_EQ(sensorRangeText(60, 250, false, "°C", u'.'), "(60 ~ 250°C)");
    EXPECT_EQ(sensorRangeText(60, 250, true, "°F", u'.'), "(140 ~ 482°F)");
    EXPECT_EQ(sensorRangeText(-40, 70, true, "°F", u'.'), "(-40 ~ 158°F)");
    EXPECT_EQ(sensorRangeText(-30, 60, true, "°F", u','), "(-22 ~ 140°F)");
}

TEST(EngScaling, SensorLists)
{
    // Unit data 121 offers three external probes, while 5 offers the internal sensor alone
    // whatever the probe name. The name picks the selected entry without regard to case, and an
    // unknown name falls back to the first probe. The item data 1, 2 and 4 are the same codes the
    // thermistor block is encoded from.
    const struct {
        int type;
        bool dataSet;
        int unitData;
        const char* probe;
        bool fahrenheit;
        const char* selectedText;
        int selectedData;
        int size;
    } cases[] = {
        {5, false, 121, "ET086", false, "PRB340-02 (60 ~ 250°C)", 2, 3},
        {5, false, 121, "ET086", true, "PRB340-02 (140 ~ 482°F)", 2, 3},
        {6, false, 121, "atc_103ap-2", false, "PRB340-04 (-40 ~ 105°C)", 4, 3},
        {5, false, 121, "other", false, "PRB340-01 (-40 ~ 125°C)", 1, 3},
        {5, false, 5, "ET086", false, "Internal Sensor (-40 ~ 70°C)", 1, 1},
        {5, false, 5, "ET086", true, "Internal Sensor (-40 ~ 158°F)", 1, 1},
        {1, false, 1, "", false, "Internal Temperature (-30 ~ 60°C)", 0, 1},
        {1, false, 1, "", true, "Internal Temperature (-22 ~ 140°F)", 0, 1},
        {19, true, 19, "", false, "Internal Temp/RH (-20 ~ 85°C)(0~100%RH)", 0, 1},
        {14, false, 14, "", false, "External Voltage (0~1Vdc)", 0, 1},
    };
    for (const auto& c : cases) {
        const SensorList l = buildSensorList(c.type, c.dataSet, c.unitData, c.probe, c.fahrenheit,
                                             c.fahrenheit ? "°F" : "°C", u'.');
        ASSERT_EQ(l.entries.size(), c.size) << c.type;
        // Guards the indexing below, since -1 means that nothing is selected.
        ASSERT_GE(l.selected, 0);
        EXPECT_EQ(l.entries[l.selected].text, QString::fromUtf8(c.selectedText));
        EXPECT_EQ(l.entries[l.selected].itemData, c.selectedData);
    }
    // Unit data that fits no entry leaves nothing selected, and type 24 has no list at all.
    // Callers must handle both before using the index.
    EXPECT_EQ(buildSensorList(5, false, 99, "", false, "°C", u'.').selected, -1);
    EXPECT_TRUE(buildSensorList(24, false, 24, "", false, "°C", u'.').entries.isEmpty());
}
