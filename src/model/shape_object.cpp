/*
 * Fills and outlines closed figures, and keeps the colours, gradient strip and link points they
 * are drawn from. A drawing method first calls SetupPenAndBrush, which picks pen and brush and may
 * build a gradient strip, then paints the figure and finally calls EndFill to undo the brush
 * origin. In the antialiasing base mode it paints only the exact parts and sets FNeedsFinePass for
 * the rest. The strip is cached by size and position but not by colour, so code that changes a
 * colour has to drop it.
 */
#include "model/shape_object.h"
#include "model/record_fields.h"

#include "model/diagram.h"
#include "model/units.h"
#include "model/value_scope.h"
#include "persistence/stream.h"

#include <cstdlib>
#include <utility>

namespace markplate {

// A view without a container counts as casting no shadows.
bool DocumentCastsShadows(const TDrawView& View) {
    return View.Container != nullptr && View.Container->FObjectShadows;
}

// Coordinates are fractions of the figure's rectangle, so (0, 0.5) is the middle of the left side
// at any size. The list is built once and the returned reference stays valid while the program
// runs.
const TFloatPointArray& TShapeObject::DefaultLinkPoints() {
    static const TFloatPointArray points = {FloatPoint(0.5, 0.5), FloatPoint(0, 0.5), FloatPoint(1, 0.5),
                                            FloatPoint(0.5, 0), FloatPoint(0.5, 1)};
    return points;
}

TShapeObject::TShapeObject() {
    FLinkPoints = DefaultLinkPoints();
}

// The flag is set last, so the object ends up shared whatever SetLinkPoints leaves in it.
void TShapeObject::ShareDefaultLinkPoints() {
    SetLinkPoints(DefaultLinkPoints());
    FSharedLinkPoints = true;
}

std::unique_ptr<TBaseObject> TShapeObject::CreateBlank() const {
    return std::make_unique<TShapeObject>();
}

// The defaults come first so that whatever Template supplies replaces them; with a null Template
// they stand.
void TShapeObject::InitNew(const TBaseObject* Template) {
    FFillColor = clWhite;
    FGradientColor = clNone;
    FLineWidth = DefaultShapeLineWidth;
    FLineColor = clBlack;
    FTextColor = clBlack;
    FTextXAlign = 0;
    FTextYAlign = 0;
    FName = DefaultName();
    FTextMargin = DefaultTextMargin;
    if (Template != nullptr)
        Assign(*Template);
}

// The base copy alone can't make a target shared: SetProperty keeps the flag only if it was
// already set, so a target that had its own points would hold the default list as its own. The
// shared state is therefore passed on afterwards, and only if both classes report link points. A
// source that isn't a shape skips this step.
void TShapeObject::Assign(const TAssignObject& Source) {
    TBaseLineObject::Assign(Source);
    const auto* shape = dynamic_cast<const TShapeObject*>(&Source);
    if (shape != nullptr && shape->FSharedLinkPoints &&
        HasProperty(shape->GetPropertyMask(), propLinkPoints) &&
        HasProperty(GetPropertyMask(), propLinkPoints))
        ShareDefaultLinkPoints();
}

TPropertyMask TShapeObject::GetPropertyMask() const {
    return TBaseLineObject::GetPropertyMask() | PropertyBit(propFillColor) | PropertyBit(propTextXAlign) |
           PropertyBit(propTextYAlign) | PropertyBit(propGradientColor);
}

TPropertyValue TShapeObject::GetProperty(int Id) const {
    switch (Id) {
    case propFillColor:
        return FFillColor;
    case propGradientColor:
        return FGradientColor;
    default:
        return TBaseLineObject::GetProperty(Id);
    }
}

void TShapeObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propFillColor:
        FFillColor = Value.AsColor();
        // GradientStripFor doesn't compare colours, so without this reset the old strip would go
        // on being drawn. The gradient colour below needs the same.
        FGradientBitmap = QImage();
        break;
    case propGradientColor:
        FGradientColor = Value.AsColor();
        FGradientBitmap = QImage();
        break;
    case propLinkPoints: {
        // Handing the shared default back keeps the shared state; any other list becomes the object's own.
        const bool keepShared = FSharedLinkPoints && Value.AsFloatPoints() == DefaultLinkPoints();
        TBaseLineObject::SetProperty(Id, Value);
        // Set after the base call, from a comparison made before it. A list equal to the defaults
        // does not turn an unshared object into a shared one.
        FSharedLinkPoints = keepShared;
        break;
    }
    default:
        TBaseLineObject::SetProperty(Id, Value);
        break;
    }
}

// Base fields come first because the order of calls is the order in the file. Records before
// version 20 have no gradient colour and load as plain fills.
void TShapeObject::VisitRecord(TRecordFields& F) {
    TBaseLineObject::VisitRecord(F);
    F.Color("FFillColor", FFillColor);
    if (F.Version() >= 20)
        F.Color("FGradientColor", FGradientColor);
    else
        FGradientColor = clNone;
    // Loaded colours may differ from those the cached strip was built with; a walk that only
    // writes leaves the strip alone.
    if (F.Fills())
        FGradientBitmap = QImage();
}
void TShapeObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t Flags, TPoint Grid, int Handle) {
    // The corners are tested as a range, so their handle constants must stay together between
    // hTopLeft and hBottomRight.
    const bool square = (Flags & mfCtrl) != 0 && Handle >= hTopLeft && Handle <= hBottomRight;
    if (!square) {
        TBaseLineObject::MoveHandle(DX, DY, Moved, Flags, Grid, Handle);
        return;
    }
    // The horizontal side moves as usual (the symmetric flag does not apply); the height then follows.
    TBaseLineObject::MoveHandle(DX, 0, Moved, 0, Grid, MovesLeftSide(Handle) ? hLeftMiddle : hRightMiddle);
    // Taken after the base call, so it includes any adjustment made there; DY plays no part. If
    // the rectangle runs from 10 to 60 across and its top is 20, a bottom corner puts the bottom
    // at 70.
    const int32_t width = FRect.Right - FRect.Left;
    if (MovesTopSide(Handle)) {
        const int32_t top = FRect.Bottom - width;
        Moved.Y = top - FRect.Top;
        FRect.Top = top;
    } else {
        const int32_t bottom = FRect.Top + width;
        // Moved.Y reports how far the side really went, not the DY asked for: from 40 to 70 gives
        // 30.
        Moved.Y = bottom - FRect.Bottom;
        FRect.Bottom = bottom;
    }
    // The height changed after the base call, so connectors must hear of the final rectangle.
    NotifyLinkedConnectors();
}

// Draw is virtual, so the shadow takes the shape of the derived figure. The members are changed
// only for the duration of that call. An unfilled shape casts no shadow.
void TShapeObject::DrawShadow(Canvas& C, const TDrawView& View) {
    if (FFillColor == clNone)
        return;
    // Drawn as a grey, outline-free, text-free copy.
    const ValueScope<std::string> noText(FText, std::string());
    const ValueScope<TColor> noOutline(FLineColor, clNone);
    const ValueScope<TColor> grey(FFillColor, ShadowColor);
    Draw(C, View, 0);
}

// The strip is one pixel thick and the pattern brush repeats it across the figure. The returned
// reference is to the cached member, which the next call may rebuild.
const QImage& TShapeObject::GradientStripFor(int32_t Pixels, int64_t First, int32_t Count) {
    const bool vertical = (FGradientColor & GradientVerticalBit) != 0;
    const int32_t width = vertical ? 1 : Count;
    const int32_t height = vertical ? Count : 1;
    if (!FGradientBitmap.isNull() && FGradientBitmap.width() == width && FGradientBitmap.height() == height &&
        FGradientPixels == Pixels && FGradientFirst == First)
        return FGradientBitmap;
    FGradientBitmap = QImage(width, height, QImage::Format_RGB32);
    FGradientPixels = Pixels;
    FGradientFirst = First;
    // The image is null if it could not be allocated; the caller then fills with the plain colour,
    // and the next call tries again.
    if (FGradientBitmap.isNull())
        return FGradientBitmap;
    const TColor from = ColorToRGB(FFillColor);
    const TColor to = ColorToRGB(FGradientColor);
    // At least 1, so a figure one pixel long doesn't divide by zero. With 5 pixels there are 4
    // steps: a channel going from 0 to 200 is 50 at c = 1 and reaches 200 at c = 4.
    const long double steps = std::max(1, Pixels - 1);
    auto channel = [&](uint8_t f, uint8_t g, int32_t c) {
        return static_cast<uint8_t>(
            std::clamp<int32_t>(f + Round(c * (static_cast<long double>(g) - f) / steps), 0, 255));
    };
    auto pixelAt = [&](int32_t c) {
        return ColorToPixel(RGB(channel(GetRValue(from), GetRValue(to), c),
                                channel(GetGValue(from), GetGValue(to), c),
                                channel(GetBValue(from), GetBValue(to), c)));
    };
    // Position p of the strip lies First + p pixels from the figure's edge; past the figure's extent the
    // brush repeats it, as a full strip laid from that edge would.
    for (int32_t p = 0; p < Count; ++p) {
        // For a vertical strip of 5 pixels, offset 0 asks for c = 4, the gradient colour at the
        // top, and offset 4 asks for c = 0, the fill colour at the bottom.
        const auto offset = static_cast<int32_t>((First + p) % Pixels);
        // Horizontal strips run from the fill colour on the left; vertical ones end in it at the bottom.
        if (vertical)
            reinterpret_cast<QRgb*>(FGradientBitmap.scanLine(p))[0] = pixelAt(Pixels - 1 - offset);
        else
            reinterpret_cast<QRgb*>(FGradientBitmap.scanLine(0))[p] = pixelAt(offset);
    }
    return FGradientBitmap;
}

int32_t TShapeObject::SetupPenAndBrush(Canvas& C, const TDrawView& View, const TRect& Figure,
                                       bool SetPenExtent) {
    // -1 means no outline, while 0 means an outline that rounds to less than a pixel. Callers test
    // for >= 0 and treat the two differently.
    int32_t penWidth = -1;
    if (FLineColor == clNone) {
        C.SetPen(Pen{PenStyle::Clear, clBlack, 1});
        if (SetPenExtent)
            FPenExtent = 0;
    } else {
        penWidth = Round(static_cast<long double>(FLineWidth) * View.ScaleX);
        C.SetPen(Pen{PenStyle::Solid, ColorToRGB(FLineColor), penWidth});
        if (SetPenExtent)
            FPenExtent = 2 * penWidth;
    }

    if (FFillColor == clNone) {
        C.SetBrush(Brush::ClearBrush());
    } else if (FGradientColor == clNone || View.Mode == dmShadow) {
        C.SetBrush(Brush::SolidBrush(ColorToRGB(FFillColor)));
    } else {
        const bool vertical = (FGradientColor & GradientVerticalBit) != 0;
        // Subtracted in 64 bits because the difference of two 32-bit coordinates can overflow.
        const int64_t extent =
            vertical ? int64_t{Figure.Bottom} - Figure.Top : int64_t{Figure.Right} - Figure.Left;
        // Never 0, since GradientStripFor divides by it, and capped so that it fits the strip
        // arithmetic. A figure with swapped sides is measured by its absolute size.
        const int32_t pixels = static_cast<int32_t>(std::clamp<int64_t>(std::llabs(extent), 1, 1 << 24));
        const TPoint corner{std::min(Figure.Left, Figure.Right), std::min(Figure.Top, Figure.Bottom)};
        // Only the part of the strip the surface can show is built: a figure far larger than the
        // surface would otherwise cost a strip of millions of pixels on every drawing.
        int64_t first = 0;
        int64_t last = pixels;
        if (const std::optional<TRect> visible = C.VisibleBounds()) {
            const int64_t edge = vertical ? corner.Y : corner.X;
            // For a figure 100 pixels wide with its left edge at -40 on a surface showing 0 to 50,
            // first is 40 and last is 90, so 50 pixels are built instead of 100.
            first = std::max<int64_t>(0, int64_t{vertical ? visible->Top : visible->Left} - edge);
            last = std::max(first, int64_t{vertical ? visible->Bottom : visible->Right} - edge);
            // The fill never reaches past the figure: a figure beside the surface needs no strip.
            first = std::min<int64_t>(first, pixels);
            last = std::min<int64_t>(last, pixels);
        }
        // The conditional yields a QImage by value, which this reference keeps alive to the end of
        // the block. An empty range gives a null image and so the plain fill below.
        const QImage& strip =
            last > first ? GradientStripFor(pixels, first, static_cast<int32_t>(last - first)) : QImage();
        if (strip.isNull()) {
            C.SetBrush(Brush::SolidBrush(ColorToRGB(FFillColor)));
        } else {
            C.SetBrush(Brush::PatternBrush(strip));
            // Puts the strip's first pixel where it belongs in the figure: with the left edge at
            // -40 and first 40, the origin is 0. The origin stays moved until EndFill.
            C.SetBrushOrigin(vertical ? TPoint{corner.X, static_cast<int32_t>(corner.Y + first)}
                                      : TPoint{static_cast<int32_t>(corner.X + first), corner.Y});
        }
    }
    return penWidth;
}

// Must follow each fill set up by SetupPenAndBrush, or a later pattern brush would start at this
// figure's origin.
void TShapeObject::EndFill(Canvas& C) const {
    if (C.GetBrushOrigin() != TPoint{0, 0})
        C.SetBrushOrigin(TPoint{0, 0});
}

namespace {

void Figure(Canvas& C, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t CornerWidth,
            int32_t CornerHeight) {
    // Tested first, because EllipseCorners is a nonzero size and would otherwise reach RoundRect.
    if (CornerWidth == EllipseCorners)
        C.Ellipse(Left, Top, Right, Bottom);
    else if (CornerWidth == 0 && CornerHeight == 0)
        C.Rectangle(Left, Top, Right, Bottom);
    else
        C.RoundRect(Left, Top, Right, Bottom, CornerWidth, CornerHeight);
}

} // namespace

void TShapeObject::DrawRoundedFigure(Canvas& C, const TDrawView& View, const TRect& R, int32_t CornerWidth,
                                     int32_t CornerHeight) {
    const int32_t penWidth = SetupPenAndBrush(C, View, R, true);
    const bool outlined = penWidth >= 0;
    const bool filled = FFillColor != clNone;
    // Other modes paint the whole figure in one go and leave FNeedsFinePass untouched.
    if (View.Mode != dmAntialiasBase) {
        Figure(C, R.Left, R.Top, R.Right, R.Bottom, CornerWidth, CornerHeight);
        EndFill(C);
        return;
    }

    // The first antialiasing pass draws only what needs no smoothing; the fine pass adds the rest.
    const bool rounded = CornerWidth != 0 || CornerHeight != 0;
    // Kept because the fill below is drawn with the pen cleared and the straight edges then need
    // the outline again.
    const Pen outline = C.GetPen();
    const Pen noPen{PenStyle::Clear, clBlack, 1};
    if (outlined && rounded) {
        FNeedsFinePass = true;
        if (filled) {
            C.SetPen(noPen);
            Figure(C, R.Left + 1, R.Top + 1, R.Right, R.Bottom, CornerWidth, CornerHeight);
        }
        // An outline that rounds to 0 pixels is left wholly to the fine pass.
        if (penWidth > 0) {
            C.SetPen(outline);
            const int64_t width = int64_t{R.Right} - R.Left;
            const int64_t height = int64_t{R.Bottom} - R.Top;
            // Straight parts exist only where the corners don't use up the side. From 0 to 100
            // with CornerWidth 21, a is 11 and the line runs from 11 to 89. EllipseCorners exceeds
            // any ordinary width, so an ellipse gets none here; its CornerHeight must be at least
            // the height too, or the sides below are drawn. The sum is 64-bit because INT32_MAX +
            // 1 would overflow.
            if (CornerWidth < width) {
                const int32_t a = static_cast<int32_t>((int64_t{CornerWidth} + 1) / 2);
                C.MoveTo(R.Left + a, R.Top);
                C.LineTo(R.Right - a, R.Top);
                C.MoveTo(R.Left + a, R.Bottom - 1);
                C.LineTo(R.Right - a, R.Bottom - 1);
            }
            if (CornerHeight < height) {
                const int32_t b = static_cast<int32_t>((int64_t{CornerHeight} + 1) / 2);
                C.MoveTo(R.Left, R.Top + b);
                C.LineTo(R.Left, R.Bottom - b);
                C.MoveTo(R.Right - 1, R.Top + b);
                C.LineTo(R.Right - 1, R.Bottom - b);
            }
        }
    } else if (outlined) {
        // A sharp rectangle is exact already, so the fine pass is needed only for an outline under
        // a pixel or for shadows.
        FNeedsFinePass = penWidth == 0 || DocumentCastsShadows(View);
        if (penWidth == 0)
            C.SetPen(noPen);
        C.Rectangle(R.Left, R.Top, R.Right, R.Bottom);
    } else if (filled && rounded) {
        FNeedsFinePass = true;
        // Inset by a pixel on each side, leaving the outermost pixels to the fine pass.
        Figure(C, R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1, CornerWidth, CornerHeight);
    } else if (filled) {
        FNeedsFinePass = DocumentCastsShadows(View);
        C.Rectangle(R.Left, R.Top, R.Right, R.Bottom);
    } else {
        FNeedsFinePass = false;
    }
    EndFill(C);
}

// Each fraction is scaled by the figure's size and added to its corner: 0.5 in a figure from 10 to
// 110 gives 60. Sizes are taken as doubles and sums in 64 bits, then saturated, so huge figures
// don't wrap around.
std::vector<TPoint> TShapeObject::DeviceLinkPoints(const TDrawView& View) const {
    const TRect r = RectToDevice(View, FRect);
    const double width = static_cast<double>(r.Right) - r.Left;
    const double height = static_cast<double>(r.Bottom) - r.Top;
    std::vector<TPoint> points;
    points.reserve(FLinkPoints.size());
    for (const TFloatPoint& p : FLinkPoints)
        points.push_back(TPoint{Saturate(int64_t{Round(width * p.X)} + r.Left),
                                Saturate(int64_t{Round(height * p.Y)} + r.Top)});
    return points;
}

void TShapeObject::DrawPolygonFigure(Canvas& C, const TDrawView& View, std::span<const TPoint> Points,
                                     const TFloatPointArray* Vertices) {
    if (Points.empty())
        return;
    // Passing false leaves FPenExtent as it was, unlike DrawRoundedFigure.
    const int32_t penWidth = SetupPenAndBrush(C, View, PointsBounds(Points), false);
    const bool outlined = penWidth >= 0;
    const bool filled = FFillColor != clNone;

    if (View.Mode == dmAntialiasBase) {
        FNeedsFinePass = true;
        if (outlined) {
            const Pen outline = C.GetPen();
            C.SetPen(Pen{PenStyle::Clear, clBlack, 1});
            // The fill goes down first without a pen, so the exact edges drawn next lie on top of
            // it.
            C.Polygon(Points);
            if (penWidth > 0) {
                // Only edges that run exactly along an axis are exact without smoothing.
                C.SetPen(outline);
                // Rounding can make a slanted edge look straight: heights 0.500 and 0.501 of 100
                // pixels both land on 50. The exact vertices tell them apart; they are used only
                // if they match the points one for one.
                const bool exact = Vertices != nullptr && Vertices->size() == Points.size();
                for (size_t index = 0; index < Points.size(); ++index) {
                    // Wraps around, so the last point is joined to the first and the outline
                    // closes.
                    const size_t next = (index + 1) % Points.size();
                    const bool axisAligned =
                        exact ? ((*Vertices)[index].X == (*Vertices)[next].X ||
                                 (*Vertices)[index].Y == (*Vertices)[next].Y)
                              : (Points[index].X == Points[next].X || Points[index].Y == Points[next].Y);
                    if (!axisAligned)
                        continue;
                    C.MoveTo(Points[index].X, Points[index].Y);
                    C.LineTo(Points[next].X, Points[next].Y);
                    // Sets the end pixel of a thin line explicitly, so the corner is covered even
                    // if LineTo stops short of it.
                    if (penWidth <= 1)
                        C.SetPixel(Points[next].X, Points[next].Y, ColorToRGB(FLineColor));
                }
            }
        } else if (filled) {
            C.Polygon(Points);
        }
    } else if (View.Mode == dmOutput && !outlined && filled && FGradientColor == clNone) {
        // A hairline pen in the fill colour closes the gaps between neighbouring unoutlined polygons.
        C.SetPen(Pen{PenStyle::Solid, ColorToRGB(FFillColor), 1});
        C.Polygon(Points);
    } else {
        C.Polygon(Points);
    }
    EndFill(C);
}

} // namespace markplate
