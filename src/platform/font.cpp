/*
 * Converts font heights between pixels and points through one shared rounding division, and
 * recognises the Symbol font by its name.
 */
#include "platform/font.h"

#include "platform/codepage.h"

#include <cstdlib>

namespace markplate {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return 0;
    int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    int64_t remainder = product % c;
    // Division truncates toward zero, so the remainder decides the last step: -13 * 72 / 96 gives
    // -9, remainder -72, hence -10.
    if (std::llabs(remainder) * 2 >= std::llabs(static_cast<int64_t>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int32_t>(quotient);
}

int32_t Font::Size() const {
    // The sign survives: at 96 pixels per inch, Height -13 gives 10 points but 13 gives -10.
    return -MulDiv(Height, 72, PixelsPerInch);
}

void Font::SetSize(int32_t points) {
    Height = -MulDiv(points, PixelsPerInch, 72);
}

bool Font::IsSymbol() const {
    return IsSymbolFontName(Name);
}

} // namespace markplate
