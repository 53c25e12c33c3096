/*
 * Checks the arithmetic behind zoom, scrolling and grid dots, partly through an editor core and
 * partly by calling the functions with plain numbers. Zoom text is evaluated as a percentage and
 * changes the view scale; page fit and the zoom tool set the scroll positions along with the zoom.
 * The scroll ranges follow from the page size, the scale and the canvas size, and limit those
 * positions.
 */
#include "editor/view_math.h"
#include "editor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace markplate {
namespace {

using test::MakeCore;

TEST(ZoomBox, TextsBecomeZoomFactorsAndBoxTexts) {
    struct Case {
        const char* Typed;
        double Zoom;
        const char* Shown;
    };
    // A percent sign is added only where it is missing, and the expression is shown as typed:
    // "2*50%" is 100 percent, so the factor is 1. The values 0.01% and 10000% are the accepted
    // limits.
    const Case cases[] = {
        {"150", 1.5, "150%"},           {"  150 ", 1.5, "150%"},    {"2*50%", 1.0, "2*50%"},
        {"75%", 0.75, "75%"},           {"0.01%", 0.0001, "0.01%"}, {"10000%", 100, "10000%"},
        {"(1+1)*100", 2, "(1+1)*100%"},
    };
    for (const Case& c : cases) {
        auto core = MakeCore(200, 100, 400, 300);
        EXPECT_EQ(core->ApplyZoomText(c.Typed), c.Shown) << c.Typed;
        EXPECT_NEAR(core->Zoom(), c.Zoom, 1e-12) << c.Typed;
        EXPECT_DOUBLE_EQ(core->View().ScaleX, core->PixelsPerUnit() * core->Zoom()) << c.Typed;
        EXPECT_DOUBLE_EQ(core->View().ScaleY, core->View().ScaleX) << c.Typed;
    }
}

TEST(ZoomBox, OutOfRangeOrNonNumericTextLeavesTheViewAsItWas) {
    for (const char* typed : {"0.001%", "20000%", "0", "-50", "1/0"}) {
        auto core = MakeCore(200, 100, 400, 300);
        // Starting from 150 percent tells a view left alone from one reset to the default of 1.
        core->ApplyZoomText("150");
        try {
            core->ApplyZoomText(typed);
            ADD_FAILURE() << typed << " was accepted";
        } catch (const EInvalidZoom& error) {
            EXPECT_STREQ(error.what(), "Invalid numeric value") << typed;
        } catch (const Exception&) {
            // The evaluator's own message (division by zero) is as good.
        }
        EXPECT_DOUBLE_EQ(core->Zoom(), 1.5) << typed;
    }
    auto core = MakeCore(200, 100, 400, 300);
    EXPECT_THROW(core->ApplyZoomText("abc"), Exception);
    EXPECT_DOUBLE_EQ(core->Zoom(), 1.0);
}

TEST(ZoomBox, PageFitLeavesEightPixelsAroundThePage) {
    // A page of exactly 1000 x 1000 screen pixels at 100 % on a 1000 x 1000 canvas.
    auto core = MakeCore(1000, 1000, 1000, 1000);
    // Eight pixels on both sides leave 984 of 1000, and 98.4 percent is floored to 98.
    EXPECT_EQ(core->FitPageZoom(), "98%");
    EXPECT_DOUBLE_EQ(core->Zoom(), 0.98);
    EXPECT_EQ(core->ScrollX(), kScrollHome);
    EXPECT_EQ(core->ScrollY(), kScrollHome);
    // The narrower side decides, and the result is floored to whole percent.
    EXPECT_DOUBLE_EQ(PageFitZoom(816, 2000, 1000, 500, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(PageFitZoom(2000, 416, 1000, 500, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(PageFitZoom(2000, 415, 1000, 500, 1.0), 0.79);
}

TEST(ZoomBox, PageFitNeverGivesAZoomOutsideTheBoxRange) {
    // 10 - 16 is negative, so the result is raised to one percent. The empty page gets 1 instead
    // of a division by zero.
    EXPECT_DOUBLE_EQ(PageFitZoom(10, 10, 1000, 1000, 1.0), 0.01); // canvas smaller than the spare pixels
    EXPECT_DOUBLE_EQ(PageFitZoom(1000, 1000, 0, 0, 1.0), 1.0);    // a page without extent
    EXPECT_DOUBLE_EQ(PageFitZoom(100000, 100000, 1, 1, 1.0), 100.0);
}

TEST(ZoomBox, ZoomToolKeepsTheClickedPointUnderTheCanvasCentre) {
    auto core = MakeCore(1000, 800, 400, 300);
    core->SetScrollPositions(100, 50);
    // Canvas point (40, 30) is page pixel (140, 80).
    EXPECT_EQ(core->ZoomAt(TPoint{40, 30}, true), "200%");
    // Doubling the zoom moves the page pixel to (280, 160); subtracting the canvas centre (200,
    // 150) gives the scroll position.
    EXPECT_EQ(core->ScrollX(), 280 - 200);
    EXPECT_EQ(core->ScrollY(), 160 - 150);
    // Three doublings lead from 2 to 16 and the others change nothing. Eight halvings then reach
    // 1/16, where it stops again.
    for (int i = 0; i < 6; ++i)
        core->ZoomAt(TPoint{200, 150}, true);
    EXPECT_DOUBLE_EQ(core->Zoom(), 16);
    for (int i = 0; i < 12; ++i)
        core->ZoomAt(TPoint{200, 150}, false);
    EXPECT_DOUBLE_EQ(core->Zoom(), 0.0625);
}

TEST(ScrollRanges, ReachTwoInchesBeyondThePage) {
    // 96 dpi: two inches are 192 pixels.
    TScrollRanges ranges =
        ComputeScrollRanges(96.0 / UnitsPerInch, test::Pixels(1000), test::Pixels(500), 400, 300);
    EXPECT_EQ(ranges, (TScrollRanges{-192, 1000 + 192 - 400, -192, 500 + 192 - 300}));
}

TEST(ScrollRanges, MaximaAreZeroWhenTheCanvasHoldsPageAndMargins) {
    auto core = MakeCore(300, 200, 400, 300);
    core->SetScrollPositions(50, 50);
    // One pixel more than page and margin: 300 + 192 - 493 = -1, which is raised to 0.
    core->DrawPanelResize(300 + 192 + 1, 200 + 192 + 1);
    EXPECT_EQ(core->ScrollRanges().MaxX, 0);
    EXPECT_EQ(core->ScrollRanges().MaxY, 0);
    EXPECT_EQ(core->ScrollRanges().MinX, -192);
    // Positions follow the shrunken ranges, as scroll bars do.
    EXPECT_EQ(core->ScrollX(), 0);
    EXPECT_EQ(core->ScrollY(), 0);
}

TEST(ScrollRanges, ExtremeZoomsStayWithinIntegers) {
    TScrollRanges ranges =
        ComputeScrollRanges(100 * 96.0 / UnitsPerInch * 100, 2000000000, 2000000000, 10, 10);
    // The product is far beyond 32 bits; it has to stop at the largest value, not wrap to a
    // negative one.
    EXPECT_EQ(ranges.MaxX, std::numeric_limits<int32_t>::max());
    EXPECT_LT(ranges.MinX, 0);
}

TEST(GridDots, NeedSixPixelsOfSpacingOnBothAxes) {
    EXPECT_TRUE(GridDotsVisible(6, 6, 1.0));
    EXPECT_FALSE(GridDotsVisible(5, 60, 1.0));
    EXPECT_FALSE(GridDotsVisible(60, 5, 1.0));
    // Spacing is measured on the screen: 12 units at 0.5 are 6 pixels, while 11 give 5.5 and hide
    // the dots.
    EXPECT_TRUE(GridDotsVisible(12, 12, 0.5));
    EXPECT_FALSE(GridDotsVisible(11, 12, 0.5));
}

} // namespace
} // namespace markplate
