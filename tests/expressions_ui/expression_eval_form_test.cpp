/*
 * Drives the expression evaluator form as a user would, with key presses, clicks and double
 * clicks, and checks the result label, the caret and the symbol list. Text goes from the memo
 * through the run button into the evaluator, which may define symbols in the fixture's table; the
 * list's model must then show the same rows as that table. Input and message boxes are answered by
 * a scripted provider, and the modal entry point is operated from a timer that fires inside its
 * event loop.
 */
#include "dialogs/ui_session.h"
#include "expressions/evaluator.h"
#include "expressions_ui/expression_eval_form.h"
#include "scripted_dialog_provider.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace markplate {
namespace {

class EvalForm : public ::testing::Test {
protected:
    // The form has to be the active window before a test starts, since the focus checks and the
    // keyboard handling depend on it.
    void SetUp() override {
        form = std::make_unique<TExpressionEvalForm>(&table);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Replaces the whole memo text and clicks the run button, so each call evaluates its text
    // afresh. Symbols defined by earlier calls stay in the table. Returns the label text, which is
    // the error message when evaluation fails.
    QString Evaluate(const char* text) {
        form->ExpressionMemo->setPlainText(QString::fromLatin1(text));
        QTest::mouseClick(form->RunButton, Qt::LeftButton);
        return form->ResultLabel->text();
    }

    // Model rows have the same order as the table, so a table index serves as a row number. It is
    // -1 for an undefined name.
    int Row(const char* name) { return table.IndexOf(name); }
    QString Cell(int row, int column) { return form->Model()->index(row, column).data().toString(); }

    // Declared before the form so that it is destroyed after it; the form is given a pointer to
    // this table.
    TSymbolTable table;
    std::unique_ptr<TExpressionEvalForm> form;
};

TEST_F(EvalForm, ResultLines) {
    EXPECT_EQ(form->windowTitle(), "Expression evaluator");
    EXPECT_EQ(form->HelpLabel->text(), QString::fromLatin1(TExpressionEvalForm::HelpText));
    EXPECT_TRUE(form->HelpLabel->text().startsWith("Operators:\n&\tLogical AND\n|\tLogical OR\n"));
    EXPECT_TRUE(
        form->HelpLabel->text().endsWith("\n\nDefining symbols:\n:Name = Value;\n:Func(x) = Expression;"));
    EXPECT_EQ(Evaluate("255"), "255     Hex: FF     Bin: 11111111");
    EXPECT_EQ(Evaluate("256"), "256     Hex: 100");
    EXPECT_EQ(Evaluate("1e-5"), "1.00000000000000E-5");
    EXPECT_EQ(form->LastValue(), 1e-5L);
    form->ExpressionMemo->setPlainText("3*7");
    // F5 in the memo evaluates just as the run button does: 3*7 is 21, hex 15.
    QTest::keyClick(form->ExpressionMemo, Qt::Key_F5);
    EXPECT_EQ(form->ResultLabel->text(), "21     Hex: 15     Bin: 00010101");
}

TEST_F(EvalForm, ErrorPlacesTheCaretAndKeepsTheLastValue) {
    Evaluate("4");
    EXPECT_EQ(Evaluate("2+"), "Value expected");
    // The caret goes to where the parser stopped, here the end of the two-character text.
    EXPECT_EQ(form->ExpressionMemo->textCursor().position(), 2);
    EXPECT_TRUE(form->ExpressionMemo->hasFocus());
    EXPECT_EQ(form->LastValue(), 4);
    // The line break counts as one position: 1, +, break, 2 and * take 0 to 4, so the offending
    // minus is at 5.
    EXPECT_EQ(Evaluate("1+\n2*-3"), "Unexpected character: -");
    EXPECT_EQ(form->ExpressionMemo->textCursor().position(), 5);
}

TEST_F(EvalForm, SymbolRowsFollowTheTable) {
    int rows = form->Model()->rowCount();
    EXPECT_EQ(rows, table.Count());
    Evaluate(":k=7; :f(t)=t*2; :g()=1+1; k");
    // One new row each for k, f and g; the closing k is evaluated and defines nothing.
    EXPECT_EQ(form->Model()->rowCount(), rows + 3);
    EXPECT_EQ(Cell(Row("k"), 0), "k");
    EXPECT_EQ(Cell(Row("k"), 1), "7");
    EXPECT_EQ(Cell(Row("f"), 0), "f(t)");
    EXPECT_EQ(Cell(Row("f"), 1), "t*2");
    // A definition with empty parentheses is listed by its bare name, while f shows its parameter.
    EXPECT_EQ(Cell(Row("g"), 0), "g");
    EXPECT_EQ(Cell(Row("g"), 1), "1+1");
    EXPECT_EQ(Cell(Row("if"), 0), "if(condition,trueVal,falseVal)");
    EXPECT_EQ(Cell(Row("if"), 1), "Conditional value");
    EXPECT_EQ(Cell(Row("num.root"), 0), "num.root(expression,x)");
    EXPECT_EQ(Cell(Row("sin"), 0), "sin(x)");
    EXPECT_EQ(Cell(Row("sin"), 1), "Standard function");
    EXPECT_EQ(Cell(Row("sqrt"), 1), "Square root");
    EXPECT_EQ(Cell(Row("Gb"), 1), "1,073,741,824");
    EXPECT_EQ(Cell(Row("num.Guess"), 1), "0.500000001");
    EXPECT_EQ(form->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Symbol");
    EXPECT_EQ(form->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Description");
    EXPECT_EQ(form->ListView->columnWidth(0), 150);
}

TEST_F(EvalForm, UsingRowsInsertsNames) {
    form->ExpressionMemo->setPlainText("2*");
    form->ExpressionMemo->moveCursor(QTextCursor::End);
    QModelIndex pi = form->Model()->index(Row("pi"), 0);
    // visualRect yields a usable position only for a row inside the viewport, so the row is
    // scrolled into view first.
    form->ListView->scrollTo(pi);
    QPoint centre = form->ListView->visualRect(pi).center();
    // A double click follows a first click on the same row.
    QTest::mousePress(form->ListView->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(form->ListView->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(form->ListView->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(form->ExpressionMemo->toPlainText(), "2*pi");
    form->ListView->setFocus();
    form->ListView->setCurrentIndex(form->Model()->index(Row("sin"), 0));
    QTest::keyClick(form->ListView, Qt::Key_Return);
    // A function is inserted with an opening bracket, ready for its arguments, whereas the value
    // pi went in bare. Text lands at the caret, directly behind what was inserted before.
    EXPECT_EQ(form->ExpressionMemo->toPlainText(), "2*pisin(");
    form->ListView->setCurrentIndex(form->Model()->index(Row("num.min"), 0));
    QTest::keyClick(form->ListView, Qt::Key_Enter);
    EXPECT_EQ(form->ExpressionMemo->toPlainText(), "2*pisin(num.min(");
}

TEST_F(EvalForm, EditingAParameterValue) {
    auto* provider = new ScriptedDialogProvider;
    // The session gets ownership of the provider; the raw pointer stays behind to queue answers
    // and read what was asked.
    UiSession scope{std::unique_ptr<DialogProvider>(provider)};
    // The three input answers are used up in this order, one for each UseRow call below. The
    // message box answer belongs to the second call, whose "2+" cannot be evaluated.
    provider->AnswerInputQuery(std::string("2*3"));
    provider->AnswerInputQuery(std::string("2+"));
    provider->AnswerMessageBox(mrOk);
    provider->AnswerInputQuery(std::nullopt);
    int row = Row("num.Guess");
    form->UseRow(row);
    ASSERT_EQ(provider->InputQueries.size(), 1u);
    EXPECT_EQ(provider->InputQueries[0].Caption, "Change value");
    EXPECT_EQ(provider->InputQueries[0].Prompt, "num.Guess =");
    EXPECT_EQ(provider->InputQueries[0].Value, "0.500000001");
    EXPECT_EQ(provider->InputQueries[0].Width, 180);
    // The answer is evaluated as an expression, so 2*3 is stored as 6.
    EXPECT_EQ(Cell(row, 1), "6");
    form->UseRow(row); // an error leaves the value and is reported
    ASSERT_EQ(provider->MessageBoxes.size(), 1u);
    // The box adds a full stop to the evaluator's message, which the result label shows without
    // one.
    EXPECT_EQ(provider->MessageBoxes[0].Text, "Value expected.");
    EXPECT_EQ(provider->MessageBoxes[0].Kind, mtError);
    form->UseRow(row); // cancelled
    EXPECT_EQ(Cell(row, 1), "6");
    EXPECT_EQ(provider->PendingAnswers(), 0u);
    // Using a parameter row edits its value and inserts nothing into the memo.
    EXPECT_EQ(form->ExpressionMemo->toPlainText(), "");
}

TEST_F(EvalForm, KeysDeleteResetAndLetters) {
    form->ListView->setFocus();
    EXPECT_FALSE(form->ActionDeleteSymbol->isEnabled());
    // Byte order puts num.Guess ahead of num.min, num.root and num.solve, because the capital G
    // sorts before small letters.
    QTest::keyClick(form->ListView, Qt::Key_N);
    EXPECT_EQ(form->ListView->currentIndex().row(), Row("num.Guess"));
    // The letter search respects case: Shift+M reaches Mb.
    QTest::keyClick(form->ListView, Qt::Key_M, Qt::ShiftModifier);
    EXPECT_EQ(form->ListView->currentIndex().row(), Row("Mb"));
    EXPECT_TRUE(form->ActionDeleteSymbol->isEnabled());
    int count = table.Count();
    QTest::keyClick(form->ListView, Qt::Key_Delete);
    EXPECT_EQ(table.Count(), count - 1);
    EXPECT_EQ(Row("Mb"), -1);
    EXPECT_EQ(form->Model()->rowCount(), count - 1);
    // Resetting restores the deleted Mb, which brings both counts back to their starting value.
    form->ActionResetSymbols->trigger();
    EXPECT_EQ(table.Count(), count);
    EXPECT_EQ(form->Model()->rowCount(), count);
}

TEST(ShowExpressionEvaluator, SecondOpeningShowsThePreviousExpressionSelected) {
    TSymbolTable table;
    // The remembered expression outlives each form, so it is cleared here to keep an earlier
    // opening from filling the memo.
    LastEvaluatorExpression().clear();
    // ShowExpressionEvaluator blocks in a modal loop, so the steps are queued beforehand and run
    // once that loop processes the timer.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TExpressionEvalForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Sums");
        EXPECT_EQ(form->ResultLabel->text(), "");
        EXPECT_EQ(form->Model()->rowCount(), form->Table().Count());
        form->ExpressionMemo->setPlainText(":q=20; q+1");
        QTest::mouseClick(form->RunButton, Qt::LeftButton);
        form->ActionClose->trigger();
    });
    // q is 20, so the last value is 21, and closing the form returns it.
    EXPECT_EQ(ShowExpressionEvaluator(&table, "Sums"), 21);
    EXPECT_EQ(LastEvaluatorExpression(), ":q=20; q+1");
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TExpressionEvalForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Expression evaluator");
        EXPECT_EQ(form->ExpressionMemo->textCursor().selectedText(), ":q=20; q+1");
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowExpressionEvaluator(&table), 0); // nothing evaluated this time
    // q was defined during the first opening and remains, as both openings worked on the caller's
    // table.
    EXPECT_GE(table.IndexOf("q"), 0);
}

} // namespace
} // namespace markplate
