// Shared helpers of the line tests: a view at 96 pixels per inch, the table of classes while a test
// runs, and recording-canvas filters.
#pragma once

#include "model/draw_view.h"
#include "model/object_list.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "objects/class_table.h"
#include "platform/recording_canvas.h"

#include <string>
#include <vector>

namespace markplate::testing {

inline TDrawView ScreenView(TDrawMode Mode = dmOutput, Canvas* Hit = nullptr) {
    TDrawView view;
    view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch;
    view.Mode = Mode;
    view.HitCanvas = Hit;
    return view;
}

// One device pixel at 96 pixels per inch, in units (666.75 rounds to 667 and back to 1 pixel).
constexpr int32_t Px = 667;

// Installs the program's table of classes while it lives and then restores the table before it.
class ScopedLineFactory {
public:
    ScopedLineFactory() { previous_ = SetObjectFactory(&CreateObjectOfClass); }
    ~ScopedLineFactory() { SetObjectFactory(previous_); }
    ScopedLineFactory(const ScopedLineFactory&) = delete;
    ScopedLineFactory& operator=(const ScopedLineFactory&) = delete;

private:
    TObjectFactory previous_;
};

// The recorded calls whose operation is one of Ops, as text.
inline std::vector<std::string> CallsOf(const RecordingCanvas& C, std::initializer_list<std::string> Ops) {
    std::vector<std::string> lines;
    for (const RecordedCall& call : C.Calls())
        for (const std::string& op : Ops)
            if (call.Op == op)
                lines.push_back(call.Text());
    return lines;
}

inline std::unique_ptr<TRectangleObject> MakeRectangle(TRect R) {
    auto rect = TBaseObject::CreateNew<TRectangleObject>();
    rect->FRect = R;
    return rect;
}

} // namespace markplate::testing
