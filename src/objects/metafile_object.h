// A vector picture in a rectangle, drawn turned by its own angle about the rectangle's centre, with a
// rotation handle that turns it by dragging.
#pragma once

#include "objects/picture_object.h"
#include "platform/metafile.h"

#include <optional>
#include <string>

namespace markplate {

// A metafile as a property value (propMetafile).
class TMetafilePicture : public TAssignObject {
public:
    Metafile Picture;

    TMetafilePicture() = default;
    explicit TMetafilePicture(Metafile Picture) : Picture(std::move(Picture)) {}
    std::string ClassName() const override { return "TMetafilePicture"; }
    void Assign(const TAssignObject& Source) override;
};

// The handle number of the rotation handle.
constexpr int hRotation = 9;

class TMetafileObject : public TPictureObject {
public:
    Metafile FMetafile;
    // The bytes written to files, made at the first save and dropped when the picture changes.
    mutable std::optional<std::string> FMetafileData;
    // Radians, about the rectangle's centre; positive turns clockwise on the screen.
    float FAngle = 0;
    // FAngle when a rotation drag began; NaN while no drag is pending.
    float FDragStartAngle;
    // Offset of the rotation handle from the rectangle's centre in units; X NaN = compute at next use.
    TFloatPoint FRotationHandle;

    TMetafileObject();
    static std::unique_ptr<TMetafileObject> CreateFromMetafile(const Metafile& Picture);

    std::string ClassName() const override { return "TMetafileObject"; }

    void VisitRecord(TRecordFields& Fields) override;
    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    void DrawHandles(Canvas& C, const TDrawView& View, int Index) override;
    TPropertyMask GetPropertyMask() const override;
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void ScaleBy(TPoint Origin, double FX, double FY) override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    void EndDrag() override;
    TClassTag ClassTag() const override { return TClassTag::Metafile; }

    // Turns the object properly (rectangle, link points) by the angle a handle drag has shown so far.
    void ApplyPendingRotation();
    // The rotation handle's offset from the centre, computing it when it is unset.
    TFloatPoint RotationHandleOffset();
    // The rotation handle's device position.
    TPoint RotationHandlePosition(const TDrawView& View);

private:
    void ForgetRotationHandle();
};

} // namespace markplate
