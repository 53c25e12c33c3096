/*
 * Keeps a text object's fields in step with properties, records and its name, and turns text,
 * rectangle and view into pixels. PlaceText is the centre of the drawing half: it maps the
 * rectangle to the device, moves turned text around the origin and fills the TextBox. Draw and
 * TextExtent both start from it, so a measured extent matches what is drawn. Draw leaves the
 * text's rectangle in FTextRect, in unturned coordinates, so whoever uses it on a canvas has to
 * apply the same turn first.
 */
#include "model/text_object.h"
#include "model/record_fields.h"

#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/drawn_extent.h"
#include "model/units.h"
#include "model/value_scope.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/rounding.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace markplate {

namespace {

// The view's font, or the document default (Arial, 10 points) when a caller passed none.
Font ViewFont(const TDrawView& View) {
    if (View.Font)
        return *View.Font;
    Font font;
    font.SetSize(10);
    return font;
}

// A damaged file may hold an angle that is no number; such text is drawn unrotated.
double DrawingAngle(float Angle) {
    // Infinities become 0 as well as NaN. The result 0 also makes the callers skip the world
    // transform altogether.
    return std::isfinite(Angle) ? Angle : 0.0;
}

// Text turned by 46 to 134 degrees (either way, modulo half a turn) runs along the rectangle's height.
bool RunsVertically(double Angle) {
    // The angle must be finite here, which DrawingAngle sees to. For example 4 radians round to
    // 229 degrees, 229 % 180 is 49, and the text runs vertically; half a turn gives 180 % 180 = 0
    // and does not.
    const int32_t degrees = Round(std::fabs(Angle) * 180.0L / std::numbers::pi_v<long double>) % 180;
    return degrees >= 46 && degrees <= 134;
}

// Restores a canvas's world transform however the drawing ends.
class TransformScope {
public:
    // The old transform is read in the initializer list, before the body replaces it. The canvas
    // is held by reference and must outlive the scope.
    TransformScope(Canvas& C, const XForm& Transform) : canvas_(C), saved_(C.GetWorldTransform()) {
        canvas_.SetWorldTransform(Transform);
    }
    ~TransformScope() { canvas_.SetWorldTransform(saved_); }
    // A copy would put the saved transform back a second time, possibly in the middle of later
    // drawing.
    TransformScope(const TransformScope&) = delete;
    TransformScope& operator=(const TransformScope&) = delete;

private:
    Canvas& canvas_;
    XForm saved_;
};

} // namespace

std::unique_ptr<TTextObject> TTextObject::CreateWithText(const std::string& Text) {
    auto object = std::make_unique<TTextObject>();
    object->InitWithText(Text);
    return object;
}

// The margin is written directly, while the text goes through SetText so that a still unnamed
// object takes its name from it.
void TTextObject::InitWithText(const std::string& Text) {
    FTextMargin = DefaultTextMargin;
    SetText(Text);
}

void TTextObject::InitNew(const TBaseObject* Template) {
    // The sample text comes first so that Assign can replace it with the template's properties.
    // The edit flag is set last and therefore holds whatever Assign copies.
    InitWithText("abc");
    if (Template != nullptr)
        Assign(*Template);
    FEditOnCreate = true;
}

std::unique_ptr<TBaseObject> TTextObject::CreateBlank() const {
    return std::make_unique<TTextObject>();
}

bool TTextObject::TakeEditOnCreate() {
    // Reading and clearing happen in one step, so a second call returns false until InitNew sets
    // the flag again.
    return std::exchange(FEditOnCreate, false);
}

std::string TTextObject::NameFromText(const std::string& S) const {
    return markplate::NameFromText(S, DefaultName());
}

void TTextObject::SetText(const std::string& S) {
    // The test needs the old text, so FText may be replaced only afterwards. With text "abc" and
    // name "abc", setting "xyz" renames the object to "xyz"; had the name been "Title", it would
    // stay.
    if (FName.empty() || FName == DefaultName() || FName == NameFromText(FText))
        FName = NameFromText(S);
    FText = S;
}

std::string TTextObject::GetHint() const {
    return HintFromText(FText);
}

TPropertyMask TTextObject::GetPropertyMask() const {
    // Subclasses can override this mask, and RotateFlip and MakeTextBox ask it which properties
    // the actual object has.
    return TBaseObject::GetPropertyMask() | PropertyBit(propPosition) | PropertyBit(propTextXAlign) |
           PropertyBit(propTextYAlign) | PropertyBit(propTextMargin) | PropertyBit(propText) |
           PropertyBit(propTextColor) | PropertyBit(propAngle);
}

TPropertyValue TTextObject::GetProperty(int Id) const {
    switch (Id) {
    case propPosition:
        return FRect;
    case propTextXAlign:
        // Alignments are stored in 8 bits but travel as 32-bit integers, the type SetProperty
        // reads back with AsInt.
        return int32_t{FTextXAlign};
    case propTextYAlign:
        return int32_t{FTextYAlign};
    // Readable although the mask above does not add it; SetProperty has no case for it and hands
    // it to the base class.
    case propLimitedXAlign:
        return int32_t{0};
    case propTextMargin:
        return FTextMargin;
    case propText:
        return FText;
    case propTextColor:
        return FTextColor;
    case propAngle:
        return FAngle;
    default:
        return TBaseObject::GetProperty(Id);
    }
}

void TTextObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propPosition:
        FRect = Value.AsRect();
        // Connectors are told only after FRect holds the new position, so that they can follow the
        // moved rectangle.
        NotifyLinkedConnectors();
        break;
    case propTextXAlign:
        FTextXAlign = static_cast<int8_t>(Value.AsInt());
        break;
    case propTextYAlign:
        FTextYAlign = static_cast<int8_t>(Value.AsInt());
        break;
    case propTextMargin:
        FTextMargin = Value.AsInt();
        break;
    case propText:
        // Goes through SetText rather than FText, otherwise an automatic name would no longer
        // follow the text.
        SetText(Value.AsString());
        break;
    case propTextColor:
        FTextColor = Value.AsColor();
        break;
    case propAngle:
        FAngle = Value.AsFloat();
        break;
    default:
        TBaseObject::SetProperty(Id, Value);
        break;
    }
}

void TTextObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    TBaseObject::RotateFlip(MirrorX, MirrorY, Center, Angle);
    // Classes whose mask lacks an angle keep FAngle as it is. The sum is not reduced to one turn,
    // which drawing tolerates because RunsVertically works modulo half a turn. Mirroring alone
    // leaves the angle unchanged here.
    if (HasProperty(GetPropertyMask(), propAngle))
        FAngle = static_cast<float>(FAngle + Angle);
}

void TTextObject::VisitRecord(TRecordFields& F) {
    TBaseObject::VisitRecord(F);
    const int version = F.Version();
    // The sequence of field calls is the order of the record, so fields must not be swapped, and a
    // new one needs a version test like those below. The old superscript codes are converted only
    // when the visitor fills the fields.
    F.LongText("FText", FText);
    if (F.Fills() && version < 8)
        FText = ConvertOldSuperscript(FText);
    F.Int8("FTextXAlign", FTextXAlign);
    F.Int8("FTextYAlign", FTextYAlign);
    F.Color("FTextColor", FTextColor);
    // The margin is settled in two steps, and the alignment must be known by then. A centred text
    // of version 9 first gets the default margin and then 0; one of version 15 has its stored
    // margin read, to keep the position in the record, and then replaced by 0.
    if (version >= 11)
        F.Int32("FTextMargin", FTextMargin);
    else
        FTextMargin = DefaultTextMargin;
    // Older versions drew centred text without a margin.
    if (F.Fills() && version < 26 && FTextXAlign == taCenter)
        FTextMargin = 0;
    if (version >= 22)
        F.Float32("FAngle", FAngle);
    else
        FAngle = 0.0f;
}
TextBox TTextObject::MakeTextBox(const TDrawView& View) const {
    // Only what does not depend on the text's position is filled in here; edges, rules and the
    // margins from FTextMargin are left for PlaceText.
    TextBox box;
    box.XAlign = FTextXAlign;
    box.YAlign = FTextYAlign;
    box.Color = FTextColor;
    box.BaseFont = ViewFont(View);
    box.ScaleY = View.ScaleY;
    box.NoFontSmoothing = View.NoFontSmoothing;
    box.PenExtent = FPenExtent;
    const TPropertyMask mask = GetPropertyMask();
    // The mask is virtual, so shapes and lines that own a line width or colour pass it on to
    // separator rules. Without one the optional stays empty and the rule is derived from the font.
    if (HasProperty(mask, propLineWidth))
        box.SeparatorWidth =
            Round(static_cast<long double>(GetProperty(propLineWidth).AsInt()) * View.ScaleX);
    if (HasProperty(mask, propLineColor))
        box.SeparatorColor = GetProperty(propLineColor).AsColor();
    // PageIndex counts from 0, the page number shown from 1. Without a container the page count
    // keeps its default of -1, which the text shows as "?".
    box.PageNumber = View.PageIndex + 1;
    if (const TDiagramContainer* container = View.Container) {
        box.AutoLineBreak = container->FAutoLineBreak;
        box.PageCount = container->Count();
        const int32_t index = View.PageIndex;
        // An index outside the document leaves PageTitle empty, so no title is shown. The function
        // keeps a plain pointer to the page, so it must not be called after the page is gone.
        if (index >= 0 && index < container->Count()) {
            if (const TDiagramPage* page = container->Page(index))
                box.PageTitle = [page, index] { return GetPageTitle(*page, index); };
        }
    }
    return box;
}

TTextObject::TPlacedText TTextObject::PlaceText(const TDrawView& View) const {
    TPlacedText placed;
    TRect r = RectToDevice(View, FRect);
    placed.Angle = DrawingAngle(FAngle);
    if (placed.Angle != 0) {
        // Widened to double before subtracting, because the difference of two 32-bit edges may not
        // fit in 32 bits.
        const double width = static_cast<double>(FRect.Right) - FRect.Left;
        const double height = static_cast<double>(FRect.Bottom) - FRect.Top;
        // The exact centre is kept for the transform, while the rectangle moves by its rounded
        // value to stay on whole pixels. With a width of 100 units, a scale of 0.5 and a left edge
        // at 10, the centre is 35 and the edges 10 and 60 become -25 and 25.
        placed.CentreX = width * View.ScaleX / 2 + r.Left;
        placed.CentreY = height * View.ScaleY / 2 + r.Top;
        const int64_t dx = Round(placed.CentreX);
        const int64_t dy = Round(placed.CentreY);
        r = TRect{Saturate(r.Left - dx), Saturate(r.Top - dy), Saturate(r.Right - dx),
                  Saturate(r.Bottom - dy)};
    }
    placed.Rect = r;
    TextBox& box = placed.Box;
    box = MakeTextBox(View);
    box.AlignMargin = Round(static_cast<long double>(FTextMargin) * View.ScaleX);
    box.PlaceMargin = Round(static_cast<long double>(FTextMargin) * View.ScaleY);
    box.RuleStart = r.Left;
    box.RuleEnd = r.Right;
    // For vertical text the axes trade roles: a box 40 wide and 200 high gets lines running from
    // -100 to 100 and stacked from -20 to 20. The turn then brings them back over the rectangle.
    // The break margin follows the axis the lines run along.
    if (RunsVertically(placed.Angle)) {
        box.LineStart = r.Top;
        box.LineEnd = r.Bottom;
        box.BlockStart = r.Left;
        box.BlockEnd = r.Right;
        box.BreakMargin = box.PlaceMargin;
    } else {
        box.LineStart = r.Left;
        box.LineEnd = r.Right;
        box.BlockStart = r.Top;
        box.BlockEnd = r.Bottom;
        box.BreakMargin = box.AlignMargin;
    }
    return placed;
}

void TTextObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    // The base class draws first, so the text lies on top of it.
    TBaseObject::Draw(C, View, Index);
    const TRect r = RectToDevice(View, FRect);
    if (FText.empty()) {
        // An empty text has no rectangle to fill, so one pixel in the middle of the box keeps the
        // object present on the hit canvas. FTextRect is left as it was.
        if (View.HitCanvas)
            View.HitCanvas->SetPixel(Midpoint(r.Left, r.Right), Midpoint(r.Top, r.Bottom),
                                     HitColor(Index, 0));
        return;
    }

    const TPlacedText placed = PlaceText(View);
    const double angle = placed.Angle;
    const XForm transform = angle != 0 ? XForm::Rotation(angle, placed.CentreX, placed.CentreY) : XForm();
    const TextBox& box = placed.Box;

    // Text drawing does not touch the brush, so the style set here stays in force for the whole
    // text.
    C.SetBrushStyle(BrushStyle::Clear);
    {
        // The transform is set only for turned text and is restored at the end of this block,
        // before anything else is drawn.
        std::optional<TransformScope> rotation;
        if (angle != 0)
            rotation.emplace(C, transform);
        FTextRect = FLayoutCache.Draw(C, FText, box).TextRect;
    }

    if (View.HitCanvas) {
        Canvas& hit = *View.HitCanvas;
        std::optional<TransformScope> rotation;
        if (angle != 0)
            rotation.emplace(hit, transform);
        // FTextRect was just set in the text's own coordinates, so the hit canvas needs the same
        // turn for the filled area to cover the visible text.
        hit.SetBrush(Brush::SolidBrush(HitColor(Index, 0)));
        hit.FillRect(FTextRect);
    }
}

void TTextObject::DrawAntialiased(Canvas& C, const TDrawView& View) {
    if (!FNeedsFinePass)
        return;
    // Only the outline is redrawn: the object is drawn with its text taken away for the moment.
    const ValueScope<std::string> noText(FText, std::string());
    // The call is virtual, so a shape's own Draw repeats its outline. With FText empty the text
    // part returns early and leaves FTextRect and the layout cache untouched.
    Draw(C, View, 0);
}

} // namespace markplate

namespace markplate {

std::optional<TRect> TTextObject::BodyExtent(const TDrawView& View, Canvas& Measure) const {
    return TextExtent(View, Measure, FPenExtent);
}

TRect TTextObject::TextExtent(const TDrawView& View, Canvas& Measure, int32_t PenExtent) const {
    TRect r = RectToDevice(View, FRect);
    const TRect box = ExtentGrown(r, 1);
    if (FText.empty())
        return box;
    // The box placed as Draw places it; layout depends only on its size and the text's inputs.
    TPlacedText placed = PlaceText(View);
    TextBox& text = placed.Box;
    // Replaces the value taken from FPenExtent, so a caller can measure with an outline width that
    // Draw has not stored yet. The width matters because it changes where lines break.
    text.PenExtent = PenExtent;
    r = placed.Rect;
    const double angle = placed.Angle;
    const double cx = placed.CentreX;
    const double cy = placed.CentreY;
    const LaidOutText laid = LayOutMarkupText(Measure, FText, text);
    // In the text's own coordinates: the text rectangle, every run's baseline start and every rule,
    // grown by what a glyph or a rule pen can reach beyond them.
    const int64_t left = laid.TextLeft + text.LineStart;
    const int64_t top = laid.BlockTop + text.BlockStart;
    // Box and line edges are both included. For vertical text they lie on different axes, so the
    // area may come out larger than needed but never smaller.
    int64_t minX = std::min<int64_t>(left, std::min(r.Left, text.LineStart));
    int64_t minY = std::min<int64_t>(top, std::min(r.Top, text.BlockStart));
    int64_t maxX = std::max<int64_t>(left + laid.Widest + 1, std::max(r.Right, text.LineEnd));
    int64_t maxY = std::max<int64_t>(top + laid.TotalHeight + 1, std::max(r.Bottom, text.BlockEnd));
    // The reach is the largest overhang of any font or rule, added once on all sides. A font
    // height of -20 gives 2 * 20 + 2 = 42; a height of 0 is counted as 13.
    int64_t reach = 2;
    for (const Font& font : laid.Fonts)
        reach = std::max<int64_t>(reach, 2 * int64_t{std::abs(font.Height == 0 ? 13 : font.Height)} + 2);
    for (const LaidOutText::Output& output : laid.Outputs) {
        for (const auto& [x, y] : {std::pair{output.X, output.Y}, std::pair{output.ToX, output.ToY}}) {
            // Only rules have a meaningful end point; a run's unused ToX and ToY of 0 would
            // otherwise pull the extent towards the box's start.
            if (!output.IsRule && (x != output.X || y != output.Y))
                continue;
            minX = std::min(minX, x + text.LineStart);
            maxX = std::max(maxX, x + text.LineStart + 1);
            minY = std::min(minY, y + text.BlockStart);
            maxY = std::max(maxY, y + text.BlockStart + 1);
        }
        if (output.IsRule)
            reach = std::max<int64_t>(reach, int64_t{output.RulePen.Width} + 2);
    }
    minX -= reach;
    minY -= reach;
    maxX += reach;
    maxY += reach;
    TRect extent;
    if (angle == 0) {
        extent = TRect{Saturate(minX), Saturate(minY), Saturate(maxX), Saturate(maxY)};
    } else {
        // The corners turned about the box's centre, as the canvas's world transform turns them.
        const XForm turn = XForm::Rotation(angle, cx, cy);
        // Start values far outside the device range, so the first corner replaces all four. Both
        // extremes of a turned rectangle lie at its corners, so four points are enough.
        double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
        for (const int64_t x : {minX, maxX})
            for (const int64_t y : {minY, maxY}) {
                const double tx = x * turn.M11 + y * turn.M21 + turn.Dx;
                const double ty = x * turn.M12 + y * turn.M22 + turn.Dy;
                lowX = std::min(lowX, tx);
                lowY = std::min(lowY, ty);
                highX = std::max(highX, tx);
                highY = std::max(highY, ty);
            }
        // Rounded outwards with a few pixels to spare, and limited to the 32-bit range last.
        extent = TRect{Saturate(static_cast<int64_t>(std::floor(lowX)) - 2),
                       Saturate(static_cast<int64_t>(std::floor(lowY)) - 2),
                       Saturate(static_cast<int64_t>(std::ceil(highX)) + 3),
                       Saturate(static_cast<int64_t>(std::ceil(highY)) + 3)};
    }
    // The unturned box is added because turned text need not cover it.
    return ExtentUnion(extent, box);
}

} // namespace markplate
