// Reading and writing numbers independently of the user's locale ("." as decimal point, "," for
// thousands), in the forms the evaluator, its window and the numeric fields show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace markplate {

// Reads digits with an optional fraction and exponent ("1.5", ".5", "2.", "1e-3"), the whole text and
// nothing else; std::nullopt when it is not such a number.
std::optional<long double> ParseDecimal(std::string_view text);

// Formats with a number format of "0", "#", "." and "," ("0.##", ",0.############", "0.00"): as many
// decimals as there are "0" and "#" after the point, trailing zeros dropped down to the count of "0",
// at least as many integer digits as "0" before the point, thousands separated when a "," stands
// before the point. Only the first of ";"-separated sections is used.
std::string FormatFloat(long double value, std::string_view format);

// Exponent notation with the given number of significant digits: "1.00000000000000E-5".
std::string FormatExponent(long double value, int significantDigits);

// A result as shown to the user: exponent notation with 15 significant digits when non-zero and below
// 0.0001 or above 10^10 in magnitude, else ",0.############".
std::string FormatResult(long double value);

// The result line of the evaluator window: the formatted value, then "     Hex: " and the 32-bit
// two's complement in hexadecimal for integers of magnitude above 0.5 within the 32-bit range, and for
// 0...255 also "     Bin: " and eight binary digits.
std::string FormatResultLine(long double value);

} // namespace markplate
