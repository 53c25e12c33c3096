#include "model/diagram.h"
#include "model/group_object.h"
#include "model/page_drawing.h"
#include "model/rectangle_object.h"
#include "objects/inherited_layer_object.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"
#include "picture_test_support.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"

#include "model/small_stack_thread.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using picture_testing::SimpleView;

TRectangleObject* AddRectangle(TDiagramLayer& Layer, TRect R) {
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FRect = R;
    TRectangleObject* raw = rectangle.get();
    Layer.Add(std::move(rectangle));
    return raw;
}

TInheritedLayerObject* AddView(TDiagramLayer& Layer, int32_t Offset, int32_t LayerIndex, TRect R) {
    auto view = TInheritedLayerObject::CreateForLayer(Offset, nullptr, LayerIndex);
    view->FRect = R;
    TInheritedLayerObject* raw = view.get();
    Layer.Add(std::move(view));
    return raw;
}

// A document of two 10000 x 10000 pages with two layers each.
void MakeDocument(TDiagramContainer& Doc) {
    Doc.New();
    Doc.AppendPage();
    for (int32_t p = 0; p < 2; ++p) {
        TDiagramPage* page = Doc.Page(p);
        InitPage(*page, nullptr);
        page->FWidth = page->FHeight = 10000;
        page->AppendLayer();
    }
}

TEST(InheritedLayerObject, NamesAndPageSizedRectangle) {
    struct Case {
        int32_t offset, layer;
        const char* name;
    } cases[] = {{1, 0, "Page p+1 layer 1"}, {-2, 2, "Page p-2 layer 3"}, {0, 1, "Page p layer 2"}};
    for (const Case& c : cases)
        EXPECT_EQ(InheritedLayerName(c.offset, c.layer), c.name);

    TDiagramPage page;
    page.FWidth = 300;
    page.FHeight = 400;
    auto view = TInheritedLayerObject::CreateForLayer(1, &page, 0);
    EXPECT_EQ(view->FName, "Page p+1 layer 1");
    EXPECT_EQ(view->FRect, (TRect{0, 0, 300, 400}));
    view->FRect = TRect{5, 6, 7, 8};
    auto copy = view->Clone();
    auto* typed = dynamic_cast<TInheritedLayerObject*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->FRect, view->FRect);
    EXPECT_EQ(typed->FPageOffset, 1);
    EXPECT_EQ(typed->GetPropertyMask(), 0x13u);

    TMemStream stream;
    view->SaveToStream(stream);
    TMemStream reader(stream.ToBytes());
    TInheritedLayerObject loaded;
    loaded.LoadFromStreamVersion(reader, 26);
    EXPECT_EQ(loaded.FPageOffset, 1);
    EXPECT_EQ(loaded.FLayerIndex, 0);
    EXPECT_EQ(loaded.FRect, view->FRect);
}

TEST(InheritedLayerObject, DrawsTheShownLayerScaledIntoItsRectangle) {
    TDiagramContainer doc;
    MakeDocument(doc);
    TRectangleObject* shown = AddRectangle(*doc.Page(1)->Layer(0), TRect{1000, 1000, 3000, 2000});
    TInheritedLayerObject* view = AddView(*doc.Page(0)->Layer(0), 1, 0, TRect{2000, 2000, 7000, 7000});

    TDrawView pageView = SimpleView(0.01, 3, 4, dmEdit);
    pageView.Container = &doc;
    RecordingCanvas hit;
    pageView.HitCanvas = &hit;
    RecordingCanvas viaView;
    view->Draw(viaView, pageView, 0);
    EXPECT_TRUE(hit.Lines().empty()) << "no hit area of its own";

    RecordingCanvas direct;
    TDrawView scaled = SimpleView(0.005, 3 + 20, 4 + 20, dmInactive);
    shown->Draw(direct, scaled, 0);
    ASSERT_FALSE(direct.Lines().empty());
    EXPECT_EQ(viaView.LinesWithState(), direct.LinesWithState());

    // On the last page there is no next page: nothing is drawn.
    pageView.PageIndex = 1;
    RecordingCanvas lastPage;
    view->Draw(lastPage, pageView, 0);
    view->DrawAntialiased(lastPage, pageView);
    view->DrawShadow(lastPage, pageView);
    EXPECT_TRUE(lastPage.Lines().empty());
    // Nor for a layer that does not exist.
    pageView.PageIndex = 0;
    view->FLayerIndex = 5;
    view->Draw(lastPage, pageView, 0);
    EXPECT_TRUE(lastPage.Lines().empty());
}

TEST(InheritedLayerObject, ALayerThatShowsItselfStopsAfterOneLevel) {
    TDiagramContainer doc;
    MakeDocument(doc);
    TDiagramLayer& first = *doc.Page(0)->Layer(0);
    TDiagramLayer& second = *doc.Page(0)->Layer(1);
    TRectangleObject* a = AddRectangle(first, TRect{0, 0, 1000, 1000});
    AddView(first, 0, 1, TRect{0, 0, 10000, 10000});
    AddRectangle(second, TRect{0, 0, 1000, 1000});
    AddView(second, 0, 0, TRect{0, 0, 10000, 10000});

    TDrawView pageView = SimpleView(0.01, 0, 0, dmInactive);
    pageView.Container = &doc;
    RecordingCanvas one;
    a->Draw(one, pageView, 0);
    RecordingCanvas all;
    first.DrawAll(all, pageView);
    // The first layer's rectangle, the second layer's through the view, and the first layer's again
    // through the second layer's view, which then meets the first view still drawing.
    EXPECT_EQ(all.Lines().size(), 3 * one.Lines().size());
    RecordingCanvas shadows;
    first.DrawAllShadows(shadows, pageView);
    first.DrawAllAntialiased(shadows, pageView);
    for (TBaseObject* view : {first.Object(1), second.Object(1)})
        EXPECT_FALSE(static_cast<TInheritedLayerObject*>(view)->FDrawing);
}

// Counts the rectangles a drawing of the page paints, in units of one rectangle's drawing.
size_t RectanglesDrawn(TDiagramContainer& Doc, int32_t PageIndex) {
    TDrawView pageView = SimpleView(0.01, 0, 0, dmInactive);
    pageView.Container = &Doc;
    pageView.PageIndex = PageIndex;
    RecordingCanvas one;
    TBaseObject::CreateNew<TRectangleObject>()->Draw(one, pageView, 0);
    RecordingCanvas all;
    DrawPage(*Doc.Page(PageIndex), all, pageView);
    return all.Lines().size() / one.Lines().size();
}

TEST(InheritedLayerObject, ViewsOfOneLayerDrawItOncePerPathInsteadOfInEveryOrder) {
    // Eleven views of their own layer beside one rectangle: drawn in every order that is 11! paths.
    TDiagramContainer doc;
    MakeDocument(doc);
    TDiagramLayer& layer = *doc.Page(0)->Layer(0);
    AddRectangle(layer, TRect{0, 0, 1000, 1000});
    for (int i = 0; i < 11; ++i)
        AddView(layer, 0, 0, TRect{0, 0, 10000, 10000});
    // The rectangle itself, and once through each view; inside a view the layer is already on the path.
    EXPECT_EQ(RectanglesDrawn(doc, 0), 12u);
}

TEST(InheritedLayerObject, ViewsOfViewsStopAtTheirDepth) {
    // Page 0 shows page 1's layer, which holds a rectangle and a view of page 2, and so on; views count
    // their page offsets from the page being drawn.
    TDiagramContainer doc;
    doc.New();
    const int pages = TLayerViewPass::kMaxDepth + 4;
    for (int p = 1; p < pages; ++p)
        InitPage(*doc.AppendPage(), doc.Page(0));
    for (int p = 0; p < pages; ++p) {
        AddRectangle(*doc.Page(p)->Layer(0), TRect{0, 0, 1000, 1000});
        AddView(*doc.Page(p)->Layer(0), p + 1, 0, TRect{0, 0, 10000, 10000});
    }
    EXPECT_EQ(RectanglesDrawn(doc, 0), size_t(1 + TLayerViewPass::kMaxDepth));
}

TEST(InheritedLayerObject, ViewsDrawAtMostTheirBudgetOfObjectsInOnePageDrawing) {
    // Many views of one large layer on another page: each draws the whole layer until the budget ends.
    // Members of groups count like any object.
    const int perLayer = 1000;
    const int64_t viewsWithinBudget = TLayerViewPass::kMaxObjects / perLayer;
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped);
        TDiagramContainer doc;
        MakeDocument(doc);
        TDiagramLayer& shown = *doc.Page(1)->Layer(0);
        for (int i = 0; i < (grouped ? perLayer - 1 : perLayer); ++i)
            AddRectangle(shown, TRect{0, 0, 1000, 1000});
        if (grouped) {
            shown.SelectAll();
            auto group = TGroupObject::CreateGroup(shown, false);
            shown.DeleteSelected();
            shown.Add(std::move(group));
        }
        for (int64_t i = 0; i < viewsWithinBudget + 20; ++i)
            AddView(*doc.Page(0)->Layer(0), 1, 0, TRect{0, 0, 10000, 10000});
        const size_t drawn = size_t(viewsWithinBudget) * size_t(grouped ? perLayer - 1 : perLayer);
        EXPECT_EQ(RectanglesDrawn(doc, 0), drawn);
        // Every page drawing has a budget of its own.
        EXPECT_EQ(RectanglesDrawn(doc, 0), drawn);
    }
}

TEST(InheritedLayerObject, ViewsOfDeeplyGroupedLayersDrawOnAHostStack) {
    // Every page holds groups nested as deep as a file may hold them, around a view of the next page.
    TDiagramContainer doc;
    doc.New();
    const int pages = TLayerViewPass::kMaxDepth + 2;
    for (int p = 1; p < pages; ++p)
        InitPage(*doc.AppendPage(), doc.Page(0));
    for (int p = 0; p < pages; ++p) {
        TDiagramLayer& layer = *doc.Page(p)->Layer(0);
        AddRectangle(layer, TRect{0, 0, 100000, 100000});
        AddView(layer, p + 1, 0, TRect{0, 0, 400000, 400000});
        for (int level = 0; level < TReadLimits().Nesting; ++level) {
            layer.SelectAll();
            auto group = TGroupObject::CreateGroup(layer, false);
            layer.DeleteSelected();
            layer.Add(std::move(group));
        }
    }
    // The page's own rectangle and one through each view down to their depth.
    ASSERT_EQ(RectanglesDrawn(doc, 0), size_t(1 + TLayerViewPass::kMaxDepth));
    testing::RunOnSmallStack([&doc] {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QtCanvas canvas(image);
        TDrawView pageView = SimpleView(0.001, 0, 0, dmOutput);
        pageView.Container = &doc;
        DrawPageShadows(*doc.Page(0), canvas, pageView);
        DrawPage(*doc.Page(0), canvas, pageView);
        DrawPageAntialiased(*doc.Page(0), canvas, pageView);
    });
}

} // namespace
} // namespace markplate
