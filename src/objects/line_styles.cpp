#include "objects/line_styles.h"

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

const std::array<TLineDashStyle, 11> LineDashStyles = {{
    {"Solid", 0x00, 0, 0, 0},
    {"\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7\xB7", 0x11, 889, 889, 889},
    {"\xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7 \xB7", 0x12, 889, 1778, 889},
    {"-----------------", 0x21, 3556, 1778, 3556},
    {"- - - - - - - - -", 0x22, 3556, 7112, 3556},
    {"-- -- -- -- -- --", 0x31, 7112, 3556, 7112},
    {"--  --  --  --  -", 0x32, 7112, 7112, 7112},
    {"-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-\xB7-", 0x41, 889, 1778, 3556},
    {"--\xB7--\xB7--\xB7--\xB7--\xB7--", 0x42, 889, 1778, 7112},
    {"-- - -- - -- - --", 0x51, 3556, 1778, 7112},
    {"========", 0x61, 0, 0, 0},
}};

const TLineDashStyle* FindDashStyle(int32_t Code) {
    for (const TLineDashStyle& style : LineDashStyles)
        if (style.Code == Code)
            return &style;
    return nullptr;
}

} // namespace markplate
