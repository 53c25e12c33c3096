/*
 * Checks the editor's pictures by rendering them and counting their visible pixels, so no
 * reference images are needed. The cursors are also compared with one another, so two numbers
 * cannot share a drawing unnoticed. Toolbar commands must yield an icon with enough ink at 16 by
 * 16 pixels.
 */
#include "editor/command_table.h"
#include "editor_ui/icons.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <vector>

namespace markplate {
namespace {

// Pixels that are not fully transparent.
int InkedPixels(const QPixmap& Pixmap) {
    QImage image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
    return count;
}

TEST(EditorPictures, EveryCursorIsItsOwnDrawingWithItsHotSpotInside) {
    std::vector<QImage> seen;
    for (int number = crBoxSelect; number <= crRotate; ++number) {
        QCursor cursor = EditorCursor(number);
        // Fatal, because only a bitmap cursor has a pixmap for the checks below to measure.
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << number;
        QPixmap picture = cursor.pixmap();
        EXPECT_GT(InkedPixels(picture), 20) << number;
        EXPECT_TRUE(QRect(QPoint(0, 0), picture.size()).contains(cursor.hotSpot())) << number;
        const QImage image = picture.toImage();
        for (const QImage& earlier : seen)
            EXPECT_NE(image, earlier) << number;
        seen.push_back(image);
    }
    // Numbers that have no drawing of their own fall back to the plain arrow.
    EXPECT_EQ(EditorCursor(0).shape(), Qt::ArrowCursor);
    EXPECT_EQ(EditorCursor(9).shape(), Qt::ArrowCursor);
}

TEST(EditorPictures, ToolbarToolsHaveIcons) {
    for (const char* name :
         {cmd::DefaultFont, cmd::EditTool, cmd::ZoomTool, cmd::MoveCanvas, cmd::DrawLine, cmd::DrawArrow,
          cmd::DrawConnector, cmd::DrawCurve, cmd::InsertText, cmd::DrawRectangle, cmd::DrawEllipse}) {
        QIcon icon = CommandIcon(name);
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_GT(InkedPixels(icon.pixmap(16, 16)), 8) << name;
    }
    // A command without a picture gives a null icon instead of a blank one.
    EXPECT_TRUE(CommandIcon(cmd::Close).isNull());
}

} // namespace
} // namespace markplate
