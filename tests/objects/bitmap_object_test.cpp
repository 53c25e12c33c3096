/*
 * Checks how a bitmap object draws itself, turns, reacts to property changes and survives saving
 * and loading. Most drawing tests use a canvas that records its calls as text, so they compare the
 * chosen operation and its device rectangle; one paints real pixels to check the blending. The
 * mask, the opacity and the halftone flag together decide which operation is used. Object
 * rectangles include both edges, so at a scale of 0.01 a width of 200 covers 3 pixels, not 2.
 * Later tests change one object step by step, or write it to a memory stream and read it back.
 */
#include "objects/bitmap_object.h"
#include "persistence/mem_stream.h"
#include "picture_test_support.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"
#include "platform/rounding.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace markplate {
namespace {

using picture_testing::GreyImage;
using picture_testing::SimpleView;
using picture_testing::SolidImage;

// RotateFlip takes its angle in radians.
constexpr double kDegree = std::numbers::pi / 180;

// Makes a solid red picture; colours hold red in the low byte. The rectangle is written to the
// field directly, without SetProperty, before the picture is first drawn. A null mask leaves the
// picture without one.
std::unique_ptr<TBitmapObject> Picture(int32_t Width, int32_t Height, TRect R,
                                       const TLinearBitmap* Mask = nullptr) {
    auto picture = TBitmapObject::CreateFromImage(SolidImage(Width, Height, 0x0000FF), Mask);
    picture->FRect = R;
    return picture;
}

// Both inputs are converted on the way in: the 16-bit picture is kept with 8 bits, and the colour
// mask becomes an 8-bit image with a grey palette, where white turns into 255, fully opaque.
TEST(BitmapObject, CreateFromImageCopiesPictureAndMask) {
    TLinearBitmap grey16(3, 2, pf16bit);
    grey16.Clear(0x80);
    TLinearBitmap colourMask = SolidImage(3, 2, 0xFFFFFF);
    auto picture = TBitmapObject::CreateFromImage(grey16, &colourMask);
    EXPECT_EQ(picture->FName, "Bitmap");
    EXPECT_TRUE(picture->FHalftone);
    EXPECT_EQ(picture->FAlpha, 255);
    EXPECT_EQ(picture->FBitmap->PixelFormat(), pf8bit);
    ASSERT_TRUE(picture->FMask);
    EXPECT_EQ(picture->FMask->PixelFormat(), pf8bit);
    EXPECT_TRUE(IsGreyRamp(picture->FMask->Palette()));
    EXPECT_EQ(picture->FMask->ScanLine(1)[2], 255);
    EXPECT_EQ(picture->GetPropertyMask(), 0x11u | 0xD880002u);
}

// A picture with neither mask nor translucency is stretched, and only there does the halftone flag
// choose between smooth and plain. A mask or an opacity below 255 switches to AlphaBlend, per
// pixel with a mask and with a constant value without one.
TEST(BitmapObject, DrawsByMaskAndOpacityAndFillsTheWholeHitArea) {
    const TLinearBitmap mask = GreyImage(4, 2, 128);
    struct Case {
        const char* name;
        bool mask;
        int alpha;
        bool halftone;
        std::string expected;
    } cases[] = {
        {"opaque smooth", false, 255, true, "StretchDraw(0,0,3,2,4x2,smooth)"},
        {"opaque plain", false, 255, false, "StretchDraw(0,0,3,2,4x2,plain)"},
        {"translucent", false, 100, true, "AlphaBlend(0,0,3,2,4x2,100,constant)"},
        {"masked ignores halftone", true, 255, true, "AlphaBlend(0,0,3,2,4x2,255,perpixel)"},
        {"masked and translucent", true, 60, false, "AlphaBlend(0,0,3,2,4x2,60,perpixel)"},
    };
    for (const Case& c : cases) {
        auto picture = Picture(4, 2, TRect{0, 0, 200, 100}, c.mask ? &mask : nullptr);
        picture->SetProperty(propHalftone, c.halftone);
        picture->SetProperty(propAlpha, int32_t{c.alpha});
        RecordingCanvas canvas, hit;
        // At this scale 200 by 100 units end at pixels 2 and 1, and with both edges included the
        // device rectangle is (0,0,3,2).
        TDrawView view = SimpleView(0.01);
        view.HitCanvas = &hit;
        picture->Draw(canvas, view, 7);
        ASSERT_EQ(canvas.Lines(), std::vector<std::string>{c.expected}) << c.name;
        ASSERT_EQ(hit.LinesWithState().size(), 1u);
        // The hit canvas gets the full rectangle in the colour passed as the last argument of
        // Draw, so a click on a see-through part of the picture still finds the object.
        EXPECT_EQ(hit.Lines()[0], "FillRect(0,0,3,2)") << c.name;
        EXPECT_EQ(hit.Calls()[0].BrushState.Color, 7u);

        // The second antialiasing pass draws only translucent pictures.
        RecordingCanvas second;
        picture->DrawAntialiased(second, SimpleView(0.01));
        // Opacity alone decides here: a masked picture with opacity 255 draws nothing in this
        // pass.
        EXPECT_EQ(second.Lines().empty(), c.alpha == 255) << c.name;
    }
}

TEST(BitmapObject, OnlyOpaquePicturesCastAnLShapedShadow) {
    const TLinearBitmap mask = GreyImage(4, 2, 255);
    auto opaque = Picture(4, 2, TRect{0, 0, 10000, 5000});
    RecordingCanvas canvas;
    opaque->DrawShadow(canvas, SimpleView(0.01));
    // The picture covers (0,0,101,51). The shadow is a strip 19 pixels wide down its right side
    // and one 19 pixels high along the bottom; the second stops at x = 82, where the first begins,
    // so they do not overlap.
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FillRect(82,0,101,51)", "FillRect(0,32,82,51)"}));
    EXPECT_EQ(canvas.Calls()[0].BrushState.Color, 0x505050u);
    EXPECT_EQ(canvas.Calls()[0].PenState.Style, PenStyle::Clear);

    // This mask is 255 everywhere and the other picture's opacity is only one step below full.
    // Either is enough to lose the shadow, since the mask's presence counts and not its values.
    auto masked = Picture(4, 2, TRect{0, 0, 10000, 5000}, &mask);
    auto translucent = Picture(4, 2, TRect{0, 0, 10000, 5000});
    translucent->SetProperty(propAlpha, int32_t{254});
    for (TBitmapObject* picture : {masked.get(), translucent.get()}) {
        RecordingCanvas none;
        picture->DrawShadow(none, SimpleView(0.01));
        EXPECT_TRUE(none.Lines().empty());
    }
}

// The colours must be multiplied by the mask before they are blended. At 128 red gives 255 * 128 /
// 255 = 128 and the green background keeps 127. With unmultiplied values the red would stay 255,
// and even the pixel with mask 0 would add its red to the background.
TEST(BitmapObject, MaskedPictureBlendsOverTheBackgroundWithPremultipliedValues) {
    TLinearBitmap image(3, 1, pf24bit);
    image.SetPixel(0, 0, 0x0000FF); // red
    image.SetPixel(1, 0, 0x0000FF);
    image.SetPixel(2, 0, 0xFF0000); // blue
    TLinearBitmap mask = GreyImage(3, 1, 0);
    mask.ScanLine(0)[1] = 128;
    mask.ScanLine(0)[2] = 255;
    auto picture = TBitmapObject::CreateFromImage(image, &mask);
    picture->FRect = TRect{0, 0, 2, 0}; // device rectangle (0, 0, 3, 1) at one unit per pixel

    QImage target(3, 1, QImage::Format_RGB32);
    target.fill(QColor(0, 255, 0));
    {
        // The inner block destroys the canvas before the pixels of the target are read.
        QtCanvas canvas(target);
        picture->Draw(canvas, SimpleView(1.0), 0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0)) << "transparent pixel leaves the background";
    EXPECT_EQ(target.pixel(1, 0), qRgb(128, 127, 0)) << "128/255 red over green";
    EXPECT_EQ(target.pixel(2, 0), qRgb(0, 0, 255)) << "opaque pixel covers the background";
}

TEST(BitmapObject, RotationQuarterTurnsSwapTheSizeOtherAnglesMakeAMask) {
    auto quarter = Picture(20, 10, TRect{0, 0, 2000, 1000});
    quarter->SetProperty(propLinkPoints, TFloatPointArray{FloatPoint(1, 0.5)});
    quarter->RotateFlip(false, false, TPoint{1000, 500}, 90 * kDegree);
    EXPECT_EQ(quarter->FBitmap->Width(), 10);
    EXPECT_EQ(quarter->FBitmap->Height(), 20);
    EXPECT_FALSE(quarter->FMask);
    // The centre (1000,500) stays in place while the half sizes 1000 and 500 change places: x runs
    // from 500 to 1500 and y from -500 to 1500.
    EXPECT_EQ(quarter->FRect, (TRect{500, -500, 1500, 1500}));
    // The right-middle link point turns to the bottom middle.
    ASSERT_EQ(quarter->FLinkPoints.size(), 1u);
    // Link points are fractions of the rectangle, so they turn with the picture but do not depend
    // on its size.
    EXPECT_NEAR(quarter->FLinkPoints[0].X, 0.5, 1e-9);
    EXPECT_NEAR(quarter->FLinkPoints[0].Y, 1.0, 1e-9);

    auto tilted = Picture(20, 10, TRect{0, 0, 2000, 1000});
    tilted->RotateFlip(false, false, TPoint{1000, 500}, 30 * kDegree);
    // A tilted picture needs a larger upright bitmap, and the new corners belong to no source
    // pixel. The mask created for it is 0 there and 255 in the middle.
    ASSERT_TRUE(tilted->FMask);
    ASSERT_EQ(tilted->FMask->Width(), tilted->FBitmap->Width());
    ASSERT_EQ(tilted->FMask->Height(), tilted->FBitmap->Height());
    EXPECT_GT(tilted->FBitmap->Width(), 20);
    const int32_t w = tilted->FMask->Width(), h = tilted->FMask->Height();
    EXPECT_EQ(tilted->FMask->ScanLine(0)[0], 0);
    EXPECT_EQ(tilted->FMask->ScanLine(h - 1)[w - 1], 0);
    EXPECT_EQ(tilted->FMask->ScanLine(h / 2)[w / 2], 255);
    // The rectangle grows with the bitmap so that a pixel keeps its size: 2000 units for 20 pixels
    // is 100 each, so a bitmap 23 pixels wide would need 2300 units.
    EXPECT_EQ(tilted->FRect.Width(), Round(2000.0 * w / 20));
    EXPECT_EQ(tilted->FRect.Height(), Round(1000.0 * h / 10));

    // A picture without pixels turns only its rectangle.
    TBitmapObject empty;
    empty.FRect = TRect{0, 0, 2000, 1000};
    empty.RotateFlip(true, false, TPoint{1000, 500}, 90 * kDegree);
    EXPECT_EQ(empty.FRect, (TRect{500, -500, 1500, 1500}));
    EXPECT_FALSE(empty.FMask);
}

// The mirror axis x = 100 is the middle of the rectangle, so the rectangle stays and only the
// contents swap. Mask and picture must turn together, or the 200 would end up on the wrong pixel.
TEST(BitmapObject, MirroringTurnsPictureAndMask) {
    TLinearBitmap image = SolidImage(2, 1, 0x0000FF);
    image.SetPixel(1, 0, 0xFF0000);
    TLinearBitmap mask = GreyImage(2, 1, 10);
    mask.ScanLine(0)[1] = 200;
    auto picture = TBitmapObject::CreateFromImage(image, &mask);
    picture->FRect = TRect{0, 0, 200, 100};
    picture->RotateFlip(true, false, TPoint{100, 50}, 0);
    EXPECT_EQ(picture->FBitmap->GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(picture->FMask->ScanLine(0)[0], 200);
    EXPECT_EQ(picture->FRect, (TRect{0, 0, 200, 100}));
}

// The fill replaces the picture with a bitmap one pixel wide that is stretched over the rectangle.
// The old mask is 0 everywhere and would hide the new colour if it stayed. The opacity is kept.
TEST(BitmapObject, FillColourMakesASolidRectangleAndDropsTheMask) {
    const TLinearBitmap mask = GreyImage(4, 2, 0);
    auto picture = Picture(4, 2, TRect{0, 0, 200, 100}, &mask);
    picture->SetProperty(propAlpha, int32_t{90});
    picture->SetProperty(propFillColor, TColor{0x123456});
    EXPECT_EQ(picture->FBitmap->Width(), 1);
    EXPECT_EQ(picture->FBitmap->GetPixel(0, 0), 0x123456u);
    EXPECT_FALSE(picture->FHalftone);
    EXPECT_FALSE(picture->FMask);
    EXPECT_EQ(picture->FAlpha, 90);
    // The fill colour can be set, but the object does not list it among its properties.
    EXPECT_FALSE(HasProperty(picture->GetPropertyMask(), propFillColor));
}

// A cache that outlives a change would show the old picture. The changes include MoveHandle and
// RotateFlip, which reach the object without SetProperty and so have to drop the cache themselves.
TEST(BitmapObject, EveryChangeDropsTheDrawCache) {
    const TLinearBitmap mask = GreyImage(4, 2, 100);
    auto picture = Picture(4, 2, TRect{0, 0, 200, 100}, &mask);
    RecordingCanvas canvas;
    struct Change {
        const char* name;
        std::function<void(TBitmapObject&)> apply;
    } changes[] = {
        {"bitmap",
         [](TBitmapObject& p) {
             // The new bitmap has the same 4 by 2 size as the old one, so the mask still fits it
             // and the next Draw blends by mask again.
             p.SetProperty(propBitmap, TPictureRef(std::make_shared<TLinearBitmap>(SolidImage(4, 2, 0))));
         }},
        {"mask",
         [&](TBitmapObject& p) {
             p.SetProperty(propMask, TPictureRef(std::make_shared<TLinearBitmap>(mask)));
         }},
        {"alpha", [](TBitmapObject& p) { p.SetProperty(propAlpha, int32_t{50}); }},
        {"position",
         [](TBitmapObject& p) {
             p.SetProperty(propPosition, TRect{0, 0, 100, 100});
         }},
        {"drag",
         [](TBitmapObject& p) {
             TPoint moved;
             p.MoveHandle(10, 0, moved, 0, TPoint{1, 1}, hRightMiddle);
         }},
        {"rotation",
         [](TBitmapObject& p) {
             p.RotateFlip(true, false, TPoint{0, 0}, 0);
         }},
    };
    for (const Change& change : changes) {
        picture->Draw(canvas, SimpleView(0.01), 0);
        // Without a cache at this point the check after the change would pass without proving
        // anything. One object goes through the whole list, so the cache has to be rebuilt by Draw
        // in each round.
        ASSERT_TRUE(picture->FDrawCache) << change.name;
        change.apply(*picture);
        EXPECT_FALSE(picture->FDrawCache) << change.name;
    }
}

// Saves, loads and saves again, then compares the bytes, so a field that is lost or altered on the
// way shows up even when no check below names it.
TEST(BitmapObject, RecordsRoundTripExactly) {
    TLinearBitmap image(3, 2, pf8bit);
    uint8_t palette[PaletteBytes];
    for (int i = 0; i < PaletteBytes; ++i)
        palette[i] = static_cast<uint8_t>(i * 7);
    // The palette values wrap at 256, for example 37 * 7 = 259 becomes 3. The pixels, 10 * y + x,
    // all differ, so swapped rows or columns would be noticed.
    image.SetPalette(palette);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>(10 * y + x);
    TLinearBitmap mask = GreyImage(3, 2, 0);
    mask.ScanLine(1)[2] = 77;
    struct Case {
        const char* name;
        std::unique_ptr<TBitmapObject> picture;
    } cases[] = {
        {"8-bit with mask", TBitmapObject::CreateFromImage(image, &mask)},
        {"24-bit", TBitmapObject::CreateFromImage(SolidImage(5, 1, 0x010203))},
        {"empty", std::make_unique<TBitmapObject>()},
    };
    cases[0].picture->SetProperty(propAlpha, int32_t{77});
    cases[0].picture->SetProperty(propLinkPoints, TFloatPointArray{FloatPoint(0.25, 1)});
    cases[0].picture->FRect = TRect{1, 2, 300, 400};
    for (const Case& c : cases) {
        TMemStream first;
        c.picture->SaveToStream(first);
        TMemStream reader(first.ToBytes());
        TBitmapObject copy;
        copy.LoadFromStreamVersion(reader, 26);
        // The reader must use up the record exactly; bytes left over would be taken for the start
        // of whatever follows it in a stream.
        EXPECT_EQ(reader.Available(), 0) << c.name;
        TMemStream second;
        copy.SaveToStream(second);
        EXPECT_EQ(second.ToBytes(), first.ToBytes()) << c.name;
        EXPECT_EQ(copy.FAlpha, c.picture->FAlpha) << c.name;
        EXPECT_EQ(copy.FLinkPoints, c.picture->FLinkPoints) << c.name;
        EXPECT_EQ(static_cast<bool>(copy.FMask), static_cast<bool>(c.picture->FMask)) << c.name;
    }
    // A new object has a bitmap object without pixels rather than a null pointer, so FBitmap can
    // be used without a null check.
    EXPECT_EQ(TBitmapObject().FBitmap->Present(), false);

    // Files before version 17 have no opacity byte.
    TMemStream old;
    cases[1].picture->SaveToStream(old);
    std::string bytes = old.ToBytes();
    // The opacity is the last byte of the record, so cutting it off gives the older layout. Read
    // as version 16, the record must load without it and take 255 as the opacity.
    bytes.pop_back();
    TMemStream oldReader(bytes);
    TBitmapObject fromOld;
    fromOld.LoadFromStreamVersion(oldReader, 16);
    EXPECT_EQ(fromOld.FAlpha, 255);
    EXPECT_EQ(fromOld.FBitmap->GetPixel(4, 0), 0x010203u);
}

TEST(BitmapObject, DamagedRecordsRaiseAndAMismatchedMaskStaysInsideBothImages) {
    TMemStream stream;
    Picture(4, 2, TRect{0, 0, 10, 10})->SaveToStream(stream);
    const std::string bytes = stream.ToBytes();
    // Five bytes are missing from the end, so the load must end in an exception rather than in a
    // partly filled object that looks complete.
    TMemStream truncated(bytes.substr(0, bytes.size() - 5));
    TBitmapObject reader;
    EXPECT_THROW(reader.LoadFromStreamVersion(truncated, 26), Exception);

    // A mask of another size than the picture (a picture replaced after the mask was set).
    const TLinearBitmap small = GreyImage(2, 1, 0);
    // The mask is 2 by 1 and the picture 4 by 2. Drawing ignores such a mask and stretches the
    // picture as an opaque one.
    auto picture = Picture(4, 2, TRect{0, 0, 300, 200}, &small);
    RecordingCanvas canvas;
    picture->Draw(canvas, SimpleView(0.01), 0);
    EXPECT_EQ(canvas.Lines(), std::vector<std::string>{"StretchDraw(0,0,4,3,4x2,smooth)"});
    TMemStream saved;
    picture->SaveToStream(saved);
    TMemStream savedReader(saved.ToBytes());
    TBitmapObject copy;
    copy.LoadFromStreamVersion(savedReader, 26);
    ASSERT_TRUE(copy.FMask);
    // Saving writes the mask at the size of the picture. Pixels 0 and 1 of the first row come from
    // the small mask and stay 0; the other six are filled with 255.
    EXPECT_EQ(copy.FMask->Width(), 4);
    EXPECT_EQ(copy.FMask->ScanLine(0)[1], 0) << "the overlap is kept";
    EXPECT_EQ(copy.FMask->ScanLine(1)[3], 255) << "the rest is opaque";
}

} // namespace
} // namespace markplate
