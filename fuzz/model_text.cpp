// Lays out and draws arbitrary marked-up text (any bytes, any alignment, with and without line breaks,
// any rotation) and reads arbitrary text object records. Nothing may fail: the layout is always sane,
// stripping never grows a text, and a record either loads or raises the system's own error.
#include "model/draw_view.h"
#include "model/text_markup.h"
#include "model/text_object.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"
#include "platform/recording_canvas.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace markplate;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void FuzzLayout(uint8_t options, std::string_view text) {
    TextBox box;
    box.LineStart = 10;
    box.LineEnd = 10 + 20 * (options & 7);
    box.BlockStart = 5;
    box.BlockEnd = 105;
    box.RuleStart = 0;
    box.RuleEnd = 90;
    box.XAlign = static_cast<int8_t>((options >> 3) % 6) - 1;
    box.YAlign = static_cast<int8_t>((options >> 3) % 4) - 1;
    box.AutoLineBreak = (options & 0x40) != 0;
    box.NoFontSmoothing = (options & 0x80) != 0;
    box.BaseFont.PixelsPerInch = 72;
    box.BaseFont.Height = -10;
    box.ScaleY = 1.0 / 889;
    box.PageCount = options & 1 ? 3 : -1;
    if (options & 2)
        box.PageTitle = [] { return std::string("Title"); };
    RecordingCanvas canvas;
    const TextLayout layout = DrawMarkupText(canvas, text, box);
    Check(layout.WidestLine >= 0 && layout.TotalHeight >= 0);
    Check(layout.TextRect.Right - layout.TextRect.Left == layout.WidestLine + 1);
    Check(layout.TextRect.Bottom - layout.TextRect.Top == layout.TotalHeight + 1);
    const TextLayout measured = MeasureMarkupText(canvas, text, box);
    Check(measured.WidestLine == layout.WidestLine && measured.TotalHeight == layout.TotalHeight);

    Check(StripMarkup(text, false).size() <= text.size());
    Check(StripMarkup(text, true).size() <= text.size());
    Check(NameFromText(text, "Text").size() <= 16);
    Check(HintFromText(text).size() <= text.size());
    Check(ConvertOldSuperscript(text).size() == text.size());
}

void FuzzRecord(uint8_t version, const uint8_t* data, size_t size) {
    TMemStream stream(std::string(reinterpret_cast<const char*>(data), size));
    TTextObject text;
    try {
        text.LoadFromStreamVersion(stream, version % 30);
    } catch (const Exception&) {
        return; // a short record is reported, never a crash
    }
    Font font;
    TDrawView view;
    view.ScaleX = view.ScaleY = 1.0 / 889;
    view.Font = &font;
    RecordingCanvas canvas, hit;
    view.HitCanvas = &hit;
    // Far-away rectangles from the record are clamped only by the canvas; the text must still lay out.
    text.Draw(canvas, view, 1);
    TMemStream again;
    text.SaveToStream(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    if (data[0] & 1)
        FuzzRecord(data[1], data + 2, size - 2);
    else
        FuzzLayout(data[1], std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    return 0;
}
