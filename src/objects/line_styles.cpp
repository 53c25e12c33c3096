/*
 * Holds the tables that pair the text of line ends and dash patterns with their codes, and finds a
 * dash row by its code. Rows stand in display order, not code order: Stop follows the arrows
 * although its code is lower.
 */
#include "objects/line_styles.h"

#include "model/units.h"

namespace markplate {

const std::array<TLineEndStyle, 12> LineEndStyles = {{
    {"None", leNone},
    {"Arrow 1", leArrow1},
    {"Arrow 2", leArrow2},
    {"Arrow 3", leArrow3},
    {"Double arrow", leDoubleArrow},
    {"Stop", leStop},
    {"Circle", leCircle},
    {"Ball", leBall},
    {"Diamond", leDiamond},
    {"UML is a", leUmlIsA},
    {"UML has a", leUmlHasA},
    {"Many", leMany},
}};

namespace {
// Dash lengths are whole points.
constexpr int32_t Pt = UnitsPerPoint;
} // namespace

// Code 0x41, for example, repeats a dash of 1 point, a gap of 2, a dash of 4 and a gap of 2: 9
// points a period.
const std::array<TLineDashStyle, 11> LineDashStyles = {{
    {"Solid", 0x00, 0, 0, 0},
    {"\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7", 0x11, Pt, Pt, Pt},
    {"\xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7", 0x12, Pt, 2 * Pt, Pt},
    {"-----------------", 0x21, 4 * Pt, 2 * Pt, 4 * Pt},
    {"- - - - - - - - -", 0x22, 4 * Pt, 8 * Pt, 4 * Pt},
    {"-- -- -- -- -- --", 0x31, 8 * Pt, 4 * Pt, 8 * Pt},
    {"--  --  --  --  -", 0x32, 8 * Pt, 8 * Pt, 8 * Pt},
    {"-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-", 0x41, Pt, 2 * Pt, 4 * Pt},
    {"--\xB7--\xB7--\xB7--\xB7--\xB7--", 0x42, Pt, 2 * Pt, 8 * Pt},
    {"-- - -- - -- - --", 0x51, 4 * Pt, 2 * Pt, 8 * Pt},
    {"========", 0x61, 0, 0, 0},
}};

// The result points into the table and must not be freed. lsBodyHidden has no row and gives null.
const TLineDashStyle* FindDashStyle(int32_t Code) {
    for (const TLineDashStyle& style : LineDashStyles)
        if (style.Code == Code)
            return &style;
    return nullptr;
}

} // namespace markplate
