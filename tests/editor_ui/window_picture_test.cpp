// The window over a host picture as an editing session shows it: the picture in the global stencil, the
// example diagram on the page. With MARKPLATE_SCREENSHOT set to a file name the window is also saved there
// (that is how docs/editor-window.png is made).
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "objects/bitmap_object.h"
#include "objects/diagram_file.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace markplate {
namespace {

const std::string kExamples = std::string(MARKPLATE_SOURCE_DIR) + "/examples/";

std::unique_ptr<TMainForm> OpenOverExample(const QImage& Picture) {
    auto form = TMainForm::Create<TMainForm>();
    form->SetAppTitle("example - Vector graphics editor");
    LoadDiagramFromFile(form->Document(), kExamples + "example.zrd");
    TDiagramPage& page = *form->Document().Page(0);
    const double unitsPerPixel = 1.0 / form->Core().PixelsPerUnit();
    page.FWidth = int32_t(std::lround((Picture.width() - 1) * unitsPerPixel));
    page.FHeight = int32_t(std::lround((Picture.height() - 1) * unitsPerPixel));
    auto background = TBitmapObject::CreateFromImage(TLinearBitmap(Picture));
    background->FRect = TRect{0, 0, page.FWidth, page.FHeight};
    background->FName = "example.png";
    form->Document().FStencil->Add(std::move(background));
    form->resize(980, 640);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ResetView();
    QApplication::processEvents();
    return form;
}

TEST(WindowPicture, ThePageShowsTheHostPictureUnderTheDrawing) {
    const QImage picture =
        QImage(QString::fromStdString(kExamples + "example.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    auto form = OpenOverExample(picture);
    ASSERT_DOUBLE_EQ(form->Core().Zoom(), 1.0);
    QImage canvas = form->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // At 100 % one picture pixel is one canvas pixel, 8 pixels from the canvas corner.
    int same = 0, total = 0;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) {
            ++total;
            same += canvas.pixel(x + 8, y + 8) == picture.pixel(x, y) ? 1 : 0;
        }
    EXPECT_GT(same, total / 2) << "most of the picture is not covered by the drawing";
    EXPECT_LT(same, total) << "the drawing is on top of the picture";
    // The picture is in the stencil: shown, never hit while a page layer is active.
    EXPECT_EQ(form->Core().HitTest(9, 9).Index, -1);

    if (qEnvironmentVariableIsSet("MARKPLATE_SCREENSHOT")) {
        form->Core().ApplyZoomText("150");
        TDiagramLayer* layer = form->Core().ActiveLayer();
        ASSERT_GT(layer->Count(), 1);
        form->Core().SetActiveObject(layer->Object(1));
        QApplication::processEvents();
        ASSERT_TRUE(form->grab().save(qEnvironmentVariable("MARKPLATE_SCREENSHOT")));
    }
}

} // namespace
} // namespace markplate
