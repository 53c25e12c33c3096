/*
 * Checks how a bitmap object's rectangle reacts to handle drags, with the object held in a list as
 * in a real layer. A corner drag stores the height-to-width ratio in FAspect and later corner
 * drags reuse it, while 0 means that no ratio is held.
 */
#include "model/object_list.h"
#include "objects/bitmap_object.h"
#include "objects/straight_line_object.h"
#include "picture_test_support.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using picture_testing::SolidImage;

// The list takes ownership, so the returned pointer is good only while the list keeps the object.
TBitmapObject* AddPicture(TBaseObjectList& List, TRect R) {
    auto picture = TBitmapObject::CreateFromImage(SolidImage(4, 2, 0x0000FF));
    picture->FRect = R;
    TBitmapObject* raw = picture.get();
    List.Add(std::move(picture));
    return raw;
}

TEST(PictureObject, CornerDragKeepsTheRatioUntilAnotherDragForgetsIt) {
    TBaseObjectList list;
    TBitmapObject* picture = AddPicture(list, TRect{0, 0, 200, 100});
    TPoint moved;
    // The width grows to 250 and the height follows as 250 * 0.5 = 125.
    picture->MoveHandle(50, 0, moved, 0, TPoint{1, 1}, hBottomRight);
    EXPECT_EQ(picture->FRect, (TRect{0, 0, 250, 125}));
    EXPECT_DOUBLE_EQ(picture->FAspect, 0.5);

    // The top-left corner resizes as the left side and moves the top to keep the ratio.
    picture->MoveHandle(50, 999, moved, 0, TPoint{1, 1}, hTopLeft);
    EXPECT_EQ(picture->FRect, (TRect{50, 25, 250, 125}));

    picture->MoveHandle(10, 0, moved, 0, TPoint{1, 1}, hRightMiddle);
    EXPECT_EQ(picture->FRect, (TRect{50, 25, 260, 125}));
    EXPECT_EQ(picture->FAspect, 0);

    // With the control key a corner resizes freely.
    picture->MoveHandle(10, 20, moved, mfCtrl, TPoint{1, 1}, hBottomRight);
    EXPECT_EQ(picture->FRect, (TRect{50, 25, 270, 145}));
    EXPECT_EQ(picture->FAspect, 0);

    picture->FAspect = 0.25;
    picture->SetProperty(propPosition, TRect{0, 0, 10, 10});
    EXPECT_EQ(picture->FAspect, 0);
}

TEST(PictureObject, GluedLineFollowsTheCorrectedRectangle) {
    TBaseObjectList list;
    TBitmapObject* picture = AddPicture(list, TRect{0, 0, 200, 100});
    picture->SetProperty(propLinkPoints, TFloatPointArray{FloatPoint(0.5, 1)});
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = TRect{500, 500, 600, 600};
    TStraightLineObject* raw = line.get();
    list.Add(std::move(line));
    raw->SetLink(2, picture, 0);
    ASSERT_EQ(raw->GetEndPoint(2), (TPoint{100, 100}));

    TPoint moved;
    picture->MoveHandle(50, 0, moved, 0, TPoint{1, 1}, hBottomRight);
    // The link point (0.5, 1) of the 250 x 125 rectangle is (125, 125). Moving the line before the
    // height is corrected would leave its end at (125, 100).
    EXPECT_EQ(raw->GetEndPoint(2), (TPoint{125, 125}));
}

TEST(PictureObject, PicturesAreNotMadeFromTemplates) {
    EXPECT_THROW(TBaseObject::CreateNew<TBitmapObject>(), Exception);
}

} // namespace
} // namespace markplate
