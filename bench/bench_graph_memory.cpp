// Memory of the multi-channel graph path: a download of 9 channels x 10^6 readings handed from
// the readings array (Trace_Data) to the graph document, and the plot's level-of-detail index
// built for every channel as the first repaint builds it. Both figures are over the readings'
// own bytes (X double + nine Y float), the target being <= 1.2:
//  - peak_ratio: the most heap in use at any moment of the load and the index build, beyond
//    what was in use before the readings were made;
//  - retained_ratio: heap in use once the graph holds the readings (the trace emptied, the
//    index built), beyond the same starting point.
// The heap is counted by wrapping the C library's allocator in this program, so every block
// (Qt's arrays, operator new) counts and freed ones stop counting at once. Under
// AddressSanitizer (the smoke run) nothing is counted and the ratios read 0.
#include "support/bench_main.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/new_graph_document.h"
#include "platform/chart/plot_model.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define KALVIX_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVIX_COUNT_HEAP 0
#endif
#endif
#ifndef KALVIX_COUNT_HEAP
#define KALVIX_COUNT_HEAP 1
#endif

namespace {

std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void counted(void* p)
{
    if (!p)
        return;
    const long long now = g_inUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed)
                          + static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void uncounted(void* p)
{
    if (p)
        g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

#if KALVIX_COUNT_HEAP
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p || n == 0)
        g_inUse.fetch_sub(before, std::memory_order_relaxed);
    counted(p);
    return p;
}
void free(void* p)
{
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) { return memalign(4096, n); }
void* pvalloc(size_t n) { return memalign(4096, (n + 4095) / 4096 * 4096); }
}
#endif

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

constexpr int kChannels = 9;

int readings() { return benchSmoke() ? 2000 : 1000000; }

DataSet networkDataSet(int readingCount)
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
    lp.Sample_Rate = 10;
    lp.Readings = readingCount;
    lp.Start_Time_Stamp = 46000.0;
    q.Log_Params = lp;
    const qint32 types[10] = {0, 6, 8, 6, 8, 0, 1, 2, 3, 99};
    for (int n = 1; n <= kChannels; ++n) {
        Graph_Information g;
        g.ShowOnGraph = true;
        g.InputType = types[n];
        g.SubSet = Byte(n - 1);
        g.YaxisIndex = Byte((n - 1) % 4 + 1);
        q.Graph_Info.add(g, channelKey(n));
    }
    q.HorzLine_Info.add(Horizontal_Lines{});
    return q;
}

TraceRecord traceOf(int readingCount)
{
    TraceRecord t = TraceRecord::empty();
    t.XData.resize(readingCount);
    for (int i = 0; i < readingCount; ++i)
        t.XData[i] = 46000.0 + i * 10.0 / 86400.0;
    for (int n = 1; n <= kChannels; ++n) {
        QVector<float> y(readingCount);
        for (int i = 0; i < readingCount; ++i)
            y[i] = float(5 + n * 3 + 4 * std::sin(i / (300.0 + 40 * n)) + (i % 7) * 0.05);
        t.y(n) = std::move(y);
    }
    return t;
}

void BM_GraphMemory_9ch(benchmark::State& state)
{
    const int n = readings();
    const double readingBytes = double(n) * (sizeof(double) + kChannels * sizeof(float));
    double peakRatio = 0, retainedRatio = 0;
    for (auto _ : state) {
        auto plot = std::make_unique<chart::PlotModel>();
        auto doc = std::make_unique<NewGraphDocument>(*plot);
        LoadEnvironment env;
        env.texts = [](const QString&, const QString& key) { return key; };
        env.dataFromFile = true;
        env.dateText = [](double day) { return QString::number(day); };
        const long long before = g_inUse.load();
        TraceRecord trace = traceOf(n);
        g_peak.store(g_inUse.load());
        if (!doc->load(std::make_shared<DataSet>(networkDataSet(n)), trace, env))
            state.SkipWithError(doc->error().toUtf8().constData());
        for (int s = 0; s < plot->subsetCount(); ++s)
            benchmark::DoNotOptimize(plot->index(s));
        peakRatio = double(g_peak.load() - before) / readingBytes;
        retainedRatio = double(g_inUse.load() - before) / readingBytes;
        state.PauseTiming();
        doc.reset();
        plot.reset();
        state.ResumeTiming();
    }
    state.counters["readings_MB"] = readingBytes / 1e6;
    state.counters["peak_ratio"] = peakRatio;
    state.counters["retained_ratio"] = retainedRatio;
    state.counters["target_ratio"] = 1.2;
}

} // namespace

BENCHMARK(BM_GraphMemory_9ch)->Unit(benchmark::kMillisecond)->Iterations(3);

KALVIX_BENCH_MAIN()
