/*
 * Exercises the integer and float edit fields and the modal number prompts built on them. Typed
 * text is evaluated on every change: a result within the limits becomes the value, one outside
 * them is clamped and marked invalid, and text that cannot be evaluated leaves the value alone.
 * Spinning by key, button or wheel changes value and text together. The prompts check the text
 * again on OK, explain a refusal in a message box and stay open, so the tests queue one scripted
 * answer for each refusal.
 */
#include "dialogs/ui_session.h"
#include "expressions/symbols.h"
#include "expressions_ui/numeric_queries.h"
#include "expressions_ui/value_edit.h"
#include "scripted_dialog_provider.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

namespace markplate {
namespace {

const QColor Maroon(128, 0, 0);

// Types key by key, so the field evaluates every intermediate text as well: "300" passes through 3
// and 30. Use Paste where such an intermediate value would spoil the check.
void Retype(QLineEdit& edit, const char* text) {
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QString::fromLatin1(text));
}

// Replaces the text in one change, as pasting does.
void Paste(QLineEdit& edit, const char* text) {
    edit.selectAll();
    edit.insert(QString::fromLatin1(text));
}

TEST(IntegerEdit, TypingEvaluatesClampsAndMarksInvalidText) {
    TIntegerEdit edit;
    int changes = 0;
    edit.OnChangeValue = [&] { ++changes; };
    // The 50 lies within the default limits, which the checks below show to be 0 and 100.
    edit.SetValue(50);
    EXPECT_EQ(edit.text(), "50");
    EXPECT_EQ(changes, 0); // displaying is no change
    const QColor normal = edit.TextColor();

    Retype(edit, "2*30");
    EXPECT_EQ(edit.Value(), 60);
    EXPECT_TRUE(edit.IsValid());
    EXPECT_EQ(edit.TextColor(), normal);

    // The value is clamped to 100, but the text stays as typed and turns maroon, so the user can
    // go on editing it.
    Retype(edit, "300");
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_FALSE(edit.IsValid());
    EXPECT_EQ(edit.TextColor(), Maroon);
    EXPECT_EQ(edit.text(), "300");

    // Starts again from a known valid value, so that the next check can tell a kept value from a
    // clamped one.
    edit.SetValue(50);
    EXPECT_TRUE(edit.IsValid());
    changes = 0;
    // Pasted, because typing the 2 first would already have made the value 2 instead of leaving it
    // at 50.
    Paste(edit, "2.5");
    EXPECT_EQ(edit.Value(), 50);
    EXPECT_FALSE(edit.IsValid());
    EXPECT_EQ(edit.TextColor(), Maroon);
    EXPECT_EQ(edit.text(), "2.5");
    EXPECT_GT(changes, 0); // invalid text is reported too

    Retype(edit, "-4");
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_FALSE(edit.IsValid());
    // A dollar sign introduces hexadecimal: 1F is 16 + 15 = 31.
    Retype(edit, "$1F");
    EXPECT_EQ(edit.Value(), 31);
    EXPECT_EQ(edit.TextColor(), normal);
    Retype(edit, "2.99999");
    EXPECT_EQ(edit.Value(), 3); // within 0.0001 of an integer

    // Simple mode takes plain numbers and no expressions, though spaces around the number are
    // still allowed.
    edit.SetSimpleValue(true);
    Retype(edit, "1+1");
    EXPECT_FALSE(edit.IsValid());
    Retype(edit, " 42 ");
    EXPECT_TRUE(edit.IsValid());
    EXPECT_EQ(edit.Value(), 42);
}

TEST(IntegerEdit, LimitsAndSpinning) {
    TIntegerEdit edit;
    edit.SetMin(-1000);
    edit.SetMax(1000);
    // A negative increment multiplies and divides instead of adding: with -2, up turns 10 into 20
    // and down turns 10 into 5.
    edit.SetSpinIncrement(-2);
    ASSERT_TRUE(edit.HasSpinButton());
    edit.SetValue(10);
    edit.SpinUp();
    EXPECT_EQ(edit.Value(), 20);
    edit.SetValue(10);
    edit.SpinDown();
    EXPECT_EQ(edit.Value(), 5);
    // Down divides, so a negative value moves up towards zero: -7 / 2 gives -3.
    edit.SetValue(-7);
    edit.SpinDown();
    EXPECT_EQ(edit.Value(), -3); // division toward zero
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());

    edit.SetSpinIncrement(300);
    edit.SetValue(900);
    int changes = 0;
    edit.OnChangeValue = [&] { ++changes; };
    // 900 + 300 would be 1200, so the step stops at Max. The step down then starts from the
    // clamped 1000 and gives 700.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 1000); // clamped
    EXPECT_EQ(edit.text(), "1000");
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 700);
    // Unlike SetValue, spinning reports its change, once for each key press.
    EXPECT_EQ(changes, 2);

    // Narrowing a limit pulls the current 700 down to 500 and rewrites the text at once.
    edit.SetMax(500);
    EXPECT_EQ(edit.Value(), 500);
    EXPECT_EQ(edit.text(), "500");
    // Min is now above Max, 600 against 500, and Min decides the value.
    edit.SetMin(600);
    EXPECT_EQ(edit.Value(), 600);

    edit.SetSpinIncrement(0);
    EXPECT_FALSE(edit.HasSpinButton());
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 600); // no spin button, no spinning
}

TEST(FloatEdit, TypingKeepsTheTextAndReadsTheValue) {
    TFloatEdit edit;
    EXPECT_EQ(edit.text(), "0");
    Retype(edit, "pi");
    EXPECT_EQ(edit.text(), "pi");
    EXPECT_NEAR(static_cast<double>(edit.Value()), 3.14159265358979, 1e-12);
    EXPECT_TRUE(edit.IsValid());
    // The result ends up at Max, 100, and is marked invalid like any other value out of range.
    Retype(edit, "1/0");
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_FALSE(edit.IsValid());
    // Text that cannot be evaluated leaves the 100 from the previous step in place.
    Paste(edit, "2+");
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(edit.TextColor(), Maroon);

    // The format rounds the display only. The value keeps its third decimal, which shows as soon
    // as the format string allows it.
    edit.SetValue(2.345L);
    EXPECT_EQ(edit.text(), "2.35");
    edit.SetFormatString("0.000");
    EXPECT_EQ(edit.text(), "2.345");

    edit.SetSimpleValue(true);
    Retype(edit, "1+1");
    EXPECT_FALSE(edit.IsValid());
    // Simple mode accepts a comma as the decimal separator.
    Retype(edit, "1,5");
    EXPECT_TRUE(edit.IsValid());
    EXPECT_EQ(edit.Value(), 1.5L);
}

TEST(FloatEdit, SpinningWithShiftAndNegativeIncrements) {
    TFloatEdit edit;
    edit.SetMax(1000);
    edit.SetSpinIncrement(1);
    edit.SetValue(5);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 6);
    // Shift spins by a tenth of the increment: 6 + 0.1 = 6.1. The comparison allows a tolerance
    // because 0.1 has no exact binary form.
    QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(static_cast<double>(edit.Value()), 6.1, 1e-12);
    // 6.1 - 0.1 - 1 leads back to 5, the value the next steps start from.
    QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_NEAR(static_cast<double>(edit.Value()), 5, 1e-12);

    // With -10 each step is a factor of ten: 5 becomes 50, then 5, then 0.5.
    edit.SetSpinIncrement(-10);
    edit.SpinUp();
    EXPECT_NEAR(static_cast<double>(edit.Value()), 50, 1e-12);
    edit.SpinDown();
    edit.SpinDown();
    EXPECT_NEAR(static_cast<double>(edit.Value()), 0.5, 1e-12);
    EXPECT_EQ(edit.text(), "0.5");

    // The spin button's halves.
    edit.SetSpinIncrement(2);
    edit.resize(80, 24);
    edit.show();
    TSpinButton* button = edit.SpinButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), TSpinButton::ButtonWidth);
    // At the right edge, inside the frame, as high as the inner area.
    EXPECT_LT(button->geometry().right(), edit.width() - 1 + 1);
    EXPECT_GT(button->geometry().right(), edit.width() - 6);
    // Equal space above and below the button: twice its top plus its height makes up the height of
    // the field.
    EXPECT_EQ(button->geometry().top() * 2 + button->height(), edit.height());
    // The margin keeps the text from running underneath the button.
    EXPECT_EQ(edit.textMargins().right(), TSpinButton::ButtonWidth);
    // A click near the top spins up, 0.5 + 2 = 2.5. The two clicks near the bottom give 0.5 and
    // then -1.5, which is clamped to 0.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, 2));
    EXPECT_NEAR(static_cast<double>(edit.Value()), 2.5, 1e-12);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() - 2));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() - 2));
    EXPECT_NEAR(static_cast<double>(edit.Value()), 0, 1e-12); // clamped at Min
}

// Delivers a wheel event to the middle of the widget, bypassing the event queue, so its effect can
// be checked right after the call. A delta of 120 is one notch of a standard wheel, positive away
// from the user.
void SendWheel(QWidget* target, int delta) {
    QPointF local(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

TEST(ValueEdit, MouseWheelFocusesAndSpinsTheFieldUnderTheMouse) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* first = new TIntegerEdit;
    auto* second = new TIntegerEdit;
    auto* plain = new TIntegerEdit;
    // Adding a widget to the layout makes it a child of the form, which deletes it; the form
    // therefore has to outlive every use of these pointers.
    for (auto* edit : {first, second, plain}) {
        edit->SetValue(10);
        layout->addWidget(edit);
    }
    // The field called plain gets no increment and so has no spin button, which the last wheel
    // event relies on.
    first->SetSpinIncrement(1);
    second->SetSpinIncrement(5);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    SendWheel(second, 120); // not focused: it takes the focus and spins up once
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(second->Value(), 15);
    EXPECT_EQ(first->Value(), 10);
    SendWheel(second, -120); // focused: the field spins itself
    EXPECT_EQ(second->Value(), 10);
    // A wheel turn over the spin button counts for the field it belongs to.
    SendWheel(second->SpinButton(), 120);
    EXPECT_EQ(second->Value(), 15);
    SendWheel(plain, 120); // no spin button: left alone
    EXPECT_EQ(plain->Value(), 10);
    EXPECT_TRUE(second->hasFocus());
}

TEST(ValueEdit, EnterReachesTheDialogsDefaultButton) {
    auto* edit = new TIntegerEdit;
    TNumberQueryForm form("Width", "Line width:", edit, 180);
    form.show();
    edit->setFocus();
    // The field must let the Return key through to the dialog, where the default button accepts
    // it.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ValueEdit, RightAlignedFieldTurnsLeftWhileTheTextOverflows) {
    QWidget form;
    auto* edit = new TFloatEdit(&form);
    edit->SetMax(1e30L);
    edit->SetSpinIncrement(1);
    edit->SetAlignment(Qt::AlignRight);
    // Narrow enough for the 20 characters pasted below to overflow, but not for a short number.
    edit->setGeometry(0, 0, 70, 24);
    form.show();
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    Paste(*edit, "1+2+3+4+5+6+7+8+9+10");
    EXPECT_TRUE(edit->alignment() & Qt::AlignLeft);
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    QTest::keyClicks(edit, "+1");
    EXPECT_TRUE(edit->alignment() & Qt::AlignLeft);
    // The text had 20 characters when the alignment switched and 22 after "+1"; three deletions
    // leave 19, which turns the field right again.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace); // now shorter than when it switched
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
}

// Runs `step` on the prompt once it is open.
void WhenPromptOpens(std::function<void(TNumberQueryForm&)> step) {
    // Call this before the query, which blocks in its own modal loop where the timer then fires.
    // The step is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [step] {
        auto* form = qobject_cast<TNumberQueryForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        step(*form);
    });
}

TEST(NumberQueries, IntegerQueryExplainsAndAsksAgain) {
    auto* provider = new ScriptedDialogProvider;
    UiSession scope{std::unique_ptr<DialogProvider>(provider)};
    // One answer for each refused entry: 12.3 is no integer and 70 lies above 50.
    provider->AnswerMessageBox(mrOk);
    provider->AnswerMessageBox(mrOk);
    int32_t value = 5;
    int changes = 0;
    WhenPromptOpens([](TNumberQueryForm& form) {
        EXPECT_EQ(form.windowTitle(), "Radius");
        EXPECT_EQ(form.PromptLabel()->text(), "Corner radius:");
        EXPECT_EQ(form.Edit()->text(), "5");
        EXPECT_EQ(form.Edit()->selectedText(), "5");
        Retype(*form.Edit(), "12.3");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // A refused entry leaves the prompt open, so the next text can be typed into the same
        // field.
        EXPECT_TRUE(form.isVisible());
        Retype(*form.Edit(), "70");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        // Expressions are accepted here too: 2*6 gives 12, which is within 0 to 50.
        Retype(*form.Edit(), "2*6");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(IntegerQuery("Radius", "Corner radius:", value, 0, 50, 180, 1, [&] { ++changes; }));
    EXPECT_EQ(value, 12);
    // The callback runs on changes to the field, not just on acceptance, so the exact count
    // depends on the keys typed.
    EXPECT_GT(changes, 0);
    ASSERT_EQ(provider->MessageBoxes.size(), 2u);
    EXPECT_EQ(provider->MessageBoxes[0].Text, "Value must be integer.");
    EXPECT_EQ(provider->MessageBoxes[0].Kind, mtError);
    EXPECT_EQ(provider->MessageBoxes[0].Buttons, mbOK);
    EXPECT_EQ(provider->MessageBoxes[1].Text, "Value not in allowed range: [0 - 50].");
}

TEST(NumberQueries, FloatQueryShowsExpressionErrorsAndCancelKeepsTheValue) {
    auto* provider = new ScriptedDialogProvider;
    UiSession scope{std::unique_ptr<DialogProvider>(provider)};
    provider->AnswerMessageBox(mrOk);
    provider->AnswerMessageBox(mrOk);
    long double value = 1.5L;
    WhenPromptOpens([](TNumberQueryForm& form) {
        EXPECT_EQ(form.Edit()->text(), "1.5");
        // For text that cannot be evaluated the box shows the evaluator's own message with a full
        // stop added.
        Retype(*form.Edit(), "2*");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        Retype(*form.Edit(), "12.5");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(FloatQuery("Angle", "Rotate by:", value, 0, 10, 180, 0));
    // Neither refused entry reached the caller's variable, and cancelling leaves it at 1.5.
    EXPECT_EQ(value, 1.5L);
    ASSERT_EQ(provider->MessageBoxes.size(), 2u);
    EXPECT_EQ(provider->MessageBoxes[0].Text, "Value expected.");
    EXPECT_EQ(provider->MessageBoxes[1].Text, "Value not in allowed range: [0 - 10].");

    // No message box answers are left, so this entry has to be accepted straight away: pi lies
    // between 0 and 10, and Return stands in for the OK button.
    WhenPromptOpens([](TNumberQueryForm& form) {
        Retype(*form.Edit(), "pi");
        QTest::keyClick(form.Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(FloatQuery("Angle", "Rotate by:", value, 0, 10, 180, 0));
    EXPECT_NEAR(static_cast<double>(value), 3.14159265358979, 1e-12);
}

} // namespace
} // namespace markplate
