// Text objects: drawing through a view (rectangle, margins, rotation, hit map), properties, naming,
// hints and the object record. The view maps 889 units (one point) to one device pixel, so a 12-point
// font is 12 pixels high and the recording canvas's metrics give characters 6 pixels wide and lines 15
// pixels high.
#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/property_object.h"
#include "model/text_object.h"
#include "persistence/mem_stream.h"
#include "platform/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace markplate {
namespace {

using Lines = std::vector<std::string>;

// The default text margin of 1778 units is 2 * 889, so it comes out as exactly 2 pixels.
// Rectangles written as multiples of this constant likewise land on whole pixels, and the expected
// positions need no rounding.
constexpr int32_t kPixel = 889; // units per device pixel in these views

// The view keeps a pointer to the font member beside it, so the fixture has to outlive each Draw
// that uses its view, and the view of a copied fixture would still point at the original's font.
struct TextViewFixture {
    Font font;
    TDrawView view;

    TextViewFixture() {
        font.Name = "Arial";
        font.PixelsPerInch = 72;
        // A negative height of 12 at 72 pixels per inch is 12 points, and at one pixel per point
        // it gives the ascent of 12 that the baselines below are worked out from.
        font.Height = -12;
        view.ScaleX = 1.0 / kPixel;
        view.ScaleY = 1.0 / kPixel;
        view.Mode = dmOutput;
        view.Font = &font;
    }
};

// A text object over the device rectangle (100, 50)-(300, 150), left and top aligned, margin 2 pixels.
std::unique_ptr<TTextObject> MakeText(const std::string& text) {
    // CreateWithText also names the object after its text, which NotesAndLinks checks. The margin
    // is not set here and stays at the class default.
    auto object = TTextObject::CreateWithText(text);
    object->FRect = TRect{100 * kPixel, 50 * kPixel, 300 * kPixel, 150 * kPixel};
    object->FTextXAlign = taLeft;
    object->FTextYAlign = tvTop;
    return object;
}

// Keeps only the text calls, in drawing order, so that tests about line breaks and placement can
// count runs without regard to pen calls.
std::vector<std::string> TextOuts(const RecordingCanvas& canvas) {
    std::vector<std::string> lines;
    for (const RecordedCall& call : canvas.Calls())
        if (call.Op == "TextOut")
            lines.push_back(call.Text());
    return lines;
}

TEST(TextObjectTest, DrawsInsideTheRectangleAndFillsTheHitMap) {
    TextViewFixture f;
    RecordingCanvas canvas, hit;
    // With a hit canvas set, Draw also fills the text's area there, using the index it is given as
    // the colour. The 5 passed below therefore comes back as a solid brush of colour 5.
    f.view.HitCanvas = &hit;
    auto text = MakeText("abc\\nde");
    text->Draw(canvas, f.view, 5);
    // Margin 1778 units = 2 pixels: first baseline at 52 + ascent 12.
    EXPECT_EQ(canvas.Lines(), (Lines{"TextOut(102,64,\"abc\")", "TextOut(102,79,\"de\")"}));
    EXPECT_EQ(canvas.Calls().front().BrushState.Style, BrushStyle::Clear);
    // The rectangle starts at the margin and ends one pixel past the text: "abc" is 18 wide, so
    // 102 + 18 + 1 = 121, and two lines are 30 high, so 52 + 30 + 1 = 83.
    EXPECT_EQ(text->FTextRect, (TRect{102, 52, 121, 83}));
    ASSERT_EQ(hit.Lines(), (Lines{"FillRect(102,52,121,83)"}));
    EXPECT_EQ(hit.Calls().front().BrushState, Brush::SolidBrush(5));
    EXPECT_TRUE(hit.Calls().front().Transform.IsIdentity());

    // Centred both ways: the block of 30 pixels in the middle of the 100 pixel height.
    text->FTextXAlign = taCenter;
    text->FTextYAlign = tvCenter;
    RecordingCanvas centred;
    text->Draw(centred, f.view, 5);
    // The centre of the box is (200,100). "abc" starts at 200 - 9 = 191 and "de" at 200 - 6 = 194.
    // The block starts at 100 - 15 = 85, which puts the first baseline at 97.
    EXPECT_EQ(centred.Lines(), (Lines{"TextOut(191,97,\"abc\")", "TextOut(194,112,\"de\")"}));
}

TEST(TextObjectTest, EmptyTextMarksOnlyTheCentrePixel) {
    TextViewFixture f;
    RecordingCanvas canvas, hit;
    f.view.HitCanvas = &hit;
    // Without text there is no area to fill, so the hit map gets a single pixel in the middle of
    // the object's rectangle, ((100 + 300) / 2, (50 + 150) / 2), in the colour of index 7.
    auto text = MakeText("");
    text->Draw(canvas, f.view, 7);
    EXPECT_TRUE(canvas.Lines().empty());
    EXPECT_EQ(hit.Lines(), (Lines{"SetPixel(200,100,$000007)"}));
}

TEST(TextObjectTest, RotationTurnsTheTextAboutTheCentre) {
    TextViewFixture f;
    RecordingCanvas canvas, hit;
    f.view.HitCanvas = &hit;
    auto text = MakeText("abc");
    text->FAngle = static_cast<float>(std::numbers::pi / 2);
    text->Draw(canvas, f.view, 3);
    // Laid out around the origin: the rectangle becomes (-100, -50)-(100, 50); at 90 degrees the lines
    // run along its height and stack along its width.
    ASSERT_EQ(canvas.Lines(), (Lines{"TextOut(-48,-86,\"abc\")"}));
    // The expected text position comes from the swapped box: x is -50 + margin 2 = -48, and the
    // baseline is -100 + margin 2 + ascent 12 = -86. The world transform then turns this layout
    // and moves the origin to the centre of the object, (200,100).
    const XForm& x = canvas.Calls().front().Transform;
    // The angle is stored as a float, so its sine and cosine are only near 0 and 1; hence the
    // tolerance.
    EXPECT_NEAR(x.M11, 0, 1e-6);
    EXPECT_NEAR(x.M12, 1, 1e-6);
    EXPECT_NEAR(x.M21, -1, 1e-6);
    EXPECT_NEAR(x.Dx, 200, 1e-9);
    EXPECT_NEAR(x.Dy, 100, 1e-9);
    EXPECT_TRUE(canvas.GetWorldTransform().IsIdentity()); // reset afterwards
    // For turned text this rectangle is in the coordinates before the transform, around the
    // origin. It marks the right place only together with the same transform, which is why the hit
    // canvas must be given an equal one.
    EXPECT_EQ(text->FTextRect, (TRect{-48, -98, -29, -82}));
    ASSERT_EQ(hit.Lines(), (Lines{"FillRect(-48,-98,-29,-82)"}));
    EXPECT_EQ(hit.Calls().front().Transform, x);
    EXPECT_TRUE(hit.GetWorldTransform().IsIdentity());
}

TEST(TextObjectTest, SeparatorOfTurnedTextSpansTheBoxWidth) {
    // At 90 degrees the lines run along the box's height (-50 to 50 around the centre), but a separator
    // rule spans its width (-100 to 100), a quarter line below the baseline of "ab".
    TextViewFixture f;
    auto text = MakeText("ab\\_");
    text->FAngle = static_cast<float>(std::numbers::pi / 2);
    RecordingCanvas canvas;
    text->Draw(canvas, f.view, 0);
    // The rule lies at -86 + 15 div 4 = -83. It covers the full width from -100 to 100, while the
    // text beside it starts 2 pixels inside its own edge.
    EXPECT_EQ(canvas.Lines(), (Lines{"TextOut(-48,-86,\"ab\")", "MoveTo(-100,-83)", "LineTo(100,-83)"}));
}

TEST(TextObjectTest, WidthAndHeightTradeRolesBetween46And134Degrees) {
    TextViewFixture f;
    TDiagramContainer document;
    document.New(); // automatic line breaks on
    // The view gets the line break setting through its container, so without this assignment the
    // long text would stay on one line at each angle.
    f.view.Container = &document;
    // 17 characters are 102 pixels: wider than the 100 pixel height less the margin, narrower than the
    // 200 pixel width.
    struct Case {
        double Degrees;
        bool Breaks;
    };
    // Angles are kept as float radians and need not convert back to whole degrees exactly, so the
    // cases sit on both sides of each change. -45.4 still counts as flat, like 45, while 46 does
    // not. 270 and -90 are the same quarter turn and must agree.
    const Case cases[] = {{0, false},   {45, false},  {46, true},  {90, true},  {134, true},
                          {135, false}, {180, false}, {270, true}, {-90, true}, {-45.4, false}};
    for (const Case& c : cases) {
        auto text = MakeText("aaaaaaaa bbbbbbbb");
        text->FAngle = static_cast<float>(c.Degrees * std::numbers::pi / 180);
        RecordingCanvas canvas;
        text->Draw(canvas, f.view, 0);
        EXPECT_EQ(TextOuts(canvas).size(), c.Breaks ? 2u : 1u) << c.Degrees;
    }
}

TEST(TextObjectTest, MarginsFollowTheirAxesWhenVertical) {
    TextViewFixture f;
    f.view.ScaleX = 2.0 / kPixel; // margins: 4 pixels along x, 2 along y
    auto text = MakeText("a");
    text->FTextXAlign = taRight;
    text->FTextYAlign = tvBottom;
    RecordingCanvas flat;
    text->Draw(flat, f.view, 0);
    // Device rectangle (200, 50)-(600, 150): right edge 600 - 4 - 6, bottom 150 - 2 - 15 + ascent 12.
    EXPECT_EQ(TextOuts(flat), (Lines{"TextOut(590,145,\"a\")"}));

    // After the turn the x position is 50 - 4 - 6 = 40 and the baseline is 200 - 2 - 15 + 12 =
    // 195.
    text->FAngle = static_cast<float>(std::numbers::pi / 2);
    RecordingCanvas turned;
    text->Draw(turned, f.view, 0);
    // Centred on the origin: (-200, -50)-(200, 50). The line runs from -50 to 50 and keeps the x margin
    // (4); the block stacks from -200 to 200 and keeps the y margin (2).
    EXPECT_EQ(TextOuts(turned), (Lines{"TextOut(40,195,\"a\")"}));
}

TEST(TextObjectTest, PageFieldsComeFromTheDocument) {
    TextViewFixture f;
    TDiagramContainer document;
    document.New();
    TDiagramPage* second = document.AppendPage();
    InitPage(*second, nullptr);
    f.view.Container = &document;
    // The index counts from zero while the page number drawn counts from one, so index 1 prints
    // "2".
    f.view.PageIndex = 1;
    auto text = MakeText("\\p/\\c \\P");
    RecordingCanvas canvas;
    text->Draw(canvas, f.view, 0);
    EXPECT_EQ(TextOuts(canvas),
              (Lines{"TextOut(102,64,\"2\")", "TextOut(108,64,\"/\")", "TextOut(114,64,\"2\")",
                     "TextOut(120,64,\" \")", "TextOut(126,64,\"Page 2\")"}));
    second->FTitle = "Summary";
    // Without a document the page number still comes from the view's index, but the count is
    // unknown and prints as "?", and the title draws nothing, not even the one just set.
    f.view.Container = nullptr;
    RecordingCanvas alone;
    text->Draw(alone, f.view, 0);
    EXPECT_EQ(TextOuts(alone), (Lines{"TextOut(102,64,\"2\")", "TextOut(108,64,\"/\")",
                                      "TextOut(114,64,\"?\")", "TextOut(120,64,\" \")"}));
}

TEST(TextObjectTest, NotesAndLinks) {
    TextViewFixture f;
    struct Case {
        const char* Text;
        Lines Drawn;
        const char* Hint;
        const char* Name;
    };
    // A note or link code ends what is drawn, and the text after it becomes the hint, with "\n"
    // turned into a carriage return. The name comes from the visible part, or from the note when
    // the text starts with one, cut to 16 characters.
    const Case cases[] = {
        {"\\NA note that is longer than sixteen",
         {},
         "A note that is longer than sixteen",
         "A note that is l"},
        {"Home\\Ahttp://example.org", {"TextOut(102,64,\"Home\")"}, "http://example.org", "Home"},
        {"See\\Nfirst\\nsecond", {"TextOut(102,64,\"See\")"}, "first\rsecond", "See"},
    };
    for (const Case& c : cases) {
        auto text = MakeText(c.Text);
        RecordingCanvas canvas;
        text->Draw(canvas, f.view, 0);
        EXPECT_EQ(TextOuts(canvas), c.Drawn) << c.Text;
        EXPECT_EQ(text->GetHint(), c.Hint) << c.Text;
        EXPECT_EQ(text->FName, c.Name) << c.Text;
    }
}

TEST(TextObjectTest, NameFollowsTheTextUntilTheUserNamesIt) {
    auto text = TTextObject::CreateWithText("Hello");
    EXPECT_EQ(text->FName, "Hello");
    // The old name "Hello" came from the old text, so it is replaced. Style codes do not count
    // towards the 16 characters of the new name.
    text->SetText("\\BWorld\\b and more words");
    EXPECT_EQ(text->FName, "World and more w");
    // This name matches neither the text nor the class default, so the next SetText leaves it
    // alone.
    text->SetProperty(propName, "Mine");
    text->SetText("Other");
    EXPECT_EQ(text->FName, "Mine");
    text->FName = "Text"; // the class's default name still follows
    text->SetText("Again");
    EXPECT_EQ(text->FName, "Again");
    // Setting the text as a property renames the object just as SetText does. Spaces alone give no
    // usable name, so the default "Text" returns, but the text itself keeps its spaces.
    text->SetProperty(propText, "   ");
    EXPECT_EQ(text->FName, "Text");
    EXPECT_EQ(text->FText, "   ");

    // An object made by the plain constructor has had no text to be named after, yet its first
    // text must still name it.
    TTextObject blank;
    blank.SetText("From blank");
    EXPECT_EQ(blank.FName, "From blank");
}

TEST(TextObjectTest, CreateNewTakesDefaultsAndTheTemplate) {
    auto plain = TBaseObject::CreateNew<TTextObject>();
    EXPECT_EQ(plain->FText, "abc");
    EXPECT_EQ(plain->FName, "abc");
    EXPECT_EQ(plain->FTextMargin, 1778);
    EXPECT_EQ(plain->FTextXAlign, taBlockLeft);
    EXPECT_EQ(plain->FTextYAlign, tvCenter);
    EXPECT_EQ(plain->FTextColor, clBlack);
    // The request to start editing is handed out once: taking it clears it, so a second caller
    // gets false.
    EXPECT_TRUE(plain->TakeEditOnCreate());
    EXPECT_FALSE(plain->TakeEditOnCreate());

    TPropertyObject style;
    style.SetProperty(propTextColor, clRed);
    style.SetProperty(propTextXAlign, int32_t{taRight});
    style.SetProperty(propLineWidth, int32_t{900}); // not a text property: ignored
    auto styled = TBaseObject::CreateNew<TTextObject>(&style);
    EXPECT_EQ(styled->FTextColor, clRed);
    EXPECT_EQ(styled->FTextXAlign, taRight);
    // The template sets no text, so the default text survives beside the styled colour and
    // alignment.
    EXPECT_EQ(styled->FText, "abc");
}

TEST(TextObjectTest, Properties) {
    TTextObject text;
    // The bits are written as plain numbers instead of property constants, so that renumbering a
    // property shows up here.
    EXPECT_EQ(text.GetPropertyMask(), (1u << 0) | (1u << 1) | (1u << 4) | (1u << 13) | (1u << 14) |
                                          (1u << 16) | (1u << 17) | (1u << 18) | (1u << 22));
    EXPECT_EQ(text.GetProperty(propLimitedXAlign).AsInt(), 0);
    text.SetProperty(propPosition, TRect{1, 2, 3, 4});
    text.SetProperty(propTextXAlign, int32_t{taBlockRight});
    text.SetProperty(propTextYAlign, int32_t{tvBottom});
    text.SetProperty(propTextMargin, int32_t{500});
    text.SetProperty(propTextColor, clBlue);
    text.SetProperty(propAngle, 0.5f);
    text.SetProperty(propLineColor, clRed); // ignored
    EXPECT_EQ(text.GetProperty(propPosition).AsRect(), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(text.GetProperty(propTextXAlign).AsInt(), taBlockRight);
    EXPECT_EQ(text.GetProperty(propTextYAlign).AsInt(), tvBottom);
    EXPECT_EQ(text.GetProperty(propTextMargin).AsInt(), 500);
    EXPECT_EQ(text.GetProperty(propTextColor).AsColor(), clBlue);
    EXPECT_EQ(text.GetProperty(propAngle).AsFloat(), 0.5f);
    // Writing a property the object does not have is ignored, as with the line colour above, but
    // reading one throws. Code that reads should look at the mask first.
    EXPECT_THROW(text.GetProperty(propLineColor), EInvalidProperty);

    auto copy = text.Clone();
    // Clone returns a base pointer; the cast checks that the copy is a text object again.
    auto* copied = dynamic_cast<TTextObject*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->FRect, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(copied->FTextXAlign, taBlockRight);
    EXPECT_EQ(copied->FAngle, 0.5f);
}

TEST(TextObjectTest, RotateFlipTurnsTheText) {
    auto text = MakeText("abc");
    text->FAngle = 0.25f;
    // A quarter turn about the origin takes (x, y) to (-y, x), so x 100 to 300 becomes y 100 to
    // 300, and y 50 to 150 becomes x -150 to -50. The new angle is about 104 degrees, within the
    // range where lines run along the height, so they keep their 200 pixels of room.
    text->RotateFlip(false, false, TPoint{0, 0}, std::numbers::pi / 2);
    EXPECT_FLOAT_EQ(text->FAngle, 0.25f + static_cast<float>(std::numbers::pi / 2));
    EXPECT_EQ(text->FRect, (TRect{-150 * kPixel, 100 * kPixel, -50 * kPixel, 300 * kPixel}));
    // A flip leaves the angle as it was.
    text->RotateFlip(true, false, TPoint{0, 0}, 0);
    EXPECT_FLOAT_EQ(text->FAngle, 0.25f + static_cast<float>(std::numbers::pi / 2));
}

// The text record of the given version, written field by field as older programs did.
std::string OldRecord(int version, const std::string& text, int8_t xAlign, int32_t margin, float angle) {
    TMemStream stream;
    WriteShortString("Old", stream);
    for (int32_t v : {10, 20, 30, 40})
        stream.WriteInt32(v);
    // The fields carry no marks of their own, so a reader can tell only from the version whether
    // this byte is there. Writing it for version 12 would shift everything after it; the same
    // holds for the margin and the angle below.
    if (version >= 13)
        stream.WriteUInt8(5);
    WriteLongString(text, stream);
    stream.WriteInt8(xAlign);
    stream.WriteInt8(tvBottom);
    stream.WriteUInt32(clGreen);
    if (version >= 11)
        stream.WriteInt32(margin);
    if (version >= 22)
        stream.WriteFloat(angle);
    return stream.ToBytes();
}

TEST(TextObjectTest, RecordRoundTrip) {
    auto text = MakeText("x\\H2\\h \\Alink");
    text->FName = "Named";
    text->FTextXAlign = taCenter;
    // These values differ from the defaults, so a field left out of saving or loading would show.
    // -1.25 is exact in a float and can be compared without tolerance.
    text->FTextMargin = 321;
    text->FTextColor = RGB(1, 2, 3);
    text->FAngle = -1.25f;
    text->FAnchors = 9;
    TMemStream stream;
    text->SaveToStream(stream);
    stream.Seek(0);
    TTextObject loaded;
    loaded.LoadFromStreamVersion(stream, 26);
    EXPECT_EQ(stream.Available(), 0);
    EXPECT_EQ(loaded.FName, "Named");
    EXPECT_EQ(loaded.FRect, text->FRect);
    EXPECT_EQ(loaded.FAnchors, 9);
    EXPECT_EQ(loaded.FText, text->FText);
    EXPECT_EQ(loaded.FTextXAlign, taCenter);
    EXPECT_EQ(loaded.FTextYAlign, tvTop);
    EXPECT_EQ(loaded.FTextColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.FTextMargin, 321);
    EXPECT_EQ(loaded.FAngle, -1.25f);
    EXPECT_EQ(loaded.ClassTag(), TClassTag::Text);
    TMemStream again;
    loaded.SaveToStream(again);
    // Saving the loaded object must give the same bytes, which also covers anything the single
    // checks above do not compare.
    EXPECT_EQ(again.ToBytes(), stream.ToBytes());
}

TEST(TextObjectTest, TravelsThroughALayerRecord) {
    // The layer creates its objects through a factory shared by the whole program. This one knows
    // only tag 1, for text objects; the previous one is kept to be put back.
    const TObjectFactory previous = SetObjectFactory([](int Tag) -> std::unique_ptr<TBaseObject> {
        return Tag == 1 ? std::make_unique<TTextObject>() : nullptr;
    });
    TDiagramLayer layer;
    layer.Add(MakeText("first\\nsecond line\\Nnote"));
    layer.Add(MakeText("\\BSecond"));
    TMemStream stream;
    layer.SaveToStream(stream);
    stream.Seek(0);
    TDiagramLayer loaded;
    loaded.LoadFromStreamVersion(stream, 26);
    // Restored before the assertions, because a failing ASSERT returns from the test at once and
    // would leave this factory in place for later tests.
    SetObjectFactory(previous);
    ASSERT_EQ(loaded.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* text = dynamic_cast<TTextObject*>(loaded.Object(i));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->FText, static_cast<TTextObject*>(layer.Object(i))->FText);
        EXPECT_EQ(text->FName, layer.Object(i)->FName);
    }
}

TEST(TextObjectTest, OlderRecordsGetTheirDefaults) {
    struct Case {
        int Version;
        const char* Text;
        int8_t XAlign;
        const char* ExpectedText;
        int32_t ExpectedMargin;
        float ExpectedAngle;
    };
    // Version 7 still has the old superscript codes, which are converted except after an escaped
    // backslash; version 8 is taken as it stands. Left-aligned text without a stored margin gets
    // 1778. Centred text gets 0 before version 26, even where the record holds 444, as in versions
    // 21 and 25. The angle is read from version 22 on.
    const Case cases[] = {
        {7, "x\\U2\\u a\\\\U", taLeft, "x\\H2\\h a\\\\U", 1778, 0},
        {8, "x\\U2", taLeft, "x\\U2", 1778, 0},
        {10, "t", taCenter, "t", 0, 0},
        {11, "t", taLeft, "t", 444, 0},
        {21, "t", taCenter, "t", 0, 0},
        {22, "t", taRight, "t", 444, 0.5f},
        {25, "t", taCenter, "t", 0, 0.5f},
        {26, "t", taCenter, "t", 444, 0.5f},
    };
    for (const Case& c : cases) {
        TMemStream stream(OldRecord(c.Version, c.Text, c.XAlign, 444, 0.5f));
        TTextObject loaded;
        loaded.LoadFromStreamVersion(stream, c.Version);
        // Nothing may be left over: the loader has to read a margin that it then replaces by 0, or
        // the fields after it would be misread.
        EXPECT_EQ(stream.Available(), 0) << c.Version;
        EXPECT_EQ(loaded.FName, "Old");
        EXPECT_EQ(loaded.FText, c.ExpectedText) << c.Version;
        EXPECT_EQ(loaded.FTextMargin, c.ExpectedMargin) << c.Version;
        EXPECT_EQ(loaded.FAngle, c.ExpectedAngle) << c.Version;
        EXPECT_EQ(loaded.FTextYAlign, tvBottom);
        EXPECT_EQ(loaded.FTextColor, clGreen);
        EXPECT_EQ(loaded.FAnchors, c.Version >= 13 ? 5 : 0);
    }
}

TEST(TextObjectTest, ShortRecordFailsCleanly) {
    const std::string record = OldRecord(26, "some text", taLeft, 1778, 0);
    // The cuts fall inside the name, further along in the record, and one byte before its end,
    // within the angle that is written last.
    for (size_t cut : {size_t{3}, size_t{20}, record.size() - 1}) {
        TMemStream stream(record.substr(0, cut));
        TTextObject loaded;
        EXPECT_THROW(loaded.LoadFromStreamVersion(stream, 26), Exception) << cut;
    }
}

// A subclass whose outline drawing shows what text Draw saw.
class OutlinedText : public TTextObject {
public:
    std::vector<std::string> seen;
    void Draw(Canvas& C, const TDrawView& View, int Index) override {
        // Notes the text before the base class draws, so the list shows what was set at the moment
        // of each call.
        seen.push_back(FText);
        TTextObject::Draw(C, View, Index);
    }
};

// An object with an outline: separators take its line width and colour.
class OutlinedLabel : public TTextObject {
public:
    int32_t lineWidth = 3 * kPixel;
    TColor lineColor = clBlue;
    // The mask and GetProperty are extended together, since the base class throws for the line
    // colour when it is read.
    TPropertyMask GetPropertyMask() const override {
        return TTextObject::GetPropertyMask() | PropertyBit(propLineWidth) | PropertyBit(propLineColor);
    }
    TPropertyValue GetProperty(int Id) const override {
        if (Id == propLineWidth)
            return lineWidth;
        if (Id == propLineColor)
            return lineColor;
        return TTextObject::GetProperty(Id);
    }
};

TEST(TextObjectTest, SeparatorsTakeTheOutlineOfTheirObject) {
    TextViewFixture f;
    OutlinedLabel label;
    label.FRect = TRect{100 * kPixel, 50 * kPixel, 300 * kPixel, 150 * kPixel};
    label.FTextXAlign = taLeft;
    label.FTextYAlign = tvTop;
    label.FTextMargin = 0;
    label.FText = "ab\\_cd";
    RecordingCanvas canvas;
    label.Draw(canvas, f.view, 0);
    // Call 0 is the text "ab", call 1 the MoveTo and call 2 the LineTo that carries the pen. The
    // margin of 0 puts the baseline at 62 and the rule at 62 + 15 div 4 = 65. A line width of 3 *
    // 889 units gives the pen width of 3.
    ASSERT_EQ(canvas.Lines().at(2), "LineTo(300,65)");
    EXPECT_EQ(canvas.Calls().at(2).PenState, (Pen{PenStyle::Solid, clBlue, 3}));

    label.lineColor = clNone; // no outline: no visible rule either
    RecordingCanvas unlined;
    label.Draw(unlined, f.view, 0);
    // The rule is still issued as the third call; only its pen is clear.
    EXPECT_EQ(unlined.Calls().at(2).PenState.Style, PenStyle::Clear);
}

TEST(TextObjectTest, FinePassRedrawsOnlyTheOutline) {
    TextViewFixture f;
    OutlinedText shape;
    shape.FText = "label";
    RecordingCanvas canvas;
    // Without the fine pass flag DrawAntialiased does not call Draw at all, so nothing is noted.
    shape.DrawAntialiased(canvas, f.view);
    EXPECT_TRUE(shape.seen.empty());
    shape.FNeedsFinePass = true;
    shape.DrawAntialiased(canvas, f.view);
    // In the fine pass Draw runs once with an empty text, so an outline would be drawn again but
    // the characters would not. The text has to be put back afterwards, which the last check
    // confirms.
    EXPECT_EQ(shape.seen, (std::vector<std::string>{""}));
    EXPECT_TRUE(canvas.Lines().empty());
    EXPECT_EQ(shape.FText, "label");
}

} // namespace
} // namespace markplate
