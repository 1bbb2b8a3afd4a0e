// A full scan of a folder of data files of mixed families into the record list, and the cost
// of one wrong password candidate printed beside it.
#include "support/bench_main.h"

#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/records/record_scan.h"
#include "platform/jet/jet_database.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"

#include <QDateTime>
#include <QDir>

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace kalvix;

namespace {

const DataFilePasswordTable& benchPasswords()
{
    static DataFilePasswordTable t = [] {
        DataFilePasswordTable p;
        for (const auto& c : records::Scan_Candidates(1))
            p.insert(c.passwordType, c.passwordGeneration, QStringLiteral("B%1_%2").arg(c.passwordType).arg(c.passwordGeneration));
        return p;
    }();
    return t;
}

void makeFile(const QString& path, int type, int gen, double day, int downloads)
{
    jet::Error e;
    auto db = jet::Database::create(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                    *Data_File_Password(type, gen), e);
    const bool single = records::Row_Layout_Of(type, gen) == records::RowLayout::SingleTrace;
    jet::TableDef def{QStringLiteral("Logger_Table"), {}, {}, {}};
    const QStringList cols = single ? QStringList{"Logger_Type", "Manufacturer_Serial_No", "Start_DateTime", "End_DateTime",
                                                  "Alarm_Flags", "User_Manifest_Text"}
                                    : QStringList{"Manufacturer_Serial_No", "Issued_DateTime", "End_DateTime", "Alarm_Flags",
                                                  "Readings", "User_Manifest_Text", "TagNo"};
    for (const QString& c : cols)
        def.fields << jet::FieldDef{c, c.contains("Date") ? jet::FieldType::Double
                                       : (c.contains("Serial") || c.contains("Text")) ? jet::FieldType::Memo
                                                                                     : jet::FieldType::Long,
                                    0};
    db->createTable(def);
    auto rs = db->openTable(def.name);
    for (int i = 0; i < downloads; ++i) {
        rs->addNew();
        for (const QString& c : cols) {
            if (c == "Logger_Type")
                rs->setField(c, jet::Value(type));
            else if (c.contains("Date"))
                rs->setField(c, jet::Value(day - 10 + i * 0.1));
            else if (c.contains("Serial") || c.contains("Text"))
                rs->setField(c, jet::Value(QStringLiteral("S%1").arg(i)));
            else
                rs->setField(c, jet::Value(i % 3));
        }
        rs->update();
    }
    db->close();
}

void BM_ScanFolder(benchmark::State& state)
{
    setDataFilePasswords(&benchPasswords());
    appConfig().Open_Filter_Group = 1;
    appConfig().Single_Byte_Code_Page = true;
    QTemporaryDir dir;
    const double day = std::floor(oledate::fromDateTime(QDateTime::currentDateTime()));
    const int files = benchSmoke() ? 5 : 500;
    const int kinds[][2] = {{6, 2}, {3, 2}, {12, 4}, {19, 5}, {20, 4}, {23, 6}, {13, 5}, {9, 2}};
    for (int i = 0; i < files; ++i) {
        const auto& k = kinds[i % 8];
        makeFile(dir.filePath(QStringLiteral("F%1_%2.sdb").arg(k[0]).arg(i)), k[0], k[1], day, 10);
    }
    qint64 rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t = std::chrono::steady_clock::now();
        const auto r = records::Scan_Logger_Files(dir.path(), day - 30, day + 1);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        rows = r.rows.size();
    }
    std::printf("full scan of %d files: %.3f s (reference: 2 s)\n", files, seconds);
    state.counters["rows"] = double(rows);
    state.counters["target_s"] = 2.0;

    // One wrong candidate once its key is cached.
    const QString one = dir.filePath(QStringLiteral("F6_0.sdb"));
    jet::Error e;
    jet::Database::open(one, *Data_File_Password(23, 6), jet::OpenMode::ReadOnly, e);
    const auto t0 = std::chrono::steady_clock::now();
    const int n = 50;
    for (int i = 0; i < n; ++i)
        jet::Database::open(one, *Data_File_Password(23, 6), jet::OpenMode::ReadOnly, e);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
    std::printf("wrong password candidate: %.3f ms (reference: 1 ms)\n", ms);
    state.counters["wrong_candidate_ms"] = ms;
    setDataFilePasswords(nullptr);
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

KALVIX_BENCH_MAIN()
