/*
 * Checks TPropertyObject, a carrier that keeps property values by id and reports the ids that are
 * set in a mask. The first test fills it by hand and reads it back; the second gathers values from
 * the selected objects of a list, where the lowest selected object that has a property decides its
 * value.
 */
#include "model/property_object.h"

#include "model/object_list.h"
#include "test_objects.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using testing::TTestBoxObject;
using testing::TTestLineObject;

TEST(PropertyObject, StoresWhateverIsSetAndReportsItInTheMask) {
    TPropertyObject style;
    EXPECT_EQ(style.GetPropertyMask(), 0u);
    EXPECT_EQ(style.ClassTag(), TClassTag::None);
    EXPECT_EQ(style.Clone(), nullptr);
    style.InitNew(nullptr);
    EXPECT_EQ(style.FName, "");

    style.SetProperty(propLineColor, clRed);
    style.SetProperty(propText, "abc");
    style.SetProperty(propGradientColor, TColor{0x80FF0000});
    style.SetProperty(30, int32_t{1}); // outside the table: ignored
    style.SetProperty(-1, int32_t{1});
    EXPECT_EQ(style.GetPropertyMask(),
              PropertyBit(propLineColor) | PropertyBit(propText) | PropertyBit(propGradientColor));
    EXPECT_EQ(style.GetProperty(propLineColor).AsColor(), clRed);
    EXPECT_EQ(style.GetProperty(propText).AsString(), "abc");
    EXPECT_EQ(style.GetProperty(propGradientColor).AsColor(), 0x80FF0000u);

    // Unset ids behave as for any object.
    style.FName = "carrier";
    // An id that was never set falls through to the object's own field; one without such a field
    // throws. Setting propName puts a value in the table that hides FName but doesn't change it.
    EXPECT_EQ(style.GetProperty(propName).AsString(), "carrier");
    EXPECT_THROW(style.GetProperty(propLineWidth), EInvalidProperty);
    style.SetProperty(propName, "set");
    EXPECT_EQ(style.GetProperty(propName).AsString(), "set");
    EXPECT_EQ(style.FName, "carrier");

    style.ClearProperties();
    EXPECT_EQ(style.GetPropertyMask(), 0u);
}

TEST(PropertyObject, CollectsTheFirstValueOfEachPropertyAmongTheSelection) {
    TBaseObjectList list;
    auto* unselected = new TTestBoxObject(TRect{0, 0, 1, 1});
    unselected->FName = "unselected";
    unselected->FLineWidth = 1;
    list.Add(unselected);
    auto* line = new TTestLineObject(TRect{5, 5, 6, 6});
    line->FName = "line";
    line->FSelected = true;
    list.Add(line);
    auto* box = new TTestBoxObject(TRect{10, 20, 30, 40}, {{0.5, 0.5}});
    box->FName = "box";
    box->FLineWidth = 7;
    box->FSelected = true;
    list.Add(box);
    auto* later = new TTestBoxObject(TRect{99, 99, 100, 100});
    later->FLineWidth = 9;
    later->FSelected = true;
    list.Add(later);

    TPropertyObject carrier;
    carrier.CollectFromSelected(list);
    EXPECT_EQ(carrier.FList, &list);
    EXPECT_EQ(carrier.GetPropertyMask(), box->GetPropertyMask());
    EXPECT_EQ(carrier.GetProperty(propName).AsString(), "line");
    // The line comes first but has no line width in its mask, so box supplies 7, and the 9 of
    // later is ignored.
    EXPECT_EQ(carrier.GetProperty(propLineWidth).AsInt(), 7);
    EXPECT_EQ(carrier.GetProperty(propLinkPoints).AsFloatPoints(), (TFloatPointArray{{0.5, 0.5}}));
    // The rectangle is that of box, which also supplied the link points, not that of line.
    EXPECT_EQ(carrier.FRect, (TRect{10, 20, 30, 40}));
}

} // namespace
} // namespace markplate
