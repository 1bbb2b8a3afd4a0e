// What the open of a single-trace file meets besides this release's own files: the older
// generation's layout, another family's file (handed to the multi-channel reader), and files
// that are no data file at all, truncated or missing, left as they are.
#include "datafiles/data_file_words.h"
#include "single_trace_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "shell/strings.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

// The row is written straight through the jet layer, field by field, and then opened with
// Open_Logger_File. What the open loads into the globals is compared with the download the row was
// made from, so the layout, the password and the check value all have to agree.
TEST_F(SingleTraceFile, GenerationOneFilesAreRead)
{
    // An older file, built the way its layout says: dates as date-times, logs one character
    // per byte, no title, and the 1/2 group's extra flag.
    for (int type : {2, 3, 7}) {
        SCOPED_TRACE(type);
        // The start, 41000.5, is a day number whose fraction means noon. A half is exact in a
        // double, so the date can pass through the file and still be compared with plain equality
        // at the end.
        makeDownload(type, 41000.5);
        // The family picks the password, the table and the columns, and it is what
        // Opened_Logger_Type holds after the open. The type itself goes into the logger_type
        // field.
        const int family = Single_Trace_Family(type);
        const QString path = folder + QStringLiteral("/OLD_%1.SDB").arg(type);
        const QString password = *m_passwords.password(family, 1);
        jet::Error e;
        auto db = jet::Database::create(path, kLocaleText, password, e);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->createTable(Single_Trace_Table_Def(family, 1)));
        const QList<Column> columns = Single_Trace_Columns(family, 1);
        // One map serves all three types. Its keys are lower case because the loop and the check
        // value below lower a column's name before they look it up. Under a key with a capital
        // letter the value would not be found there, and a default one would be summed in its
        // place.
        QHash<QString, jet::Value> v;
        const TagSetup& s = TAG_SETUP;
        v["manufacturer_serial_no"] = s.Manufacturer_Serial_No.trimmed();
        v["start_date/time"] = s.Start_DateTime;
        v["end_date/time"] = s.End_DateTime;
        v["date_of_manufacture"] = s.Date_Of_Manufacture;
        v["software_version"] = s.Software_Version;
        v["hardware_version"] = s.Hardware_Version;
        v["logger_type"] = type;
        v["alarm_max_temperature"] = s.Alarm_Max_Temperature;
        v["alarm_min_temperature"] = s.Alarm_Min_Temperature;
        v["alarm_max_time"] = 4;
        v["alarm_min_time"] = 2;
        v["sample_rate"] = s.Sample_Rate;
        v["user_manifest_text"] = QStringLiteral("um");
        v["owner_manifest_text"] = QStringLiteral("om");
        v["temp_log_checksum"] = int(s.Temp_Log_Checksum);
        v["thermistor_name"] = QStringLiteral("NTC");
        v["thermistor_scaled_int_low"] = QStringLiteral("-1");
        v["thermistor_scaled_int_high"] = QStringLiteral("99");
        v["min_internal_temp"] = 10.0;
        v["max_internal_temp"] = 30.0;
        v["manifest_text"] = s.manifest_text;
        v["oki_counter_a"] = 55;
        v["watchdog_flag"] = false;
        v["ram_corruption_flag"] = true;
        v["temperature_log_size"] = s.Temperature_log_Size;
        v["date_of_calibration"] = 40000.25;
        v["memory_useage"] = 0;
        v["delay_start_period"] = 60.0;
        v["temperature_log"] = bytesToCharText(Raw_Log_Bytes);
        v["company_name"] = QStringLiteral("Old Co").leftJustified(28, QLatin1Char(' '));
        v["alarm_flags"] = 3;
        v["file_security"] = 0;
        v["recordset_creation_date"] = 41001.0;
        v["customer_tag_number"] = 9;
        v["tag_status"] = 5;
        // The text 1000 must come back as the number 1000. It is below 1948, the most that the
        // save tests expect for types 1 and 2, so the clamp to the logger type leaves it alone.
        v["spare_in_tag_setup_structure"] = QStringLiteral("1000");
        v["input_channels"] = 1;
        v["tag_security"] = 0;
        v["reader_log"] = bytesToCharText(Reader_Log_Bytes);
        v["reader_log_size"] = 2;
        v["calibration_constant_1"] = 0.5;
        v["calibration_constant_2"] = 1.0;
        v["forced_stop"] = 0;
        v["spare_1"] = QStringLiteral("Not Used");
        v["hs_validation"] = true;
        v["signed_issuer"] = QStringLiteral("na");
        v["signed_reader"] = QStringLiteral("na");
        // The check value is summed by the same rules as the reader's, from what is stored.
        QHash<QString, jet::Value> stored;
        // Each value is first converted to its column's type and size, since the reader sums what
        // the field holds and not what was handed in. A column without an entry in the map is
        // converted from a default value.
        for (const Column& c : columns) {
            jet::Value out;
            ASSERT_EQ(jet::convertForField(jet::FieldDef{c.name, c.type, c.size}, v.value(c.name.toLower()), out),
                      jet::ErrorKind::None)
                << c.name.toStdString();
            stored[c.name.toLower()] = out;
        }
        // This has to follow the conversion of all the columns and come before the row is written.
        // A wrong sum would make the open ask about a tampered row, and the checks for no message
        // and for Record_Checksum_Bad would fail.
        v["recordset_checksum"] = Single_Trace_Record_Checksum(
            columns, [&](const QString& n) { return stored.value(n.toLower()); }, false);
        auto rs = db->openTable(kTableName);
        rs->addNew();
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            // The map holds more names than one family's table has, so names without a field are
            // passed over. A field that exists must accept its value.
            if (rs->hasField(it.key())) {
                ASSERT_TRUE(rs->setField(it.key(), it.value())) << it.key().toStdString();
            }
        }
        ASSERT_TRUE(rs->update());
        // The record set is released before its database, and both before Open_Logger_File comes
        // to the file.
        rs.reset();
        db.reset();

        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        // Emptied so that values left by makeDownload cannot pass for values read from the file.
        // The reference s above names this same global, so the expected values below must not be
        // taken from it.
        TAG_SETUP = TagSetup{};
        const qsizetype before = prompts.messages().size();
        ASSERT_TRUE(Open_Logger_File(path, 1));
        EXPECT_EQ(prompts.messages().size(), before);
        EXPECT_EQ(appConfig().File_Generation, 1);
        EXPECT_EQ(appConfig().Opened_Logger_Type, family);
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
        // The stored mark was true and survives because the row checks clean. On a row that fails
        // the check the open drops it.
        EXPECT_TRUE(TAG_SETUP.HS_Validation);
        EXPECT_EQ(TAG_SETUP.Start_DateTime, 41000.5);
        EXPECT_EQ(TAG_SETUP.Spare_in_TAG_SETUP_Structure, 1000);
        EXPECT_EQ(Raw_Log_Bytes, raw);
        EXPECT_EQ(Reader_Log_Bytes, reader);
    }
}

TEST_F(SingleTraceFile, OtherFilesGoToTheMultiChannelReaderAndBadFilesAreLeftAlone)
{
    // A file of another family: none of the twelve passwords fits.
    {
        jet::Error e;
        auto db = jet::Database::create(folder + QStringLiteral("/V6_QM22T_1.SDB"), kLocaleText,
                                        *m_passwords.password(12, 6), e);
        ASSERT_TRUE(db);
    }
    // The block above has closed the database by now. The file's name and the download number 4
    // are passed on unchanged, as the entry ending in #4 shows, while the open itself returns
    // false.
    EXPECT_FALSE(Open_Logger_File(folder + QStringLiteral("/V6_QM22T_1.SDB"), 4));
    EXPECT_EQ(m_handedOver, QStringList{QStringLiteral("V6_QM22T_1.SDB#4")});

    struct Case {
        QString name;
        QByteArray bytes;
    };
    // The text file is 23 bytes repeated 400 times, 9200 in all, and the second file has no bytes.
    // The third is 4096 bytes that begin like an unencrypted SQLite file; the length 16 is given
    // so that the NUL ending the header is kept.
    const Case cases[] = {
        {QStringLiteral("TEXT.SDB"), QByteArray("this is not a database\n").repeated(400)},
        {QStringLiteral("EMPTY.SDB"), QByteArray()},
        {QStringLiteral("PLAIN.SDB"), QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QByteArray before = fileHash(path);
        const qsizetype shown = prompts.messages().size();
        EXPECT_FALSE(Open_Logger_File(path, 1)) << c.name.toStdString();
        EXPECT_EQ(fileHash(path), before) << c.name.toStdString();
        // One message per bad file. The list of handed-over files still holds the single entry
        // from above, so none of these went to the other reader, and the busy flag is down again
        // after the failure.
        EXPECT_EQ(prompts.messages().size(), shown + 1) << c.name.toStdString();
        EXPECT_TRUE(m_handedOver.size() == 1) << c.name.toStdString();
        EXPECT_FALSE(appConfig().Database_Busy);
    }
    // A truncated data file: a clear error, not a crash, and the bytes are untouched.
    makeDownload(3, 45900.0);
    ASSERT_TRUE(save());
    // A save leaves its file read-only, so the owner's write permission has to be given back
    // before the file can be cut.
    QFile::setPermissions(pathOf(3), QFile::ReadOwner | QFile::WriteOwner);
    {
        QFile f(pathOf(3));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(5000);
    }
    const QByteArray before = fileHash(pathOf(3));
    const qsizetype shown = prompts.messages().size();
    EXPECT_FALSE(Open_Logger_File(pathOf(3), 1));
    EXPECT_EQ(prompts.messages().size(), shown + 1);
    // Said as damage in the program's words, not in the engine's.
    EXPECT_TRUE(prompts.messages().last().text.contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::Damaged, {}))))
        << prompts.messages().last().text.toStdString();
    EXPECT_FALSE(prompts.messages().last().text.contains(QStringLiteral("Unrecognized database format")));
    EXPECT_EQ(fileHash(pathOf(3)), before);

    // A missing file: said gone, naming it, in the interface language (not the engine's English).
    ASSERT_GE(Install_Language_Files(), 0);
    // The language files must be installed before the switch, or there would be no French text to
    // show. English is set again right after the open, before the check, so that a failed check
    // cannot leave French on; the message was already worded by then.
    setCurrentLanguageOffset(kLanguageFrench);
    const QString missing = folder + QStringLiteral("/NONE.SDB");
    EXPECT_FALSE(Open_Logger_File(missing, 1));
    setCurrentLanguageOffset(kLanguageEnglish);
    EXPECT_EQ(prompts.messages().last().text,
              QStringLiteral("Le fichier de l'enregistreur n'existe plus.\n\n") + QDir::toNativeSeparators(missing));
}
