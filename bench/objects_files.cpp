// Saving and loading a 20,000-object diagram, in MB/s of file and objects per second, side by side with
// zlib compressing and inflating the same uncompressed container record (the peer for the deflate part).
#include "model/diagram.h"
#include "model/ellipse_object.h"
#include "model/polygon_object.h"
#include "model/rectangle_object.h"
#include "objects/diagram_file.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

using namespace markplate;

namespace {

// Measures four operations on one generated document, which is built once and shared. Saving
// serialises it anew in each iteration, while loading and the zlib runs prepare their input bytes
// before the timed loop. Report rates all four by the size of the compressed file, not of the
// larger record, so their MB/s figures can be set side by side.
constexpr int kObjects = 20000;

// Rectangles with text, ellipses, polygons and lines glued to the shape before them, in equal parts.
TDiagramContainer& Document() {
    static TDiagramContainer doc;
    // The flag makes the first call fill the document; later calls return the same object, so a
    // change made by one benchmark would show in those after it.
    static bool made = false;
    if (!made) {
        doc.New();
        TDiagramLayer& layer = *doc.Page(0)->Layer(0);
        for (int i = 0; i < kObjects; ++i) {
            const int32_t x = (i % 100) * 5000, y = (i / 100) * 4000;
            std::unique_ptr<TBaseObject> obj;
            switch (i % 4) {
            case 0: {
                auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
                rectangle->SetText("\\BStep " + std::to_string(i) + "\\b of the process");
                obj = std::move(rectangle);
                break;
            }
            case 1:
                obj = TBaseObject::CreateNew<TEllipseObject>();
                break;
            case 2: {
                auto polygon = TBaseObject::CreateNew<TPolygonObject>();
                // These points lie between 0 and 1 and do not depend on FRect, which is set only
                // after the switch.
                polygon->FLinkPoints = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
                obj = std::move(polygon);
                break;
            }
            default: {
                auto line = TBaseObject::CreateNew<TStraightLineObject>();
                // Lines fall on i % 4 == 3, so i - 1 is a polygon and is never negative: the first
                // line, i = 3, refers to object 2. Only end 0 is linked.
                line->FEnds[0].ObjIndex = i - 1;
                obj = std::move(line);
                break;
            }
            }
            // The common box is set here, before the move into the layer leaves obj empty.
            obj->FRect = {x, y, x + 4000, y + 3000};
            layer.Add(std::move(obj));
        }
        // The lines hold plain indexes up to this point, so this has to run after the loop has
        // added the objects.
        layer.ResolveAllLinkIndexes();
        made = true;
    }
    return doc;
}

std::string SavedFile() {
    TMemStream stream;
    SaveDiagramToStream(Document(), stream);
    return stream.ToBytes();
}

std::string Record() {
    TMemStream stream;
    Document().SaveRecord(stream);
    return stream.ToBytes();
}

void Report(benchmark::State& state, size_t Bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}

void BM_SaveDiagram(benchmark::State& state) {
    const TDiagramContainer& doc = Document();
    size_t size = 0;
    for (auto _ : state) {
        TMemStream stream;
        SaveDiagramToStream(doc, stream);
        size = static_cast<size_t>(stream.Size());
        benchmark::DoNotOptimize(size);
    }
    Report(state, size);
    state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_LoadDiagram(benchmark::State& state) {
    const std::string bytes = SavedFile();
    for (auto _ : state) {
        // A new container per iteration means that its construction and destruction are timed
        // along with the load.
        TDiagramContainer doc;
        TMemStream input(bytes);
        LoadDiagramFromStream(doc, input);
        benchmark::DoNotOptimize(doc.Count());
    }
    Report(state, bytes.size());
}

// The peer: zlib level 6 over the same record, and its inflate of that stream.
void BM_ZlibCompressRecord(benchmark::State& state) {
    const std::string record = Record();
    // compressBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream.
    std::string out(compressBound(static_cast<uLong>(record.size())), '\0');
    size_t size = 0;
    for (auto _ : state) {
        z_stream z{};
        // Negative window bits select raw deflate with a 32 KB window and no zlib header or
        // checksum.
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(record.data()));
        z.avail_in = static_cast<uInt>(record.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        size = z.total_out;
        deflateEnd(&z);
    }
    // The 6 added bytes match the ones BM_ZlibInflateRecord skips at the start of a saved file, so
    // file_bytes compares like with like: 1000 bytes of deflate output count as 1006.
    Report(state, size + 6);
    state.counters["file_bytes"] = static_cast<double>(size + 6);
}

void BM_ZlibInflateRecord(benchmark::State& state) {
    const std::string record = Record();
    const std::string file = SavedFile();
    std::string out(record.size(), '\0');
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        // Raw inflate has to start at the deflate data, so the first 6 bytes of the saved file are
        // passed over here and taken off the input length below.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + 6));
        z.avail_in = static_cast<uInt>(file.size() - 6);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, file.size());
}

} // namespace

BENCHMARK(BM_SaveDiagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDiagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateRecord)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
