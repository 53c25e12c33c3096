// The palette file (.zrt): a short header (magic "ZRt" and the version) followed by the sheet's sizes and
// its object list record, compressed as one raw deflate stream.
#pragma once

#include "objects/diagram_file.h"
#include "persistence/stream.h"
#include "platform/errors.h"

namespace markplate {

class TTemplateSheet;

constexpr TFileMagic kPaletteMagic = {3, 'Z', 'R', 't'};

// The data is not a palette file (a diagram file given as a palette, for one).
class EInvalidTemplatePalette : public Exception {
public:
    EInvalidTemplatePalette() : Exception("Invalid template palette") {}
};

void SavePaletteToStream(const TTemplateSheet& Sheet, TBaseStream& Stream);
// Empties Sheet before the header is checked, so a rejected file leaves it empty; on a later error the
// templates read so far stay. Bad magic raises "Invalid template palette", a newer version "File from
// later program version", a file that goes past one of Limits EReadLimit.
void LoadPaletteFromStream(TTemplateSheet& Sheet, TBaseStream& Stream,
                           const TReadLimits& Limits = TReadLimits());

} // namespace markplate
