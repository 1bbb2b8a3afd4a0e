/*
 * Checks the functions that turn a raw log into readings, from single words up to a whole decode.
 * The first tests give one word or sample to a conversion function. Later ones build a record with
 * setupOf, pass it with a byte log to decodeSerialLog and compare the DecodeResult. AlarmMarker is
 * tested alone on lists of readings. The last test works through globals: Decode_Log_Mk2 takes its
 * input from TAG_SETUP and Raw_Log_Bytes and reports to the registered host and analysis view, so
 * these must be set before the call and put back after it.
 */
#include "serial/decode/alarm_marking.h"
#include "serial/decode/log_decoders.h"
#include "serial/decode/report_seam.h"
#include "shell/command_states.h"
#include "shell/types/tag_readings.h"
#include "support/scripted_prompts.h"
#include "shell/types/tag_setup.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// Lays each word out low byte first, the order the two-byte logs are read in: 0x0190 becomes the
// bytes 0x90, 0x01.
QByteArray words(std::initializer_list<quint16> ws)
{
    QByteArray b;
    for (quint16 w : ws) {
        b.append(char(w & 0xFF));
        b.append(char(w >> 8));
    }
    return b;
}

// Gives a record with neutral scaling, so a test sets only the fields it is about. Span 1 and zero
// 0 leave a process value equal to its signal. Times are in days: the start is noon of day 46000
// and the interval is 600 seconds.
TagSetup setupOf(int type, int readings)
{
    TagSetup t;
    t.logger_type = type;
    t.Temperature_log_Size = readings;
    t.Start_DateTime = 46000.5;
    t.Sample_Rate = 600.0 / 86400.0;
    t.Eng_Span = 1.0f;
    t.Eng_Zero = 0.0f;
    t.Calibration_Constant_2 = 1.0f;
    return t;
}

} // namespace

// Odd parity is taken over bits 0 to 12 and bit 15. The value is in sixteenths of a degree, with
// 256 taken off from 0x800 upwards: 0x0191 is 401 / 16 = 25.0625, and 0xFFF is 4095 / 16 - 256 =
// -0.0625.
TEST(Mk2Words, ValidityConversionAndOffset)
{
    // Not zero, so that a reading that gets the offset can be told from an invalid one, which must
    // stay at exactly -128.
    const float offset = 0.25f;
    struct Case {
        quint16 word;
        float expected;
    };
    const Case cases[] = {
        {0x4000, -128.0f},             // no reading stored
        {0xC190, -128.0f},             // bit 14 wins whatever the parity
        {0x0190, 25.0f + offset},      // three ones, bit 15 clear: odd
        {0x0191, -128.0f},             // four ones: parity fails
        {0x8191, 25.0625f + offset},
        {0x8FFF, -0.0625f + offset},
        {0x0800, -128.0f},             // exactly -128: no offset added
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(mk2WordToDegC(c.word, offset), c.expected) << std::hex << c.word;
}

TEST(Mk1Samples, ValidityAndLimits)
{
    // T = C2 / (ln(A / B) - C1) - 273.15 with A = 2, B = 1 and C1 = 0.
    const double ln2 = std::log(2.0);
    // Solves the formula for C2. With A / B = 2 and C1 = 0, a temperature of 98.5 needs (98.5 +
    // 273.15) x ln 2, about 257.6.
    auto c2For = [&](double t) { return float((t + 273.15) * ln2); };
    EXPECT_NEAR(mk1SampleToDegC(0, 2, 0, 1, 0.0f, c2For(98.5)), 98.5, 0.01);
    // The upper limit lies between 98.5, which is kept, and 99.5, which turns into -128 instead of
    // being cut back to the limit.
    EXPECT_EQ(mk1SampleToDegC(0, 2, 0, 1, 0.0f, c2For(99.5)), -128.0f);
    EXPECT_EQ(mk1SampleToDegC(0, 2, 0, 1, 0.0f, c2For(-140.0)), -128.0f);
    EXPECT_EQ(mk1SampleToDegC(0x80, 2, 0, 1, 0.0f, c2For(20)), -128.0f);   // no reading
    EXPECT_EQ(mk1SampleToDegC(0, 0, 0, 1, 0.0f, c2For(20)), -128.0f);      // A = 0
    // Count B is (0xC0 & 0x3F) x 256 + 0 = 0, which leaves no ratio to take the logarithm of.
    EXPECT_EQ(mk1SampleToDegC(0, 2, 0xC0, 0, 0.0f, c2For(20)), -128.0f);   // B = 0 (upper bits ignored)
    // Bits 6 and 7 of bytes 0 and 2 are not part of the counts.
    EXPECT_NEAR(mk1SampleToDegC(0x40, 2, 0x40, 1, 0.0f, c2For(20.0)), 20.0, 0.01);
}

// Goes through decodeSerialLog so that the rounding to thousandths is tested along with the
// formula. With A = 400 the logarithm is 0 and T = 3950 / 13.7 - 273.15 = 15.171, stored as 15171.
TEST(Mk1Samples, StoredValuesOfTheCalibratedFormula)
{
    // C1 -13.7, C2 3950, count B 400. Expected values: T = C2 / (ln(A / B) - C1) - 273.15
    // evaluated to 200 bits with the constants as the singles the block holds, rounded to the
    // nearest single, then x 1000 to the nearest whole. The first twelve are counts where
    // working in single steps lands one unit off.
    const struct {
        int a;
        qint32 value;
    } cases[] = {
        {206, 29847},   {340, 18632},   {373, 16649},   {558, 8331},    {683, 4334},
        {735, 2912},    {755, 2394},    {957, -2088},   {1054, -3873},  {1682, -12187},
        {1845, -13773}, {1913, -14388}, {250, 25414},   {400, 15171},   {1200, -6233},
    };
    TagSetup setup = setupOf(1, int(std::size(cases)));
    setup.Calibration_Constant_1 = -13.7f;
    setup.Calibration_Constant_2 = 3950.0f;
    QByteArray raw;
    // Type 1 takes four bytes a sample, count A then count B, each high byte first. That is the
    // opposite of the order words() writes, so the bytes are laid out by hand: 400 goes in as
    // 0x01, 0x90.
    for (const auto& c : cases) {
        raw.append(char(c.a >> 8));
        raw.append(char(c.a & 0xFF));
        raw.append(char(400 >> 8));
        raw.append(char(400 & 0xFF));
    }
    const DecodeResult r = decodeSerialLog(setup, raw, DecodeOptions{});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The loop below indexes the readings by case, so a wrong number of them has to end the test
    // here.
    ASSERT_EQ(r.readings.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(r.readings[qsizetype(i)].Value, cases[i].value) << "A = " << cases[i].a;
}

// Bits 0 to 14 scale evenly from low to high: 0 gives low and 32767 gives high. Bit 15 is ignored,
// so 0xFFFF reads as 32767. A result past the limit of the type becomes -128 while the limit
// itself is kept: with high at 300 the full word gives 300, with high at 301 it gives -128.
TEST(ThermistorWords, LimitsByType)
{
    struct Case {
        int type;
        quint16 word;
        qint16 low, high;
        float expected;
    };
    const Case cases[] = {
        {5, 0, -40, 125, -40.0f},
        {5, 32767, -40, 125, 125.0f},
        {5, 0xFFFF, -40, 125, 125.0f},
        {6, 32767, -100, 301, -128.0f},   // above 300
        {5, 32767, -100, 300, 300.0f},
        {7, 32767, -100, 161, -128.0f},   // above 160
        {8, 32767, -100, 160, 160.0f},
        {5, 0, -129, 125, -128.0f},       // below -128
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(thermistorWordToDegC(c.word, c.type, c.low, c.high), c.expected) << c.type << " " << c.word;
}

// A process reading is signal x span + zero, stored as that value x 1000 / multiplier. For type 17
// in the table: 11 V x 1000 - 5000 = 6000, which at multiplier 10 is stored as 600000.
TEST(ProcessDecoders, MultiplierAndValues)
{
    struct Case {
        int type;
        float span, zero;
        bool electrical;
        quint16 word;
        float multiplier;
        qint32 value;
    };
    const Case cases[] = {
        {9, 10.0f, 0.0f, false, 65535, 0.1f, 2200000},   // 22 mA -> 220 -> 2200000
        {14, 1.0f, 0.0f, false, 65535, 0.001f, 1500000}, // 1.5 V, full scale taken as 1.1
        {16, 1.0f, 0.0f, true, 65535, 0.01f, 1100000},   // electrical view: volts
        {10, 1.0f, 0.0f, false, 0, 0.01f, 0},            // full scale 22
        {17, 1000.0f, -5000.0f, false, 65535, 10.0f, 600000},   // full scale 6000
        {15, 4.0f, 0.0f, false, 32768, 0.001f, 3000000},   // 0.75 V x 4
    };
    for (const Case& c : cases) {
        TagSetup t = setupOf(c.type, 2);
        t.Eng_Span = c.span;
        t.Eng_Zero = c.zero;
        DecodeOptions options;
        options.electricalUnitsView = c.electrical;
        const DecodeResult r = decodeSerialLog(t, words({c.word, c.word}), options);
        ASSERT_TRUE(r.ok) << c.type << r.error.toStdString();
        EXPECT_FLOAT_EQ(r.storeMultiplier, c.multiplier) << c.type;
        // One unit of slack, because multipliers such as 0.1 and 0.001 have no exact binary form.
        EXPECT_NEAR(r.readings[0].Value, c.value, 1) << c.type;
        EXPECT_TRUE(r.processLogger);
        // Types 9 and 10 log a current, types 14 to 17 a voltage.
        EXPECT_EQ(r.electricalUnitText, QString(c.type <= 10 ? "mA" : "V"));
    }
    // The values lie just under 5, 50, 500 and so on, one for each step of the multiplier. Past
    // the last step, as with 6000000, it falls back to 1. The sign does not count: -49 gets the
    // same 0.01 as 49.
    struct Scale {
        float fullScale;
        float multiplier;
    };
    // The multiplier follows the magnitude of the full-scale engineering value (span x 22).
    for (const Scale& s : {Scale{4.9f, 0.001f}, Scale{49.0f, 0.01f}, Scale{499.0f, 0.1f}, Scale{4999.0f, 1.0f},
                           Scale{49999.0f, 10.0f}, Scale{499999.0f, 100.0f}, Scale{4999999.0f, 1000.0f},
                           Scale{6000000.0f, 1.0f}, Scale{-49.0f, 0.01f}})
        EXPECT_FLOAT_EQ(processStoreMultiplier(9, false, 0.0f, s.fullScale / 22.0f), s.multiplier) << s.fullScale;
    // Type 3 logs temperatures, so even a span of 1000 leaves its multiplier at 1.
    EXPECT_FLOAT_EQ(processStoreMultiplier(3, false, 0.0f, 1000.0f), 1.0f);
}

// Stored values are qint32, which ends at 2147483647. A larger value would wrap round to a wrong
// but believable reading, so the decode fails as a whole and returns nothing, although the second
// word, 0, would fit.
TEST(ProcessDecoders, ValueBeyondThirtyTwoBitsEndsTheDecode)
{
    TagSetup t = setupOf(9, 2);
    t.Eng_Span = 1.0e6f;   // full scale 2.2e7: multiplier 1, 22 mA -> 2.2e10
    const DecodeResult r = decodeSerialLog(t, words({65535, 0}), {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.readings.isEmpty());
}

TEST(ProcessDecoders, ElectricalConversions)
{
    EXPECT_FLOAT_EQ(currentWordToMilliamps(65535), 22.0f);
    // One count is 22 / 65535 = 0.0003 mA, which rounds to 0 at three decimals.
    EXPECT_FLOAT_EQ(currentWordToMilliamps(1), 0.0f);
    EXPECT_FLOAT_EQ(currentWordToMilliamps(32768), 11.0f);
    // The second argument picks the range: 1 is 0 to 11 V with three decimals, 0 is 0 to 1.5 V
    // with four.
    EXPECT_FLOAT_EQ(voltageWordToVolts(65535, 1), 11.0f);
    EXPECT_FLOAT_EQ(voltageWordToVolts(65535, 0), 1.5f);
    EXPECT_FLOAT_EQ(voltageWordToVolts(1000, 0), 0.0229f);   // 4 decimals
    EXPECT_FLOAT_EQ(voltageWordToVolts(1000, 1), 0.168f);    // 3 decimals
}

// Checks three rules that differ by type: the cap on the number of readings, whether the start
// delay moves the reading times, and whether the alarms are armed before the first reading. Asked
// for 20000 readings, type 3 gives 16384, while type 1 keeps all 40000.
TEST(Decode, CapsTimesAndArming)
{
    struct Case {
        int type;
        int readings;
        qint32 delay;
        int expectedCount;
        // True where the start delay is added to the reading times. Type 5 is given 600 seconds
        // and its times do not move.
        bool delayTerm;
        // The process types in the table start armed even without a delay, as type 17 shows. Type
        // 3 starts armed only with a delay, as its two rows show.
        bool armed;
    };
    const Case cases[] = {
        {2, 2000, 0, 1948, false, false},
        {3, 20000, 0, 16384, true, false},
        {3, 10, 600, 10, true, true},
        {5, 10, 600, 10, false, false},
        {6, 10, 600, 10, true, true},
        {7, 9000, 0, 8192, true, false},
        {9, 3000, 0, 2048, false, true},
        {10, 10, 60, 10, true, true},
        {14, 3000, 0, 2048, false, true},
        {15, 10, 60, 10, true, true},
        {16, 3000, 0, 2048, false, true},
        {17, 10, 0, 10, true, true},
        {1, 40000, 0, 40000, false, false},
    };
    for (const Case& c : cases) {
        TagSetup t = setupOf(c.type, c.readings);
        t.Delay_Start_Period = c.delay;
        // This scaling keeps the thermistor types inside their limits: the word 0x1010 is 4112,
        // and 4112 / 32767 x 1800 - 100 is about 125.9.
        t.Thermistor_Scaled_Int_Low = -100;
        t.Thermistor_Scaled_Int_High = 1700;
        // A reading that is beyond the high setpoint from the start: it is marked "above"
        // but counts toward an alarm only when the alarms are armed.
        t.Alarm_Max_Temperature = -200.0f;
        // No reading may fall between the setpoints, since that would arm the alarms by itself.
        // Even an invalid reading, -128, is above the high setpoint of -200.
        t.Alarm_Min_Temperature = -300.0f;
        t.Alarm_Max_Time = 1;
        // Long enough for the count before the cap, so that it is the cap and not a short log that
        // limits the result.
        const QByteArray raw(c.readings * (c.type == 1 ? 4 : 2), char(0x10));
        const DecodeResult r = decodeSerialLog(t, raw, {});
        ASSERT_TRUE(r.ok) << c.type;
        EXPECT_EQ(r.logSize, c.expectedCount) << c.type;
        ASSERT_EQ(r.readings.size(), c.expectedCount) << c.type;
        // The first reading falls one interval after the start, not on it. The delay is in seconds
        // and is turned into days here.
        const double first = t.Start_DateTime + t.Sample_Rate + (c.delayTerm ? c.delay / 86400.0 : 0.0);
        EXPECT_NEAR(r.readings[0].Reading_Time, first, 1e-9) << c.type;
        EXPECT_NEAR(r.readings[1].Reading_Time - r.readings[0].Reading_Time, t.Sample_Rate, 1e-9);
        // With a delay of 1 an armed decode is in alarm from the second reading.
        EXPECT_EQ(r.readings[1].Alarm_Bits, c.armed ? 12 : 4) << c.type;
        EXPECT_EQ(r.highAlarmEvents, c.armed ? 1 : 0) << c.type;
    }
}

// Ten readings need 20 bytes. With 19 the last word lacks its high byte, and the decode must
// refuse the log instead of making up a value.
TEST(Decode, ShortRawLogIsAnError)
{
    TagSetup t = setupOf(3, 10);
    const DecodeResult r = decodeSerialLog(t, QByteArray(19, '\0'), {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(Decode, DualChannelSplitAndInternalRange)
{
    // Probe words 0x0102 and 0x0304; internal words valid 0x8000 (0 counts) and invalid 0x4000.
    QByteArray raw;
    raw.append(words({0x0102, 0x8000, 0x0304, 0x4000}));
    // Probe and internal words alternate in the download. The split gives each kind a log of its
    // own, in the same order.
    const DualChannelSplit s = splitDualChannel(raw);
    EXPECT_EQ(s.probe, words({0x0102, 0x0304}));
    EXPECT_EQ(s.internal, words({0x8000, 0x4000}));
    // Only the bytes of the probe words are added up: 2 + 1 + 4 + 3 = 10.
    EXPECT_EQ(s.probeChecksum, quint8(0x02 + 0x01 + 0x04 + 0x03));
    const InternalRange r = internalTempRange(s.internal, 7, -40, 125);
    // 0 counts give the low end of the scale, -40. The invalid word is taken as -128 and becomes
    // the minimum. Read as 16384 counts it would give about 42.5 and be the maximum instead.
    EXPECT_FLOAT_EQ(r.maximum, -40.0f);
    EXPECT_FLOAT_EQ(r.minimum, -128.0f);
    const InternalRange none = internalTempRange(QByteArray(), 7, -40, 125);
    // An empty log leaves the maximum below the minimum, which no range found from real words can
    // do.
    EXPECT_FLOAT_EQ(none.maximum, -128.0f);
    EXPECT_FLOAT_EQ(none.minimum, 128.0f);
}

// Bit 1 marks a reading below the low setpoint, bit 2 an alarm. In the first case, 5 arms the
// marker, the next two readings make a run of 2 and get 1, the third passes the delay of 2 and
// gets 3, and the last 5 ends the run.
TEST(AlarmMarking, RunsDelaysAndEvents)
{
    struct Case {
        const char* name;
        // The run has to be longer than this. 0 means the alarm is not set, and then readings
        // below the setpoint are not even marked.
        int lowDelay;
        // When false, the first reading between the setpoints arms the marker. Readings below the
        // setpoint before that are marked 1 but do not count toward a run.
        bool armed;
        std::vector<double> readings;
        std::vector<quint16> bits;
        int lowEvents;
    };
    const Case cases[] = {
        {"armed by the first reading", 2, false, {5, 1, 1, 1, 5}, {0, 1, 1, 3, 0}, 1},
        {"never armed", 2, false, {1, 1, 1, 5}, {1, 1, 1, 0}, 0},
        {"low alarm not set", 0, true, {1, 1, 1, 1}, {0, 0, 0, 0}, 0},
        {"two excursions", 1, true, {1, 1, 5, 1, 1, 1}, {1, 3, 0, 1, 3, 3}, 2},
        {"one long excursion", 1, true, {1, 1, 1, 1, 1, 1}, {1, 3, 3, 3, 3, 3}, 1},
        {"setpoint itself is not beyond", 1, true, {2, 2, 2}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        AlarmMarker m(2.0, 8.0, c.lowDelay, 0, c.armed);
        std::vector<quint16> bits;
        for (double x : c.readings)
            bits.push_back(m.mark(x));
        EXPECT_EQ(bits, c.bits) << c.name;
        EXPECT_EQ(m.lowEvents(), c.lowEvents) << c.name;
        EXPECT_EQ(m.highEvents(), 0) << c.name;
    }
    // The same on the high side with a delay of 2. The third 9 is the first past the delay and
    // gets 12. The 5 ends the run, so the last 9 starts again at 4 and only one event is counted.
    AlarmMarker high(2.0, 8.0, 0, 2, true);
    std::vector<quint16> bits;
    for (double x : {9.0, 9.0, 9.0, 9.0, 5.0, 9.0})
        bits.push_back(high.mark(x));
    EXPECT_EQ(bits, (std::vector<quint16>{4, 4, 12, 12, 0, 4}));
    EXPECT_EQ(high.highEvents(), 1);
}

namespace {

// The main window as the commands see it.
class RecordingHost final : public CommandHost {
public:
    bool isFormLoaded(const QString& name) const override { return loaded.contains(name); }
    bool serialPortOpen() const override { return true; }
    bool reportGraphAtFullView() const override { return true; }
    void unloadForm(const QString&) override {}
    void maximiseForm(const QString&) override {}
    void applyCommand(const CommandSetting& s) override
    {
        // A setting may leave the enabled state open. The last state on record then stands.
        if (s.enabled)
            enabled[s.control] = *s.enabled;
    }
    // Stays empty in the test below, so no form counts as loaded there.
    QStringList loaded;
    QMap<QString, bool> enabled;
};

// Keeps what the decode shows in its analysis window and, at each progress step, asks the host
// whether a command that could change the record is still enabled.
class RecordingAnalysis final : public AnalysisProgressView {
public:
    explicit RecordingAnalysis(RecordingHost& host) : m_host(host) {}
    void openAnalysis(const QString& caption, int maximum) override
    {
        open = true;
        captions.append(caption);
        this->maximum = maximum;
    }
    void setAnalysisValue(int value) override
    {
        values.append(value);
        // What the user could reach while the analysis runs.
        for (const QString& c : {Toolbar_Button_Control(1), Toolbar_Button_Control(3), Toolbar_Button_Control(4),
                                 QStringLiteral("mnuOpen_Tag_File"), QStringLiteral("mnuRead_Tag"),
                                 QStringLiteral("mnuIssue_Tag"), QStringLiteral("mnuSave_Graph_File")})
            liveDuringAnalysis = liveDuringAnalysis || m_host.enabled.value(c, true);
    }
    void closeAnalysis() override { open = false; }
    bool open = false;
    int maximum = -1;
    QStringList captions;
    QList<int> values;
    // Once true it stays true: a single command found enabled at one step is enough. A control the
    // host holds no setting for counts as enabled.
    bool liveDuringAnalysis = false;

private:
    RecordingHost& m_host;
};

} // namespace

// A stored log decoded again (no read dialog): the analysis window shows the progress and the
// commands that could change the record are held meanwhile; without a graph at the end they
// come back.
TEST(StoredLogDecode, AnalysisWindowAndCommandsHeld)
{
    for (int samples : {40, 1}) {
        SCOPED_TRACE(samples);
        test::ScriptedPrompts prompts;
        RecordingHost host;
        RecordingAnalysis analysis(host);
        // Decode_Log_Mk2 finds its window and its commands through these two registrations, so
        // both must be in place before it runs.
        setCommandHost(&host);
        setAnalysisProgress(&analysis);
        // The record is a global that outlives the test, so it is put back at the end.
        const TagSetup savedSetup = TAG_SETUP;
        TAG_SETUP = setupOf(3, samples);
        QByteArray raw;
        for (int i = 0; i < samples; ++i)
            raw += words({0x0190});
        Raw_Log_Bytes = raw;
        Decode_Log_Mk2();
        EXPECT_FALSE(analysis.open);
        EXPECT_EQ(analysis.captions, QStringList{QString()});   // the frame's own "Analysing File"
        EXPECT_EQ(analysis.maximum, samples);
        EXPECT_FALSE(analysis.values.isEmpty());
        // Forty readings are enough for a second progress step, at 15. A single reading has no
        // second step, and the missing entry reads as -1.
        EXPECT_EQ(analysis.values.value(1, -1), samples > 15 ? 15 : -1);
        EXPECT_FALSE(analysis.liveDuringAnalysis);
        // No graph registered: the decode opened none, so the idle state is back.
        EXPECT_TRUE(host.enabled.value(QStringLiteral("mnuOpen_Tag_File"), false));
        // The default is false here and true in the check during the analysis, so a control that
        // never got a setting fails both.
        EXPECT_TRUE(host.enabled.value(QStringLiteral("mnuRead_Tag"), false));
        // Both objects are local, so the pointers to them are cleared before they go out of scope.
        setAnalysisProgress(nullptr);
        setCommandHost(nullptr);
        TAG_SETUP = savedSetup;
        Raw_Log_Bytes.clear();
        Tag_Readings.clear();
    }
}
