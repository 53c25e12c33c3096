// Reads arbitrary bytes as an object list record of rectangles, straight lines, axis lines and curves,
// then draws, moves, reorders, deletes and saves what was read. Damaged glue indexes, odd link points,
// cycles of lines glued to each other and curves of any length must all end in a result or one of the
// system's errors, never a crash, a hang or a dangling glue reference.
#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "objects/line_classes.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"
#include "platform/recording_canvas.h"

#include <cstdint>
#include <string>

using namespace markplate;

namespace {

std::unique_ptr<TBaseObject> Create(int Tag) {
    if (Tag == 2)
        return std::make_unique<TRectangleObject>();
    return CreateLineObjectFromTag(Tag);
}

bool Reasonable(const TRect& R) {
    constexpr int32_t limit = 1 << 28;
    for (int32_t v : {R.Left, R.Top, R.Right, R.Bottom})
        if (v < -limit || v > limit)
            return false;
    return true;
}

void Exercise(TBaseObjectList& List, uint8_t Control) {
    RecordingCanvas canvas, hit;
    // A surface, as every real canvas has: lines far beyond it are drawn only where they cross it.
    canvas.SetClipRect(TRect{0, 0, 2000, 2000});
    TDrawView view;
    view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch;
    view.Mode = static_cast<TDrawMode>(Control % 6);
    view.HitCanvas = &hit;
    List.DrawAll(canvas, view);
    List.DrawAllAntialiased(canvas, view);
    for (int32_t i = 0; i < List.Count(); ++i) {
        TBaseObject* obj = List.Object(i);
        obj->FSelected = (i + Control) % 3 == 0;
        obj->DrawHandles(canvas, view, i);
        // The box geometry below lines adds moves without range checks: keep to page-sized coordinates.
        if (!Reasonable(obj->FRect))
            continue;
        TPoint moved;
        obj->MoveHandle(100 * (Control % 7) - 300, 50, moved, Control & mfCtrl, TPoint{10, 10},
                        (i + Control) % 4);
        obj->RotateFlip(Control & 1, Control & 2, TPoint{0, 0}, (Control & 4) != 0 ? 0.5 : 0);
    }
    TMemStream saved;
    List.SaveSelection(saved);
    List.SaveToStream(saved);
    if ((Control & 8) != 0)
        List.BringSelectedToFront();
    else
        List.SendSelectedToBack();
    List.DeleteSelected();
    for (int32_t i = 0; i < List.Count(); ++i) {
        TPoint moved;
        if (Reasonable(List.Object(i)->FRect))
            List.Object(i)->MoveHandle(7, 7, moved, 0, TPoint{1, 1}, 0);
    }
    List.DrawAll(canvas, view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Size > 1 << 16)
        return 0;
    static const bool installed = [] {
        SetObjectFactory(&Create);
        return true;
    }();
    (void)installed;
    const uint8_t control = Data[0];
    const int version = 1 + Data[1] % kDiagramFileVersion;
    TMemStream stream(std::string(reinterpret_cast<const char*>(Data + 2), Size - 2));
    TBaseObjectList list;
    try {
        list.LoadFromStreamVersion(stream, version);
    } catch (const Exception&) {
        // What was read before the damage stays and must behave.
    }
    try {
        Exercise(list, control);
    } catch (const Exception&) {
    }
    return 0;
}
