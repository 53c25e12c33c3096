// The internal length unit (64008 per inch), the display units offered to the user, and the
// conversions between units and device pixels through a view.
#pragma once

#include "model/draw_view.h"
#include "model/geometry.h"
#include "platform/geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace markplate {

constexpr int32_t UnitsPerInch = 64008;
constexpr int32_t UnitsPerCentimetre = 25200;
constexpr int32_t UnitsPerMillimetre = 2520;
constexpr int32_t UnitsPerPoint = 889;
constexpr double UnitsPerQuarterPoint = 222.25;
constexpr double UnitsPer300DpiDot = 213.36;
constexpr double UnitsPer600DpiDot = 106.68;

// Three quarter points (666.75 truncated).
constexpr int32_t DefaultLineWidth = 666;
// Two points.
constexpr int32_t DefaultTextMargin = 1778;
// The shadow every object casts: 0.75 mm to the right and downwards.
constexpr int32_t ShadowDistance = 1890;

// One entry of the display unit table.
struct TDisplayUnit {
    std::string ShortName;
    std::string LongName;
    // Internal units per display unit.
    double Factor;
    // "0", "0.0", "0.00": the number of decimals shown.
    std::string Format;
};

constexpr int DisplayUnitCount = 6;
constexpr int PixelDisplayUnit = 4;

// The table, indexed 0 to 5 (mm, cm, inches, points, 300 DPI dots, 600 DPI dots). Writable: an editing
// session over an image turns entry 4 into pixels.
extern std::array<TDisplayUnit, DisplayUnitCount> DisplayUnits;

// Puts the table back to its initial contents.
void ResetDisplayUnits();
// Makes entry 4 the unit "pixels" at the given screen resolution (96 when it is not positive), so that
// one image pixel shows as 1. Returns the entry's index.
int UsePixelDisplayUnit(double ScreenPixelsPerInch);

// Length / factor, formatted with the entry's format (decimal point '.', halves away from zero).
// An index outside the table uses entry 0.
std::string FormatLength(int32_t Length, int UnitIndex);
// The length shown as a plain number in the display unit.
double LengthToDisplay(int32_t Length, int UnitIndex);
// A typed value in the display unit, multiplied by the factor and rounded.
int32_t DisplayToLength(double Value, int UnitIndex);

// Line widths and text margins are shown in quarter points whatever the current unit.
double LengthToQuarterPoints(int32_t Length);
int32_t QuarterPointsToLength(double Value);

// Formats Value with Decimals decimals, rounding the 15-digit decimal form halves away from zero.
std::string FormatDecimal(double Value, int Decimals);

// Unit and device coordinates (rounding to nearest, halves to even).
TPoint UnitsToDevice(const TDrawView& View, const TPoint& P);
TPoint FloatToDevice(const TDrawView& View, double X, double Y);
// A zero scale gives 0 in that axis ((0, 0) when ScaleX is 0) instead of dividing by zero.
TPoint DeviceToUnits(const TDrawView& View, const TPoint& D);
TRect RectToDevice(const TDrawView& View, const TRect& R);
// As RectToDevice, then Right + 1 and Bottom + 1, so that a platform fill (which leaves out its right
// and bottom edge) covers the last pixel.
TRect RectToDeviceInclusive(const TDrawView& View, const TRect& R);
TRect DeviceRectToUnits(const TDrawView& View, const TRect& R);

} // namespace markplate
