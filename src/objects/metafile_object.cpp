/*
 * Draws a metafile turned by an angle and keeps its rotation handle, stored bytes and properties
 * in step. FMetafileData caches the picture's bytes for saving and must be dropped or replaced
 * when the picture changes. FRotationHandle caches the handle's offset from the centre, so a
 * change of size or angle must forget it. During a rotation drag MoveHandle changes only the angle
 * shown; EndDrag then applies the whole turn once through RotateFlip.
 */
#include "objects/metafile_object.h"

#include "model/draw_view.h"
#include "model/geometry.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace markplate {

namespace {

constexpr TColor kRotationCircleColor = 0xA0A0A0;

} // namespace

void TMetafilePicture::Assign(const TAssignObject& Source) {
    if (const auto* picture = dynamic_cast<const TMetafilePicture*>(&Source)) {
        Picture = picture->Picture;
        return;
    }
    TAssignObject::Assign(Source);
}

// NaN stands for "no rotation drag under way" and "handle not computed yet"; 0 could not, being a
// valid angle and a valid offset.
TMetafileObject::TMetafileObject()
    : FDragStartAngle(std::numeric_limits<float>::quiet_NaN()),
      FRotationHandle(FloatPoint(std::numeric_limits<double>::quiet_NaN(), 0)) {}

std::unique_ptr<TMetafileObject> TMetafileObject::CreateFromMetafile(const Metafile& Picture) {
    auto object = std::make_unique<TMetafileObject>();
    object->FName = "Metafile";
    object->FMetafile = Picture;
    return object;
}

std::unique_ptr<TBaseObject> TMetafileObject::CreateBlank() const {
    return std::make_unique<TMetafileObject>();
}

void TMetafileObject::ForgetRotationHandle() {
    FRotationHandle.X = std::numeric_limits<double>::quiet_NaN();
}

void TMetafileObject::VisitRecord(TRecordFields& F) {
    TPictureObject::VisitRecord(F);
    // The bytes are made at the first save and kept, so saving an unchanged picture again need not
    // produce them anew.
    if (!F.Fills() && !FMetafileData)
        FMetafileData = FMetafile.Bytes();
    std::string bytes = F.Fills() ? std::string() : *FMetafileData;
    F.LongBytes("Metafile", bytes);
    float angle = FAngle;
    // Records below version 4 hold no angle; reading one would consume bytes that belong to
    // whatever follows.
    if (F.Version() >= 4)
        F.Float32("FAngle", angle);
    else
        angle = 0.0f;
    if (!F.Fills())
        return;
    FMetafile = Metafile::FromBytes(bytes);
    FMetafileData = std::move(bytes);
    FAngle = std::isfinite(angle) ? angle : 0.0f;
    FDragStartAngle = std::numeric_limits<float>::quiet_NaN();
    ForgetRotationHandle();
}

TPropertyValue TMetafileObject::GetProperty(int Id) const {
    switch (Id) {
    case propAngle:
        return FAngle;
    case propMetafile:
        return TPictureRef(std::make_shared<TMetafilePicture>(FMetafile));
    default:
        return TPictureObject::GetProperty(Id);
    }
}

void TMetafileObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propAngle:
        FAngle = Value.AsFloat();
        ForgetRotationHandle();
        break;
    case propMetafile: {
        const TPictureRef& picture = Value.AsPicture();
        TMetafilePicture copy;
        // An empty reference leaves the copy blank, so setting it removes the picture.
        if (picture)
            copy.Assign(*picture);
        FMetafile = std::move(copy.Picture);
        FMetafileData.reset();
        FAspect = 0;
        break;
    }
    case propPosition:
        TPictureObject::SetProperty(Id, Value);
        ForgetRotationHandle();
        break;
    default:
        TPictureObject::SetProperty(Id, Value);
        break;
    }
}

void TMetafileObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    const TRect r = RectToDeviceInclusive(View, FRect);
    if (FAngle != 0) {
        const XForm previous = C.GetWorldTransform();
        const double centerX = FRect.Width() * View.ScaleX * 0.5 + r.Left;
        const double centerY = FRect.Height() * View.ScaleY * 0.5 + r.Top;
        C.SetWorldTransform(XForm::Rotation(FAngle, centerX, centerY));
        const int32_t w = r.Width();
        const int32_t h = r.Height();
        // The picture is laid around zero because the transform puts the origin at the rectangle's
        // centre. Division truncates: w = 100 gives -101 / 2 = -50, w = 101 gives -51.
        const int32_t left = (-w - 1) / 2;
        const int32_t top = (-h - 1) / 2;
        C.DrawMetafile(TRect{left, top, left + w, top + h}, FMetafile);
        // Put back before the base class draws, or its parts would be turned too.
        C.SetWorldTransform(previous);
    } else {
        C.DrawMetafile(r, FMetafile);
    }
    if (View.HitCanvas != nullptr) {
        View.HitCanvas->SetBrush(Brush::SolidBrush(static_cast<TColor>(Index)));
        View.HitCanvas->FillRect(r);
    }
    TPictureObject::Draw(C, View, Index);
}

TFloatPoint TMetafileObject::RotationHandleOffset() {
    if (std::isnan(FRotationHandle.X)) {
        const double size = std::min(FRect.Height(), FRect.Width());
        // At angle 0 the handle sits above the centre by 0.4 of the shorter side: 1000 by 600
        // units give (0, -240).
        FRotationHandle = RotatePoint(FloatPoint(0, -0.4 * size), FloatPoint(0, 0), FAngle);
    }
    return FRotationHandle;
}

TPoint TMetafileObject::RotationHandlePosition(const TDrawView& View) {
    const TRect r = RectToDevice(View, FRect);
    const TFloatPoint offset = RotationHandleOffset();
    return TPoint{(r.Left + r.Right) / 2 + Round(offset.X * View.ScaleX),
                  (r.Top + r.Bottom) / 2 + Round(offset.Y * View.ScaleY)};
}

void TMetafileObject::DrawHandles(Canvas& C, const TDrawView& View, int Index) {
    if (!FSelected)
        return;
    TPictureObject::DrawHandles(C, View, Index);
    const TPoint p = RotationHandlePosition(View);
    C.SetBrush(Brush::HandleBrush());
    C.FrameRect(TRect{p.X - 3, p.Y - 3, p.X + 4, p.Y + 4});
    C.SetPen(Pen{PenStyle::Solid, kRotationCircleColor, 1});
    C.SetBrush(Brush::ClearBrush());
    C.Ellipse(p.X - 5, p.Y - 5, p.X + 5, p.Y + 5);
    if (Index >= 0 && View.HitCanvas != nullptr) {
        const TColor hit = HitColor(Index, hRotation);
        View.HitCanvas->SetPen(Pen{PenStyle::Solid, hit, 1});
        View.HitCanvas->SetBrush(Brush::SolidBrush(hit));
        View.HitCanvas->Ellipse(p.X - 5, p.Y - 5, p.X + 5, p.Y + 5);
    }
}

TPropertyMask TMetafileObject::GetPropertyMask() const {
    return TPictureObject::GetPropertyMask() | 0x2480002u;
}

void TMetafileObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid,
                                 int Handle) {
    if (Handle == hRotation) {
        // Only the first step of a drag records the starting angle; later steps would overwrite it
        // with an intermediate one.
        if (std::isnan(FDragStartAngle))
            FDragStartAngle = FAngle;
        Moved = TPoint{DX, DY};
        TFloatPoint offset = RotationHandleOffset();
        offset.X += DX;
        offset.Y += DY;
        // The handle follows the pointer at whatever distance; RotateFlip forgets it when the drag
        // ends, which brings it back to its usual distance.
        FRotationHandle = offset;
        // The components are swapped so that straight up means no turn: (0, -240) becomes the
        // vector (240, 0), while (240, 0) becomes (0, 240), a quarter turn.
        FAngle = static_cast<float>(VectorAngle(FloatPoint(-offset.Y, offset.X)));
        return;
    }
    TPictureObject::MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
    // Moving the body keeps size and angle, so the offset from the centre still holds; other
    // handles can change the size.
    if (Handle != hBody)
        ForgetRotationHandle();
}

void TMetafileObject::ScaleBy(TPoint Origin, double FX, double FY) {
    TPictureObject::ScaleBy(Origin, FX, FY);
    ForgetRotationHandle();
}

void TMetafileObject::EndDrag() {
    TPictureObject::EndDrag();
    ApplyPendingRotation();
}

void TMetafileObject::ApplyPendingRotation() {
    if (std::isnan(FDragStartAngle))
        return;
    const float shown = FAngle;
    // RotateFlip adds the turn itself, so the angle first returns to its start: a drag from 30 to
    // 75 passes 45, and 30 + 45 ends at 75. Without the reset it would reach 120.
    FAngle = FDragStartAngle;
    FDragStartAngle = std::numeric_limits<float>::quiet_NaN();
    const TPoint center{Midpoint(FRect.Left, FRect.Right), Midpoint(FRect.Top, FRect.Bottom)};
    RotateFlip(false, false, center, static_cast<double>(shown) - FAngle);
}

void TMetafileObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    // Taken before the base class changes the rectangle. The turn lives in FAngle, so CenterSize
    // gives the box its unrotated size again.
    const int32_t width = FRect.Width();
    const int32_t height = FRect.Height();
    if (Angle != 0)
        RotateLinkPoints(Angle, width, height);
    FAngle = static_cast<float>(FAngle + Angle);
    if (MirrorX || MirrorY) {
        // The cached bytes describe the picture before mirroring and would otherwise be saved in
        // place of the new one.
        FMetafileData.reset();
        FMetafile = MirrorMetafile(FMetafile, MirrorX, MirrorY);
    }
    TPictureObject::RotateFlip(MirrorX, MirrorY, Center, Angle);
    CenterSize(width, height);
    ForgetRotationHandle();
    // Comes last, so that connectors see the final rectangle and link points.
    NotifyLinkedConnectors();
}

} // namespace markplate
