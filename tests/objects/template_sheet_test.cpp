/*
 * Checks how a sheet of drawing templates is built, saved, loaded and edited, with sizes and
 * positions compared as exact sheet units. The fixture sets the object factory before each test,
 * and each test then works on sheets of its own. Most start from the default palette, so its count
 * of 16 and its size of 216720 by 498960 recur as the baseline. SaveBytes turns a sheet into a
 * string, which serves both for comparing two sheets and for making damaged input. A margin of
 * 20160 separates neighbouring templates and also closes the sheet at the right and the bottom.
 */
#include "objects/template_sheet.h"

#include "model/flowchart_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "object_session.h"
#include "objects/class_table.h"
#include "objects/diagram_file.h"
#include "objects/line_classes.h"
#include "objects/palette_file.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace markplate {
namespace {

// The program's table of classes, set each time: other tests in this program install their own.
class TemplateSheet : public ::testing::Test {
protected:
    void SetUp() override { SetObjectFactory(&CreateObjectOfClass); }
};

std::string SaveBytes(const TTemplateSheet& sheet) {
    TMemStream stream;
    sheet.SaveToStream(stream);
    return stream.ToBytes();
}

TEST_F(TemplateSheet, DefaultPaletteHoldsSixteenTemplatesInTwoColumns) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    ASSERT_EQ(sheet.Count(), 16);
    // The right column ends at 196560 and the last row at 478800; adding the margin of 20160 to
    // each gives 216720 and 498960.
    EXPECT_EQ(sheet.FSheetWidth, 216720);
    EXPECT_EQ(sheet.FSheetHeight, 498960);
    struct Expected {
        const char* Class;
        TRect Rect;
    };
    // One row per pair; each row starts 20160 below the previous row's right object.
    const Expected table[] = {
        {"TTextObject", {20160, 20160, 98280, 32760}},
        {"TTextObject", {118440, 20160, 196560, 32760}},
        {"TRectangleObject", {20160, 52920, 98280, 100800}},
        {"TPolygonObject", {118440, 52920, 166320, 100800}},
        {"TEllipseObject", {20160, 120960, 98280, 168840}},
        {"TPolygonObject", {118440, 120960, 196560, 168840}},
        {"TFlowchartObject", {20160, 189000, 98280, 226800}},
        {"TFlowchartObject", {118440, 189000, 196560, 226800}},
        {"TFlowchartObject", {20160, 246960, 93240, 284760}},
        {"TFlowchartObject", {118440, 246960, 191520, 284760}},
        {"TFlowchartObject", {20160, 304920, 98280, 342720}},
        {"TFlowchartObject", {118440, 304920, 183960, 342720}},
        {"TStraightLineObject", {20160, 362880, 98280, 410760}},
        {"TArrowObject", {118440, 362880, 196560, 410760}},
        {"TAxisLineObject", {20160, 430920, 98280, 478800}},
        {"TConnectorObject", {118440, 430920, 196560, 478800}},
    };
    // Order matters as much as content: templates are stored row by row, left before right, so an
    // even index is in the left column and index / 2 is the row.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sheet.Object(i)->ClassName(), table[i].Class);
        EXPECT_EQ(sheet.Object(i)->FRect, table[i].Rect);
    }
    // Index 1 is the right-hand text template. The cast is unchecked and relies on the class name
    // compared in the loop above.
    auto* text = static_cast<TTextObject*>(sheet.Object(1));
    EXPECT_EQ(text->FText, "abc");
    EXPECT_EQ(text->FName, "Text");
    EXPECT_EQ(text->FTextXAlign, -1);
    // The link points are fractions, not sheet units: they are the middles of the four sides of a
    // unit square, so they stay valid when the object is resized.
    EXPECT_EQ(sheet.Object(3)->FLinkPoints, (TFloatPointArray{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}));
    // The flowchart templates fill indexes 6 to 11, three rows of two, so kinds[i] belongs to
    // object 6 + i.
    const int32_t kinds[] = {34, 17, 50, 49, 65, 81};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<TFlowchartObject*>(sheet.Object(6 + i))->FKind, kinds[i]);
}

TEST_F(TemplateSheet, CopyToPageSizesThePageAndCopiesEveryTemplate) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    TDiagramContainer doc;
    doc.New();
    // The target is a fresh page with its own size, so the two size checks below show that the
    // sheet's size was carried over along with the objects.
    sheet.CopyToPage(*doc.Page(0));
    EXPECT_EQ(doc.Page(0)->FWidth, 216720);
    EXPECT_EQ(doc.Page(0)->FHeight, 498960);
    ASSERT_EQ(doc.Page(0)->Layer(0)->Count(), 16);
    EXPECT_EQ(doc.Page(0)->Layer(0)->Object(15)->FRect, sheet.Object(15)->FRect);
    // The sheet still holds its 16 templates, which shows that the page received copies and
    // ownership did not move.
    EXPECT_EQ(sheet.Count(), 16);
}

TEST_F(TemplateSheet, PaletteFileRoundTripsSizesObjectsAndOrder) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    // A width other than the default 216720 shows that the loaded value comes from the file.
    sheet.FSheetWidth = 300000;
    const std::string bytes = SaveBytes(sheet);
    // The explicit length of 6 is needed because the expected bytes end in a zero, where a plain
    // literal would stop. The byte 0x1A is 26, the version number that the loading tests pass in.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x03ZRt\x1A\x00", 6));

    QTemporaryDir dir;
    const std::string path = dir.filePath("palette.zrt").toStdString();
    sheet.SaveToFile(path);
    TTemplateSheet copy;
    copy.LoadFromFile(path);
    EXPECT_EQ(copy.FSheetWidth, 300000);
    EXPECT_EQ(copy.FSheetHeight, 498960);
    // A wrong count must end the test here, since the loop below indexes all 16 objects.
    ASSERT_EQ(copy.Count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy.Object(i)->FRect, sheet.Object(i)->FRect);
    // Arrows and connectors come back as their parents; the bytes are the same.
    EXPECT_EQ(SaveBytes(copy), bytes);
}

// Three kinds of input are refused: a stream of another type, a wrong first byte and a version
// that is too high. Each sheet is filled before loading, so a count of 0 afterwards shows that the
// old templates were dropped and not merely left unread.
TEST_F(TemplateSheet, RejectedFilesLeaveAnEmptySheet) {
    TDiagramContainer doc;
    doc.New();
    TMemStream diagram;
    SaveDiagramToStream(doc, diagram);

    TTemplateSheet later;
    std::string laterBytes = SaveBytes(later);
    // Offset 4 holds the low byte of the version. Raising it from 26 to 27 leaves the signature
    // intact, so the version check is the one that fails.
    laterBytes[4] = 27;

    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Error;
    };
    const Case cases[] = {
        {"diagram", diagram.ToBytes(), "Invalid template palette"},
        {"first byte 4", std::string("\x04ZRt\x1A\x00", 6), "Invalid template palette"},
        {"later version", laterBytes, "File from later program version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTemplateSheet sheet;
        sheet.MakeDefaultPalette();
        TMemStream input(c.Bytes);
        try {
            sheet.LoadFromStreamVersion(input, 26);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
        EXPECT_EQ(sheet.Count(), 0);
    }
}

// Unlike a rejected header, a stream that breaks off midway raises an error without promising an
// empty sheet. Only an upper bound is checked, because how many objects fit into half the bytes
// depends on their record sizes.
TEST_F(TemplateSheet, TruncatedPaletteKeepsWhatWasRead) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    const std::string bytes = SaveBytes(sheet);
    TTemplateSheet copy;
    TMemStream input(bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(copy.LoadFromStreamVersion(input, 26), Exception);
    EXPECT_LT(copy.Count(), 16);
}

TEST_F(TemplateSheet, AddTemplateCopiesAGluedLineAloneBelowTheLowestTemplate) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    TDiagramLayer layer;
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FRect = {0, 0, 10000, 10000};
    TBaseObject* target = rectangle.get();
    layer.Add(std::move(rectangle));
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = {50000, 60000, 5000, 0};
    // The raw pointers are taken before the moves, since the layer owns both objects from then on.
    TStraightLineObject* source = line.get();
    layer.Add(std::move(line));
    // Object 0 is the rectangle, as it was added first. The link is set by index and
    // ResolveAllLinkIndexes turns it into the pointer checked below.
    source->FEnds[1].ObjIndex = 0;
    source->FEnds[1].PointIndex = 0;
    layer.ResolveAllLinkIndexes();
    ASSERT_EQ(source->FEnds[1].Obj, target);
    // The wrong object is selected on purpose: AddTemplate has to leave the source as the selected
    // one.
    target->FSelected = true;

    sheet.AddTemplate(layer, source);
    EXPECT_FALSE(target->FSelected);
    EXPECT_TRUE(source->FSelected);
    ASSERT_EQ(sheet.Count(), 17);
    auto* copy = static_cast<TStraightLineObject*>(sheet.Object(16));
    // The rectangle is not copied along, so a link kept in the copy would refer to an object
    // outside the sheet. Both the pointer and the index must be cleared.
    EXPECT_EQ(copy->FEnds[1].Obj, nullptr);
    EXPECT_EQ(copy->FEnds[1].ObjIndex, -1);
    // The line runs from bottom-right to top-left; its normalised rectangle's corner lands on the margin.
    EXPECT_EQ(copy->FRect, (TRect{65160, 558960, 20160, 498960}));
    // The source's top-left corner (5000, 0) moves to (20160, 498960), a shift of 15160 and
    // 498960, so the copy's rectangle ends at 60000 + 498960 = 558960. The last two terms add how
    // far the outline reaches below that.
    EXPECT_EQ(sheet.FSheetHeight, 498960 + 60000 + 20160 + copy->GetBounds().Bottom - 558960);

    // Deleting the lowest template shrinks the sheet to the new lowest bottom: the connector's outline
    // reaches half its width below its rectangle.
    sheet.Delete(16);
    sheet.UpdateSheetHeight();
    EXPECT_EQ(sheet.FSheetHeight, sheet.Object(15)->GetBounds().Bottom + 20160);
    // This gives 499293, which is 333 more than the default palette's 498960: the default height
    // is measured from the rectangle, the updated one from the outline.
    EXPECT_EQ(sheet.FSheetHeight, 478800 + 333 + 20160);
    while (sheet.Count() > 0)
        sheet.Delete(0);
    // With no templates left, the height falls back to a single margin instead of zero or the
    // previous value.
    sheet.UpdateSheetHeight();
    EXPECT_EQ(sheet.FSheetHeight, 20160);
}

// MakeFromList replaces the 16 templates with the layer's objects. In contrast to AddTemplate it
// does not move them to the margin, and only the height is computed anew.
TEST_F(TemplateSheet, MakeFromListKeepsPositionsAndWidth) {
    TTemplateSheet sheet;
    sheet.MakeDefaultPalette();
    sheet.FSheetWidth = 123456;
    TDiagramLayer layer;
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FRect = {1000, 2000, 3000, 40000};
    layer.Add(std::move(rectangle));
    sheet.MakeFromList(layer);
    ASSERT_EQ(sheet.Count(), 1);
    EXPECT_EQ(sheet.Object(0)->FRect, (TRect{1000, 2000, 3000, 40000}));
    EXPECT_EQ(sheet.FSheetWidth, 123456);
    EXPECT_EQ(sheet.FSheetHeight, sheet.Object(0)->GetBounds().Bottom + 20160);
}

} // namespace
} // namespace markplate
