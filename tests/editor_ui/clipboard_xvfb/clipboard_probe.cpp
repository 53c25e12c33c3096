// The editor's side of the clipboard test on a real X server, against programs that are not ours (xclip).
//   clipboard_probe copy OUTDIR [close]   copies a drawing from an editor window, writes OUTDIR/expected.png
//                                         (the same objects drawn with the page rasteriser on their own),
//                                         closes the window when "close" is given, prints "ready" and
//                                         serves the clipboard until it is killed
//   clipboard_probe paste                 pastes what is on the clipboard into an editor window and prints
//                                         what came: "text TEXT", "picture W H" (in screen pixels) or the
//                                         error
//   clipboard_probe same A B              exit 0 when the pictures A and B have the same size and pixels
//   clipboard_probe shows FILE            exit 0 when the picture shows the copied red and blue objects
//   clipboard_probe sample FILE           writes a 101 x 51 PNG
// Exit status 0: done; 1: a check failed (said on stderr); 2: could not run.
#include "editor/clipboard.h"
#include "editor/command_table.h"
#include "editor_ui/main_form.h"
#include "model/ellipse_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/bitmap_object.h"
#include "objects/session.h"
#include "platform/rounding.h"
#include "raster/fast_bitmap.h"
#include "raster/pixel_format.h"
#include "render/page_renderer.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

using namespace markplate;

std::unique_ptr<TMainForm> OpenEditor() {
    auto form = TMainForm::Create<TMainForm>();
    TDiagramPage* page = form->Document().AppendPage();
    InitPage(*page, nullptr);
    page->FWidth = page->FHeight = 400000;
    form->show();
    form->ResetView();
    form->Core().SetActiveLayer(0);
    QApplication::processEvents();
    return form;
}

template <class T> T* Add(TDiagramLayer& Layer, TRect Rect, TColor Fill, TColor Line) {
    auto object = TBaseObject::CreateNew<T>();
    object->SetProperty(propFillColor, Fill);
    object->SetProperty(propLineColor, Line);
    object->FRect = Rect;
    T* result = object.get();
    Layer.Add(std::move(object));
    return result;
}

int Copy(const char* OutDir, bool Close) {
    std::unique_ptr<TMainForm> form = OpenEditor();
    TEditorCore& core = form->Core();
    TDiagramLayer& layer = *core.ActiveLayer();
    Add<TRectangleObject>(layer, TRect{20000, 30000, 60000, 50000}, clRed, clBlack);
    TBaseObject* last = Add<TEllipseObject>(layer, TRect{45000, 40000, 90000, 70000}, clBlue, clBlack);
    // Not copied: it must not show in the pictures.
    Add<TRectangleObject>(layer, TRect{0, 0, 200000, 200000}, clLime, clNone)->FSelected = false;
    layer.Object(0)->FSelected = true;
    core.SetActiveObject(last);
    core.UpdateActions();
    if (!core.Commands().Get(cmd::Copy).Execute()) {
        std::fprintf(stderr, "copy did not run\n");
        return 2;
    }

    // The same two objects drawn by the page rasteriser alone, framed as a clipboard picture is.
    TDiagramLayer alone;
    for (int i = 0; i < 2; ++i)
        alone.Add(layer.Object(i)->Clone());
    const TRect bounds = alone.GetBounds();
    const double s = core.PixelsPerUnit() * core.Setup().ClipboardScale;
    TDrawView view;
    view.ScaleX = view.ScaleY = s;
    view.OffsetX = Round(-static_cast<long double>(bounds.Left) * s) + 1;
    view.OffsetY = Round(-static_cast<long double>(bounds.Top) * s) + 1;
    view.Mode = dmOutput;
    view.Font = &core.CanvasFont();
    TFastBitmap expected(Round(static_cast<long double>(bounds.Right - bounds.Left) * s) + 2,
                         Round(static_cast<long double>(bounds.Bottom - bounds.Top) * s) + 2, pf32bit,
                         clWhite);
    RenderLayer(alone, expected, view, core.Setup().Antialiasing, static_cast<int32_t>(clWhite));
    if (!expected.Image().save(QString::fromLocal8Bit(OutDir) + "/expected.png", "PNG")) {
        std::fprintf(stderr, "cannot write expected.png\n");
        return 2;
    }
    if (Close)
        form.reset();
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

int Paste() {
    std::unique_ptr<TMainForm> form = OpenEditor();
    TEditorCore& core = form->Core();
    core.SetPointerPosition(TPoint{10000, 10000});
    try {
        core.UpdateActions();
        core.Commands().Get(cmd::Paste).Execute();
    } catch (const std::exception& Error) {
        std::printf("error %s\n", Error.what());
        return 0;
    }
    TDiagramLayer& layer = *core.ActiveLayer();
    if (layer.Count() != 1) {
        std::printf("objects %d\n", layer.Count());
        return 0;
    }
    TBaseObject* object = layer.Object(0);
    if (auto* text = dynamic_cast<TTextObject*>(object)) {
        std::printf("text %s\n", text->FText.c_str());
    } else if (dynamic_cast<TBitmapObject*>(object) != nullptr) {
        // A pasted picture spans its pixel centres: one pixel more than its extent.
        const TRect r = object->FRect;
        std::printf("picture %d %d\n", Round((r.Right - r.Left) * core.PixelsPerUnit()) + 1,
                    Round((r.Bottom - r.Top) * core.PixelsPerUnit()) + 1);
    } else {
        std::printf("object %s\n", object->ClassName().c_str());
    }
    return 0;
}

int Same(const char* A, const char* B) {
    const QImage a = QImage(QString::fromLocal8Bit(A)).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QString::fromLocal8Bit(B)).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", a.isNull() ? A : B);
        return 1;
    }
    if (a.size() != b.size()) {
        std::fprintf(stderr, "sizes differ: %dx%d against %dx%d\n", a.width(), a.height(), b.width(),
                     b.height());
        return 1;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                std::fprintf(stderr, "pixel %d,%d differs: %08x against %08x\n", x, y, a.pixel(x, y),
                             b.pixel(x, y));
                return 1;
            }
    return 0;
}

bool Near(QRgb Pixel, int Red, int Green, int Blue) {
    return std::abs(qRed(Pixel) - Red) < 40 && std::abs(qGreen(Pixel) - Green) < 40 &&
           std::abs(qBlue(Pixel) - Blue) < 40;
}

int Shows(const char* File) {
    const QImage image = QImage(QString::fromLocal8Bit(File)).convertToFormat(QImage::Format_ARGB32);
    bool red = false;
    bool blue = false;
    bool lime = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            red = red || Near(pixel, 255, 0, 0);
            blue = blue || Near(pixel, 0, 0, 255);
            lime = lime || Near(pixel, 0, 255, 0);
        }
    if (!red || !blue || lime) {
        std::fprintf(stderr, "%s: red %d, blue %d, the uncopied lime %d\n", File, red, blue, lime);
        return 1;
    }
    return 0;
}

int Sample(const char* File) {
    QImage image(101, 51, QImage::Format_RGB32);
    image.fill(QColor(32, 128, 192));
    return image.save(QString::fromLocal8Bit(File), "PNG") ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The copied block is read back through the session's class table when a picture is asked for.
    const markplate::Session session;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (mode == "copy" && argc >= 3)
            return Copy(argv[2], argc >= 4 && QString::fromLocal8Bit(argv[3]) == "close");
        if (mode == "paste")
            return Paste();
        if (mode == "same" && argc >= 4)
            return Same(argv[2], argv[3]);
        if (mode == "shows" && argc >= 3)
            return Shows(argv[2]);
        if (mode == "sample" && argc >= 3)
            return Sample(argv[2]);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "clipboard_probe: %s\n", Error.what());
        return 2;
    }
    std::fprintf(
        stderr, "usage: clipboard_probe copy OUTDIR [close] | paste | same A B | shows FILE | sample FILE\n");
    return 2;
}
