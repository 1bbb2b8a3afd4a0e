#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

// KALVIX_BENCH_SMOKE=1 (set by CTest) asks a benchmark for tiny inputs: it only proves it runs.
inline bool benchSmoke() { return qEnvironmentVariableIntValue("KALVIX_BENCH_SMOKE") == 1; }

// A main for each benchmark program: an offscreen application and a temporary data root.
#define KALVIX_BENCH_MAIN()                                                         \
    int main(int argc, char** argv)                                                 \
    {                                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                \
        QTemporaryDir root;                                                         \
        qputenv("KALVIX_DATA_ROOT", root.path().toUtf8());                          \
        QApplication app(argc, argv);                                               \
        ::benchmark::Initialize(&argc, argv);                                       \
        ::benchmark::RunSpecifiedBenchmarks();                                      \
        ::benchmark::Shutdown();                                                    \
        return 0;                                                                   \
    }
