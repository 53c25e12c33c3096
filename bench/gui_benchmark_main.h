// The main function of benchmarks that draw: text needs the font database of a GUI application, and Qt's
// offscreen platform provides one without a display.
#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace markplate {

inline int RunGuiBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace markplate
