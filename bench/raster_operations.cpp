// Grey conversion and rotation of a 4000 x 3000 image, on one thread and through ParallelFor, each
// against a plain copy of the same image as the floor. The table at the end gives the ratios.
#include "raster/grey_conversion.h"
#include "raster/linear_bitmap.h"
#include "raster/parallel_for.h"
#include "raster/rotation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace markplate {
namespace {

// Times a copy, a grey conversion and a rotation of generated images, then prints how the times
// relate. RatioReporter stores each time under the benchmark's full name while the usual table is
// printed, and main looks the times up by the same names. The thread setting is global, so the
// benchmarks that change it switch it back on when they finish.
constexpr int32_t Width = 4000;
constexpr int32_t Height = 3000;

// A photograph-like image: smooth gradients with noise, the same on every run.
const TLinearBitmap& SourceImage(int32_t Format) {
    static std::map<int32_t, TLinearBitmap> images;
    auto found = images.find(Format);
    if (found != images.end())
        return found->second;
    // References to map elements stay valid when others are added, so callers can keep this image
    // while another format is generated.
    TLinearBitmap& image = images[Format];
    image.New(Width, Height, Format, 0);
    std::mt19937 random(1);
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = image.ScanLine(y);
        // The loop goes over bytes, not pixels. Byte x = 70 in row y = 50 gets 10 + 10 plus noise
        // of 0 to 15, so 20 to 35, and larger sums wrap at 256.
        for (int32_t x = 0; x < Width * image.PixelSize(); ++x)
            row[x] = static_cast<uint8_t>((x / 7 + y / 5 + (random() & 15)) & 255);
    }
    // Only the 8-bit image gets a palette here. The values wrap as well: i = 7 gives 259, stored
    // as 3.
    if (Format == pf8bit)
        for (int32_t i = 0; i < PaletteBytes; ++i)
            image.Palette()[i] = static_cast<uint8_t>(i * 37);
    return image;
}

void UseThreads(bool parallel) {
    SetParallelForEnabled(parallel);
    SetParallelForProcessorCount(0);
}

void BM_Copy24(benchmark::State& state) {
    const TLinearBitmap& source = SourceImage(pf24bit);
    TLinearBitmap copy;
    for (auto _ : state) {
        copy.Assign(source);
        benchmark::DoNotOptimize(copy.Map());
    }
    // One copy moves 4000 x 3000 x 3 = 36,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t{Width} * Height * 3);
}

void BM_ConvertToGrey(benchmark::State& state) {
    UseThreads(state.range(0) != 0);
    const TLinearBitmap& source = SourceImage(pf24bit);
    TLinearBitmap grey;
    for (auto _ : state) {
        ConvertToGrey(source, grey, 2.2f);
        benchmark::DoNotOptimize(grey.Map());
    }
    UseThreads(true);
}

void BM_RotateImage(benchmark::State& state) {
    UseThreads(state.range(0) != 0);
    const int32_t format = static_cast<int32_t>(state.range(1));
    const TLinearBitmap& source = SourceImage(format);
    for (auto _ : state) {
        state.PauseTiming();
        // RotateImage works in place, so each iteration needs an unrotated copy, made while the
        // clock is stopped.
        TLinearBitmap image(source);
        state.ResumeTiming();
        RotateImage(image, 0xFFFFFF, 0.5, 2.2f);
        benchmark::DoNotOptimize(image.Map());
    }
    UseThreads(true);
}

BENCHMARK(BM_Copy24)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ConvertToGrey)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"parallel"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// The argument names and the fixed iteration count become part of the benchmark names, so a change
// here has to be repeated in the strings in main.
BENCHMARK(BM_RotateImage)
    ->Args({0, pf24bit})
    ->Args({1, pf24bit})
    ->Args({0, pf8bit})
    ->Args({1, pf8bit})
    ->ArgNames({"parallel", "format"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// Keeps each run's time per iteration so that the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only plain iteration runs are stored, not aggregates such as means. If a name is repeated,
    // the last run wins. The base class still prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace
} // namespace markplate

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    markplate::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.Times;
    auto ratio = [&](const std::string& a, const std::string& b) {
        // The count checks come first because indexing a map adds missing names. A benchmark that
        // was filtered out thus yields a ratio of 0 and no division by zero.
        return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
    };
    const std::string copy = "BM_Copy24/min_time:1.000";
    const std::string grey1 = "BM_ConvertToGrey/parallel:0/min_time:1.000";
    const std::string greyN = "BM_ConvertToGrey/parallel:1/min_time:1.000";
    // The numbers after format: must equal the values of pf24bit and pf8bit, as the names carry
    // them as plain integers.
    const std::string rot24s = "BM_RotateImage/parallel:0/format:6/iterations:4";
    const std::string rot24p = "BM_RotateImage/parallel:1/format:6/iterations:4";
    const std::string rot8s = "BM_RotateImage/parallel:0/format:3/iterations:4";
    const std::string rot8p = "BM_RotateImage/parallel:1/format:3/iterations:4";
    std::printf("\n%-34s %12s %12s %12s %12s\n", "operation (4000 x 3000)", "1 thread", "ParallelFor",
                "speed-up", "x copy (par)");
    auto line = [&](const char* name, const std::string& single, const std::string& parallel) {
        // Times are already in milliseconds, the unit set at registration. With 120 ms on one
        // thread, 30 ms in parallel and a 10 ms copy, the last two columns show 4.00x and 3.00x.
        // The 24-bit copy is the yardstick for the 8-bit rotation too.
        std::printf("%-34s %10.1fms %10.1fms %11.2fx %11.2fx\n", name, t[single], t[parallel],
                    ratio(single, parallel), ratio(parallel, copy));
    };
    std::printf("%-34s %10.1fms\n", "plain copy, 24 bits (floor)", t[copy]);
    line("ConvertToGrey 24 -> 8, gamma 2.2", grey1, greyN);
    line("RotateImage 24 bits, gamma 2.2", rot24s, rot24p);
    line("RotateImage 8 bits, colour palette", rot8s, rot8p);
    benchmark::Shutdown();
    return 0;
}
