// Gamma-correct means of two 8-bit channel values, as lookup tables for the antialiasing combination.
#pragma once

#include <array>
#include <cstdint>

namespace markplate {

using TSmoothingTable = std::array<uint8_t, 256 * 256>;

struct TSmoothingTables {
    // Even[i * 256 + j]: the mean of i and j in linear light (gamma 2.2); symmetric.
    TSmoothingTable Even;
    // Weighted[i * 256 + j]: the mean in linear light with two thirds of the weight on i.
    TSmoothingTable Weighted;
};

// The tables, built on first use and kept for the life of the process.
const TSmoothingTables& SmoothingTables();

} // namespace markplate
