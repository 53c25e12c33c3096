/*
 * Fills the power-law tables that take channel bytes to linear values and linear values back to
 * encoded bytes.
 */
#include "raster/gamma_tables.h"

#include "platform/rounding.h"

#include <cmath>

namespace markplate {

TLinearTable MakeLinearTable(float Gamma) {
    TLinearTable table{};
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<float>(255.0L * std::pow(static_cast<long double>(i) / 255.0L, Gamma));
    return table;
}

std::vector<uint8_t> MakeEncodeTable(float Gamma) {
    std::vector<uint8_t> table(EncodeTableSize, 0);
    const double exponent = 1.0 / static_cast<double>(Gamma);
    for (int32_t k = 1; k < EncodeTableSize; ++k) {
        // 65280 is 255 x 256, so the last entry comes out as 255; the clamp below keeps the cast
        // in range.
        int32_t value = Round(255.0 * std::pow(static_cast<double>(k) / 65280.0, exponent));
        table[k] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return table;
}

} // namespace markplate
