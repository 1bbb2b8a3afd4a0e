// A full scan of a folder of data files of mixed families into the record list, each run in a
// fresh process (no key derived before), and the cost of one wrong password candidate; a file
// beside the journal of a save cut short opened with the group's passwords in turn.
#include "support/bench_main.h"

#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/records/record_scan.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_keys.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "support/file_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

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

void useScanSettings()
{
    setDataFilePasswords(&benchPasswords());
    appConfig().Open_Filter_Group = 1;
    appConfig().Single_Byte_Code_Page = true;
}

double today() { return std::floor(oledate::fromDateTime(QDateTime::currentDateTime())); }

// In a fresh process (no key derived before): one full scan of the folder; fails unless every
// download is listed.
const BenchFreshRegistration freshScan("scan", [](const QString& argument) {
    useScanSettings();
    const QString folder = argument.section(QLatin1Char('|'), 0, 0);
    const qsizetype expected = argument.section(QLatin1Char('|'), 1).toLongLong();
    const double day = today();
    const auto t = std::chrono::steady_clock::now();
    const auto r = records::Scan_Logger_Files(folder, day - 30, day + 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    if (r.rows.size() != expected) {
        std::fprintf(stderr, "listed %lld of %lld downloads\n", qlonglong(r.rows.size()), qlonglong(expected));
        return -1.0;
    }
    return ms;
});

void BM_ScanFolder(benchmark::State& state)
{
    useScanSettings();
    QTemporaryDir dir;
    const double day = today();
    const int files = benchSmoke() ? 5 : 500;
    const int downloads = 10;
    const int kinds[][2] = {{6, 2}, {3, 2}, {12, 4}, {19, 5}, {20, 4}, {23, 6}, {13, 5}, {9, 2}};
    // The same files twice: once named by family (a few name prefixes), once each with a name
    // prefix of its own (the last-winner shortcut never helps there).
    const QString byFamily = dir.filePath(QStringLiteral("by-family"));
    const QString ownPrefix = dir.filePath(QStringLiteral("own-prefix"));
    QDir().mkpath(byFamily);
    QDir().mkpath(ownPrefix);
    for (int i = 0; i < files; ++i) {
        const auto& k = kinds[i % 8];
        const QString path = byFamily + QStringLiteral("/F%1_%2.sdb").arg(k[0]).arg(i);
        makeFile(path, k[0], k[1], day, downloads);
        QFile::copy(path, ownPrefix + QStringLiteral("/F%1x%2_A.sdb").arg(k[0]).arg(i));
    }
    const QString expected = QLatin1Char('|') + QString::number(files * downloads);
    std::vector<double> familyMs, ownMs, familyCpu, ownCpu;
    bool failed = false;
    for (auto _ : state) {
        for (int r = 0; r < (benchSmoke() ? 1 : 3); ++r) {
            const BenchFreshTime a = benchRunFresh("scan", byFamily + expected);
            const BenchFreshTime b = benchRunFresh("scan", ownPrefix + expected);
            failed = failed || a.wallMs < 0 || b.wallMs < 0;
            familyMs.push_back(a.wallMs);
            familyCpu.push_back(a.cpuMs);
            ownMs.push_back(b.wallMs);
            ownCpu.push_back(b.cpuMs);
        }
    }
    if (failed)
        state.SkipWithError("a scan failed");
    const BenchSpread a = benchSpread(familyMs), b = benchSpread(ownMs), ac = benchSpread(familyCpu), bc = benchSpread(ownCpu);
    std::printf("full scan of %d files x %d downloads in a fresh process: %.0f ms [%.0f-%.0f] (target < 2000 ms); "
                "processor time %.0f ms [%.0f-%.0f], %zu runs\n",
                files, downloads, a.median, a.low, a.high, ac.median, ac.low, ac.high, familyMs.size());
    std::printf("the same, every file with its own name prefix: %.0f ms [%.0f-%.0f]; processor time %.0f ms [%.0f-%.0f], "
                "%zu runs\n", b.median, b.low, b.high, bc.median, bc.low, bc.high, ownMs.size());
    state.counters["scan_ms"] = a.median;
    state.counters["own_prefix_scan_ms"] = b.median;

    // One wrong candidate once its key is cached.
    const QString one = byFamily + QStringLiteral("/F6_0.sdb");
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

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A save of one more download into path killed in its commit, after page 1 went into the file:
// the file beside the journal of a save cut short, which the next open rolls back.
bool crashed(const QString& path, const QString& password)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        jet::Error e;
        auto db = jet::Database::open(path, password, jet::OpenMode::ReadWrite, e);
        if (!db || !db->makeCommitsDurable())
            ::_exit(2);
        int writes = 0;
        jet::faults::setDatabaseWriteHook([&](const QString& p, qint64) {
            if (p == path && writes++ == 1)
                ::raise(SIGKILL);
        });
        db->begin();
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        rs->addNew();
        rs->setField(QStringLiteral("Manufacturer_Serial_No"), jet::Value(QStringLiteral("cut short")));
        rs->update();
        db->commit();
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && QFile::exists(jet::journalPathOf(path));
}

// A file beside the journal of a save cut short, opened as the listing opens a file of a family
// it does not know yet: the group's passwords in turn, the file's own last. The journal is judged
// once for the open; the references: the journal judged anew for each password (an open per
// password, as before), and the same file without a journal, where the passwords that fail its
// page 1 are passed over without an open.
void BM_OpenBesideACrashJournal(benchmark::State& state)
{
    useScanSettings();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("F23_crash.sdb"));
    makeFile(path, 23, 6, today(), benchSmoke() ? 5 : 100);
    const QByteArray whole = test::readAll(path);
    QStringList passwords;
    for (const auto& c : records::Scan_Candidates(1))
        passwords << *Data_File_Password(c.passwordType, c.passwordGeneration);
    // Every key derived before: what is timed is the open, not the derivations (see BM_ScanFolder).
    for (const QString& pw : std::as_const(passwords))
        jet::rawKey(pw);
    if (!crashed(path, passwords.back())) {
        state.SkipWithError("the save was not cut short");
        return;
    }
    const QByteArray file = test::readAll(path);
    const QByteArray journal = test::readAll(jet::journalPathOf(path));
    const QByteArray marker = test::readAll(jet::journalMarkPathOf(path));
    enum class Way { Once, Anew, NoJournal };
    // One open, the crash state (or the file whole, without a journal) put back before it.
    const auto openOnce = [&](Way way) {
        writeBytes(path, way == Way::NoJournal ? whole : file);
        if (way != Way::NoJournal) {
            writeBytes(jet::journalPathOf(path), journal);
            writeBytes(jet::journalMarkPathOf(path), marker);
        }
        jet::Error e;
        std::unique_ptr<jet::Database> db;
        const auto t = std::chrono::steady_clock::now();
        // As the listing opens a file: passwords that fail page 1 passed over (beside a journal, none is).
        const jet::FirstPage firstPage(path);
        jet::PasswordTrial trial(path);
        for (const QString& pw : std::as_const(passwords)) {
            if (!firstPage.mayFit(pw))
                continue;
            db = way == Way::Anew ? jet::Database::open(path, pw, jet::OpenMode::ReadOnly, e) : trial.open(pw, jet::OpenMode::ReadOnly, e);
            if (db || e.kind != jet::ErrorKind::BadPassword)
                break;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        return db && !QFile::exists(jet::journalPathOf(path)) ? ms : -1.0;
    };
    std::vector<double> once, anew, none;
    for (auto _ : state) {
        for (int r = 0; r < (benchSmoke() ? 1 : 15); ++r) {
            once.push_back(openOnce(Way::Once));
            anew.push_back(openOnce(Way::Anew));
            none.push_back(openOnce(Way::NoJournal));
        }
    }
    for (const auto* figures : {&once, &anew, &none})
        if (std::any_of(figures->begin(), figures->end(), [](double ms) { return ms < 0; }))
            state.SkipWithError("an open failed");
    const BenchSpread a = benchSpread(once), b = benchSpread(anew), c = benchSpread(none);
    std::printf("open beside a crash journal, %lld passwords tried, the file's own last: %.1f ms [%.1f-%.1f] (reference: the "
                "journal judged anew for each password %.1f ms [%.1f-%.1f]; the file without a journal %.1f ms [%.1f-%.1f]), "
                "%zu runs, %s build\n",
                qlonglong(passwords.size()), a.median, a.low, a.high, b.median, b.low, b.high, c.median, c.low, c.high,
                once.size(), KALVIX_BENCH_BUILD_TYPE);
    state.counters["crash_open_ms"] = a.median;
    state.counters["crash_open_judged_anew_ms"] = b.median;
    state.counters["open_without_journal_ms"] = c.median;
    setDataFilePasswords(nullptr);
}
BENCHMARK(BM_OpenBesideACrashJournal)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

KALVIX_BENCH_MAIN()
