// The safe update and the open of a multi-channel data file, each beside its floor.
//  - Save: the whole Save File of one new download (9 channels x 16,384 readings) into a file of
//    5, 50 or 500 such downloads (the update in place: one durable transaction, its rows read
//    back before the commit) beside writing that download's bytes alone: as many bytes as its
//    row holds, written to a new file in the same folder and flushed to the disk. The cost
//    should not grow with the file.
//  - Annotation save: the title, comments and lines of one stored download saved into the same
//    files, beside writing the bytes of the two rows it changes alone. Flat from 5 to 500.
//  - Compaction: the same save into the 50-download file when it goes by a compacted copy (as
//    it does once a quarter of the file lies free) beside one bare sqlcipher_export of the
//    saved file with the same cipher settings, no journal and no sync.
//  - Recovery: that save killed in its commit once it has written page 1 and a few pages more,
//    then the open that finds its journal: its judgement, the private copy, the playback and the
//    check that the file reads back whole (which reads the whole file).
//  - Open: Open_Selected_dB of one download (decoding included) beside one plain SELECT of that
//    row's text columns through the C API; the same open once more with a clock whose waits
//    return at once, which shows how much of it is the 5 ms the open waits before it opens the
//    file; and the first open in a fresh process, where the candidate passwords' keys are
//    derived.
// Each pair is measured back to back in every repetition; lines give median, lowest, highest.
#include "support/bench_main.h"
#include "support/bench_save.h"

#include "datafiles/annotations/annotation_save.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_rows.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_keys.h"
#include "platform/clock.h"
#include "platform/netlogger/reading_codec.h"
#include "platform/prompt.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::multichannel;

namespace {

// Answers every box with its default, silently.
class SilentPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest&) override { return PromptResult::Ok; }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

int benchReadings() { return benchSmoke() ? 64 : 65536; }

const DataFilePasswordTable& benchPasswords()
{
    static const DataFilePasswordTable table = [] {
        DataFilePasswordTable t;
        int i = 0;
        for (const auto& c : openCandidates())
            t.insert(c.loggerType, c.generation, QStringLiteral("bench-%1-%2-%3").arg(c.loggerType).arg(c.generation).arg(++i));
        return t;
    }();
    return table;
}

SilentPrompts& silentPrompts()
{
    static SilentPrompts p;
    return p;
}

void useBenchSettings()
{
    setDataFilePasswords(&benchPasswords());
    setPromptService(&silentPrompts());
}

DataSet networkDataSet(int download, int readings = benchReadings())
{
    QM9000_Class q;
    q.Serial_No = QStringLiteral("BENCH9000");
    q.TypeString = QStringLiteral("QM9000");
    q.logger_type = 18;
    for (int n = 1; n <= 4; ++n)
        q.Temp_Hum_Input.add(Generic_TempRHClass{}, QString::number(n));
    for (int n = 5; n <= 8; ++n)
        q.Universal_Input.add(UniversalInputClass{}, QString::number(n));
    q.Frequency = QM9000_Frequency_Class{};
    QM9000_Log_Params_Class lp;
    lp.Issued_Time_Stamp = 45000.0 + download;
    lp.Readings = readings;
    q.Log_Params = lp;
    const qint32 types[10] = {0, 6, 8, 6, 8, 0, 1, 2, 3, 99};
    for (int n = 1; n <= 9; ++n) {
        Graph_Information g;
        g.ShowOnGraph = true;
        g.InputType = types[n];
        g.SubSet = Byte(n - 1);
        g.YaxisIndex = 1;
        q.Graph_Info.add(g, channelKey(n));
    }
    q.HorzLine_Info.add(Horizontal_Lines{});
    q.dB_Supports_Horizontal_Lines = true;
    return q;
}

// A data file of network-logger downloads (9 channels x 65,536 readings each) and the new
// download that Save File adds to it.
struct Fixture {
    QTemporaryDir dir;
    QString folder;
    QString dataFile;
    QString original;   // the file before any save, restored before each save
    int downloads = 0;
    TraceRecord trace;
    std::unique_ptr<TraceReadingsSource> source;

    int readings = 0;

    Fixture(int earlier, int readingsPerDownload) : downloads(earlier), readings(readingsPerDownload)
    {
        useBenchSettings();
        folder = dir.path() + "/Logger Files";
        QDir().mkpath(folder);
        const DataSet current = networkDataSet(0, readings);
        trace = TraceRecord::empty();
        trace.XData.resize(readings);
        for (int s = 0; s < readings; ++s)
            trace.XData[s] = 46000.0 + s * 10.0 / 86400.0;
        for (int n = 1; n <= 9; ++n) {
            QVector<float> y(readings);
            const qint32 type = graphInfo(current).item(n).InputType;
            for (int s = 0; s < readings; ++s)
                y[s] = n == 9 ? float(s % 60000) : *netlogger::Decode_Reading(1000 + (s * 7 + n) % 30000, type, 0);
            trace.y(n) = y;
        }
        makeCurrent();

        // The file with its earlier downloads, written in one go.
        const DataSet& ds = Logger_Collection().item(1);
        dataFile = multiDataFilePath(folder, 18, typeString(ds), serialNo(ds));
        Create_Multi_dB(dataFile, 18);
        jet::Error e;
        auto db = jet::Database::open(dataFile, *currentFilePassword(18), jet::OpenMode::ReadWrite, e);
        db->begin();
        for (int d = 1; d <= downloads; ++d) {
            DataSet earlier = networkDataSet(d, readings);
            Add_Download_Rows(*db, earlier, 18, RowSources{*source, 0, QStringLiteral("Bench")}, true);
        }
        db->commit();
        db.reset();
        original = dir.path() + "/original.sdb";
        QFile::copy(dataFile, original);
    }

    // The new download as the current data set (its readings source refers to it), and this
    // fixture's folder as the logger folder.
    void makeCurrent()
    {
        appConfig().Logger_File_Path = folder;
        Logger_Collection().clear();
        Logger_Collection().add(networkDataSet(0, readings), "current");
        source = std::make_unique<TraceReadingsSource>(trace, Logger_Collection().item(1), 0);
    }

    // The data file as it was before any save.
    void restore()
    {
        QFile::setPermissions(dataFile, QFile::permissions(dataFile) | QFileDevice::WriteOwner);
        QFile::remove(dataFile);
        QFile::copy(original, dataFile);
        QFile::setPermissions(dataFile, QFile::permissions(dataFile) | QFileDevice::WriteOwner);
        // On the disk before the save starts: its flushes should not write the copy too.
        QFile f(dataFile);
        if (f.open(QIODevice::ReadOnly))
            ::fsync(f.handle());
        ::sync();
    }
};

Fixture& fixture(int downloads, int readings = benchReadings())
{
    static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[{downloads, readings}];
    if (!f)
        f = std::make_unique<Fixture>(downloads, readings);
    f->makeCurrent();
    return *f;
}

// The system clock with waits that return at once.
class NoWaitClock final : public Clock {
public:
    QDateTime now() const override { return m_system.now(); }
    qint64 elapsedMs() const override { return m_system.elapsedMs(); }
    void sleepMs(int) override {}

private:
    SystemClock m_system;
};

// Page faults of the process so far: an open that allocates fresh memory each time pays for
// every page of it again (see keepLargeBlocksForReuse()).
long pageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

bool exec(sqlite3* db, const QByteArray& sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }

QByteArray cipherSettings(const QByteArray& schema)
{
    const QByteArray s = schema.isEmpty() ? QByteArray() : schema + ".";
    return "PRAGMA " + s + "cipher_compatibility = 3; PRAGMA " + s + "cipher_page_size = "
         + QByteArray::number(jet::kCipherPageSize) + "; PRAGMA " + s + "kdf_iter = "
         + QByteArray::number(jet::kCipherKdfIterations) + "; PRAGMA " + s + "cipher_use_hmac = ON;";
}

// A connection to an existing file with its key (the key's derivation is cached in the
// process, as it is for every open the program makes after the first).
sqlite3* openKeyed(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    const QByteArray key = jet::rawKeyText(*currentFilePassword(18));
    sqlite3_key(db, key.constData(), int(key.size()));
    exec(db, cipherSettings({}));
    return db;
}

// One bare sqlcipher_export of the file into a new file: same cipher settings, no journal,
// no sync, nothing else. Milliseconds; negative when it failed.
double bareExportMs(const QString& path)
{
    const QString target = path + QStringLiteral(".bare-export");
    QFile::remove(target);
    const QByteArray key = jet::rawKeyText(*currentFilePassword(18));
    QElapsedTimer t;
    t.start();
    sqlite3* db = openKeyed(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS bare KEY ?", -1, &st, nullptr);
    const QByteArray file = QFile::encodeName(target);
    sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    ok = ok && exec(db, cipherSettings("bare") + "PRAGMA bare.journal_mode = OFF; PRAGMA bare.synchronous = OFF;")
         && exec(db, "SELECT sqlcipher_export('bare')") && exec(db, "DETACH DATABASE bare");
    if (!ok)
        std::fprintf(stderr, "bare export: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    const double ms = msSince(t);
    ok = ok && QFile(target).size() > QFile(path).size() / 2;
    QFile::remove(target);
    return ok ? ms : -1;
}

// Readings per download of the save figures: a file of 500 of them stays a few hundred MB.
int saveReadings() { return benchSmoke() ? 64 : 16384; }

// The bytes of a download's row of table as stored (texts by their length, numbers as 8).
qint64 rowBytes(const QString& path, double issued, const QString& table = kLoggerTable)
{
    QByteArray sql = "SELECT 0";
    {
        jet::Error e;
        auto db = jet::Database::open(path, *currentFilePassword(18), jet::OpenMode::ReadOnly, e);
        for (const auto& field : db->fields(table)) {
            const bool text = field.type == jet::FieldType::Memo || field.type == jet::FieldType::Text;
            sql += text ? " + ifnull(length(\"" + field.name.toUtf8() + "\"), 0)" : QByteArray(" + 8");
        }
    }
    sql += " FROM \"" + table.toUtf8() + "\" WHERE Issued_DateTime = ?";
    sqlite3* db = openKeyed(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_double(st, 1, issued);
    const qint64 bytes = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

// One new download saved into a file of 5, 50 or 500 downloads, beside the same round's save
// into the file of 5 and beside writing its row's bytes alone.
void BM_SaveGrowsWithTheDownload(benchmark::State& state)
{
    const int downloads = int(state.range(0));
    Fixture* smallest = downloads > smallestSaveSize() ? &fixture(smallestSaveSize(), saveReadings()) : nullptr;
    Fixture& f = fixture(downloads, saveReadings());
    setSafeUpdateCompactionShare(kCompactionShare);
    SaveRounds rounds("write");
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double smallestMs = 0;
        if (smallest) {
            smallest->makeCurrent();
            smallest->restore();
            if (timedSave([&] { return Save_Multi_Data_File(*smallest->source); }, smallestMs) != -1)
                smallestMs = -1;
            f.makeCurrent();
        }
        f.restore();
        state.ResumeTiming();
        double saveMs = 0;
        const qint16 r = timedSave([&] { return Save_Multi_Data_File(*f.source); }, saveMs);
        state.PauseTiming();
        if (bytes == 0)
            bytes = rowBytes(f.dataFile, 45000.0);
        const double writeMs = bytes > 0 ? plainWriteMs(f.folder, bytes) : -1;
        state.ResumeTiming();
        if (!rounds.take(state, r == -1, saveMs, writeMs, smallestMs))
            break;
    }
    rounds.reportAcrossSizes(state,
                             QStringLiteral("save of one download (%1 MB) into a file of %2 downloads (%3 MB)")
                                 .arg(double(bytes) / 1e6, 0, 'f', 2)
                                 .arg(f.downloads)
                                 .arg(double(QFile(f.dataFile).size()) / 1e6, 0, 'f', 0),
                             "writing its bytes alone");
}
BENCHMARK(BM_SaveGrowsWithTheDownload)
    ->Unit(benchmark::kMillisecond)
    ->Apply(saveSizes);

// The annotation save (title, comments and lines of one stored download, in one update) into
// files of 5, 50 and 500 downloads, beside the same round's save into the file of 5 and beside
// writing the bytes of the two rows it changes alone. The save keeps the 10 ms pause before it
// opens the file and commits durably, so its ratio to so small a write stays high; what matters
// is that it does not grow with the file.
void BM_AnnotationSaveStaysFlat(benchmark::State& state)
{
    const int downloads = int(state.range(0));
    Fixture* smallest = downloads > smallestSaveSize() ? &fixture(smallestSaveSize(), saveReadings()) : nullptr;
    Fixture& f = fixture(downloads, saveReadings());
    setSafeUpdateCompactionShare(kCompactionShare);
    // One stored download of the file as the data set shown, its annotations changed each round.
    const auto annotated = [](const Fixture& file, int round) {
        Logger_Collection().clear();
        Logger_Collection().add(networkDataSet(std::max(1, file.downloads / 2), file.readings), "current");
        appConfig().Opened_File_Path = file.dataFile;
        appConfig().Data_From_File = true;
        graphInfo(Logger_Collection().item(1)).item(1).Comment1 = QStringLiteral("note %1").arg(round);
        horzLineInfo(Logger_Collection().item(1)).item(1).Horizontal_Line_A_Value = float(round);
    };
    if (smallest)
        smallest->restore();
    f.restore();
    const double issued = 45000.0 + std::max(1, f.downloads / 2);
    const qint64 bytes = rowBytes(f.dataFile, issued, kCommentTable) + rowBytes(f.dataFile, issued, kHorizontalLineTable);
    SaveRounds rounds("write");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        double smallestMs = 0;
        if (smallest) {
            annotated(*smallest, round);
            if (timedSave([] { return annotations::Save_Annotations_Only(); }, smallestMs) != -1)
                smallestMs = -1;
        }
        annotated(f, round);
        state.ResumeTiming();
        double saveMs = 0;
        const qint16 r = timedSave([] { return annotations::Save_Annotations_Only(); }, saveMs);
        state.PauseTiming();
        const double writeMs = bytes > 0 ? plainWriteMs(f.folder, bytes) : -1;
        state.ResumeTiming();
        if (!rounds.take(state, r == -1, saveMs, writeMs, smallestMs))
            break;
    }
    rounds.reportAcrossSizes(state,
                             QStringLiteral("annotation save of one download (%1 bytes) in a file of %2 downloads (%3 MB)")
                                 .arg(bytes)
                                 .arg(f.downloads)
                                 .arg(double(QFile(f.dataFile).size()) / 1e6, 0, 'f', 0),
                             "writing its bytes alone");
    f.makeCurrent();
}
BENCHMARK(BM_AnnotationSaveStaysFlat)
    ->Unit(benchmark::kMillisecond)
    ->Apply(saveSizes);

void BM_RecoveryOfASaveCutShort(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)), saveReadings());
    setSafeUpdateCompactionShare(kCompactionShare);
    const QString journal = jet::journalPathOf(f.dataFile);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(journal);
        QFile::remove(jet::journalMarkPathOf(f.dataFile));
        f.restore();
        const pid_t pid = fork();
        if (pid == 0) {
            int writes = 0;
            jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                if (path == f.dataFile && writes++ == 3)
                    ::raise(SIGKILL);
            });
            ::_exit(Save_Multi_Data_File(*f.source) == -1 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!QFile::exists(journal)) {
            state.SkipWithError("the save was not cut short in its commit");
            break;
        }
        state.ResumeTiming();
        jet::Error e;
        const bool opened = jet::Database::open(f.dataFile, *currentFilePassword(18), jet::OpenMode::ReadOnly, e) != nullptr;
        state.PauseTiming();
        if (!opened || QFile::exists(journal)) {
            state.SkipWithError(("the save cut short was not undone: " + e.description.toStdString()).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("recovery of a save cut short in a file of %1 downloads (%2 MB)")
                       .arg(f.downloads)
                       .arg(double(QFile(f.original).size()) / 1e6, 0, 'f', 0)
                       .toStdString());
}
BENCHMARK(BM_RecoveryOfASaveCutShort)
    ->Unit(benchmark::kMillisecond)
    ->Apply(saveSizes);

void BM_SaveByCompactedCopy(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)), saveReadings());
    setSafeUpdateCompactionShare(-1.0);
    SaveRounds rounds("export");
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        state.ResumeTiming();
        double saveMs = 0;
        const qint16 r = timedSave([&] { return Save_Multi_Data_File(*f.source); }, saveMs);
        state.PauseTiming();
        const double exportMs = bareExportMs(f.dataFile);
        state.ResumeTiming();
        if (!rounds.take(state, r == -1, saveMs, exportMs))
            break;
    }
    setSafeUpdateCompactionShare(kCompactionShare);
    rounds.report(state,
                  QStringLiteral("save by a compacted copy into a file of %1 downloads (%2 MB)")
                      .arg(f.downloads)
                      .arg(double(QFile(f.dataFile).size()) / 1e6, 0, 'f', 0),
                  "one bare export");
}
BENCHMARK(BM_SaveByCompactedCopy)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (benchSmoke())
            b->Arg(2)->Iterations(1);
        else
            b->Arg(50)->Iterations(5);
    });

// Index (from 0) in table order of the record the open reads, and its rowid.
qint64 rowIdOf(const QString& path, qint32 record)
{
    sqlite3* db = openKeyed(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Logger_Table ORDER BY Issued_DateTime LIMIT 1 OFFSET ?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, record - 1);
    const qint64 id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return id;
}

// One plain SELECT of the row's text columns through the C API, every text read out.
double selectTextsMs(const QString& path, qint64 rowId, const QByteArray& sql, int columns)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = openKeyed(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, rowId);
    qint64 bytes = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += sqlite3_column_bytes(st, c);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double ms = msSince(t);
    return bytes > 0 ? ms : -1;
}

void BM_OpenDownload(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    f.restore();
    const qint32 record = f.downloads;
    // The row's text columns, from the file's own field list.
    QByteArray sql = "SELECT ";
    int columns = 0;
    {
        jet::Error e;
        auto db = jet::Database::open(f.dataFile, *currentFilePassword(18), jet::OpenMode::ReadOnly, e);
        for (const auto& field : db->fields(kLoggerTable))
            if (field.type == jet::FieldType::Memo || field.type == jet::FieldType::Text)
                sql += QByteArray(columns++ ? ", \"" : "\"") + field.name.toUtf8() + "\"";
    }
    sql += " FROM Logger_Table WHERE rowid = ?";
    const qint64 rowId = rowIdOf(f.dataFile, record);
    // The keys of the candidate passwords are derived once per process: the fresh-process
    // figure below shows that cost.
    Open_Selected_dB(f.dataFile, record);
    std::vector<double> opens, selects, ratios, faults, noWaitRatios;
    NoWaitClock noWait;
    for (auto _ : state) {
        state.PauseTiming();
        Logger_Collection().clear();
        Trace_Data().clear();
        state.ResumeTiming();
        const long faultsBefore = pageFaults();
        QElapsedTimer t;
        t.start();
        const bool ok = Open_Selected_dB(f.dataFile, record);
        const double openMs = msSince(t);
        faults.push_back(double(pageFaults() - faultsBefore));
        state.PauseTiming();
        const double selectMs = selectTextsMs(f.dataFile, rowId, sql, columns);
        Logger_Collection().clear();
        Trace_Data().clear();
        setAppClock(&noWait);
        t.restart();
        const bool noWaitOk = Open_Selected_dB(f.dataFile, record);
        const double noWaitMs = msSince(t);
        setAppClock(nullptr);
        state.ResumeTiming();
        if (!ok || !noWaitOk || selectMs < 0) {
            state.SkipWithError("open or select failed");
            break;
        }
        opens.push_back(openMs);
        selects.push_back(selectMs);
        ratios.push_back(openMs / selectMs);
        noWaitRatios.push_back(noWaitMs / selectMs);
    }
    std::vector<double> fresh, freshCpu;
    for (int i = 0; i < (benchSmoke() ? 1 : 5); ++i) {
        const BenchFreshTime t = benchRunFresh("first_open", f.dataFile + QLatin1Char('|') + QString::number(record));
        fresh.push_back(t.wallMs);
        freshCpu.push_back(t.cpuMs);
    }
    const BenchSpread o = benchSpread(opens), s = benchSpread(selects), r = benchSpread(ratios), fr = benchSpread(fresh),
                      fc = benchSpread(freshCpu), pf = benchSpread(faults), nw = benchSpread(noWaitRatios);
    state.counters["open_ms"] = o.median;
    state.counters["select_ms"] = s.median;
    state.counters["open_per_select"] = r.median;
    state.counters["fresh_open_ms"] = fr.median;
    state.counters["open_page_faults"] = pf.median;
    std::printf("open of one download (%d columns of text): %.1f ms [%.1f-%.1f] beside one plain SELECT of its "
                "texts %.1f ms [%.1f-%.1f]: %.2fx [%.2f-%.2f] (target <= 2x), %zu runs; page faults per open %.0f "
                "[%.0f-%.0f]; %d cores, %s\n",
                columns, o.median, o.low, o.high, s.median, s.low, s.high, r.median, r.low, r.high, ratios.size(),
                pf.median, pf.low, pf.high, benchCores(), benchBuildType());
    std::printf("the same open without its 5 ms wait before opening the file: %.2fx [%.2f-%.2f] of the SELECT\n",
                nw.median, nw.low, nw.high);
    std::printf("first open in a fresh process (keys derived): %.1f ms [%.1f-%.1f]; processor time %.1f ms "
                "[%.1f-%.1f], %zu runs\n", fr.median, fr.low, fr.high, fc.median, fc.low, fc.high, fresh.size());
    f.makeCurrent();
}
BENCHMARK(BM_OpenDownload)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (benchSmoke())
            b->Arg(2)->Iterations(1);
        else
            b->Arg(50)->Iterations(15);
    });

// In a fresh process: the first open of the download, every key derived on the way.
const BenchFreshRegistration firstOpen("first_open", [](const QString& argument) {
    useBenchSettings();
    const QString path = argument.section(QLatin1Char('|'), 0, 0);
    const qint32 record = argument.section(QLatin1Char('|'), 1).toInt();
    QElapsedTimer t;
    t.start();
    const bool ok = Open_Selected_dB(path, record);
    return ok ? msSince(t) : -1.0;
});

} // namespace

KALVIX_BENCH_MAIN()
