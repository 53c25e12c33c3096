// The pure arithmetic of the editor's view: zoom texts, the page fit, scroll ranges and the grid dots.
#pragma once

#include "model/draw_view.h"
#include "platform/errors.h"
#include "platform/geometry.h"

#include <cstdint>
#include <string>

namespace markplate {

class Canvas;

// A zoom text that evaluates outside 0.01 % ... 10000 % (or to no number at all).
class EInvalidZoom : public Exception {
public:
    EInvalidZoom() : Exception("Invalid numeric value") {}
};

// The scroll area reaches two inches beyond every page edge.
constexpr int32_t kScrollMargin = 128016;
constexpr int32_t kScrollLargeChange = 128;
constexpr int32_t kScrollSmallChange = 16;
// After a reset or a page fit the page corner sits this many pixels from the canvas corner.
constexpr int32_t kScrollHome = -8;
// The zoom tool and the keyboard keep the zoom within these factors.
constexpr double kMinToolZoom = 0.0625;
constexpr double kMaxToolZoom = 16;
// Grid dots closer than this on screen are not drawn.
constexpr int32_t kMinGridPixels = 6;

// The picks of the zoom box; "Page" follows them.
inline constexpr const char* kZoomItems[] = {"25%", "50%", "75%", "100%", "150%", "200%", "400%", "800%"};
inline constexpr const char* kZoomPageItem = "Page";

struct TZoomEntry {
    double Zoom = 1;
    // What the zoom box shows afterwards: the text as typed when it had a "%", else trimmed with "%" added.
    std::string Text;
};

// Evaluates a zoom box text: the part before the first "%" is an expression giving percent. Raises
// EInvalidZoom for a result outside 0.0001 ... 100 (as a factor), and the evaluator's error for text that
// does not evaluate.
TZoomEntry ParseZoomText(const std::string& Text);

// The zoom as the box shows it: percent rounded, followed by "%".
std::string ZoomPercentText(double Zoom);

// The largest zoom in whole percent at which the page fits the canvas with 8 pixels to spare on each side.
double PageFitZoom(int32_t CanvasWidth, int32_t CanvasHeight, int32_t PageWidth, int32_t PageHeight,
                   double PixelsPerUnit);

struct TScrollRanges {
    int32_t MinX = 0;
    int32_t MaxX = 0;
    int32_t MinY = 0;
    int32_t MaxY = 0;
    bool operator==(const TScrollRanges&) const = default;
};

// The ranges for a page on a canvas, with the view's offsets taken as 0.
TScrollRanges ComputeScrollRanges(double Scale, int32_t PageWidth, int32_t PageHeight, int32_t CanvasWidth,
                                  int32_t CanvasHeight);

// Whether grid dots are drawn at this scale: both spacings at least kMinGridPixels on screen.
bool GridDotsVisible(int32_t GridX, int32_t GridY, double Scale);
// One black pixel at every grid point inside the canvas rectangle (0, 0, Width, Height) of the view.
void DrawGridDots(Canvas& C, const TDrawView& View, int32_t Width, int32_t Height, int32_t GridX,
                  int32_t GridY);

} // namespace markplate
