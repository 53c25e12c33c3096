// The diagram file: a short header (magic "ZRd" and the version) followed by the container record,
// compressed as one raw deflate stream.
#pragma once

#include "model/diagram.h"
#include "persistence/stream.h"

#include <string>

namespace markplate {

// The version this program writes; files of any lower version are read.
constexpr int kDiagramVersion = 26;

// A file written by a newer program.
class ELaterVersion : public Exception {
public:
    ELaterVersion() : Exception("File from later program version") {}
};

// Header and compressed container record.
void SaveDiagramToStream(const TDiagramContainer& Container, TBaseStream& Stream);
// Reads a diagram file into Container (emptied first). Bad magic or an unknown class raises "Invalid
// diagram", a newer version "File from later program version"; on any error what was read stays.
void LoadDiagramFromStream(TDiagramContainer& Container, TBaseStream& Stream);
// The same on files; saving replaces the file in one step, so a failure leaves the old file as it was.
void SaveDiagramToFile(const TDiagramContainer& Container, const std::string& FileName);
void LoadDiagramFromFile(TDiagramContainer& Container, const std::string& FileName);

} // namespace markplate
