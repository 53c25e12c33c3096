/*
 * Renders small documents onto bitmaps and checks their pixels, and checks the smoothing step and
 * its lookup tables on their own. The rendering tests put shapes into a Document and mostly pass
 * it through Rendered, which calls RenderPage and returns an RGB32 image, so plain and antialiased
 * runs can be compared directly. The combining tests skip the drawing: they build a target, a
 * reference and a surface twice as wide and high, and CombineAntialiased recolours the target from
 * the double-size one around inner pixels where target and reference differ.
 */
#include "render/page_renderer.h"
#include "render/smoothing_tables.h"

#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/rectangle_object.h"
#include "platform/qt_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace markplate {
namespace {

// A document with one page and one layer, drawn at one pixel per unit.
struct Document {
    TDiagramContainer container;
    // Borrowed from the container; it can be looked up only after New has run.
    TDiagramLayer* layer = nullptr;
    TDrawView view;

    Document() {
        container.New();
        layer = container.Page(0)->Layer(0);
        view.ScaleX = view.ScaleY = 1;
        view.Mode = dmOutput;
        // The view points at this object's own container, so a copied or moved Document would
        // still refer to the old one.
        view.Container = &container;
    }
    const TDiagramPage& Page() const { return *container.Page(0); }
    // The reference is taken before the move empties the pointer, and stays usable for as long as
    // the layer holds the object.
    template <class T> T& Add(std::unique_ptr<T> object) {
        T& ref = *object;
        layer->Add(std::move(object));
        return ref;
    }
};

std::unique_ptr<TRectangleObject> Rectangle(TRect r, TColor fill) {
    auto object = TBaseObject::CreateNew<TRectangleObject>();
    object->FRect = r;
    object->FFillColor = fill;
    object->FLineWidth = 1;
    return object;
}

TFastBitmap Surface(int32_t w, int32_t h, int32_t format = pf32bit) {
    return TFastBitmap(w, h, format, clWhite);
}

// Background -1 leaves the surface's own fill under the drawing. The conversion at the end brings
// 24-bit and 32-bit targets to one format, so their images can be compared with each other.
QImage Rendered(const Document& doc, TFastBitmap target, bool antialias, int32_t background = -1) {
    RenderPage(doc.Page(), target, doc.view, antialias, background);
    return target.Image().convertToFormat(QImage::Format_RGB32);
}

TEST(SmoothingTables, GammaCorrectMeans) {
    const TSmoothingTables& t = SmoothingTables();
    // The index is first level * 256 + second level. The expected means fit a gamma of 2.2: black
    // and white mixed evenly give 255 * 0.5^(1/2.2) = 186, not 128. In Weighted the first level
    // counts twice, so black first gives 255 * (1/3)^(1/2.2) = 155 and white first gives 255 *
    // (2/3)^(1/2.2) = 212.
    EXPECT_EQ(t.Even[0 * 256 + 255], 186);
    EXPECT_EQ(t.Weighted[0 * 256 + 255], 155);
    EXPECT_EQ(t.Weighted[255 * 256 + 0], 212);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.Even[i * 256 + i], i);
        EXPECT_EQ(t.Weighted[i * 256 + i], i);
        // Steps of 17 reach both 0 and 255. Symmetry is asked of Even alone, since swapping the
        // levels changes a weighted mean.
        for (int j = 0; j < 256; j += 17)
            EXPECT_EQ(t.Even[i * 256 + j], t.Even[j * 256 + i]);
    }
}

TEST(Combine, ABlackLeftWhiteRightBlockGivesTheWeightedMeans) {
    TFastBitmap target = Surface(3, 3), reference = Surface(3, 3), high = Surface(6, 6);
    // The middle pixel differs; its block in the double-size surface is black left, white right.
    target.Image().setPixel(1, 1, 0xFF000000u);
    // Pixel (1, 1) maps to columns 2 and 3 of rows 2 and 3; blackening column 2 leaves column 3
    // white.
    for (int y : {2, 3})
        reinterpret_cast<uint32_t*>(high.ScanLine(y))[2] = 0xFF000000u;
    // The result counts recoloured pixels, not differences: the one differing pixel plus its eight
    // neighbours.
    EXPECT_EQ(CombineAntialiased(target, reference, high), 9);
    const uint32_t middle = target.Image().pixel(1, 1);
    // Each channel weighs the two columns of the block differently: red counts the left one twice,
    // green takes both evenly, blue counts the right one twice.
    EXPECT_EQ(qRed(middle), 155);
    EXPECT_EQ(qGreen(middle), 186);
    EXPECT_EQ(qBlue(middle), 212);
    // Marked neighbours over white blocks stay white.
    EXPECT_EQ(target.Image().pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(Combine, BorderPixelsAreOnlyNeighbours) {
    TFastBitmap target = Surface(5, 5), reference = Surface(5, 5), high = Surface(10, 10, pf32bit);
    high.Image().fill(Qt::black);
    target.Image().setPixel(0, 2, 0xFF000000u); // outermost column: never compared
    EXPECT_EQ(CombineAntialiased(target, reference, high), 0);
    // Column 1 is an inner column, so this difference counts. Its marks cover columns 0 to 2 and
    // rows 1 to 3, which takes in border pixels as neighbours.
    target.Image().setPixel(1, 2, 0xFF000000u);
    EXPECT_EQ(CombineAntialiased(target, reference, high), 9);
    // A 2 x 2 image has no inner pixels, so even a real difference marks nothing.
    TFastBitmap small = Surface(2, 2), smallReference = Surface(2, 2), smallHigh = Surface(4, 4);
    small.Image().setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(CombineAntialiased(small, smallReference, smallHigh), 0);
}

// Scattered differences over many widths (block ends and tails) and enough rows for several chunks:
// exactly the differing inner pixels and their eight neighbours take the double-size surface's colour.
TEST(Combine, MarksEveryDifferenceWithItsNeighboursAtAnyWidth) {
    // The fixed seed repeats the same scatter on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int32_t width : {3, 4, 8, 9, 10, 16, 17, 23, 33}) {
        SCOPED_TRACE(width);
        const int32_t height = 150;
        TFastBitmap target = Surface(width, height), reference = Surface(width, height);
        TFastBitmap high = Surface(2 * width, 2 * height);
        // An all-black source gives exactly black after averaging, which tells recoloured pixels
        // apart from the white ground and the red differences.
        high.Image().fill(Qt::black);
        std::vector<uint8_t> differs(static_cast<size_t>(width) * height, 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (random() % 23 == 0) {
                    target.Image().setPixel(x, y, 0xFFFF0000u);
                    differs[static_cast<size_t>(y) * width + x] = 1;
                }
        // A slow, plain model of the expected marking. The search is clamped to the inner pixels,
        // so a difference on the border marks nothing, while (x, y) itself may lie on the border.
        // At width 3, column 1 is the only one searched.
        auto marked = [&](int32_t x, int32_t y) {
            for (int32_t v = std::max(y - 1, 1); v <= std::min(y + 1, height - 2); ++v)
                for (int32_t u = std::max(x - 1, 1); u <= std::min(x + 1, width - 2); ++u)
                    if (differs[static_cast<size_t>(v) * width + u])
                        return true;
            return false;
        };
        // A deep copy is needed because combining writes into the target itself.
        const QImage before = target.Image().copy();
        int64_t expected = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                expected += marked(x, y);
        ASSERT_EQ(CombineAntialiased(target, reference, high), expected);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(target.Image().pixel(x, y), marked(x, y) ? 0xFF000000u : before.pixel(x, y))
                    << x << "," << y;
    }
}

TEST(RenderPage, AxisAlignedRectanglesAreIdenticalToThePlainDrawing) {
    Document doc;
    doc.Add(Rectangle({5, 5, 40, 30}, clYellow));
    doc.Add(Rectangle({20, 10, 60, 50}, clNone));
    const QImage plain = Rendered(doc, Surface(64, 64), false);
    const QImage smooth = Rendered(doc, Surface(64, 64), true);
    EXPECT_EQ(plain, smooth);
    // Pixel (10, 10) lies in the first rectangle only; the hollow second one starts at 20.
    EXPECT_EQ(plain.pixel(10, 10) & 0xFFFFFFu, 0xFFFF00u); // the yellow fill
}

TEST(RenderPage, SmoothsSlopedEdgesOnlyOn32BitTargets) {
    Document doc;
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = {4, 4, 56, 40};
    ellipse->FFillColor = clBlue;
    ellipse->FLineWidth = 2;
    doc.Add(std::move(ellipse));

    const QImage plain = Rendered(doc, Surface(64, 48), false);
    const QImage smooth = Rendered(doc, Surface(64, 48), true);
    EXPECT_NE(plain, smooth);
    // Mixed colours appear along the outline only; the middle of the fill is untouched.
    int mixed = 0;
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x) {
            const QRgb p = smooth.pixel(x, y);
            const bool pure = p == plain.pixel(x, y);
            if (!pure)
                ++mixed;
        }
    // Guards against a pass where the two images differ in just a few stray pixels.
    EXPECT_GT(mixed, 20);
    // This is the centre of the ellipse: (4 + 56) / 2 = 30 and (4 + 40) / 2 = 22.
    EXPECT_EQ(smooth.pixel(30, 22), plain.pixel(30, 22));

    // A 24-bit target is drawn plainly even when antialiasing is asked for.
    const QImage plain24 = Rendered(doc, Surface(64, 48, pf24bit), false);
    const QImage smooth24 = Rendered(doc, Surface(64, 48, pf24bit), true);
    EXPECT_EQ(plain24, smooth24);
    EXPECT_EQ(plain24, plain);
}

TEST(RenderPage, ATinyTargetKeepsTheSharpDrawing) {
    Document doc;
    // The sloped left edge of this outline crosses the 2 x 2 target; its other edges lie outside it.
    auto slant = TFlowchartObject::CreateFlowchart(fkSlantLeft);
    slant->FRect = {0, -20, 100, 20};
    // Without a fill, only the outline can put ink on the target.
    slant->FFillColor = clNone;
    slant->FLineWidth = 1;
    doc.Add(std::move(slant));
    const QImage plain = Rendered(doc, Surface(2, 2), false);
    const QImage smooth = Rendered(doc, Surface(2, 2), true);
    int inked = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            inked += (plain.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
            // The sharp pass leaves sloped outlines out, and nothing is resampled at this size.
            EXPECT_EQ(smooth.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
        }
    // Proves that the outline does cross the target, so the white pixels of the smooth image are
    // not there merely because the shape missed it.
    EXPECT_GT(inked, 0);
}

TEST(RenderPage, BackgroundMinusOneKeepsTheImageUnderTheDrawing) {
    Document doc;
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = {10, 10, 30, 30};
    doc.Add(std::move(ellipse));
    TFastBitmap target(48, 48, pf32bit, RGB(10, 200, 30));
    RenderPage(doc.Page(), target, doc.view, true, -1);
    // Both corners lie outside the ellipse. The masks drop the alpha byte, so only the colour is
    // compared.
    EXPECT_EQ(target.Image().pixel(2, 2) & 0xFFFFFFu, qRgb(10, 200, 30) & 0xFFFFFFu);
    EXPECT_EQ(target.Image().pixel(45, 45) & 0xFFFFFFu, qRgb(10, 200, 30) & 0xFFFFFFu);
    EXPECT_EQ(target.Image().pixel(20, 20) & 0xFFFFFFu, 0xFFFFFFu); // the white fill
}

TEST(RenderPage, ShadowsLieThreeQuartersOfAMillimetreToTheLowerRight) {
    Document doc;
    doc.view.ScaleX = doc.view.ScaleY = 0.01; // the shadow distance becomes 19 pixels
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    // At this scale the ellipse covers pixels 10 to 30, and its shadow, 19 pixels further on,
    // about 29 to 49. So (40, 40) is near the middle of the shadow and clear of the ellipse, while
    // (20, 20) is the ellipse's own centre.
    ellipse->FRect = {1000, 1000, 3000, 3000};
    doc.Add(std::move(ellipse));
    doc.container.FObjectShadows = true;
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias);
        const QImage image = Rendered(doc, Surface(64, 64), antialias);
        EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFFu, qRgb(80, 80, 80) & 0xFFFFFFu);
        EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFFu, 0xFFFFFFu);
    }
}

TEST(RenderLayer, DrawsTheLayerAloneAndLeavesItWithItsOwner) {
    Document doc;
    doc.Add(Rectangle({2, 2, 12, 12}, clRed));
    TFastBitmap target = Surface(16, 16);
    // The layer is passed by reference and still belongs to the document, so its object count must
    // be unchanged afterwards.
    RenderLayer(*doc.layer, target, doc.view, true, clWhite);
    EXPECT_EQ(target.Image().pixel(6, 6) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(doc.layer->Count(), 1);
}

} // namespace
} // namespace markplate
