/*
 * Draws a page onto a canvas in separate passes and limits the work done when layers show one
 * another. The three drawing functions that visit layers each hold a TLayerViewPass on the stack,
 * which registers itself in a thread-local pointer. An Entry made during that drawing finds the
 * pass through the pointer and charges the shown layer's objects to it, so the path and the budget
 * are shared by the whole drawing. Entries must end in reverse order of their creation, because
 * each one pops the last element of the path.
 */
#include "model/page_drawing.h"

#include "model/units.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>

namespace markplate {

namespace {

// The pass of the page being drawn on this thread.
thread_local TLayerViewPass* CurrentPass = nullptr;

// The objects of List and of its groups' member lists, counted up to just past Limit.
int64_t CountObjects(TBaseObjectList& List, int64_t Limit) {
    int64_t count = 0;
    for (int32_t i = 0; i < List.Count() && count <= Limit; ++i) {
        ++count;
        // A group counts as one object plus its members. If the group itself is the one past
        // Limit, the remainder is -1 and the recursive call returns 0 at once.
        if (TBaseObjectList* members = List.Object(i)->MemberList())
            count += CountObjects(*members, Limit - count);
    }
    return count;
}

} // namespace

// A pass made while another is active stays inactive, so its destructor leaves the outer pass
// registered.
TLayerViewPass::TLayerViewPass() : FActive(CurrentPass == nullptr) {
    if (FActive)
        CurrentPass = this;
}

TLayerViewPass::~TLayerViewPass() {
    if (FActive)
        CurrentPass = nullptr;
}

TLayerViewPass::Entry::Entry(TDiagramLayer& Layer) {
    // The new pass registers itself in CurrentPass, which is why the pointer is read only
    // afterwards.
    if (CurrentPass == nullptr)
        FOwn = std::make_unique<TLayerViewPass>();
    FPass = CurrentPass;
    std::vector<const TDiagramLayer*>& path = FPass->FPath;
    if (FPass->FExhausted || path.size() >= kMaxDepth ||
        std::find(path.begin(), path.end(), &Layer) != path.end())
        return;
    // Counting stops just past what is left, and an exhausted pass counts nothing more, so the counting
    // costs no more than the drawing it allows.
    const int64_t objects = CountObjects(Layer, kMaxObjects - FPass->FObjects);
    // With 99990 objects used and a layer of 25, counting stops at 11 and 100001 exceeds the
    // limit. The flag stays set, so a smaller layer that would still fit is refused later too.
    if (FPass->FObjects + objects > kMaxObjects) {
        FPass->FExhausted = true;
        return;
    }
    FPass->FObjects += objects;
    path.push_back(&Layer);
    FEntered = true;
}

TLayerViewPass::Entry::~Entry() {
    // This body runs before FOwn is destroyed, so the path still exists when the entry owns its
    // pass.
    if (FEntered)
        FPass->FPath.pop_back();
}

void DrawPageBackground(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    // The comparison depends on the order of the mode enumeration: modes after dmEditLinks get the
    // white sheet.
    C.SetBrush(Brush::SolidBrush(View.Mode > dmEditLinks ? clWhite : RGB(249, 247, 240)));
    C.SetPen(Pen{PenStyle::Solid, clBlack, 0});
    TRect d = RectToDeviceInclusive(View, TRect{0, 0, Page.FWidth, Page.FHeight});
    C.Rectangle(d);
    int32_t a = Round(static_cast<long double>(View.ScaleX) * ShadowDistance);
    C.SetBrush(Brush::SolidBrush(RGB(80, 80, 80)));
    // Both strips start a pixels in from the sheet's corner, and the lower one also fills the
    // corner where they meet.
    C.FillRect(TRect{d.Right, d.Top + a, d.Right + a, d.Bottom});
    C.FillRect(TRect{d.Left + a, d.Bottom, d.Right + a, d.Bottom + a});
}

void DrawMarginLines(const TDiagramPage& Page, Canvas& C, const TDrawView& View, const TRect& Margins) {
    C.SetPen(Pen{PenStyle::Solid, RGB(208, 208, 208), 0});
    TPoint topLeft = UnitsToDevice(View, Margins.TopLeft());
    TPoint bottomRight = UnitsToDevice(View, Margins.BottomRight());
    TPoint pageEnd = UnitsToDevice(View, TPoint{Page.FWidth, Page.FHeight});
    for (int32_t x : {topLeft.X, bottomRight.X}) {
        C.MoveTo(x, View.OffsetY + 1);
        C.LineTo(x, pageEnd.Y);
    }
    for (int32_t y : {topLeft.Y, bottomRight.Y}) {
        C.MoveTo(View.OffsetX + 1, y);
        C.LineTo(pageEnd.X, y);
    }
}

void DrawPage(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    const TLayerViewPass pass;
    if (View.Container != nullptr)
        View.Container->FStencil->DrawAll(C, View);
    for (int32_t i = 0; i < Page.Count(); ++i)
        Page.Layer(i)->DrawAll(C, View);
}

void DrawPageAntialiased(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    const TLayerViewPass pass;
    if (View.Container != nullptr)
        View.Container->FStencil->DrawAllAntialiased(C, View);
    for (int32_t i = 0; i < Page.Count(); ++i)
        Page.Layer(i)->DrawAllAntialiased(C, View);
}

void DrawPageShadows(const TDiagramPage& Page, Canvas& C, const TDrawView& View) {
    const TLayerViewPass pass;
    if (View.Container == nullptr)
        return;
    TDrawView shifted = View;
    // The device position of a point ShadowDistance units in from the origin becomes the new
    // offset, so the displacement follows the view's scale.
    TPoint origin = UnitsToDevice(View, TPoint{ShadowDistance, ShadowDistance});
    shifted.OffsetX = origin.X;
    shifted.OffsetY = origin.Y;
    View.Container->FStencil->DrawAllShadows(C, shifted);
    for (int32_t i = 0; i < Page.Count(); ++i)
        Page.Layer(i)->DrawAllShadows(C, shifted);
}

} // namespace markplate
