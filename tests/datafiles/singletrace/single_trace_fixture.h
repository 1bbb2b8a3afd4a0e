// Shared by the single-trace data-file tests: a password table of the tests' own, one plausible
// download of each serial logger type, and a logger folder in a temporary directory with the
// program's prompts scripted and its clock fixed.
#pragma once

#include "datafiles/data_file_names.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/safe_update.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "datafiles/singletrace/single_trace_schema.h"
#include "platform/jet/jet_database.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/scripted_prompts.h"
#include "support/serial_test_passwords.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

namespace kalvix::test::singletrace {

using namespace kalvix::singletrace;

// A file that cannot be opened gives an empty array instead of a 32-byte digest, so two missing
// files compare equal; check that the hash is not empty where the file must exist.
inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A plausible download of a serial logger of the given type.
inline void makeDownload(int type, double start, int readings = 20)
{
    TagSetup s;
    // The type is padded to three digits and the serial keeps a space at each end: type 16 gives "
    // 12345-016 ".
    s.Manufacturer_Serial_No = QStringLiteral(" 12345-%1 ").arg(type, 3, 10, QLatin1Char('0'));
    s.Date_Of_Manufacture = 39000.5;
    s.Software_Version = QStringLiteral("V2.1");
    s.Hardware_Version = QStringLiteral("H3");
    s.Tag_Status = 6;
    s.logger_type = type;
    s.Alarm_Max_Temperature = 12.5f;
    s.Alarm_Min_Temperature = -3.3f;
    s.Alarm_Max_Time = 4;
    s.Alarm_Min_Time = 2;
    s.Customer_Tag_Number = 777;
    s.Sample_Rate = 1.0 / 1440;
    s.Start_DateTime = start;
    // Each reading advances the time by one Sample_Rate, 1/1440 of a day or one minute, so 100
    // readings end 1 hour 40 minutes after the start.
    s.End_DateTime = start + readings / 1440.0;
    s.manifest_text = QStringLiteral("MANIFEST LINE ONE").leftJustified(TagSetup::kManifestTextLength, QLatin1Char(' '));
    s.User_Manifest_Text = QStringLiteral("user manifest");
    s.Owner_Manifest_Text = QStringLiteral("owner");
    s.Calibration_Constant_1 = 0.25f;
    s.Calibration_Constant_2 = 1.125f;
    s.OKI_Counter_A = type <= 2 ? 4321 : 0;
    s.Temperature_log_Size = readings;
    s.Reader_log_Size = 2;
    s.Input_Channels = 1;
    s.Date_Of_Calibration = 39500.0;
    s.Tag_Security = type == 4 ? 1 : 0;
    s.Memory_Useage = 1;
    s.Delay_Start_Period = 3600;
    s.WatchDog_Flag = true;
    s.Spare_in_TAG_SETUP_Structure = 8000;
    s.Signed_Issuer = QStringLiteral("ISSUER-ABC").leftJustified(20, QLatin1Char(' '));
    s.Thermistor_Name = QStringLiteral("NTC10K");
    s.Thermistor_Scaled_Int_Low = -120;
    s.Thermistor_Scaled_Int_High = 3000;
    s.Max_Internal_Temp = 31.5f;
    s.Min_Internal_Temp = 18.25f;
    s.Eng_Units = QStringLiteral("bar");
    s.Eng_Descriptor = QStringLiteral("Pressure");
    s.Eng_Zero = 0.5f;
    s.Eng_Span = 2.75f;
    s.GraphTitle = QStringLiteral("Cold room");

    // The bytes depend only on type and position, starting 16, 53, 90 for type 16. Downloads of
    // one type and length therefore share the same readings, and tests tell them apart by start
    // time.
    QByteArray raw;
    for (int i = 0; i < readings * Raw_Log_Bytes_Per_Reading(type); ++i)
        raw.append(char((i * 37 + type) & 0xFF));
    quint32 sum = 0;
    for (const char b : raw)
        sum += quint8(b);
    // Only the low byte of the sum is kept, so the value stays within 0 to 255: bytes 16, 53, 90
    // and 127 add up to 286, which is stored as 30.
    s.Temp_Log_Checksum = qint16(sum & 0xFF);
    s.Log_Checksum_OK = true;

    // Two entries' worth of bytes, to agree with the Reader_log_Size of 2 set above.
    QByteArray reader;
    for (int i = 0; i < 2 * kReaderLogEntrySize; ++i)
        reader.append(char(0x41 + i % 26));

    // The three globals are replaced together because the sizes and checksum in the setup describe
    // these very bytes; code that reads a stored download back has to save and restore all three.
    TAG_SETUP = s;
    Raw_Log_Bytes = raw;
    Reader_Log_Bytes = reader;
}


using kalvix::test::readAll;

// GoogleTest builds a new fixture object for every test, so each gets its own directory, but the
// password table, handler, configuration and compaction share are global to the process. SetUp
// points some of them into this object and TearDown has to detach them before it is destroyed. A
// derived fixture calls this SetUp before making downloads and this TearDown last.
class SingleTraceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_passwords = serialTestPasswords();
        setDataFilePasswords(&m_passwords);
        // Records each call as file name and number, such as "backup.sdb#2", in the order they
        // come.
        setOpenSelectedDbHandler([this](const QString& path, qint32 n) {
            m_handedOver.append(QStringLiteral("%1#%2").arg(QFileInfo(path).fileName()).arg(n));
            return false;
        });
        appConfig() = App_Config{};
        appConfig().Company_Name = QStringLiteral("Kestrel Foods");
        folder = dir.path() + QStringLiteral("/Logger Files");
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The handler captures this fixture and the table is registered by address, so both would
        // dangle once the test object is gone.
        setOpenSelectedDbHandler(nullptr);
        setDataFilePasswords(nullptr);
        // Tests set the share to -1.0 to force a compaction after every save; left in place, it
        // would change how later tests save.
        setSafeUpdateCompactionShare(kCompactionShare);
        QLocale::setDefault(QLocale::c());
    }

    QString pathOf(int type) const
    {
        // Serial number and security come from the current TAG_SETUP, so call makeDownload for the
        // same type first.
        return Single_Trace_File_Path(folder, type, TAG_SETUP.Manufacturer_Serial_No, TAG_SETUP.Tag_Security);
    }

    // Saves the current download, answering no prompt beyond the timed confirmation.
    bool save() { return Store_Logger_Download(folder); }

    qint64 rowCount(const QString& path, int type)
    {
        // Returns -1 when the database does not open, which keeps a failed open distinct from an
        // empty table.
        jet::Error e;
        auto db = jet::Database::open(path, *m_passwords.password(Single_Trace_Family(type), 2), jet::OpenMode::ReadOnly, e);
        return db ? db->recordCount(kTableName) : -1;
    }

    // Changes one stored value of the first row behind the program's back.
    void tamper(const QString& path, int type, const QString& column, const jet::Value& value)
    {
        // A logger file is left read-only between uses, so write permission must be given back
        // before the ReadWrite open.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        jet::Error e;
        auto db = jet::Database::open(path, *m_passwords.password(Single_Trace_Family(type), 2), jet::OpenMode::ReadWrite, e);
        // A failed assertion returns from this helper only; the calling test runs on unless it
        // checks for a fatal failure.
        ASSERT_TRUE(db);
        auto rs = db->openTable(kTableName);
        ASSERT_TRUE(rs && rs->moveFirst());
        ASSERT_TRUE(rs->edit());
        ASSERT_TRUE(rs->setField(column, value));
        ASSERT_TRUE(rs->update());
    }

    // Declared first and so destroyed last, removing the directory with everything in it. Files
    // placed beside the logger folder, such as a backup, go too.
    QTemporaryDir dir;
    QString folder;
    DataFilePasswordTable m_passwords;
    QStringList m_handedOver;
    test::FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15))};
    test::ScriptedPrompts prompts;
};


} // namespace kalvix::test::singletrace
