// "Find text..." in a shown window: the find dialog driven by real key presses and clicks.
#include "editor/command_table.h"
#include "editor_ui/find_text_form.h"
#include "editor_ui/main_form.h"
#include "model/group_object.h"
#include "model/text_object.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace markplate {
namespace {

class FindText : public WindowTest {
protected:
    void Open() {
        OpenWindow();
        QApplication::processEvents();
    }

    static TTextObject* AddText(TBaseObjectList& List, const std::string& Text) {
        auto text = TBaseObject::CreateNew<TTextObject>();
        text->SetProperty(propText, Text);
        TTextObject* result = text.get();
        List.Add(std::move(text));
        return result;
    }
    static TGroupObject* AddGroup(TBaseObjectList& List) {
        auto group = TBaseObject::CreateNew<TGroupObject>();
        TGroupObject* result = group.get();
        List.Add(std::move(group));
        return result;
    }

    void Press(QAbstractButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }
};

TEST_F(FindText, FindNextCyclesThroughTheMatchesAndTellsTheEndOnce) {
    Open();
    TDiagramPage& page = *Form->Document().Page(0);
    TTextObject* capitals = AddText(*page.Layer(0), "xyABCxy");
    TGroupObject* outer = AddGroup(*page.Layer(0));
    AddText(AddGroup(outer->FMembers)->FMembers, "an abc inside");
    while (page.Count() < 2)
        page.AppendLayer();
    TTextObject* marked = AddText(*page.Layer(1), "a\\Bb\\bc");

    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    auto* dialog = Form->findChild<TFindTextForm*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->FindNextButton()->isEnabled());
    QTest::keyClicks(dialog->TextField(), "abc");
    ASSERT_TRUE(dialog->FindNextButton()->isEnabled());

    // Capitals match without "Match case", the outer group stands for its nested text, markup is ignored.
    Script->AnswerMessageBox(mrOk);
    for (int round = 0; round < 2; ++round) {
        Press(dialog->FindNextButton());
        EXPECT_EQ(Form->Core().ActiveObject(), capitals);
        Press(dialog->FindNextButton());
        EXPECT_EQ(Form->Core().ActiveObject(), outer);
        Press(dialog->FindNextButton());
        EXPECT_EQ(Form->Core().ActiveObject(), marked);
        EXPECT_EQ(Form->Core().ActiveLayerIndex(), 1);
        EXPECT_EQ(Script->MessageBoxes.size(), size_t(round));
        // The end of the document: told once, then the next press starts from the beginning.
        Press(dialog->FindNextButton());
        ASSERT_EQ(Script->MessageBoxes.size(), size_t(round + 1));
        EXPECT_EQ(Script->MessageBoxes.back().Text, "Text not found");
        EXPECT_EQ(Script->MessageBoxes.back().Kind, mtInformation);
        Script->AnswerMessageBox(mrOk);
    }

    // "Match case" starts a new search in which the capitals no longer match.
    Press(dialog->FindNextButton());
    EXPECT_EQ(Form->Core().ActiveObject(), capitals);
    // On the box itself: the check box is wider than its box and caption.
    QTest::mouseClick(dialog->MatchCaseBox(), Qt::LeftButton, {},
                      QPoint(6, dialog->MatchCaseBox()->height() / 2));
    ASSERT_TRUE(dialog->MatchCaseBox()->isChecked());
    Press(dialog->FindNextButton());
    EXPECT_EQ(Form->Core().ActiveObject(), outer);

    // The command again forgets the search: the next press starts from the beginning.
    Press(dialog->FindNextButton());
    EXPECT_EQ(Form->Core().ActiveObject(), marked);
    Form->Command(cmd::FindText).Execute();
    EXPECT_EQ(dialog->Search(), nullptr);
    QTest::keyClick(dialog->TextField(), Qt::Key_Return);
    EXPECT_EQ(Form->Core().ActiveObject(), outer);
}

} // namespace
} // namespace markplate
