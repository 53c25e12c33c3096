/*
 * Drives the property dialog as a user would and checks what ends up in the drawing objects. Some
 * tests build the form directly and read its rows, boxes and buttons without showing it. Others
 * open the modal dialog, where a callback handed to WhenModal types, clicks and presses OK while
 * the opening call is still waiting, and then compare the object's fields with expected numbers.
 * The colour chooser and the remembered tab outlive a single dialog, so the test that swaps the
 * chooser puts the old one back. Lengths are stored as integers, 2520 to the millimetre.
 */
#include "dialogs/dialog_provider.h"
#include "dialogs/modal_helper.h"
#include "dialogs/ui_session.h"
#include "expressions_ui/value_edit.h"
#include "model/ellipse_object.h"
#include "model/group_object.h"
#include "model/object_list.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_dialogs/link_point_editor.h"
#include "object_dialogs/property_color_panel.h"
#include "object_dialogs/property_editor_form.h"
#include "objects/bitmap_object.h"
#include "objects/curve_line_object.h"
#include "objects/line_styles.h"
#include "objects/metafile_object.h"
#include "objects/straight_line_object.h"
#include "scripted_dialog_provider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <numbers>

namespace markplate {
namespace {

using testing::WhenModal;

// Searches the whole widget tree below Form for a child with both this type and this object name.
// A wrong type therefore fails just like a wrong name. EXPECT is used because gtest's ASSERT can
// only return from a void function; on failure null still goes back to the caller, and callers use
// the pointer at once.
template <class T> T* Find(QWidget* Form, const char* Name) {
    T* child = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

// Replaces the text through key events instead of setText, because QLineEdit emits textEdited only
// for user input. The Backspace empties the selection first, so an empty Text leaves the field
// empty.
void Retype(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QTest::keyClicks(Edit, Text);
}

// Chooses the item with the given text the way the keyboard does.
void ChooseItem(QComboBox* Box, const QString& Text) {
    // Home selects the first item and each Down moves one further, so the index found here is also
    // the number of key presses: index 0 needs none. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    const int target = Box->findText(Text);
    ASSERT_GE(target, 0) << Text.toStdString();
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(Box, Qt::Key_Down);
    // Catches the case where the keys did not move the box one item at a time.
    ASSERT_EQ(Box->currentIndex(), target);
}

// OK does not have to close the form: when a field is refused the dialog stays open, and the same
// form can be clicked again.
void ClickOk(QWidget* Form) {
    QTest::mouseClick(Find<QPushButton>(Form, "OKButton"), Qt::LeftButton);
}

// The four numbers are the edges left, top, right and bottom, not a position and a size. {2521,
// 2521, 12601, 7561} is thus 10080 wide and 5040 high.
std::unique_ptr<TRectangleObject> Rectangle(TRect R) {
    auto object = TBaseObject::CreateNew<TRectangleObject>();
    object->FRect = R;
    return object;
}

// Opens the dialog on the object, runs Act on it and closes it with OK; returns the dialog's result.
bool EditWith(TBaseObject& Object, std::function<void(QWidget*)> Act, bool InGroup = false,
              const TDesignerSetup& Setup = {}) {
    // Has to be registered before EditProperties, which returns only once the dialog is closed;
    // the callback runs while that call is waiting. Act is captured by value, so the stored
    // callback keeps its own copy.
    WhenModal([Act](QWidget* form) {
        Act(form);
        ClickOk(form);
    });
    // True means that OK wrote a change to the object. An untouched dialog gives false, so callers
    // check the result as well as the fields.
    return EditProperties(nullptr, Object, Setup, InGroup);
}

// The rows shown: every row widget that is not hidden, by tab.
std::vector<std::string> ShownRows(TPropertyEditorForm& Form, int Tab) {
    std::vector<std::string> rows;
    // isHidden is asked instead of isVisible, because in a form that was never shown, or on a tab
    // at the back, isVisible is false for all rows. The names come back in child order, so the
    // expected lists check the order of the rows too.
    for (QWidget* child : Form.Tabs()->widget(Tab)->findChildren<QWidget*>())
        if (child->objectName().endsWith("Row") && !child->isHidden())
            rows.push_back(child->objectName().toStdString());
    return rows;
}

// Builds the form for four kinds of object and checks which rows each one gets. The forms are
// never shown, so no modal callback is needed here.
TEST(PropertyEditor, RowsFollowThePropertyMask) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    TPropertyEditorForm lineForm(*line, {}, false, {});
    EXPECT_EQ(ShownRows(lineForm, 0),
              (std::vector<std::string>{"NameRow", "TextRow", "TextXAlignRow", "StartPointRow", "EndPointRow",
                                        "AnchorsRow"}));
    EXPECT_EQ(ShownRows(lineForm, 1),
              (std::vector<std::string>{"LineWidthRow", "LineStartRow", "LineEndRow", "LineStyleRow",
                                        "LineColorRow", "FillColorRow", "TextColorRow"}));
    // A straight line gets the reduced alignment list of three items; a rectangle offers five, as
    // the next test shows.
    EXPECT_EQ(Find<QComboBox>(&lineForm, "TextXAlignBox")->count(), 3);

    TLinearBitmap image(4, 3, pf24bit);
    image.ClearToColour(clRed);
    auto bitmap = TBitmapObject::CreateFromImage(image);
    TPropertyEditorForm bitmapForm(*bitmap, {}, false, {});
    EXPECT_EQ(ShownRows(bitmapForm, 0),
              (std::vector<std::string>{"NameRow", "LeftRow", "TopRow", "WidthRow", "HeightRow", "BitmapRow",
                                        "LinkPointsRow", "AnchorsRow"}));
    EXPECT_EQ(ShownRows(bitmapForm, 1), (std::vector<std::string>{"AlphaRow", "ColorKeyRow", "HalftoneRow"}));
    // A bitmap object has a picture with a size of its own, so the button that takes the size over
    // is offered. The rectangle further down is the opposite case.
    EXPECT_FALSE(Find<QPushButton>(&bitmapForm, "ResetWidthButton")->isHidden());

    // A group has nothing for the style tab, and a rectangle has no picture to take its size from.
    TGroupObject group;
    TPropertyEditorForm groupForm(group, {}, false, {});
    EXPECT_FALSE(groupForm.Tabs()->isTabVisible(1));
    auto rect = Rectangle({0, 0, 100, 100});
    TPropertyEditorForm rectForm(*rect, {}, false, {});
    EXPECT_TRUE(rectForm.Tabs()->isTabVisible(1));
    EXPECT_TRUE(Find<QPushButton>(&rectForm, "ResetWidthButton")->isHidden());
    EXPECT_EQ(rectForm.windowTitle(), "Properties");
}

// Checks both directions between the stored alignment and the item shown. The reduced list has no
// "Left" or "Right", so a stored -1 appears there as "Block left" and a stored 1 as "Block right",
// while 0, 2 and 3 read the same in both lists. The stored numbers do not follow the order of the
// items, so they cannot serve as list positions.
TEST(PropertyEditor, HorizontalAlignmentItemsForFullAndReducedLists) {
    struct Case {
        int32_t Value;
        const char* Full;
        const char* Reduced;
    };
    const Case cases[] = {{-1, "Left", "Block left"},
                          {0, "Block left", "Block left"},
                          {1, "Right", "Block right"},
                          {2, "Center", "Center"},
                          {3, "Block right", "Block right"}};
    for (const Case& c : cases) {
        auto rect = Rectangle({0, 0, 1000, 1000});
        rect->FTextXAlign = static_cast<int8_t>(c.Value);
        auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
        ellipse->FTextXAlign = static_cast<int8_t>(c.Value);
        TPropertyEditorForm full(*rect, {}, false, {});
        TPropertyEditorForm reduced(*ellipse, {}, false, {});
        EXPECT_EQ(Find<QComboBox>(&full, "TextXAlignBox")->currentText(), c.Full) << c.Value;
        EXPECT_EQ(Find<QComboBox>(&reduced, "TextXAlignBox")->currentText(), c.Reduced) << c.Value;
    }
    // The way back is not the exact reverse. Choosing "Block right" in the reduced list writes 3,
    // although a stored 1 is shown under the same text, and "Block left" writes 0 although -1 is
    // shown that way too.
    struct Choice {
        bool Reduced;
        const char* Item;
        int32_t Stored;
    };
    const Choice choices[] = {{false, "Left", -1},      {false, "Center", 2},      {false, "Right", 1},
                              {false, "Block left", 0}, {false, "Block right", 3}, {true, "Block left", 0},
                              {true, "Center", 2},      {true, "Block right", 3}};
    for (const Choice& c : choices) {
        std::unique_ptr<TShapeObject> shape;
        if (c.Reduced)
            shape = TBaseObject::CreateNew<TEllipseObject>();
        else
            shape = Rectangle({0, 0, 1000, 1000});
        // Start from a value the chosen item does not show, so that the choice is a change.
        shape->FTextXAlign = c.Stored == 2 ? 3 : 2;
        EXPECT_TRUE(EditWith(*shape, [&](QWidget* form) {
            ChooseItem(Find<QComboBox>(form, "TextXAlignBox"), c.Item);
        })) << c.Item;
        EXPECT_EQ(shape->FTextXAlign, c.Stored) << c.Item;
    }
}

// One step in the line width and margin fields is 222.25 stored units. A stored 666 is 2.997 steps
// and shows as "3"; typing 4 gives exactly 889, and 0.5 gives 111.125, stored as 111. Opacity is
// stored from 0 to 255 and shown in percent: 128 is 50.2 and shows as "50", and 25 percent is
// 63.75, stored as 64.
TEST(PropertyEditor, QuarterPointFieldsAndOpacityPercent) {
    struct Case {
        const char* Field;
        int Id;
        int32_t Stored;
        const char* Shown;
        const char* Typed;
        int32_t Written;
    };
    const Case cases[] = {
        {"LineWidthEdit", propLineWidth, 666, "3", "4", 889},
        {"LineWidthEdit", propLineWidth, 0, "0", "0.5", 111},  // 111.125
        {"MarginEdit", propTextMargin, 1778, "8", "10", 2222}, // 2222.5, halves to even
        {"AlphaValueEdit", propAlpha, 128, "50", "25", 64},    // 63.75
        {"AlphaValueEdit", propAlpha, 255, "100", "0", 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TBaseObject> object;
        // Opacity is tested on a bitmap object, whose style tab has the alpha row; the width and
        // margin cases use a rectangle.
        if (c.Id == propAlpha) {
            TLinearBitmap image(2, 2, pf24bit);
            object = TBitmapObject::CreateFromImage(image);
        } else {
            object = Rectangle({0, 0, 1000, 1000});
        }
        object->SetProperty(c.Id, c.Stored);
        EXPECT_TRUE(EditWith(*object,
                             [&](QWidget* form) {
                                 auto* edit = Find<TFloatEdit>(form, c.Field);
                                 // The text is read before it is replaced, so each case checks the
                                 // conversion for display as well as the one for storing.
                                 EXPECT_EQ(edit->text(), c.Shown) << c.Field;
                                 Retype(edit, c.Typed);
                             }))
            << c.Field << " " << c.Typed;
        EXPECT_EQ(object->GetProperty(c.Id).AsInt(), c.Written) << c.Field << " " << c.Typed;
    }
}

// The fields hold rounded text, so reading them all back on OK could shift an object nobody
// edited. Only edited fields may be written: the result has to be false and the lengths equal to
// the last unit.
TEST(PropertyEditor, UntouchedDialogChangesNothing) {
    auto rect = Rectangle({2521, 7777, 13001, 20003}); // lengths the display rounds
    rect->FLineWidth = 667;
    EXPECT_FALSE(EditWith(*rect, [](QWidget*) {}));
    EXPECT_EQ(rect->FRect, (TRect{2521, 7777, 13001, 20003}));
    EXPECT_EQ(rect->FLineWidth, 667);
}

// OK with a field that does not evaluate or lies out of its range says why and keeps the dialog open,
// on the field's tab with the focus in it; once mended, OK writes it with the other changes.
TEST(PropertyEditor, FieldsThatDoNotEvaluateOrAreOutOfRangeKeepTheDialogOpen) {
    // The reference is taken before the provider moves into the session. It points to the provider
    // itself, not to the unique_ptr, so it stays usable while the session object lives.
    auto provider = std::make_unique<ScriptedDialogProvider>();
    ScriptedDialogProvider& scripted = *provider;
    UiSession scope(std::move(provider));
    // The first two inputs do not evaluate; the other two are numbers outside the range of the
    // line width.
    for (const char* typed : {"3+", "abc", "101", "-1"}) {
        auto rect = Rectangle({0, 0, 1000, 1000});
        rect->FLineWidth = 666;
        // The provider is shared by the four rounds, so its record is emptied here and the count
        // of one below refers to this round alone.
        scripted.MessageBoxes.clear();
        // The answer is queued before the dialog opens, because the message box comes up inside
        // the OK click and needs its reply at once.
        scripted.AnswerMessageBox(mrOk);
        EXPECT_TRUE(EditWith(*rect, [&](QWidget* form) {
            auto* tabs = Find<QTabWidget>(form, "PageControl");
            auto* edit = Find<TFloatEdit>(form, "LineWidthEdit");
            Retype(edit, typed);
            EXPECT_FALSE(edit->IsValid()) << typed;
            EXPECT_EQ(edit->TextColor(), edit->InvalidTextColor()) << typed;
            // Moves the focus to another field and gives the dialog a second change. The focus
            // check below then shows that the refused OK brought the focus back, and the name
            // check at the end that the refusal lost no other input.
            Retype(Find<QLineEdit>(form, "NameEdit"), "Box");
            ClickOk(form);
            EXPECT_TRUE(form->isVisible()) << typed << ": the dialog stays open";
            EXPECT_EQ(scripted.MessageBoxes.size(), 1u) << typed << ": and says why";
            EXPECT_EQ(tabs->currentIndex(), 1) << typed;
            EXPECT_EQ(form->focusWidget(), edit) << typed;
            // After the mended value, the OK click that EditWith adds closes the dialog. Four
            // steps of 222.25 make the 889 expected below.
            Retype(edit, "4");
        })) << typed;
        EXPECT_EQ(rect->FLineWidth, 889) << typed;
        EXPECT_EQ(rect->FName, "Box") << typed;
    }
}

TEST(PropertyEditor, PositionInTheDisplayUnit) {
    TDesignerSetup setup;
    setup.DisplayUnits = 0; // millimetres
    // Both lengths of 2521 are one unit more than a millimetre, so a field that was rewritten from
    // its rounded text would show up as 2520.
    auto rect = Rectangle({2521, 2521, 12601, 7561});
    EXPECT_TRUE(EditWith(
        *rect,
        [](QWidget* form) {
            EXPECT_EQ(Find<TFloatEdit>(form, "LeftEdit")->text().toStdString(), FormatLength(2521, 0));
            Retype(Find<TFloatEdit>(form, "HeightEdit"), "3");
        },
        false, setup));
    // Only the height moved; the untouched fields keep their exact lengths.
    EXPECT_EQ(rect->FRect, (TRect{2521, 2521, 12601, 2521 + 3 * 2520}));

    // A new left edge moves the object and does not stretch it: -2 mm puts the left at -5040, and
    // the width of 2520 is kept, so the right edge follows to -2520.
    rect = Rectangle({0, 0, 2520, 2520});
    EXPECT_TRUE(EditWith(
        *rect, [](QWidget* form) { Retype(Find<TFloatEdit>(form, "LeftEdit"), "-2"); }, false, setup));
    EXPECT_EQ(rect->FRect, (TRect{-5040, 0, -2520, 2520}));
}

TEST(PropertyEditor, LineEndsStylesAndAngle) {
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    // The kind and the size of a line end are packed into one value by MakeLineEnd, while the
    // dialog shows them in two controls. Choosing "None" stores 0, so the size 5 goes with it.
    line->FLineStart = MakeLineEnd(leArrow2, 5);
    line->FLineEnd = MakeLineEnd(leNone, 0);
    EXPECT_TRUE(EditWith(*line, [](QWidget* form) {
        EXPECT_EQ(Find<QComboBox>(form, "LineStartBox")->currentText(), "Arrow 2");
        EXPECT_EQ(Find<TIntegerEdit>(form, "LineStartEdit")->Value(), 5);
        EXPECT_EQ(Find<TIntegerEdit>(form, "LineEndEdit")->Value(), 2); // the default, as "None" has no size
        ChooseItem(Find<QComboBox>(form, "LineStartBox"), "None");
        ChooseItem(Find<QComboBox>(form, "LineEndBox"), "Circle");
        ChooseItem(Find<QComboBox>(form, "LineStyleBox"), "-----------------");
    }));
    EXPECT_EQ(line->FLineStart, 0);
    // Only the kind was chosen for this end; the size comes from the number box, which already
    // stood at 2.
    EXPECT_EQ(line->FLineEnd, MakeLineEnd(leCircle, 2));
    EXPECT_EQ(line->FLineStyle, 0x21);

    TMetafileObject metafile;
    metafile.FRect = {0, 0, 1000, 1000};
    // The angle is stored in radians with the opposite sign of the degrees shown: -pi/2 reads as
    // "90", and typing 45 stores -pi/4. The comparison uses float tolerance because of the
    // conversion.
    metafile.FAngle = static_cast<float>(-std::numbers::pi / 2);
    EXPECT_TRUE(EditWith(metafile, [](QWidget* form) {
        EXPECT_EQ(Find<TFloatEdit>(form, "AngleEdit")->text(), "90");
        Retype(Find<TFloatEdit>(form, "AngleEdit"), "45");
    }));
    EXPECT_FLOAT_EQ(metafile.FAngle, static_cast<float>(-std::numbers::pi / 4));
}

TEST(PropertyEditor, AnchorBoxesExcludeEachOther) {
    auto rect = Rectangle({0, 0, 1000, 1000});
    // Starts with one side anchor in each direction, so that each scale box has something to
    // switch off. Clicking the horizontal one clears the left anchor at once, while the dialog is
    // still open.
    rect->FAnchors = anLeft | anTop;
    EXPECT_TRUE(EditWith(
        *rect,
        [](QWidget* form) {
            QTest::mouseClick(Find<QCheckBox>(form, "HorzScaleAnchorBox"), Qt::LeftButton);
            EXPECT_FALSE(Find<QCheckBox>(form, "LeftAnchorBox")->isChecked());
            QTest::mouseClick(Find<QCheckBox>(form, "VertScaleAnchorBox"), Qt::LeftButton);
        },
        true));
    EXPECT_EQ(rect->FAnchors, anScaleX | anScaleY);

    // This time the object is edited as one outside a group. Only the bottom box is clicked, yet
    // the result is anBottom alone: the horizontal scale flag left from the first dialog is gone
    // as well.
    EXPECT_TRUE(EditWith(*rect, [](QWidget* form) {
        QTest::mouseClick(Find<QCheckBox>(form, "BottomAnchorBox"), Qt::LeftButton);
    }));
    EXPECT_EQ(rect->FAnchors, anBottom);

    // A curve line offers no side anchors even inside a group, only scaling. The form is built
    // with the group flag set, without which the scale box would not be a fair check.
    TCurveLineObject curve;
    TPropertyEditorForm curveForm(curve, {}, true, {});
    for (const char* side : {"LeftAnchorBox", "RightAnchorBox", "TopAnchorBox", "BottomAnchorBox"})
        EXPECT_FALSE(Find<QCheckBox>(&curveForm, side)->isEnabled()) << side;
    EXPECT_TRUE(Find<QCheckBox>(&curveForm, "HorzScaleAnchorBox")->isEnabled());
}

TEST(PropertyEditor, ColorPanelsAndGradientDirection) {
    TColorChooser previous =
        SetColorChooser([](TColor, QWidget*) { return std::optional<TColor>(RGB(255, 0, 0)); });
    auto rect = Rectangle({0, 0, 1000, 1000});
    rect->FLineColor = clBlack;
    // Three different byte values make a swapped order visible: the panel text has to read red,
    // green, blue.
    rect->FFillColor = RGB(0x12, 0x34, 0x56);
    rect->FGradientColor = clNone;
    EXPECT_TRUE(EditWith(*rect, [](QWidget* form) {
        auto* fill = Find<TColorPanel>(form, "FillColorPanel");
        EXPECT_EQ(fill->text(), "123456");
        auto* tabs = form->findChild<QTabWidget*>();
        // Brings the style tab to the front, so that the controls clicked next are on show.
        tabs->setCurrentIndex(1);
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton); // line colour cleared
        QTest::mouseClick(Find<TColorPanel>(form, "GradientColorPanel"), Qt::LeftButton);
        EXPECT_EQ(Find<TColorPanel>(form, "GradientColorPanel")->text(), "FF0000");
        QTest::mouseClick(Find<QPushButton>(form, "DirectionButton"), Qt::LeftButton);
    }));
    EXPECT_EQ(rect->FLineColor, clNone);
    EXPECT_EQ(rect->FFillColor, RGB(0x12, 0x34, 0x56));
    // The gradient direction is kept in the top bit of the gradient colour. One click on the
    // direction button sets it, while the panel goes on showing the plain colour FF0000.
    EXPECT_EQ(rect->FGradientColor, RGB(255, 0, 0) | 0x80000000u);
    // Later tests would otherwise get red from each colour prompt.
    SetColorChooser(previous);

    EXPECT_EQ(ColorPanelText(clNone), "None");
    // The sum is twice the red plus three times the green plus the blue. At 700 the text is black
    // and at 599 it is not, so the limit lies above 599 and no higher than 700.
    EXPECT_TRUE(ColorWantsBlackText(RGB(200, 100, 0))); // 400 + 300 = 700
    EXPECT_FALSE(ColorWantsBlackText(RGB(0, 199, 2)));  // 597 + 2 = 599
}

// The remembered tab is static and passes from one dialog to the next, so the order of the three
// dialogs matters: the first leaves tab 1 behind, the second opens there, and the group, which has
// no style tab, sets it back to 0.
TEST(PropertyEditor, TheTabShownLastOpensAgain) {
    auto rect = Rectangle({0, 0, 1000, 1000});
    EditWith(*rect, [](QWidget* form) { form->findChild<QTabWidget*>()->setCurrentIndex(1); });
    EXPECT_EQ(TPropertyEditorForm::RememberedTab(), 1);
    EditWith(*rect, [](QWidget* form) { EXPECT_EQ(form->findChild<QTabWidget*>()->currentIndex(), 1); });
    // Without a visible style tab the general tab opens with the name field focused.
    TGroupObject group;
    EditWith(group, [](QWidget* form) {
        EXPECT_EQ(form->findChild<QTabWidget*>()->currentIndex(), 0);
        EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(form, "NameEdit"));
    });
    EXPECT_EQ(TPropertyEditorForm::RememberedTab(), 0);
}

TEST(PropertyEditor, SelectionWritesOnlyChangedCommonProperties) {
    // The list gets three selected rectangles, one unselected and one selected ellipse, which
    // makes the four objects in the title. Their positions, sizes and colours differ, so any value
    // copied from one object to the others would be noticed.
    TBaseObjectList list;
    const TRect rects[] = {{0, 0, 1000, 2000}, {5000, 100, 8000, 900}, {-300, 40, 2700, 60}};
    const TColor colours[] = {clRed, clGreen, clBlue};
    for (int i = 0; i < 3; ++i) {
        auto rect = Rectangle(rects[i]);
        rect->FLineColor = colours[i];
        rect->FSelected = true;
        list.Add(std::move(rect));
    }
    auto unselected = Rectangle({0, 0, 10, 10});
    list.Add(std::move(unselected));
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = {0, 0, 500, 500};
    ellipse->FSelected = true;
    list.Add(std::move(ellipse));

    TDesignerSetup setup;
    setup.DisplayUnits = 0;
    WhenModal([](QWidget* form) {
        EXPECT_EQ(form->windowTitle(), "Properties (4 objects)");
        // Height exists in all four selected objects, the corner radius only in the rectangles.
        // Both are typed in millimetres: 2 becomes 5040 and 1 becomes 2520.
        Retype(Find<TFloatEdit>(form, "HeightEdit"), "2");
        Retype(Find<TFloatEdit>(form, "CornerRadiusEdit"), "1");
        ClickOk(form);
    });
    EXPECT_TRUE(EditSelectionProperties(nullptr, list, setup));
    for (int i = 0; i < 3; ++i) {
        const TRect& r = list.Object(i)->FRect;
        // Each object keeps its own top edge and gets the new height below it; for the second one
        // the bottom becomes 100 + 5040 = 5140. The colours were not edited and have to stay
        // different.
        EXPECT_EQ(r, (TRect{rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Top + 5040})) << i;
        EXPECT_EQ(list.Object(i)->GetProperty(propLineColor).AsColor(), colours[i]) << i;
        EXPECT_EQ(list.Object(i)->GetProperty(propCornerRadius).AsInt(), 2520) << i;
    }
    EXPECT_EQ(list.Object(3)->FRect, (TRect{0, 0, 10, 10}));
    EXPECT_EQ(list.Object(4)->FRect, (TRect{0, 0, 500, 5040})); // the ellipse has no corner radius

    // Nothing selected: no dialog, no change.
    for (int i = 0; i < list.Count(); ++i)
        list.Object(i)->FSelected = false;
    EXPECT_FALSE(EditSelectionProperties(nullptr, list, setup));
}

TEST(PropertyEditor, LinkPointsCanBeCleared) {
    auto rect = Rectangle({0, 0, 1000, 1000});
    rect->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0}, {1, 0.5}});
    EXPECT_TRUE(EditWith(*rect, [](QWidget* form) {
        auto* caption = Find<QLabel>(form, "LinkPointsRowCaption");
        EXPECT_EQ(caption->text().trimmed(), "2 link points defined");
        // The click empties the dialog's list and the caption follows at once; the object itself
        // is checked only after OK.
        QTest::mouseClick(Find<QPushButton>(form, "ClearLinksButton"), Qt::LeftButton);
        EXPECT_EQ(caption->text().trimmed(), "0 link points defined");
    }));
    EXPECT_TRUE(rect->FLinkPoints.empty());

    // "Edit" hands a copy to the link point editor; its OK replaces the list.
    rect->SetProperty(propLinkPoints, TFloatPointArray{{0.5, 0}, {1, 0.5}});
    EXPECT_TRUE(EditWith(*rect, [](QWidget* form) {
        // Registered inside the outer callback and before the "Edit" click, because that click
        // does not return until the link point editor is closed. Two modal dialogs are open at
        // that moment, and each has its own callback.
        WhenModal([](QWidget* editor) {
            auto* linkEditor = qobject_cast<TLinkEditorForm*>(editor);
            ASSERT_NE(linkEditor, nullptr);
            // No point is selected first, so the button takes away {1, 0.5} and leaves {0.5, 0}.
            // The caption shows one point as soon as the editor closes.
            QTest::mouseClick(linkEditor->DeleteButton(), Qt::LeftButton); // the last point
            QTest::mouseClick(linkEditor->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(Find<QPushButton>(form, "EditLinksButton"), Qt::LeftButton);
        EXPECT_EQ(Find<QLabel>(form, "LinkPointsRowCaption")->text().trimmed(), "1 link points defined");
    }));
    EXPECT_EQ(rect->FLinkPoints, (TFloatPointArray{{0.5, 0}}));
}

} // namespace
} // namespace markplate
