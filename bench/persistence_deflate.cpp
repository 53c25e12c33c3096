// Deflate speed against zlib on the same samples in the same run: compression against zlib level 6
// (with the compressed sizes of ours, zlib -6 and zlib -9), decompression against zlib's inflate on the
// same zlib-made stream, plus ours on our own output.
#include "persistence/deflate.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace markplate;

namespace {

// Runs five generated samples of 1 MiB each through our deflate stream and through zlib, in both
// directions. The initializer of kRegistered builds the samples and registers the benchmarks
// before main starts, handing each one a pointer into the static vector, which therefore must stay
// unchanged. Compressed input for the inflate runs is made before the timed loop, and the inflated
// result is compared with the sample after it. Both sides use raw deflate data, and speeds count
// uncompressed bytes.
struct Sample {
    const char* Name;
    std::string Data;
};

std::string Text(size_t Size) {
    static const char* words[] = {"the",    "diagram", "layer",  "of",    "and",       "connector", "page",
                                  "a",      "text",    "object", "shape", "rectangle", "to",        "with",
                                  "stream", "curve",   "in",     "line",  "arrow",     "group",     "Markup",
                                  "font",   "colour",  "width",  "height"};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < Size) {
        // The 25 is the number of entries in words and has to change with the list.
        s += words[rng() % 25];
        s += (rng() % 11 == 0) ? ".\n" : " ";
    }
    // The loop overshoots by up to one word, so the cut may fall inside a word.
    s.resize(Size);
    return s;
}

std::string Records(size_t Size) {
    // Object records: small integers, coordinates and doubles, as a saved diagram holds them.
    std::mt19937 rng(2);
    std::string s;
    while (s.size() < Size) {
        // Each record takes 32 bytes, six 4-byte integers and a double, so 1 MiB holds exactly
        // 32768 of them and the final resize cuts nothing off.
        int32_t v[6] = {int32_t(rng() % 8),           int32_t(rng() % 640080), int32_t(rng() % 640080),
                        int32_t(2520 * (rng() % 50)), int32_t(0x00FFFFFF),     int32_t(rng() % 3)};
        // A whole number of degrees turned into radians, 90 giving about 1.5708, so at most 360
        // different doubles occur and their byte patterns repeat.
        double d = double(rng() % 360) * 0.0174532925;
        s.append(reinterpret_cast<const char*>(v), sizeof v);
        s.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    s.resize(Size);
    return s;
}

// Uniform random bytes leave deflate nothing to gain, so this sample shows the cost of data that
// does not shrink.
std::string Random(size_t Size) {
    std::mt19937 rng(3);
    std::string s(Size, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

std::string Image(size_t Size) {
    // A 24-bit picture: smooth gradients with some noise.
    std::mt19937 rng(4);
    std::string s;
    for (size_t i = 0; s.size() < Size; ++i) {
        // Rows are 800 pixels wide, and only the first byte of a pixel carries noise. Pixel i =
        // 1000 is x = 200, y = 1 and gives the bytes 66 to 69, 0 and 40.
        size_t x = i % 800, y = i / 800;
        s.push_back(char((x / 3 + (rng() % 4)) & 0xFF));
        s.push_back(char((y / 2) & 0xFF));
        s.push_back(char(((x + y) / 5) & 0xFF));
    }
    s.resize(Size);
    return s;
}

// Runs of 1 to 3000 equal bytes, drawn from four values. A deflate match covers at most 258 bytes,
// so a long run takes a chain of matches.
std::string Runs(size_t Size) {
    std::mt19937 rng(5);
    std::string s;
    while (s.size() < Size)
        s.append(1 + rng() % 3000, char(rng() % 4));
    s.resize(Size);
    return s;
}

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"text", Text(1 << 20)},     {"records", Records(1 << 20)}, {"image", Image(1 << 20)},
        {"random", Random(1 << 20)}, {"runs", Runs(1 << 20)},
    };
    return samples;
}

std::string ZlibDeflate(const std::string& Data, int Level) {
    z_stream z{};
    deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after deflateInit2 because it depends on the stream's settings. With
    // that much room one Z_FINISH call is enough, and the buffer is then trimmed to the bytes
    // written.
    std::string out(deflateBound(&z, uLong(Data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = uInt(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string OurDeflate(const std::string& Data) {
    TMemStream out;
    {
        TDeflateStream deflate(&out, TDeflateStream::kCompress);
        deflate.Write(Data.data(), int32_t(Data.size()));
        // The stream has to be finished, and the scope closed, before the bytes are taken from
        // out.
        deflate.Finish();
    }
    return out.ToBytes();
}

void CompressOurs(benchmark::State& state, const Sample* s) {
    size_t size = 0;
    for (auto _ : state) {
        TMemStream out;
        {
            TDeflateStream deflate(&out, TDeflateStream::kCompress);
            deflate.Write(s->Data.data(), int32_t(s->Data.size()));
            deflate.Finish();
        }
        size = size_t(out.Size());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * s->Data.size()));
    state.counters["size"] = double(size);
    // Both zlib sizes are worked out after the timed loop, so they add nothing to our time.
    state.counters["zlib6_size"] = double(ZlibDeflate(s->Data, 6).size());
    state.counters["zlib9_size"] = double(ZlibDeflate(s->Data, 9).size());
}

void CompressZlib6(benchmark::State& state, const Sample* s) {
    size_t size = 0;
    for (auto _ : state) {
        // The time includes allocating and zero-filling the output buffer inside ZlibDeflate.
        size = ZlibDeflate(s->Data, 6).size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * s->Data.size()));
    state.counters["size"] = double(size);
}

void InflateOurs(benchmark::State& state, const Sample* s, bool OwnStream) {
    const std::string compressed = OwnStream ? OurDeflate(s->Data) : ZlibDeflate(s->Data, 6);
    std::string out(s->Data.size(), '\0');
    for (auto _ : state) {
        // Decoding uses up the input, so each iteration wraps the same compressed bytes in a new
        // stream. The cast only satisfies the constructor's parameter type.
        TMemBlockStream in(const_cast<char*>(compressed.data()), int32_t(compressed.size()));
        TDeflateStream inflate(&in, TDeflateStream::kDecompress);
        inflate.Read(out.data(), int32_t(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Comparing here keeps the check out of the timing; out holds the result of the last
    // iteration.
    if (out != s->Data)
        state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations() * s->Data.size()));
}

void InflateZlib(benchmark::State& state, const Sample* s) {
    const std::string compressed = ZlibDeflate(s->Data, 6);
    std::string out(s->Data.size(), '\0');
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = uInt(compressed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != s->Data)
        state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations() * s->Data.size()));
}

const bool kRegistered = [] {
    // The loop variable must be a reference: &s is kept until the benchmarks run, and the address
    // of a copy would dangle by then.
    for (const Sample& s : Samples()) {
        std::string name = s.Name;
        benchmark::RegisterBenchmark(("compress/ours/" + name).c_str(), CompressOurs, &s);
        benchmark::RegisterBenchmark(("compress/zlib6/" + name).c_str(), CompressZlib6, &s);
        benchmark::RegisterBenchmark(("inflate/ours/" + name).c_str(), InflateOurs, &s, false);
        benchmark::RegisterBenchmark(("inflate/zlib/" + name).c_str(), InflateZlib, &s);
        benchmark::RegisterBenchmark(("inflate/ours_own_stream/" + name).c_str(), InflateOurs, &s, true);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
