/*
 * Converts between what the user sees of the view (zoom texts, scroll positions, screen pixels)
 * and the document's units. The functions keep no state and take the scale and sizes as arguments.
 * Products of units and scale are rounded half to even in 64 bits, and scroll limits are narrowed
 * to 32 bits only at the end, so large pages at high zoom do not overflow on the way.
 */
#include "editor/view_math.h"

#include "expressions/evaluator.h"
#include "model/geometry.h"
#include "model/units.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace markplate {

namespace {

std::string Trimmed(const std::string& Text) {
    const char* blanks = " \t\r\n";
    size_t first = Text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = Text.find_last_not_of(blanks);
    return Text.substr(first, last - first + 1);
}

// Converting an out-of-range double to an integer is undefined, so the value is limited first; a
// double holds both 32-bit limits exactly.
int32_t ClampToInt32(double Value) {
    return static_cast<int32_t>(
        std::clamp<double>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The device coordinate of a unit coordinate, as UnitsToDevice computes it, without the 32-bit limit of
// TPoint on the unit side.
int64_t ToDevice(int32_t Offset, double Scale, int64_t Units) {
    return Offset + static_cast<int64_t>(RoundHalfEven(static_cast<long double>(Units) * Scale));
}

} // namespace

TZoomEntry ParseZoomText(const std::string& Text) {
    size_t percent = Text.find('%');
    // Anything after the first "%" is ignored for the value but stays in the shown text: "50% x"
    // gives 0.5 and keeps its text, while " 75 " gives 0.75 and becomes "75%".
    std::string expression = percent == std::string::npos ? Text : Text.substr(0, percent);
    long double value = Evaluate(expression) / 100;
    // Also refuses NaN, which compares false both ways.
    if (!(value >= 0.0001L && value <= 100))
        throw EInvalidZoom();
    TZoomEntry entry;
    entry.Zoom = static_cast<double>(value);
    entry.Text = percent == std::string::npos ? Trimmed(Text) + "%" : Text;
    return entry;
}

std::string ZoomPercentText(double Zoom) {
    return std::to_string(Round(static_cast<long double>(Zoom) * 100)) + "%";
}

double PageFitZoom(int32_t CanvasWidth, int32_t CanvasHeight, int32_t PageWidth, int32_t PageHeight,
                   double PixelsPerUnit) {
    double fitX = (CanvasWidth - 16) / (PageWidth * PixelsPerUnit);
    double fitY = (CanvasHeight - 16) / (PageHeight * PixelsPerUnit);
    // Rounding down keeps the page inside the canvas: a fit of 0.7368 becomes 0.73, where rounding
    // to nearest would give 0.74 and cut into the spare pixels.
    double zoom = std::floor(std::min(fitX, fitY) * 100) / 100;
    // A page without extent gives no fit (100 % then); a canvas too small for the page gets the smallest
    // whole percent instead of a zoom of 0 or below.
    if (!std::isfinite(zoom))
        return 1;
    return std::clamp(zoom, 0.01, 100.0);
}

TScrollRanges ComputeScrollRanges(double Scale, int32_t PageWidth, int32_t PageHeight, int32_t CanvasWidth,
                                  int32_t CanvasHeight) {
    auto device = [Scale](int64_t units) {
        return static_cast<int64_t>(RoundHalfEven((long double)units * Scale));
    };
    TScrollRanges ranges;
    ranges.MinX = ClampToInt32(device(-kScrollMargin));
    ranges.MinY = ClampToInt32(device(-kScrollMargin));
    // At the maximum position the far margin meets the canvas edge. With scale 0.01, a page 500000
    // wide and a canvas of 1000 pixels, 628016 units give 6280 pixels and a maximum of 5280; MinX
    // is -1280. The sum is made in 64 bits because the page width plus the margin may exceed 32.
    ranges.MaxX =
        ClampToInt32(std::max<int64_t>(0, device(int64_t{PageWidth} + kScrollMargin) - CanvasWidth));
    ranges.MaxY =
        ClampToInt32(std::max<int64_t>(0, device(int64_t{PageHeight} + kScrollMargin) - CanvasHeight));
    return ranges;
}

bool GridDotsVisible(int32_t GridX, int32_t GridY, double Scale) {
    return GridX * Scale >= kMinGridPixels && GridY * Scale >= kMinGridPixels;
}

void DrawGridDots(Canvas& C, const TDrawView& View, int32_t Width, int32_t Height, int32_t GridX,
                  int32_t GridY) {
    // A spacing of 0 would keep the loops below from ever advancing.
    if (GridX <= 0 || GridY <= 0 || !GridDotsVisible(GridX, GridY, View.ScaleX))
        return;
    TRect units = DeviceRectToUnits(View, TRect{0, 0, Width, Height});
    // Starting at a multiple of the spacing, not at the canvas edge, ties the dots to the
    // document, so they move with it when it scrolls.
    int64_t left = RoundDownToMultiple(units.Left, GridX);
    int64_t top = RoundDownToMultiple(units.Top, GridY);
    for (int64_t y = top; y < units.Bottom; y += GridY) {
        int64_t dy = ToDevice(View.OffsetY, View.ScaleY, y);
        for (int64_t x = left; x < units.Right; x += GridX) {
            int64_t dx = ToDevice(View.OffsetX, View.ScaleX, x);
            C.SetPixel(static_cast<int32_t>(dx), static_cast<int32_t>(dy), clBlack);
        }
    }
}

} // namespace markplate
