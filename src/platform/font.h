// The font a canvas draws text with: a plain value, compared and copied freely.
#pragma once

#include "platform/colors.h"

#include <cstdint>
#include <string>

namespace markplate {

// Style bits as the files store them.
enum FontStyleBits : uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// Character sets the files name; any byte value is kept as it is.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;

struct Font {
    std::string Name = "Arial";
    // Negative: the character height (em size) in pixels. Positive: the cell height (ascent + descent)
    // in pixels. Zero: the default of 13 pixels character height.
    int32_t Height = -13;
    uint8_t Style = 0; // FontStyleBits
    uint8_t Charset = DEFAULT_CHARSET;
    TColor Color = clBlack;
    // Draw glyphs without any smoothing (the "no font smoothing" view switch).
    bool NoAntialias = false;
    // Resolution that converts between Height and the size in points.
    int32_t PixelsPerInch = 96;

    // Size in points: -Height * 72 / PixelsPerInch, rounded half away from zero.
    int32_t Size() const;
    // Sets Height to -Points * PixelsPerInch / 72, rounded half away from zero.
    void SetSize(int32_t points);

    bool Bold() const { return (Style & fsBold) != 0; }
    bool Italic() const { return (Style & fsItalic) != 0; }
    bool Underline() const { return (Style & fsUnderline) != 0; }
    bool StrikeOut() const { return (Style & fsStrikeOut) != 0; }
    // True for the font whose byte codes are the Symbol encoding instead of Windows-1252.
    bool IsSymbol() const;

    friend bool operator==(const Font&, const Font&) = default;
};

// a * b / c rounded to nearest, halves away from zero (0 when c is 0), as the platform's MulDiv.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

} // namespace markplate
