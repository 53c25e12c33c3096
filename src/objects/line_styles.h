// The line end symbols and dash styles that lines offer, in the order of every menu and list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace markplate {

struct TLineEndStyle {
    std::string Name;
    uint8_t Code;
};

struct TLineDashStyle {
    std::string Text;
    uint8_t Code;
    // Dash A, gap C, dash B, gap C, repeated; units (889 = one point). Zero for solid and double.
    int32_t DashA, Gap, DashB;
};

// Line end codes (low byte of a line end value; the high byte is the size).
enum TLineEndCode : uint8_t {
    leNone = 0x00,
    leStop = 0x11,
    leCircle = 0x21,
    leBall = 0x22,
    leDiamond = 0x23,
    leArrow1 = 0x31,
    leArrow2 = 0x32,
    leArrow3 = 0x33,
    leDoubleArrow = 0x41,
    leUmlIsA = 0x51,
    leUmlHasA = 0x52,
    leMany = 0x61,
};

// Dash style codes that need their own treatment.
constexpr int32_t lsSolid = 0x00;
constexpr int32_t lsDouble = 0x61;
// Suppresses the body for one drawing call; never stored.
constexpr int32_t lsBodyHidden = 255;

extern const std::array<TLineEndStyle, 12> LineEndStyles;
extern const std::array<TLineDashStyle, 11> LineDashStyles;

// The table row of a dash code; null for codes not in the table.
const TLineDashStyle* FindDashStyle(int32_t Code);

// A line end value: style code in the low byte, size in the high byte.
constexpr int32_t MakeLineEnd(uint8_t Code, uint8_t Size) {
    return int32_t{Code} | (int32_t{Size} << 8);
}
constexpr uint8_t LineEndCode(int32_t Value) {
    return static_cast<uint8_t>(Value & 0xFF);
}
constexpr uint8_t LineEndSize(int32_t Value) {
    return static_cast<uint8_t>((Value >> 8) & 0xFF);
}

} // namespace markplate
