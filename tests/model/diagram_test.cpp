/*
 * Checks the document container, its pages and its layers: resetting them, drawing a page through
 * a recording canvas, and saving and loading their records. The drawing tests compare recorded
 * call strings and pen and brush states, so a change in call order or rounding shows up as a
 * failure. The record tests write into a memory stream, then read it into a container that already
 * holds content of its own, which shows what loading replaces. Tests that read boxes back hold a
 * ScopedTestFactory for their duration.
 */
#include "model/diagram.h"

#include "model/page_drawing.h"
#include "persistence/mem_stream.h"
#include "platform/recording_canvas.h"
#include "test_objects.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::ScopedTestFactory;
using testing::TTestBoxObject;
using testing::UnitView;

// New drops the appended pages and the stencil box and turns object shadows off again, while the
// font name and size carry over into the new document.
TEST(DiagramContainer, NewMakesOneDefaultPageAndKeepsTheFont) {
    TDiagramContainer doc;
    doc.FFontName = "Courier New";
    doc.FFontSize = 12;
    doc.FObjectShadows = true;
    doc.AppendPage()->AppendLayer();
    doc.AppendPage();
    doc.FStencil->Add(new TTestBoxObject);
    doc.New();
    ASSERT_EQ(doc.Count(), 1);
    TDiagramPage* page = doc.Page(0);
    EXPECT_EQ(page->FWidth, 529200);
    EXPECT_EQ(page->FHeight, 748440);
    ASSERT_EQ(page->Count(), 1);
    EXPECT_EQ(page->Layer(0)->FLayerValue, -1);
    EXPECT_EQ(page->Layer(0)->Count(), 0);
    EXPECT_EQ(doc.FStencil->Count(), 0);
    EXPECT_TRUE(doc.FAutoLineBreak);
    EXPECT_FALSE(doc.FObjectShadows);
    EXPECT_EQ(doc.FFontName, "Courier New");
    EXPECT_EQ(doc.FFontSize, 12);
}

TEST(DiagramPage, InitPageTakesTheTemplateSizeAndKeepsTheTitle) {
    TDiagramPage page;
    page.FTitle = "Cover";
    for (int i = 0; i < 3; ++i)
        page.AppendLayer()->FLayerValue = 5;
    TDiagramPage templ;
    templ.FWidth = 1000;
    templ.FHeight = 2000;
    // InitPage cuts the three layers down to one with the value -1, so no layer keeps its 5. The
    // size comes from the template, the title stays the page's own.
    InitPage(page, &templ);
    EXPECT_EQ(page.Count(), 1);
    EXPECT_EQ(page.Layer(0)->FLayerValue, -1);
    EXPECT_EQ(page.FWidth, 1000);
    EXPECT_EQ(page.FHeight, 2000);
    EXPECT_EQ(page.FTitle, "Cover");
    // Without a template the size goes back to the defaults instead of staying at 1000 by 2000.
    InitPage(page, nullptr);
    EXPECT_EQ(page.FWidth, kDefaultPageWidth);
    EXPECT_EQ(page.FHeight, kDefaultPageHeight);
}

TEST(DiagramPage, TitleIsAutomaticWhenEmpty) {
    TDiagramPage page;
    // The index counts from 0 and the shown number from 1, so index 2 gives "Page 3". Once a title
    // is set, the index no longer matters.
    EXPECT_EQ(GetPageTitle(page, 2), "Page 3");
    EXPECT_EQ(GetPageTitle(page, 0), "Page 1");
    page.FTitle = "Overview";
    std::string title;
    GetPageTitle(page, 2, title);
    EXPECT_EQ(title, "Overview");
}

TDrawView HundredthView(TDrawMode Mode) {
    TDrawView view = UnitView(Mode);
    // One pixel stands for 100 units: the default width 529200 becomes 5292, and the height 748440
    // becomes 7484.4, rounded to 7484.
    view.ScaleX = view.ScaleY = 0.01;
    return view;
}

TEST(PageDrawing, BackgroundSheetOutlineAndShadowStrips) {
    TDiagramPage page;
    InitPage(page, nullptr);
    for (TDrawMode mode : {dmEdit, dmEditLinks, dmInactive, dmOutput}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RecordingCanvas canvas;
        DrawPageBackground(page, canvas, HundredthView(mode));
        // The sheet's right and bottom edges are exclusive, one past 5292 and 7484. The two shadow
        // strips start 19 pixels in and reach 19 pixels past the sheet: 5293 + 19 = 5312 and 7485
        // + 19 = 7504.
        ASSERT_EQ(canvas.Lines(),
                  (std::vector<std::string>{"Rectangle(0,0,5293,7485)", "FillRect(5293,19,5312,7485)",
                                            "FillRect(19,7485,5312,7504)"}));
        const RecordedCall& sheet = canvas.Calls()[0];
        EXPECT_EQ(sheet.BrushState.Style, BrushStyle::Solid);
        // This relies on the order of the mode constants: modes that sort after dmEditLinks expect
        // a white sheet, the others the tinted one.
        EXPECT_EQ(sheet.BrushState.Color, mode > dmEditLinks ? clWhite : RGB(249, 247, 240));
        EXPECT_EQ(sheet.PenState, (Pen{PenStyle::Solid, clBlack, 0}));
        EXPECT_EQ(canvas.Calls()[1].BrushState.Color, RGB(80, 80, 80));
        EXPECT_EQ(canvas.Calls()[2].BrushState.Color, RGB(80, 80, 80));
    }
}

TEST(PageDrawing, MarginLinesCrossTheWholePage) {
    TDiagramPage page;
    InitPage(page, nullptr);
    TDrawView view = HundredthView(dmEdit);
    view.OffsetX = 10;
    view.OffsetY = 20;
    RecordingCanvas canvas;
    // The margins scale to 25, 5000 and 7000 pixels before the offset: 25 + 10 = 35 and 5000 + 10
    // = 5010 across, 25 + 20 = 45 and 7000 + 20 = 7020 down. The lines start one pixel inside the
    // page's corner at (10,20).
    DrawMarginLines(page, canvas, view, TRect{2520, 2520, 500000, 700000});
    EXPECT_EQ(canvas.Lines(),
              (std::vector<std::string>{"MoveTo(35,21)", "LineTo(35,7504)", "MoveTo(5010,21)",
                                        "LineTo(5010,7504)", "MoveTo(11,45)", "LineTo(5302,45)",
                                        "MoveTo(11,7020)", "LineTo(5302,7020)"}));
    EXPECT_EQ(canvas.Calls()[1].PenState.Color, RGB(208, 208, 208));
}

// A document with a stencil box and one box on each of two layers, told apart by their x position.
struct LayeredDocument {
    TDiagramContainer doc;
    // Points into doc and is taken after New, which rebuilds the page list.
    TDiagramPage* page;
    LayeredDocument() {
        doc.New();
        page = doc.Page(0);
        page->AppendLayer();
        doc.FStencil->Add(new TTestBoxObject(TRect{0, 0, 100, 100}));
        page->Layer(0)->Add(new TTestBoxObject(TRect{1000, 0, 1100, 100}));
        page->Layer(1)->Add(new TTestBoxObject(TRect{2000, 0, 2100, 100}));
    }
};

TEST(PageDrawing, StencilFirstThenLayersBottomUp) {
    LayeredDocument d;
    TDrawView view = HundredthView(dmOutput);
    view.Container = &d.doc;
    RecordingCanvas canvas;
    DrawPage(*d.page, canvas, view);
    EXPECT_EQ(canvas.Lines(),
              (std::vector<std::string>{"FillRect(0,0,1,1)", "FillRect(10,0,11,1)", "FillRect(20,0,21,1)"}));

    canvas.Clear();
    view.Container = nullptr; // no document: no stencil
    DrawPage(*d.page, canvas, view);
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FillRect(10,0,11,1)", "FillRect(20,0,21,1)"}));

    canvas.Clear();
    view.Container = &d.doc;
    DrawPageAntialiased(*d.page, canvas, view);
    // Three calls with the upper layer's box last match the order of the plain drawing.
    ASSERT_EQ(canvas.Calls().size(), 3u);
    EXPECT_EQ(canvas.Calls()[0].BrushState.Color, clBlue);
    EXPECT_EQ(canvas.Lines()[2], "FillRect(20,0,21,1)");
}

TEST(PageDrawing, ShadowPassShiftsTheViewByTheShadowDistance) {
    LayeredDocument d;
    TDrawView view = HundredthView(dmShadow);
    view.OffsetX = 10;
    view.OffsetY = 20;
    RecordingCanvas canvas;
    // The view has no container yet, so not even the page's own layers cast a shadow. DrawPage
    // differs here: without a container it leaves out just the stencil.
    DrawPageShadows(*d.page, canvas, view);
    EXPECT_TRUE(canvas.Lines().empty()) << "needs a document";

    // The offsets 10 and 20 grow to 29 and 39, so the boxes at pixel 0, 10 and 20 start at x 29,
    // 39 and 49.
    view.Container = &d.doc;
    DrawPageShadows(*d.page, canvas, view);
    // round(18.9) = 19 pixels to the right and down.
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"FillRect(29,39,30,40)", "FillRect(39,39,40,40)",
                                                        "FillRect(49,39,50,40)"}));
    EXPECT_EQ(canvas.Calls()[0].BrushState.Color, clGray);
}

TEST(DiagramRecords, LayerPageAndContainerRoundTrip) {
    ScopedTestFactory factory;
    TDiagramContainer doc;
    doc.New();
    doc.FFontName = "Times New Roman";
    doc.FFontSize = 14;
    doc.FFontStyle = fsBold | fsUnderline;
    doc.FFontCharset = 2;
    // Shadows on and line break off are the opposite of what New sets, so a flag missing from the
    // record would be noticed.
    doc.FObjectShadows = true;
    doc.FAutoLineBreak = false;
    doc.Page(0)->FTitle = "One";
    doc.Page(0)->Layer(0)->FLayerValue = 12345;
    doc.Page(0)->Layer(0)->Add(new TTestBoxObject(TRect{1, 2, 3, 4}));
    doc.Page(0)->AppendLayer()->Add(new TTestBoxObject(TRect{5, 6, 7, 8}));
    TDiagramPage* second = doc.AppendPage();
    second->FWidth = 111;
    second->FHeight = 222;
    doc.FStencil->Add(new TTestBoxObject(TRect{9, 9, 90, 90}));
    doc.FStencil->FLayerValue = -7;

    TMemStream stream;
    doc.SaveRecord(stream);
    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    stream.Seek(0);
    TDiagramContainer copy;
    // New gives the copy a page of its own. The later count of 2 rather than 3 shows that loading
    // replaces it.
    copy.New();
    copy.LoadRecordVersion(stream, kDiagramFileVersion);
    EXPECT_EQ(stream.Available(), 0);
    EXPECT_EQ(copy.FFontName, "Times New Roman");
    EXPECT_EQ(copy.FFontSize, 14);
    EXPECT_EQ(copy.FFontStyle, fsBold | fsUnderline);
    EXPECT_EQ(copy.FFontCharset, 2);
    EXPECT_TRUE(copy.FObjectShadows);
    EXPECT_FALSE(copy.FAutoLineBreak);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Page(0)->FTitle, "One");
    EXPECT_EQ(copy.Page(0)->FWidth, 529200);
    ASSERT_EQ(copy.Page(0)->Count(), 2);
    EXPECT_EQ(copy.Page(0)->Layer(0)->FLayerValue, 12345);
    EXPECT_EQ(copy.Page(0)->Layer(0)->Object(0)->FRect, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(copy.Page(0)->Layer(1)->Object(0)->FRect, (TRect{5, 6, 7, 8}));
    EXPECT_EQ(copy.Page(1)->FWidth, 111);
    EXPECT_EQ(copy.Page(1)->FHeight, 222);
    EXPECT_EQ(copy.Page(1)->Count(), 0);
    EXPECT_EQ(copy.FStencil->FLayerValue, -7);
    ASSERT_EQ(copy.FStencil->Count(), 1);
    EXPECT_EQ(copy.FStencil->Object(0)->FRect, (TRect{9, 9, 90, 90}));
}

// A container record of an older version, written field by field: one page without layers.
std::string OldContainerRecord(int Version) {
    TMemStream stream;
    WriteShortString("Arial", stream);
    stream.WriteInt32(10);
    stream.WriteInt32(0);
    // The optional bytes stand ahead of the page count in this fixed order, although the first of
    // them is the newest.
    if (Version >= 23)
        stream.WriteUInt8(0);
    if (Version >= 19)
        stream.WriteUInt8(1);
    if (Version >= 21)
        stream.WriteUInt8(1);
    stream.WriteUInt16(1);
    stream.WriteInt32(100);
    stream.WriteInt32(200);
    WriteShortString("", stream);
    stream.WriteUInt16(0);
    // From version 5 on the stencil layer follows the pages, here as the value -1 and an object
    // count of 0.
    if (Version >= 5) {
        stream.WriteInt32(-1);
        stream.WriteUInt16(0);
    }
    return stream.ToBytes();
}

TEST(DiagramRecords, OlderVersionsReadWithTheirDefaults) {
    // The versions sit at or just below a point where the layout grows. The record holds charset 0
    // and both flags as 1; where a version lacks the byte, the loader's default is expected
    // instead: charset 1 and the flag off.
    struct Case {
        int version;
        uint8_t charset;
        bool shadows, autoBreak;
    } cases[] = {{4, 1, false, false},
                 {18, 1, false, false},
                 {19, 1, true, false},
                 {21, 1, true, true},
                 {23, 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TMemStream stream(OldContainerRecord(c.version));
        TDiagramContainer doc;
        doc.New();
        // The stencil box and the flag are set so that leftovers would show. A version 4 record
        // has no stencil part, yet loading it must still empty the stencil.
        doc.FStencil->Add(new TTestBoxObject);
        doc.FAutoLineBreak = true;
        doc.LoadRecordVersion(stream, c.version);
        EXPECT_EQ(stream.Available(), 0);
        EXPECT_EQ(doc.FFontCharset, c.charset);
        EXPECT_EQ(doc.FObjectShadows, c.shadows);
        EXPECT_EQ(doc.FAutoLineBreak, c.autoBreak);
        ASSERT_EQ(doc.Count(), 1);
        EXPECT_EQ(doc.Page(0)->FWidth, 100);
        EXPECT_EQ(doc.FStencil->Count(), 0);
    }
}

TEST(DiagramRecords, AFailedReadKeepsWhatWasReadAndNothingOlder) {
    ScopedTestFactory factory;
    TDiagramContainer doc;
    doc.New();
    doc.Page(0)->Layer(0)->Add(new TTestBoxObject(TRect{1, 1, 2, 2}));
    doc.AppendPage()->AppendLayer()->Add(new TTestBoxObject(TRect{3, 3, 4, 4}));
    TMemStream stream;
    doc.SaveRecord(stream);
    std::string bytes = stream.ToBytes();
    TMemStream cut(bytes.substr(0, bytes.size() - 20)); // ends inside the second page's box

    TDiagramContainer target;
    target.New();
    target.Page(0)->Layer(0)->Add(new TTestBoxObject(TRect{7, 7, 7, 7}));
    // The exception reaches the caller after partial work: the first page is complete, the second
    // has its layer but not the half-read box, and the target's former box is gone.
    EXPECT_THROW(target.LoadRecordVersion(cut, kDiagramFileVersion), Exception);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Page(0)->Layer(0)->Count(), 1);
    EXPECT_EQ(target.Page(0)->Layer(0)->Object(0)->FRect, (TRect{1, 1, 2, 2}));
    EXPECT_EQ(target.Page(1)->Layer(0)->Count(), 0);
}

TEST(DiagramRecords, CopyingALayerKeepsItsClassAndValue) {
    ScopedTestFactory factory;
    TDiagramLayer source;
    source.FLayerValue = 3;
    source.Add(new TTestBoxObject(TRect{1, 2, 3, 4}));
    source.Object(0)->FSelected = true;
    TMemStream selection;
    source.SaveSelection(selection);
    std::string bytes = selection.ToBytes();
    // The value 3 is stored lowest byte first. The explicit length keeps the zero bytes, at which
    // a plain C string would end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4)); // the layer value heads the form

    TDiagramLayer target;
    // The source's single box is selected, so it is copied with either flag value and the count
    // reaches 2. The source's layer value 3 does not come along.
    target.CopyObjectsFrom(source, false);
    target.CopyObjectsFrom(source, true);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(target.FLayerValue, -1);
    EXPECT_TRUE(dynamic_cast<TDiagramLayer*>(source.CreateEmpty().get()) != nullptr);
}

} // namespace
} // namespace markplate
