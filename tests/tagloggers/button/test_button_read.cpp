/*
 * Exercises the download of a button logger end to end: adapter set-up, device check, reading into
 * the global collection, and the texts shown for progress and outcome. Most tests drive the read
 * functions with a simulated button, while the owserver tests run the real OwfsLogger against a
 * fake server. The last two tests call the caption and outcome functions directly with tables of
 * inputs. Config, seams, Logger_Collection and Trace_Data are shared by the whole process, so the
 * fixture resets the first three before a test. Language files have to be installed before a text
 * is looked up.
 */
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/owserver_sim/fake_owserver.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/model/logger_collection.h"
#include "platform/onewire/owfs_logger.h"
#include "shell/download_refusals.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "tagloggers/button/button_read.h"
#include "tagloggers/button/button_seams.h"

#include <QDir>
#include <QByteArrayList>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace kalvix::button {
namespace {

using test::ButtonSimulator;

// Holds the simulated button and the recorders that the tests inspect. The status panel and error
// log seams are replaced by lambdas that append to panels and errors, so a test can check what the
// read code reported as well as what it returned.
class ButtonReadTest : public ::testing::Test {
protected:
    // Leaves a configured adapter, an empty collection and a type 12 button with a running mission
    // of 30 samples, so a test only has to change the one thing it is about.
    void SetUp() override
    {
        Install_Language_Files();
        appConfig() = App_Config{};
        appConfig().OneWire_Adapter = 6;
        appConfig().OneWire_Port = 1;
        // Starts from default seams so that a hook set by an earlier test cannot leak into this
        // one; only the two hooks below are then replaced.
        buttonSeams() = ButtonSeams{};
        buttonSeams().statusPanel = [this](const QString& text, const QString& picture) {
            panels.append(text + QLatin1Char('|') + picture);
        };
        buttonSeams().logError = [this](const QString& id, const QString& error, double) {
            errors.append(id + QLatin1Char('/') + error);
        };
        Logger_Collection().clear();
        sim.startMissionAt(46000.25, sim.missionSettings());
        sim.takeSamples(30);
    }
    void TearDown() override
    {
        // The lambdas installed in SetUp capture this, and the fixture is destroyed after the
        // test, so the global seams must drop them here or a later call would write into a dead
        // object.
        buttonSeams() = ButtonSeams{};
        Logger_Collection().clear();
    }
    QString lang(const char* s, const char* k) { return Language_Text(QLatin1String(s), QLatin1String(k)); }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    ButtonSimulator sim{12};
    QStringList panels, errors;
};

// Runs the adapter search once for each status code and checks the returned message, the panel's
// picture and that the configured adapter and port reached the driver. Only status 1 gives an
// empty message and the open-port picture.
TEST_F(ButtonReadTest, EveryAdapterStatusHasItsMessage)
{
    struct Case { int status; QString message; };
    const Case cases[] = {
        {1, QString()},
        {0, QStringLiteral("Interface Setup Failed")},
        {2, QStringLiteral("Network Connection Shorted")},
        {3, QStringLiteral("Interface not connected")},
        {4, QStringLiteral("Setup Not Supported")},
        {-1, QStringLiteral("Unsupported logger type connected")},
        {-200, QStringLiteral("Invalid Session")},
        {-201, QStringLiteral("Hardware driver not found")},
        // A code the adapter should never give is a failure, with the code to go by.
        {7, QStringLiteral("Interface Setup Failed (7)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Emptied for each case so that last() can only see a panel entry made by this search, not
        // one left by the case before.
        panels.clear();
        sim.state().setUpStatus = c.status;
        EXPECT_EQ(searchOneWireAdapter(sim), c.message);
        EXPECT_EQ(panels.last(), QStringLiteral("DS9490R - USB|") + (c.status == 1 ? "Port_Open" : "Port_Closed"));
        EXPECT_EQ(sim.state().adapterType, 6);
        EXPECT_EQ(sim.state().adapterPort, 1);
    }
}

// Port 99 counts as not set: the search returns its message without calling the adapter's set-up
// at all, which the call counter proves.
TEST_F(ButtonReadTest, PortNotSetTouchesNothing)
{
    appConfig().OneWire_Port = 99;
    EXPECT_EQ(searchOneWireAdapter(sim), QStringLiteral("Communication port not set."));
    EXPECT_EQ(sim.state().setUpCalls, 0);
    // The device check still sets the adapter up, on port 0.
    EXPECT_EQ(checkOneWireDevice(sim), QString());
    EXPECT_EQ(sim.state().adapterPort, 0);
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, sim.state().serial);
}

// Each type gets its own simulator with 40 samples. The collection is not cleared between types,
// yet its count must stay 1, so a new download replaces the previous one instead of being added
// beside it.
TEST_F(ButtonReadTest, ReadsEveryButtonTypeIntoItemOne)
{
    for (int type : {11, 12, 13, 19, 22, 23}) {
        SCOPED_TRACE(type);
        ButtonSimulator button(type);
        onewire::MissionSettings s = button.missionSettings();
        button.startMissionAt(46000.25, s);
        button.takeSamples(40);
        EXPECT_EQ(readButtonLogger(button, true), QString());
        ASSERT_EQ(Logger_Collection().count(), 1);
        // The collection is indexed from 1, while Trace_Data below is indexed from 0; both refer
        // to the same single download.
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        EXPECT_EQ(ds.logger_type, type);
        EXPECT_EQ(Logger_Collection().keyAt(1), button.state().serial);
        EXPECT_EQ(Trace_Data().at(0).XData.size(), 40);
    }
}

TEST_F(ButtonReadTest, ButtonsTheProgramDoesNotServe)
{
    sim.state().familyOverride = 5;
    EXPECT_EQ(readButtonLogger(sim, true), QStringLiteral("Unsupported logger type connected\r\n\r\n")
                                               + lang("QM20_SERIES_COMMUNICATIONS", "SERIAL") + sim.state().serial);
    // Takes the family override away again, so that the maker check is what refuses the button
    // this time and not its family.
    sim.state().familyOverride = -1;
    sim.state().makers = false;
    EXPECT_EQ(readButtonLogger(sim, true), lang("QM20_SERIES_COMMUNICATIONS", "NOT_KESTRAVEN") + "\r\n\r\n"
                                               + lang("QM20_SERIES_COMMUNICATIONS", "SERIAL") + sim.state().serial);
    EXPECT_TRUE(Logger_Collection().isEmpty());

    // No button: the adapter says so, unless the control left a fresh error behind.
    sim.state().buttonPresent = false;
    EXPECT_EQ(readButtonLogger(sim, true), lang("READ_BUTTON", "ADAPTER_FOUND_BUT_NO_DEVICE"));
}

// The serial number names the download and its data file: what an adapter gives that is no
// ROM id (nothing, cut short, 11,000 characters, not hexadecimal, a path) is refused before
// anything is read or named by it.
TEST_F(ButtonReadTest, ASerialNumberThatIsNoRomIdIsRefused)
{
    const QString refused = lang("QM20_SERIES_ERROR", "NO_SERIAL");
    // The last two values are 16 characters long, the length of a ROM id in hexadecimal, so a
    // length check alone would let them through; their characters have to be checked too. The
    // second is two digits short.
    for (const QString& serial : {QString(), QStringLiteral("7A000000123456"), QString(11000, QLatin1Char('A')),
                                  QStringLiteral("7A00000012345G41"), QStringLiteral("../../../etc/pwd")}) {
        // Cut to 20 characters so that the 11,000-character case does not flood a failure report.
        SCOPED_TRACE(serial.left(20).toStdString());
        sim.state().serial = serial;
        EXPECT_EQ(readButtonLogger(sim, true), refused);
        EXPECT_TRUE(Logger_Collection().isEmpty());
        // The refusal has to come before the log is fetched, not after a download that is then
        // thrown away.
        EXPECT_EQ(sim.logReads(), 0);
    }
}

TEST_F(ButtonReadTest, FreshErrorFileEntriesAreReportedAndRecorded)
{
    // Opening a file for writing creates the file but not its folder, so the folder must exist
    // first.
    QDir().mkpath(QFileInfo(oneWireErrorFilePath()).absolutePath());
    // Writes one entry stamped with the given time. WriteOnly truncates, so each call leaves
    // exactly one entry, and the file is flushed and closed when f goes out of scope, before the
    // reader opens it.
    auto writeEntry = [](const QDateTime& when) {
        QFile f(oneWireErrorFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((when.toString(Qt::ISODate) + "*Read ID=7A0000001234 ,Error=CRC on page 3\r\n").toUtf8());
    };
    // Times are taken relative to the fake clock. An entry 5 seconds old counts as fresh: it is
    // returned as text, logged under its serial number with the space before the comma trimmed,
    // and the file stays.
    writeEntry(clock.now().addSecs(-5));
    EXPECT_EQ(Read_OneWire_Error_File(),
              lang("QM20_SERIES_ERROR", "Error") + "=CRC on page 3\n" + lang("QM20_SERIES_ERROR", "SERIAL")
                  + " 7A0000001234.");
    EXPECT_EQ(errors, QStringList{QStringLiteral("7A0000001234/CRC on page 3")});
    EXPECT_TRUE(QFile::exists(oneWireErrorFilePath()));

    // At 30 seconds the entry is stale: nothing is reported and the file is removed, so an old
    // error cannot be blamed on a later read.
    writeEntry(clock.now().addSecs(-30));
    EXPECT_EQ(Read_OneWire_Error_File(), QString());
    EXPECT_FALSE(QFile::exists(oneWireErrorFilePath()));
}

// A failed calibration check puts the choice to the user: Cancel ends the read with an error, Ok
// lets the download through.
TEST_F(ButtonReadTest, BadCalibrationAsksBeforeGraphing)
{
    sim.state().calibrationCorrupt = true;
    prompts.answer(PromptResult::Cancel);
    EXPECT_EQ(readButtonLogger(sim, true), QStringLiteral("Operation aborted due to Calibration CRC16 failure"));
    prompts.answer(PromptResult::Ok);
    EXPECT_EQ(readButtonLogger(sim, true), QString());
    EXPECT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(prompts.messages().size(), 2);
    sim.state().calibrationCorrupt = false;
    EXPECT_EQ(readButtonLogger(sim, true), QString());
    // The message count runs on over all three reads, so staying at 2 shows that a good
    // calibration asks nothing.
    EXPECT_EQ(prompts.messages().size(), 2);
}

} // namespace
} // namespace kalvix::button

namespace kalvix::button {
namespace {

// A log of that many values as owserver gives it.
QByteArray owserverLog(int values)
{
    // Values climb in steps of 0.5 from 18 to 21.5 and start again every eight: 18, 18.5, 19 and
    // so on, with the ninth back at 18. Joining puts commas only between values, so the number of
    // fields equals the count asked for.
    QByteArrayList v;
    for (int i = 0; i < values; ++i)
        v << QByteArray::number(18 + (i % 8) * 0.5);
    return v.join(',');
}

// A DS1921 read through owserver (the real backend), answering as a hostile or broken device
// may: each answer is a failed read that says why and keeps nothing, or a sound download.
TEST_F(ButtonReadTest, OwserverAnswersThatCannotBeSavedAreRefusedAtTheRead)
{
    const QString notAsCounted = QStringLiteral("Error obtaining logged data\r\n\r\n");
    const QString delay = Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("START_DELAY_OUT_OF_RANGE"));
    struct Case {
        const char* name;
        std::function<void(test::FakeOwserver&)> answer;
        QString error;      // the start of the message; empty for a download kept
        int readings;
    };
    // The server's default mission has 70 samples; each case overrides only the properties it
    // needs. Expected errors are matched as prefixes.
    const Case cases[] = {
        {"the mission as counted", [](test::FakeOwserver&) {}, {}, 70},
        // The count is read once: what the sample counter says later does not enter.
        {"a count that changes after the mission state",
         [](test::FakeOwserver& s) {
             // Successive reads of the counter give 40 and then 0. The download must keep 40
             // readings, which works only if the first answer is used throughout.
             s.setPropertyReads(QStringLiteral("mission/samples"), {"          40", "           0"});
             s.setProperty(QStringLiteral("log/temperature.ALL"), owserverLog(40));
         },
         {}, 40},
        {"a log without the counted readings",
         [](test::FakeOwserver& s) {
             // The counter promises 40 readings but the log is empty, so the message carries both
             // numbers, 40 and 0.
             s.setProperty(QStringLiteral("mission/samples"), "40");
             s.setProperty(QStringLiteral("log/temperature.ALL"), {});
         },
         notAsCounted + readingsNotAsCountedText(40, 0), 0},
        {"3000 values in a memory of 2048",
         [](test::FakeOwserver& s) {
             // Log and counter agree on 3000 here, so the mismatch check has nothing to object to
             // and only the memory limit can refuse the read.
             s.setProperty(QStringLiteral("mission/samples"), "3000");
             s.setProperty(QStringLiteral("log/temperature.ALL"), owserverLog(3000));
         },
         readingsBeyondMemoryText(11, 3000, 2048), 0},
        {"a roll-over correction beyond 32-bit seconds",
         [](test::FakeOwserver& s) {
             // With roll-over on, a count far above the 2048 values kept is legitimate, so the
             // refusal has to come from the time arithmetic. 2147483647 samples at a frequency of
             // 255 give a product of about 5.5e11, far above the 32-bit limit of about 2.1e9.
             s.setProperty(QStringLiteral("mission/samples"), "2147483647");
             s.setProperty(QStringLiteral("mission/rollover"), "1");
             s.setProperty(QStringLiteral("mission/delay"), "16777215");
             s.setProperty(QStringLiteral("mission/frequency"), "255");
             s.setProperty(QStringLiteral("log/temperature.ALL"), owserverLog(2048));
         },
         delay.section(QStringLiteral("%1"), 0, 0), 0},
        {"an address with a wrong CRC",
         [](test::FakeOwserver& s) { s.setProperty(QStringLiteral("address"), "214AEC29CDBAAB58"); },
         lang("QM20_SERIES_ERROR", "NO_SERIAL"), 0},
        {"another device's address",
         [](test::FakeOwserver& s) { s.setProperty(QStringLiteral("address"), "1067C6697351FF8D"); },
         lang("QM20_SERIES_ERROR", "NO_SERIAL"), 0},
        {"an address of 11,000 characters",
         [](test::FakeOwserver& s) { s.setProperty(QStringLiteral("address"), QByteArray(11000, '7')); },
         lang("QM20_SERIES_ERROR", "NO_SERIAL"), 0},
        // A clock the data file cannot hold: its first reading is named.
        {"a mission started in 2071",
         [](test::FakeOwserver& s) { s.setProperty(QStringLiteral("mission/udate"), "3187296000"); },
         timeBeyondFileText(oledate::fromDateTime(QDateTime::fromSecsSinceEpoch(3187296000)), firstStorableSampleTime(),
                            lastStorableSampleTime()),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps overridden properties and read counts from carrying
        // over. The answers are set before the logger is created, so its first request already
        // sees them.
        test::FakeOwserver server;
        c.answer(server);
        onewire::OwfsLogger owfs(server.address(), std::chrono::milliseconds(2000));
        const QString error = readButtonLogger(owfs, true);
        // An empty expected error marks a case whose download is kept.
        if (c.error.isEmpty()) {
            ASSERT_EQ(error, QString());
            ASSERT_EQ(Logger_Collection().count(), 1);
            const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
            EXPECT_EQ(ds.Serial_No, QStringLiteral("214AEC29CDBAAB59"));
            EXPECT_EQ(ds.Log_Params->Readings, c.readings);
            EXPECT_EQ(Trace_Data().at(0).XData.size(), c.readings);
            EXPECT_EQ(server.reads(QStringLiteral("mission/samples")), 1);
        } else {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            // The collection is not cleared between cases, and the second case leaves a download
            // in it. The third can pass only if a failed read also drops the earlier download.
            EXPECT_TRUE(Logger_Collection().isEmpty());
        }
    }
}

// owserver names the button in the form it was asked for or started with: in every one the
// button is read, named by its own ROM id.
TEST_F(ButtonReadTest, OwserverListingTheButtonInAnyNameFormReadsItWithItsSerialNumber)
{
    using Form = test::FakeOwserver::NameForm;
    // Two of these forms leave out the CRC, so the full 16-digit serial number cannot simply be
    // copied from the listed name.
    for (const Form form : {Form::FamilyDotIdDotCrc, Form::FamilyIdCrc, Form::FamilyDotId, Form::FamilyId,
                            Form::FamilyIdDotCrc, Form::FamilyDotIdCrc}) {
        test::FakeOwserver server;
        server.setNameForm(form);
        SCOPED_TRACE(server.listedName().toStdString());
        onewire::OwfsLogger owfs(server.address(), std::chrono::milliseconds(2000));
        ASSERT_EQ(readButtonLogger(owfs, true), QString()) << owfs.lastError().toStdString();
        // The device stays selected under the name the server listed, whatever its form, while the
        // download below is keyed by the ROM id.
        EXPECT_EQ(owfs.selectedDevice(), server.listedName());
        ASSERT_EQ(Logger_Collection().count(), 1);
        EXPECT_EQ(Logger_Collection().keyAt(1), QStringLiteral("214AEC29CDBAAB59"));
        EXPECT_EQ(std::get<iButton_Class>(Logger_Collection().item(1)).Serial_No, QStringLiteral("214AEC29CDBAAB59"));
        EXPECT_EQ(Trace_Data().at(0).XData.size(), 70);
        EXPECT_EQ(Trace_Data().at(0).Trace_Serial_No, QStringLiteral("214AEC29CDBAAB59"));
    }
}

// A caption already starting with the reading text keeps it and has its percentage replaced, not
// appended again; another caption gives way to the temperature or humidity text. The share is
// taken between min and max, so 50 of 200 is 25%. Equal limits give 0% instead of a division by
// zero, and 210 of 200 stops at 100%. Halves go to even: 1 of 200 is 0.5 and shows 0%, 3 of 200 is
// 1.5 and shows 2%.
TEST(ButtonProgress, CaptionCarriesThePercentage)
{
    test::TempDataRoot root;
    Install_Language_Files();
    const QString temp = Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("DOWNLOAD_TEMP_READINGS"));
    const QString rh = Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("DOWNLOAD_RH_READINGS"));
    struct Case { QString current; bool humidity; int max, min, value; QString want; };
    const Case cases[] = {
        {QStringLiteral("Reading logger..."), false, 200, 0, 50, QStringLiteral("Reading logger......25%")},
        {QStringLiteral("Reading logger......25%"), false, 200, 0, 100, QStringLiteral("Reading logger......50%")},
        {QStringLiteral("Busy"), false, 100, 100, 7, temp + QStringLiteral(" 0%")},
        {QStringLiteral("Busy"), true, 200, 0, 210, rh + QStringLiteral(" 100%")},
        // Halves go to the even percentage.
        {QStringLiteral("Busy"), false, 200, 0, 1, temp + QStringLiteral(" 0%")},
        {QStringLiteral("Busy"), false, 200, 0, 3, temp + QStringLiteral(" 2%")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadProgressCaption(c.current, c.humidity, c.max, c.min, c.value), c.want) << c.value;
}

} // namespace
} // namespace kalvix::button

namespace kalvix::button {
namespace {

// Checks which text follows a read. Two readings are enough for a graph, one is too few, and with
// none the text depends on type, remaining delay and whether logging is disabled.
TEST(ButtonReadOutcome, BoxesByReadingsTypeAndState)
{
    test::TempDataRoot root;
    Install_Language_Files();
    auto lang = [](const char* k) { return Language_Text(QStringLiteral("READ_BUTTON"), QLatin1String(k)); };
    const QString disabled = lang("LOGGER_DISABLE");
    const QString issue = QStringLiteral("\r\n\r\n") + lang("USE_ISSUE");
    struct Case { int type, readings, delay; bool loggingDisabled; QString text; };
    // Disabled logging wins over a remaining delay, and type 13 gets that text without the issue
    // hint. Delays are in minutes and shown in the largest fitting unit: 90 is 1.5 Hours, 2160 is
    // 36 hours or 1.5 Days, and 25200 is 17.5 days, or 2.5 weeks, shown as 2 Weeks. Type 11 gives
    // no remaining time even with 30 minutes left.
    const Case cases[] = {
        {12, 2, 0, false, QString()},   // the graph
        {12, 1, 0, false, lang("TOO_FEW_READINGS")},
        {11, 0, 0, true, disabled + issue},
        {11, 0, 30, false, lang("WAITING_FOR_FIRST")},
        {13, 0, 30, true, disabled},
        {19, 0, 30, true, disabled + issue},
        {12, 0, 90, false, QStringLiteral("Waiting for delay period to elaspe.\r\n\r\n1.5 Hours remaining.")},
        {22, 0, 0, false, lang("WAITING_FOR_FIRST") + QStringLiteral(" remaining.")},
        {23, 0, 45, false, QStringLiteral("Waiting for delay period to elaspe.\r\n\r\n45 Mins remaining.")},
        {19, 0, 2160, false, QStringLiteral("Waiting for delay period to elaspe.\r\n\r\n1.5 Days remaining.")},
        {19, 0, 25200, false, QStringLiteral("Waiting for delay period to elaspe.\r\n\r\n2 Weeks remaining.")},
    };
    for (const Case& c : cases) {
        // Packs type and delay into one number for the failure report: type 12 with delay 90 shows
        // as 1200090. The delays stay below 100000, so the two parts do not overlap.
        SCOPED_TRACE(c.type * 100000 + c.delay);
        iButton_Class ds;
        ds.logger_type = c.type;
        // Log_Params is given a value first because its fields are then set through it.
        ds.Log_Params = iButton_Log_Params_Class{};
        ds.Log_Params->Readings = c.readings;
        ds.Log_Params->Delay_Count_Down = c.delay;
        const ButtonReadOutcome o = buttonReadSuccess(ds, c.loggingDisabled);
        // Graph and an empty text must go together: an outcome with a text is never a graph, and
        // one without a text is always one.
        EXPECT_EQ(o.kind == ButtonReadOutcome::Kind::Graph, c.text.isEmpty());
        EXPECT_EQ(o.text, c.text);
    }

    // An error the control's error file gave about the status page: maybe a flat battery.
    const QString fileError = QStringLiteral("Error=Bad status page\nSerial Number: 7A.");
    // The same text is passed as the error and as the error file's entry, which is what brings in
    // the battery hint and the application icon.
    ButtonReadOutcome o = buttonReadFailure(fileError, fileError);
    EXPECT_TRUE(o.withAppIcon);
    EXPECT_TRUE(o.text.endsWith(Language_Text(QStringLiteral("GENERIC_ERRORS"), QStringLiteral("BAT_EMPTY"))));
    // The same status page wording without an error file entry stays a plain warning, with no
    // battery hint added.
    o = buttonReadFailure(QStringLiteral("Bad status page"), QString());
    EXPECT_TRUE(o.warning);
    EXPECT_EQ(o.text, QStringLiteral("Bad status page"));
}

} // namespace
} // namespace kalvix::button
