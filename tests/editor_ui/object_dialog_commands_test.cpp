// "Properties...", "Edit text..." and "Print..." in a shown window, with their dialogs answered as a person
// would: the open modal dialog is found from a timer and its buttons are pressed.
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "object_dialogs/property_editor_form.h"
#include "object_dialogs/text_editor_form.h"
#include "printing/diagram_printer.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace markplate {
namespace {

constexpr TColor kOldFill = RGB(0x12, 0x34, 0x56);

// The real Qt dialogs, answered on the screen.
class ObjectDialogCommands : public WindowTest {
protected:
    ObjectDialogCommands() : WindowTest(WindowDialogs::Qt) {}

    void TearDown() override {
        Watcher.reset();
        Form.reset();
    }

    void Open(int Pages = 1) {
        OpenWindow({.Pages = Pages, .Width = 400, .Height = 300});
        Form->Core().SetSetting(&TDesignerSetup::UndoHistory, 5);
        Form->Core().SetActiveLayer(0);
        QApplication::processEvents();
    }

    TRect UnitRect(int Left, int Top, int Right, int Bottom) const {
        return TRect{Units(Left), Units(Top), Units(Right), Units(Bottom)};
    }

    TDiagramLayer& Layer() { return *Form->Core().ActiveLayer(); }

    // Makes Obj the only selected, active object and lets the idle update enable the commands.
    void Activate(TBaseObject* Obj) {
        Form->Core().ClearUndoHistory();
        Form->Core().PushUndoSnapshot();
        Layer().DeselectAll();
        Form->Core().SetActiveObject(Obj);
        QApplication::processEvents();
    }

    TRectangleObject* AddBox() {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        box->FRect = UnitRect(40, 40, 140, 100);
        box->SetProperty(propFillColor, TPropertyValue(kOldFill));
        TRectangleObject* result = box.get();
        Layer().Add(std::move(box));
        return result;
    }

    TTextObject* AddText(const std::string& Text, TBaseObjectList& List) {
        auto text = TTextObject::CreateWithText(Text);
        text->FRect = UnitRect(200, 40, 300, 80);
        TTextObject* result = text.get();
        List.Add(std::move(text));
        return result;
    }

    // Answers the next modal dialog of class Dialog with Answer once it is open (the input that opens it
    // may run pending timers first); Opened tells whether one came. Any other modal dialog is closed
    // unanswered, so that a wrong dialog fails the test instead of waiting for a person forever.
    template <class Dialog> void WhenDialogOpens(std::function<void(Dialog&)> Answer) {
        Opened = false;
        Watcher = std::make_unique<QTimer>();
        QTimer* watcher = Watcher.get();
        QObject::connect(watcher, &QTimer::timeout, [this, watcher, Answer] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog == nullptr) {
                if (auto* other = qobject_cast<QDialog*>(modal)) {
                    ADD_FAILURE() << "unexpected dialog " << other->metaObject()->className();
                    other->reject();
                }
                return;
            }
            watcher->stop();
            Opened = true;
            Answer(*dialog);
        });
        watcher->start(5);
    }

    // Types Keys into the window as a person does: after a modal dialog closes the offscreen platform
    // leaves no window active (a desktop hands activation back to the editor), and window shortcuts only
    // reach the active window, so the window is activated first, as a click on it would.
    void Press(const char* Keys) {
        if (QApplication::activeWindow() != Form.get()) {
            Form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        }
        QTest::keySequence(Form.get(), QKeySequence(QString::fromLatin1(Keys)));
    }

    TColor FillOfFirst() { return Layer().Object(0)->GetProperty(propFillColor).AsColor(); }
    std::string TextOf(TBaseObject* Obj) { return Obj->GetProperty(propText).AsString(); }

    bool Opened = false;
    std::unique_ptr<QTimer> Watcher;
};

// In the property editor: picks red for the fill in the colour dialog, then presses Button.
void ChooseRedFillAndPress(TPropertyEditorForm& Dialog, const char* Button) {
    Dialog.Tabs()->setCurrentIndex(1);
    QTimer colorWatcher;
    QObject::connect(&colorWatcher, &QTimer::timeout, [&colorWatcher] {
        auto* colors = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (colors == nullptr)
            return;
        colorWatcher.stop();
        colors->setCurrentColor(QColor(255, 0, 0));
        colors->accept();
    });
    colorWatcher.start(5);
    auto* fill = Dialog.findChild<QWidget*>("FillColorPanel");
    ASSERT_NE(fill, nullptr);
    QTest::mouseClick(fill, Qt::LeftButton);
    auto* button = Dialog.findChild<QPushButton*>(Button);
    ASSERT_NE(button, nullptr);
    button->click();
}

TEST_F(ObjectDialogCommands, PropertiesWritesTheFillAsOneUndoStepOnlyWhenAccepted) {
    struct Case {
        const char* Button;
        TColor Fill;
        int UndoSteps;
    };
    for (const Case& c : {Case{"OKButton", RGB(255, 0, 0), 1}, Case{"CancelButton", kOldFill, 0}}) {
        SCOPED_TRACE(c.Button);
        Open();
        Activate(AddBox());
        TEditorCore& core = Form->Core();
        const int32_t undoBefore = core.Undo().UndoCount();
        const int32_t modifiedBefore = core.Modified();
        WhenDialogOpens<TPropertyEditorForm>(
            [&](TPropertyEditorForm& dialog) { ChooseRedFillAndPress(dialog, c.Button); });
        Press("Alt+Return");
        ASSERT_TRUE(Opened);
        EXPECT_EQ(FillOfFirst(), c.Fill);
        EXPECT_EQ(core.Undo().UndoCount() - undoBefore, c.UndoSteps);
        if (c.UndoSteps == 0) {
            EXPECT_EQ(core.Modified(), modifiedBefore);
        } else {
            EXPECT_EQ(core.Undo().UndoHint(), "Undo edit properties");
            QApplication::processEvents();
            Press("Ctrl+Z");
            EXPECT_EQ(FillOfFirst(), kOldFill);
        }
        Form.reset();
    }
}

// A double click with the edit tool opens the text editor for shapes and lines (they are text objects)
// and the property editor for other objects, here a group.
TEST_F(ObjectDialogCommands, DoubleClickOpensTheEditorOfTheObjectsKind) {
    Open();
    Form->Core().SetScrollPositions(0, 0);
    TRectangleObject* box = AddBox();
    auto group = std::make_unique<TGroupObject>();
    auto member = TBaseObject::CreateNew<TRectangleObject>();
    member->FRect = UnitRect(200, 140, 300, 200);
    group->FMembers.Add(std::move(member));
    group->UpdateGroupRect();
    Layer().Add(std::move(group));
    // Objects put straight into the layer: the frame shown must be drawn anew, as after any edit.
    Form->Core().InvalidateCanvas();
    QApplication::processEvents();
    QWidget* canvas = Form->Canvas();

    WhenDialogOpens<TTextEditorForm>([](TTextEditorForm& dialog) {
        dialog.RichEdit->setPlainText("Clicked");
        dialog.OkButton->click();
    });
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(90, 70));
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(90, 70));
    ASSERT_TRUE(Opened);
    EXPECT_EQ(TextOf(box), "Clicked");

    WhenDialogOpens<TPropertyEditorForm>([](TPropertyEditorForm& dialog) { dialog.reject(); });
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(250, 170));
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(250, 170));
    EXPECT_TRUE(Opened);
}

TEST_F(ObjectDialogCommands, EditTextWritesEverySelectedTextAndGroupTextMemberAsOneStep) {
    Open();
    TTextObject* loose = AddText("Loose", Layer());
    auto group = std::make_unique<TGroupObject>();
    auto member = TBaseObject::CreateNew<TRectangleObject>();
    member->FRect = UnitRect(40, 140, 140, 200);
    group->FMembers.Add(std::move(member));
    TTextObject* caption = AddText("Caption", group->FMembers);
    group->UpdateGroupRect();
    TGroupObject* grouped = group.get();
    Layer().Add(std::move(group));
    TRectangleObject* box = AddBox();
    Activate(loose);
    grouped->FSelected = true;
    box->FSelected = true;
    QApplication::processEvents();

    TEditorCore& core = Form->Core();
    const int32_t undoBefore = core.Undo().UndoCount();
    std::string stored;
    WhenDialogOpens<TTextEditorForm>([&](TTextEditorForm& dialog) {
        EXPECT_EQ(dialog.RichEdit->toPlainText().toStdString(), "Loose");
        dialog.RichEdit->setPlainText("New\nlines");
        stored = dialog.EditorToText();
        dialog.OkButton->click();
    });
    Press("F2");
    ASSERT_TRUE(Opened);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(TextOf(loose), stored);
    EXPECT_EQ(TextOf(caption), stored);
    EXPECT_EQ(TextOf(grouped), stored);
    EXPECT_EQ(core.Undo().UndoCount() - undoBefore, 1);
    EXPECT_EQ(core.Undo().UndoHint(), "Undo Edit text");

    // A member chosen in the object tree is edited on its own.
    Layer().DeselectAll();
    core.SetActiveObject(nullptr);
    core.SelectTreeObject(caption);
    loose->FSelected = true;
    core.RequestActionUpdate();
    QApplication::processEvents();
    WhenDialogOpens<TTextEditorForm>([](TTextEditorForm& dialog) {
        dialog.RichEdit->setPlainText("Member");
        dialog.OkButton->click();
    });
    Press("F2");
    ASSERT_TRUE(Opened);
    EXPECT_EQ(TextOf(caption), "Member");
    EXPECT_EQ(TextOf(loose), stored);
}

// A print dialog that chooses all pages at once and remembers what it offered.
class AllPagesDialog : public TPrintDialogRunner {
public:
    bool Execute(TPrinterDevice&, int32_t MinPage, int32_t MaxPage, TPrintRange& Range) override {
        Offered = {MinPage, MaxPage};
        Range = TPrintRange{};
        return true;
    }
    std::pair<int32_t, int32_t> Offered{0, 0};
};

TEST_F(ObjectDialogCommands, PrintWritesTheDocumentThroughTheJobsPrinter) {
    Open(2);
    AddBox();
    QTemporaryDir folder;
    const QString pdf = folder.filePath("out.pdf");
    auto device = std::make_unique<QtPrinterDevice>();
    device->Printer().setOutputFormat(QPrinter::PdfFormat);
    device->Printer().setOutputFileName(pdf);
    QtPrinterDevice* printer = device.get();
    auto dialog = std::make_unique<AllPagesDialog>();
    AllPagesDialog* offered = dialog.get();
    Form->SetPrintJob(std::make_unique<TDiagramPrinter>(std::move(device), std::move(dialog)));
    Form->Core().SetFileName(folder.filePath("Plan.zrd").toStdString());
    Form->Core().SetPrintMargins(TRect{});

    Press("Ctrl+P");

    EXPECT_EQ(offered->Offered, std::make_pair(1, 2));
    EXPECT_EQ(printer->Printer().docName(), "Plan");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    // The margins follow the printer the job used.
    EXPECT_GT(Form->Core().PrintMargins().Right, 0);
}

} // namespace
} // namespace markplate
