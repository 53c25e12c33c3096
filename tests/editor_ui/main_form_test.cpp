/*
 * Drives the main window with simulated typing, clicks and events, then checks that the editor
 * core, the widgets and the painted canvas agree. The EditorWindow fixture opens a small document
 * and translates between page pixels, document units and canvas pixels. Fitting the page and
 * enabling commands wait for an idle turn, so tests call processEvents between acting and
 * checking. The closing tests cover the window's lifetime: the modal loop, and the settings
 * written when a window that was shown is destroyed.
 */
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/drawing_panel.h"
#include "editor_ui/main_form.h"
#include "editor_ui/status_panels.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_session.h"
#include "scripted_dialog_provider.h"
#include "settings/program_setup.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace markplate {
namespace {

// Units per screen pixel at the window's resolution and 100 %.
double UnitsPerPixel(TMainForm& Form) {
    return 1.0 / Form.Core().PixelsPerUnit();
}

// A window with one page of the given size in screen pixels, shown and reset as a session does it.
class EditorWindow : public WindowTest {
protected:
    void Open(int PageWidth, int PageHeight, QSize WindowSize = QSize(900, 640)) {
        // Three layers, because the layer tests need one below and one above the active layer. The
        // events processed afterwards let the window's pending idle work finish before a test
        // starts.
        OpenWindow({.Width = PageWidth, .Height = PageHeight, .Layers = 3, .WindowSize = WindowSize});
        QApplication::processEvents();
    }

    // Types into the zoom box and presses Enter, as a person does.
    void TypeZoom(const QString& Text) {
        QLineEdit* edit = Form->ZoomBox()->lineEdit();
        edit->setFocus();
        // Selecting everything first makes the typed keys replace the old zoom text instead of
        // being inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QImage CanvasPicture() {
        QApplication::processEvents();
        // RGB32 gives the pixels a uniform layout, but callers still mask with 0xFFFFFF to compare
        // the colour without the alpha byte.
        return Form->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Adds a borderless filled box given in page pixels; a negative Layer puts it on the
    // document's stencil instead of a layer of the first page.
    TRectangleObject* AddBox(int Layer, QRect Pixels, TColor Fill) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        double u = UnitsPerPixel(*Form);
        // QRect::right() and bottom() name the last pixel inside, hence the + 1: QRect(10, 10, 20,
        // 20) has right() 29, so the box runs from 10 to 30 pixels, converted to units and
        // rounded.
        box->FRect = TRect{int32_t(std::lround(Pixels.left() * u)), int32_t(std::lround(Pixels.top() * u)),
                           int32_t(std::lround((Pixels.right() + 1) * u)),
                           int32_t(std::lround((Pixels.bottom() + 1) * u))};
        box->FFillColor = Fill;
        box->FLineColor = clNone;
        // Taken before the move, which leaves box empty. The list owns the object from then on, so
        // the returned pointer must not be deleted by the test.
        TRectangleObject* result = box.get();
        TBaseObjectList& list =
            Layer < 0 ? *Form->Document().FStencil : *Form->Document().Page(0)->Layer(Layer);
        list.Add(std::move(box));
        Form->Core().InvalidateCanvas();
        return result;
    }

    // Canvas pixel of a page pixel at the current zoom and scroll positions.
    QPoint CanvasPoint(QPoint PagePixel) {
        TEditorCore& core = Form->Core();
        // A copy, so setting the offsets does not disturb the core's own view. The offsets are the
        // negated scroll positions: a scroll position of -8 becomes an offset of 8.
        TDrawView view = core.View();
        view.OffsetX = -core.ScrollX();
        view.OffsetY = -core.ScrollY();
        double u = UnitsPerPixel(*Form);
        TPoint device = UnitsToDevice(
            view, TPoint{int32_t(std::lround(PagePixel.x() * u)), int32_t(std::lround(PagePixel.y() * u))});
        return QPoint(device.X, device.Y);
    }
};

TEST_F(EditorWindow, ZoomBoxEvaluatesWhatIsTyped) {
    Open(400, 300);
    struct Case {
        const char* Typed;
        double Zoom;
        const char* Shown;
    };
    // A bare number counts as a percentage, so 150 gives 1.5. An expression is evaluated, 2*50%
    // giving 1.0, but stays in the box as typed, while a plain number is trimmed and shown with a
    // percent sign.
    const Case cases[] = {{"150", 1.5, "150%"}, {"2*50%", 1.0, "2*50%"}, {" 75 ", 0.75, "75%"}};
    for (const Case& c : cases) {
        TypeZoom(c.Typed);
        EXPECT_DOUBLE_EQ(Form->Core().Zoom(), c.Zoom) << c.Typed;
        EXPECT_EQ(Form->ZoomBox()->currentText(), c.Shown) << c.Typed;
    }
    EXPECT_TRUE(Script->MessageBoxes.empty());
}

TEST_F(EditorWindow, ZoomBoxReportsValuesOutOfRangeAndKeepsTheZoom) {
    Open(400, 300);
    TypeZoom("150");
    for (const char* typed : {"0.001%", "20000%"}) {
        // The answer must be queued before typing, because the message box comes up while Enter is
        // being handled. The values lie on either side of the accepted range, and the 1.5 set
        // above must survive both.
        Script->AnswerMessageBox(mrOk);
        TypeZoom(typed);
        ASSERT_FALSE(Script->MessageBoxes.empty()) << typed;
        EXPECT_EQ(Script->MessageBoxes.back().Text, "Invalid numeric value.") << typed;
        EXPECT_EQ(Script->MessageBoxes.back().Kind, mtError);
        EXPECT_DOUBLE_EQ(Form->Core().Zoom(), 1.5) << typed;
    }
}

TEST_F(EditorWindow, EnteringTheZoomBoxDropsTheSelectionAndEscapeLeavesIt) {
    Open(400, 300);
    TRectangleObject* box = AddBox(0, QRect(10, 10, 20, 20), clRed);
    Form->Core().SetActiveObject(box);
    QLineEdit* edit = Form->ZoomBox()->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus());
    // Focus in the zoom box clears the selection in both places that record it: the core's active
    // object and the object's own flag.
    EXPECT_EQ(Form->Core().ActiveObject(), nullptr);
    EXPECT_FALSE(box->FSelected);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->hasFocus());
}

TEST_F(EditorWindow, PickingAZoomItemAppliesIt) {
    Open(400, 300);
    QComboBox* box = Form->ZoomBox();
    int index = box->findText("200%");
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the signal is sent by hand.
    emit box->activated(index);
    EXPECT_DOUBLE_EQ(Form->Core().Zoom(), 2.0);
    // The bar's minimum is negative, which leaves a margin before the page's edge, and it follows
    // the scale of the current zoom.
    EXPECT_EQ(Form->DrawingPanel()->HorizontalBar()->minimum(),
              -std::lround(128016 * Form->Core().View().ScaleX));
}

TEST_F(EditorWindow, PagePickFitsThePageOnTheNextIdleTurn) {
    Open(1000, 1000);
    QComboBox* box = Form->ZoomBox();
    const int page = box->findText("Page");
    ASSERT_EQ(page, box->count() - 1) << "\"Page\" is appended after the percentages";
    box->setCurrentIndex(page);
    emit box->activated(page);
    EXPECT_DOUBLE_EQ(Form->Core().Zoom(), 1.0) << "the fit waits for the next idle turn";
    QApplication::processEvents();
    const TEditorCore& core = Form->Core();
    // Sixteen pixels, 8 on each side, are kept free, and the tighter direction decides because the
    // page is square. The result is rounded down to a whole percent: a smaller canvas side of 583
    // would give 567 / 1000, or 56.7 %, and so 0.56.
    const double expected =
        std::floor(std::min(core.CanvasWidth() - 16, core.CanvasHeight() - 16) / 1000.0 * 100) / 100;
    EXPECT_DOUBLE_EQ(core.Zoom(), expected);
    EXPECT_EQ(box->currentText().toStdString(), std::to_string(std::lround(expected * 100)) + "%");
    // The fitted percentage is shown as free text, so no list entry stays selected, "Page"
    // included.
    EXPECT_EQ(box->currentIndex(), -1);
    // The view starts 8 pixels before the page, which is the margin left free by the fit.
    EXPECT_EQ(Form->DrawingPanel()->HorizontalBar()->value(), -8);
    EXPECT_EQ(Form->DrawingPanel()->VerticalBar()->value(), -8);
}

TEST_F(EditorWindow, GridDotsShowAtTenPixelsAndNotAtFive) {
    Open(600, 400);
    auto dotsIn = [this](QRect area) {
        QImage picture = CanvasPicture();
        int count = 0;
        // Counts pure black pixels; the mask drops the alpha byte, which would otherwise keep the
        // comparison from ever being true.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += (picture.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
        return count;
    };
    const QRect inside(CanvasPoint(QPoint(100, 100)), QSize(100, 100));
    Form->Core().SetSetting(&TDesignerSetup::ShowGrid, true);
    const double u = UnitsPerPixel(*Form);
    // A 10 pixel grid puts 10 rows of 10 dots into the 100 by 100 pixel area. At 5 pixels there
    // would be 400, but dots that dense are left out altogether.
    for (auto [pixels, expected] : {std::pair{10, 100}, std::pair{5, 0}}) {
        Form->Core().SetSetting(&TDesignerSetup::GridX, int32_t(std::lround(pixels * u)));
        Form->Core().SetSetting(&TDesignerSetup::GridY, int32_t(std::lround(pixels * u)));
        Form->Core().InvalidateCanvas();
        EXPECT_EQ(dotsIn(inside), expected) << pixels;
    }
}

TEST_F(EditorWindow, LayerTabsChooseTheLayerAndOnlyTheActiveOneIsHit) {
    Open(400, 300);
    AddBox(-1, QRect(10, 10, 30, 30), clYellow);
    AddBox(0, QRect(50, 10, 30, 30), clRed);
    AddBox(1, QRect(90, 10, 30, 30), clBlue);
    AddBox(2, QRect(130, 10, 30, 30), clLime);
    QTabBar* tabs = Form->LayerTabs();
    // Tab 1 is the middle layer, shown to the user as "Layer 2", since indexes start at 0 and
    // captions at 1.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(Form->Core().ActiveLayerIndex(), 1);
    EXPECT_EQ(Form->StatusPanels()->Text(spLayer), "Layer 2");
    EXPECT_TRUE(Form->Action(cmd::Layer2)->isChecked());

    QImage picture = CanvasPicture();
    const QRgb pageColour = qRgb(249, 247, 240);
    struct Probe {
        QPoint Page;
        bool Shown;
        int32_t Hit;
    };
    // Each probe is the centre of one box, such as 105 for the box from 90 to 120. The stencil and
    // the lower layer are painted but cannot be hit, the active layer is both, and the layer above
    // is not painted at all. A hit gives the object's index, and -1 means none.
    for (const Probe& probe : {Probe{{25, 25}, true, -1}, Probe{{65, 25}, true, -1},
                               Probe{{105, 25}, true, 0}, Probe{{145, 25}, false, -1}}) {
        QPoint at = CanvasPoint(probe.Page);
        EXPECT_EQ((picture.pixel(at) & 0xFFFFFF) != (pageColour & 0xFFFFFF), probe.Shown) << probe.Page.x();
        EXPECT_EQ(Form->Core().HitTest(at.x(), at.y()).Index, probe.Hit) << probe.Page.x();
    }
}

TEST_F(EditorWindow, StatusPanelOpensTheLayerMenu) {
    Open(400, 300);
    TStatusPanels* status = Form->StatusPanels();
    QTest::mouseClick(status->Panel(spLayer), Qt::LeftButton, {}, QPoint(5, 5));
    QMenu* menu = Form->LayerMenu();
    ASSERT_NE(menu, nullptr);
    // The menu must be on screen before its geometry is compared and a click is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->actions().size(), 3);
    // The menu opens upwards: its bottom edge may not reach below the top of the status bar.
    EXPECT_LE(menu->geometry().bottom(), status->mapToGlobal(QPoint(0, 0)).y());
    QAction* third = menu->actions().at(2);
    EXPECT_EQ(third->text(), "Layer &3");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(third).center());
    EXPECT_EQ(Form->Core().ActiveLayerIndex(), 2);
    EXPECT_EQ(Form->LayerTabs()->currentIndex(), 2);
    EXPECT_EQ(status->Text(spLayer), "Layer 3");
}

TEST_F(EditorWindow, HintsShowInTheStatusBarAsSentences) {
    Open(400, 300);
    // A carriage return separates the parts of a hint; the status bar joins them with a full stop
    // and a space and closes the last one with a full stop.
    QStatusTipEvent tip("Line width\rLeft click to set");
    QApplication::sendEvent(Form->Canvas(), &tip);
    EXPECT_EQ(Form->StatusPanels()->Text(spHint), "Line width. Left click to set.");

    // A toolbar button's hint reaches the status bar when the pointer enters it.
    QToolButton* zoomButton =
        qobject_cast<QToolButton*>(Form->ToolBar()->widgetForAction(Form->Action(cmd::ZoomTool)));
    ASSERT_NE(zoomButton, nullptr);
    // The event is sent directly, so the check does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), zoomButton->mapToGlobal(QPointF(2, 2)),
                      zoomButton->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(zoomButton, &enter);
    EXPECT_EQ(Form->StatusPanels()->Text(spHint), "Zoom.");
}

TEST_F(EditorWindow, ScrollMaximaAreZeroWhenTheCanvasExceedsPageAndMargins) {
    Open(300, 200, QSize(1400, 900));
    EXPECT_EQ(Form->DrawingPanel()->HorizontalBar()->maximum(), 0);
    EXPECT_EQ(Form->DrawingPanel()->VerticalBar()->maximum(), 0);
    // In the smaller window the page and its margins no longer fit, so the bars need a range
    // again.
    Form->resize(500, 400);
    QApplication::processEvents();
    EXPECT_GT(Form->DrawingPanel()->HorizontalBar()->maximum(), 0);
    EXPECT_EQ(Form->Core().CanvasWidth(), Form->Canvas()->width());
}

TEST_F(EditorWindow, MenusHoldOnlyCommandsThatDoSomething) {
    Open(400, 300);
    QStringList entries;
    // A std::function, because the lambda calls itself through the captured reference to descend
    // into submenus. The entries are gathered by object name, which is compared with the command
    // names below.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr)
                collect(action->menu());
            else
                entries << action->objectName();
        }
    };
    for (QAction* top : Form->menuBar()->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        EXPECT_FALSE(top->menu()->actions().isEmpty()) << top->text().toStdString();
        collect(top->menu());
    }
    for (const auto& command : Form->Core().Commands().Items()) {
        // A first place that starts with '#' is not a main menu, so such commands are left out of
        // the comparison.
        const bool inMainMenu = !command->Places().empty() && command->Places().front().front() != '#';
        if (inMainMenu) {
            // Compares both ways: a command with a handler must be in a menu, and one without must
            // be absent.
            EXPECT_EQ(entries.contains(QString::fromStdString(command->Name())), command->HasHandler())
                << command->Name();
        }
    }
    EXPECT_TRUE(entries.contains(cmd::Close));
    EXPECT_TRUE(entries.contains(cmd::Cut));
}

TEST_F(EditorWindow, CommandsCarryTheirHintsAsTipsAndTheirShortcuts) {
    Open(400, 300);
    QAction* undo = Form->Action(cmd::Undo);
    EXPECT_EQ(undo->shortcuts().size(), 2);
    EXPECT_EQ(undo->shortcuts().at(1), QKeySequence(Qt::ALT | Qt::Key_Backspace));
    Form->Command(cmd::LineWidth).SetHandler([] {});
    EXPECT_EQ(Form->Action(cmd::LineWidth)->toolTip(),
              "Line width\nLeft click to set\nTurn mouse wheel to change");
    EXPECT_EQ(Form->Action(cmd::Print)->statusTip(), "Print");
    // Hiding the last visible entry of a menu hides the menu as well.
    auto helpMenu = [this] {
        for (QAction* top : Form->menuBar()->actions())
            if (top->text() == "&Help")
                return top;
        // The cast gives this return the same type as the one in the loop, as the deduced return
        // type of a lambda requires.
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(helpMenu(), nullptr);
    EXPECT_TRUE(helpMenu()->isVisible());
    // "Help Contents" is there when the manual is beside the program, as it is in the build folder.
    Form->HideCommand(cmd::HelpContents);
    Form->HideCommand(cmd::ExpressionEvaluator);
    EXPECT_FALSE(Form->Action(cmd::ExpressionEvaluator)->isVisible());
    EXPECT_FALSE(helpMenu()->isVisible());
    // Showing a single entry again is enough to bring the whole menu back.
    Form->Command(cmd::ExpressionEvaluator).SetVisible(true);
    EXPECT_TRUE(helpMenu()->isVisible());
}

TEST_F(EditorWindow, IdleTurnUpdatesCommandEnabling) {
    Open(400, 300);
    TRectangleObject* box = AddBox(0, QRect(10, 10, 20, 20), clRed);
    QApplication::processEvents();
    EXPECT_FALSE(Form->Action(cmd::Undo)->isEnabled());
    Form->Core().SetActiveObject(box);
    Form->Core().RecordChange("move", false);
    // Recording a change only marks the actions as out of date; the Undo action gets its new state
    // and its text, with the name of the change, in the next idle turn.
    EXPECT_TRUE(Form->Core().ActionsDirty());
    QApplication::processEvents();
    EXPECT_FALSE(Form->Core().ActionsDirty());
    EXPECT_TRUE(Form->Action(cmd::Undo)->isEnabled());
    EXPECT_EQ(Form->Action(cmd::Undo)->text(), "Undo move");
    QTest::keySequence(Form.get(), QKeySequence("Ctrl+Z"));
    QApplication::processEvents();
    EXPECT_FALSE(Form->Action(cmd::Undo)->isEnabled());
}

TEST_F(EditorWindow, ToolButtonsSwitchTheMouseToolAndTheZoomToolZooms) {
    Open(800, 600);
    QToolButton* zoomButton =
        qobject_cast<QToolButton*>(Form->ToolBar()->widgetForAction(Form->Action(cmd::ZoomTool)));
    ASSERT_NE(zoomButton, nullptr);
    QTest::mouseClick(zoomButton, Qt::LeftButton);
    EXPECT_EQ(Form->Core().MouseTool(), mtZoom);
    EXPECT_TRUE(Form->Action(cmd::ZoomTool)->isChecked());
    EXPECT_FALSE(Form->Action(cmd::EditTool)->isChecked());
    // With the zoom tool a left click doubles the zoom from 1.0 to 2.0, and the right click below
    // halves it again.
    QTest::mouseClick(Form->Canvas(), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_DOUBLE_EQ(Form->Core().Zoom(), 2.0);
    EXPECT_EQ(Form->ZoomBox()->currentText(), "200%");
    QTest::mouseClick(Form->Canvas(), Qt::RightButton, {}, QPoint(50, 40));
    EXPECT_DOUBLE_EQ(Form->Core().Zoom(), 1.0);
    QTest::keyClick(Form.get(), Qt::Key_F8);
    EXPECT_EQ(Form->Core().MouseTool(), mtEdit);
}

TEST_F(EditorWindow, PointerPositionShowsInTheLastPanel) {
    Open(400, 300);
    Form->Core().SetSetting(&TDesignerSetup::DisplayUnits, 0);
    // 96 pixels make one inch here, so page pixel (96, 48) is 25.4 mm across and 12.7 mm down.
    QTest::mouseMove(Form->Canvas(), CanvasPoint(QPoint(96, 48)));
    EXPECT_EQ(Form->StatusPanels()->Text(spPosition), "x=25.4 mm  y=12.7 mm");
    EXPECT_EQ(Form->StatusPanelWidth(3), 185);
    // The first panel takes the width that the other three leave over.
    EXPECT_EQ(Form->StatusPanelWidth(0),
              Form->StatusPanels()->width() - Form->StatusPanelWidth(1) - Form->StatusPanelWidth(2) - 185);
}

// A window that refuses to close until told, and closes with a result.
class RefusingForm : public TMainForm {
public:
    bool Allow = false;
    int Queries = 0;
    // Counts each request to close. The modal result is set only when closing is allowed, so a
    // refused request leaves none behind.
    bool FormCloseQuery() override {
        ++Queries;
        if (Allow)
            SetModalResult(1);
        return Allow;
    }
};

TEST_F(EditorWindow, ShowModalRunsUntilTheCloseQueryAgrees) {
    auto form = TMainForm::Create<RefusingForm>();
    form->Document().AppendPage();
    // Queued before ShowModal, which blocks, so the callback runs inside the modal loop. The first
    // close is refused and the window stays; the Close command then asks a second time and is
    // allowed, which gives two queries and the result 1.
    QTimer::singleShot(0, form.get(), [&] {
        form->close();
        EXPECT_TRUE(form->isVisible());
        form->Allow = true;
        form->Command(cmd::Close).Execute();
    });
    EXPECT_EQ(form->ShowModal(), 1);
    EXPECT_EQ(form->Queries, 2);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EditorWindow, SettingsAreWrittenWhenTheWindowGoes) {
    QTemporaryDir folder;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The folder must be redirected before the settings are first used, and the settings must be
    // written before Open, because the window reads them when it is created.
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    SetSettingsKey(kMarkplateSettingsKey);
    ProgramSetup()->WriteInteger("TreeWidth", 1);
    ProgramSetup()->WriteBool("ShowGrid", true);
    Open(400, 300);
    EXPECT_TRUE(Form->Setup().ShowGrid);
    // With a stored width of 1 the object tree starts hidden. Executing the command shows it, and
    // the width saved at the end is 130 instead of 1.
    EXPECT_FALSE(Form->Action(cmd::ShowObjectTree)->isChecked());
    Form->Command(cmd::ShowObjectTree).Execute();
    EXPECT_TRUE(Form->Action(cmd::ShowObjectTree)->isChecked());
    Form->Core().SetSetting(&TDesignerSetup::GridX, 5040);
    // Destroying the window is what writes the settings, so they can be read back only after this.
    Form.reset();
    EXPECT_EQ(ProgramSetup()->ReadIntegerDef("GridX", 0), 5040);
    EXPECT_EQ(ProgramSetup()->ReadIntegerDef("TreeWidth", 0), 130);
    // The test never stores this value itself, so finding it shows that the window wrote it.
    EXPECT_TRUE(ProgramSetup()->ValueExists("TemplateWidth"));
    // The settings object is released while the variable still names the temporary folder; only
    // then is the previous value put back.
    FreeProgramSetup();
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(EditorWindow, AWindowThatNeverShowedWritesNoSettings) {
    QTemporaryDir folder;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    SetSettingsKey(kMarkplateSettingsKey);
    ProgramSetup()->WriteInteger("GridX", 7777);
    // Created and destroyed at once without being shown. The stored grid width must stay as it
    // was, and no tree width may appear, since nothing else here writes one.
    TMainForm::Create<TMainForm>().reset();
    EXPECT_EQ(ProgramSetup()->ReadIntegerDef("GridX", 0), 7777);
    EXPECT_FALSE(ProgramSetup()->ValueExists("TreeWidth"));
    FreeProgramSetup();
    qputenv("XDG_CONFIG_HOME", previous);
}

} // namespace
} // namespace markplate
