// Integer device points and rectangles, as every canvas operation takes them.
#pragma once

#include <cstdint>

namespace markplate {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and bottom are the first column and row outside the rectangle.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TPoint TopLeft() const { return {Left, Top}; }
    TPoint BottomRight() const { return {Right, Bottom}; }
    // The same rectangle with Left <= Right and Top <= Bottom.
    TRect Normalized() const {
        TRect r = *this;
        if (r.Left > r.Right) {
            r.Left = Right;
            r.Right = Left;
        }
        if (r.Top > r.Bottom) {
            r.Top = Bottom;
            r.Bottom = Top;
        }
        return r;
    }

    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect{left, top, right, bottom};
}

} // namespace markplate
