/*
 * Draws flowchart symbols by switching on FKind, which the layout property reads and writes. Bars
 * and rounded kinds go through DrawRoundedFigure, while slanted and odd kinds get their points
 * from OutlinePolygon. Those points may lie outside the object's rectangle, so GetBounds repeats
 * the same overhang in page units and must change together with the polygon. Draw also leaves in
 * FPenExtent how much room the last drawing needed beyond a plain figure.
 */
#include "model/flowchart_object.h"
#include "model/record_fields.h"

#include "model/units.h"
#include "persistence/stream.h"

#include <cmath>
#include <numbers>

namespace markplate {

namespace {

constexpr TFlowchartKindName KindNames[] = {
    {fkSideBars, "Side bars"},        {fkRounded1, "Rounded 1"},        {fkRounded2, "Rounded 2"},
    {fkRounded3, "Rounded 3"},        {fkSlantRight, "Slant right"},    {fkSlantLeft, "Slant left"},
    {fkOddRounded1, "Odd rounded 1"}, {fkOddRounded2, "Odd rounded 2"},
};

// Offsets of the half circle of the odd kinds: r_i across, t_i down from the corner, for i = 0 ... 7.
struct HalfCircleStep {
    int32_t R, T;
};
// The angle runs from 0 to 84 degrees in steps of 12, so the eight steps cover one quarter and the
// caller mirrors them for the other. With Q = 100 the first step is {100, 0} and the last {1, 90}.
std::array<HalfCircleStep, 8> HalfCircleSteps(double Q) {
    std::array<HalfCircleStep, 8> steps{};
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 15;
        steps[static_cast<size_t>(i)] = {Round((1 - std::sin(a)) * Q), Round((1 - std::cos(a)) * Q)};
    }
    return steps;
}

} // namespace

std::span<const TFlowchartKindName> FlowchartKinds() {
    return KindNames;
}

std::string FlowchartKindName(int32_t Kind) {
    for (const auto& entry : KindNames)
        if (entry.Kind == Kind)
            return entry.Name;
    return {};
}

std::unique_ptr<TFlowchartObject> TFlowchartObject::CreateFlowchart(int32_t Kind) {
    auto object = CreateNew<TFlowchartObject>();
    const std::string name = FlowchartKindName(Kind);
    if (!name.empty())
        object->FName = name;
    object->FKind = Kind;
    return object;
}

std::unique_ptr<TBaseObject> TFlowchartObject::CreateBlank() const {
    return std::make_unique<TFlowchartObject>();
}

TPropertyMask TFlowchartObject::GetPropertyMask() const {
    return TShapeObject::GetPropertyMask() | PropertyBit(propLimitedXAlign) | PropertyBit(propLayout);
}

TPropertyValue TFlowchartObject::GetProperty(int Id) const {
    if (Id == propLayout)
        return FKind;
    return TShapeObject::GetProperty(Id);
}

// The kind is stored unchecked: a value outside the enum is kept and drawn as a plain rectangle.
void TFlowchartObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id == propLayout)
        FKind = Value.AsInt();
    else
        TShapeObject::SetProperty(Id, Value);
}

TRect TFlowchartObject::GetBounds() const {
    TRect r = FRect.Normalized();
    const int64_t height = int64_t{r.Bottom} - r.Top;
    int64_t left = r.Left;
    int64_t right = r.Right;
    if (FKind == fkSlantRight || FKind == fkSlantLeft) {
        // An eighth of the height, rounded to nearest: height 20 gives 24 / 8 = 3 on each side.
        // The sums are 64-bit, so extreme coordinates are limited by Saturate instead of wrapping.
        left -= (height + 4) / 8;
        right += (height + 4) / 8;
    } else if (FKind == fkOddRounded2) {
        right += (height + 1) / 2;
    }
    const int64_t grow = OutlineOverhang();
    return TRect{Saturate(left - grow), Saturate(r.Top - grow), Saturate(right + grow),
                 Saturate(r.Bottom + grow)};
}

std::vector<TPoint> TFlowchartObject::OutlinePolygon(const TRect& R) const {
    const int32_t h = R.Bottom - R.Top;
    switch (FKind) {
    case fkSlantRight: {
        const int32_t d = (h + 4) / 8;
        // The top edge shifts right and the bottom edge left by d: a height of 40 gives d = 5, so
        // the two edges end up 10 apart.
        return {{R.Left + d, R.Top}, {R.Right + d, R.Top}, {R.Right - d, R.Bottom}, {R.Left - d, R.Bottom}};
    }
    case fkSlantLeft: {
        const int32_t d = (h + 4) / 8;
        return {{R.Left - d, R.Top}, {R.Right - d, R.Top}, {R.Right + d, R.Bottom}, {R.Left + d, R.Bottom}};
    }
    case fkOddRounded1:
    case fkOddRounded2: {
        const auto steps = HalfCircleSteps(h / 2.0);
        std::vector<TPoint> points;
        points.reserve(32);
        // The left end runs from the top edge down to the middle, then on to the bottom edge. The
        // right end is added from the bottom up, which keeps the 32 points in one closed turn
        // without crossing.
        for (int i = 0; i < 8; ++i)
            points.push_back({R.Left + steps[i].R, R.Top + steps[i].T});
        for (int i = 7; i >= 0; --i)
            points.push_back({R.Left + steps[i].R, R.Bottom - steps[i].T});
        // The right end: a half ellipse half as deep, or a hollow half circle reaching beyond R.
        auto rightX = [&](int i) {
            // With a height of 40 the first step is 20 across, so at the corners fkOddRounded1
            // starts 10 inside R and fkOddRounded2 reaches 20 outside. Near the middle both come
            // back to about R.Right.
            return FKind == fkOddRounded1 ? R.Right - steps[i].R / 2 : R.Right + steps[i].R;
        };
        for (int i = 0; i < 8; ++i)
            points.push_back({rightX(i), R.Bottom - steps[i].T});
        for (int i = 7; i >= 0; --i)
            points.push_back({rightX(i), R.Top + steps[i].T});
        return points;
    }
    default:
        return {};
    }
}

void TFlowchartObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    const TRect r = RectToDeviceInclusive(View, FRect);
    const int32_t h = r.Bottom - r.Top;
    FPenExtent = 0;
    switch (FKind) {
    case fkSideBars: {
        DrawRoundedFigure(C, View, r, 0, 0);
        // No line colour gives -1, which skips the bars; a width that rounds to 0 still draws
        // them.
        const int32_t penWidth =
            FLineColor == clNone ? -1 : Round(static_cast<long double>(FLineWidth) * View.ScaleX);
        const int32_t inset = (r.Right - r.Left + 4) / 8;
        if (penWidth >= 0) {
            C.SetPen(Pen{PenStyle::Solid, ColorToRGB(FLineColor), penWidth});
            const int32_t y2 = r.Bottom - penWidth / 2;
            C.MoveTo(r.Left + inset, r.Top + 1);
            C.LineTo(r.Left + inset, y2);
            C.MoveTo(r.Right - inset, r.Top + 1);
            C.LineTo(r.Right - inset, y2);
        }
        // Added to the value left after DrawRoundedFigure, whereas the polygon kinds below set
        // FPenExtent outright.
        FPenExtent += 2 * inset;
        break;
    }
    case fkRounded1:
        // The three rounded kinds differ only in the corner size, which follows the height: 40
        // gives 40, 20 and 10.
        DrawRoundedFigure(C, View, r, h, h);
        break;
    case fkRounded2:
        DrawRoundedFigure(C, View, r, (h + 1) / 2, (h + 1) / 2);
        break;
    case fkRounded3:
        DrawRoundedFigure(C, View, r, (h + 2) / 4, (h + 2) / 4);
        break;
    case fkSlantRight:
    case fkSlantLeft:
    case fkOddRounded1:
    case fkOddRounded2: {
        const std::vector<TPoint> points = OutlinePolygon(r);
        DrawPolygonFigure(C, View, points);
        const int32_t extent =
            (FKind == fkSlantRight || FKind == fkSlantLeft) ? 2 * ((h + 4) / 8) : Round(h / 2.0);
        const int32_t penWidth = Round(static_cast<long double>(FLineWidth) * View.ScaleX);
        // For a height of 40 the slanted kinds count 10 and the odd kinds 20, plus two pen widths
        // when there is a line.
        FPenExtent = extent + (FLineColor != clNone ? 2 * penWidth : 0);
        break;
    }
    default:
        DrawRoundedFigure(C, View, r, 0, 0);
        break;
    }
    PaintHitArea(View, Index, [&](Canvas& hit) { hit.Rectangle(r); });
    TShapeObject::Draw(C, View, Index);
}

void TFlowchartObject::VisitRecord(TRecordFields& F) {
    TShapeObject::VisitRecord(F);
    F.Int32("FKind", FKind);
}
} // namespace markplate
