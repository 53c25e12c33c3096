// The diagram file: a short header (magic "ZRd" and the version) followed by the container record,
// compressed as one raw deflate stream.
#pragma once

#include "model/diagram.h"
#include "persistence/read_budget.h"
#include "persistence/stream.h"

#include <array>
#include <cstdint>
#include <string>

namespace markplate {

// The version this program writes; files of any lower version are read.
constexpr int kDiagramVersion = kDiagramFileVersion;

// A file written by a newer program.
class ELaterVersion : public Exception {
public:
    ELaterVersion() : Exception("File from later program version") {}
};

// The four bytes that open a file of this family: a length byte 3 and the kind's three letters.
using TFileMagic = std::array<uint8_t, 4>;
constexpr TFileMagic kDiagramMagic = {3, 'Z', 'R', 'd'};

// The magic bytes and the current version.
void WriteFileHeader(TBaseStream& Stream, const TFileMagic& Magic);
// Reads a header written by WriteFileHeader into Version; false when the magic bytes differ.
// A version above kDiagramVersion raises "File from later program version".
bool ReadFileHeader(TBaseStream& Stream, const TFileMagic& Magic, int& Version);

// Header and compressed container record.
void SaveDiagramToStream(const TDiagramContainer& Container, TBaseStream& Stream);
// Reads a diagram file into Container (emptied first). Bad magic or an unknown class raises "Invalid
// diagram", a newer version "File from later program version", a file that goes past one of Limits
// EReadLimit naming what was too large; on any error what was read stays.
void LoadDiagramFromStream(TDiagramContainer& Container, TBaseStream& Stream,
                           const TReadLimits& Limits = TReadLimits());
// The same on files; saving replaces the file in one step, so a failure leaves the old file as it was.
void SaveDiagramToFile(const TDiagramContainer& Container, const std::string& FileName);
void LoadDiagramFromFile(TDiagramContainer& Container, const std::string& FileName);

} // namespace markplate
