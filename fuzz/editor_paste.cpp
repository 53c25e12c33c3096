// Pastes arbitrary bytes as the editor's diagram clipboard block into a layer that already holds objects,
// then renders the pasted objects' clipboard pictures (SVG and PNG) from the same bytes when they are
// small enough to draw quickly. Damaged data raises the reader's error and keeps what was read; nothing
// crashes, leaks or allocates for a size the data only claims.
#include "editor/clipboard.h"
#include "editor/editor_core.h"
#include "model/diagram.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "objects/session.h"
#include "offscreen_application.h"
#include "persistence/mem_block_stream.h"
#include "platform/errors.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace markplate;

// Pictures larger than this many pixels are left out: drawing them is slow, not wrong.
constexpr int64_t kMaxDrawnPixels = 256 * 256;

// Text needs the fonts of a GUI application; this one draws off screen.
void EnsureApplication() {
    EnsureOffscreenApplication("fuzz_editor_paste");
    // Pasted blocks and undo snapshots are read back through the session's class table.
    static const Session session;
}

std::unique_ptr<TEditorCore> OpenCore() {
    auto core = std::make_unique<TEditorCore>(96);
    TDiagramPage* page = core->Container().AppendPage();
    InitPage(*page, nullptr);
    page->FWidth = page->FHeight = 200000;
    core->DrawPanelResize(64, 64);
    core->SetActivePage(0);
    core->SetSetting(&TDesignerSetup::UndoHistory, 3);
    auto box = TBaseObject::CreateNew<TRectangleObject>();
    box->FRect = TRect{1000, 1000, 9000, 9000};
    core->ActiveLayer()->Add(std::move(box));
    core->ClearUndoHistory();
    core->PushUndoSnapshot();
    return core;
}

// Whether the objects of the block fit a small picture at the settings' scale.
bool SmallEnough(std::string_view Block, const TClipboardPictureSettings& Settings) {
    TDiagramLayer layer;
    try {
        std::string record(SelectionRecordOf(Block));
        TMemBlockStream stream(record.data(), static_cast<int32_t>(record.size()));
        layer.LoadSelection(stream);
    } catch (const Exception&) {
        return false;
    }
    const TRect b = layer.GetBounds();
    const double s = Settings.PixelsPerUnit * Settings.Scale;
    const double width = (double(b.Right) - b.Left + ShadowDistance) * s + 2;
    const double height = (double(b.Bottom) - b.Top + ShadowDistance) * s + 2;
    return width * height <= kMaxDrawnPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    EnsureApplication();
    const std::string_view block(reinterpret_cast<const char*>(Data), Size);
    std::unique_ptr<TEditorCore> core = OpenCore();
    // The first byte, when there is one, picks the grid and the shadow option.
    if (Size > 0 && (Data[0] & 1) != 0)
        core->SetSetting(&TDesignerSetup::GridX, 1);
    core->SetSetting(&TDesignerSetup::GridY, 1);
    core->Container().FObjectShadows = Size > 0 && (Data[0] & 2) != 0;
    try {
        core->PasteDiagramBlock(block);
    } catch (const Exception&) {
        // Damaged data: the objects read before it stay, one undo step.
    }
    core->UndoRedo(-1);

    TClipboardPictureSettings settings = ClipboardPictureSettings(*core);
    settings.PixelsPerUnit = 24.0 / UnitsPerInch;
    if (!SmallEnough(block, settings))
        return 0;
    for (bool antialias : {false, true}) {
        settings.Antialias = antialias;
        try {
            RenderClipboardImage(block, settings);
        } catch (const Exception&) {
        }
    }
    try {
        RenderClipboardSvg(block, settings);
    } catch (const Exception&) {
    }
    return 0;
}
