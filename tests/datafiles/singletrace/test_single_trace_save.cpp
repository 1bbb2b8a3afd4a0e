// What a save of a serial logger's download stores and where: every field of every type read back,
// the file's name in the data folder, a second save of the same download, the descriptor asked
// for, a file never created over another, and a full disk that keeps the earlier downloads.
#include "datafiles/data_file_words.h"
#include "single_trace_fixture.h"

#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "shell/ole_date.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

// Each type is saved, the globals are emptied, and the file is opened again and compared with
// copies taken before the save. Where a family does not keep a field, the test expects the fixed
// value that the open gives instead, so the conditions below also record which family stores what.
TEST_F(SingleTraceFile, EverySerialTypeRoundTripsFieldByField)
{
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(type);
        // Adding the type gives each download its own start, 45001.25 for type 1 and 45017.25 for
        // type 17. A quarter of a day is exact in a double, so the dates can be compared with
        // plain equality.
        makeDownload(type, 45000.25 + type);
        const TagSetup written = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        ASSERT_TRUE(save());
        EXPECT_TRUE(appConfig().Download_Saved);
        EXPECT_FALSE(appConfig().Database_Busy);
        const QString path = pathOf(type);

        // The open fills these same globals. Without the clearing, a field it failed to load would
        // still hold the written value and the comparison would pass.
        TAG_SETUP = TagSetup{};
        Raw_Log_Bytes.clear();
        Reader_Log_Bytes.clear();
        ASSERT_TRUE(Open_Logger_File(path, 1));
        const TagSetup& r = TAG_SETUP;
        const int family = Single_Trace_Family(type);
        EXPECT_EQ(appConfig().Opened_Logger_Type, family);
        EXPECT_EQ(appConfig().File_Generation, 2);
        EXPECT_EQ(appConfig().Opened_File_Path, path);
        EXPECT_FALSE(r.Record_Checksum_Bad);
        EXPECT_EQ(Raw_Log_Bytes, raw);
        EXPECT_EQ(Reader_Log_Bytes, reader);

        EXPECT_EQ(r.Manufacturer_Serial_No, written.Manufacturer_Serial_No.trimmed());
        EXPECT_EQ(r.Start_DateTime, written.Start_DateTime);
        EXPECT_EQ(r.End_DateTime, written.End_DateTime);
        EXPECT_EQ(r.Date_Of_Manufacture, written.Date_Of_Manufacture);
        EXPECT_EQ(r.Software_Version, written.Software_Version);
        EXPECT_EQ(r.Hardware_Version, written.Hardware_Version);
        EXPECT_EQ(r.GraphTitle, written.GraphTitle + QChar(0));   // the stored NUL stays
        EXPECT_EQ(r.logger_type, type);
        EXPECT_EQ(r.Alarm_Max_Temperature, written.Alarm_Max_Temperature);
        EXPECT_EQ(r.Alarm_Min_Temperature, written.Alarm_Min_Temperature);
        EXPECT_EQ(r.Alarm_Max_Time, written.Alarm_Max_Time);
        EXPECT_EQ(r.Alarm_Min_Time, written.Alarm_Min_Time);
        EXPECT_EQ(r.Customer_Tag_Number, written.Customer_Tag_Number);
        EXPECT_EQ(r.Tag_Status, written.Tag_Status);
        EXPECT_EQ(r.Sample_Rate, written.Sample_Rate);
        EXPECT_EQ(r.Calibration_Constant_1, written.Calibration_Constant_1);
        EXPECT_EQ(r.Calibration_Constant_2, written.Calibration_Constant_2);
        EXPECT_EQ(r.Temperature_log_Size, written.Temperature_log_Size);
        EXPECT_EQ(r.Reader_log_Size, written.Reader_log_Size);
        EXPECT_EQ(r.Input_Channels, written.Input_Channels);
        EXPECT_EQ(r.Date_Of_Calibration, written.Date_Of_Calibration);
        EXPECT_EQ(r.Tag_Security, written.Tag_Security);
        EXPECT_EQ(r.Memory_Useage, written.Memory_Useage);
        EXPECT_EQ(r.Delay_Start_Period, type <= 2 ? 0 : written.Delay_Start_Period);
        // The expected value is the counter that was written, not the written Forced_Stop: after a
        // save and an open, Forced_Stop holds OKI_Counter_A.
        EXPECT_EQ(r.Forced_Stop, written.OKI_Counter_A);
        EXPECT_EQ(r.Spare_in_TAG_SETUP_Structure, type <= 2 ? 1948 : 8000);   // clamped to the type's largest log
        // This goes by type and not by family. Type 3 shares its group with type 4, yet the issuer
        // is kept for type 4 alone; the others come back as na padded with 18 spaces to 20
        // characters.
        EXPECT_EQ(r.Signed_Issuer, type == 4 ? written.Signed_Issuer : QStringLiteral("na").leftJustified(20, QLatin1Char(' ')));
        EXPECT_EQ(r.Signed_Reader, QStringLiteral("na").leftJustified(20, QLatin1Char(' ')));
        EXPECT_FALSE(r.HS_Validation);
        // Compared in whole seconds against the fixture's clock, since a time kept as a fraction
        // of a day need not match to the last bit.
        EXPECT_EQ(oledate::secondsBetween(r.RecordSet_Creation_Date, oledate::fromDateTime(clock.now())), 0);
        EXPECT_TRUE(r.Eng_Descriptor.isEmpty());
        // Family 2 keeps one manifest text, the counter and the watchdog flag. The other families
        // keep separate user and owner texts and the log's checksum, and their manifest_text comes
        // back as 67 spaces.
        if (family == 2) {
            EXPECT_EQ(r.manifest_text, written.manifest_text);
            EXPECT_EQ(r.OKI_Counter_A, written.OKI_Counter_A);
            EXPECT_EQ(r.WatchDog_Flag, written.WatchDog_Flag);
            EXPECT_TRUE(r.User_Manifest_Text.isEmpty());
        } else {
            // The file ends them with a NUL, which is no character of the text (shown, it is a box).
            EXPECT_EQ(r.User_Manifest_Text, written.User_Manifest_Text);
            EXPECT_EQ(r.Owner_Manifest_Text, written.Owner_Manifest_Text);
            EXPECT_EQ(r.Temp_Log_Checksum, written.Temp_Log_Checksum);
            EXPECT_TRUE(r.Log_Checksum_OK);
            EXPECT_EQ(r.manifest_text, QString(67, QLatin1Char(' ')));
        }
        EXPECT_EQ(r.Thermistor_Name, family == 6 || family == 7 ? written.Thermistor_Name : QString());
        if (family == 6 || family == 7) {
            EXPECT_EQ(r.Thermistor_Scaled_Int_Low, written.Thermistor_Scaled_Int_Low);
            EXPECT_EQ(r.Thermistor_Scaled_Int_High, written.Thermistor_Scaled_Int_High);
        }
        // Family 7 alone brings back the internal temperatures that were written; for the rest the
        // open gives 25 degrees for both.
        EXPECT_EQ(r.Max_Internal_Temp, family == 7 ? written.Max_Internal_Temp : 25.0f);
        EXPECT_EQ(r.Min_Internal_Temp, family == 7 ? written.Min_Internal_Temp : 25.0f);
        if (family == 9 || family == 14 || family == 16) {
            EXPECT_EQ(r.Eng_Zero, written.Eng_Zero);
            EXPECT_EQ(r.Eng_Span, written.Eng_Span);
            EXPECT_EQ(r.Eng_Units, written.Eng_Units);
        }
        EXPECT_FALSE(QFile::permissions(path) & QFile::WriteOwner);   // left read-only
    }
    EXPECT_TRUE(m_handedOver.isEmpty());
}

TEST_F(SingleTraceFile, FileNamesStayInTheDataFolderAndAreFoundAgain)
{
    struct Case {
        QString serial;
        QString fileName;
    };
    // The serial is trimmed and put in upper case, and slashes, backslashes and control characters
    // become underscores. Of the four dots in ../../etc/x one survives, giving ___.__ETC_X after
    // the prefix, so no two dots stand together and no separator is left.
    const Case cases[] = {
        {QStringLiteral("12345-001"), QStringLiteral("QM461T_V2_12345-001.SDB")},
        {QStringLiteral(" abc7 "), QStringLiteral("QM461T_V2_ABC7.SDB")},
        {QStringLiteral("../../etc/x"), QStringLiteral("QM461T_V2____.__ETC_X.SDB")},
        {QStringLiteral("a\\b/c"), QStringLiteral("QM461T_V2_A_B_C.SDB")},
        {QStringLiteral("x") + QChar(7) + QStringLiteral("y"), QStringLiteral("QM461T_V2_X_Y.SDB")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Single_Trace_File_Name(3, c.serial), c.fileName) << c.serial.toStdString();
        // absolutePath gives the directory that holds the file, so equality shows that no part of
        // the serial was taken as a folder.
        EXPECT_EQ(QFileInfo(Single_Trace_File_Path(folder, 3, c.serial)).absolutePath(), QDir(folder).absolutePath());
    }
    // The name part keeps its lower case here; the upper case above is added by
    // Single_Trace_File_Name.
    EXPECT_EQ(Data_File_Name_Part(QStringLiteral("..hidden")), QStringLiteral("__hidden"));

    // A lower-case serial: the second save finds the file the first one made and replaces the row.
    makeDownload(3, 45100.0);
    // Set after makeDownload, which fills TAG_SETUP and would overwrite it.
    TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("ab12");
    ASSERT_TRUE(save());
    ASSERT_TRUE(save());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("QM461T_V2_AB12.SDB")});
    EXPECT_EQ(rowCount(pathOf(3), 3), 1);
}

TEST_F(SingleTraceFile, SavingAgainReplacesTheRowAndKeepsTheLogCheck)
{
    // With this flag set the save first asks yes or no and then for the text, so both answers are
    // queued beforehand. The save trims the text into GraphTitle and clears the flag, which is why
    // the second save does not ask again.
    appConfig().Ask_Log_Descriptor = true;
    prompts.answer(PromptResult::Yes);
    prompts.answerInput(QStringLiteral("  Truck 7  "));
    makeDownload(5, 45200.0);
    TAG_SETUP.Log_Checksum_OK = false;   // the download's own log check failed
    ASSERT_TRUE(save());
    EXPECT_EQ(TAG_SETUP.GraphTitle, QStringLiteral("Truck 7"));
    EXPECT_FALSE(appConfig().Ask_Log_Descriptor);
    const int asked = int(prompts.inputs().size());

    // The first save left the file read-only, and this one must still be able to replace the row
    // in it.
    ASSERT_TRUE(save());   // the same download again: no second question, one row
    EXPECT_EQ(int(prompts.inputs().size()), asked);
    EXPECT_EQ(rowCount(pathOf(5), 5), 1);
    EXPECT_FALSE(TAG_SETUP.Log_Checksum_OK);

    // The start time tells downloads of one logger apart: 45200 was replaced above, while 45201 is
    // added beside it. The open counts rows from 1, so number 2 is this one and number 3 does not
    // exist.
    makeDownload(5, 45201.0);   // another start time: a second row
    ASSERT_TRUE(save());
    EXPECT_EQ(rowCount(pathOf(5), 5), 2);
    ASSERT_TRUE(Open_Logger_File(pathOf(5), 2));
    EXPECT_EQ(TAG_SETUP.Start_DateTime, 45201.0);
    EXPECT_FALSE(Open_Logger_File(pathOf(5), 3));   // no such download: no message
    EXPECT_EQ(prompts.messageTexts().filter(QStringLiteral("Error")).size(), 0);
}

TEST_F(SingleTraceFile, DescriptorDeclinedStoresOneNul)
{
    appConfig().Ask_Log_Descriptor = true;
    prompts.answer(PromptResult::Yes);
    prompts.answerInput(std::nullopt);   // Cancel
    makeDownload(9, 45300.0);
    ASSERT_TRUE(save());
    // The title is a string of one NUL character, which is not equal to an empty string.
    EXPECT_EQ(TAG_SETUP.GraphTitle, QString(QChar(0)));
    ASSERT_FALSE(prompts.inputs().isEmpty());
    EXPECT_EQ(prompts.inputs().last().defaultText, QStringLiteral("QM340i for Kestrel Foods"));
}


TEST_F(SingleTraceFile, CreateNeverDeletesAnExistingFile)
{
    makeDownload(3, 46000.0);
    ASSERT_TRUE(save());
    const QByteArray before = fileHash(pathOf(3));
    EXPECT_FALSE(Create_Logger_File(pathOf(3), 3));
    EXPECT_EQ(fileHash(pathOf(3)), before);
    // Nothing exists at this name, so the refusal comes from type 12 itself and not from a file in
    // the way.
    EXPECT_FALSE(Create_Logger_File(folder + QStringLiteral("/B.SDB"), 12));   // button types get no such file
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/B.SDB")));

    // The save flow reports the refusal and leaves the folder as it was.
    makeDownload(12, 46001.0);
    EXPECT_FALSE(save());
    EXPECT_TRUE(prompts.messageTexts().contains(saveRefusedText(QStringLiteral("Error creating new file!"))))
        << prompts.messageTexts().join('|').toStdString();
    // The one file is the type 3 download saved at the start.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

// A link at the logger file's name, to a file or to nothing (the logger's first save): nothing is
// saved or written through it, and one box says so in the program's words; once the link is gone
// the download is saved.
TEST_F(SingleTraceFile, ASaveOntoALinkSavesNothingAndSaysSoOnce)
{
    makeDownload(3, 46000.0);
    const QString elsewhere = folder + QStringLiteral("/elsewhere.bin");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file the link points at");
    }
    // No download has been saved yet, so the name is free; symlink fails on a name that is taken.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(pathOf(3)).constData()), 0);
    // The order matters: the first pass needs the target to exist, and the second removes it and
    // keeps the link.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
        if (dangling) {
            ASSERT_TRUE(QFile::remove(elsewhere));
        }
        const qsizetype shown = prompts.messages().size();
        EXPECT_FALSE(save());
        ASSERT_EQ(prompts.messages().size(), shown + 1) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(prompts.messages().last().text, saveOntoLinkText(pathOf(3)));
        EXPECT_EQ(prompts.messages().last().title, kApplicationTitle);
        // In the second pass this shows that the save did not create the missing target through
        // the link.
        EXPECT_EQ(QFileInfo::exists(elsewhere), !dangling);
        if (!dangling) {
            EXPECT_EQ(fileHash(elsewhere), QCryptographicHash::hash("a file the link points at", QCryptographicHash::Sha256));
        }
    }
    // Removing a link takes away the link itself and not what it points at.
    ASSERT_TRUE(QFile::remove(pathOf(3)));
    EXPECT_TRUE(save());
    // isFile follows links, so isSymLink is asked as well to show that a real file now stands at
    // the name.
    EXPECT_TRUE(QFileInfo(pathOf(3)).isFile() && !QFileInfo(pathOf(3)).isSymLink());
}

TEST_F(SingleTraceFile, AFullDiskKeepsTheEarlierDownloads)
{
    for (int i = 0; i < 3; ++i) {
        makeDownload(16, 46100.0 + i, 2000);
        ASSERT_TRUE(save());
    }
    // The budgets let writing fail at different points, from the first write on. The starts become
    // 46200, 49200 and 58200, none of them in the file, so each save tries to add a row and not to
    // replace one.
    for (qint64 budget : {0, 3000, 12000}) {
        SCOPED_TRACE(budget);
        makeDownload(16, 46200.0 + double(budget), 4000);
        const qsizetype shown = prompts.messages().size();
        {
            // The budget holds until the end of the block, so that the checks and later saves run
            // without the limit.
            jet::faults::ScopedWriteBudget full(budget);
            EXPECT_FALSE(save());
        }
        EXPECT_FALSE(appConfig().Database_Busy);
        EXPECT_GT(prompts.messages().size(), shown);
        EXPECT_TRUE(prompts.messageTexts().join("|").contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))))
            << prompts.messageTexts().join("|").toStdString();
        // The box must use the program's own words for a full disk, not this other wording.
        EXPECT_FALSE(prompts.messageTexts().join("|").contains(QStringLiteral("Not enough space on disk.")));
    }
    EXPECT_EQ(rowCount(pathOf(16), 16), 3);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(Open_Logger_File(pathOf(16), n));
        // Number 1 must start at 46100 and number 3 at 46102, so the earlier rows are intact and
        // still in their order.
        EXPECT_EQ(TAG_SETUP.Start_DateTime, 46100.0 + n - 1);
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
    }
    // A replacement that cannot be written keeps the earlier copy of the download.
    makeDownload(16, 46101.0, 4000);
    {
        // 46101 is the start of the second download, so this save would replace it, with 4000
        // readings in place of 2000. Number 2 must still report 2000 afterwards, which shows that
        // the old row is not lost when the new one fails.
        jet::faults::ScopedWriteBudget full(1000);
        EXPECT_FALSE(save());
    }
    EXPECT_EQ(rowCount(pathOf(16), 16), 3);
    ASSERT_TRUE(Open_Logger_File(pathOf(16), 2));
    EXPECT_EQ(TAG_SETUP.Temperature_log_Size, 2000);
    // The data file alone: no journal, marker or copy is left, nor the lock file the save made.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(pathOf(16)).fileName()});
}
