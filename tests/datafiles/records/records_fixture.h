/*
 * Builds small encrypted Jet databases for tests and prepares the settings those tests run under.
 * singleTrace and multiChannel each fill a map of column names and values for one download;
 * writeDataFile turns lists of such maps into tables, closes the database and stamps the file with
 * the current time. RecordsFixture installs a password table and points the configuration at a
 * temporary folder before each test, then puts both back.
 */
#pragma once

#include "datafiles/passwords/datafile_passwords.h"
#include "platform/jet/jet_database.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"
#include "support/serial_test_passwords.h"
#include "support/temp_data_root.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QVariant>

#include <cmath>

#include <gtest/gtest.h>

namespace kalvix::test::records {

// Floor drops the time of day, so 45000.75 (18:00) gives 45000.0 and a test can add its own
// fraction for an hour.
inline double today() { return std::floor(oledate::fromDateTime(QDateTime::currentDateTime())); }

// A file written just now carries the time of the clock the test runs under, also where that
// clock is set far from the file system's: the scan and the Open Record window pass over files
// changed outside their dates.
inline bool stampedNow(const QString& path)
{
    QFile f(path);
    // ReadWrite keeps the bytes already there, where WriteOnly alone would truncate the database
    // just written.
    return f.open(QIODevice::ReadWrite) && f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

// One download: column name -> value.
using DownloadColumns = QMap<QString, jet::Value>;

// Writes a data file with a Logger_Table holding the downloads, encrypted with T/G's password.
inline bool writeDataFile(const QString& path, int passwordType, int passwordGeneration,
                          const QList<DownloadColumns>& downloads, const QList<DownloadColumns>& comments = {})
{
    jet::Error e;
    // The type and generation must have a password, as the lookup's result is dereferenced here.
    auto db = jet::Database::create(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                    *Data_File_Password(passwordType, passwordGeneration), e);
    if (!db)
        return false;
    auto makeTable = [&](const QString& name, const QList<DownloadColumns>& rows) {
        jet::TableDef def;
        def.name = name;
        // The first row alone decides the columns, so rows must not be empty and a column used by
        // a later row must stand in the first one too.
        for (auto it = rows.first().cbegin(); it != rows.first().cend(); ++it) {
            jet::FieldDef f;
            f.name = it.key();
            // Text becomes Memo and a real number Double; whatever is left becomes Long, as the
            // tag number 777 does.
            f.type = it.value().isText() ? jet::FieldType::Memo
                     : it.value().isReal() ? jet::FieldType::Double
                                           : jet::FieldType::Long;
            def.fields << f;
        }
        if (!db->createTable(def))
            return false;
        auto rs = db->openTable(name);
        for (const DownloadColumns& d : rows) {
            rs->addNew();
            for (auto it = d.cbegin(); it != d.cend(); ++it)
                if (!rs->setField(it.key(), it.value()))
                    return false;
            if (!rs->update())
                return false;
        }
        return true;
    };
    if (!makeTable(QStringLiteral("Logger_Table"), downloads))
        return false;
    // An empty list makes no Comment_Table, which also keeps rows.first() off an empty list.
    if (!comments.isEmpty() && !makeTable(QStringLiteral("Comment_Table"), comments))
        return false;
    // Closed before stamping, so that no later write by the database moves the modification time
    // again.
    db->close();
    return stampedNow(path);
}

// Column names depend on type and generation: type 1, generation 2 gives Start_DateTime,
// GraphTitle and Manifest_Text; type 5, generation 1 gives Start_Date/Time, User_Manifest_Text and
// no title. start and end are OLE dates.
inline DownloadColumns singleTrace(int type, int gen, double start, double end, const QString& serial, int alarms = 0)
{
    DownloadColumns d;
    d[QStringLiteral("Logger_Type")] = jet::Value(type);
    // Stored with a blank on either side, so a test that expects the bare serial passes only if
    // the reading code trims it.
    d[QStringLiteral("Manufacturer_Serial_No")] = jet::Value(QStringLiteral(" %1 ").arg(serial));
    d[gen == 1 ? QStringLiteral("Start_Date/Time") : QStringLiteral("Start_DateTime")] = jet::Value(start);
    d[gen == 1 ? QStringLiteral("End_Date/Time") : QStringLiteral("End_DateTime")] = jet::Value(end);
    d[QStringLiteral("Alarm_Flags")] = jet::Value(alarms);
    d[QStringLiteral("Customer_Tag_Number")] = jet::Value(777);
    d[QStringLiteral("Temperature_Log_Size")] = jet::Value(120);
    d[QStringLiteral("Tag_Security")] = jet::Value(0);
    if (gen == 2)
        d[QStringLiteral("GraphTitle")] = jet::Value(QStringLiteral("Stored title"));
    d[(type == 1 || type == 2) ? QStringLiteral("Manifest_Text") : QStringLiteral("User_Manifest_Text")] =
        jet::Value(QStringLiteral("Line one\r\nline two"));
    return d;
}

// Type 18 uses its own names for the serial, end and text columns and adds TypeString and
// Location. Unlike singleTrace, it writes no Logger_Type and stores the serial unpadded.
inline DownloadColumns multiChannel(int type, double issued, double end, const QString& serial)
{
    DownloadColumns d;
    const bool network = type == 18;
    d[network ? QStringLiteral("Serial_No") : QStringLiteral("Manufacturer_Serial_No")] = jet::Value(serial);
    d[QStringLiteral("Issued_DateTime")] = jet::Value(issued);
    d[network ? QStringLiteral("Last_Time_Stamp") : QStringLiteral("End_DateTime")] = jet::Value(end);
    d[QStringLiteral("Alarm_Flags")] = jet::Value(1);
    d[QStringLiteral("Readings")] = jet::Value(500);
    d[network ? QStringLiteral("User_Text") : QStringLiteral("User_Manifest_Text")] = jet::Value(QStringLiteral(" manifest "));
    if (network) {
        d[QStringLiteral("TypeString")] = jet::Value(QStringLiteral("QM9000 Net"));
        d[QStringLiteral("Location")] = jet::Value(QStringLiteral(" Room 4 "));
    }
    d[QStringLiteral("TagNo")] = jet::Value(42);
    return d;
}

class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is handed over by address, so it is a member that lives through the test body;
        // TearDown passes nullptr before it is destroyed.
        m_passwords = serialTestPasswords();
        setDataFilePasswords(&m_passwords);
        // Copied before the first change below, or TearDown would put back the test's own
        // settings.
        m_saved = appConfig();
        // Ends in a slash so that tests can append a file name directly; the configured path below
        // has none.
        folder = root.path() + QStringLiteral("/Logger Files/");
        QDir().mkpath(folder);
        appConfig().Logger_File_Path = root.path() + QStringLiteral("/Logger Files");
        appConfig().Open_Filter_Group = 1;
        appConfig().Single_Byte_Code_Page = true;
    }
    void TearDown() override
    {
        appConfig() = m_saved;
        setDataFilePasswords(nullptr);
    }

    TempDataRoot root;
    ScriptedPrompts prompts;
    QString folder;
    DataFilePasswordTable m_passwords;
    App_Config m_saved;
};

} // namespace kalvix::test::records
