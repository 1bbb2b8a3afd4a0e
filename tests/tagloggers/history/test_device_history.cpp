/*
 * Drives the per-device history records through RMA_Log_Issue, RMA_Log_Read and RMA_Log_Error and
 * checks the INI files they leave behind. A device's file is found from its serial number and
 * family code; it has a LAST_UPDATE section that is rewritten and numbered history sections that
 * are filled and later reused. The tests hand in records built by the fixture and read single keys
 * back as text, where "?" stands for a key that was not written. Temporary data root and fake
 * clock belong to the fixture, so paths and stamps are known beforehand. The last tests also call
 * parseHistoryDate and cycleTotal directly.
 */
#include "support/fake_clock.h"
#include "support/temp_data_root.h"

#include "platform/profile/ini_file.h"
#include "shell/ole_date.h"
#include "tagloggers/history/device_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <limits>

#include <gtest/gtest.h>

namespace kalvix::history {
namespace {

// Gives a moment as the OLE date number the records carry, in which 1.0 is one day; read() relies
// on that when it adds 1 to the start.
double day(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return oledate::fromMoment(QDate(y, m, d), QTime(h, min, s));
}

class DeviceHistoryTest : public ::testing::Test {
protected:
    // Passes no default of its own, so a key or section that does not exist comes back as "?",
    // which the tests use as proof that nothing was written.
    QString value(const QString& path, const QString& section, const char* key)
    {
        return Read_Ini_String(path, section, QLatin1String(key));
    }
    // The serial number is fixed, so two issues of one family go to the same file and only the
    // issue time tells them apart. samplesSinceNew is what the DALLAS key shows later.
    IssueRecord issue(double when, int family = 1)
    {
        IssueRecord r;
        r.serial = QStringLiteral("7A00000012345641");
        r.familyCode = family;
        r.dateOfManufacture = day(2024, 3, 1);
        r.dateOfCalibration = day(2024, 3, 2);
        r.sampleRateSeconds = 600;
        r.memoryMode = 1;
        r.resolution = 1;
        r.issueTime = when;
        r.humidityEnabled = true;
        r.startOnAlarm = true;
        r.samplesSinceNew = 15000;
        return r;
    }
    // Start time and cycle count are what the cycle tests vary; the start is what marks two reads
    // as the same mission. The rest fits together: 1440 samples of 60 s are one day, so the last
    // reading is start + 1. Resolution, memory mode and the rollover and full flags keep their
    // defaults.
    button::ButtonReadRecord read(double start, int cycles, int family = 1)
    {
        button::ButtonReadRecord r;
        r.serial = QStringLiteral("7A00000012345641");
        r.familyCode = family;
        r.dateOfManufacture = day(2024, 3, 1);
        r.dateOfCalibration = day(2024, 3, 2);
        r.sampleRateSeconds = 60;
        r.issueTimeStamp = start;
        r.lastReading = start + 1;
        r.temperatureMaximum = 61.25f;
        r.temperatureMinimum = -3.5f;
        r.temperatureMean = 20.13f;
        r.humidityMaximum = 80.5f;
        r.humidityMinimum = 20;
        r.humidityMean = 45.75f;
        r.missionCount = 1440;
        r.samplesSinceNew = 16440;
        r.temperatureCycles = cycles;
        r.humidityEnabled = true;
        return r;
    }
    // Only puts the name together and creates nothing, so a test can use it to check whether
    // logging made the file.
    QString filePath(int family = 1)
    {
        return RMA_Model_Folder(family) + RMA_File_Name(QStringLiteral("7A00000012345641"), family);
    }

    test::TempDataRoot root;
    // Gives the tests a fixed "now" of 10:00:00, so a stamp taken from the clock can be compared
    // to the second and told apart from one taken out of a record.
    test::FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0))};
};

// Family codes are not consecutive: 0 to 2 and 9 to 11 have a model, 3 has none.
TEST_F(DeviceHistoryTest, NamesAndFoldersByFamily)
{
    struct Case { int family; const char* model; };
    const Case cases[] = {{0, "QM21"}, {1, "QM22"}, {2, "QM23"}, {9, "QM24"}, {10, "QM25"}, {11, "QM26"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RMA_Model_Folder(c.family), RMA_Folder() + QStringLiteral("Buttons/") + QLatin1String(c.model) + "/");
        EXPECT_EQ(RMA_File_Name(QStringLiteral("ABC"), c.family), QStringLiteral("#%1__ABC.ini").arg(QLatin1String(c.model)));
    }
    // For an unknown family the folder is empty although a file name still comes back; the two
    // joined would be a relative path. Open_RMA_Record answers with an empty path instead, which a
    // caller has to check.
    EXPECT_EQ(RMA_Model_Folder(3), QString());
    EXPECT_EQ(RMA_File_Name(QStringLiteral("ABC"), 3), QStringLiteral("#UNKNOWN__ABC.ini"));
    EXPECT_EQ(Open_RMA_Record(QStringLiteral("ABC"), 3), QString());
    EXPECT_TRUE(RMA_Folder().startsWith(root.path()));
}

// The serial number becomes part of a file name, so separators, "..", line breaks and wildcards in
// it must not change the folder. Inside the file the SERIAL key still has the text as given, apart
// from the blanks around it and the line break.
TEST_F(DeviceHistoryTest, SerialNumbersNeverLeaveTheModelFolder)
{
    for (const QString& serial : {QStringLiteral("../../../../evil"), QStringLiteral("a/b\\c"), QStringLiteral(".."),
                                 QStringLiteral("x\ny*?:")}) {
        const QString path = Open_RMA_Record(serial, 1);
        ASSERT_FALSE(path.isEmpty()) << serial.toStdString();
        // The model folder ends in a slash, so its absolutePath() is the folder itself and not its
        // parent. A serial number that climbed up or opened a subfolder would make the two sides
        // differ.
        EXPECT_EQ(QFileInfo(path).absolutePath() + "/", QFileInfo(RMA_Model_Folder(1)).absolutePath() + "/")
            << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).fileName().contains(QLatin1Char('/')));
        // A line break would end the value's line in an INI file, so it is kept as a blank:
        // "x\ny*?:" reads back as "x y*?:".
        EXPECT_EQ(value(path, "LOGGER", "SERIAL"), serial.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    // Nothing is left of this serial number once trimmed, so there is no record to open and the
    // path is empty.
    EXPECT_EQ(Open_RMA_Record(QStringLiteral("   "), 1), QString());
}

TEST_F(DeviceHistoryTest, FirstIssueCreatesTheFileAndFillsSlotOne)
{
    // The issue time is five seconds after the fake clock, which shows that both stamps below come
    // from the record and not from the current time.
    RMA_Log_Issue(issue(day(2026, 12, 14, 10, 0, 5), 9));
    const QString path = filePath(9);
    ASSERT_TRUE(QFileInfo::exists(path));
    struct Case { const char* section; const char* key; const char* want; };
    // TOTAL_CYCLES stays "?" because an issue knows no cycles; only reads bring that total. STAMP
    // of slot 2 shows that one issue fills one slot.
    const Case cases[] = {
        {"CREATED", "STAMP", "2026-12-14"},         {"CREATED", "APP_VERSION", "4.0.4"},
        {"LOGGER", "SERIAL", "7A00000012345641"},   {"LOGGER", "TYPE", "9"},
        {"LAST_UPDATE", "TYPE", "ISSUE"},           {"LAST_UPDATE", "STAMP", "2026-12-14 10:00:05"},
        {"LAST_UPDATE", "DALLAS", "15000"},         {"LAST_UPDATE", "DOM", "2024-03-01"},
        {"LAST_UPDATE", "DOC", "2024-03-02"},       {"LAST_UPDATE", "TOTAL_CYCLES", "?"},
        {"ISSUE_HISTORY1", "STAMP", "2026-12-14 10:00:05"}, {"ISSUE_HISTORY1", "DALLAS", "15000"},
        {"ISSUE_HISTORY1", "SAMPLERATE", "600"},    {"ISSUE_HISTORY1", "RESOLUTION", "1"},
        {"ISSUE_HISTORY1", "MEM_MODE", "1"},        {"ISSUE_HISTORY1", "RH_ENABLED", "1"},
        {"ISSUE_HISTORY1", "STARTonAlarm", "1"},    {"ISSUE_HISTORY1", "DOC", "2024-03-02"},
        {"ISSUE_HISTORY2", "STAMP", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(path, QLatin1String(c.section), c.key), QLatin1String(c.want)) << c.section << "/" << c.key;

    // Only the humidity family writes the humidity key.
    RMA_Log_Issue(issue(day(2026, 12, 14, 11), 1));
    // The record has humidityEnabled set here too, so the absent key is due to family 1 and not to
    // the record.
    EXPECT_EQ(value(filePath(1), "ISSUE_HISTORY1", "RH_ENABLED"), QStringLiteral("?"));
}

TEST_F(DeviceHistoryTest, EleventhIssueReplacesTheOldest)
{
    // Dates out of order: slot 4 holds the oldest.
    const int days[] = {5, 6, 7, 1, 8, 9, 10, 11, 12, 13};
    // Free slots are taken in the order of the calls, whatever the dates: 5 November goes to slot
    // 1, 1 November to slot 4 and 13 November to slot 10. With that all ten are full.
    for (int d : days)
        RMA_Log_Issue(issue(day(2026, 11, d, 9)));
    const QString path = filePath();
    EXPECT_EQ(value(path, "ISSUE_HISTORY4", "STAMP"), QStringLiteral("2026-11-01 09:00:00"));
    // No slot is free now, so the lowest stamp decides: 1 November in slot 4 gives way. That
    // leaves 5 November in slot 1 as the lowest for the issue after it.
    RMA_Log_Issue(issue(day(2026, 12, 14, 10)));
    EXPECT_EQ(value(path, "ISSUE_HISTORY4", "STAMP"), QStringLiteral("2026-12-14 10:00:00"));
    EXPECT_EQ(value(path, "ISSUE_HISTORY1", "STAMP"), QStringLiteral("2026-11-05 09:00:00"));
    // The next one replaces the now oldest (slot 1), never an unread slot.
    RMA_Log_Issue(issue(day(2026, 12, 14, 11)));
    EXPECT_EQ(value(path, "ISSUE_HISTORY1", "STAMP"), QStringLiteral("2026-12-14 11:00:00"));
    EXPECT_EQ(value(path, "ISSUE_HISTORY0", "STAMP"), QStringLiteral("?"));
}

TEST_F(DeviceHistoryTest, SlotChoiceOverStrangeStamps)
{
    // Creates the file without logging anything, so the loop can set the stamps before the first
    // issue looks at them.
    const QString path = Open_RMA_Record(QStringLiteral("7A00000012345641"), 1);
    struct Case { const char* name; QStringList stamps; int slot; };
    // Later than both the fake clock and the issue. A search that took "now" as its first lowest
    // date would find nothing below it and end without a slot, which the ISSUE_HISTORY0 check
    // would show.
    const QString future = QStringLiteral("2099-01-01 00:00:00");
    const Case cases[] = {
        // A text that is no date is taken first.
        {"not a date", {future, future, QStringLiteral("garbage"), future, future, future, future, future, future, future}, 3},
        // All far in the future: the oldest of them, not a slot nobody reads.
        {"all future", {future, future, future, QStringLiteral("2098-01-01 00:00:00"), future, future, future, future,
                        future, future}, 4},
        // Equal dates: the lowest slot.
        {"ties", QStringList(10, future), 1},
    };
    for (const Case& c : cases) {
        // All ten stamps are written anew for each case, as the cases share one file and the issue
        // of the case before has changed one of them. Slots count from 1, the list from 0.
        for (int n = 1; n <= 10; ++n)
            Write_Ini_String(path, QStringLiteral("ISSUE_HISTORY%1").arg(n), QStringLiteral("STAMP"), c.stamps[n - 1]);
        RMA_Log_Issue(issue(day(2026, 12, 14, 10)));
        EXPECT_EQ(value(path, QStringLiteral("ISSUE_HISTORY%1").arg(c.slot), "STAMP"), QStringLiteral("2026-12-14 10:00:00"))
            << c.name;
        EXPECT_EQ(value(path, "ISSUE_HISTORY0", "STAMP"), QStringLiteral("?")) << c.name;
    }
}

// TOTAL_CYCLES runs over all missions of a device, while each read reports the count of its own
// mission. A repeated read of one mission, known by its start time, goes back to the same slot and
// adds only the difference from the CYCLES stored there.
TEST_F(DeviceHistoryTest, ReadsCountEachMissionsCyclesOnce)
{
    const double missionA = day(2026, 12, 1, 8);
    const double missionB = day(2026, 12, 10, 8);
    struct Step { double start; int cycles; int total; int slot; };
    // The rows follow total + cycles - CYCLES already in the slot: 3 + 5 - 3 = 5, then 5 + 4 - 0 =
    // 9 for the new mission, and at the end 9 + 3 - 1 = 11.
    const Step steps[] = {
        {missionA, 3, 3, 1},   // first read
        {missionA, 5, 5, 1},   // the same mission again: only the 2 new cycles
        {missionB, 4, 9, 2},   // another mission: all of its cycles
        // The same wrapped mission again: the older cycles written over were counted by the
        // reads before, so a lower count adds nothing, and the next rise adds only the rise.
        {missionB, 1, 9, 2},
        {missionB, 1, 9, 2},
        {missionB, 3, 11, 2},
    };
    const QString path = filePath();
    for (const Step& s : steps) {
        RMA_Log_Read(read(s.start, s.cycles));
        EXPECT_EQ(value(path, "LAST_UPDATE", "TOTAL_CYCLES"), QString::number(s.total));
        // The slot takes the latest count even when it is lower, since the next difference is
        // measured from it: after 4 and 1, a read of 3 adds 2.
        EXPECT_EQ(value(path, QStringLiteral("READ_HISTORY%1").arg(s.slot), "CYCLES"), QString::number(s.cycles));
    }
    // Six reads of two missions have used two slots.
    EXPECT_EQ(value(path, "READ_HISTORY3", "STARTTIME"), QStringLiteral("?"));
    EXPECT_EQ(value(path, "LAST_UPDATE", "TYPE"), QStringLiteral("READ"));
    // A read is stamped with the clock's time, unlike an issue; the last reading of mission B
    // would be 11 December.
    EXPECT_EQ(value(path, "LAST_UPDATE", "STAMP"), QStringLiteral("2026-12-14 10:00:00"));

    // A total that is no number starts again from the read's cycles.
    Write_Ini_String(path, QStringLiteral("LAST_UPDATE"), QStringLiteral("TOTAL_CYCLES"), QStringLiteral("lots"));
    // The start belongs to a mission not seen before, so nothing is subtracted and all 7 cycles
    // count.
    RMA_Log_Read(read(day(2026, 12, 12, 8), 7));
    EXPECT_EQ(value(path, "LAST_UPDATE", "TOTAL_CYCLES"), QStringLiteral("7"));
}

TEST_F(DeviceHistoryTest, ReadRecordKeys)
{
    RMA_Log_Read(read(day(2026, 12, 1, 8, 30), 2, 9));
    const QString path = filePath(9);
    struct Case { const char* key; const char* want; };
    // Temperatures and humidities are written with the shortest digits that give the float back:
    // 20.13f appears as 20.13 and not as 20.129999, and 20 without decimals. Fields left at their
    // defaults by read() are written as 0, not left out.
    const Case cases[] = {
        {"STARTTIME", "2026-12-01 08:30:00"}, {"LASTREADING", "2026-12-02 08:30:00"}, {"MISSION_COUNT", "1440"},
        {"DALLAS", "16440"}, {"SAMPLERATE", "60"}, {"RESOLUTION", "0"}, {"MEM_MODE", "0"},
        {"ROLLOVEROCCURED", "0"}, {"LOGGER_FULL", "0"}, {"DOC", "2024-03-02"}, {"TEMP_MAX", "61.25"},
        {"TEMP_AVE", "20.13"}, {"TEMP_MIN", "-3.5"}, {"CYCLES", "2"}, {"RH_ENABLED", "1"}, {"RH_MAX", "80.5"},
        {"RH_AVE", "45.75"}, {"RH_MIN", "20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(path, "READ_HISTORY1", c.key), QLatin1String(c.want)) << c.key;
    RMA_Log_Read(read(day(2026, 12, 1, 8, 30), 2, 1));
    EXPECT_EQ(value(filePath(1), "READ_HISTORY1", "RH_MAX"), QStringLiteral("?"));
}

// RMA_Log_Error gets a serial number but no family, so it has to look for the device's file across
// the model folders, and the whole serial number must match.
TEST_F(DeviceHistoryTest, ErrorGoesOnlyIntoThatDevicesFile)
{
    const QString mine = Open_RMA_Record(QStringLiteral("7A00000012345641"), 1);
    // Starts with the complete serial number of the first device, so a comparison by prefix would
    // hit this file as well.
    const QString longer = Open_RMA_Record(QStringLiteral("7A0000001234564100"), 1);
    const QString other = Open_RMA_Record(QStringLiteral("7A00000099999941"), 9);
    // The same device's file with an upper-case extension, and the pictures beside it.
    const QString upper = RMA_Model_Folder(2) + QStringLiteral("#QM23__7A00000012345641.INI");
    QDir().mkpath(RMA_Model_Folder(2));
    Write_Ini_String(upper, QStringLiteral("LOGGER"), QStringLiteral("TYPE"), QStringLiteral("2"));
    for (const char* ext : {".jpg", ".pdf"}) {
        QFile f(RMA_Model_Folder(1) + QStringLiteral("#QM22__7A00000012345641") + QLatin1String(ext));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    // An error brings no device record with it, so the values an issue or read would supply are
    // set to "N/A" in LAST_UPDATE. The time is the one passed in, ten seconds before the fake
    // clock.
    RMA_Log_Error(QStringLiteral("7A00000012345641"), QStringLiteral("CRC error"), day(2026, 12, 14, 9, 59, 50));
    for (const QString& path : {mine, upper}) {
        EXPECT_EQ(value(path, "LAST_UPDATE", "TYPE"), QStringLiteral("ERROR")) << path.toStdString();
        EXPECT_EQ(value(path, "LAST_UPDATE", "DALLAS"), QStringLiteral("N/A"));
        EXPECT_EQ(value(path, "LAST_UPDATE", "DOM"), QStringLiteral("N/A"));
        EXPECT_EQ(value(path, "ERROR_HISTORY1", "TIME"), QStringLiteral("2026-12-14 09:59:50"));
        EXPECT_EQ(value(path, "ERROR_HISTORY1", "ERROR"), QStringLiteral("CRC error"));
    }
    for (const QString& path : {longer, other})
        EXPECT_EQ(value(path, "ERROR_HISTORY1", "TIME"), QStringLiteral("?")) << path.toStdString();
    QFile jpg(RMA_Model_Folder(1) + QStringLiteral("#QM22__7A00000012345641.jpg"));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(jpg.readAll(), QByteArray("x"));

    // Part of an id, a wildcard, or a device without a file: nothing written anywhere.
    for (const QString& id : {QStringLiteral("12345641"), QStringLiteral("*"), QStringLiteral("7A000000AAAAAA41")})
        RMA_Log_Error(id, QStringLiteral("other"), day(2026, 12, 14, 9));
    EXPECT_EQ(value(mine, "ERROR_HISTORY2", "TIME"), QStringLiteral("?"));
    EXPECT_EQ(value(longer, "ERROR_HISTORY1", "TIME"), QStringLiteral("?"));
    EXPECT_FALSE(QFileInfo::exists(RMA_Model_Folder(1) + QStringLiteral("#QM22__7A000000AAAAAA41.ini")));
}

TEST_F(DeviceHistoryTest, FilesStayReadableAcrossLocales)
{
    // The default locale belongs to the whole process, so it is remembered here and set back
    // before the test ends.
    const QLocale before;
    // German writes 20,13 and puts the day first; the file must hold 20.13 and year-first stamps
    // all the same.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RMA_Log_Issue(issue(day(2026, 11, 1, 9)));
    RMA_Log_Read(read(day(2026, 11, 1, 9), 3));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString path = filePath();
    EXPECT_EQ(value(path, "ISSUE_HISTORY1", "STAMP"), QStringLiteral("2026-11-01 09:00:00"));
    EXPECT_EQ(value(path, "READ_HISTORY1", "TEMP_AVE"), QStringLiteral("20.13"));
    // Under the other locale the same mission is still found and the stamps still compare.
    RMA_Log_Read(read(day(2026, 11, 1, 9), 4));
    // The stored start was recognised, so the sum is 3 + 4 - 3 = 4. Taken for another mission, the
    // read would have made it 7.
    EXPECT_EQ(value(path, "LAST_UPDATE", "TOTAL_CYCLES"), QStringLiteral("4"));
    QLocale::setDefault(before);

    // An older file's stamps in a short locale form still count as dates.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(us);
    const QString old = us.toString(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), QLocale::ShortFormat);
    // The short form has no seconds, so only the date is compared. Text that could not be read
    // becomes 0 through value_or, a different day, and fails the check instead of reading an empty
    // optional.
    EXPECT_EQ(oledate::toDate(parseHistoryDate(old).value_or(0)), QDate(2025, 1, 2)) << old.toStdString();
    EXPECT_EQ(parseHistoryDate(QStringLiteral("2025-01-02T03:04:05")), oledate::fromMoment(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(parseHistoryDate(QStringLiteral("?")));
    EXPECT_FALSE(parseHistoryDate(QStringLiteral("N/A")));
    QLocale::setDefault(before);
}

// cycleTotal gives total + cycles - counted, or no value when the stored numbers cannot be right.
TEST(CycleTotal, ImpossibleCountsAreDamagedNotWrapped)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case {
        qint64 total, cycles, counted;
        std::optional<qint64> sum;
    };
    // kMax - 5 + 5 just fits, kMax + 1 does not. A negative total, a negative counted and a
    // counted of 20 above a total of 10 give no value either, so no row relies on a sum that wraps
    // round.
    const Case cases[] = {
        {10, 5, 0, 15},         {10, 5, 3, 12},          {kMax - 5, 5, 0, kMax}, {kMax, 1, 0, std::nullopt},
        {kMax, 0, 0, kMax},     {kMin, 5, 0, std::nullopt}, {-1, 5, 0, std::nullopt}, {10, 5, kMin, std::nullopt},
        {10, 5, 20, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cycleTotal(c.total, c.cycles, c.counted), c.sum) << c.total << " + " << c.cycles << " - " << c.counted;
}

// Both texts are valid 64-bit numbers, unlike "lots" above, which starts the total again. The
// first cannot take 4 more cycles and the second is negative, so cycleTotal has no sum to offer
// and the stored text stays for someone to look at.
TEST_F(DeviceHistoryTest, ADamagedCycleTotalIsLeftAsItIs)
{
    const QString path = filePath();
    RMA_Log_Read(read(day(2026, 12, 1, 8), 3));
    for (const char* stored : {"9223372036854775807", "-9223372036854775808"}) {
        Write_Ini_String(path, QStringLiteral("LAST_UPDATE"), QStringLiteral("TOTAL_CYCLES"), QLatin1String(stored));
        RMA_Log_Read(read(day(2026, 12, 3, 8), 4));
        EXPECT_EQ(value(path, "LAST_UPDATE", "TOTAL_CYCLES"), QLatin1String(stored));
    }
}

} // namespace
} // namespace kalvix::history
