/*
 * Runs the template palette against an editor core: adding, loading, listing, painting, pressing,
 * deleting, copying and saving templates. The fixture gives each test its own temporary folder,
 * core, palette and settings store, so files and remembered names do not leak from one test to the
 * next. Palette files are made by saving a small sheet, and damaged ones by changing the bytes of
 * such a file. The pressed template, the palette folder and the dirty flag are read from the core,
 * so checks on them depend on the calls made before.
 */
#include "editor/template_palette.h"

#include "editor/command_table.h"
#include "editor_fixture.h"
#include "model/ellipse_object.h"
#include "objects/straight_line_object.h"
#include "settings/program_setup.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

namespace markplate {
namespace {

using test::AddBox;
using test::MakeCore;
using test::Pixels;

// Binary mode keeps the bytes at their offsets, which the damaged files below rely on. A file that
// cannot be opened gives an empty string.
std::string ReadBytes(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is closed at the end of the statement, so the file is complete when the
// function returns. Existing content is replaced.
void WriteBytes(const std::string& FileName, const std::string& Bytes) {
    std::ofstream(FileName, std::ios::binary) << Bytes;
}

class TemplatePalette : public ::testing::Test {
protected:
    // The folder must be valid before Path is used, and the core must exist before the palette
    // that is built on it. The history is cleared after its length is set and then given one
    // snapshot, so it starts from the empty layer.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Core = MakeCore(400, 300, 500, 400);
        Core->SetSetting(&TDesignerSetup::UndoHistory, 5);
        Core->ClearUndoHistory();
        Core->PushUndoSnapshot();
        Palette = std::make_unique<TTemplatePalette>(*Core);
        // The settings go to a file in the temporary folder, so the tests do not touch the user's
        // own.
        Store = std::make_unique<TProgramSetupRegistry>(
            kMarkplateSettingsKey, false, std::make_shared<SettingsFile>(Path("settings.conf")));
    }

    std::string Path(const std::string& Name) const { return Folder.path().toStdString() + "/" + Name; }
    std::string FolderName() const { return Folder.path().toStdString() + "/"; }
    TDiagramLayer& Layer() { return *Core->ActiveLayer(); }

    // A palette file of two boxes, written through the sheet.
    std::string WriteTwoBoxPalette(const std::string& Name) {
        TTemplateSheet sheet;
        AddBox(sheet, 10, 10, 50, 40, clWhite);
        AddBox(sheet, 10, 60, 50, 90, clWhite);
        // The height has to follow the boxes before the sheet is written, so it is updated after
        // the last one is added.
        sheet.UpdateSheetHeight();
        sheet.SaveToFile(Path(Name));
        return Path(Name);
    }

    // Members are destroyed in reverse order: the store and the palette go before the core the
    // palette refers to, and the folder holding their files goes last.
    QTemporaryDir Folder;
    std::unique_ptr<TEditorCore> Core;
    std::unique_ptr<TTemplatePalette> Palette;
    std::unique_ptr<TProgramSetupRegistry> Store;
};

TEST_F(TemplatePalette, AddedTemplatesGoToTheLeftMarginBelowTheLowestOne) {
    TRectangleObject* box = AddBox(Layer(), 100, 120, 180, 160, clWhite);
    TRectangleObject* other = AddBox(Layer(), 200, 120, 240, 160, clWhite);
    // Selected but not active: only the active object may become a template.
    other->FSelected = true;
    Core->SetActiveObject(box);
    ASSERT_EQ(Palette->FTemplates.Count(), 0);
    const int32_t oldHeight = Palette->FTemplates.FSheetHeight;
    ASSERT_EQ(oldHeight, kTemplateGap);

    // Going through the command table also proves that the palette has connected itself to the
    // command.
    Core->Commands().Get(cmd::AddTemplate).Execute();

    ASSERT_EQ(Palette->FTemplates.Count(), 1);
    const TBaseObject* copy = Palette->FTemplates.Object(0);
    EXPECT_NE(copy, box);
    EXPECT_EQ(copy->FRect.Left, kTemplateLeftColumn);
    EXPECT_EQ(copy->FRect.Top, oldHeight);
    // The copy is moved to the left column, not scaled, so its width stays that of the box.
    EXPECT_EQ(copy->FRect.Right - copy->FRect.Left, box->FRect.Right - box->FRect.Left);
    // The sheet grows by the template's height (its bounds, line width included) and the gap below it.
    EXPECT_EQ(Palette->FTemplates.FSheetHeight, copy->GetBounds().Bottom + kTemplateGap);
    EXPECT_GT(Palette->FTemplates.FSheetHeight - oldHeight, box->FRect.Bottom - box->FRect.Top);
    // The canvas selection is reduced to the active object; the layer itself is unchanged.
    EXPECT_TRUE(box->FSelected);
    EXPECT_FALSE(other->FSelected);
    EXPECT_EQ(Layer().Count(), 2);
    EXPECT_TRUE(Core->PaletteDirty());

    // The next one goes below it.
    const int32_t height = Palette->FTemplates.FSheetHeight;
    Core->SetActiveObject(other);
    Core->Commands().Get(cmd::AddTemplate).Execute();
    EXPECT_EQ(Palette->FTemplates.Object(1)->FRect.Top, height);
}

TEST_F(TemplatePalette, LoadingRemembersTheFileAndTheDefaultForgetsIt) {
    const std::string file = WriteTwoBoxPalette("Boxes.zrt");
    // A folder that differs from the file's shows that loading really changes it.
    Core->SetPaletteFolder("/nowhere/");

    // The return value is the bare name for display, while the store keeps the full path.
    EXPECT_EQ(Palette->LoadPalette(file, Store.get()), "Boxes");
    EXPECT_EQ(Palette->FTemplates.Count(), 2);
    EXPECT_EQ(Core->PaletteFolder(), FolderName());
    EXPECT_EQ(Store->ReadStringDef(kPaletteNameSetting, ""), file);
    EXPECT_TRUE(Core->PaletteDirty());

    // No file name stands for the built-in palette of 16 templates. The setting is then removed,
    // not written as an empty string.
    EXPECT_EQ(Palette->LoadPalette(std::nullopt, Store.get()), "Default");
    EXPECT_EQ(Palette->FTemplates.Count(), 16);
    EXPECT_FALSE(Store->ValueExists(kPaletteNameSetting));
    // The folder stays where the last file was.
    EXPECT_EQ(Core->PaletteFolder(), FolderName());
}

TEST_F(TemplatePalette, AFileThatCannotBeReadRaisesTheReadersErrorAndForgetsThePressedTemplate) {
    const std::string good = ReadBytes(WriteTwoBoxPalette("Good.zrt"));
    std::string later = good;
    later[4] = 27; // version 27, little-endian
    later[5] = 0;
    std::string diagram = good;
    // Byte 3 tells a palette from another kind of file; changing it alone is enough for the
    // refusal.
    diagram[3] = 'd';
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Error; // null: any error
    };
    // The last two cases keep the first six bytes, version included, so their errors come from
    // what follows. Their messages depend on where reading stops, so any error will do.
    const Case cases[] = {
        {"later", later, "File from later program version"},
        {"diagram", diagram, "Invalid template palette"},
        {"truncated", good.substr(0, 12), nullptr},
        {"garbage", good.substr(0, 6) + std::string(40, '\xff'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round starts from a full sheet with no remembered name, whatever the round before
        // left behind.
        Palette->LoadPalette(std::nullopt, Store.get());
        Core->PressPaletteObject(Palette->FTemplates.Object(3));
        const std::string file = Path(std::string(c.Name) + ".zrt");
        WriteBytes(file, c.Bytes);
        // The flag is taken after the press, so the one seen after the load comes from the failed
        // load itself.
        Core->TakePaletteDirty();
        try {
            Palette->LoadPalette(file, Store.get());
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            if (c.Error != nullptr) {
                EXPECT_EQ(std::string(error.what()), c.Error);
            }
        }
        // The pressed template belonged to the sheet that the load replaced; a pointer kept here
        // would dangle.
        EXPECT_EQ(Core->PaletteHot(), nullptr);
        EXPECT_TRUE(Core->PaletteDirty());
        EXPECT_FALSE(Store->ValueExists(kPaletteNameSetting));
    }
    // A header the reader rejects leaves an empty sheet.
    WriteBytes(Path("x.zrt"), later);
    EXPECT_THROW(Palette->LoadPalette(Path("x.zrt"), Store.get()), Exception);
    EXPECT_EQ(Palette->FTemplates.Count(), 0);
}

TEST_F(TemplatePalette, StartUpFallsBackToTheDefaultPaletteSilently) {
    const std::string program = FolderName();
    // No setting: the program folder's Flowchart.zrt.
    WriteTwoBoxPalette(kStartupPaletteFile);
    EXPECT_EQ(Palette->LoadStartupPalette(Store.get(), program), "Flowchart");
    EXPECT_EQ(Palette->FTemplates.Count(), 2);

    // A remembered palette that is damaged: the default one, and the folder from "PalettePath".
    WriteBytes(Path("Broken.zrt"), "ZRt");
    Store->WriteString(kPaletteNameSetting, Path("Broken.zrt"));
    Store->WriteString(kPalettePathSetting, "/palettes/");
    // LoadPalette would raise the error, but at start-up it is swallowed. The built-in palette is
    // taken even though Flowchart.zrt still lies in the program folder.
    EXPECT_EQ(Palette->LoadStartupPalette(Store.get(), program), "Default");
    EXPECT_EQ(Palette->FTemplates.Count(), 16);
    EXPECT_EQ(Core->PaletteFolder(), "/palettes/");
    // The damaged file's name is dropped, so the next start does not try it again.
    EXPECT_FALSE(Store->ValueExists(kPaletteNameSetting));

    // No store and no file: the default palette and the program folder.
    EXPECT_EQ(Palette->LoadStartupPalette(nullptr, "/no/such/folder/"), "Default");
    EXPECT_EQ(Core->PaletteFolder(), "/no/such/folder/");
}

TEST_F(TemplatePalette, ThePaletteListNamesDefaultFirstAndThePaletteFilesOfTheFolder) {
    Core->SetPaletteFolder(FolderName());
    EXPECT_EQ(Palette->PaletteListEntries(), std::vector<std::string>{"Default"});
    EXPECT_TRUE(Palette->PaletteFiles().empty());

    // Written in reverse order, so the sorted result cannot come from the order of creation.
    WriteTwoBoxPalette("b.zrt");
    WriteTwoBoxPalette("a.zrt");
    // None of the next three may be listed: another extension, a name that only contains ".zrt",
    // and a directory with the right ending.
    WriteBytes(Path("notes.txt"), "x");
    WriteBytes(Path("a.zrt.bak"), "x");
    std::filesystem::create_directory(Path("folder.zrt"));
    EXPECT_EQ(Palette->PaletteListEntries(), (std::vector<std::string>{"Default", "a", "b"}));
    // The files have no entry for "Default", so the file at index i belongs to list entry i + 1.
    EXPECT_EQ(Palette->PaletteFiles(), (std::vector<std::string>{Path("a.zrt"), Path("b.zrt")}));
    EXPECT_EQ(Palette->PaletteFileOf("a"), Path("a.zrt"));

    Core->SetPaletteFolder(Path("missing/"));
    EXPECT_EQ(Palette->PaletteListEntries(), std::vector<std::string>{"Default"});
}

TEST_F(TemplatePalette, ThePictureIsRenderedAtHalfScaleOnlyWhenDirty) {
    Palette->LoadPalette(std::nullopt, Store.get());
    Core->SetPanelColor(RGB(0, 100, 200));
    const double scale = Core->PixelsPerUnit() * 0.5;
    // Sizes are rounded up, so a partly covered last pixel still belongs to the picture. 498960 is
    // the height of the default sheet.
    EXPECT_EQ(Palette->PictureSize(),
              QSize(int(std::ceil(kDefaultSheetWidth * scale)), int(std::ceil(498960 * scale))));

    ASSERT_TRUE(Palette->Paint());
    EXPECT_FALSE(Core->PaletteDirty());
    EXPECT_EQ(Palette->FPicture.size(), Palette->PictureSize());
    // Halfway between the panel colour and white, rounded down: (0 + 255) / 2 = 127, (100 + 255) /
    // 2 = 177, (200 + 255) / 2 = 227.
    const TColor area = RGB(127, 177, 227);
    EXPECT_EQ(test::PixelAt(Palette->FPicture, 1, 1), area);
    // The rectangle of row 2: its left edge is drawn in black, its inside is white.
    const TBaseObject* rectangle = Palette->FTemplates.Object(2);
    const TPoint topLeft =
        UnitsToDevice(Core->PaletteView(), TPoint{rectangle->FRect.Left, rectangle->FRect.Top});
    EXPECT_EQ(test::PixelAt(Palette->FPicture, topLeft.X, topLeft.Y + 10), clBlack);
    EXPECT_EQ(test::PixelAt(Palette->FPicture, topLeft.X + 10, topLeft.Y + 10), clWhite);

    // Blackening the picture shows whether Paint draws: with the palette not dirty it returns
    // false and the black stays.
    Palette->FPicture.fill(Qt::black);
    EXPECT_FALSE(Palette->Paint());
    EXPECT_EQ(test::PixelAt(Palette->FPicture, 1, 1), clBlack);
    // Sheet sizes from a file: a negative one gives no picture, a huge one a picture of bounded size.
    for (auto [width, height, expected] :
         {std::tuple{-5, -5, QSize(0, 0)}, std::tuple{INT32_MAX, INT32_MAX, QSize(16384, 16384)}}) {
        Palette->FTemplates.FSheetWidth = width;
        Palette->FTemplates.FSheetHeight = height;
        EXPECT_EQ(Palette->PictureSize(), expected);
    }
    // The height is still INT32_MAX from the loop, so the limit is tested in a real picture, while
    // this width keeps it narrow. Writing the fields does not mark the palette dirty, hence the
    // call below.
    Palette->FTemplates.FSheetWidth = 100000;
    Core->InvalidatePalette();
    EXPECT_TRUE(Palette->Paint());
    EXPECT_EQ(Palette->FPicture.height(), 16384);
}

TEST_F(TemplatePalette, PressFindsTheTemplateWithinTwoPixelsAndDeleteShrinksTheSheet) {
    Palette->LoadPalette(std::nullopt, Store.get());
    TBaseObject* lowest = Palette->FTemplates.Object(15);
    const TPoint bottomRight =
        UnitsToDevice(Core->PaletteView(), TPoint{lowest->FRect.Right, lowest->FRect.Bottom});
    // Two pixels beyond the right edge still hit; four pixels off both edges miss, which also
    // clears the pressed template.
    EXPECT_EQ(Palette->Press(bottomRight.X + 2, bottomRight.Y, true), lowest);
    EXPECT_EQ(Core->StatusText()[spHint], lowest->FName);
    EXPECT_EQ(Palette->Press(bottomRight.X + 4, bottomRight.Y + 4, true), nullptr);
    EXPECT_EQ(Core->PaletteHot(), nullptr);
    // With nothing pressed the given text comes back unchanged; with a template pressed its name
    // replaces it.
    EXPECT_EQ(Palette->PropertiesCaption("Hint"), "Hint");
    Palette->PointerMoved(bottomRight.X + 4, bottomRight.Y + 4);
    EXPECT_EQ(Core->StatusText()[spHint], "Template palette - drag objects from here to diagram.");

    // Deleting the lowest row's right template leaves the left one as the lowest: the sheet keeps its
    // height; deleting that one too shrinks it to the row above.
    TBaseObject* left = Palette->FTemplates.Object(14);
    // Measured before the deletions; template 13 belongs to the row that becomes the lowest.
    const int32_t rowAbove = Palette->FTemplates.Object(13)->GetBounds().Bottom;
    for (TBaseObject* doomed : {lowest, left}) {
        const TPoint at = UnitsToDevice(Core->PaletteView(), TPoint{doomed->FRect.Left, doomed->FRect.Top});
        ASSERT_EQ(Palette->Press(at.X + 3, at.Y + 3, false), doomed);
        // The name has to be read before DeletePressed removes the template; doomed is not used
        // after that.
        EXPECT_EQ(Palette->PropertiesCaption("Hint"), doomed->FName);
        Palette->DeletePressed();
        EXPECT_EQ(Core->PaletteHot(), nullptr);
    }
    EXPECT_EQ(Palette->FTemplates.Count(), 14);
    EXPECT_EQ(Palette->FTemplates.FSheetHeight,
              std::max(rowAbove, Palette->FTemplates.GetBounds().Bottom) + kTemplateGap);
    Palette->DeletePressed(); // nothing pressed: nothing happens
    EXPECT_EQ(Palette->FTemplates.Count(), 14);
}

TEST_F(TemplatePalette, MakeFromLayerKeepsPositionsAndCopyToPageStartsAFreshHistory) {
    Palette->LoadPalette(std::nullopt, Store.get());
    // Pressed only so that the replacement of the sheet has something to forget.
    Core->PressPaletteObject(Palette->FTemplates.Object(0));
    EXPECT_FALSE(Palette->ActiveLayerHasObjects());
    TRectangleObject* box = AddBox(Layer(), 100, 200, 180, 260, RGB(1, 2, 3));
    auto ellipse = TBaseObject::CreateNew<TEllipseObject>();
    ellipse->FRect = TRect{Pixels(10), Pixels(20), Pixels(60), Pixels(50)};
    Layer().Add(std::move(ellipse));
    ASSERT_TRUE(Palette->ActiveLayerHasObjects());
    Palette->FTemplates.FSheetWidth = 123456;

    Palette->MakeFromActiveLayer();
    EXPECT_EQ(Core->PaletteHot(), nullptr);
    ASSERT_EQ(Palette->FTemplates.Count(), 2);
    // Unlike an added template, which moves to the left column, these keep their place on the
    // page.
    EXPECT_EQ(Palette->FTemplates.Object(0)->FRect, box->FRect);
    EXPECT_EQ(Palette->FTemplates.Object(1)->ClassName(), "TEllipseObject");
    EXPECT_EQ(Palette->FTemplates.FSheetWidth, 123456);
    // The box reaches down to pixel 260 and the ellipse only to 50, so the box sets the height.
    EXPECT_EQ(Palette->FTemplates.FSheetHeight, box->GetBounds().Bottom + kTemplateGap);

    // Copying to the page: refused while the document counts as modified.
    Core->SetModifiedCount(3);
    EXPECT_FALSE(Palette->CopyToActivePage());
    EXPECT_EQ(Layer().Count(), 2);

    // A new document with a reset view no longer counts as modified, so copying is allowed. The
    // default palette is loaded again because the sheet was replaced above.
    Core->Container().New();
    Core->ResetView(nullptr);
    Palette->LoadPalette(std::nullopt, Store.get());
    ASSERT_TRUE(Palette->CopyToActivePage());
    const TDiagramPage& page = *Core->ActivePage();
    // The page takes over the size of the sheet along with its templates.
    EXPECT_EQ(page.FWidth, 216720);
    EXPECT_EQ(page.FHeight, 498960);
    EXPECT_EQ(page.Layer(0)->Count(), 16);
    EXPECT_EQ(Core->ActiveLayerIndex(), 0);
    // The copy counts as one change although it leaves no step to undo.
    EXPECT_EQ(Core->Modified(), 1);
    EXPECT_EQ(Core->Undo().UndoCount(), 0);
    // Undo has nothing to take back: the copied templates are the start of the history.
    Core->UndoRedo(-1);
    EXPECT_EQ(page.Layer(0)->Count(), 16);
}

TEST_F(TemplatePalette, SavingMakesTheFilesFolderThePaletteFolderAndReadsBackTheSame) {
    Palette->LoadPalette(std::nullopt, Store.get());
    // The built-in palette has no file name, so the proposal is the folder followed by the bare
    // extension.
    EXPECT_EQ(Palette->SaveProposal(), Core->PaletteFolder() + ".zrt");
    std::filesystem::create_directory(Path("sub"));
    Palette->SaveToFile(Path("sub/Mine.zrt"));
    EXPECT_EQ(Core->PaletteFolder(), Path("sub/"));

    // Both palettes share one core, and with it the palette folder. Loading without a store works
    // but remembers no name.
    TTemplatePalette other(*Core);
    EXPECT_EQ(other.LoadPalette(Path("sub/Mine.zrt"), nullptr), "Mine");
    EXPECT_EQ(other.SaveProposal(), Path("sub/Mine.zrt"));
    // Stops here if the counts differ, as the loop below would otherwise index past the shorter
    // sheet.
    ASSERT_EQ(other.FTemplates.Count(), Palette->FTemplates.Count());
    EXPECT_EQ(other.FTemplates.FSheetHeight, Palette->FTemplates.FSheetHeight);
    for (int32_t i = 0; i < other.FTemplates.Count(); ++i)
        EXPECT_EQ(other.FTemplates.Object(i)->FRect, Palette->FTemplates.Object(i)->FRect);
}

} // namespace
} // namespace markplate
