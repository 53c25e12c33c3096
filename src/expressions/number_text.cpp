/*
 * Turns long doubles into text and back with "." as the decimal point, whatever locale the process
 * uses. ParseDecimal checks the grammar by hand and only then lets the C library convert. On the
 * way out, FormatResultLine extends FormatResult, which chooses between FormatExponent and
 * FormatFloat by magnitude. Both hand non-finite values to NonFinite, print the rest through
 * PrintF under a temporary "C" locale, and then edit the printed digits as text.
 */
#include "expressions/number_text.h"

#include "platform/rounding.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace markplate {

namespace {

// Created on the first call and kept for the life of the process, so later calls cost nothing.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Makes printf-style formatting of this thread use "." whatever the process locale says.
class CLocaleScope {
public:
    // uselocale switches the calling thread only and returns the previous locale, which the
    // destructor puts back, so other threads never notice.
    CLocaleScope() : FPrevious(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(FPrevious); }

private:
    locale_t FPrevious;
};

std::string PrintF(const char* format, int precision, long double value) {
    CLocaleScope scope;
    // The first pass only measures. A large long double printed with %Lf can have thousands of
    // digits, so no fixed buffer would do; the length leaves out the terminating null, hence the +
    // 1 below.
    int length = std::snprintf(nullptr, 0, format, precision, value);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, precision, value);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string NonFinite(long double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string GroupThousands(const std::string& digits) {
    std::string grouped;
    size_t count = digits.size();
    for (size_t i = 0; i < count; ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: "1234567" gets them at i = 1 and i = 4, giving "1,234,567". Testing i > 0 keeps
        // "123" from starting with one.
        if (i > 0 && (count - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The scan refuses what strtold_l would also take, such as leading blanks, signs, "inf" or
// hexadecimal. "-5" therefore gives std::nullopt.
std::optional<long double> ParseDecimal(std::string_view text) {
    size_t i = 0, n = text.size();
    size_t mantissaDigits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++mantissaDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++mantissaDigits;
    }
    // Digits on either side of the point are enough, but a lone "." is not a number.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    // A string_view need not end in a null character, which strtold_l relies on, hence the copy.
    std::string copy(text);
    return strtold_l(copy.c_str(), nullptr, CLocale());
}

std::string FormatFloat(long double value, std::string_view format) {
    if (!std::isfinite(value))
        return NonFinite(value);
    format = format.substr(0, format.find(';'));
    size_t point = format.find('.');
    std::string_view integerPart = format.substr(0, point);
    std::string_view fractionPart =
        point == std::string_view::npos ? std::string_view() : format.substr(point + 1);
    bool thousands = integerPart.find(',') != std::string_view::npos;
    size_t integerZeros = 0;
    for (char c : integerPart)
        integerZeros += c == '0';
    int requiredDecimals = 0, optionalDecimals = 0;
    for (char c : fractionPart) {
        // A "0" makes every "#" before it required too: "#0" after the point gives two required
        // decimals, "0##" one required and two optional.
        if (c == '0')
            requiredDecimals += 1 + optionalDecimals, optionalDecimals = 0;
        else if (c == '#')
            ++optionalDecimals;
    }
    int decimals = requiredDecimals + optionalDecimals;

    // Rounds once, to the most decimals allowed, and without the sign, which is decided later.
    // With "0.##", 1.999 prints as "2.00" and the loop below trims it to "2".
    std::string text = PrintF("%.*Lf", decimals, std::fabs(value));
    std::string digits = text.substr(0, text.find('.'));
    std::string fraction = decimals > 0 ? text.substr(text.find('.') + 1) : std::string();
    while (static_cast<int>(fraction.size()) > requiredDecimals && !fraction.empty() &&
           fraction.back() == '0')
        fraction.pop_back();
    // Without a "0" before the point the lone zero goes, so 0.5 with "#.##" becomes ".5".
    if (digits == "0" && integerZeros == 0)
        digits.clear();
    while (digits.size() < integerZeros)
        digits.insert(digits.begin(), '0');
    // Judged on the rounded digits, so that -0.001 with "0.##" gives "0" and not "-0".
    bool zero = digits.find_first_not_of('0') == std::string::npos &&
                fraction.find_first_not_of('0') == std::string::npos;
    std::string result = value < 0 && !zero ? "-" : "";
    result += thousands ? GroupThousands(digits) : digits;
    if (!fraction.empty())
        result += "." + fraction;
    if (result.empty() || result == "-")
        result += "0";
    return result;
}

std::string FormatExponent(long double value, int significantDigits) {
    if (!std::isfinite(value))
        return NonFinite(value);
    // The precision of %LE counts digits after the point, one fewer than the significant digits.
    std::string text = PrintF("%.*LE", significantDigits - 1, value);
    size_t e = text.find('E');
    if (e == std::string::npos || e + 2 > text.size())
        return text;
    // Skips the "E" and its sign, then drops the padding zeros: "E-05" becomes "E-5", and "E+00"
    // keeps one zero.
    std::string exponent = text.substr(e + 2);
    size_t firstNonZero = exponent.find_first_not_of('0');
    exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
    return text.substr(0, e + 2) + exponent;
}

std::string FormatResult(long double value) {
    long double magnitude = std::fabs(value);
    // NaN fails both comparisons and reaches NonFinite through FormatFloat, infinity through
    // FormatExponent. Exactly 1e10 still prints in full, as "10,000,000,000".
    if (value != 0 && (magnitude < 0.0001L || magnitude > 1e10L))
        return FormatExponent(value, 15);
    return FormatFloat(value, ",0.############");
}

std::string FormatResultLine(long double value) {
    std::string line = FormatResult(value);
    // NaN and infinities fail this test, and it keeps the cast to int32_t below within range.
    if (value >= -2147483648.0L && value <= 2147483647.0L) {
        long double nearest = RoundHalfEven(value);
        if (std::fabs(value - nearest) <= 0.0000001L && std::fabs(value) > 0.5L) {
            auto integer = static_cast<int32_t>(nearest);
            char hex[16];
            // The cast to unsigned gives the two's complement, so -1 shows as FFFFFFFF; 5 shows as
            // 5, followed by 00000101 in binary.
            std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(integer));
            line += "     Hex: ";
            line += hex;
            if (integer >= 0 && integer <= 255) {
                line += "     Bin: ";
                for (int bit = 7; bit >= 0; --bit)
                    line += (integer >> bit) & 1 ? '1' : '0';
            }
        }
    }
    return line;
}

} // namespace markplate
