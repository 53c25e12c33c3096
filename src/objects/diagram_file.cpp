#include "objects/diagram_file.h"

#include "objects/class_table.h"
#include "persistence/deflate.h"
#include "persistence/file_stream.h"

#include <array>

namespace markplate {

namespace {
constexpr std::array<uint8_t, 4> kMagic = {3, 'Z', 'R', 'd'};
} // namespace

void SaveDiagramToStream(const TDiagramContainer& Container, TBaseStream& Stream) {
    for (uint8_t byte : kMagic)
        Stream.WriteUInt8(byte);
    Stream.WriteUInt16(kDiagramVersion);
    TDeflateStream compressed(&Stream, TDeflateStream::kCompress);
    Container.SaveRecord(compressed);
    compressed.Finish();
}

void LoadDiagramFromStream(TDiagramContainer& Container, TBaseStream& Stream) {
    InstallClassTable();
    std::array<uint8_t, 4> magic{};
    for (uint8_t& byte : magic)
        byte = Stream.ReadUInt8();
    if (magic != kMagic)
        throw EInvalidDiagram();
    const int version = Stream.ReadUInt16();
    if (version > kDiagramVersion)
        throw ELaterVersion();
    TDeflateStream compressed(&Stream, TDeflateStream::kDecompress);
    Container.LoadRecordVersion(compressed, version);
}

void SaveDiagramToFile(const TDiagramContainer& Container, const std::string& FileName) {
    SaveFileAtomically(FileName, [&](TBaseStream& Stream) { SaveDiagramToStream(Container, Stream); });
}

void LoadDiagramFromFile(TDiagramContainer& Container, const std::string& FileName) {
    auto file = OpenBufferedFile(FileName, false);
    LoadDiagramFromStream(Container, *file);
}

} // namespace markplate
