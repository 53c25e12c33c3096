// Record writing and reading through the system's streams, side by side with plain standard-library
// peers doing the same byte work: small values into a growable memory stream against appending to a
// std::string, and small buffered file reads against reading the file through an std::ifstream.
#include "persistence/file_stream.h"
#include "persistence/mem_stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace markplate;

namespace {

// Pairs each stream benchmark with a standard-library loop that handles the same number of bytes
// in pieces of the same size. The value pair writes 262144 integers of 4 bytes, 1 MiB, and reads
// them back; the file pair reads one shared 8 MiB file 16 bytes at a time. TestFile creates that
// file on first use and main deletes it after the runs.
constexpr int ValueCount = 1 << 18;

void MemStreamValues(benchmark::State& state) {
    for (auto _ : state) {
        TMemStream stream;
        for (int i = 0; i < ValueCount; ++i)
            stream.WriteInt32(i);
        stream.Seek(0);
        // The sum reaches 34359607296, too large for 32 bits.
        int64_t sum = 0;
        for (int i = 0; i < ValueCount; ++i)
            sum += stream.ReadInt32();
        benchmark::DoNotOptimize(sum);
    }
    // Each value counts once, though it is both written and read; StringValues counts the same
    // way.
    state.SetBytesProcessed(state.iterations() * ValueCount * 4);
}

void StringValues(benchmark::State& state) {
    for (auto _ : state) {
        std::string bytes;
        for (int i = 0; i < ValueCount; ++i) {
            char value[4];
            std::memcpy(value, &i, 4);
            bytes.append(value, 4);
        }
        int64_t sum = 0;
        for (int i = 0; i < ValueCount; ++i) {
            int32_t value;
            std::memcpy(&value, bytes.data() + i * 4, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * ValueCount * 4);
}

std::string TestFile() {
    static std::string path = [] {
        // The process id keeps benchmark processes running at the same time from sharing a file.
        std::string name = "/tmp/markplate-bench-streams-" + std::to_string(::getpid());
        std::string data(8 << 20, 'x');
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(name, std::ios::binary) << data;
        return name;
    }();
    return path;
}

void BufferedFileSmallReads(benchmark::State& state) {
    std::string path = TestFile();
    for (auto _ : state) {
        auto chain = OpenBufferedFile(path, false);
        char piece[16];
        int64_t total = 0;
        while (!chain->EndOfStream())
            total += chain->Read(piece, 16);
        benchmark::DoNotOptimize(total);
        // Opening the file and releasing the chain are part of the timed work, as they are for the
        // ifstream.
        FreeChain(std::move(chain));
    }
    state.SetBytesProcessed(state.iterations() * (8 << 20));
}

void IfstreamSmallReads(benchmark::State& state) {
    std::string path = TestFile();
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        char piece[16];
        int64_t total = 0;
        // 8 MiB is a multiple of 16, so no short piece is lost when the read at the end of the
        // file fails and stops the loop.
        while (file.read(piece, 16))
            total += file.gcount();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (8 << 20));
}

} // namespace

BENCHMARK(MemStreamValues);
BENCHMARK(StringValues);
BENCHMARK(BufferedFileSmallReads);
BENCHMARK(IfstreamSmallReads);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(TestFile().c_str());
    return 0;
}
