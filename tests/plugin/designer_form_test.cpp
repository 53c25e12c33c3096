// The editing session on the real editor window, offscreen: what the window shows over the host image,
// the question on closing and what each answer does to the drawing and to the host's memory.
#include "session_test_support.h"

#include "dialogs/message_dialogs.h"
#include "dialogs/ui_session.h"
#include "editor/command_table.h"
#include "editor/quick_search.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_session.h"
#include "objects/bitmap_object.h"
#include "plugin/designer_form.h"
#include "plugin/editing_session.h"
#include "plugin/host_link.h"
#include "raster/plugin_linear_bitmap.h"
#include "scripted_dialog_provider.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace markplate {
namespace {

using testing::FakeHost;
using testing::HostImage;

constexpr TColor Red = 0x0000FF;
// Pixels of the test images at 96 pixels per inch.
constexpr double UnitsPerPixel = UnitsPerInch / 96.0;

// A red rectangle over the pixels from (Left, Top) up to (Right, Bottom).
std::unique_ptr<TRectangleObject> RedBox(int Left, int Top, int Right, int Bottom) {
    auto box = TBaseObject::CreateNew<TRectangleObject>();
    box->FRect = TRect{int32_t(Left * UnitsPerPixel), int32_t(Top * UnitsPerPixel),
                       int32_t(Right * UnitsPerPixel), int32_t(Bottom * UnitsPerPixel)};
    box->FFillColor = Red;
    box->FLineColor = Red;
    box->FLineWidth = 1;
    return box;
}

// Every entry of the menus and their submenus.
QList<QAction*> MenuEntries(const QList<QAction*>& Actions) {
    QList<QAction*> entries;
    for (QAction* action : Actions) {
        entries.append(action);
        if (action->menu() != nullptr)
            entries.append(MenuEntries(action->menu()->actions()));
    }
    return entries;
}

class DesignerSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FConfig.isValid());
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
        auto scripted = std::make_unique<ScriptedDialogProvider>();
        Dialogs = scripted.get();
        FScope = std::make_unique<UiSession>(std::move(scripted));
        RegisterWithHost(&FakeHost::Answer);
    }
    void TearDown() override { ResetDisplayUnits(); }

    // Runs ProcessImage on the image; WhileOpen acts on the shown editor window (and closes it).
    // The host lists Listed (by default the image itself) under Name.
    int32_t RunSession(HostImage& Image, const std::string& Name,
                       std::function<void(TDesignerForm&)> WhileOpen, HostImage* Listed = nullptr) {
        FakeHost::List(Name, (Listed != nullptr ? *Listed : Image).Record);
        // Looks for the window of this session only: it ends with the session, also when the window
        // was never seen open (one that closes itself at once).
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, &look, [&look, WhileOpen] {
            auto* form = dynamic_cast<TDesignerForm*>(CurrentEditorWindow());
            if (form == nullptr || !form->isVisible())
                return;
            look.stop();
            QTimer::singleShot(0, form, [form, WhileOpen] {
                WhileOpen(*form);
                // A window still open here would hold the test: the test failed, close it for good.
                if (form->isVisible()) {
                    ADD_FAILURE() << "the editor was still open";
                    form->SetModalResult(0);
                    Dialogs->AnswerChoiceBox(ChoiceNo);
                    form->close();
                }
            });
        });
        look.start();
        const int32_t result = ProcessImageSession(PluginActionProcess, &Image.Record);
        EXPECT_EQ(CurrentEditorWindow(), nullptr) << "the current editor window is cleared";
        return result;
    }

    static constexpr int ChoiceStandard = 1, ChoiceAntialiasing = 2, ChoiceNo = 3, ChoiceCancel = 4;
    static inline ScriptedDialogProvider* Dialogs = nullptr;

private:
    QTemporaryDir FConfig;
    std::unique_ptr<UiSession> FScope;
};

TEST_F(DesignerSession, ShowsTheImageOnOnePageMeasuredInPixels) {
    HostImage image(40, 30, HostFormatBgr24, 0x40);
    // "Ω" is not in the program's code page.
    const std::string name = "/pictures/\xE2\x82\xAC \xCE\xA9 map.v2.png";
    const int32_t result = RunSession(image, name, [](TDesignerForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "\xE2\x82\xAC \xCE\xA9 map.v2 - Vector graphics editor");
        TDiagramContainer& document = form.Document();
        ASSERT_EQ(document.Count(), 1);
        EXPECT_EQ(document.Page(0)->FWidth, 26003);  // round(39 x 64008 / 96)
        EXPECT_EQ(document.Page(0)->FHeight, 19336); // round(29 x 64008 / 96)
        ASSERT_EQ(document.FStencil->Count(), 1);
        auto* background = dynamic_cast<TBitmapObject*>(document.FStencil->Object(0));
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->FName, "/pictures/\x80 ? map.v2.png");
        EXPECT_EQ(background->FRect.Right, 26003);
        EXPECT_EQ(background->FBitmap->Width(), 40);
        EXPECT_EQ(form.Setup().DisplayUnits, PixelDisplayUnit);
        EXPECT_FALSE(form.Setup().ShowMargins);
        EXPECT_EQ(DisplayUnits[PixelDisplayUnit].ShortName, "pixels");
        EXPECT_DOUBLE_EQ(DisplayUnits[PixelDisplayUnit].Factor, UnitsPerPixel);
        QTabBar* tabs = form.LayerTabs();
        ASSERT_EQ(tabs->count(), 3) << "the stencil holds the image and has no tab";
        EXPECT_GE(tabs->width(), 76);
        EXPECT_LE(tabs->tabRect(2).right(), tabs->width()) << "all three tabs show";
        EXPECT_EQ(form.StatusPanelWidth(1), 0);
        EXPECT_FALSE(form.acceptDrops());
        EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        form.close();
    });
    EXPECT_EQ(result, 1) << "nothing drawn: not applied";
    EXPECT_TRUE(Dialogs->ChoiceBoxes.empty()) << "nothing drawn: no question";
    EXPECT_TRUE(image.Untouched());
    EXPECT_EQ(FakeHost::Calls[HostMainWindow], 1);
    EXPECT_EQ(FakeHost::Calls[HostEnumImages], 1);
}

TEST_F(DesignerSession, AnImageTheHostDoesNotListGetsTheBaseCaptionAndNoName) {
    HostImage image(8, 8, HostFormatBgr24, 0x10), other(8, 8, HostFormatBgr24, 0x20);
    const int32_t result = RunSession(
        image, "other.png",
        [](TDesignerForm& form) {
            EXPECT_EQ(form.windowTitle().toStdString(), "Vector graphics editor");
            ASSERT_EQ(form.Document().FStencil->Count(), 1);
            EXPECT_EQ(form.Document().FStencil->Object(0)->FName, "");
            form.close();
        },
        &other);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FakeHost::Calls[HostEnumImages], 2) << "the one listed image, then the end of the list";
}

TEST_F(DesignerSession, MessageBoxesCarryTheWindowCaptionWhileTheSessionRuns) {
    const std::string before = ApplicationTitle();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string exported = folder.filePath("Plan.zrd").toStdString();
    HostImage image(8, 8, HostFormatBgr24, 0x30);
    const int32_t result = RunSession(image, "/pictures/photo.png", [&exported](TDesignerForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "photo - Vector graphics editor");
        EXPECT_EQ(ApplicationTitle(), "photo - Vector graphics editor");
        EXPECT_EQ(form.AppTitle(), "Vector graphics editor") << "the base caption stays";
        // Exporting names the document anew, on the window and on its message boxes alike.
        Dialogs->AnswerFileDialog(exported);
        form.Command(cmd::ExportAsDiagram).Execute();
        EXPECT_EQ(form.windowTitle().toStdString(), "Plan - Vector graphics editor");
        EXPECT_EQ(ApplicationTitle(), "Plan - Vector graphics editor");
        form.close();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Dialogs->FileDialogs.size(), 1u);
    EXPECT_EQ(ApplicationTitle(), before) << "the session's title ends with it";
}

TEST_F(DesignerSession, AnImageTooWideForAPageIsRefusedAndTheWindowCloses) {
    // 3400000 pixels at 96 per inch are more page units than 32 bits hold.
    HostImage image(3400000, 1, HostFormatBgr24, 0x55);
    Dialogs->AnswerMessageBox(mrOk);
    // The window closes itself; still open after its first turn, RunSession fails the test.
    const int32_t result = RunSession(image, "wide.png", [](TDesignerForm&) {});
    EXPECT_EQ(result, 1);
    ASSERT_EQ(Dialogs->MessageBoxes.size(), 1u);
    EXPECT_NE(Dialogs->MessageBoxes[0].Text.find("too large"), std::string::npos)
        << Dialogs->MessageBoxes[0].Text;
    EXPECT_TRUE(Dialogs->ChoiceBoxes.empty());
    EXPECT_TRUE(image.Untouched());
}

TEST_F(DesignerSession, CancelKeepsEditingAndNoDiscards) {
    HostImage image(30, 20, HostFormatBgr24, 0x80);
    const int32_t result = RunSession(image, "a.png", [](TDesignerForm& form) {
        form.Document().Page(0)->Layer(0)->Add(RedBox(5, 5, 15, 15));
        Dialogs->AnswerChoiceBox(ChoiceCancel);
        form.close();
        EXPECT_TRUE(form.isVisible()) << "Cancel keeps the window open";
        EXPECT_EQ(form.Document().Page(0)->Layer(0)->Count(), 1) << "and the drawing";
        EXPECT_EQ(form.Document().FStencil->Count(), 1) << "and the background";
        Dialogs->AnswerChoiceBox(ChoiceNo);
        form.close();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(Dialogs->ChoiceBoxes.size(), 2u);
    const ChoiceBoxRequest& question = Dialogs->ChoiceBoxes[0];
    EXPECT_EQ(question.Text, "Apply changes to image?\rSelect method.");
    EXPECT_EQ(question.Kind, mtConfirmation);
    EXPECT_EQ(question.Captions, (std::vector<std::string>{"Standard", "Antialiasing", "&No", "Cancel"}));
    EXPECT_EQ(question.CancelButton, 4) << "Escape answers Cancel";
    EXPECT_TRUE(image.Untouched()) << "No leaves the image as it was";
}

// The stencil holds the image: no menu entry, quick search entry or tab of the session makes it the
// edited layer, where the image could be moved or deleted.
TEST_F(DesignerSession, TheStencilCannotBeMadeTheEditedLayer) {
    HostImage image(30, 20, HostFormatBgr24, 0x80);
    const int32_t result = RunSession(image, "a.png", [](TDesignerForm& form) {
        int entries = 0;
        for (QAction* action : MenuEntries(form.menuBar()->actions())) {
            ++entries;
            if (action->text().contains("stencil", Qt::CaseInsensitive)) {
                EXPECT_FALSE(action->isVisible()) << action->text().toStdString();
            }
        }
        EXPECT_GT(entries, 20) << "the menus are built";
        for (const TQuickSearchEntry& entry : QuickSearchCandidates(form.Core().FCommands))
            EXPECT_NE(entry.Command->Name(), cmd::GlobalStencil);
        EXPECT_FALSE(form.Command(cmd::GlobalStencil).Execute());
        EXPECT_EQ(form.LayerTabs()->count(), 3);
        EXPECT_EQ(form.Core().FActiveLayerIndex, 0);
        form.close();
    });
    EXPECT_EQ(result, 1);
}

// Should the stencil ever hold more than the untouched image, that is part of the drawing: the closing
// question is asked and applying draws it.
TEST_F(DesignerSession, WhatTheStencilHoldsBesidesTheImageIsADrawing) {
    struct Case {
        const char* Name;
        std::function<void(TDiagramLayer& Stencil)> Change;
    } cases[] = {
        {"a box added", [](TDiagramLayer& stencil) { stencil.Add(RedBox(10, 8, 20, 18)); }},
        {"the image moved", [](TDiagramLayer& stencil) { stencil.Object(0)->FRect.Left += 4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs->ChoiceBoxes.clear();
        HostImage image(40, 30, HostFormatBgr24, 0x80);
        const int32_t result = RunSession(image, "d.png", [&c](TDesignerForm& form) {
            c.Change(*form.Document().FStencil);
            Dialogs->AnswerChoiceBox(ChoiceStandard);
            form.close();
        });
        EXPECT_EQ(Dialogs->ChoiceBoxes.size(), 1u) << "asked";
        EXPECT_EQ(result, 0) << "applied";
    }
    // The box is drawn into the image like any other.
    HostImage image(40, 30, HostFormatBgr24, 0x80);
    RunSession(image, "e.png", [](TDesignerForm& form) {
        form.Document().FStencil->Add(RedBox(10, 8, 20, 18));
        Dialogs->AnswerChoiceBox(ChoiceStandard);
        form.close();
    });
    const uint8_t* pixel = image.Pixel(14, 12);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0, 0, 255}));
    EXPECT_TRUE(image.PixelUnchanged(30, 5));
}

TEST_F(DesignerSession, StandardAndAntialiasingWriteTheDrawingIntoTheHostRowsOnly) {
    for (int choice : {ChoiceStandard, ChoiceAntialiasing}) {
        SCOPED_TRACE(choice);
        HostImage image(40, 30, HostFormatBgr24, 0x80);
        const int32_t result = RunSession(image, "b.png", [choice](TDesignerForm& form) {
            form.Document().Page(0)->Layer(0)->Add(RedBox(10, 8, 20, 18));
            Dialogs->AnswerChoiceBox(choice);
            form.close();
        });
        EXPECT_EQ(result, 0) << "applied";
        for (auto [x, y] : {std::pair{12, 10}, {17, 15}, {14, 12}}) {
            const uint8_t* pixel = image.Pixel(x, y);
            EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0, 0, 255}))
                << x << "," << y;
        }
        for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {5, 25}, {30, 5}})
            EXPECT_TRUE(image.PixelUnchanged(x, y)) << x << "," << y;
        EXPECT_TRUE(image.OutsideRowsUntouched());
    }
}

TEST_F(DesignerSession, PaletteImageWithOneColourIsWrittenBackByNearestColour) {
    // A grey ramp except entry 7, which is red: the grey conversion would give the red a grey level.
    HostImage image(30, 20, HostFormatIndexed8, 200);
    image.SetPaletteEntry(7, 0, 0, 255);
    const int32_t result = RunSession(image, "c.bmp", [](TDesignerForm& form) {
        form.Document().Page(0)->Layer(0)->Add(RedBox(5, 5, 15, 15));
        Dialogs->AnswerChoiceBox(ChoiceStandard);
        form.close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(*image.Pixel(10, 10), 7);
    EXPECT_TRUE(image.PixelUnchanged(25, 2));
    EXPECT_TRUE(image.OutsideRowsUntouched()) << "the palette is not rewritten";
}

// A screen that reports another resolution than the offscreen one.
class DesignerFormAt120Dpi : public TDesignerForm {
public:
    using TDesignerForm::TDesignerForm;

protected:
    int32_t ReadScreenDPI() const override { return 120; }
};

TEST_F(DesignerSession, PageWidthFollowsTheScreenResolution) {
    HostImage image(600, 4, HostFormatBgr24, 0);
    TPluginLinearBitmap bitmap(image.Record);
    auto form = TMainForm::Create<DesignerFormAt120Dpi>(bitmap);
    form->show();
    EXPECT_EQ(form->ScreenDPI, 120);
    EXPECT_EQ(form->Document().Page(0)->FWidth, 319507);
    EXPECT_NEAR(DisplayUnits[PixelDisplayUnit].Factor, 533.4, 1e-9);
    form->close();
}

TEST(PageSizeForImage, SpansPixelZeroToTheLastPixel) {
    struct Case {
        int32_t Pixels, Dpi, Length;
    } cases[] = {
        {600, 120, 319507},
        {1, 96, 0},
        {2, 96, 667},          // 666.75
        {33552, 96, 22370129}, // (size - 1) x 64008 no longer fits 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageSizeForImage(c.Pixels, 1, c.Dpi).X, c.Length) << c.Pixels << " at " << c.Dpi;
        EXPECT_EQ(PageSizeForImage(1, c.Pixels, c.Dpi).Y, c.Length) << c.Pixels << " at " << c.Dpi;
    }
    EXPECT_THROW(PageSizeForImage(4000000, 1, 96), Exception) << "a page beyond 32-bit coordinates";
}

TEST_F(DesignerSession, AFailedApplyKeepsTheWindowTheImageAndTheBackground) {
    // The session never opens over a 32-bit image; the window over one cannot write it back.
    HostImage image(20, 10, HostFormatBgrx32, 0x33);
    TPluginLinearBitmap bitmap(image.Record);
    auto form = TMainForm::Create<TDesignerForm>(bitmap);
    form->show();
    form->Document().Page(0)->Layer(0)->Add(RedBox(2, 2, 8, 8));
    Dialogs->AnswerChoiceBox(ChoiceStandard);
    Dialogs->AnswerMessageBox(mrOk);
    form->close();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(Dialogs->MessageBoxes.size(), 1u);
    EXPECT_EQ(Dialogs->MessageBoxes[0].Text, "Unsupported pixel format.");
    EXPECT_EQ(form->Document().FStencil->Count(), 1) << "the background shows again";
    EXPECT_NE(form->ModalResult(), mrOk);
    EXPECT_TRUE(image.Untouched());
    Dialogs->AnswerChoiceBox(ChoiceNo);
    form->close();
}

} // namespace
} // namespace markplate
