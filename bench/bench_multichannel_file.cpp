// The safe update and the open of a multi-channel data file, each beside its floor: one
// encrypted rewrite of the same file (sqlcipher_export alone) for the save, and reading the
// download's column texts for the open.
#include "support/bench_main.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/graph_readings.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_rows.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/netlogger/reading_codec.h"
#include "platform/prompt.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace kalvix;
using namespace kalvix::multichannel;

namespace {

// Answers every box with its default, silently.
class SilentPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest&) override { return PromptResult::Ok; }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
};

struct Fixture {
    QTemporaryDir dir;
    DataFilePasswordTable passwords;
    SilentPrompts prompts;
    QString dataFile;
    int readings = 0;
    int downloads = 0;
    TraceRecord trace;
    std::unique_ptr<TraceReadingsSource> source;

    Fixture()
    {
        readings = benchSmoke() ? 64 : 65536;
        downloads = benchSmoke() ? 3 : 50;
        int i = 0;
        for (const auto& c : openCandidates())
            passwords.insert(c.loggerType, c.generation, QStringLiteral("bench-%1-%2-%3").arg(c.loggerType).arg(c.generation).arg(++i));
        setDataFilePasswords(&passwords);
        setPromptService(&prompts);
        appConfig().Logger_File_Path = dir.path() + "/Logger Files";
        QDir().mkpath(appConfig().Logger_File_Path);

        Logger_Collection().clear();
        Logger_Collection().add(networkDataSet(0), "current");
        trace = TraceRecord::empty();
        trace.XData.resize(readings);
        for (int s = 0; s < readings; ++s)
            trace.XData[s] = 46000.0 + s * 10.0 / 86400.0;
        for (int n = 1; n <= 9; ++n) {
            QVector<float> y(readings);
            const qint32 type = graphInfo(Logger_Collection().item(1)).item(n).InputType;
            for (int s = 0; s < readings; ++s)
                y[s] = n == 9 ? float(s % 60000) : *netlogger::Decode_Reading(1000 + (s * 7 + n) % 30000, type, 0);
            trace.y(n) = y;
        }
        source = std::make_unique<TraceReadingsSource>(trace, Logger_Collection().item(1), 0);

        // The file with its earlier downloads, written in one go.
        const DataSet& ds = Logger_Collection().item(1);
        dataFile = multiDataFilePath(appConfig().Logger_File_Path, 18, typeString(ds), serialNo(ds));
        Create_Multi_dB(dataFile, 18);
        jet::Error e;
        auto db = jet::Database::open(dataFile, *currentFilePassword(18), jet::OpenMode::ReadWrite, e);
        db->begin();
        for (int d = 1; d <= downloads; ++d) {
            DataSet earlier = networkDataSet(d);
            Add_Download_Rows(*db, earlier, 18, RowSources{*source, 0, QStringLiteral("Bench")}, true);
        }
        db->commit();
    }

    static DataSet networkDataSet(int download)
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
        lp.Readings = benchSmoke() ? 64 : 65536;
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
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// One encrypted rewrite of the data file, the floor of any update that keeps the file whole.
double exportOnceMs()
{
    Fixture& f = fixture();
    const QString target = f.dir.path() + "/export.sdb";
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    jet::Error e;
    jet::compactDatabase(f.dataFile, *currentFilePassword(18), target, *currentFilePassword(18), e, false);
    const qint64 ns = t.nsecsElapsed();
    QFile::remove(target);
    return ms(ns);
}

void BM_SaveDownloadSafely(benchmark::State& state)
{
    Fixture& f = fixture();
    double saveMs = 0, exportMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qint16 r = Save_Multi_Data_File(*f.source);
        saveMs += ms(t.nsecsElapsed());
        if (r != -1)
            state.SkipWithError("save failed");
        state.PauseTiming();
        exportMs += exportOnceMs();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = saveMs / n;
    state.counters["export_ms"] = exportMs / n;
    state.counters["save_per_export"] = saveMs / exportMs;
    std::printf("safe save %.1f ms beside one encrypted rewrite %.1f ms: %.2fx (target <= 1.5x)\n", saveMs / n,
                exportMs / n, saveMs / exportMs);
}
BENCHMARK(BM_SaveDownloadSafely)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the download's column texts alone (the readings columns and the reader's fields).
double readTextsOnceMs(int record)
{
    Fixture& f = fixture();
    QElapsedTimer t;
    t.start();
    jet::Error e;
    auto db = jet::Database::open(f.dataFile, *currentFilePassword(18), jet::OpenMode::ReadOnly, e);
    auto rs = db->openTable(kLoggerTable);
    rs->moveTo(record - 1);
    rs->readWholeRow();   // the quickest way to the texts: one read of the row
    qsizetype chars = 0;
    chars += rs->field("LOGGED_DATA_X").toText().size();
    for (int n = 1; n <= 9; ++n)
        chars += rs->field(QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n)).toText().size();
    benchmark::DoNotOptimize(chars);
    return ms(t.nsecsElapsed());
}

void BM_OpenDownload(benchmark::State& state)
{
    Fixture& f = fixture();
    // The keys of every candidate password are derived once per process: not part of an open.
    Open_Selected_dB(f.dataFile, 1);
    double openMs = 0, textMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Logger_Collection().clear();
        Trace_Data().clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const bool ok = Open_Selected_dB(f.dataFile, f.downloads);
        openMs += ms(t.nsecsElapsed());
        if (!ok)
            state.SkipWithError("open failed");
        state.PauseTiming();
        textMs += readTextsOnceMs(f.downloads);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openMs / n;
    state.counters["column_texts_ms"] = textMs / n;
    state.counters["open_per_texts"] = openMs / textMs;
    std::printf("open of one download %.1f ms beside reading its column texts %.1f ms: %.2fx (target <= 2x)\n",
                openMs / n, textMs / n, openMs / textMs);
}
BENCHMARK(BM_OpenDownload)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

KALVIX_BENCH_MAIN()
