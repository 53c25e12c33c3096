/*
 * The base versions save and load nothing. The file methods only open the file and pass its stream
 * to the virtual stream methods, so a derived class gains file support by overriding that pair.
 */
#include "persistence/stream_class.h"

#include "persistence/file_stream.h"

namespace markplate {

void TStreamClass::SaveToStream(TBaseStream&) const {}

void TStreamClass::LoadFromStream(TBaseStream&) {}

void TStreamClass::ReadFromStream(TBaseStream& Stream) {
    LoadFromStream(Stream);
}

void TStreamClass::SaveToFile(const std::string& FileName) const {
    SaveFileAtomically(FileName, [this](TBaseStream& Stream) { SaveToStream(Stream); });
}

void TStreamClass::LoadFromFile(const std::string& FileName) {
    auto chain = OpenBufferedFile(FileName, false);
    LoadFromStream(*chain);
    FreeChain(std::move(chain));
}

} // namespace markplate
