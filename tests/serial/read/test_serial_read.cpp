/*
 * Runs whole logger reads against a simulated logger: setup, download, decode, the read dialog,
 * and saving and opening the file. SimulatedRead joins the simulator, the link and a fake progress
 * view and registers them in the program's globals for as long as it lives. FilteredLogger sits on
 * the way from the simulator to the link and can change replies, which is how tests bring about
 * damaged, short or endless downloads. Expected readings come from expectedReading, a second model
 * of the formulas, and not from the decoder. The last tests drive the real ReadTagDialog, one of
 * them through a pseudo-terminal.
 */
#include "datafiles/singletrace/single_trace_file.h"
#include "serial/decode/log_decoders.h"
#include "serial/decode/report_seam.h"
#include "serial/download/download_layout.h"
#include "serial/download/logger_read.h"
#include "serial/packet_frame.h"
#include "serial/tag_link.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"
#include "support/serial_sim/logger_simulator.h"
#include "support/serial_sim/pty_logger_server.h"
#include "platform/serialport/qt_serial_byte_port.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <bit>
#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::LoggerSimulator;

namespace {

// A simulated logger on an in-process pipe whose answers can be altered on their way to the
// program (a damaged download header, a header that promises more than follows).
class FilteredLogger {
public:
    explicit FilteredLogger(int type) : line(type), sim(line.sim())
    {
        // The filter holds a pointer to this object, so the object has to stay where it was built.
        line.setReplyFilter([this](QByteArray& chunk) { alter(chunk); });
    }

    // Must be declared before sim, which is bound to the simulator inside it: members are built in
    // the order of their declaration.
    test::InProcessLogger line;
    LoggerSimulator& sim;
    // Returns true when it changed the header.
    std::function<bool(QByteArray&)> headerFilter;
    // Sees every DATA frame with the command it answers.
    std::function<bool(quint8, QByteArray&)> dataFilter;

private:
    // Takes a DATA reply apart, lets the filters change its data and builds a new frame around the
    // result. The link therefore gets a well-formed packet with wrong content, not a damaged
    // packet. Byte 0 is the start, byte 1 the kind of reply, bytes 2 and 3 the counter, low byte
    // first, byte 4 the data length, and the data follows.
    void alter(QByteArray& chunk)
    {
        // Other replies pass unchanged. The size is tested first because the bytes after it may be
        // read only when they are there.
        if (chunk.size() < 8 || quint8(chunk[0]) != kFrameStart || quint8(chunk[1]) != ReplyData)
            return;
        const quint16 counter = quint16(quint8(chunk[2]) | (quint8(chunk[3]) << 8));
        QByteArray data = chunk.mid(5, quint8(chunk[4]));
        // A download header is the DATA frame numbered 1.
        const bool download = !sim.commands().isEmpty() && (sim.commands().last() == 'Z' || sim.commands().last() == '5');
        // The last command the simulator took tells what a frame answers: '5' asks type 1 for its
        // download, 'Z' the other types.
        bool changed = false;
        if (headerFilter && download && counter == 1)
            changed = headerFilter(data);
        // The call stands before the || so that this filter sees the frame even when the header
        // filter has already changed it.
        if (dataFilter)
            changed = dataFilter(sim.commands().isEmpty() ? 0 : sim.commands().last(), data) || changed;
        // The counter is kept, so the link still takes the frame as the packet it waits for. An
        // untouched chunk goes on byte for byte.
        if (changed)
            chunk = buildReplyFrame(ReplyData, counter, data);
    }
};

// Takes the place of the read dialog. It keeps what the read sets, so that the getters answer with
// it, and hands each progress value to onProgress, which lets a test act in the middle of a
// download.
class FakeReadView final : public ReadProgressView {
public:
    void setCaption(const QString& c) override { captionText = c; captions.append(c); }
    QString caption() const override { return captionText; }
    void setProgressRange(int, int maximum) override { maximumValue = maximum; }
    int progressMaximum() const override { return maximumValue; }
    void setProgressValue(double v) override
    {
        value = v;
        if (onProgress)
            onProgress(v);
    }
    double progressValue() const override { return value; }
    void setCancelEnabled(bool e) override { cancel = e; }
    bool cancelEnabled() const override { return cancel; }
    void showView() override { visible = true; }
    void hideView() override { visible = false; }
    bool viewVisible() const override { return visible; }

    QString captionText;
    QStringList captions;
    int maximumValue = 100;
    double value = 0;
    bool cancel = false;
    bool visible = false;
    std::function<void(double)> onProgress;
};

// Start delay in seconds, given to the types that can start late.
constexpr int kDelay = 600;

// Types whose reading times are moved by the start delay.
bool delayedStartType(int t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }
// Types that log a current or a voltage and turn it into engineering units.
bool processSignalType(int t) { return t == 9 || t == 10 || (t >= 14 && t <= 17); }

// One read with all it needs around it. The constructor resets the record, the logs, the
// configuration and the environment, so a read does not find what an earlier one left behind. The
// destructor takes the registrations back.
class SimulatedRead {
public:
    explicit SimulatedRead(int type) : logger(type), link(&logger.line.host(), logger.line.loop())
    {
        logger.line.host().open();
        setTagLink(&link);
        TAG_SETUP = TagSetup{};
        Raw_Log_Bytes.clear();
        Reader_Log_Bytes.clear();
        Tag_Readings.clear();
        App_Config& c = appConfig();
        c.Company_Name = QStringLiteral("Kestraven Test Ltd");
        c.Reader_Family = type <= 4 ? 1 : 5;
        c.Show_Table = false;
        c.Electrical_Units_Shown = false;
        c.Temperature_Scale = 0;
        c.Data_From_File = false;
        c.Ask_Log_Descriptor = false;
        c.Low_Alarm_Events = c.High_Alarm_Events = 0;
        readEnvironment() = ReadEnvironment{};
        // The panel and the information dialog are replaced by lists, so a test can check which of
        // the two a read ended in, and with which text.
        readEnvironment().showMessagePanel = [this](const QString& text, int) { panels.append(text); };
        // This hook gets no text, so the reason is taken from the transaction at the moment of the
        // call.
        readEnvironment().showTagInfo = [this] { tagInfoReasons.append(link.transaction().Error_Text); };
        setReadDialog(&view);
        if (type == 1)
            logger.sim.state().constant1 = -13.7f;   // keeps the counts of 0-30 C inside 14 bits
    }
    ~SimulatedRead()
    {
        // The members are destroyed after this body has run, so the globals that point to them,
        // and the hooks that hold this object, have to be cleared first.
        setReadDialog(nullptr);
        setTagLink(nullptr);
        readEnvironment() = ReadEnvironment{};
    }

    // The whole read as the read dialog runs it. True when the log was decoded.
    bool run()
    {
        bool mk3 = false;
        Read_Logger_Setup(mk3);
        // The setup tells of a failure through the error text of the transaction. Going on
        // regardless would ask for a download from a logger whose setup is not known.
        if (!link.transaction().Error_Text.isEmpty())
            return false;
        return Download_Logged_Data();
    }

    int commandCount(quint8 code) const { return int(logger.sim.commands().count(code)); }

    // Declared ahead of the logger and the link, so that the clock and the prompts are in place
    // before those are built and go after them.
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    FilteredLogger logger;
    TagLink link;
    FakeReadView view;
    QStringList panels;
    QStringList tagInfoReasons;
};

// ---- Expected values, straight from the formulas of each logger type -------------------------

double roundTo(double v, int decimals)
{
    // In the default rounding mode a tie goes to the even neighbour: 0.25 to one decimal gives
    // 0.2.
    const double s = std::pow(10.0, decimals);
    return std::nearbyint(v * s) / s;
}

struct Expected {
    double reading;   // in the unit the decoder keeps
    double shown;     // what the profile value should come out as (electrical units for process)
};

// Works reading i out from the raw bytes by the formula of its type, without the decoder's help,
// so that a mistake in the decoder shows up as a difference. An invalid sample gives -128 in both
// fields.
Expected expectedReading(int t, const QByteArray& samples, int i, const test::SimLoggerState& s)
{
    // Types 7 and 8 send the probe word and then the internal word for each sample. Only the probe
    // word, bytes 0 and 1, is used here.
    const int size = (t == 1 || t == 7 || t == 8) ? 4 : 2;
    auto byte = [&](int k) { return int(quint8(samples[i * size + k])); };
    const int w = byte(0) | (byte(1) << 8);
    if (t == 1) {
        // Bits 6 and 7 are not part of a count, so the largest is 63 x 256 + 255 = 16383.
        const int a = (byte(0) & 0x3F) * 256 + byte(1);
        const int b = (byte(2) & 0x3F) * 256 + byte(3);
        if ((byte(0) & 0x80) || a == 0 || b == 0)
            return {-128, -128};
        double v = s.constant2 / (std::log(double(a) / b) - s.constant1) - 273.15;
        if (v < -128 || v > 99)
            v = -128;
        return {v, v};
    }
    if (t <= 4) {
        // The ones in bits 0 to 12 and bit 15 must add up to an odd number. Bit 14 marks a word
        // without a reading and is tested apart from the parity.
        int ones = std::popcount(unsigned(w & 0x1FFF)) + ((w & 0x8000) ? 1 : 0);
        if ((w & 0x4000) || ones % 2 == 0)
            return {-128, -128};
        const int c = w & 0x7FFF;
        // Sixteenths of a degree, negative from 2048 upwards: 400 / 16 = 25, and 4095 / 16 - 256 =
        // -0.0625.
        double v = c / 16.0 - (c >= 2048 ? 256 : 0);
        // Exactly -128 means no valid reading, and an offset would turn it into a value that looks
        // real.
        if (v != -128)
            v += s.calibrationOffset;
        if (v < -128 || v > 128)
            v = -128;
        return {v, v};
    }
    if (t <= 8) {
        // The 32767 steps cover -100 to 1700, so one count is about 0.055 degrees. Bit 15 is left
        // out of the value.
        double v = (w & 0x7FFF) / 32767.0 * (1700 - -100) + -100;
        v = roundTo(v, (t == 7 || t == 8) ? 2 : 1);
        if (v < -128 || v > ((t == 7 || t == 8) ? 160 : 300))
            v = -128;
        return {v, v};
    }
    double e;
    if (t == 9 || t == 10)
        e = std::clamp(roundTo(w / 65535.0 * 22, 3), 0.0, 22.0);
    else if (t == 16 || t == 17)
        e = std::min(roundTo(w / 65535.0 * 11, 3), 11.0);
    else
        e = std::min(roundTo(w / 65535.0 * 1.5, 4), 1.5);
    // With these figures 4 mA gives 4 x 6.25 - 25 = 0 and 20 mA gives 100.
    return {e * 6.25 - 25.0, e};   // the simulator's engineering block: span 6.25, zero -25
}

// Follows the size of the value at full scale: 22 x 6.25 - 25 = 112.5 gives 0.1 for type 9, and 11
// x 6.25 - 25 = 43.75 gives 0.01 for type 16. Types 14 and 15 use 1.1 V as full scale although
// their words reach 1.5 V: 1.1 x 6.25 - 25 = -18.125, which also gives 0.01.
double expectedMultiplier(int t)
{
    if (!processSignalType(t))
        return 1.0;
    const double full = (t == 9 || t == 10) ? 22.0 : (t == 16 || t == 17) ? 11.0 : 1.1;
    const double f = std::fabs(6.25 * full - 25.0);
    return f < 5 ? 0.001 : f < 50 ? 0.01 : f < 500 ? 0.1 : 1.0;
}

} // namespace

// Reads a mission of 300 readings from each type and holds value, time and alarm bits of each
// reading against the model. The alarm state is followed here by a second count, kept apart from
// AlarmMarker.
TEST(SerialRead, EveryLoggerTypeDecodesItsMission)
{
    const int count = 300;
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        SimulatedRead r(t);
        LoggerSimulator& sim = r.logger.sim;
        sim.preloadMission(count, t <= 2 ? 600 : 300, delayedStartType(t) ? kDelay : 0);
        const test::SimLoggerState& s = sim.state();
        // Taken from the simulator, because Raw_Log_Bytes keeps only the probe words for types 7
        // and 8.
        QByteArray samples = sim.sampleBytes();
        ASSERT_TRUE(r.run()) << r.panels.join('|').toStdString() << " / " << r.tagInfoReasons.join('|').toStdString();
        EXPECT_TRUE(r.panels.isEmpty());
        EXPECT_TRUE(r.prompts.messages().isEmpty()) << r.prompts.messageTexts().join('|').toStdString();
        ASSERT_EQ(Tag_Readings.size(), count);
        EXPECT_EQ(TAG_SETUP.Temperature_log_Size, count);
        EXPECT_EQ(TAG_SETUP.logger_type, t);
        if (t >= 3) {
            EXPECT_TRUE(TAG_SETUP.Log_Checksum_OK);
        }

        // The reader stamp is the newest entry of the reader log.
        ASSERT_EQ(Reader_Log_Bytes.size() % 32, 0);
        ASSERT_GE(Reader_Log_Bytes.size(), 32);
        // An entry is 32 bytes long and its last 28 hold the company name, here 18 characters
        // filled up with 10 spaces.
        EXPECT_EQ(Reader_Log_Bytes.right(28), QByteArray("Kestraven Test Ltd          "));

        const double multiplier = expectedMultiplier(t);
        EXPECT_NEAR(appConfig().Value_Scale, multiplier, multiplier * 1e-6);
        // These setpoints and delays have to agree with those the simulated logger holds, or the
        // alarm bits below would differ.
        const double low = 2.0;
        const double high = t <= 2 ? 25.5 : 25.0;
        const int lowDelay = 3;
        const int highDelay = 2;
        // Types 1, 2 and 5 start unarmed and are armed by the first reading between the setpoints.
        // The others start armed: the process types in any case, the rest because of the start
        // delay.
        bool armed = processSignalType(t) || (delayedStartType(t) && t != 10 && t != 15 && t != 17 && kDelay != 0);
        int lowRun = 0, highRun = 0, lowEvents = 0, highEvents = 0;
        // The simulator keeps seconds and the readings keep days. The first reading comes one
        // interval after this start, hence the i + 1 below.
        const double start = s.issueTime / 86400.0 + (delayedStartType(t) ? kDelay / 86400.0 : 0.0);
        const double rate = s.intervalSeconds / 86400.0;
        QByteArray probe = samples;
        for (int i = 0; i < count; ++i) {
            const Expected e = expectedReading(t, samples, i, s);
            const Tag_Reading& got = Tag_Readings[i];
            // Stored values are thousandths divided by the multiplier: 50 at multiplier 0.1 is
            // 500000.
            const double value = e.reading * 1000.0 / multiplier;
            // Type 1 goes through a logarithm and the process types through the multiplier, so one
            // unit of difference is allowed. The other types must match exactly.
            if (t == 1 || processSignalType(t))
                EXPECT_NEAR(got.Value, value, 1.0) << i;
            else
                EXPECT_EQ(got.Value, qint32(std::nearbyint(value))) << i;
            EXPECT_NEAR(got.Reading_Time, start + (i + 1) * rate, 1e-9) << i;
            // The decoded reading is the simulated profile within the type's resolution.
            const double tolerance = t == 1 ? 0.2 : t <= 4 ? 0.04 : t <= 8 ? 0.1 : 0.002;
            EXPECT_NEAR(e.shown, sim.readingValue(i), tolerance) << i;

            quint16 bits = 0;
            const double x = e.reading;
            // Both comparisons are strict: a reading right on a setpoint neither arms the alarms
            // nor counts as beyond it.
            if (low < x && x < high)
                armed = true;
            if (x < low) {
                bits |= 1;
                lowRun += armed ? 1 : 0;
                // The run has to exceed the delay, so with a delay of 3 the fourth reading in a
                // row brings the alarm.
                if (lowRun > lowDelay)
                    bits |= 2;
                // Counted only at the moment the run passes the delay, so a long excursion is one
                // event however long it lasts.
                lowEvents += lowRun == lowDelay + 1 ? 1 : 0;
            } else {
                lowRun = 0;
            }
            if (x > high) {
                bits |= 4;
                highRun += armed ? 1 : 0;
                if (highRun > highDelay)
                    bits |= 8;
                highEvents += highRun == highDelay + 1 ? 1 : 0;
            } else {
                highRun = 0;
            }
            EXPECT_EQ(got.Alarm_Bits, bits) << i << " x=" << x;
        }
        EXPECT_EQ(appConfig().Low_Alarm_Events, lowEvents);
        EXPECT_EQ(appConfig().High_Alarm_Events, highEvents);
        // Without a single event the comparisons of the alarm bits would show little, so the
        // profile itself is checked too.
        EXPECT_GT(lowEvents + highEvents, 0) << "the profile should cross a setpoint";
        if (t == 7 || t == 8) {
            // The simulated internal temperature does not change, so maximum and minimum have to
            // be the same.
            EXPECT_FLOAT_EQ(TAG_SETUP.Max_Internal_Temp, TAG_SETUP.Min_Internal_Temp);
            EXPECT_NEAR(TAG_SETUP.Max_Internal_Temp, 21.5, 0.06);
            // Four bytes a sample were downloaded. The internal words have been split off, which
            // leaves two.
            EXPECT_EQ(Raw_Log_Bytes.size(), count * 2);
        }
    }
}

TEST(SerialRead, ChecksumFailureIsRetriedOnceSilently)
{
    SimulatedRead r(3);
    r.logger.sim.preloadMission(50, 300);
    int damaged = 0;
    r.logger.headerFilter = [&](QByteArray& header) {
        // Only the first header is damaged. The second passes as it is, so the repeated download
        // succeeds and the user is asked nothing.
        if (damaged++ > 0)
            return false;
        // The frame is built again around this byte, so the packet is accepted and the fault shows
        // only when the log checksum is compared.
        header[10] = char(quint8(header[10]) + 1);
        return true;
    };
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.commandCount('Z'), 2);
    EXPECT_TRUE(r.prompts.messages().isEmpty());
    EXPECT_EQ(Tag_Readings.size(), 50);
    EXPECT_TRUE(TAG_SETUP.Log_Checksum_OK);
}

TEST(SerialRead, SecondChecksumFailureAsksTheUser)
{
    for (bool goOn : {false, true}) {
        SimulatedRead r(6);
        r.logger.sim.preloadMission(50, 300);
        r.logger.headerFilter = [](QByteArray& header) {
            // An exclusive or with a value other than 0 changes the byte each time, so the
            // repeated download fails as well and the question comes up.
            header[10] = char(quint8(header[10]) ^ 0x5A);
            return true;
        };
        r.prompts.answer(goOn ? PromptResult::Yes : PromptResult::No);
        EXPECT_EQ(r.run(), goOn);
        EXPECT_EQ(r.commandCount('Z'), 2);
        ASSERT_EQ(r.prompts.messages().size(), 1);
        EXPECT_EQ(r.prompts.messages()[0].text,
                  QStringLiteral("Temperature Log checksum has fail, this data may contain errors.\n\nContinue anyway?"));
        // After Yes the readings are kept, but Log_Checksum_OK stays false, so the record still
        // tells that the log is in doubt. After No neither raw bytes nor readings may remain.
        if (goOn) {
            EXPECT_EQ(Tag_Readings.size(), 50);
            EXPECT_FALSE(TAG_SETUP.Log_Checksum_OK);
        } else {
            EXPECT_EQ(r.panels, QStringList{QStringLiteral("Temperature Log Checksum Fail")});
            EXPECT_TRUE(Raw_Log_Bytes.isEmpty());
            EXPECT_TRUE(Tag_Readings.isEmpty());
        }
    }
}

TEST(SerialRead, ShortDownloadIsAnErrorNeverPadded)
{
    // Types without a log checksum would otherwise show the missing readings as -128.
    for (int t : {1, 2, 5}) {
        SCOPED_TRACE(t);
        SimulatedRead r(t);
        r.logger.sim.preloadMission(40, 600);
        r.logger.headerFilter = [t](QByteArray& header) {
            // The header promises one reading more than the logger sends. Type 1 announces bytes,
            // high byte first, so 4 are added with a carry into byte 1. Types 2 and 5 announce
            // readings, so 1 is enough.
            if (t == 1) {
                const int bytes = quint8(header[1]) * 256 + quint8(header[2]) + 4;   // one reading more
                header[1] = char(bytes >> 8);
                header[2] = char(bytes & 0xFF);
            } else {
                header[1] = char(quint8(header[1]) + 1);
            }
            return true;
        };
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.panels, QStringList{QStringLiteral("Error Reading Logger")});
        EXPECT_TRUE(Raw_Log_Bytes.isEmpty());
        EXPECT_TRUE(Tag_Readings.isEmpty());
        // The record is emptied along with the logs, so a failed read leaves no half-filled record
        // behind.
        EXPECT_TRUE(TAG_SETUP.Manufacturer_Serial_No.isEmpty());
    }
}

// The first read of a session on a loaded machine: a packet of the download comes after the
// reply time-out. The read asks for the whole download again and decodes every reading, where
// it once ended with "Download incomplete: 1012 of 1044 bytes".
TEST(SerialRead, ADownloadPacketThatComesLateIsNotLost)
{
    SimulatedRead r(4);
    r.logger.sim.preloadMission(500, 600);
    int downloadFrames = 0;
    r.logger.dataFilter = [&](quint8 command, QByteArray&) {
        // The count runs on through the repeated download, so frame 20 comes up only once and the
        // second attempt is not delayed.
        if (command == 'Z' && ++downloadFrames == 20) {
            r.logger.sim.faults().lateFrame = 1;
            r.logger.sim.faults().lateByMs = 900;
        }
        // The filter only uses the frame as the moment to set the fault. The data itself stays as
        // it is.
        return false;
    };
    ASSERT_TRUE(r.run()) << r.panels.join('|').toStdString();
    EXPECT_EQ(r.link.stats().repliesAskedAgain, 1);
    EXPECT_EQ(Tag_Readings.size(), 500);
    EXPECT_TRUE(r.panels.isEmpty());
    EXPECT_TRUE(r.prompts.messages().isEmpty());
}

TEST(SerialRead, TooManyReadingsEndTheTransferAtTheHeader)
{
    SimulatedRead r(9);
    r.logger.sim.preloadMission(20000, 60);
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.panels, QStringList{QStringLiteral("Error Reading Logger")});
    // Only the header packet was taken.
    EXPECT_LT(r.link.stats().bytesReceived, 2000);
}

// A serial download's header counts its readings in 16 bits: the largest count any serial
// logger can announce still opens once saved, so no read of one keeps what the open refuses.
TEST(SerialRead, TheLargestHeaderCountIsOneTheOpenTakes)
{
    for (const LoggerTypeInfo& t : allLoggerTypes()) {
        if (!t.isSerial())
            continue;
        SCOPED_TRACE(t.code);
        // With each byte at 0xFF the count is at its largest, whichever of the bytes a type keeps
        // it in.
        const DownloadHeader h = parseDownloadHeader(t.code, QByteArray(12, char(0xFF)), false);
        ASSERT_TRUE(h.valid);
        EXPECT_GT(h.readings, 0);
        EXPECT_TRUE(storableReadingCount(t.code, h.readings));
    }
}

// A logger that keeps sending past the size its header announced is cut off at the first
// packet too many, not buffered until the user cancels.
TEST(SerialRead, DownloadPastItsHeaderEndsAtOnce)
{
    for (int t : {1, 2, 5}) {
        SCOPED_TRACE(t);
        SimulatedRead r(t);
        r.logger.sim.preloadMission(40, 600);
        int frames = 0;
        r.logger.dataFilter = [&](quint8 command, QByteArray&) {
            if (command == 'Z' || command == '5') {
                r.logger.sim.faults().endlessData = true;   // the download alone never ends
                ++frames;
                r.clock.advance(50);   // the line time of a frame, so limits on time can end it too
            }
            return false;
        };
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.panels, QStringList{QStringLiteral("Error Reading Logger")});
        EXPECT_TRUE(Raw_Log_Bytes.isEmpty());
        // The header, 40 readings of at most 4 bytes and the reader log (at most 64 entries of
        // 32 bytes) in frames of 32 bytes, and the one frame too many.
        const int announced = 1 + (40 * 4 + int(r.logger.sim.state().readerLog.size()) * 32 + 31) / 32;
        // The + 31 above rounds up to whole frames. With one entry in the reader log: 160 + 32 =
        // 192 bytes are 6 frames, 7 with the header, so an eighth frame is the last that may come.
        EXPECT_LE(frames, announced + 1);
    }
}

TEST(SerialRead, CorruptedCalibrationBlock)
{
    struct Case {
        PromptResult answer;
        bool decoded;
    };
    for (const Case& c : {Case{PromptResult::No, false}, Case{PromptResult::Yes, true}}) {
        SimulatedRead r(4);
        r.logger.sim.preloadMission(30, 300);
        r.logger.sim.state().corruptCalibrationCheck = true;
        r.prompts.answer(c.answer);
        EXPECT_EQ(r.run(), c.decoded);
        ASSERT_EQ(r.prompts.messages().size(), 1);
        EXPECT_EQ(r.prompts.messages()[0].text, QStringLiteral("Logger calibration value corrupted.\n\n"
                                                               "Continue downloading Logger with default calibration data?"));
        EXPECT_FALSE(appConfig().Calibration_Valid);
        // The download cannot be saved.
        EXPECT_TRUE(appConfig().Data_From_File);
        if (c.decoded) {
            // To go on means to decode with default calibration data, which here is a constant of
            // 0 and no calibration date.
            EXPECT_EQ(TAG_SETUP.Calibration_Constant_1, 0.0f);
            EXPECT_EQ(TAG_SETUP.Date_Of_Calibration, 0.0);
            EXPECT_EQ(Tag_Readings.size(), 30);
        } else {
            // After No the read ends before the download command is sent.
            EXPECT_EQ(r.commandCount('Z'), 0);
            EXPECT_EQ(r.panels, QStringList{QStringLiteral("Logger calibration value corrupted.")});
        }
    }
}

TEST(SerialRead, WrongIdentityClearsThePreviousLogger)
{
    SimulatedRead r(3);
    // Fills the record as if another logger had been read before. None of it may survive, or it
    // would be taken for data of the logger now on the reader.
    TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("PREVIOUS-1");
    TAG_SETUP.Date_Of_Manufacture = 45000;
    TAG_SETUP.Start_DateTime = 46000;
    r.logger.sim.state().identity = QStringLiteral("Kestraven-QM999-v9--");
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.panels, QStringList{QStringLiteral("No comms from logger.")});
    EXPECT_TRUE(TAG_SETUP.Manufacturer_Serial_No.isEmpty());
    EXPECT_EQ(TAG_SETUP.Date_Of_Manufacture, 0.0);
    EXPECT_EQ(TAG_SETUP.Start_DateTime, 0.0);
    EXPECT_EQ(r.commandCount('Z'), 0);
}

TEST(SerialRead, FailedFactoryBlockEndsTheRead)
{
    for (int t : {1, 5}) {
        SCOPED_TRACE(t);
        SimulatedRead r(t);
        TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("PREVIOUS-1");
        r.logger.sim.preloadMission(30, 300);
        // Every answer to the factory command comes one byte short.
        r.logger.dataFilter = [](quint8 command, QByteArray& data) {
            // Which of the two codes is the factory command depends on the type, so both are
            // caught.
            if (command != '\\' && command != '7')
                return false;
            // The shorter data goes out in a valid frame, so it is the size of the block that is
            // wrong and not the packet, and asking again brings the same result.
            data.chop(1);
            return true;
        };
        EXPECT_FALSE(r.run());
        ASSERT_EQ(r.panels.size(), 1);
        EXPECT_FALSE(r.panels[0].isEmpty());
        EXPECT_TRUE(TAG_SETUP.Manufacturer_Serial_No.isEmpty());
        // Neither this command nor the download, which come after the factory block, may be sent
        // once that block has failed.
        EXPECT_EQ(r.commandCount(t == 1 ? '6' : 'V'), 0);
        EXPECT_EQ(r.commandCount(t == 1 ? '5' : 'Z'), 0);
    }
}

TEST(SerialRead, CancelDuringTheDownload)
{
    SimulatedRead r(10);
    r.logger.sim.preloadMission(2000, 60, 60);
    // Cancels from inside the progress call, much as a click on the button would arrive while the
    // download runs. Waiting for 20 lets the transfer get under way, and currentRead() is tested
    // because it may be null when no read is running.
    r.view.onProgress = [&](double v) {
        if (v > 20 && currentRead())
            currentRead()->cancel();
    };
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.tagInfoReasons, QStringList{QStringLiteral("Download aborted by user.")});
    EXPECT_TRUE(Tag_Readings.isEmpty());
    EXPECT_FALSE(r.view.visible);
}

// Both ends have a reason text of their own and go to the information dialog. The message panel
// stays empty, since the logger answered as it should.
TEST(SerialRead, NoReadingsAndOneReadingGoToTheInformationDialog)
{
    struct Case {
        int readings;
        QString reason;
    };
    for (const Case& c : {Case{0, "Logger Contains No Readings"}, Case{1, "Logger Contains Too Few Readings."}}) {
        SimulatedRead r(6);
        r.logger.sim.preloadMission(c.readings, 300);
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.tagInfoReasons, QStringList{c.reason});
        EXPECT_TRUE(r.panels.isEmpty());
        // The record stays for the information dialog to show.
        EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, QStringLiteral("QS-104711"));
    }
}

TEST(SerialRead, StoppedLoggerIsNotLogging)
{
    SimulatedRead r(4);
    // The logger refuses the download as out of sequence.
    r.logger.dataFilter = [&r](quint8 command, QByteArray&) {
        // Set while the answer to 'f' goes by, so that the commands of the setup before it are
        // answered as usual.
        if (command == 'f')
            r.logger.sim.faults().errorData = QByteArray(1, char(4));
        return false;
    };
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.tagInfoReasons, QStringList{QStringLiteral("Logger not logging.")});
}

TEST(SerialRead, LowClockCounterWarnsAndGoesOn)
{
    SimulatedRead r(5);
    r.logger.sim.preloadMission(20, 300);
    // Low enough to bring up the warning. The box only informs: no answer is scripted, and the
    // read goes on to decode all 20 readings.
    r.logger.sim.state().clockCounter = 179;
    EXPECT_TRUE(r.run());
    ASSERT_EQ(r.prompts.messages().size(), 1);
    EXPECT_EQ(r.prompts.messages()[0].title, QStringLiteral("Logger Error"));
    EXPECT_TRUE(r.prompts.messages()[0].text.endsWith(QStringLiteral("Error Code: RTC-LOW")));
    EXPECT_EQ(Tag_Readings.size(), 20);
}

TEST(SerialRead, FirstUseDateByFirmware)
{
    struct Case {
        QString firmware;
        bool asked;
    };
    // The date is asked for when the version starts with KF1014, in either letter case, and the
    // number after the dash is at least 3. KF1015-3 shows that the number alone is not enough.
    for (const Case& c : {Case{"KF1014-2", false}, Case{"kf1014-3", true}, Case{"KF1014-9", true}, Case{"KF1015-3", false}}) {
        SimulatedRead r(5);
        r.logger.sim.preloadMission(10, 300);
        r.logger.sim.state().softwareVersion = c.firmware;
        bool mk3 = false;
        // The setup alone is enough here, because command 'x', which asks for the date, belongs to
        // it.
        Read_Logger_Setup(mk3);
        EXPECT_TRUE(r.link.transaction().Error_Text.isEmpty());
        EXPECT_EQ(r.commandCount('x'), c.asked ? 1 : 0) << c.firmware.toStdString();
        EXPECT_EQ(TAG_SETUP.Date_Of_First_Use != 0.0, c.asked) << c.firmware.toStdString();
    }
}

TEST(SerialRead, SavedDownloadDecodesAgainFromItsFile)
{
    test::TempDataRoot root;
    QTemporaryDir folder;
    for (int t : {2, 3, 9}) {
        SCOPED_TRACE(t);
        SimulatedRead r(t);
        r.logger.sim.preloadMission(120, 300, delayedStartType(t) ? kDelay : 0);
        // A serial number for each type gives each log its own file, which the name pattern below
        // finds by that number.
        r.logger.sim.state().serialNumber = QStringLiteral("E2E-%1").arg(t);
        ASSERT_TRUE(r.run());
        // A copy, because the globals are cleared before the file is opened. Otherwise the
        // download would be compared with itself.
        const QVector<Tag_Reading> downloaded = Tag_Readings;
        const TagSetup record = TAG_SETUP;
        ASSERT_TRUE(Store_Logger_Download(folder.path())) << r.prompts.messageTexts().join('|').toStdString();

        const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*%1*").arg(record.Manufacturer_Serial_No)});
        ASSERT_EQ(files.size(), 1);
        TAG_SETUP = TagSetup{};
        Raw_Log_Bytes.clear();
        Tag_Readings.clear();
        ASSERT_TRUE(Open_Logger_File(QDir(folder.path()).filePath(files[0]), 1));
        EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, record.Manufacturer_Serial_No);
        // A stored log is decoded without a read dialog, so the fake view is taken away first.
        setReadDialog(nullptr);
        ASSERT_TRUE(Decode_Current_Log());
        ASSERT_EQ(Tag_Readings.size(), downloaded.size());
        for (qsizetype i = 0; i < downloaded.size(); ++i) {
            EXPECT_EQ(Tag_Readings[i].Value, downloaded[i].Value) << i;
            EXPECT_EQ(Tag_Readings[i].Alarm_Bits, downloaded[i].Alarm_Bits) << i;
            // Times may differ by up to a second after the way through the file. Values and alarm
            // bits must be the same.
            EXPECT_NEAR(Tag_Readings[i].Reading_Time, downloaded[i].Reading_Time, 1.0 / 86400) << i;
        }
    }
}

TEST(ReadTagDialog, RunsTheWholeReadWithProgressAndCaption)
{
    SimulatedRead r(3);
    // The dialog registers itself as the read dialog, so the fake view set by SimulatedRead has to
    // go first.
    setReadDialog(nullptr);
    r.logger.sim.preloadMission(200, 300, kDelay);
    QStringList captions;
    double highest = 0;
    bool cancelSeen = false;
    ReadTagHooks hooks;
    int powerOn = 0, powerOff = 0;
    hooks.readerPower = [&](bool on) { (on ? powerOn : powerOff)++; };
    {
        // Stands in a block of its own because the dialog takes its registration back when it is
        // destroyed, which is checked right after the block.
        ReadTagDialog dialog(nullptr, hooks);
        EXPECT_EQ(readDialog(), &dialog);
        // The dialog is gone by the time the checks run, so its state is noted at each change of
        // the caption.
        QObject::connect(&dialog, &QWidget::windowTitleChanged, [&](const QString& t) {
            captions.append(t);
            highest = std::max(highest, dialog.progressValue());
            cancelSeen = cancelSeen || dialog.cancelEnabled();
        });
        // The whole read is over when this call returns, so the dialog can be destroyed right
        // after it.
        dialog.load();
        if (qEnvironmentVariableIsSet("KALVIX_SCREENSHOTS"))
            dialog.grab().save(QStringLiteral("/tmp/frmRead_Tag.png"));
    }
    EXPECT_EQ(readDialog(), nullptr);
    EXPECT_EQ(Tag_Readings.size(), 200);
    EXPECT_TRUE(captions.contains(QStringLiteral("Initialising Reader.......Please Wait.")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Downloading Logger Configuration......Please Wait.")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Downloading 200 readings.........100%")))
        << captions.join('|').toStdString();
    EXPECT_EQ(captions.last(), QStringLiteral("Analysing  Data.......Please Wait"));
    EXPECT_TRUE(cancelSeen);
    EXPECT_GE(powerOn, 1);
    EXPECT_GE(powerOff, 1);
}

TEST(ReadTagDialog, ReadErrorsAreReportedOnceWithoutNoComms)
{
    SimulatedRead r(3);
    setReadDialog(nullptr);
    r.logger.sim.state().identity = QStringLiteral("nobody");
    ReadTagDialog::runRead(nullptr);
    EXPECT_EQ(r.panels, QStringList{QStringLiteral("No comms from logger.")});
    // "No comms from logger." was shown by the panel; the dialog adds no box of its own.
    EXPECT_FALSE(r.prompts.messageTexts().contains(QStringLiteral("No comms from logger.")));
}

// The whole road on a real serial port: the read dialog reads a simulated logger behind a
// pseudo-terminal, the download is saved to the logger's file, and the file opened again
// decodes to the same readings.
TEST(ReadTagDialog, ReadsThroughAPseudoTerminalAndTheFileDecodesAgain)
{
    test::TempDataRoot root;
    QTemporaryDir folder;
    test::ScriptedPrompts prompts;
    test::PtyLoggerServer server(3);
    // The mission is loaded before the server starts, so no request can reach a half-prepared
    // simulator.
    server.withSimulator([](LoggerSimulator& sim) {
        sim.preloadMission(150, 300, kDelay);
        sim.state().serialNumber = QStringLiteral("PTY-3");
    });
    // A machine without pseudo-terminals skips the test instead of failing it.
    if (!server.start())
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    QtSerialBytePort port(server.devicePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    TagLink link(&port);
    link.setLogSink({});
    setTagLink(&link);
    setReadDialog(nullptr);
    readEnvironment() = ReadEnvironment{};
    QStringList panels;
    readEnvironment().showMessagePanel = [&](const QString& text, int) { panels.append(text); };
    TAG_SETUP = TagSetup{};
    Tag_Readings.clear();
    appConfig().Reader_Family = 5;
    appConfig().Company_Name = QStringLiteral("Pty Test Ltd");
    appConfig().Ask_Log_Descriptor = false;
    appConfig().Show_Table = false;

    ReadTagDialog::runRead(nullptr);
    // Link, environment, port and server are taken down before the next ASSERT. A failed ASSERT
    // leaves the function at once, and the global link would then point to an object that no
    // longer exists.
    setTagLink(nullptr);
    readEnvironment() = ReadEnvironment{};
    port.close();
    server.stop();

    ASSERT_EQ(Tag_Readings.size(), 150) << panels.join('|').toStdString() << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, QStringLiteral("PTY-3"));
    EXPECT_TRUE(TAG_SETUP.Log_Checksum_OK);
    const QVector<Tag_Reading> downloaded = Tag_Readings;
    ASSERT_TRUE(Store_Logger_Download(folder.path()));
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*PTY-3*")});
    ASSERT_EQ(files.size(), 1);
    // The record and the readings are emptied so that the readings compared below come from a new
    // decode.
    TAG_SETUP = TagSetup{};
    Tag_Readings.clear();
    ASSERT_TRUE(Open_Logger_File(QDir(folder.path()).filePath(files[0]), 1));
    ASSERT_TRUE(Decode_Current_Log());
    ASSERT_EQ(Tag_Readings.size(), downloaded.size());
    for (qsizetype i = 0; i < downloaded.size(); ++i) {
        EXPECT_EQ(Tag_Readings[i].Value, downloaded[i].Value) << i;
        EXPECT_EQ(Tag_Readings[i].Alarm_Bits, downloaded[i].Alarm_Bits) << i;
    }
}
