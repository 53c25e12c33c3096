// The drawing attribute commands behind the toolbar's eight buttons: reading the shown value, writing to
// the selection or to the defaults, wheel steps with their status texts and the line-end menu.
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "model/units.h"
#include "objects/line_styles.h"
#include "platform/rounding.h"

#include <algorithm>

namespace markplate {

namespace {

// The top bit of the gradient value holds the direction beside the colour; it must be masked off
// before the colour is compared or swapped.
constexpr int32_t kGradientVertical = static_cast<int32_t>(0x80000000u);
constexpr double kMaxQuarterPoints = 100;
constexpr double kMaxWheelRadius = 100;
constexpr int kMaxLineEndSize = 100;
const char* const kQuarterPoints = "\xBC points";

// The result indexes DisplayUnits, so a setting at or beyond DisplayUnitCount falls back to entry
// 0.
int AttributeUnit(const TDesignerSetup& Setup) {
    return Setup.DisplayUnits < DisplayUnitCount ? Setup.DisplayUnits : 0;
}

} // namespace

// An active object without the property does not count: the value then comes from the defaults,
// although something is selected.
TPropertyValue TEditorCore::CurrentAttribute(int Id) const {
    if (FDocument.ActiveObject != nullptr && HasProperty(FDocument.ActiveObject->GetPropertyMask(), Id))
        return FDocument.ActiveObject->GetProperty(Id);
    return FDocument.Defaults->GetProperty(Id);
}

void TEditorCore::WriteAttribute(int Id, const TPropertyValue& Value) {
    WriteAttributes({{Id, Value}});
}

// Without an active object or a layer the values become defaults, and what is still selected is
// deselected. Otherwise they go to the selected objects of the active layer. Both ways end with
// the same two events.
void TEditorCore::WriteAttributes(std::initializer_list<std::pair<int, TPropertyValue>> Values) {
    TDiagramLayer* layer = ActiveLayer();
    if (FDocument.ActiveObject == nullptr || layer == nullptr) {
        if (layer != nullptr)
            layer->DeselectAll();
        SetActiveObject(nullptr);
        for (const auto& [id, value] : Values)
            FDocument.Defaults->SetProperty(id, value);
        InvalidateCanvas();
    } else {
        for (const auto& [id, value] : Values)
            layer->SetPropertyOnSelected(id, value, false);
        // Recorded once after the loop, so values passed together form one change. The defaults
        // branch records none.
        RecordChange("edit properties", false);
    }
    Events().FocusLeaveRequested();
    Events().ActiveObjectChanged();
}

void TEditorCore::SetLineWidthQuarterPoints(double QuarterPoints) {
    WriteAttribute(propLineWidth, Round(static_cast<long double>(QuarterPoints) * UnitsPerQuarterPoint));
}

void TEditorCore::SetCornerRadiusDisplay(double Value) {
    WriteAttribute(propCornerRadius, DisplayToLength(Value, AttributeUnit(FSettings.Setup)));
}

// A code that is not in LineEndStyles leaves the name empty, and the text then starts with the
// comma.
std::string TEditorCore::LineEndStatusText(int32_t Value) const {
    std::string name;
    for (const TLineEndStyle& style : LineEndStyles)
        if (style.Code == LineEndCode(Value))
            name = style.Name;
    return name + ", size=" + std::to_string(LineEndSize(Value));
}

// Returns true when the command has a wheel action, even if the value was already at its limit and
// did not change.
bool TEditorCore::AttributeWheel(const std::string& Command, int Sign) {
    // Only the direction counts: a turn of 3 or of 120 is one step.
    Sign = Sign > 0 ? 1 : Sign < 0 ? -1 : 0;
    if (Command == cmd::LineWidth) {
        const double quarter = CurrentAttribute(propLineWidth).AsInt() / UnitsPerQuarterPoint;
        const double value = std::clamp(quarter + Sign, 0.0, kMaxQuarterPoints);
        SetLineWidthQuarterPoints(value);
        SetStatusText(spHint, "Line width: " + FormatDecimal(value, 1) + " " + kQuarterPoints);
        return true;
    }
    if (Command == cmd::CornerRadius) {
        const int unit = AttributeUnit(FSettings.Setup);
        // The step is one whole display unit, so the length it stands for depends on the unit set.
        const double value = std::clamp(
            LengthToDisplay(CurrentAttribute(propCornerRadius).AsInt(), unit) + Sign, 0.0, kMaxWheelRadius);
        SetCornerRadiusDisplay(value);
        SetStatusText(spHint,
                      "Corner radius: " + FormatDecimal(value, 2) + " " + DisplayUnits[unit].ShortName);
        return true;
    }
    // Either direction clears the colour; there is no step to take.
    if (Command == cmd::LineColor || Command == cmd::FillColor) {
        ClearAttributeColor(Command);
        return true;
    }
    if (Command == cmd::GradientColor) {
        int32_t fill = CurrentAttribute(propFillColor).AsInt();
        int32_t gradient = CurrentAttribute(propGradientColor).AsInt();
        const bool vertical = (gradient & kGradientVertical) != 0;
        int32_t color = gradient & ~kGradientVertical;
        // Steps through four states. From fill A, gradient B, not vertical, turning up gives B, A
        // vertical; then B, A not vertical; then A, B vertical; then the start again. Turning down
        // walks the same ring backwards, which is why the swap depends on both the direction bit
        // and the sign. Without a gradient colour both values are written back as they were.
        if (static_cast<TColor>(color) != clNone) {
            if ((!vertical && Sign > 0) || (vertical && Sign < 0))
                std::swap(fill, color);
            gradient = color | (vertical ? 0 : kGradientVertical);
        }
        WriteAttributes({{propFillColor, fill}, {propGradientColor, gradient}});
        return true;
    }
    if (Command == cmd::LineStart || Command == cmd::LineEnd) {
        const int id = Command == cmd::LineStart ? propLineStart : propLineEnd;
        const int32_t current = CurrentAttribute(id).AsInt();
        // The lower limit is 1, so the wheel cannot bring a line end down to size 0.
        const int size = std::clamp(int{LineEndSize(current)} + Sign, 1, kMaxLineEndSize);
        const int32_t value = MakeLineEnd(LineEndCode(current), static_cast<uint8_t>(size));
        WriteAttribute(id, value);
        SetStatusText(spHint, LineEndStatusText(value));
        return true;
    }
    return false;
}

// The whole value is replaced, so clearing the gradient colour also overwrites the direction bit
// stored with it. Other commands are ignored.
void TEditorCore::ClearAttributeColor(const std::string& Command) {
    if (Command == cmd::LineColor)
        WriteAttribute(propLineColor, clNone);
    else if (Command == cmd::FillColor)
        WriteAttribute(propFillColor, clNone);
    else if (Command == cmd::GradientColor)
        WriteAttribute(propGradientColor, clNone);
}

void TEditorCore::SetLineEndStyle(bool Start, int Code) {
    const int id = Start ? propLineStart : propLineEnd;
    const int32_t current = CurrentAttribute(id).AsInt();
    // Size 0 would carry over to the new style, so it becomes 2; other sizes are kept.
    const int size = LineEndSize(current) == 0 ? 2 : LineEndSize(current);
    const int32_t value = MakeLineEnd(static_cast<uint8_t>(Code), static_cast<uint8_t>(size));
    WriteAttribute(id, value);
    SetStatusText(spHint, LineEndStatusText(value));
}

} // namespace markplate
