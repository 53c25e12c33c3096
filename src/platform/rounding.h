// The one rounding rule of the system: to the nearest integer, halves to the even neighbour.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace markplate {

// Rounds to nearest with ties to even, independent of the current floating-point rounding mode.
inline long double RoundHalfEven(long double value) {
    long double floorValue = std::floor(value);
    long double difference = value - floorValue;
    if (difference > 0.5L)
        return floorValue + 1.0L;
    if (difference < 0.5L)
        return floorValue;
    return std::fmod(floorValue, 2.0L) == 0.0L ? floorValue : floorValue + 1.0L;
}

// Rounds and converts to a 32-bit integer, saturating at the type's limits (NaN gives 0).
inline int32_t Round(long double value) {
    if (std::isnan(value))
        return 0;
    long double rounded = RoundHalfEven(value);
    if (rounded >= 2147483647.0L)
        return INT32_MAX;
    if (rounded <= -2147483648.0L)
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// Rounds and converts to a 64-bit integer, saturating at the type's limits (NaN gives 0).
inline int64_t Round64(long double value) {
    if (std::isnan(value))
        return 0;
    long double rounded = RoundHalfEven(value);
    if (rounded >= 9223372036854775807.0L)
        return INT64_MAX;
    if (rounded <= -9223372036854775808.0L)
        return INT64_MIN;
    return static_cast<int64_t>(rounded);
}

} // namespace markplate
