// Pictures converted once for drawing: the conversion of every pixel kind, a stretched part that matches
// the same part of the whole stretched picture, no stale pixels after the picture changes, and the byte
// cap over all kept conversions.
#include "model/draw_view.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "platform/gui_application.h"
#include "platform/qt_canvas.h"
#include "raster/picture_draw_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

// Every pixel a different colour.
QImage Pattern(int Width, int Height, int Seed) {
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + Seed) & 0xFF, (y * 53 + Seed) & 0xFF, (x * y + Seed) & 0xFF));
    return image;
}

TEST(PictureDrawCache, ConvertsEveryPixelKindToItsColour) {
    struct Case {
        TPixelFormat Format;
        std::vector<uint8_t> Pixel; // the bytes of pixel (1, 0)
        QRgb Expected;
    };
    const Case cases[] = {
        {pf8bit, {7}, qRgb(70, 80, 90)},                 // palette entry 7 holds blue 90, green 80, red 70
        {pf16bit, {0x34, 0xC8}, qRgb(0xC8, 0xC8, 0xC8)}, // grey: the high byte
        {pf24bit, {10, 20, 30}, qRgb(30, 20, 10)},       // blue, green, red
        {pf32bit, {10, 20, 30, 0}, qRgb(30, 20, 10)},
    };
    for (const Case& c : cases) {
        TLinearBitmap picture(3, 2, c.Format);
        picture.Clear(0);
        if (c.Format == pf8bit) {
            std::vector<uint8_t> palette(PaletteBytes, 0);
            palette[3 * 7] = 90;
            palette[3 * 7 + 1] = 80;
            palette[3 * 7 + 2] = 70;
            picture.SetPalette(palette.data());
        }
        std::copy(c.Pixel.begin(), c.Pixel.end(), picture.PixelAddress(1, 0));
        const QImage image = ConvertForDrawing(picture);
        ASSERT_EQ(image.size(), QSize(3, 2)) << c.Format;
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.pixel(1, 0), c.Expected) << c.Format;
    }
    EXPECT_TRUE(ConvertForDrawing(TLinearBitmap()).isNull());
}

// What the scroll cache relies on: a part comes out as the same part of the picture stretched whole.
TEST(PictureDrawCache, AStretchedPartMatchesTheWholeStretchedPicture) {
    const QImage source = Pattern(40, 30, 3);
    struct Case {
        int Width, Height;
        bool Smooth;
    };
    const Case cases[] = {{97, 71, true}, {97, 71, false}, {23, 17, true}, {23, 17, false}, {40, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + (c.Smooth ? " smooth" : " plain"));
        const QImage whole = StretchPart(source, c.Width, c.Height, QRect(0, 0, c.Width, c.Height), c.Smooth);
        ASSERT_EQ(whole.size(), QSize(c.Width, c.Height));
        for (const QRect& part :
             {QRect(5, 3, 11, 7), QRect(c.Width - 4, c.Height - 2, 4, 2), QRect(0, 9, 1, 1)})
            EXPECT_EQ(StretchPart(source, c.Width, c.Height, part, c.Smooth), whole.copy(part)) << part.x();
    }
    // The same size comes out unchanged; a plain doubling repeats each pixel.
    EXPECT_EQ(StretchPart(source, 40, 30, QRect(0, 0, 40, 30), true), source);
    const QImage doubled = StretchPart(source, 80, 60, QRect(0, 0, 80, 60), false);
    for (QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(79, 59), QPoint(21, 40)})
        EXPECT_EQ(doubled.pixel(p), source.pixel(p.x() / 2, p.y() / 2));
}

// A picture object drawn in the editor (inactive, as the stencil) or in Mode, Scale device pixels per
// picture pixel.
QImage DrawnInEditor(TBitmapObject& Object, double Scale, TDrawMode Mode = dmInactive) {
    test::EnsureGuiApplication();
    QImage canvas(120, 90, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QtCanvas c(canvas);
    TDrawView view;
    view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch;
    view.Mode = Mode;
    Object.FRect =
        TRect{0, 0, static_cast<int32_t>(std::lround(Object.FBitmap->Width() * Scale * UnitsPerInch / 96)),
              static_cast<int32_t>(std::lround(Object.FBitmap->Height() * Scale * UnitsPerInch / 96))};
    Object.Draw(c, view, 0);
    c.End();
    return canvas;
}

// The same picture in a new object, which has nothing kept.
QImage DrawnFresh(const TLinearBitmap& Picture, bool Smooth, double Scale) {
    auto fresh = TBitmapObject::CreateFromImage(Picture);
    fresh->FHalftone = Smooth;
    return DrawnInEditor(*fresh, Scale);
}

TEST(PictureDrawCache, APictureObjectNeverDrawsAnOldConversion) {
    for (double scale : {1.0, 2.5, 0.6}) {
        SCOPED_TRACE(scale);
        auto object = TBitmapObject::CreateFromImage(TLinearBitmap(Pattern(40, 30, 1)));
        DrawnInEditor(*object, scale);
        EXPECT_TRUE(object->FPictureCache.Holds());

        // Mirrored in place.
        object->RotateFlip(true, false, TPoint{0, 0}, 0);
        EXPECT_EQ(DrawnInEditor(*object, scale), DrawnFresh(*object->FBitmap, object->FHalftone, scale));

        // Another picture through its property.
        object->SetProperty(propBitmap, TPictureRef(std::make_shared<TLinearBitmap>(Pattern(40, 30, 9))));
        EXPECT_EQ(DrawnInEditor(*object, scale),
                  DrawnFresh(TLinearBitmap(Pattern(40, 30, 9)), object->FHalftone, scale));

        // Other pixels in a palette picture: the palette changed in place.
        auto grey = std::make_shared<TLinearBitmap>(40, 30, pf8bit);
        grey->SetPalette(DefaultGreyPalette());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                *grey->PixelAddress(x, y) = static_cast<uint8_t>(x * 6 + y);
        object->FBitmap = grey;
        DrawnInEditor(*object, scale);
        std::vector<uint8_t> inverted(PaletteBytes);
        for (int i = 0; i < PaletteBytes; ++i)
            inverted[i] = static_cast<uint8_t>(255 - DefaultGreyPalette()[i]);
        grey->SetPalette(inverted.data());
        EXPECT_EQ(DrawnInEditor(*object, scale), DrawnFresh(*grey, object->FHalftone, scale));
    }
}

// Shown smaller and smooth, the editor's picture is the one output draws; plain or enlarged, the
// editor samples it itself, so only the size of the stretched picture decides each pixel.
TEST(PictureDrawCache, TheEditorShrinksPicturesAsOutputDoes) {
    for (bool smooth : {true, false}) {
        auto object = TBitmapObject::CreateFromImage(TLinearBitmap(Pattern(100, 80, 5)));
        object->FHalftone = smooth;
        const QImage editor = DrawnInEditor(*object, 0.7);
        const QImage output = DrawnInEditor(*object, 0.7, dmOutput);
        if (smooth) {
            EXPECT_EQ(editor, output);
        }
        // Drawn again from what the object keeps.
        EXPECT_EQ(DrawnInEditor(*object, 0.7), editor) << smooth;
    }
}

TEST(PictureDrawCache, KeptConversionsStayUnderTheCap) {
    const size_t before = TPictureDrawCache::HeldBytes();
    const size_t oldCap = TPictureDrawCache::ByteCap();
    const size_t pictureBytes = 64 * 48 * 4;
    // Room for two conversions beside what is already held.
    TPictureDrawCache::SetByteCap(before + 2 * pictureBytes + pictureBytes / 2);
    {
        std::vector<std::unique_ptr<TBitmapObject>> objects;
        for (int i = 0; i < 6; ++i) {
            objects.push_back(TBitmapObject::CreateFromImage(TLinearBitmap(Pattern(64, 48, i))));
            // Drawn twice: kept or not, the pixels are the picture's.
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(DrawnInEditor(*objects.back(), 1.0),
                          DrawnFresh(*objects.back()->FBitmap, true, 1.0));
            EXPECT_LE(TPictureDrawCache::HeldBytes(), TPictureDrawCache::ByteCap()) << i;
        }
        int holding = 0;
        for (const auto& object : objects)
            holding += object->FPictureCache.Holds() ? 1 : 0;
        EXPECT_EQ(holding, 2);
        // A copy keeps nothing of its own.
        TPictureDrawCache copy = objects.front()->FPictureCache;
        EXPECT_FALSE(copy.Holds());
    }
    // Freed with the objects.
    EXPECT_EQ(TPictureDrawCache::HeldBytes(), before);
    TPictureDrawCache::SetByteCap(oldCap);
}

} // namespace
} // namespace markplate
