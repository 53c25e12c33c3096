/*
 * Writes and reads a diagram as a plain header followed by a deflated container record. The header
 * stays outside the compression, so a load can refuse a foreign or newer file before inflating
 * anything. The version it yields goes on to the record reader, since the fields present depend on
 * it.
 */
#include "objects/diagram_file.h"

#include "model/record_fields.h"
#include "objects/class_table.h"
#include "persistence/deflate.h"
#include "persistence/file_stream.h"

namespace markplate {

void WriteFileHeader(TBaseStream& Stream, const TFileMagic& Magic) {
    for (uint8_t byte : Magic)
        Stream.WriteUInt8(byte);
    Stream.WriteUInt16(kDiagramVersion);
}

bool ReadFileHeader(TBaseStream& Stream, const TFileMagic& Magic, int& Version) {
    TFileMagic magic{};
    for (uint8_t& byte : magic)
        byte = Stream.ReadUInt8();
    // On a mismatch the magic bytes are already consumed and Version keeps the caller's value.
    if (magic != Magic)
        return false;
    Version = Stream.ReadUInt16();
    if (Version > kDiagramVersion)
        throw ELaterVersion();
    return true;
}

void SaveDiagramToStream(const TDiagramContainer& Container, TBaseStream& Stream) {
    WriteFileHeader(Stream, kDiagramMagic);
    TDeflateStream compressed(&Stream, TDeflateStream::kCompress);
    Container.SaveRecord(compressed);
    compressed.Finish();
}

void LoadDiagramFromStream(TDiagramContainer& Container, TBaseStream& Stream, const TReadLimits& Limits) {
    int version = 0;
    if (!ReadFileHeader(Stream, kDiagramMagic, version))
        throw EInvalidDiagram();
    TReadBudget budget(Limits);
    TDeflateStream compressed(&Stream, TDeflateStream::kDecompress);
    // Both limits must be in place before the first field is read. The budget is declared ahead of
    // the stream that points to it and so outlives it.
    compressed.SetOutputLimit(Limits.InflatedBytes);
    compressed.SetReadBudget(&budget);
    ReadRecordFields(Container, compressed, version, &StoredClasses());
}

void SaveDiagramToFile(const TDiagramContainer& Container, const std::string& FileName) {
    SaveFileAtomically(FileName, [&](TBaseStream& Stream) { SaveDiagramToStream(Container, Stream); });
}

void LoadDiagramFromFile(TDiagramContainer& Container, const std::string& FileName) {
    auto file = OpenBufferedFile(FileName, false);
    LoadDiagramFromStream(Container, *file);
}

} // namespace markplate
