// The kept drawing beneath the active layer must never change what the canvas shows: two editors get the
// same drawing and the same steps, one keeping the drawing between frames and one drawing every frame in
// full, and after every step their canvases and hit maps agree pixel for pixel.
#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/group_object.h"
#include "model/text_object.h"
#include "model/units.h"
#include "objects/base_connector_object.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/inherited_layer_object.h"
#include "objects/straight_line_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;

// A host picture with a different colour on every pixel, so that a shifted or stale pixel shows.
std::unique_ptr<TBitmapObject> HostPicture() {
    QImage image(kPageWidth / 2, kPageHeight / 2, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
    auto picture = TBitmapObject::CreateFromImage(TLinearBitmap(image));
    picture->FRect = TRect{0, 0, Pixels(kPageWidth), Pixels(kPageHeight)};
    return picture;
}

TTextObject* AddText(TBaseObjectList& Layer, int Left, int Top, const std::string& Text) {
    auto text = TBaseObject::CreateNew<TTextObject>();
    text->FRect = TRect{Pixels(Left), Pixels(Top), Pixels(Left + 160), Pixels(Top + 40)};
    text->FText = Text;
    TTextObject* result = text.get();
    Layer.Add(std::move(text));
    return result;
}

// Shapes with gradients, markup text, a glued connector, a curve and an ellipse on one layer; returns the
// box to drag.
TBaseObject* FillLayer(TBaseObjectList& Layer, int Shift, TColor Fill) {
    TRectangleObject* left = AddBox(Layer, 40 + Shift, 40, 140 + Shift, 110, Fill);
    left->FGradientColor = clYellow;
    left->FLineColor = clBlack;
    TRectangleObject* right = AddBox(Layer, 260 + Shift, 60, 340 + Shift, 150, clAqua);
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{left->LinkPointPosition(0).X, left->LinkPointPosition(0).Y,
                        right->LinkPointPosition(0).X, right->LinkPointPosition(0).Y};
    line->SetLink(1, left, 0);
    line->SetLink(2, right, 0);
    Layer.Add(std::move(line));
    AddText(Layer, 60 + Shift, 170, "\\BBold\\b and \\C0000ffblue\\C000000 \\Iitalic\\i");
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = TRect{Pixels(380 + Shift), Pixels(200), Pixels(470 + Shift), Pixels(280)};
    ellipse->FFillColor = clFuchsia;
    Layer.Add(std::move(ellipse));
    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    for (TPoint p : {TPoint{20, 300}, TPoint{120, 250}, TPoint{220, 350}, TPoint{320, 300}})
        curve->FPoints.push_back(TPoint{Pixels(p.X + Shift), Pixels(p.Y)});
    curve->UpdateBounds();
    Layer.Add(std::move(curve));
    return left;
}

// How the drawing beneath the active layer is made up.
enum class Beneath { Plain, Shadows, ShadowsWithoutHostPicture, TranslucentPicture };

// The same drawing in two editors, one of them drawing every frame in full.
struct TwinEditors {
    std::unique_ptr<TEditorCore> Kept = MakeCore(kPageWidth, kPageHeight, kCanvasWidth, kCanvasHeight);
    std::unique_ptr<TEditorCore> Full = MakeCore(kPageWidth, kPageHeight, kCanvasWidth, kCanvasHeight);

    explicit TwinEditors(Beneath Kind) {
        Full->Renderer().LayerCache().SetEnabled(false);
        Full->Renderer().ShownFrame().SetEnabled(false);
        Full->Renderer().DragPrefix().SetEnabled(false);
        Full->Renderer().DragDamage().SetEnabled(false);
        Each([&](TEditorCore& core) {
            core.Container().FObjectShadows =
                Kind == Beneath::Shadows || Kind == Beneath::ShadowsWithoutHostPicture;
            core.SetSetting(&TDesignerSetup::ShowGrid, true);
            core.SetSetting(&TDesignerSetup::GridX, Pixels(20));
            core.SetSetting(&TDesignerSetup::GridY, Pixels(20));
            TDiagramPage& page = *core.ActivePage();
            while (page.Count() < 3)
                page.AppendLayer();
            if (Kind != Beneath::ShadowsWithoutHostPicture)
                core.Container().FStencil->Add(HostPicture());
            FillLayer(*page.Layer(0), 0, clRed);
            if (Kind == Beneath::TranslucentPicture) {
                auto picture = HostPicture();
                picture->FAlpha = 140;
                picture->FRect = TRect{Pixels(100), Pixels(50), Pixels(500), Pixels(400)};
                page.Layer(0)->Add(std::move(picture));
            }
            FillLayer(*page.Layer(1), 30, clLime);
            FillLayer(*page.Layer(2), 60, clBlue);
            core.SetActiveLayer(1);
            core.SetScrollPositions(0, 0);
        });
    }

    void Each(const std::function<void(TEditorCore&)>& Step) {
        Step(*Kept);
        Step(*Full);
    }

    // Both canvases painted and compared; the first differing pixel is named.
    void ExpectSamePixels(const std::string& Label) {
        Kept->PaintCanvas();
        Full->PaintCanvas();
        for (auto [kept, full, what] : {std::tuple{&Kept->BackBuffer(), &Full->BackBuffer(), "canvas"},
                                        std::tuple{&Kept->HitMap(), &Full->HitMap(), "hit map"}}) {
            ASSERT_EQ(kept->size(), full->size()) << Label;
            for (int y = 0; y < kept->height(); ++y)
                for (int x = 0; x < kept->width(); ++x)
                    ASSERT_EQ(kept->pixel(x, y), full->pixel(x, y))
                        << Label << ": " << what << " differs at " << x << ", " << y;
        }
    }
};

// The canvas point of a page point given in screen pixels at 100 %.
TPoint CanvasPointOf(const TEditorCore& Core, int X, int Y) {
    return UnitsToDevice(Core.CanvasView(), TPoint{Pixels(X), Pixels(Y)});
}

struct Step {
    const char* Label;
    std::function<void(TEditorCore&)> Run;
};

// Each step leaves the drawing in a state the next one builds on.
std::vector<Step> EditingSession() {
    return {
        {"first frame", [](TEditorCore&) {}},
        {"zoom 150 %", [](TEditorCore& c) { c.ApplyZoomText("150"); }},
        {"scroll right", [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 37, c.ScrollY()); }},
        {"scroll up and left",
         [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() - 11, c.ScrollY() + 23); }},
        {"scroll further than the canvas",
         [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 500, 0); }},
        {"scroll home", [](TEditorCore& c) { c.SetScrollPositions(0, 0); }},
        {"press on a box", [](TEditorCore& c) { c.MouseDown(mbLeft, ssLeft, CanvasPointOf(c, 100, 80)); }},
        {"drag step", [](TEditorCore& c) { c.MouseMove(ssLeft, CanvasPointOf(c, 113, 91)); }},
        {"second drag step", [](TEditorCore& c) { c.MouseMove(ssLeft, CanvasPointOf(c, 150, 120)); }},
        {"scroll while dragging",
         [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 7, c.ScrollY() + 5); }},
        {"drag step after the scroll",
         [](TEditorCore& c) { c.MouseMove(ssLeft, CanvasPointOf(c, 140, 115)); }},
        {"release", [](TEditorCore& c) { c.MouseUp(mbLeft, 0, CanvasPointOf(c, 150, 120)); }},
        {"nudge", [](TEditorCore& c) { c.NudgeSelection(1, 1, true); }},
        {"property change", [](TEditorCore& c) { c.WriteAttribute(propFillColor, clNavy); }},
        {"text edit",
         [](TEditorCore& c) {
             TBaseObject* text = c.ActiveLayer()->Object(3);
             c.ApplyEditedText(text, "\\BNew\\b text");
         }},
        {"paste of objects",
         [](TEditorCore& c) {
             // What a paste leaves: copies added to the active layer and one recorded step.
             TDiagramLayer& layer = *c.ActiveLayer();
             layer.DeselectAll();
             for (int32_t i : {0, 4}) {
                 std::unique_ptr<TBaseObject> copy = layer.Object(i)->Clone();
                 copy->FRect.Left += Pixels(25);
                 copy->FRect.Right += Pixels(25);
                 copy->FSelected = true;
                 layer.Add(std::move(copy));
             }
             c.RecordChange("Paste", true);
         }},
        {"undo", [](TEditorCore& c) { c.UndoRedo(-1); }},
        {"undo again", [](TEditorCore& c) { c.UndoRedo(-1); }},
        {"redo", [](TEditorCore& c) { c.UndoRedo(+1); }},
        {"switch to the lowest layer", [](TEditorCore& c) { c.SetActiveLayer(0); }},
        {"scroll on the lowest layer", [](TEditorCore& c) { c.SetScrollPositions(40, 30); }},
        {"switch to the top layer", [](TEditorCore& c) { c.SetActiveLayer(2); }},
        {"drag on the top layer",
         [](TEditorCore& c) {
             c.MouseDown(mbLeft, ssLeft, CanvasPointOf(c, 160, 80));
             c.MouseMove(ssLeft, CanvasPointOf(c, 170, 100));
         }},
        {"release on the top layer",
         [](TEditorCore& c) { c.MouseUp(mbLeft, 0, CanvasPointOf(c, 170, 100)); }},
        {"switch to the stencil", [](TEditorCore& c) { c.SetActiveLayer(-1); }},
        {"scroll on the stencil", [](TEditorCore& c) { c.SetScrollPositions(10, 70); }},
        {"shadows switched", [](TEditorCore& c) { c.Commands().Get(cmd::ObjectsCastShadows).Execute(); }},
        {"back to the middle layer", [](TEditorCore& c) { c.SetActiveLayer(1); }},
        {"zoom 50 %, the host picture at its own size", [](TEditorCore& c) { c.ApplyZoomText("50"); }},
        {"scroll at 50 %", [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 13, c.ScrollY() + 17); }},
        {"zoom 30 %, the host picture shrunk", [](TEditorCore& c) { c.ApplyZoomText("30"); }},
        {"scroll at 30 %", [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() - 5, c.ScrollY() + 3); }},
        {"zoom 800 %", [](TEditorCore& c) { c.ApplyZoomText("800"); }},
        {"scroll at 800 %", [](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 301, c.ScrollY() + 7); }},
        {"grid off",
         [](TEditorCore& c) {
             c.SetSetting(&TDesignerSetup::ShowGrid, false);
             c.InvalidateCanvas();
         }},
    };
}

TEST(CanvasCache, KeptAndFullFramesAgreeThroughAnEditingSession) {
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows, Beneath::ShadowsWithoutHostPicture,
                         Beneath::TranslucentPicture}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TwinEditors twins(kind);
        for (const Step& step : EditingSession()) {
            twins.Each(step.Run);
            twins.ExpectSamePixels(step.Label);
            if (HasFatalFailure())
                return;
        }
        // The editor that keeps its drawing did keep it.
        EXPECT_GT(twins.Kept->Renderer().LayerCache().HeldBytes(), 0u);
        EXPECT_EQ(twins.Full->Renderer().LayerCache().HeldBytes(), 0u);
    }
}

// The box on top of the middle layer that a connector far below it is glued to, and a group below it
// whose connector is glued to it too.
TBaseObject* AddGluedTarget(TEditorCore& Core) {
    TDiagramLayer& layer = *Core.ActiveLayer();
    TRectangleObject* target = AddBox(layer, 420, 60, 500, 130, clOlive);
    static_cast<TBaseConnectorObject*>(layer.Object(2))->SetLink(2, target, 0);
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{Pixels(200), Pixels(400), Pixels(300), Pixels(420)};
    line->FSelected = true;
    TBaseObject* grouped = layer.Object(3); // the text
    grouped->FSelected = true;
    layer.Add(std::move(line));
    Core.GroupSelection();
    // The group holds copies: glue the copy of the line.
    auto* group = static_cast<TGroupObject*>(Core.ActiveObject());
    for (int32_t i = 0; i < group->FMembers.Count(); ++i)
        if (group->FMembers.Object(i)->IsConnector())
            static_cast<TBaseConnectorObject*>(group->FMembers.Object(i))->SetLink(2, target, 1);
    // The target goes back on top, above the group.
    layer.DeselectAll();
    Core.SetActiveObject(nullptr);
    layer.BringToFront(target);
    Core.InvalidateCanvas();
    return target;
}

// Dragging objects from the bottom to the top of the active layer: every step draws what a full frame
// draws, whether or not the objects beneath the dragged ones are kept.
TEST(CanvasCache, DragStepsAgreeWhereverTheDraggedObjectsLie) {
    struct Drag {
        const char* Label;
        // Where the drag starts, in page pixels at 100 %.
        TPoint From;
        TShiftState Press;
        bool Glued;
    };
    const Drag drags[] = {
        {"the bottom box", {160, 60}, 0, false},
        {"a box with a connector glued to it", {300, 100}, 0, false},
        {"the ellipse", {440, 240}, 0, false},
        {"the top box, glued from below and from a group", {450, 95}, 0, true},
        {"a copy made with Ctrl", {440, 240}, ssCtrl, false},
    };
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows, Beneath::ShadowsWithoutHostPicture,
                         Beneath::TranslucentPicture}) {
        for (const Drag& drag : drags) {
            SCOPED_TRACE(std::string(drag.Label) + ", kind " + std::to_string(static_cast<int>(kind)));
            TwinEditors twins(kind);
            twins.Each([&](TEditorCore& c) {
                if (drag.Glued)
                    AddGluedTarget(c);
                c.SetScrollPositions(150, 20);
            });
            twins.ExpectSamePixels("before");
            auto at = [&](TEditorCore& c, int DX, int DY) {
                return CanvasPointOf(c, drag.From.X + DX, drag.From.Y + DY);
            };
            twins.Each([&](TEditorCore& c) { c.MouseDown(mbLeft, ssLeft | drag.Press, at(c, 0, 0)); });
            twins.ExpectSamePixels("press");
            ASSERT_TRUE(twins.Kept->ActiveObject() != nullptr);
            for (TPoint step : {TPoint{15, 10}, TPoint{-20, -15}, TPoint{15, 10}}) {
                twins.Each([&](TEditorCore& c) { c.MouseMove(ssLeft | drag.Press, at(c, step.X, step.Y)); });
                twins.ExpectSamePixels("drag step");
            }
            twins.Each([](TEditorCore& c) { c.SetScrollPositions(c.ScrollX() + 20, c.ScrollY() + 10); });
            twins.ExpectSamePixels("scroll during the drag");
            twins.Each([&](TEditorCore& c) { c.MouseMove(ssLeft | drag.Press, at(c, 30, 20)); });
            twins.ExpectSamePixels("drag step after the scroll");
            twins.Each([&](TEditorCore& c) { c.MouseUp(mbLeft, drag.Press, at(c, 30, 20)); });
            twins.ExpectSamePixels("release");
            EXPECT_EQ(twins.Full->Renderer().DragPrefix().HeldBytes(), 0u);
            if (HasFatalFailure())
                return;
        }
    }
}

// The end of a connector low in the z-order dragged onto a link point of an object above it and on.
TEST(CanvasCache, ALineEndGluedWhileDraggedAgrees) {
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TwinEditors twins(kind);
        auto endOf = [](TEditorCore& c) {
            auto* line = static_cast<TBaseConnectorObject*>(c.ActiveLayer()->Object(2));
            return UnitsToDevice(c.CanvasView(), line->GetEndPoint(2));
        };
        auto linkOf = [](TEditorCore& c) {
            return UnitsToDevice(c.CanvasView(), c.ActiveLayer()->Object(4)->LinkPointPosition(0));
        };
        twins.Each([&](TEditorCore& c) {
            c.SetScrollPositions(150, 20);
            c.SetActiveObject(c.ActiveLayer()->Object(2));
            c.InvalidateCanvas();
        });
        twins.ExpectSamePixels("line selected");
        twins.Each([&](TEditorCore& c) { c.MouseDown(mbLeft, ssLeft, endOf(c)); });
        twins.ExpectSamePixels("press on the end");
        ASSERT_EQ(twins.Kept->EditTool().DragHandle(), 2);
        twins.Each([&](TEditorCore& c) {
            const TPoint end = endOf(c);
            c.MouseMove(ssLeft, TPoint{end.X + 12, end.Y + 20});
        });
        twins.ExpectSamePixels("end dragged");
        twins.Each([&](TEditorCore& c) {
            const TPoint link = linkOf(c);
            c.MouseMove(ssLeft, TPoint{link.X + 2, link.Y + 1});
        });
        twins.ExpectSamePixels("end snapped");
        twins.Each([&](TEditorCore& c) {
            const TPoint link = linkOf(c);
            c.MouseUp(mbLeft, 0, TPoint{link.X + 2, link.Y + 1});
        });
        twins.ExpectSamePixels("released");
        auto* line = static_cast<TBaseConnectorObject*>(twins.Kept->ActiveLayer()->Object(2));
        EXPECT_TRUE(line->IsLinked(2));
    }
}

// A dense z-order over the middle layer's objects: the dragged box at the bottom of it, a connector glued
// to it from below and one from above, and above it overlapping shapes with gradients, markup text (one
// turned), curves, a dashed line, a group and a labelled box; with a labelled flowchart symbol (which cannot
// tell its extent) on top when Labelled. Returns the box.
TBaseObject* AddDenseObjects(TEditorCore& Core, bool Labelled) {
    TDiagramLayer& layer = *Core.ActiveLayer();
    auto glue = [&](TBaseObject* From, TBaseObject* To) {
        auto line = TBaseObject::CreateNew<TStraightLineObject>();
        const TPoint a = From->LinkPointPosition(0);
        const TPoint b = To->LinkPointPosition(0);
        line->FRect = TRect{a.X, a.Y, b.X, b.Y};
        line->FLineEnd = 2 * 256 + 51;
        line->SetLink(1, From, 0);
        line->SetLink(2, To, 0);
        layer.Add(std::move(line));
    };
    TRectangleObject* anchor = AddBox(layer, 470, 250, 520, 290, clTeal);
    TRectangleObject* dragged = AddBox(layer, 240, 80, 330, 150, clMaroon);
    dragged->FGradientColor = clSilver;
    dragged->FLineColor = clBlack;
    dragged->FLineWidth = Pixels(3);
    glue(anchor, dragged);
    for (int i = 0; i < 4; ++i) {
        TRectangleObject* box =
            AddBox(layer, 200 + 40 * i, 60 + 25 * i, 260 + 40 * i, 100 + 25 * i, clYellow);
        box->FGradientColor = RGB(30 * i, 90, 200) | (i % 2 == 0 ? 0x80000000u : 0u);
        box->FLineColor = clNavy;
        box->FLineWidth = Pixels(i + 1);
    }
    AddText(layer, 250, 110, "\\BOver\\b the \\C0000ffbox\\C000000 \\Iand on\\i");
    AddText(layer, 180, 140, "\\H3Turned\\h")->FAngle = 0.6f;
    glue(dragged, anchor);
    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    for (TPoint p : {TPoint{200, 170}, TPoint{260, 60}, TPoint{320, 180}, TPoint{380, 70}})
        curve->FPoints.push_back(TPoint{Pixels(p.X), Pixels(p.Y)});
    curve->FLineWidth = Pixels(4);
    curve->UpdateBounds();
    layer.Add(std::move(curve));
    auto dashed = TBaseObject::CreateNew<TStraightLineObject>();
    dashed->FRect = TRect{Pixels(190), Pixels(70), Pixels(390), Pixels(190)};
    dashed->FLineStyle = 0x41;
    dashed->FLineWidth = Pixels(2);
    layer.Add(std::move(dashed));
    auto group = TBaseObject::CreateNew<TGroupObject>();
    auto member = TBaseObject::CreateNew<TEllipseObject>();
    member->FRect = TRect{Pixels(290), Pixels(120), Pixels(350), Pixels(170)};
    member->FFillColor = clFuchsia;
    group->FMembers.Add(std::move(member));
    auto caption = TBaseObject::CreateNew<TTextObject>();
    caption->FRect = TRect{Pixels(290), Pixels(170), Pixels(350), Pixels(185)};
    caption->FText = "\\Igrouped caption\\i";
    group->FMembers.Add(std::move(caption));
    group->FRect = TRect{Pixels(290), Pixels(120), Pixels(350), Pixels(185)};
    layer.Add(std::move(group));
    if (Labelled) {
        auto symbol = TBaseObject::CreateNew<TFlowchartObject>();
        symbol->FRect = TRect{Pixels(330), Pixels(40), Pixels(400), Pixels(90)};
        symbol->FText = "label";
        layer.Add(std::move(symbol));
    } else {
        // A labelled box can tell its extent.
        AddBox(layer, 330, 40, 400, 90, clWhite)->FText = "\\Blabel\\b running over";
    }
    Core.InvalidateCanvas();
    return dragged;
}

// A drag deep in a dense z-order redraws only the area the step changes, yet every step shows what a full
// frame shows, with smoothed or plain text; where an object above cannot tell its extent, the step draws
// everything above the dragged one instead.
TEST(CanvasCache, DragStepsInADenseZOrderAgree) {
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows, Beneath::TranslucentPicture}) {
        for (bool plainText : {false, true}) {
            for (auto [labelled, group] :
                 {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
                SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + (plainText ? ", plain" : "") +
                             (labelled ? ", labelled shape above" : "") +
                             (group ? ", the group dragged" : ""));
                TwinEditors twins(kind);
                int32_t index = -1;
                twins.Each([&](TEditorCore& c) {
                    c.SetNoFontSmoothing(plainText);
                    TDiagramLayer& layer = *c.ActiveLayer();
                    index = layer.IndexOf(AddDenseObjects(c, labelled));
                    // The group lies near the top; its dotted frame is drawn with a pattern.
                    for (int32_t i = 0; i < layer.Count() && group; ++i)
                        if (dynamic_cast<TGroupObject*>(layer.Object(i)) != nullptr)
                            index = i;
                    c.SetScrollPositions(150, 20);
                });
                twins.ExpectSamePixels("before");
                // The first pixel where the box lies on top.
                const TRect box =
                    RectToDevice(twins.Kept->CanvasView(), twins.Kept->ActiveLayer()->Object(index)->FRect);
                TPoint pressed{-1, -1};
                for (int y = box.Top; y < box.Bottom && pressed.X < 0; ++y)
                    for (int x = box.Left; x < box.Right && pressed.X < 0; ++x)
                        if (twins.Kept->HitTest(x, y).Index == index)
                            pressed = TPoint{x, y};
                ASSERT_GE(pressed.X, 0);
                twins.Each([&](TEditorCore& c) { c.MouseDown(mbLeft, ssLeft, pressed); });
                twins.ExpectSamePixels("press");
                for (TPoint step :
                     {TPoint{12, 7}, TPoint{40, 30}, TPoint{-25, 45}, TPoint{-60, -20}, TPoint{3, 1}}) {
                    twins.Each([&](TEditorCore& c) {
                        c.MouseMove(ssLeft, TPoint{pressed.X + step.X, pressed.Y + step.Y});
                    });
                    twins.ExpectSamePixels("drag step " + std::to_string(step.X) + ", " +
                                           std::to_string(step.Y));
                    if (HasFatalFailure())
                        return;
                }
                if (labelled)
                    EXPECT_EQ(twins.Kept->Renderer().DragDamage().DamageFrames(), 0);
                else
                    EXPECT_GE(twins.Kept->Renderer().DragDamage().DamageFrames(), 4);
                twins.Each([&](TEditorCore& c) {
                    c.MouseUp(mbLeft, 0, TPoint{pressed.X + 3, pressed.Y + 1});
                });
                twins.ExpectSamePixels("release");
                EXPECT_EQ(twins.Full->Renderer().DragDamage().DamageFrames(), 0);
            }
        }
    }
}

// Scroll steps with a selection shown: the dotted handle frames are fixed to the canvas, so a step by an
// odd number of pixels draws them anew; the uncovered bands get only the objects whose extents reach them.
TEST(CanvasCache, ScrollStepsWithHandlesShownAgree) {
    for (Beneath kind : {Beneath::Plain, Beneath::Shadows}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TwinEditors twins(kind);
        twins.Each([](TEditorCore& c) {
            c.SetScrollPositions(150, 20);
            c.SetActiveObject(c.ActiveLayer()->Object(0));
            c.ActiveLayer()->Object(4)->FSelected = true;
            c.InvalidateCanvas();
        });
        twins.ExpectSamePixels("selected");
        for (TPoint scroll : {TPoint{23, 0}, TPoint{0, -7}, TPoint{-11, 4}, TPoint{6, 6}, TPoint{-1, 0}}) {
            twins.Each([&](TEditorCore& c) {
                c.SetScrollPositions(c.ScrollX() + scroll.X, c.ScrollY() + scroll.Y);
            });
            twins.ExpectSamePixels("scroll " + std::to_string(scroll.X) + ", " + std::to_string(scroll.Y));
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(CanvasCache, ADragKeepsTheObjectsBelowTheOnesItMoves) {
    std::unique_ptr<TEditorCore> core = MakeCore(kPageWidth, kPageHeight, kCanvasWidth, kCanvasHeight);
    TDiagramLayer& layer = *core->ActiveLayer();
    FillLayer(layer, 30, clLime);
    TBaseObject* target = AddGluedTarget(*core);
    // Boxes 0 and 1, the connector glued to them and the target at 2, ellipse 3, curve 4, the group 5
    // whose connector is glued to the target, the target 6.
    ASSERT_EQ(layer.Object(6), target);
    ASSERT_TRUE(dynamic_cast<TGroupObject*>(layer.Object(5)) != nullptr);
    EXPECT_EQ(UnchangedPrefixLength(layer, {target}), 2);
    EXPECT_EQ(UnchangedPrefixLength(layer, {layer.Object(4)}), 4); // nothing is glued to the curve
    EXPECT_EQ(UnchangedPrefixLength(layer, {layer.Object(0)}), 0);
    EXPECT_EQ(UnchangedPrefixLength(layer, {layer.Object(1)}), 1);
    EXPECT_EQ(UnchangedPrefixLength(layer, {target, layer.Object(4)}), 2);
    auto stray = TBaseObject::CreateNew<TEllipseObject>();
    EXPECT_EQ(UnchangedPrefixLength(layer, {stray.get()}), -1);
    // Without the connector below, the group's member is the lowest follower.
    static_cast<TBaseConnectorObject*>(layer.Object(2))->Unlink(2);
    EXPECT_EQ(UnchangedPrefixLength(layer, {target}), 5);
    static_cast<TBaseConnectorObject*>(layer.Object(2))->SetLink(2, target, 0);

    // The kept prefix is taken at the first step and held through the drag, then let go.
    core->SetScrollPositions(150, 20);
    const TPoint from = CanvasPointOf(*core, 440, 240);
    core->MouseDown(mbLeft, ssLeft, from);
    core->MouseMove(ssLeft, TPoint{from.X + 10, from.Y});
    core->PaintCanvas();
    const size_t held = core->Renderer().DragPrefix().HeldBytes();
    EXPECT_EQ(held, size_t{2} * kCanvasWidth * kCanvasHeight * 4);
    core->MouseMove(ssLeft, TPoint{from.X + 20, from.Y});
    core->PaintCanvas();
    EXPECT_EQ(core->Renderer().DragPrefix().HeldBytes(), held);
    // A step that changes an object the kept pixels hold lets them go, even when a later step asks for
    // the same length again before a frame is drawn.
    TDragPrefixCache prefix;
    QImage pixels(4, 4, QImage::Format_RGB32);
    TDragPrefixCache::TState kept;
    kept.Length = 5;
    ASSERT_TRUE(prefix.Store(kept, pixels, pixels));
    prefix.Want(7);
    EXPECT_TRUE(prefix.Holds(kept));
    prefix.Want(3);
    prefix.Want(5);
    EXPECT_FALSE(prefix.Holds(kept));
    core->MouseUp(mbLeft, 0, TPoint{from.X + 20, from.Y});
    EXPECT_EQ(core->Renderer().DragPrefix().HeldBytes(), 0u);
    // Without room for it nothing is kept.
    core->Renderer().DragPrefix().SetByteCap(held - 1);
    core->MouseDown(mbLeft, ssLeft, TPoint{from.X + 20, from.Y});
    core->MouseMove(ssLeft, TPoint{from.X, from.Y + 5});
    core->PaintCanvas();
    EXPECT_EQ(core->Renderer().DragPrefix().HeldBytes(), 0u);
}

} // namespace
} // namespace markplate
