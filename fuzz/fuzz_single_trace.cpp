// The single-trace loader (Open_Logger_File) over files the single-trace writer made, one per
// family, with their first row changed by the fuzz bytes (see fuzz_file_edits.h).
#include "fuzz_file_edits.h"

#include "datafiles/data_file_names.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "datafiles/singletrace/single_trace_schema.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

using namespace kalvix;
using namespace kalvix::singletrace;

namespace {

// Start-up fills the global logger record and raw logs with a made-up download for each type, has
// the single-trace writer store it, and keeps the resulting bytes and column names. Each input
// restores one of these files as a working copy, edits its first row and loads it back into the
// same globals. Those globals are therefore reset before every load, and the checks after it look
// at the file, the busy flag and the sizes of the loaded logs.
struct Pristine {
    int type = 0;
    QString path;
    QByteArray bytes;
    QStringList columns;
};

// The program is handed a pointer to this table, so it is a static that keeps its address for the
// whole run.
DataFilePasswordTable& passwords()
{
    static DataFilePasswordTable t;
    return t;
}

std::vector<Pristine>& pristine()
{
    static std::vector<Pristine> files;
    return files;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A download of the type with readings samples, as a read leaves it.
void makeDownload(int type, int readings)
{
    TagSetup s;
    s.Manufacturer_Serial_No = QStringLiteral("FZ-%1").arg(type);
    s.Date_Of_Manufacture = 39000.5;
    s.Software_Version = QStringLiteral("V2.1");
    s.Hardware_Version = QStringLiteral("H3");
    s.logger_type = type;
    s.Alarm_Max_Temperature = 12.5f;
    s.Alarm_Min_Temperature = -3.5f;
    s.Alarm_Max_Time = 4;
    s.Alarm_Min_Time = 2;
    s.Sample_Rate = 1.0 / 1440;
    s.Start_DateTime = 46000.25;
    // One reading a minute (1/1440 of a day): 24 readings end the log 24 minutes after its start.
    s.End_DateTime = 46000.25 + readings / 1440.0;
    s.manifest_text = QString(TagSetup::kManifestTextLength, QLatin1Char(' '));
    s.User_Manifest_Text = QStringLiteral("user");
    s.Owner_Manifest_Text = QStringLiteral("owner");
    s.Calibration_Constant_1 = 0.25f;
    s.Calibration_Constant_2 = 1.0f;
    s.Temperature_log_Size = readings;
    s.Reader_log_Size = 2;
    s.Input_Channels = 1;
    s.Spare_in_TAG_SETUP_Structure = 2048;
    s.Thermistor_Name = QStringLiteral("NTC");
    s.Thermistor_Scaled_Int_Low = -120;
    s.Thermistor_Scaled_Int_High = 3000;
    s.Eng_Units = QStringLiteral("bar");
    s.Eng_Span = 2.0f;
    QByteArray raw;
    // A fixed pattern, so every run starts from the same files: for type 7 the bytes begin 7, 44,
    // 81, and byte 7 wraps from 266 to 10.
    for (int i = 0; i < readings * Raw_Log_Bytes_Per_Reading(type); ++i)
        raw.append(char((i * 37 + type) & 0xFF));
    quint32 sum = 0;
    for (const char b : raw)
        sum += quint8(b);
    // Only the low byte of the sum is kept: a sum of 300 is stored as 44. It must be worked out
    // from the same bytes that go into Raw_Log_Bytes, or the record and its log disagree.
    s.Temp_Log_Checksum = qint16(sum & 0xFF);
    TAG_SETUP = s;
    Raw_Log_Bytes = raw;
    // Two entries, to agree with the Reader_log_Size set in the record above.
    Reader_Log_Bytes = QByteArray(2 * kReaderLogEntrySize, 'R');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    const int pairs[][2] = {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {6, 1}, {6, 2}, {7, 1}, {7, 2},
                            {9, 1}, {9, 2}, {14, 2}, {16, 2}};
    for (const auto& p : pairs)
        passwords().insert(p[0], p[1], QStringLiteral("fuzz-T%1G%2").arg(p[0]).arg(p[1]));
    setDataFilePasswords(&passwords());
    // Refuses every file passed to it, so this target does not go on into the multi-channel
    // loader.
    setOpenSelectedDbHandler([](const QString&, qint32) { return false; });
    App_Config& config = appConfig();
    config.Ask_Log_Descriptor = false;
    config.Company_Name = QStringLiteral("Fuzz Foods");
    const QString data = folder().path() + QStringLiteral("/Logger Files");
    QDir().mkpath(data);
    // One type of every family: 1, 2 (family 2), 3, 5, 7, 9, 14, 16.
    for (int type : {1, 2, 3, 5, 7, 9, 14, 16}) {
        makeDownload(type, 24);
        if (!Store_Logger_Download(data)) {
            std::fprintf(stderr, "could not write the type-%d file\n", type);
            std::abort();
        }
        Pristine p;
        p.type = type;
        // Built from the record makeDownload has just left in TAG_SETUP, so it has to be read
        // before the next type replaces it. The type is part of the serial number, as in FZ-3.
        p.path = Single_Trace_File_Path(data, type, TAG_SETUP.Manufacturer_Serial_No, TAG_SETUP.Tag_Security);
        p.bytes = fuzz::readFile(p.path);
        for (const Column& c : Single_Trace_Columns(Single_Trace_Family(type), 2))
            p.columns << c.name;
        // Added by name so that the edits can also hit the stored checksum.
        p.columns << QStringLiteral("RecordSet_Checksum");
        pristine().push_back(p);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // With eight files, a first byte of 13 gives index 5, the type 9 file.
    const Pristine& p = pristine()[in.byte() % pristine().size()];
    const QString work = folder().path() + QStringLiteral("/work.sdb");
    QFile::remove(work + QStringLiteral("-journal"));
    if (!fuzz::writeFile(work, p.bytes))
        return 0;
    const auto password = passwords().password(Single_Trace_Family(p.type), 2);
    fuzz::applyEdits(in, work, *password, kTableName, p.columns);
    // Read after the edits, so a difference later can only come from the load, which must not
    // write to the file whether it succeeds or fails.
    const QByteArray before = fuzz::readFile(work);

    // The globals still hold the last download made at start-up or the previous input's load.
    // Without this reset, old logs could be mistaken for the result of this load and fail the
    // check for a refused file.
    TAG_SETUP = TagSetup{};
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
    const bool opened = Open_Logger_File(work, 1);
    KALVIX_FUZZ_CHECK(fuzz::readFile(work) == before);
    KALVIX_FUZZ_CHECK(!appConfig().Database_Busy);
    if (opened) {
        // What was loaded is backed by the stored texts (two hex digits a byte).
        KALVIX_FUZZ_CHECK(Raw_Log_Bytes.size() <= 4 * 65535);
        // The integer division rounds down to whole 32-byte entries: 65535 / 32 is 2047, so the
        // limit is 65504 bytes.
        KALVIX_FUZZ_CHECK(Reader_Log_Bytes.size() <= 65535 / 32 * 32);
    } else {
        // A failed load must leave both logs empty, not partly filled.
        KALVIX_FUZZ_CHECK(Raw_Log_Bytes.isEmpty() && Reader_Log_Bytes.isEmpty());
    }
    return 0;
}
