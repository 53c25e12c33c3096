/*
 * Keeps a picture's rectangle, link points and aspect ratio in step. Link points are fractions of
 * the rectangle, with 0.5 as the centre, so a move or resize leaves them as they are, while a
 * rotation must recompute them. FAspect lives across the steps of a corner drag and goes back to 0
 * when a free resize or a new position sets the shape.
 */
#include "objects/picture_object.h"

#include "model/base_line_object.h"
#include "model/geometry.h"
#include "model/record_fields.h"
#include "persistence/stream.h"
#include "platform/rounding.h"

namespace markplate {

void TPictureObject::VisitRecord(TRecordFields& F) {
    TBaseObject::VisitRecord(F);
    if (F.Version() >= 2)
        F.FloatPoints("FLinkPoints", FLinkPoints);
    else
        FLinkPoints.clear();
    if (F.Fills())
        FAspect = 0;
}

TPropertyValue TPictureObject::GetProperty(int Id) const {
    if (Id == propPosition)
        return FRect;
    return TBaseObject::GetProperty(Id);
}

void TPictureObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id == propPosition) {
        FRect = Value.AsRect();
        FAspect = 0;
        NotifyLinkedConnectors();
        return;
    }
    TBaseObject::SetProperty(Id, Value);
}

void TPictureObject::InitNew(const TBaseObject*) {
    throw Exception(ClassName() + " cannot be created without a picture");
}

TPropertyMask TPictureObject::GetPropertyMask() const {
    return TBaseObject::GetPropertyMask() | PropertyBit(propPosition);
}

void TPictureObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                                int Handle) {
    const bool corner = Handle >= hTopLeft && Handle <= hBottomRight;
    if (!corner || (Flags & mfCtrl) != 0) {
        TBaseObject::MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
        FAspect = 0;
        return;
    }
    // Taken once and reused for later steps, so rounding does not add up; a zero width has no
    // ratio. A 300 by 200 picture gives about 0.667, and a drag to width 150 then sets height 100.
    if (FRect.Width() != 0 && FAspect == 0)
        FAspect = static_cast<double>(FRect.Height()) / FRect.Width();
    TBaseObject::MoveHandle(DX, DY, Moved, 0, Grid, MovesLeftSide(Handle) ? hLeftMiddle : hRightMiddle);
    if (FAspect != 0) {
        const double height = FRect.Width() * FAspect;
        if (MovesTopSide(Handle))
            FRect.Top = static_cast<int32_t>(Round(FRect.Bottom - height));
        else
            FRect.Bottom = static_cast<int32_t>(Round(FRect.Top + height));
        NotifyLinkedConnectors();
    }
}

// Must run while FRect still has the old size. A point (1, 0.5) in a 200 by 100 rectangle lies at
// offset (100, 0); a quarter turn puts it 100 above or below the centre, which is 0 or 1 in a new
// height of 200.
void TPictureObject::RotateLinkPoints(double Angle, int32_t NewWidth, int32_t NewHeight) {
    const double width = FRect.Width();
    const double height = FRect.Height();
    for (TFloatPoint& p : FLinkPoints) {
        TFloatPoint offset = FloatPoint((p.X - 0.5) * width, (p.Y - 0.5) * height);
        offset = RotatePoint(offset, FloatPoint(0, 0), Angle);
        p.X = NewWidth != 0 ? offset.X / NewWidth + 0.5 : 0.5;
        p.Y = NewHeight != 0 ? offset.Y / NewHeight + 0.5 : 0.5;
    }
}

void TPictureObject::CenterSize(int32_t Width, int32_t Height) {
    const int32_t centerX = Midpoint(FRect.Left, FRect.Right);
    const int32_t centerY = Midpoint(FRect.Top, FRect.Bottom);
    FRect.Left = centerX - Width / 2;
    FRect.Top = centerY - Height / 2;
    FRect.Right = FRect.Left + Width;
    FRect.Bottom = FRect.Top + Height;
}

} // namespace markplate
