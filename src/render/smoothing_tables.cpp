/*
 * Fills two 256 by 256 lookup tables with channel means taken in linear light, so that combining
 * pixels costs lookups instead of power functions.
 */
#include "render/smoothing_tables.h"

#include "platform/rounding.h"

#include <cmath>

namespace markplate {

namespace {

TSmoothingTables BuildTables() {
    // Gamma and its reciprocal are single-precision values, so are the linear-light levels.
    const float gamma = 2.2f;
    const float inverse = 1.0f / gamma;
    std::array<float, 256> linear{};
    for (int i = 1; i < 256; ++i)
        linear[i] = 255.0f * static_cast<float>(std::pow(static_cast<double>(i) / 255.0, gamma));
    TSmoothingTables tables;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            // Both sums become fractions of full light before the way back to gamma levels: 0 and
            // 255 give an even mean of 0.5, stored as 186. The weighted table depends on index
            // order: i = 255, j = 0 gives 212, i = 0, j = 255 gives 155.
            const double even = (static_cast<double>(linear[i]) + linear[j]) / 510.0;
            const double weighted = (2.0 * linear[i] + linear[j]) / 765.0;
            tables.Even[i * 256 + j] =
                static_cast<uint8_t>(Round(255.0 * std::pow(even, static_cast<double>(inverse))));
            tables.Weighted[i * 256 + j] =
                static_cast<uint8_t>(Round(255.0 * std::pow(weighted, static_cast<double>(inverse))));
        }
    return tables;
}

} // namespace

const TSmoothingTables& SmoothingTables() {
    static const TSmoothingTables tables = BuildTables();
    return tables;
}

} // namespace markplate
