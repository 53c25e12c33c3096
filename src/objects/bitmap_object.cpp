/*
 * Stores, draws and turns a picture with an optional 8-bit opacity mask and an overall alpha.
 * Drawing takes one of three paths: a premultiplied copy when the mask is usable, plain stretching
 * when the picture is opaque, and a blended copy otherwise. Both kinds of copy are kept in
 * FDrawCache, so whatever changes the picture, the mask or the alpha has to drop it. Records are
 * read into blocks first, and the new picture and mask replace the old ones at the end. A turn
 * changes the pixels in place and then fits the object's rectangle to the new pixel size.
 */
#include "objects/bitmap_object.h"

#include "model/draw_view.h"
#include "model/geometry.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "persistence/read_budget.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/rounding.h"
#include "raster/alpha_drawing.h"
#include "raster/grey_conversion.h"
#include "raster/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace markplate {

namespace {

constexpr TColor kShadowColor = 0x505050;

// The largest picture a smooth shrink makes at once, as the canvas's own smooth stretching allows.
constexpr int64_t kMaxShrunkPixels = int64_t{64} * 1024 * 1024;

// The largest picture a record may announce: the pixel block must fit the raster image's 32-bit size.
constexpr int64_t kMaxRecordBytes = int64_t{1} << 30;

std::shared_ptr<TLinearBitmap> ImageCopy(const TLinearBitmap& Image) {
    auto copy = std::make_shared<TLinearBitmap>(Image);
    if (copy->PixelFormat() == pf16bit)
        copy->SetPixelFormat(pf8bit);
    return copy;
}

} // namespace

// Brings any image to 8 bits per pixel, where the pixel value is the opacity. An 8-bit image is
// taken as it is only when its palette is a grey ramp, because otherwise its values are palette
// positions and not brightness. An absent image gives an empty mask, which HasUsableMask turns
// down.
std::shared_ptr<TLinearBitmap> MakeOpacityMask(const TLinearBitmap& Image) {
    auto mask = std::make_shared<TLinearBitmap>();
    if (!Image.Present())
        return mask;
    if (Image.PixelFormat() == pf16bit) {
        mask->Assign(Image);
        mask->SetPixelFormat(pf8bit);
    } else if (Image.PixelFormat() == pf8bit && IsGreyRamp(Image.Palette())) {
        mask->Assign(Image);
    } else {
        ConvertToGrey(Image, *mask, 1.0f);
    }
    return mask;
}

// FBitmap points to a bitmap from the start, if only an empty one, and the methods below use it
// without a null test. FMask, in contrast, may be null.
TBitmapObject::TBitmapObject() : FBitmap(std::make_shared<TLinearBitmap>()) {}

std::unique_ptr<TBitmapObject> TBitmapObject::CreateFromImage(const TLinearBitmap& Image,
                                                              const TLinearBitmap* Mask) {
    auto object = std::make_unique<TBitmapObject>();
    object->FName = "Bitmap";
    object->FHalftone = true;
    object->FBitmap = ImageCopy(Image);
    if (Mask != nullptr)
        object->FMask = MakeOpacityMask(*Mask);
    return object;
}

std::unique_ptr<TBaseObject> TBitmapObject::CreateBlank() const {
    return std::make_unique<TBitmapObject>();
}

// The mask is read pixel for pixel beside the picture, so it has to match in size and format.
// Draw, CacheKeeping and CoversItsRect all ask here and so agree on when a mask counts; one that
// does not fit is treated as none.
bool TBitmapObject::HasUsableMask() const {
    return FMask && FMask->Present() && FMask->PixelFormat() == pf8bit &&
           FMask->Width() == FBitmap->Width() && FMask->Height() == FBitmap->Height();
}

// Serves both saving and loading. The fields that describe the blocks come first, because the
// lengths of palette, pixels and mask follow from them. On loading the locals start out as an
// empty picture and are overwritten field by field.
void TBitmapObject::VisitRecord(TRecordFields& F) {
    TPictureObject::VisitRecord(F);
    const bool fills = F.Fills();
    if (fills)
        FDrawCache.reset();
    // Only 8-bit indexed and 24-bit pixels have a record form; anything else is written as 24 bits.
    const TLinearBitmap* picture = FBitmap.get();
    TLinearBitmap converted;
    if (!fills && picture->Present() && picture->PixelFormat() != pf8bit &&
        picture->PixelFormat() != pf24bit) {
        converted.Assign(*picture);
        converted.SetPixelFormat(pf24bit);
        picture = &converted;
    }
    const bool present = !fills && picture->Present();
    uint8_t halftone = FHalftone ? 1 : 0;
    // A mask is announced only together with a picture, since its block is measured by the
    // picture's size.
    uint8_t maskFlag = present && FMask && FMask->Present() ? 1 : 0;
    int32_t width = present ? picture->Width() : 0;
    int32_t height = present ? picture->Height() : 0;
    uint8_t bits = present && picture->PixelFormat() == pf8bit ? 8 : 24;
    F.Flag("FHalftone", halftone);
    F.PresenceFlag("MaskFlag", "Mask", maskFlag);
    F.Int32("Width", width);
    F.Int32("Height", height);
    F.UInt8("BitsPerPixel", bits);
    // Checked before the sizes, because the depth enters every byte count below.
    if (bits != 8 && bits != 24)
        F.Refuse("BitsPerPixel", "is neither 8 nor 24",
                 [] { throw ELinearBitmap(UnsupportedPixelFormatText); });
    if (width < 0 || height < 0)
        F.Refuse(width < 0 ? "Width" : "Height", "is negative",
                 [] { throw ELinearBitmap(InvalidBitmapSizeText); });
    // Charged before any block sized by width and height is read.
    if (TReadBudget* budget = F.Budget())
        budget->ChargePicturePixels(width, height);
    // For example, 20000 by 20000 pixels take 1,200,000,000 bytes at 24 bits, which is over the
    // limit of 1,073,741,824, but 400,000,000 bytes at 8 bits, which is accepted.
    if (int64_t{width} * height * (bits / 8) > kMaxRecordBytes)
        F.Refuse("Width", "and \"Height\" make a picture larger than a record holds",
                 [] { throw ELinearBitmap(InvalidBitmapSizeText); });
    const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto rowBytes = static_cast<size_t>(width) * (bits / 8);
    // The pixels travel as whole blocks, so that a record that announces more than its data holds fails
    // before the picture is made.
    std::string palette, data, opacity;
    if (!fills)
        TakeBlocks(*picture, maskFlag == 1, palette, data, opacity);
    if (bits == 8)
        F.Bytes("Palette", palette, PaletteBytes);
    F.Bytes("Pixels", data, pixels * (bits / 8));
    if (maskFlag == 1)
        F.Bytes("Mask", opacity, pixels);
    else
        F.Absent("Mask");
    // Records before version 17 carry no alpha, and their pictures are fully opaque.
    if (F.Version() >= 17)
        F.UInt8("FAlpha", FAlpha);
    else
        FAlpha = 255;
    if (!fills)
        return;
    FHalftone = halftone != 0;
    auto image = std::make_shared<TLinearBitmap>();
    std::shared_ptr<TLinearBitmap> mask;
    // A width or height of zero leaves an empty picture without a mask, whatever the mask flag
    // says.
    if (width > 0 && height > 0) {
        image->New(width, height, bits == 8 ? pf8bit : pf24bit);
        if (bits == 8)
            image->SetPalette(reinterpret_cast<const uint8_t*>(palette.data()));
        // Copied row by row because the record packs its rows without padding: at 24 bits a row of
        // 5 pixels takes 15 bytes. ScanLine finds where each row belongs in the image.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(image->ScanLine(y), data.data() + size_t(y) * rowBytes, rowBytes);
        if (maskFlag == 1) {
            mask = std::make_shared<TLinearBitmap>(width, height, pf8bit);
            mask->SetPalette(DefaultGreyPalette());
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(mask->ScanLine(y), opacity.data() + size_t(y) * size_t(width), size_t(width));
        }
    }
    // The members are replaced only here, so a read that throws earlier leaves the former picture
    // and mask in place.
    FBitmap = std::move(image);
    FMask = std::move(mask);
}

// Fills the blocks in the layout that VisitRecord reads back. Picture has to be 8-bit or 24-bit
// already, since anything that is not 8-bit is copied at three bytes per pixel. It may be a
// converted copy, but its size is that of FBitmap, which HasUsableMask compares with.
void TBitmapObject::TakeBlocks(const TLinearBitmap& Picture, bool WithMask, std::string& Palette,
                               std::string& Pixels, std::string& Opacity) const {
    if (!Picture.Present())
        return;
    const int32_t width = Picture.Width(), height = Picture.Height();
    const bool eightBit = Picture.PixelFormat() == pf8bit;
    if (eightBit)
        Palette.assign(reinterpret_cast<const char*>(Picture.Palette()), PaletteBytes);
    const auto rowBytes = static_cast<size_t>(width) * (eightBit ? 1 : 3);
    Pixels.reserve(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        Pixels.append(reinterpret_cast<const char*>(Picture.ScanLine(y)), rowBytes);
    if (!WithMask)
        return;
    // A mask of another size than the picture is written for the picture's size: its overlap, and
    // opaque where it has no pixels.
    const bool sameSize = HasUsableMask();
    Opacity.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        if (sameSize) {
            Opacity.append(reinterpret_cast<const char*>(FMask->ScanLine(y)), static_cast<size_t>(width));
            continue;
        }
        // Each row starts out opaque and the mask's pixels are laid over its beginning: a mask 2
        // pixels wide under a picture of 4 gives its two values, then 255, 255. Rows below the
        // mask, and all rows of a mask that is not 8-bit, stay opaque.
        std::string row(static_cast<size_t>(width), static_cast<char>(255));
        if (y < FMask->Height() && FMask->PixelFormat() == pf8bit)
            std::memcpy(row.data(), FMask->ScanLine(y), static_cast<size_t>(std::min(width, FMask->Width())));
        Opacity += row;
    }
}

TPropertyValue TBitmapObject::GetProperty(int Id) const {
    switch (Id) {
    case propBitmap:
        return TPictureRef(FBitmap);
    case propMask:
        return FMask ? TPictureRef(FMask) : TPictureRef();
    case propHalftone:
        return FHalftone;
    case propAlpha:
        return int32_t{FAlpha};
    default:
        return TPictureObject::GetProperty(Id);
    }
}

void TBitmapObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propBitmap: {
        FDrawCache.reset();
        const TPictureRef& picture = Value.AsPicture();
        // A missing picture becomes an empty bitmap and not a null pointer, which the other
        // methods could not take.
        auto copy = std::make_shared<TLinearBitmap>();
        if (picture)
            copy->Assign(*picture);
        FBitmap = std::move(copy);
        FAspect = 0;
        break;
    }
    case propMask: {
        FDrawCache.reset();
        // The old mask goes first, so that setting no picture simply removes it.
        FMask.reset();
        const TPictureRef& picture = Value.AsPicture();
        if (picture)
            FMask = MakeOpacityMask(TLinearBitmap(*picture));
        break;
    }
    case propHalftone:
        FHalftone = Value.AsInt() != 0;
        break;
    case propAlpha:
        // Limited before the value is narrowed to a byte: 300 becomes 255, where the bare cast
        // would give 44.
        FAlpha = static_cast<uint8_t>(std::clamp(Value.AsInt(), 0, 255));
        FDrawCache.reset();
        break;
    case propFillColor: {
        FDrawCache.reset();
        // A single pixel is enough, because drawing stretches the picture over the whole
        // rectangle.
        auto solid = std::make_shared<TLinearBitmap>(1, 1, pf24bit);
        solid->SetPixel(0, 0, ColorToRGB(Value.AsColor()));
        FBitmap = std::move(solid);
        FHalftone = false;
        // The mask belongs to the old picture: a solid colour is meant to cover the whole rectangle.
        FMask.reset();
        break;
    }
    case propPosition:
        FDrawCache.reset();
        TPictureObject::SetProperty(Id, Value);
        break;
    default:
        TPictureObject::SetProperty(Id, Value);
        break;
    }
}

// FDrawCache holds premultiplied pixels on the first path and a plain copy on the third. It does
// not record which, so a change that leads from one path to the other has to drop it. FAlpha is
// applied at drawing time on both.
void TBitmapObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    const TRect r = RectToDeviceInclusive(View, FRect);
    if (HasUsableMask()) {
        if (!FDrawCache)
            FDrawCache = PremultiplyAlpha(*FBitmap, *FMask);
        DrawPremultiplied(*FDrawCache, C, r, FAlpha);
    } else if (FAlpha == 255) {
        if (FBitmap->Present())
            DrawOpaque(C, View, r);
    } else {
        if (!FDrawCache) {
            auto cache = std::make_unique<TFastBitmap>();
            FBitmap->AssignTo(*cache);
            FDrawCache = std::move(cache);
        }
        if (!FDrawCache->Empty())
            DrawBlended(*FDrawCache, C, r, FAlpha);
    }
    if (View.HitCanvas != nullptr) {
        // The object's index serves as the colour of its area on the hit canvas. The whole
        // rectangle is filled, so transparent parts of the picture count as well.
        View.HitCanvas->SetBrush(Brush::SolidBrush(static_cast<TColor>(Index)));
        View.HitCanvas->FillRect(r);
    }
    TPictureObject::Draw(C, View, Index);
}

// Chooses between the canvas's stretching, a smooth shrink made as a whole, and sampling of just
// the visible part.
void TBitmapObject::DrawOpaque(Canvas& C, const TDrawView& View, const TRect& R) {
    const QImage picture = FPictureCache.Get(*FBitmap);
    const std::optional<TRect> visible = C.VisibleBounds();
    const int32_t width = R.Right - R.Left;
    const int32_t height = R.Bottom - R.Top;
    // Output keeps the canvas's own stretching; so does a turned or mirrored placement.
    if (View.Mode > dmInactive || !visible || width <= 0 || height <= 0 ||
        (width == picture.width() && height == picture.height())) {
        C.StretchDraw(R, picture, FHalftone);
        return;
    }
    // The editor shows a picture the same wherever it lies on the canvas, so that the kept canvas can be
    // moved while scrolling: a smooth shrink is the canvas's own (a picture of its own, scaled as a whole),
    // anything else is sampled pixel by pixel from the position within the stretched picture.
    const bool shrinking = width < picture.width() || height < picture.height();
    // The limit is 67,108,864 pixels, so a result of 8192 by 8192 is still made at once; a larger
    // one is sampled below.
    if (FHalftone && shrinking && int64_t{width} * height <= kMaxShrunkPixels) {
        C.StretchDraw(R, FPictureCache.Shrunk(*FBitmap, width, height), FHalftone);
        return;
    }
    // Only the part on the canvas is sampled, so a strongly enlarged picture costs no more than
    // the area it shows.
    const TRect shown{std::max(R.Left, visible->Left), std::max(R.Top, visible->Top),
                      std::min(R.Right, visible->Right), std::min(R.Bottom, visible->Bottom)};
    if (shown.Right <= shown.Left || shown.Bottom <= shown.Top)
        return;
    // The part is counted from the corner of the stretched picture: with R.Left at -500 and the
    // canvas starting at 0, it begins at column 500.
    const QRect part(shown.Left - R.Left, shown.Top - R.Top, shown.Right - shown.Left,
                     shown.Bottom - shown.Top);
    // The part already has its final size, so no smoothing is asked for here.
    C.StretchDraw(shown, StretchPart(picture, width, height, part, FHalftone), false);
}

void TBitmapObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    if (FAlpha < 255)
        Draw(C, View, 0);
}

// Draws two strips along the right and bottom edges, inside the rectangle. The bottom one stops
// where the right one begins: for a rectangle of 100 by 50 and a distance of 5 they cover 95 to
// 100 across the full height, and 0 to 95 from 45 down to 50. A picture with a mask or partial
// alpha gets none.
void TBitmapObject::DrawShadow(Canvas& C, const TDrawView& View) {
    if (FMask || FAlpha != 255)
        return;
    const int32_t dx = Round(ShadowDistance * View.ScaleX);
    const int32_t dy = Round(ShadowDistance * View.ScaleY);
    const TRect r = RectToDeviceInclusive(View, FRect);
    C.SetPen(Pen{PenStyle::Clear, clBlack, 1});
    C.SetBrush(Brush::SolidBrush(kShadowColor));
    C.FillRect(TRect{r.Right - dx, r.Top, r.Right, r.Bottom});
    C.FillRect(TRect{r.Left, r.Bottom - dy, r.Right - dx, r.Bottom});
}

TPropertyMask TBitmapObject::GetPropertyMask() const {
    return TPictureObject::GetPropertyMask() | 0xD880002u;
}

void TBitmapObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                               int Handle) {
    FDrawCache.reset();
    TPictureObject::MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
}

void TBitmapObject::ScaleBy(TPoint Origin, double FX, double FY) {
    FDrawCache.reset();
    TPictureObject::ScaleBy(Origin, FX, FY);
}

// Turns the pixels, works out the size that keeps their scale, then mirrors, and only then moves
// the rectangle. The caches go first, because they were made from the pixels as they were.
void TBitmapObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    FDrawCache.reset();
    // The picture's pixels change in place below.
    FPictureCache.Drop();
    // Kept because turning changes the pixel size, and the ratio of new to old scales the
    // rectangle below.
    const int32_t oldW = FBitmap->Width();
    const int32_t oldH = FBitmap->Height();
    // An empty picture has nothing to turn; its rectangle still turns below.
    if (Angle != 0 && FBitmap->Present()) {
        RotateImage(*FBitmap, 0xFFFFFF, -Angle, 2.2f);
        // The remainder within a quarter turn tells whether the edges stay along the axes.
        // Rounding can leave a right angle just above 0 or just below 90, so both sides have a
        // tolerance.
        const double degrees = std::fmod(std::fabs(Angle * 180 / M_PI), 90.0);
        if (!FMask && degrees >= 0.000001 && degrees <= 89.999999 && oldW > 0 && oldH > 0) {
            // A slanted turn leaves corners that the picture does not fill. An opaque mask of the
            // size before the turn is made and then turned in the same way, so that it matches the
            // picture again and its new corners are filled with 0.
            auto mask = std::make_shared<TLinearBitmap>(oldW, oldH, pf8bit);
            mask->SetPalette(DefaultGreyPalette());
            mask->Clear(255);
            FMask = std::move(mask);
        }
        if (FMask && FMask->Present())
            RotateImage(*FMask, 0, -Angle, 1.0f);
    }
    const double width = FRect.Width();
    const double height = FRect.Height();
    int32_t newWidth = FRect.Width();
    int32_t newHeight = FRect.Height();
    if (FBitmap->Present() && oldW > 0 && oldH > 0) {
        // For example, a rectangle 2000 wide whose picture grows from 200 to 212 pixels becomes
        // 2120 wide. Without a turn the ratio is 1 and the size stays.
        newWidth = Round(width * FBitmap->Width() / oldW);
        newHeight = Round(height * FBitmap->Height() / oldH);
    } else if (Angle != 0) {
        // Without pixels the size follows the turned rectangle, as for any other object.
        const TFloatPoint center = IntToFloatPoint(Center);
        const TPoint a = RoundFloatPoint(RotatePoint(IntToFloatPoint(FRect.TopLeft()), center, Angle));
        const TPoint b = RoundFloatPoint(RotatePoint(IntToFloatPoint(FRect.BottomRight()), center, Angle));
        const TRect turned = TRect{a.X, a.Y, b.X, b.Y}.Normalized();
        newWidth = turned.Width();
        newHeight = turned.Height();
    }
    if (HasProperty(GetPropertyMask(), propLinkPoints))
        RotateLinkPoints(Angle, newWidth, newHeight);
    // The mask is mirrored along with the picture, or its opacity would fall on the wrong pixels.
    for (TLinearBitmap* image : {FBitmap.get(), FMask.get()}) {
        if (image == nullptr || !image->Present())
            continue;
        if (MirrorX)
            Mirror(*image);
        if (MirrorY)
            Flip(*image);
    }
    TPictureObject::RotateFlip(MirrorX, MirrorY, Center, Angle);
    // Comes after the base call so that the size worked out above is the one that stays; the glued
    // lines are told last, when the rectangle is final.
    CenterSize(newWidth, newHeight);
    NotifyLinkedConnectors();
}

// Follows the choice made in Draw: only the opaque path, which samples by position within the
// picture, gives the same pixels wherever the object lies.
TKeepable TBitmapObject::CacheKeeping() const {
    return HasUsableMask() || FAlpha != 255 ? TKeepable::Fixed : TKeepable::Movable;
}

// True only when nothing behind the picture can show through. An unusable mask does not count, as
// Draw ignores it too.
bool TBitmapObject::CoversItsRect() const {
    return FBitmap->Present() && !HasUsableMask() && FAlpha == 255;
}

} // namespace markplate
