// A formatted, optionally rotated text inside an object's rectangle. Also the base of every shape and
// line class, so the same text engine labels them all.
#pragma once

#include "model/base_object.h"
#include "model/text_layout_cache.h"
#include "model/text_markup.h"
#include "platform/colors.h"
#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace markplate {

class TTextObject : public TBaseObject {
public:
    // Set by shapes and lines in the first antialiasing pass when their outline must be redrawn
    // smoothly; never saved.
    bool FNeedsFinePass = false;
    std::string FText;      // with markup
    int8_t FTextXAlign = 0; // taLeft, taBlockLeft, taRight, taCenter, taBlockRight
    int8_t FTextYAlign = 0; // tvTop, tvCenter, tvBottom
    TColor FTextColor = 0;
    int32_t FTextMargin = 0; // units
    bool FEditOnCreate = false;
    float FAngle = 0; // radians, about the rectangle's centre
    // Where the text was last drawn, in device pixels of the text's own (possibly rotated) coordinates.
    TRect FTextRect;
    // Twice the device width of an outline pen, set by shapes while drawing; narrows line breaks.
    int32_t FPenExtent = 0;

    // Create: a blank object (all fields zero, empty text), as the file loader makes it.
    TTextObject() = default;
    // Create, the default margin, then SetText.
    static std::unique_ptr<TTextObject> CreateWithText(const std::string& Text);

    std::string ClassName() const override { return "TTextObject"; }

    TPropertyValue GetProperty(int Id) const override;
    void SetProperty(int Id, const TPropertyValue& Value) override;
    // CreateNew: the text "abc" (naming the object), Template's properties, and the text dialog to be
    // opened once after the creating drag.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    void Draw(Canvas& C, const TDrawView& View, int Index) override;
    // Redraws only the outline (the object drawn with an empty text) when a fine pass was asked for.
    void DrawAntialiased(Canvas& C, const TDrawView& View) override;
    TPropertyMask GetPropertyMask() const override;
    // The link target or popup note of the text.
    std::string GetHint() const override;
    void RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) override;
    TClassTag ClassTag() const override { return TClassTag::Text; }
    void VisitRecord(TRecordFields& Fields) override;
    // The box and the text laid out in it, as Draw places them.
    std::optional<TRect> BodyExtent(const TDrawView& View, Canvas& Measure) const override;

    // Sets the text. The name follows it while the name is empty, the class's default name or the name
    // the old text gave; a name the user typed is kept.
    void SetText(const std::string& S);
    // The name a text gives: its first 16 plain characters, or the class's default name.
    std::string NameFromText(const std::string& S) const;
    // Returns FEditOnCreate and clears it.
    bool TakeEditOnCreate() override;
    bool HoldsText() const override { return true; }

protected:
    // The CreateWithText part of a new object's defaults, for subclasses' InitNew.
    void InitWithText(const std::string& Text);
    // The view's document fields, line-break switch and fonts for a text laid out in View.
    TextBox MakeTextBox(const TDrawView& View) const;
    // The text box placed as Draw places it. Turned text is laid out around the origin: Rect is then the
    // device rectangle moved so that the centre of the turn, CentreX/CentreY on the device, lies at 0, 0.
    struct TPlacedText {
        TextBox Box;
        TRect Rect;
        double Angle = 0;
        double CentreX = 0;
        double CentreY = 0;
    };
    TPlacedText PlaceText(const TDrawView& View) const;
    // The device box of FRect and of every pixel the text can cover when Draw puts it there (text that
    // overflows the box and turned text included), laid out with PenExtent as FPenExtent.
    TRect TextExtent(const TDrawView& View, Canvas& Measure, int32_t PenExtent) const;

private:
    // The text as last laid out; used by Draw only while its inputs are unchanged (see the cache).
    TextLayoutCache FLayoutCache;
};

} // namespace markplate
