// Lines with two free end points that glue to link points of other objects: the shared drawing of
// dashes and line end symbols, end handles, end dragging and the gluing protocol.
#pragma once

#include "model/base_line_object.h"
#include "objects/line_styles.h"

#include <array>

namespace markplate {

class TBaseObjectList;

// The glue state of one line end.
struct TConnectorEnd {
    TBaseObject* Obj = nullptr; // the object the end is glued to; not owned
    int32_t ObjIndex = -1;      // Obj's index in the owning list, as recorded for saving
    int32_t PointIndex = 0;     // link point on Obj
};

// The keys that change a drag of a line, after its measurements.
inline constexpr const char* kLineDragHint =
    "Hold Ctrl to draw horizontal or vertical lines only. Alt to ignore grid. Shift to ignore links.";

// The frame colour of a glued end's handle.
constexpr TColor GluedEndColor = 0x00BB00;

class TBaseConnectorObject : public TBaseLineObject {
public:
    int32_t FLineStart = 0; // symbol at the start: style code | size << 8
    int32_t FLineEnd = 0;   // symbol at the end
    int32_t FLineStyle = lsSolid;
    TColor FFillColor = clWhite;
    bool FUpdatingLink = false;
    // Ends 1 (start) and 2 (end) at indexes 0 and 1.
    std::array<TConnectorEnd, 2> FEnds;

    // Create: free ends, and the base line's two link points (start and end).
    TBaseConnectorObject() = default;
    // Releases both ends, after the base has told the lines glued to this one.
    ~TBaseConnectorObject() override;

    std::string ClassName() const override { return "TBaseConnectorObject"; }

    void VisitRecord(TRecordFields& Fields) override;
    void SaveSelectionToStream(TBaseStream& Stream, const TBaseObjectList& List) const override;
    void OffsetLinkIndexes(int Base) override;

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;

    bool LinkedObjectChanged(TBaseObject* Obj) override;
    void LinkedObjectDestroyed(TBaseObject* Obj) override;
    void LinkPointRemoved(TBaseObject* Obj, int PointIndex) override;
    void StoreLinkIndexes() override;
    void ResolveLinkIndexes() override;

    // Width 666 and a white fill colour, the default name, then the template.
    void InitNew(const TBaseObject* Template) override;
    void DrawHandles(Canvas& C, const TDrawView& View, int Index) override;
    TPropertyMask GetPropertyMask() const override;
    void MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    bool IsConnector() const override { return true; }
    // Length and angle of the line from end to start.
    std::string DragHint(int Unit) const override;
    // The creating drag pulls the end.
    int CreationHandle() const override { return 2; }

    // Glues end EndNo (1 or 2) to link point PointIndex of Obj.
    virtual void SetLink(int EndNo, TBaseObject* Obj, int PointIndex);
    // Releases end EndNo; the end point stays where it is.
    void Unlink(int EndNo);
    TPoint GetEndPoint(int EndNo) const;
    bool IsLinked(int EndNo) const;
    void GetLink(int EndNo, TBaseObject*& Obj, int& PointIndex) const;

    // The body from A to B (units) in the current dash style, with the canvas's current pen.
    void DrawDashed(Canvas& C, const TDrawView& View, TFloatPoint A, TFloatPoint B) const;
    // The symbol Value (code | size << 8) at device point Tip for a line arriving from From.
    void DrawLineEnd(Canvas& C, const TDrawView& View, int32_t Value, TPoint From, TPoint Tip);

protected:
    // The fine antialiasing pass of lines: the line redrawn without its text; when the first pass asked for
    // nothing, only the line ends are redrawn (the body is hidden for the moment).
    void DrawFinePass(Canvas& C, const TDrawView& View);
    // The preset of the arrow and connector tools: a thin line ending in a filled arrow, then Template.
    void InitArrowPreset(const TBaseObject* Template);
    TConnectorEnd& End(int EndNo) { return FEnds[EndNo == 1 ? 0 : 1]; }
    const TConnectorEnd& End(int EndNo) const { return FEnds[EndNo == 1 ? 0 : 1]; }
    void SetEndPoint(int EndNo, TPoint P);
    // Draws the label as a text object does, in the line's rectangle as stored (start to end).
    void DrawLabel(Canvas& C, const TDrawView& View, int Index);
    // Fills the label's rectangle and draws the label again on top.
    void DrawLabelBackground(Canvas& C, const TDrawView& View, int Index);
};

// The "Connect links" pass over a layer: free line ends lying exactly on a link point are glued to it,
// first to objects other than lines, then to every object. True when anything was glued.
bool ConnectLinks(TBaseObjectList& Layer);

} // namespace markplate
