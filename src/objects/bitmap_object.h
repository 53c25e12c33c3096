// A raster picture in a rectangle, with an optional per-pixel opacity mask and a constant opacity.
#pragma once

#include "objects/picture_object.h"
#include "raster/fast_bitmap.h"
#include "raster/linear_bitmap.h"
#include "raster/picture_draw_cache.h"

#include <memory>

namespace markplate {

class TBitmapObject : public TPictureObject {
public:
    // The picture: 8-bit indexed or 24-bit (32-bit is possible and written as 24-bit). Never null.
    std::shared_ptr<TLinearBitmap> FBitmap;
    // Opacity per pixel (8-bit, grey ramp, 255 = opaque) or null. Used only while it has the size of
    // FBitmap.
    std::shared_ptr<TLinearBitmap> FMask;
    // Derived from FBitmap, FMask and FAlpha for drawing; dropped by every change of them or of the
    // geometry.
    std::unique_ptr<TFastBitmap> FDrawCache;
    // FBitmap converted for drawing when it is drawn opaque without a mask (see TPictureDrawCache).
    TPictureDrawCache FPictureCache;
    uint8_t FAlpha = 255;
    bool FHalftone = false;

    TBitmapObject();
    // A picture object over a copy of Image (16-bit grey becomes 8 bits) and, when given, of Mask as an
    // 8-bit grey opacity image. The caller sets the rectangle.
    static std::unique_ptr<TBitmapObject> CreateFromImage(const TLinearBitmap& Image,
                                                          const TLinearBitmap* Mask = nullptr);

    std::string ClassName() const override { return "TBitmapObject"; }

    void VisitRecord(TRecordFields& Fields) override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    void DrawShadow(Canvas& C, const TDrawView& View) override;
    // The picture's box for an opaque picture; none for one the canvas blends.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;
    TPropertyMask GetPropertyMask() const override;
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void ScaleBy(TPoint Origin, double FX, double FY) override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    TClassTag ClassTag() const override { return TClassTag::Bitmap; }
    // Plain opaque pixels copy exactly wherever they lie; a mask or translucency goes through the canvas's
    // blending.
    TKeepable CacheKeeping() const override;
    // A present picture without mask or translucency.
    bool CoversItsRect() const override;

    // True when FMask is present and has the picture's size.
    bool HasUsableMask() const;

private:
    // The picture without mask and opacity onto the device rectangle R.
    void DrawOpaque(Canvas& C, const TDrawView& View, const TRect& R);
    // The palette, pixel and opacity blocks of the record form of Picture (this object's picture or
    // its 24-bit copy).
    void TakeBlocks(const TLinearBitmap& Picture, bool WithMask, std::string& Palette, std::string& Pixels,
                    std::string& Opacity) const;
};

// A copy of Image as an 8-bit opacity image with the grey ramp palette.
std::shared_ptr<TLinearBitmap> MakeOpacityMask(const TLinearBitmap& Image);

} // namespace markplate
