#include "objects/palette_file.h"

#include "objects/class_table.h"
#include "objects/template_sheet.h"
#include "persistence/deflate.h"

namespace markplate {

void SavePaletteToStream(const TTemplateSheet& Sheet, TBaseStream& Stream) {
    WriteFileHeader(Stream, kPaletteMagic);
    TDeflateStream compressed(&Stream, TDeflateStream::kCompress);
    compressed.WriteInt32(Sheet.FSheetWidth);
    compressed.WriteInt32(Sheet.FSheetHeight);
    Sheet.TBaseObjectList::SaveToStream(compressed);
    compressed.Finish();
}

void LoadPaletteFromStream(TTemplateSheet& Sheet, TBaseStream& Stream, const TReadLimits& Limits) {
    InstallClassTable();
    Sheet.Clear();
    int version = 0;
    if (!ReadFileHeader(Stream, kPaletteMagic, version))
        throw EInvalidTemplatePalette();
    TReadBudget budget(Limits);
    TDeflateStream compressed(&Stream, TDeflateStream::kDecompress);
    compressed.SetOutputLimit(Limits.InflatedBytes);
    compressed.SetReadBudget(&budget);
    Sheet.FSheetWidth = compressed.ReadInt32();
    Sheet.FSheetHeight = compressed.ReadInt32();
    Sheet.TBaseObjectList::LoadFromStreamVersion(compressed, version);
}

} // namespace markplate
