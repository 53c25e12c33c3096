#include "objects/palette_file.h"

#include "objects/class_table.h"
#include "objects/diagram_file.h"
#include "objects/template_sheet.h"
#include "persistence/deflate.h"

#include <array>

namespace markplate {

namespace {
constexpr std::array<uint8_t, 4> kMagic = {3, 'Z', 'R', 't'};
} // namespace

void SavePaletteToStream(const TTemplateSheet& Sheet, TBaseStream& Stream) {
    for (uint8_t byte : kMagic)
        Stream.WriteUInt8(byte);
    Stream.WriteUInt16(kDiagramVersion);
    TDeflateStream compressed(&Stream, TDeflateStream::kCompress);
    compressed.WriteInt32(Sheet.FSheetWidth);
    compressed.WriteInt32(Sheet.FSheetHeight);
    Sheet.TBaseObjectList::SaveToStream(compressed);
    compressed.Finish();
}

void LoadPaletteFromStream(TTemplateSheet& Sheet, TBaseStream& Stream) {
    InstallClassTable();
    Sheet.Clear();
    std::array<uint8_t, 4> magic{};
    for (uint8_t& byte : magic)
        byte = Stream.ReadUInt8();
    if (magic != kMagic)
        throw EInvalidTemplatePalette();
    const int version = Stream.ReadUInt16();
    if (version > kDiagramVersion)
        throw ELaterVersion();
    TDeflateStream compressed(&Stream, TDeflateStream::kDecompress);
    Sheet.FSheetWidth = compressed.ReadInt32();
    Sheet.FSheetHeight = compressed.ReadInt32();
    Sheet.TBaseObjectList::LoadFromStreamVersion(compressed, version);
}

} // namespace markplate
