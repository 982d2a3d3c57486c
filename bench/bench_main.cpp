#include <QApplication>
#include <benchmark/benchmark.h>

// Rendering benchmarks need fonts and a paint engine, so the program owns a
// QApplication (the explorer's benchmarks make its window) on the offscreen
// platform, as the tests do.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
