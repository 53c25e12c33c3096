// Tables for converting colour channels between gamma-encoded bytes and linear light.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace markplate {

// Lin(gamma): Lin[0] = 0, Lin[i] = 255 x (i / 255)^gamma, single precision.
using TLinearTable = std::array<float, 256>;
TLinearTable MakeLinearTable(float Gamma);

// Enc(gamma), indexed by a linear value x 256 (0 to 65280): Enc[0] = 0,
// Enc[k] = round(255 x (k / 65280)^(1 / gamma)).
inline constexpr int32_t EncodeTableSize = 65281;
std::vector<uint8_t> MakeEncodeTable(float Gamma);

// Rounds a non-negative value to the nearest integer, halves to even (the system's rounding, for the
// per-pixel loops).
// Branch-free: the fractions of image data fall either side of a half at random.
inline int32_t RoundNonNegative(double value) {
    auto whole = static_cast<int32_t>(value); // truncation is floor here
    double fraction = value - whole;
    return whole + static_cast<int32_t>(fraction > 0.5) + (static_cast<int32_t>(fraction == 0.5) & whole & 1);
}

// Rounds a value of either sign within the 32-bit range to the nearest integer, halves to even, the
// same as Round, without its long double steps (for the per-pixel loops).
inline int32_t RoundPixel(double value) {
    double whole = std::floor(value);
    double fraction = value - whole;
    auto result = static_cast<int64_t>(whole);
    return static_cast<int32_t>(result + static_cast<int64_t>(fraction > 0.5) +
                                (static_cast<int64_t>(fraction == 0.5) & result & 1));
}

} // namespace markplate
