/*
 * Stores a template sheet as an uncompressed header followed by its record in a deflate stream,
 * and reads it back the same way, checking the header before any decompression starts.
 */
#include "objects/palette_file.h"

#include "model/record_fields.h"
#include "objects/class_table.h"
#include "objects/template_sheet.h"
#include "persistence/deflate.h"

namespace markplate {

void SavePaletteToStream(const TTemplateSheet& Sheet, TBaseStream& Stream) {
    WriteFileHeader(Stream, kPaletteMagic);
    TDeflateStream compressed(&Stream, TDeflateStream::kCompress);
    WriteRecordFields(Sheet, compressed);
    compressed.Finish();
}

void LoadPaletteFromStream(TTemplateSheet& Sheet, TBaseStream& Stream, const TReadLimits& Limits) {
    Sheet.Clear();
    int version = 0;
    if (!ReadFileHeader(Stream, kPaletteMagic, version))
        throw EInvalidTemplatePalette();
    // Declared before the stream that is given its address, so it is destroyed after that stream.
    TReadBudget budget(Limits);
    TDeflateStream compressed(&Stream, TDeflateStream::kDecompress);
    compressed.SetOutputLimit(Limits.InflatedBytes);
    compressed.SetReadBudget(&budget);
    ReadRecordFields(Sheet, compressed, version, &StoredClasses());
}

} // namespace markplate
