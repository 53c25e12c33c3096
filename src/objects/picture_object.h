// The common base of objects that show a finished picture in their rectangle: bitmaps, metafiles and
// inherited layers. Corner drags keep the picture's aspect ratio.
#pragma once

#include "model/base_object.h"

namespace markplate {

class TPictureObject : public TBaseObject {
public:
    // Height / width ratio captured at the first corner drag; 0 = not captured.
    double FAspect = 0;

    std::string ClassName() const override { return "TPictureObject"; }

    // Base record, then the link points.
    void VisitRecord(TRecordFields& Fields) override;

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;

    // Pictures are made from their picture, never from a template.
    void InitNew(const TBaseObject* Template) override;

    TPropertyMask GetPropertyMask() const override;
    // Corners (1 to 4) resize horizontally and let the height follow the captured ratio; the control
    // key and every other handle resize freely and forget the ratio.
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    // Drawn through the canvas's own stretching or blending: its pixels depend on where it lies.
    TKeepable CacheKeeping() const override { return TKeepable::Fixed; }

protected:
    // Link point offsets from the centre, in units, rotated by Angle and made relative to the size
    // (NewWidth, NewHeight).
    void RotateLinkPoints(double Angle, int32_t NewWidth, int32_t NewHeight);
    // A rectangle of the given size centred on the centre of FRect.
    void CenterSize(int32_t Width, int32_t Height);
};

} // namespace markplate
