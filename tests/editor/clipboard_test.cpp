/*
 * Checks copying objects into a diagram block, pasting blocks, text and pictures, and rendering a
 * block as SVG or bitmap. A test opens a fresh core, puts objects on the active layer, selects
 * some and makes one active, because copying starts from the active object. The resulting block is
 * a byte string that the tests paste, damage on purpose or hand to the picture renderers together
 * with settings read from the core. Results are read back from the layer by index, which relies on
 * pasted objects being appended after the existing ones, and from the undo count.
 */
#include "editor/clipboard.h"
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/text_object.h"
#include "objects/bitmap_object.h"
#include "objects/metafile_object.h"
#include "objects/straight_line_object.h"
#include "platform/metafile.h"
#include "raster/pixel_format.h"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include <cstring>
#include <string>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::PixelAt;
using test::Pixels;

// The snapshot pushed last is the baseline: with it alone UndoCount() is 0, so a test that pastes
// once expects 1. The history is cleared first so that nothing from setting up the page is
// counted.
std::unique_ptr<TEditorCore> OpenCore() {
    auto core = MakeCore(400, 300, 500, 400);
    core->SetSetting(&TDesignerSetup::UndoHistory, 5);
    core->ClearUndoHistory();
    core->PushUndoSnapshot();
    return core;
}

TDiagramLayer& Layer(TEditorCore& Core) {
    return *Core.ActiveLayer();
}

// Ends are numbered 1 and 2, and both are glued to link point 0 of their box. FRect holds the two
// end points as they come, Left and Top for the start, Right and Bottom for the end, so it need
// not be a normalised rectangle. The raw pointer is taken before the move and stays valid while
// the list keeps the object.
TStraightLineObject* AddGluedLine(TBaseObjectList& List, TRectangleObject* From, TRectangleObject* To) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    const TPoint a = From->LinkPointPosition(0);
    const TPoint b = To->LinkPointPosition(0);
    line->FRect = TRect{a.X, a.Y, b.X, b.Y};
    TStraightLineObject* result = line.get();
    List.Add(std::move(line));
    result->SetLink(1, From, 0);
    result->SetLink(2, To, 0);
    return result;
}

// The last object listed becomes the active one, so the list must not be empty: end() - 1 would
// then point at nothing. The old selection is cleared first, since whatever is still selected
// would be copied too.
void SelectOnly(TEditorCore& Core, std::initializer_list<TBaseObject*> Objects) {
    Layer(Core).DeselectAll();
    for (TBaseObject* object : Objects)
        object->FSelected = true;
    Core.SetActiveObject(*(Objects.end() - 1));
}

// Yields null when GetLink reports no object for End, which is 1 or 2; the link point index is
// dropped.
TBaseObject* GluedTo(TBaseConnectorObject* Line, int End) {
    TBaseObject* glued = nullptr;
    int point = -1;
    Line->GetLink(End, glued, point);
    return glued;
}

// Reads the length prefix N, not the number of objects, which is stored in two bytes at offset 8.
// The caller must make sure that the block has at least four bytes.
int32_t CountOf(const std::string& Block) {
    int32_t n = 0;
    std::memcpy(&n, Block.data(), 4);
    return n;
}

TEST(ClipboardCopy, NothingActiveCopiesNothingEvenWithASelection) {
    auto core = OpenCore();
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    box->FSelected = true;
    EXPECT_TRUE(core->CopySelectionBlock().empty());

    // With an active object the block is N and then exactly N bytes: layer value, count, the records.
    core->SetActiveObject(box);
    const std::string block = core->CopySelectionBlock();
    // N sits at offset 0, the layer value at 4, the object count at 8 and the first record at 10,
    // hence the minimum of 10 bytes. N leaves out its own four bytes, and the count is stored low
    // byte first.
    ASSERT_GE(block.size(), 10u);
    EXPECT_EQ(CountOf(block), static_cast<int32_t>(block.size() - 4));
    EXPECT_EQ(block.substr(4, 4), std::string("\xFF\xFF\xFF\xFF", 4)); // the layer value -1
    EXPECT_EQ(block.substr(8, 2), std::string("\x01\x00", 2));
}

// A grid of 1 pastes without a shift, so the ends of the copied line lie right on the link points
// of the original boxes. End 2 must still come out free: glue is carried over between objects in
// the block, not picked up by position.
TEST(ClipboardPaste, GlueIsKeptWithinTheCopiedObjectsOnly) {
    auto core = OpenCore();
    core->SetSetting(&TDesignerSetup::GridX, 1);
    core->SetSetting(&TDesignerSetup::GridY, 1);
    TRectangleObject* left = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* right = AddBox(Layer(*core), 110, 10, 150, 50, clBlue);
    TStraightLineObject* line = AddGluedLine(Layer(*core), left, right);

    SelectOnly(*core, {left, line});
    core->PasteDiagramBlock(core->CopySelectionBlock());
    // Three originals at 0 to 2, then the copies in their old order: the box at 3 and the line at
    // 4.
    ASSERT_EQ(Layer(*core).Count(), 5);
    auto* newLine = dynamic_cast<TStraightLineObject*>(Layer(*core).Object(4));
    ASSERT_NE(newLine, nullptr);
    EXPECT_EQ(GluedTo(newLine, 1), Layer(*core).Object(3)); // the pasted rectangle
    EXPECT_EQ(GluedTo(newLine, 2), nullptr);                // its partner was not copied
    EXPECT_EQ(GluedTo(line, 1), left);
    EXPECT_EQ(core->ActiveObject(), newLine);
    EXPECT_EQ(Layer(*core).SelectedCount(), 2);
    EXPECT_EQ(core->Undo().UndoCount(), 1);

    // Copied without either box, the line loses both links; its copy is the sixth object, index 5.
    SelectOnly(*core, {line});
    core->PasteDiagramBlock(core->CopySelectionBlock());
    auto* alone = dynamic_cast<TStraightLineObject*>(Layer(*core).Object(5));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(GluedTo(alone, 1), nullptr);
    EXPECT_EQ(GluedTo(alone, 2), nullptr);
}

TEST(ClipboardPaste, LandsOneGridStepOffOrExactlyOnTopAndFollowsThePointerWhenOutOfView) {
    struct Case {
        int32_t Grid;
        int32_t Shift;
    };
    // With a grid of 2520 units the copy moves by 2520 both ways; a grid of 1 gives no shift at
    // all, not a shift of one unit. The width is compared as well, since snapping both edges
    // separately could change it.
    for (Case c : {Case{2520, 2520}, Case{1, 0}}) {
        auto core = OpenCore();
        core->SetSetting(&TDesignerSetup::GridX, c.Grid);
        core->SetSetting(&TDesignerSetup::GridY, c.Grid);
        TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
        core->SetActiveObject(box);
        core->PasteDiagramBlock(core->CopySelectionBlock());
        const TRect copy = Layer(*core).Object(1)->FRect;
        EXPECT_EQ(copy.Left, box->FRect.Left + c.Shift) << c.Grid;
        EXPECT_EQ(copy.Top, box->FRect.Top + c.Shift) << c.Grid;
        EXPECT_EQ(copy.Right - copy.Left, box->FRect.Right - box->FRect.Left) << c.Grid;
    }

    // Scrolled away from the copied objects, the copy is centred on the pointer.
    auto core = OpenCore();
    core->SetSetting(&TDesignerSetup::GridX, 1);
    core->SetSetting(&TDesignerSetup::GridY, 1);
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    core->SetActiveObject(box);
    const std::string block = core->CopySelectionBlock();
    // At zoom 4 the 500 by 400 canvas scrolled to 1200, 800 shows page pixels 300 to 425 across
    // and 200 to 300 down. The box at 10 to 50 is then out of view, while the pointer at 350, 250
    // is inside it.
    core->SetZoom(4);
    core->UpdateScrollRanges();
    core->SetScrollPositions(1200, 800);
    core->SetPointerPosition(TPoint{Pixels(350), Pixels(250)});
    core->PasteDiagramBlock(block);
    const TRect copy = Layer(*core).Object(1)->FRect;
    EXPECT_EQ(copy.Left + (copy.Right - copy.Left) / 2, Pixels(350));
    EXPECT_EQ(copy.Top + (copy.Bottom - copy.Top) / 2, Pixels(250));
}

// A block holding two rectangles, to be damaged in the cases below.
std::string TwoBoxBlock(size_t& SecondTagOffset) {
    auto core = OpenCore();
    TRectangleObject* first = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    TRectangleObject* second = AddBox(Layer(*core), 60, 10, 90, 50, clBlue);
    SelectOnly(*core, {first});
    // A block with one object ends where the second record begins in a block with two, so its size
    // is the offset of the second class code. This holds because the first box is written first
    // and its record has the same length in both blocks.
    const size_t oneObject = core->CopySelectionBlock().size();
    SelectOnly(*core, {first, second});
    SecondTagOffset = oneObject;
    return core->CopySelectionBlock();
}

// The error comes after the complete records have been put on the layer, so a caller that catches
// it still has a changed document.
TEST(ClipboardPaste, DamagedBlocksRaiseInvalidDiagramAndKeepWhatWasRead) {
    size_t second = 0;
    const std::string good = TwoBoxBlock(second);
    std::string unknownClass = good;
    unknownClass[second] = '\xC8';
    std::string hugeN = good;
    // Cut three bytes into the second record while N claims 0x7FFFFFFF bytes: reading has to end
    // with the data, not with N.
    hugeN.resize(second + 3);
    std::memcpy(hugeN.data(), "\xFF\xFF\xFF\x7F", 4);
    std::string hugeCount = good;
    // Both count bytes become FF while only two records follow, so both objects are kept before
    // the third is found missing.
    hugeCount[8] = '\xFF';
    hugeCount[9] = '\xFF';
    struct Case {
        const char* Name;
        std::string Block;
        int32_t Kept;
    };
    // Kept is the number of whole objects read before the damage. The block cut short ends five
    // bytes into its second record, which leaves one; the last three fail before any record. Their
    // strings are given a length because a zero byte would otherwise end the literal.
    const Case cases[] = {
        {"cut short", good.substr(0, second + 5), 1},
        {"N beyond the block", hugeN, 1},
        {"unknown class code", unknownClass, 1},
        {"count beyond the records", hugeCount, 2},
        {"no count", std::string("\x02\x00", 2), 0},
        {"negative N", std::string("\xFF\xFF\xFF\xFF\x00", 5), 0},
        {"empty record", std::string("\x00\x00\x00\x00", 4), 0},
    };
    for (const Case& c : cases) {
        auto core = OpenCore();
        try {
            core->PasteDiagramBlock(c.Block);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "Invalid diagram") << c.Name;
        }
        EXPECT_EQ(Layer(*core).Count(), c.Kept) << c.Name;
        // What was read is one undo step; nothing read, nothing recorded.
        EXPECT_EQ(core->Undo().UndoCount(), c.Kept > 0 ? 1 : 0) << c.Name;
        EXPECT_EQ(Layer(*core).SelectedCount(), c.Kept) << c.Name;
    }

    // A count beyond the block that still covers the whole record is harmless.
    auto core = OpenCore();
    std::string longN = good;
    std::memcpy(longN.data(), "\xFF\xFF\xFF\x7F", 4);
    core->PasteDiagramBlock(longN);
    EXPECT_EQ(Layer(*core).Count(), 2);
}

// A carriage return with a line feed must count as one break, not two. The markup break is a
// backslash followed by the letter n, two characters and not a control code.
TEST(ClipboardPaste, TextLineBreaksBecomeMarkupLineBreaks) {
    for (const char* text : {"a\r\nb", "a\nb", "a\rb"}) {
        auto core = OpenCore();
        // Between grid lines on purpose: 5100 snaps down to 2 * 2520 = 5040 and 7700 to 3 * 2520 =
        // 7560. This relies on the default grid, as OpenCore sets none.
        core->SetPointerPosition(TPoint{5100, 7700});
        core->PasteText(text);
        ASSERT_EQ(Layer(*core).Count(), 1);
        auto* object = dynamic_cast<TTextObject*>(Layer(*core).Object(0));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->FText, "a\\nb");
        EXPECT_EQ(core->ActiveObject(), object);
        // Snapped down to the 2520 grid; sized from the text on the canvas font.
        EXPECT_EQ(object->FRect.Left, 5040);
        EXPECT_EQ(object->FRect.Top, 7560);
        EXPECT_GT(object->FRect.Right - object->FRect.Left, Pixels(10));
        EXPECT_GT(object->FRect.Bottom - object->FRect.Top, Pixels(5));
        EXPECT_EQ(core->Undo().UndoCount(), 1);
    }
}

// At 64008 / 96 = 666.75 units a pixel, pasting counts one pixel less and rounds: 100 * 666.75 =
// 66675, and 50 * 666.75 = 33337.5 becomes 33338. Inserting takes the full pixel count and
// truncates: 101 * 666.75 = 67341.75 becomes 67341, and 51 * 666.75 = 34004.25 becomes 34004.
TEST(ClipboardPaste, PictureSizesRoundWhenPastedAndTruncateWhenInserted) {
    auto core = OpenCore();
    core->SetPointerPosition(TPoint{5100, 7700});
    TLinearBitmap picture(101, 51, pf24bit);
    core->PastePicture(picture, nullptr);
    const TRect pasted = Layer(*core).Object(0)->FRect;
    EXPECT_EQ(pasted.Right - pasted.Left, 66675);
    EXPECT_EQ(pasted.Bottom - pasted.Top, 33338);
    EXPECT_EQ(pasted.Left, 5040);
    EXPECT_FALSE(Layer(*core).Object(0)->FLinkPoints.empty());

    // An inserted picture starts at the exact pointer position, where a pasted one is snapped to
    // the grid. Its name ends in the file name without folder and extension, and the undo entry
    // repeats that name.
    core->InsertPictureObject(TBitmapObject::CreateFromImage(picture), "/pictures/photo.png");
    ASSERT_EQ(Layer(*core).Count(), 2);
    TBaseObject* inserted = Layer(*core).Object(1);
    EXPECT_EQ(inserted->FRect, (TRect{5100, 7700, 5100 + 67341, 7700 + 34004}));
    EXPECT_TRUE(inserted->FName.ends_with(" photo")) << inserted->FName;
    EXPECT_EQ(core->Undo().Description(core->Undo().UndoCount() - 1), "add " + inserted->FName);
    EXPECT_EQ(Layer(*core).SelectedCount(), 1);
}

TEST(ClipboardPictures, SvgGrowsByTheShadowMarginAtEveryScaleAndNamesItsCreator) {
    auto core = OpenCore();
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    core->SetActiveObject(box);
    const std::string block = core->CopySelectionBlock();
    for (int32_t scale : {1, 3}) {
        core->SetSetting(&TDesignerSetup::ClipboardScale, scale);
        core->Container().FObjectShadows = false;
        const Metafile plain =
            Metafile::FromBytes(RenderClipboardSvg(block, ClipboardPictureSettings(*core)));
        // The same block serves both pictures: shadows are an option of the container that reaches
        // the renderer through the settings, so these are collected anew after each change.
        core->Container().FObjectShadows = true;
        const Metafile shadowed =
            Metafile::FromBytes(RenderClipboardSvg(block, ClipboardPictureSettings(*core)));
        ASSERT_TRUE(plain.IsValid());
        ASSERT_TRUE(shadowed.IsValid());
        // The shadow adds 1890 units before scaling, so its margin grows with the scale, while the
        // 2 extra pixels are added after rounding and stay the same. For a width of 26670 units,
        // scale 1 gives 40 + 2 = 42 without a shadow, and 42.83 rounded to 43, plus 2, with one.
        const long double s = scale * 96.0L / 64008;
        const TRect b = box->GetBounds();
        EXPECT_EQ(plain.Width(), Round((b.Right - b.Left) * s) + 2) << scale;
        EXPECT_EQ(shadowed.Width(), Round((b.Right - b.Left + 1890) * s) + 2) << scale;
        EXPECT_EQ(shadowed.Height(), Round((b.Bottom - b.Top + 1890) * s) + 2) << scale;
    }

    // The program that made it is named in the description.
    core->SetAppTitle("Markplate <test> & co");
    // The title ends up in XML text, so its angle brackets and ampersand must be escaped or the
    // SVG would not parse.
    const std::string svg = RenderClipboardSvg(block, ClipboardPictureSettings(*core));
    EXPECT_NE(svg.find("<desc>Markplate &lt;test&gt; &amp; co</desc>"), std::string::npos);
}

// The stencil box covers the whole page in lime, so a trace of it would show at the corner pixel
// that must be white. The blue box is not selected: were it copied too, the picture would be
// larger than 42 by 42, which is 40 pixels of box and 2 of margin.
TEST(ClipboardPictures, PngShowsTheCopiedObjectsOnWhiteWithoutTheStencil) {
    auto core = OpenCore();
    AddBox(*core->Container().FStencil, 0, 0, 400, 300, clLime);
    TRectangleObject* box = AddBox(Layer(*core), 10, 10, 50, 50, clRed);
    AddBox(Layer(*core), 100, 100, 150, 150, clBlue);
    core->SetActiveObject(box);
    const std::string block = core->CopySelectionBlock();
    for (bool antialias : {false, true}) {
        core->SetSetting(&TDesignerSetup::Antialiasing, antialias);
        const QImage image = RenderClipboardImage(block, ClipboardPictureSettings(*core));
        EXPECT_EQ(image.format(), QImage::Format_RGB888);
        EXPECT_EQ(image.size(), QSize(42, 42)) << antialias;
        EXPECT_EQ(PixelAt(image, 0, 0), clWhite) << antialias;
        EXPECT_EQ(PixelAt(image, 20, 20), clRed) << antialias;
        EXPECT_EQ(PixelAt(image, 41, 41), clWhite) << antialias;
    }
    // The stencil is back in place afterwards.
    EXPECT_EQ(core->Container().FStencil->Count(), 1);

    // A selection too large for a picture is refused before anything is allocated.
    core->SetSetting(&TDesignerSetup::ClipboardScale, 1000);
    // At scale 1000 the 40-pixel box would need a picture some 40000 pixels on a side.
    EXPECT_THROW(RenderClipboardImage(block, ClipboardPictureSettings(*core)), Exception);
}

} // namespace
} // namespace markplate
