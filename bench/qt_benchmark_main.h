// main() for benchmarks of the window's flows: a QApplication on the
// offscreen platform unless another is asked for, then Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#define KARVELO_QT_BENCHMARK_MAIN()                                                        \
    int main(int argc, char** argv) {                                                      \
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv);                                                      \
        benchmark::Initialize(&argc, argv);                                                \
        benchmark::RunSpecifiedBenchmarks();                                               \
        benchmark::Shutdown();                                                             \
        return 0;                                                                          \
    }
