/*
 * Converts lengths between internal units, the units shown to the user and device pixels, and
 * writes them as decimal text. Display conversions read the shared table DisplayUnits, whose pixel
 * entry UsePixelDisplayUnit overwrites until ResetDisplayUnits rebuilds the table, so the same
 * index can give different results before and after. Device conversions depend only on the view's
 * scale and offset.
 */
#include "model/units.h"

#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace markplate {

namespace {

// A unit's index is its position here, so the order must match the callers' indices. The factor is
// internal units per display unit, and the format matters for its number of decimals.
std::array<TDisplayUnit, DisplayUnitCount> InitialDisplayUnits() {
    return {{
        {"mm", "Millimeters", UnitsPerMillimetre, "0.0"},
        {"cm", "Centimeters", UnitsPerCentimetre, "0.00"},
        {"\"", "Inches", UnitsPerInch, "0.00"},
        {"points", "points", UnitsPerPoint, "0"},
        {"dots", "300 DPI dots", UnitsPer300DpiDot, "0"},
        {"dots", "600 DPI dots", UnitsPer600DpiDot, "0"},
    }};
}

const TDisplayUnit& UnitAt(int UnitIndex) {
    // An index out of range falls back to the first entry, millimetres.
    return DisplayUnits[UnitIndex >= 0 && UnitIndex < DisplayUnitCount ? UnitIndex : 0];
}

int DecimalsOf(const std::string& Format) {
    std::string::size_type point = Format.find('.');
    // "0.00" has 4 characters with the point at 1, giving 4 - 1 - 1 = 2 decimals.
    return point == std::string::npos ? 0 : static_cast<int>(Format.size() - point - 1);
}

} // namespace

std::array<TDisplayUnit, DisplayUnitCount> DisplayUnits = InitialDisplayUnits();

void ResetDisplayUnits() {
    DisplayUnits = InitialDisplayUnits();
}

int UsePixelDisplayUnit(double ScreenPixelsPerInch) {
    // Zero, negative and NaN resolutions all fail the comparison and count as 96.
    double pixelsPerInch = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
    DisplayUnits[PixelDisplayUnit].ShortName = "pixels";
    DisplayUnits[PixelDisplayUnit].Factor = UnitsPerInch / pixelsPerInch;
    return PixelDisplayUnit;
}

std::string FormatDecimal(double Value, int Decimals) {
    if (!std::isfinite(Value))
        return "0";
    Decimals = std::clamp(Decimals, 0, 15);
    // Round the shortest faithful decimal form, as people read the number, not its binary neighbour:
    // 0.15 shows as 0.2 with one decimal.
    char text[32];
    // Gives 15 significant digits, at most 21 characters. The sign is left out and added at the
    // end.
    std::snprintf(text, sizeof text, "%.14e", std::fabs(Value));
    std::string digits;
    digits += text[0];
    // Skips the character after the first digit, so the locale's decimal separator does not
    // matter.
    digits.append(text + 2, 14);
    int exponent = std::atoi(std::strchr(text, 'e') + 1);
    // digits d0 d1 ... d14 stand for d0.d1...d14 x 10^exponent; keep those up to 10^-Decimals.
    int keep = exponent + 1 + Decimals;
    std::string kept;
    if (keep >= 15) {
        kept = digits + std::string(keep - 15, '0');
    } else if (keep >= 0) {
        kept = digits.substr(0, keep);
        if (digits[keep] >= '5') {
            // A carry runs through nines: 9.96 with one decimal keeps "99", which becomes "00" and
            // then "100", shown as 10.0.
            int i = keep - 1;
            while (i >= 0 && kept[i] == '9')
                kept[i--] = '0';
            if (i >= 0)
                ++kept[i];
            else
                kept.insert(kept.begin(), '1');
        }
    }
    kept.erase(0, std::min(kept.find_first_not_of('0'), kept.size()));
    // Pads to at least one digit before the point, so "2" becomes "02" and then 0.2.
    if (static_cast<int>(kept.size()) <= Decimals)
        kept.insert(0, Decimals + 1 - kept.size(), '0');
    std::string result = kept.substr(0, kept.size() - Decimals);
    if (Decimals > 0)
        result += "." + kept.substr(kept.size() - Decimals);
    // The sign depends on the rounded digits: -0.04 with one decimal shows as 0.0, without a
    // minus.
    if (Value < 0 && kept.find_first_not_of('0') != std::string::npos)
        result.insert(result.begin(), '-');
    return result;
}

double LengthToDisplay(int32_t Length, int UnitIndex) {
    return Length / UnitAt(UnitIndex).Factor;
}

std::string FormatLength(int32_t Length, int UnitIndex) {
    return FormatDecimal(LengthToDisplay(Length, UnitIndex), DecimalsOf(UnitAt(UnitIndex).Format));
}

int32_t DisplayToLength(double Value, int UnitIndex) {
    return Round(Value * UnitAt(UnitIndex).Factor);
}

double LengthToQuarterPoints(int32_t Length) {
    return Length / UnitsPerQuarterPoint;
}

int32_t QuarterPointsToLength(double Value) {
    return Round(Value * UnitsPerQuarterPoint);
}

TPoint FloatToDevice(const TDrawView& View, double X, double Y) {
    // The offset is added after rounding, so scrolling moves all points by the same whole pixels.
    // The sum is made in 64 bits and then limited.
    return {Saturate(int64_t{Round(X * View.ScaleX)} + View.OffsetX),
            Saturate(int64_t{Round(Y * View.ScaleY)} + View.OffsetY)};
}

TPoint UnitsToDevice(const TDrawView& View, const TPoint& P) {
    return FloatToDevice(View, P.X, P.Y);
}

TPoint DeviceToUnits(const TDrawView& View, const TPoint& D) {
    // A zero horizontal scale gives the origin for both coordinates; a zero vertical scale only
    // sets y to 0.
    if (View.ScaleX == 0)
        return {0, 0};
    int32_t y = View.ScaleY == 0 ? 0 : Round((static_cast<double>(D.Y) - View.OffsetY) / View.ScaleY);
    return {Round((static_cast<double>(D.X) - View.OffsetX) / View.ScaleX), y};
}

TRect RectToDevice(const TDrawView& View, const TRect& R) {
    // Corners are rounded separately, so rectangles sharing an edge still meet, but equal widths
    // may differ by a pixel: at scale 0.4, units 1 to 2 become 0 to 1, and 2 to 3 become 1 to 1.
    TPoint topLeft = UnitsToDevice(View, {R.Left, R.Top});
    TPoint bottomRight = UnitsToDevice(View, {R.Right, R.Bottom});
    return {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

TRect RectToDeviceInclusive(const TDrawView& View, const TRect& R) {
    TRect device = RectToDevice(View, R);
    // Moves the exclusive edges out by one, so a fill from 10 to 20 also covers pixel 20.
    device.Right = Saturate(int64_t{device.Right} + 1);
    device.Bottom = Saturate(int64_t{device.Bottom} + 1);
    return device;
}

TRect DeviceRectToUnits(const TDrawView& View, const TRect& R) {
    TPoint topLeft = DeviceToUnits(View, {R.Left, R.Top});
    TPoint bottomRight = DeviceToUnits(View, {R.Right, R.Bottom});
    return {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

} // namespace markplate
