// Saving into and opening from a single-trace data file that already holds many downloads,
// beside the cost of one encrypted rewrite of the same file (the export step of compaction
// alone, with its journal and sync settings), and the cost of a wrong password candidate
// beside one key derivation; and one new download saved into files of 5, 50 and 500 downloads
// beside writing its row's bytes alone, which should cost the same at every size.
#include "support/bench_main.h"
#include "support/bench_save.h"

#include "datafiles/data_file_names.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_keys.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

using namespace kalvix;

namespace {

int downloads() { return benchSmoke() ? 3 : 200; }
int readings() { return benchSmoke() ? 64 : 16384; }

const DataFilePasswordTable& benchPasswords()
{
    static const DataFilePasswordTable table = [] {
        DataFilePasswordTable t;
        for (int type : {2, 3, 6, 7, 9})
            for (int g : {1, 2})
                t.insert(type, g, QStringLiteral("Bench%1x%2").arg(type).arg(g));
        t.insert(14, 2, QStringLiteral("Bench14x2"));
        t.insert(16, 2, QStringLiteral("Bench16x2"));
        return t;
    }();
    return table;
}

void makeDownload(double start, int n)
{
    TagSetup s;
    s.Manufacturer_Serial_No = QStringLiteral("BENCH-001");
    s.logger_type = 3;
    s.Software_Version = QStringLiteral("V1");
    s.Hardware_Version = QStringLiteral("H1");
    s.Sample_Rate = 1.0 / 1440;
    s.Start_DateTime = start;
    s.End_DateTime = start + n / 1440.0;
    s.Temperature_log_Size = n;
    s.Reader_log_Size = 4;
    s.Spare_in_TAG_SETUP_Structure = 16384;
    s.User_Manifest_Text = QStringLiteral("manifest");
    TAG_SETUP = s;
    Raw_Log_Bytes = QByteArray(n * 2, '\0');
    for (int i = 0; i < Raw_Log_Bytes.size(); ++i)
        Raw_Log_Bytes[i] = char((i * 131 + int(start)) & 0xFF);
    Reader_Log_Bytes = QByteArray(4 * kReaderLogEntrySize, 'R');
}

struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        setDataFilePasswords(&benchPasswords());
        appConfig().Company_Name = QStringLiteral("Bench");
        for (int i = 0; i < downloads(); ++i) {
            makeDownload(45000.0 + i, readings());
            Store_Logger_Download(dir.path());
        }
        path = Single_Trace_File_Path(dir.path(), 3, QStringLiteral("BENCH-001"));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

QByteArray cipherSettings(const QByteArray& schema)
{
    const QByteArray s = schema.isEmpty() ? QByteArray() : schema + ".";
    return "PRAGMA " + s + "cipher_compatibility = 3; PRAGMA " + s + "cipher_page_size = "
         + QByteArray::number(jet::kCipherPageSize) + "; PRAGMA " + s + "kdf_iter = "
         + QByteArray::number(jet::kCipherKdfIterations) + "; PRAGMA " + s + "cipher_use_hmac = ON;";
}

// One encrypted rewrite of the whole file: attach a new file and export into it, with the
// cipher, journal and sync settings the compaction gives its copy (no journal, no sync), and
// nothing else.
double rewriteMs(const QString& path)
{
    const QString target = path + QStringLiteral(".rewrite");
    QFile::remove(target);
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const QByteArray key = jet::rawKeyText(*benchPasswords().password(3, 2));
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, cipherSettings({}).constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS rewritten KEY ?", -1, &st, nullptr);
    const QByteArray file = QFile::encodeName(target);
    sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        std::fprintf(stderr, "attach failed: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    const QByteArray settings = cipherSettings("rewritten") + "PRAGMA rewritten.journal_mode = OFF; PRAGMA rewritten.synchronous = OFF;";
    sqlite3_exec(db, settings.constData(), nullptr, nullptr, nullptr);
    char* message = nullptr;
    if (sqlite3_exec(db, "SELECT sqlcipher_export('rewritten'); DETACH DATABASE rewritten;", nullptr, nullptr, &message) != SQLITE_OK)
        std::fprintf(stderr, "rewrite failed: %s\n", message ? message : "?");
    sqlite3_free(message);
    sqlite3_close(db);
    const auto t1 = std::chrono::steady_clock::now();
    const bool whole = QFileInfo(target).size() >= QFileInfo(path).size() / 2;
    if (!whole)
        std::fprintf(stderr, "rewrite incomplete\n");
    QFile::remove(target);
    return whole ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
}

void BM_SaveDownloadIntoFullFile(benchmark::State& state)
{
    Fixture& f = fixture();
    makeDownload(44000.0, readings());   // a new download: the first save adds it, later saves replace it
    std::vector<double> saves, rewrites, ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!Store_Logger_Download(f.dir.path()))
            state.SkipWithError("save failed");
        const double save = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        const double rewrite = rewriteMs(f.path);
        state.ResumeTiming();
        if (rewrite < 0) {
            state.SkipWithError("the rewrite failed");
            break;
        }
        saves.push_back(save);
        rewrites.push_back(rewrite);
        ratios.push_back(save / rewrite);
    }
    const BenchSpread s = benchSpread(saves), w = benchSpread(rewrites), r = benchSpread(ratios);
    state.counters["file_MB"] = double(QFileInfo(f.path).size()) / 1e6;
    state.counters["save_ms"] = s.median;
    state.counters["rewrite_ms"] = w.median;
    state.counters["save_per_rewrite"] = r.median;
    std::printf("save of a %d-reading download into a file of %d downloads (%.1f MB): %.1f ms [%.1f-%.1f]; one "
                "export with the compaction's journal and sync settings: %.1f ms [%.1f-%.1f]; ratio %.2f "
                "[%.2f-%.2f], %zu runs\n",
                readings(), downloads(), double(QFileInfo(f.path).size()) / 1e6, s.median, s.low, s.high, w.median,
                w.low, w.high, r.median, r.low, r.high, ratios.size());
}
BENCHMARK(BM_SaveDownloadIntoFullFile)->Unit(benchmark::kMillisecond)->Iterations(benchSmoke() ? 1 : 10);

// A file of a given number of downloads, kept as it was made, for saves of one more.
struct SizedFixture {
    QTemporaryDir dir;
    QString path;
    QString original;
    int count = 0;

    explicit SizedFixture(int n) : count(n)
    {
        setDataFilePasswords(&benchPasswords());
        appConfig().Company_Name = QStringLiteral("Bench");
        for (int i = 0; i < n; ++i) {
            makeDownload(45000.0 + i, readings());
            Store_Logger_Download(dir.path());
        }
        path = Single_Trace_File_Path(dir.path(), 3, QStringLiteral("BENCH-001"));
        original = dir.path() + QStringLiteral("/original.bin");
        QFile::copy(path, original);
    }

    void restore()
    {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile::remove(path);
        QFile::copy(original, path);
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            ::fsync(f.handle());
        ::sync();
    }
};

SizedFixture& sizedFixture(int n)
{
    static std::map<int, std::unique_ptr<SizedFixture>> fixtures;
    auto& f = fixtures[n];
    if (!f)
        f = std::make_unique<SizedFixture>(n);
    return *f;
}

// The bytes of the row of the download that starts at start, as stored (texts by their length,
// numbers as 8).
qint64 rowBytes(const QString& path, double start)
{
    const QString password = *benchPasswords().password(3, 2);
    jet::Error e;
    auto db = jet::Database::open(path, password, jet::OpenMode::ReadOnly, e);
    if (!db)
        return -1;
    QByteArray sql = "SELECT 0";
    for (const auto& field : db->fields(QStringLiteral("Logger_Table"))) {
        const bool text = field.type == jet::FieldType::Memo || field.type == jet::FieldType::Text;
        sql += text ? " + ifnull(length(\"" + field.name.toUtf8() + "\"), 0)" : QByteArray(" + 8");
    }
    sql += " FROM Logger_Table WHERE Start_DateTime = ?";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &st, nullptr);
    sqlite3_bind_double(st, 1, start);
    const qint64 bytes = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return bytes;
}

// One new download saved into a file of 5, 50 or 500 downloads, beside the same round's save
// into the file of 5 and beside writing its row's bytes alone: the save should cost the same at
// every size.
void BM_SaveGrowsWithTheDownload(benchmark::State& state)
{
    const int downloads = int(state.range(0));
    SizedFixture* smallest = downloads > smallestSaveSize() ? &sizedFixture(smallestSaveSize()) : nullptr;
    SizedFixture& f = sizedFixture(downloads);
    const double start = 44000.0;
    qint64 bytes = 0;
    SaveRounds rounds("write");
    for (auto _ : state) {
        state.PauseTiming();
        double smallestMs = 0;
        if (smallest) {
            smallest->restore();
            makeDownload(start, readings());
            if (!timedSave([&] { return Store_Logger_Download(smallest->dir.path()); }, smallestMs))
                smallestMs = -1;
        }
        f.restore();
        makeDownload(start, readings());
        state.ResumeTiming();
        double save = 0;
        const bool ok = timedSave([&] { return Store_Logger_Download(f.dir.path()); }, save);
        state.PauseTiming();
        if (bytes == 0)
            bytes = rowBytes(f.path, start);
        const double write = bytes > 0 ? plainWriteMs(f.dir.path(), bytes) : -1;
        state.ResumeTiming();
        if (!rounds.take(state, ok, save, write, smallestMs))
            break;
    }
    rounds.reportAcrossSizes(state,
                             QStringLiteral("save of one download (%1 bytes) into a file of %2 downloads (%3 MB)")
                                 .arg(bytes)
                                 .arg(f.count)
                                 .arg(double(QFileInfo(f.path).size()) / 1e6, 0, 'f', 1),
                             "writing its bytes alone");
}
BENCHMARK(BM_SaveGrowsWithTheDownload)
    ->Unit(benchmark::kMillisecond)
    ->Apply(saveSizes);

void BM_OpenOneDownload(benchmark::State& state)
{
    Fixture& f = fixture();
    const qint64 n = std::max(1, downloads() / 2);
    for (auto _ : state) {
        if (!Open_Logger_File(f.path, n))
            state.SkipWithError("open failed");
    }
    state.counters["file_MB"] = double(QFileInfo(f.path).size()) / 1e6;
    state.counters["rewrite_ms"] = rewriteMs(f.path);
}
BENCHMARK(BM_OpenOneDownload)->Unit(benchmark::kMillisecond);

// A candidate password that does not fit, once its key is known to the process.
void BM_WrongPasswordCandidate(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString wrong = *benchPasswords().password(9, 1);
    jet::rawKeyText(wrong);
    for (auto _ : state) {
        jet::Error e;
        auto db = jet::Database::open(f.path, wrong, jet::OpenMode::ReadOnly, e);
        if (db || e.kind != jet::ErrorKind::BadPassword)
            state.SkipWithError("the wrong password was not refused");
    }
}
BENCHMARK(BM_WrongPasswordCandidate)->Unit(benchmark::kMicrosecond);

// The reference: deriving one key from a password (paid once per password per process).
void BM_KeyDerivation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(jet::deriveRawKey(QStringLiteral("Candidate1")));
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

} // namespace

KALVIX_BENCH_MAIN()
