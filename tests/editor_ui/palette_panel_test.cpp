// The template palette panel in a shown window, used with real pointer events: the shipped palette at
// start-up, the palette list and library submenu, the popup menu, double click, drag onto the canvas and
// the wheel; palette files that cannot be read.
#include "dialogs/ui_session.h"
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "editor_ui/palette_panel.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_dialogs/property_editor_form.h"
#include "scripted_dialog_provider.h"
#include "settings/program_setup.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace markplate {
namespace {

// The real Qt dialogs, answered on the screen; a test that scripts them opens a session of its own.
class PalettePanel : public WindowTest {
protected:
    // The dialogs are the Qt ones, so a modal dialog opened here blocks its caller until something
    // answers it; WhenDialogOpens does that from a timer.
    PalettePanel() : WindowTest(WindowDialogs::Qt) {}

    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without its temporary folder.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    void TearDown() override {
        // The timer goes before the window, so no tick can look for a dialog or run an answer
        // while the window is being destroyed.
        Watcher.reset();
        Form.reset();
    }

    void Open() {
        OpenWindow({.Width = 400, .Height = 300});
        Form->Core().SetSetting(&TDesignerSetup::UndoHistory, 5);
        Form->Core().SetSetting(&TDesignerSetup::GridX, 1);
        Form->Core().SetSetting(&TDesignerSetup::GridY, 1);
        Form->Core().SetActiveLayer(0);
        QApplication::processEvents();
    }

    // The built-in palette, with the palette folder in the test's own folder.
    void OpenWithDefaultPalette() {
        // The folder is set after the start-up load and before the built-in palette is chosen. The
        // list and the library submenu then show just the files a test has written there, and file
        // dialogs start there. Loading without a path leaves that folder in place, whereas loading
        // a file makes the file's own folder the palette folder.
        Open();
        Form->Core().SetPaletteFolder(FolderName());
        Panel().LoadPalette(std::nullopt);
        QApplication::processEvents();
    }

    // The trailing slash is part of the value: Path appends the bare name to it, and the tests
    // compare it directly with PaletteFolder, which ends in a slash too.
    std::string FolderName() const { return Folder.path().toStdString() + "/"; }
    std::string Path(const std::string& Name) const { return FolderName() + Name; }
    TPalettePanel& Panel() { return *Form->PalettePanel(); }
    TTemplateSheet& Sheet() { return Panel().Palette().FTemplates; }
    TPalettePicture* Picture() { return Panel().Picture(); }

    // The centre of a template in picture pixels.
    QPoint CentreOf(const TBaseObject* Obj) {
        // The middle is computed in drawing units and then converted with the palette's view:
        // edges at 1000 and 3000 give 2000 units before the conversion. The result is relative to
        // the whole picture, not to its visible part, so it stays right for events sent to Picture
        // after the panel has scrolled.
        const TRect& r = Obj->FRect;
        const TPoint p =
            UnitsToDevice(Form->Core().PaletteView(), TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        return QPoint(p.X, p.Y);
    }

    // A template whose centre is in view (the palette may be taller than the panel).
    TBaseObject* VisibleTemplate(int32_t Index) {
        TBaseObject* obj = Sheet().Object(Index);
        // Real pointer events need the spot to be on the screen. The events are processed
        // afterwards so that the picture has moved before a test presses on it.
        Panel().ScrollArea()->ensureVisible(CentreOf(obj).x(), CentreOf(obj).y());
        QApplication::processEvents();
        return obj;
    }

    void WritePalette(const std::string& Name, int Templates) {
        // Starts from the 16 default templates and takes them off the end until the wanted number
        // is left, so the first ones keep their indices. The tests give their files different
        // counts, which lets Sheet().Count() tell which file was loaded. A number above 16 would
        // still write 16.
        TTemplateSheet sheet;
        sheet.MakeDefaultPalette();
        while (sheet.Count() > Templates)
            sheet.ExtractObject(sheet.Count() - 1);
        // The height follows from the templates on the sheet, so it is worked out again once the
        // surplus ones are gone and before the sheet is written.
        sheet.UpdateSheetHeight();
        sheet.SaveToFile(Path(Name));
    }

    // Arms a timer that looks for an open modal dialog of the given type and passes it to Answer.
    // Call it before the action that opens the dialog, because that action does not return until
    // the dialog closes; the timer keeps ticking in the dialog's own event loop. The answer has to
    // close the dialog. Opened tells the test afterwards whether the dialog came up, and a second
    // call replaces the first timer.
    template <class Dialog> void WhenDialogOpens(std::function<void(Dialog&)> Answer) {
        Opened = false;
        Watcher = std::make_unique<QTimer>();
        QTimer* watcher = Watcher.get();
        // Answer is captured by value because it runs after this function has returned.
        QObject::connect(watcher, &QTimer::timeout, [this, watcher, Answer] {
            // The cast gives null both when no modal widget is open and when it is of another
            // type; in either case the timer goes on polling.
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            // Stopped before the answer runs, so that events processed inside the answer cannot
            // deliver the same dialog a second time.
            watcher->stop();
            Opened = true;
            Answer(*dialog);
        });
        watcher->start(5);
    }

    QTemporaryDir Folder;
    bool Opened = false;
    std::unique_ptr<QTimer> Watcher;
};

TEST_F(PalettePanel, StartUpLoadsTheShippedPaletteAndEveryTemplateDraws) {
    const std::string shipped = ProgramFolder() + kStartupPaletteFile;
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped << " is built beside the program";
    Open();
    EXPECT_EQ(Panel().List()->currentText(), "Flowchart");
    EXPECT_EQ(Form->Core().PaletteFolder(), ProgramFolder());
    // The default templates and the ones for annotating images.
    ASSERT_GT(Sheet().Count(), 16);
    QImage shown = Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image must have the picture's size pixel for pixel, because the loop below uses device
    // coordinates from the palette view directly as pixel positions in it.
    ASSERT_EQ(shown.size(), Panel().Palette().PictureSize());
    // The corner pixel stands for the empty background, which relies on no template reaching the
    // corner. Other tests use points near it, such as (1, 1), as a place beside the templates.
    const QRgb area = shown.pixel(0, 0);
    const TDrawView& view = Form->Core().PaletteView();
    for (int32_t i = 0; i < Sheet().Count(); ++i) {
        const TBaseObject* obj = Sheet().Object(i);
        SCOPED_TRACE(obj->FName);
        const TRect b = obj->GetBounds();
        const TPoint a = UnitsToDevice(view, TPoint{b.Left, b.Top});
        const TPoint z = UnitsToDevice(view, TPoint{b.Right, b.Bottom});
        int drawn = 0;
        // Counts the pixels inside the template's bounds that differ from the background. The
        // bounds are clamped to the image because they may reach past its edge, where a pixel
        // cannot be read.
        for (int y = std::max(0, a.Y); y <= std::min(shown.height() - 1, z.Y); ++y)
            for (int x = std::max(0, a.X); x <= std::min(shown.width() - 1, z.X); ++x)
                drawn += shown.pixel(x, y) != area;
        EXPECT_GT(drawn, 10);
    }
}

TEST_F(PalettePanel, PaletteFilesThatCannotBeReadAreReportedButFallBackSilentlyAtStartUp) {
    std::ifstream in(ProgramFolder() + kStartupPaletteFile, std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), {});
    // Offsets 3 and 4 are overwritten below, so the file has to be long enough to contain them.
    ASSERT_GT(good.size(), 6u);
    std::string later = good;
    // Two damaged copies, each with one changed byte: offset 4 leads to the later-version error
    // and offset 3 to the invalid-palette error. The rest stays as shipped, so nothing else can
    // cause the refusal.
    later[4] = 27;
    std::string diagram = good;
    diagram[3] = 'd';
    // The unnamed streams are flushed and closed at the end of their statements, so both files are
    // complete before the window reads them.
    std::ofstream(Path("Later.zrt"), std::ios::binary) << later;
    std::ofstream(Path("Diagram.zrt"), std::ios::binary) << diagram;

    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The settings are redirected to the test's folder before the program setup is first used
    // here, so the palette name and folder written below do not end up in the user's own
    // configuration.
    qputenv("XDG_CONFIG_HOME", Folder.path().toLocal8Bit());
    SetSettingsKey(kMarkplateSettingsKey);
    ProgramSetup()->WriteString(kPaletteNameSetting, Path("Later.zrt"));
    ProgramSetup()->WriteString(kPalettePathSetting, FolderName());
    {
        auto provider = std::make_unique<ScriptedDialogProvider>();
        // The session takes over the provider; this reference stays usable for queueing answers
        // and reading the record as long as the session lives.
        ScriptedDialogProvider& dialogs = *provider;
        UiSession scoped(std::move(provider));
        Open();
        // At start-up the unreadable file is replaced by the built-in palette of 16 templates
        // without a message, while the folder from the settings is still taken over.
        EXPECT_TRUE(dialogs.MessageBoxes.empty());
        EXPECT_EQ(Panel().List()->currentText(), "Default");
        EXPECT_EQ(Sheet().Count(), 16);
        EXPECT_EQ(Form->Core().PaletteFolder(), FolderName());

        // Chosen by the user, the same files are reported with the reader's error.
        struct Case {
            const char* File;
            const char* Error;
        };
        for (const Case& c : {Case{"Later.zrt", "File from later program version."},
                              Case{"Diagram.zrt", "Invalid template palette."}}) {
            SCOPED_TRACE(c.File);
            // Both answers are queued before the click, since the click runs the file dialog and
            // the error message before it returns.
            dialogs.AnswerFileDialog(Path(c.File));
            dialogs.AnswerMessageBox(mrOk);
            QTest::mouseClick(Panel().LoadButton(), Qt::LeftButton);
            ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
            EXPECT_EQ(dialogs.FileDialogs.back().StartFolder, FolderName());
            EXPECT_EQ(dialogs.FileDialogs.back().Filter, kPaletteFilter);
            ASSERT_EQ(dialogs.MessageBoxes.size(), 1u);
            EXPECT_EQ(dialogs.MessageBoxes.back().Text, c.Error);
            // A load chosen by the user that fails leaves an empty sheet; neither the previous
            // templates nor the default ones come back.
            EXPECT_EQ(Sheet().Count(), 0);
            // The records are emptied so that the next case can again expect exactly one file
            // dialog and one message.
            dialogs.FileDialogs.clear();
            dialogs.MessageBoxes.clear();
        }
        // The window is closed while its scripted session and the redirected settings still exist;
        // leaving it to TearDown would be too late for both.
        Form.reset();
    }
    // The setup opened for the test's folder is released before the variable is put back, so it
    // does not live on after the folder has been removed.
    FreeProgramSetup();
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(PalettePanel, ThePaletteListShowsDefaultFirstAndLoadsTheChosenPalette) {
    OpenWithDefaultPalette();
    QComboBox& list = *Panel().List();
    // Opening the list makes it read the folder again. With no files there yet, the built-in
    // palette is the one entry.
    list.showPopup();
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.itemText(0), "Default");
    list.hidePopup();

    WritePalette("Two.zrt", 2);
    WritePalette("Three.zrt", 3);
    QTest::mouseClick(&list, Qt::LeftButton);
    QAbstractItemView* view = list.view();
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(0), "Default");
    EXPECT_EQ(list.itemText(1), "Three");
    EXPECT_EQ(list.currentText(), "Default");
    // The entries are Default, Three, Two, with the files in order of name. Two steps down from
    // Default therefore reach Two, whose two templates are checked next.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(Sheet().Count(), 2);
    EXPECT_EQ(list.currentText(), "Two");

    // A palette from elsewhere is the list's only entry until it is opened again.
    std::filesystem::create_directory(Path("other"));
    // Lies in a subfolder, outside the current palette folder, so loading it has to change the
    // folder as well as the templates.
    WritePalette("other/Elsewhere.zrt", 1);
    Panel().LoadPalette(Path("other/Elsewhere.zrt"));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.currentText(), "Elsewhere");
    EXPECT_EQ(Form->Core().PaletteFolder(), Path("other/"));
}

TEST_F(PalettePanel, TheLibrarySubmenuListsThePaletteFilesOrNoFilesFound) {
    OpenWithDefaultPalette();
    QTest::mouseClick(Picture(), Qt::RightButton, {}, QPoint(2, 2));
    QMenu* popup = Panel().PopupMenu();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    QMenu* library = Panel().LibraryMenu();
    EXPECT_EQ(library->menuAction()->statusTip(), "Load template palette from library");

    // Shows the submenu briefly, because it is filled anew when it opens. The actions belong to
    // the menu, so use a returned list before calling this again.
    auto entries = [library] {
        library->popup(QPoint(0, 0));
        QList<QAction*> actions = library->actions();
        library->hide();
        return actions;
    };
    QList<QAction*> none = entries();
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(none[0]->text(), "&Default");
    EXPECT_TRUE(none[1]->isSeparator());
    EXPECT_EQ(none[2]->text(), "No files found");
    EXPECT_FALSE(none[2]->isEnabled());

    WritePalette("b.zrt", 2);
    WritePalette("a.zrt", 3);
    QList<QAction*> two = entries();
    // Four entries: Default, the separator and the two files, which replace the disabled "No files
    // found" line.
    ASSERT_EQ(two.size(), 4);
    EXPECT_EQ(two[2]->text(), "a");
    EXPECT_EQ(two[3]->text(), "b");
    // The text is the bare name without extension; the full path needed for loading travels in the
    // action's data.
    EXPECT_EQ(two[3]->data().toString().toStdString(), Path("b.zrt"));
    two[3]->trigger();
    EXPECT_EQ(Sheet().Count(), 2);
    EXPECT_EQ(Panel().List()->currentText(), "b");
    two[0]->trigger();
    EXPECT_EQ(Sheet().Count(), 16);
    EXPECT_EQ(Panel().List()->currentText(), "Default");
    popup->hide();
}

TEST_F(PalettePanel, ThePopupMenuEditsOrDeletesThePressedTemplateOnly) {
    OpenWithDefaultPalette();
    TBaseObject* ellipse = VisibleTemplate(4);
    // The menu opens on the press, not on the release, and its first purpose is the template under
    // the pointer: the properties item takes that template's name as its text.
    QTest::mousePress(Picture(), Qt::RightButton, {}, CentreOf(ellipse));
    QMenu* popup = Panel().PopupMenu();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->defaultAction(), Panel().PropertiesItem());
    EXPECT_EQ(Panel().PropertiesItem()->text(), "Ellipse");
    EXPECT_TRUE(Panel().PropertiesItem()->isEnabled());
    EXPECT_TRUE(Panel().DeleteItem()->isEnabled());
    EXPECT_TRUE(popup->actions().contains(Form->Action(cmd::MakePaletteFromLayer)));
    Panel().DeleteItem()->trigger();
    popup->hide();
    EXPECT_EQ(Sheet().Count(), 15);
    EXPECT_EQ(Sheet().IndexOf(ellipse), -1);
    EXPECT_EQ(Form->Core().PaletteHot(), nullptr);

    // A right press beside every template: nothing to edit or delete.
    QTest::mouseRelease(Picture(), Qt::RightButton, {}, CentreOf(ellipse));
    QTest::mousePress(Picture(), Qt::RightButton, {}, QPoint(1, 1));
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(Panel().PropertiesItem()->text(), "Object properties");
    EXPECT_FALSE(Panel().PropertiesItem()->isEnabled());
    EXPECT_FALSE(Panel().DeleteItem()->isEnabled());
    popup->hide();
    QTest::mouseRelease(Picture(), Qt::RightButton, {}, QPoint(1, 1));
}

TEST_F(PalettePanel, DoubleClickingATemplateOpensItsPropertiesThoughThePressStartedADrag) {
    OpenWithDefaultPalette();
    TBaseObject* rectangle = VisibleTemplate(2);
    const QPoint at = CentreOf(rectangle);
    // The dialog is closed with OK and no edits, so the width must come back unchanged from the
    // round trip through the dialog, although the palette counts as modified afterwards.
    const int32_t width = rectangle->FRect.Right - rectangle->FRect.Left;
    WhenDialogOpens<TPropertyEditorForm>([](TPropertyEditorForm& dialog) {
        // The button is looked up by its object name, so renaming it in the dialog breaks this
        // test.
        auto* ok = dialog.findChild<QPushButton*>("OKButton");
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    // As a person double-clicks: the first press may begin a drag, the second comes as the double click.
    QTest::mousePress(Picture(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Picture(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Picture(), Qt::LeftButton, {}, at);
    // The double click returned after the timer had closed the dialog, so the flag is already
    // final here.
    EXPECT_TRUE(Opened);
    EXPECT_EQ(Form->Core().PaletteHot(), rectangle);
    EXPECT_EQ(rectangle->FRect.Right - rectangle->FRect.Left, width);
    EXPECT_TRUE(Form->Core().PaletteDirty());
    EXPECT_EQ(Layer().Count(), 0);
}

TEST_F(PalettePanel, ADragPastFourPixelsOntoTheCanvasDropsACopyThere) {
    OpenWithDefaultPalette();
    TBaseObject* rectangle = VisibleTemplate(2);
    const QPoint from = CentreOf(rectangle);
    TCanvasWidget* canvas = Form->Canvas();

    // Three pixels are not a drag: nothing reaches the canvas.
    QTest::mousePress(Picture(), Qt::LeftButton, {}, from);
    EXPECT_EQ(Form->Core().StatusText()[spHint], "Rectangle");
    // The distance is three pixels in both directions, one short of the threshold on either axis.
    QTest::mouseMove(Picture(), from + QPoint(3, -3));
    QTest::mouseRelease(Picture(), Qt::LeftButton, {}, from + QPoint(3, -3));
    EXPECT_EQ(Layer().Count(), 0);

    // Four pixels start the drag. The press keeps the pointer with the picture, which hears the moves
    // over the canvas and the release there.
    const QPoint target(200, 150);
    // The events go to the picture, so the canvas point is converted through screen coordinates
    // into the picture's own. The result may lie outside the picture, as it does for a real
    // pointer held by the pressed widget.
    const QPoint overCanvas = Picture()->mapFromGlobal(canvas->mapToGlobal(target));
    QTest::mousePress(Picture(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Picture(), from + QPoint(0, 4));
    // The drag has begun but the pointer is still over the palette, where nothing can be dropped;
    // over the canvas the cursor changes to the copy shape.
    EXPECT_EQ(Picture()->cursor().shape(), Qt::ForbiddenCursor);
    QTest::mouseMove(Picture(), overCanvas);
    EXPECT_EQ(Picture()->cursor().shape(), Qt::DragCopyCursor);
    QTest::mouseRelease(Picture(), Qt::LeftButton, {}, overCanvas);
    ASSERT_EQ(Layer().Count(), 1);
    const TBaseObject* copy = Layer().Object(0);
    // The canvas gets an object of its own with the same name, and the palette keeps its 16
    // templates.
    EXPECT_NE(copy, rectangle);
    EXPECT_EQ(copy->FName, "Rectangle");
    EXPECT_EQ(Form->Core().ActiveObject(), copy);
    EXPECT_EQ(Form->Core().PaletteHot(), nullptr);
    EXPECT_EQ(Sheet().Count(), 16);
    // Dropped with its centre at the pointer.
    const TPoint centre =
        UnitsToDevice(Form->Core().CanvasView(), TPoint{(copy->FRect.Left + copy->FRect.Right) / 2,
                                                        (copy->FRect.Top + copy->FRect.Bottom) / 2});
    // One pixel of tolerance allows for the rounding from pixels to units and back.
    EXPECT_NEAR(centre.X, target.x(), 1);
    EXPECT_NEAR(centre.Y, target.y(), 1);

    // Released anywhere but over the canvas (here over the palette itself), the drag drops nothing.
    QTest::mousePress(Picture(), Qt::LeftButton, {}, from);
    // Thirty pixels is well past the threshold, so this is a drag that ends without a drop, not a
    // mere click.
    QTest::mouseMove(Picture(), from + QPoint(30, 0));
    QTest::mouseRelease(Picture(), Qt::LeftButton, {}, from + QPoint(30, 0));
    EXPECT_EQ(Layer().Count(), 1);
    EXPECT_EQ(Picture()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PalettePanel, TheWheelOverThePaletteScrollsItByHalfTheDelta) {
    OpenWithDefaultPalette();
    // A low window makes the palette taller than the panel. Without a range of more than 100 the
    // scroll bar could stop before the expected position and hide a wrong step.
    Form->resize(900, 300);
    QApplication::processEvents();
    QScrollBar* bar = Panel().ScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(0);
    const QPoint at(5, 5);
    QWheelEvent down(QPointF(at), QPointF(Picture()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Picture(), &down);
    // A wheel delta of -120 moves the bar down by 120 / 2 = 60.
    EXPECT_EQ(bar->value(), 60);
    // Ctrl zooms the canvas instead.
    const double zoom = Form->Core().Zoom();
    QWidget* viewport = Panel().ScrollArea()->viewport();
    // Sent to the viewport this time, so the area around the picture is covered too. The bar has
    // to stay at 60 while the zoom grows.
    QWheelEvent zoomIn(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &zoomIn);
    EXPECT_EQ(bar->value(), 60);
    EXPECT_GT(Form->Core().Zoom(), zoom);
}

TEST_F(PalettePanel, HoveringNamesTheTemplateOrShowsThePaletteHint) {
    OpenWithDefaultPalette();
    TBaseObject* diamond = VisibleTemplate(3);
    // No button is held, so this is hovering and cannot start a drag.
    QTest::mouseMove(Picture(), CentreOf(diamond));
    EXPECT_EQ(Form->Core().StatusText()[spHint], "Polygon");
    QTest::mouseMove(Picture(), QPoint(1, 1));
    EXPECT_EQ(Form->Core().StatusText()[spHint], "Template palette - drag objects from here to diagram.");
}

TEST_F(PalettePanel, EscapeLeavesThePaletteListAndF10OpensTheQuickSearch) {
    OpenWithDefaultPalette();
    std::vector<std::string> searches;
    Form->OnQuickSearch = [&](const std::string& Text) { searches.push_back(Text); };
    QComboBox* list = Panel().List();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    // The key goes to the list, which must pass it on to the window; the search opens with empty
    // text, as no character was typed.
    QTest::keyClick(list, Qt::Key_F10);
    EXPECT_EQ(searches, std::vector<std::string>{""});
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->hasFocus());
}

// A window whose close query answers as told, and applies (modal result OK) when told to.
class QueryForm : public TMainForm {
public:
    bool Answer = true;
    // Takes effect just when Answer is true; a refused query leaves the modal result alone.
    bool Apply = false;
    int Queries = 0;
    bool FormCloseQuery() override {
        ++Queries;
        if (Apply && Answer)
            SetModalResult(mrOk);
        return Answer;
    }
};

TEST_F(PalettePanel, CopyTemplatesToPageStartsANewDocumentFromThePaletteUnlessTheCloseQueryRefuses) {
    // This test builds its own window instead of calling Open, because the close query has to be
    // overridden. The page and layer that the command replaces are therefore set up by hand.
    auto form = TMainForm::Create<QueryForm>();
    TDiagramPage* page = form->Document().AppendPage();
    InitPage(*page, nullptr);
    form->resize(900, 640);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ResetView();
    form->Core().SetActiveLayer(0);
    form->PalettePanel()->LoadPalette(std::nullopt);
    TRectangleObject* old = TBaseObject::CreateNew<TRectangleObject>().release();
    old->FRect = TRect{0, 0, 10000, 10000};
    // The raw pointer is kept so that the refused command can be checked by identity: the same
    // object must still be first in the layer.
    form->Core().ActiveLayer()->Add(old);
    form->SetAppTitle("Editor");
    // A title unlike the plain application title, so that the reset to "Editor" by the new
    // document can be seen.
    form->setWindowTitle("Exported - Editor");

    form->Answer = false;
    form->Command(cmd::CopyTemplatesToPage).Execute();
    EXPECT_EQ(form->Queries, 1);
    EXPECT_EQ(form->Core().ActiveLayer()->Object(0), old);

    form->Answer = true;
    form->Command(cmd::CopyTemplatesToPage).Execute();
    EXPECT_EQ(form->Queries, 2);
    ASSERT_EQ(form->Document().Count(), 1);
    const TDiagramPage& fresh = *form->Document().Page(0);
    EXPECT_EQ(fresh.FWidth, 216720);
    EXPECT_EQ(fresh.FHeight, 498960);
    EXPECT_EQ(fresh.Layer(0)->Count(), 16);
    EXPECT_EQ(form->Core().ActiveLayerIndex(), 0);
    // The new document counts as modified, yet there is no step to undo back to the replaced
    // drawing.
    EXPECT_EQ(form->Core().Modified(), 1);
    EXPECT_EQ(form->Core().Undo().UndoCount(), 0);
    EXPECT_EQ(form->windowTitle(), "Editor");
    EXPECT_TRUE(form->isVisible());

    // A close query that applied the drawing ends the window once the command is done, asking again.
    form->Apply = true;
    form->Command(cmd::CopyTemplatesToPage).Execute();
    EXPECT_EQ(form->Queries, 3);
    EXPECT_TRUE(form->isVisible());
    // The command returns with the window still shown. Closing happens once events run, which this
    // macro lets happen while it waits, and it puts the close query a second time: three queries
    // become four.
    QTRY_VERIFY(!form->isVisible());
    EXPECT_EQ(form->Queries, 4);
}

TEST_F(PalettePanel, MakePaletteFromLayerAsksFirstAndSaveWritesThePaletteWhereChosen) {
    auto provider = std::make_unique<ScriptedDialogProvider>();
    ScriptedDialogProvider& dialogs = *provider;
    UiSession scoped(std::move(provider));
    OpenWithDefaultPalette();

    // The layer is still empty, so the command gives the information message and leaves the 16
    // templates as they are.
    dialogs.AnswerMessageBox(mrOk);
    Form->Command(cmd::MakePaletteFromLayer).Execute();
    ASSERT_EQ(dialogs.MessageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes[0].Text, "No objects in active layer");
    EXPECT_EQ(dialogs.MessageBoxes[0].Kind, mtInformation);
    EXPECT_EQ(Sheet().Count(), 16);

    auto box = TBaseObject::CreateNew<TRectangleObject>();
    box->FRect = TRect{Units(300), Units(200), Units(360), Units(240)};
    // Copied out now, because the box is moved into the layer on the next line.
    const TRect where = box->FRect;
    Layer().Add(std::move(box));
    // The same question is asked for both answers; No comes first so that the command is still
    // able to ask again, and Yes then replaces the 16 templates with the one box.
    for (int32_t answer : {mrNo, mrYes}) {
        dialogs.AnswerMessageBox(answer);
        Form->Command(cmd::MakePaletteFromLayer).Execute();
        EXPECT_EQ(dialogs.MessageBoxes.back().Text,
                  "Overwrite template palette contents with objects from active layer?");
        EXPECT_EQ(dialogs.MessageBoxes.back().Buttons, mbYesNo);
    }
    ASSERT_EQ(Sheet().Count(), 1);
    // The template keeps the box's coordinates, and the layer keeps its object, so the palette
    // receives a copy.
    EXPECT_EQ(Sheet().Object(0)->FRect, where);
    EXPECT_EQ(Layer().Count(), 1);

    std::filesystem::create_directory(Path("saved"));
    dialogs.AnswerFileDialog(Path("saved/Mine.zrt"));
    Form->Command(cmd::SaveTemplatePalette).Execute();
    ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.FileDialogs[0].Save);
    EXPECT_EQ(dialogs.FileDialogs[0].Filter, kPaletteFilter);
    // Masking tests this one flag and leaves the dialog free to set others.
    EXPECT_EQ(dialogs.FileDialogs[0].Options & ofOverwritePrompt, ofOverwritePrompt);
    // The dialog started in the folder in use before saving; the folder of the saved file becomes
    // the palette folder afterwards.
    EXPECT_EQ(dialogs.FileDialogs[0].StartFolder, FolderName());
    EXPECT_EQ(Form->Core().PaletteFolder(), Path("saved/"));
    // A separate sheet reads the file, so the check rests on what was written and not on the
    // panel's state.
    TTemplateSheet back;
    back.LoadFromFile(Path("saved/Mine.zrt"));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Object(0)->FRect, where);
    // Closes the window while the scripted session is still open, since the session ends with this
    // function and TearDown runs later.
    Form.reset();
}

} // namespace
} // namespace markplate
