/*
 * Tests the picture side of the property dialog: exporting, the colour key, taking over the
 * natural size, and editing in another program. The fixture answers file prompts, message boxes
 * and choice boxes from a prepared queue and points TMPDIR at a folder of its own, so that
 * leftovers can be listed. Answers have to be queued before Edit is called, since the prompts
 * appear while the dialog is running. The picture editor is a small shell script written by the
 * test, which records what it was given.
 */
#include "dialogs/modal_helper.h"
#include "dialogs/ui_session.h"
#include "object_dialogs/property_color_panel.h"
#include "object_dialogs/property_editor_form.h"
#include "object_dialogs/property_pictures.h"
#include "objects/bitmap_object.h"
#include "objects/metafile_object.h"
#include "platform/files.h"
#include "scripted_dialog_provider.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace markplate {
namespace {

using testing::WhenModal;

// A 3 x 2 colour picture: red, green, blue over white, black, grey; and a mask hiding the top-left pixel.
std::unique_ptr<TBitmapObject> ColourPicture(bool WithMask) {
    TLinearBitmap image(3, 2, pf24bit);
    const TColor colours[] = {clRed, clLime, clBlue, clWhite, clBlack, clGray};
    // Fills row by row: the remainder is the column and the quotient the row, so i = 4 lands on
    // column 1, row 1, which is black.
    for (int i = 0; i < 6; ++i)
        image.SetPixel(i % 3, i / 3, colours[i]);
    TLinearBitmap mask(3, 2, pf8bit);
    mask.SetPalette(DefaultGreyPalette());
    // In a mask 255 shows the pixel and 0 hides it, so everything starts visible.
    mask.Clear(255);
    mask.ScanLine(0)[0] = 0;
    auto object = TBitmapObject::CreateFromImage(image, WithMask ? &mask : nullptr);
    object->FRect = {0, 0, 3000, 2000};
    return object;
}

// A failed ASSERT leaves only this helper and not the test, so a dialog opened by Edit still gets
// its OK click.
void Click(QWidget* Form, const char* Button) {
    auto* button = Form->findChild<QPushButton*>(Button);
    ASSERT_NE(button, nullptr) << Button;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Gives each test a scripted session and an empty temporary folder, and afterwards checks that the
// queued answers were used up.
struct PropertyPictures : ::testing::Test {
    void SetUp() override {
        // The plain pointer is taken before the provider moves into the session, since the tests
        // still need it to queue answers and read the records.
        auto scripted = std::make_unique<ScriptedDialogProvider>();
        Script = scripted.get();
        Provider = std::make_unique<UiSession>(std::move(scripted));
        ASSERT_TRUE(Temp.isValid());
        // The old value is saved before it is overwritten, so that TearDown can put it back. The
        // dialog gets the subfolder "tmp", which keeps the tests' own files out of LeftInTemp.
        PreviousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", Temp.filePath("tmp").toLocal8Bit());
        QDir().mkpath(Temp.filePath("tmp"));
    }
    void TearDown() override {
        qputenv("TMPDIR", PreviousTemp);
        // An answer left in the queue means that a prompt the test expected never appeared.
        EXPECT_EQ(Script->PendingAnswers(), 0u);
    }
    std::string Path(const char* Name) const { return Temp.filePath(Name).toStdString(); }
    // Temporary files and folders the dialog left behind.
    QStringList LeftInTemp() const {
        // Hidden and System widen the listing to dot files and special entries, so that a leftover
        // of that kind is not overlooked.
        return QDir(Temp.filePath("tmp"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Opens the dialog on Object, runs Act and closes it with OK; the dialog's result.
    bool Edit(TBaseObject& Object, std::function<void(QWidget*)> Act, TPropertyEditContext Context = {}) {
        // Registered before EditProperties, which waits until the dialog is closed. Prompts raised
        // by Act are answered from the queue during that wait.
        WhenModal([Act](QWidget* form) {
            Act(form);
            Click(form, "OKButton");
        });
        return EditProperties(nullptr, Object, {}, false, Context);
    }

    // A program standing in for the picture editor: a shell script that keeps a copy of the file it is
    // given and then replaces it with Replacement's bytes.
    std::string EditorScript(const std::string& Replacement) {
        // The script has the same name each time, so a second call in one test replaces the first,
        // although that file is already read-only. Paths are put in single quotes and must not
        // contain one themselves.
        const std::string script = Path("editor.sh");
        WriteFileAtomically(script, "#!/bin/sh\ncp \"$1\" '" + Path("seen.png") + "'\ncp '" + Replacement +
                                        "' \"$1\"\n");
        // A script started directly has to be both readable and executable for its owner.
        QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::ExeOwner);
        return script;
    }

    // Members are destroyed in reverse order, so the session goes first and the folder with its
    // files last.
    QTemporaryDir Temp;
    QByteArray PreviousTemp;
    // Not owned: it points into the provider held by the session and is of no use once that is
    // gone.
    ScriptedDialogProvider* Script = nullptr;
    std::unique_ptr<UiSession> Provider;
};

TEST(ColorKeyMask, MarksTheKeyInIndexedAndColourPictures) {
    TLinearBitmap indexed(3, 1, pf8bit);
    indexed.SetPalette(DefaultGreyPalette());
    indexed.ScanLine(0)[0] = 7;
    indexed.ScanLine(0)[1] = 8;
    indexed.ScanLine(0)[2] = 7;
    // For an indexed picture the key is a palette index, not a colour. Pixels with index 7 become
    // 0 in the mask, which hides them, and the one with 8 becomes 255.
    auto mask = MakeColorKeyMask(indexed, 7);
    EXPECT_EQ((std::vector<int>{mask->ScanLine(0)[0], mask->ScanLine(0)[1], mask->ScanLine(0)[2]}),
              (std::vector<int>{0, 255, 0}));

    TLinearBitmap colour(2, 1, pf24bit);
    colour.SetPixel(0, 0, RGB(1, 2, 3));
    colour.SetPixel(1, 0, RGB(3, 2, 1)); // the same bytes in the other order must not match
    // For a 24-bit picture the key is a colour, and all three parts have to agree.
    mask = MakeColorKeyMask(colour, RGB(1, 2, 3));
    EXPECT_EQ(mask->PixelFormat(), pf8bit);
    EXPECT_EQ(mask->ScanLine(0)[0], 0);
    EXPECT_EQ(mask->ScanLine(0)[1], 255);

    // A 32-bit picture is refused with an exception instead of getting a mask.
    TLinearBitmap wide(1, 1, pf32bit);
    EXPECT_THROW(MakeColorKeyMask(wide, 0), ELinearBitmap);
}

TEST_F(PropertyPictures, ExportsThePictureWithItsMaskAsPngAlpha) {
    auto picture = ColourPicture(true);
    Script->AnswerFileDialog(Path("out.png"));
    // Exporting writes a file but leaves the object alone, so the dialog reports no change.
    EXPECT_FALSE(Edit(*picture, [](QWidget* form) { Click(form, "ExportBitmapButton"); }));
    QImage written(QString::fromStdString(Path("out.png")));
    ASSERT_EQ(written.size(), QSize(3, 2));
    // Of the masked pixel only the alpha matters. The two others show that visible pixels keep
    // their colour and are fully opaque.
    EXPECT_EQ(qAlpha(written.pixel(0, 0)), 0);
    EXPECT_EQ(written.pixel(1, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(written.pixel(2, 1), qRgba(128, 128, 128, 255));

    // A BMP file has no transparency: the colours only.
    Script->AnswerFileDialog(Path("out.bmp"));
    Edit(*picture, [](QWidget* form) { Click(form, "ExportBitmapButton"); });
    QImage bmp(QString::fromStdString(Path("out.bmp")));
    EXPECT_FALSE(bmp.hasAlphaChannel());
    // The mask hides this pixel, yet its red is written, because the colours are exported without
    // regard to the mask.
    EXPECT_EQ(bmp.pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(PropertyPictures, ExportToAPlaceThatCannotBeWrittenReportsAndKeepsTheDialogOpen) {
    auto picture = ColourPicture(false);
    // The parent folders do not exist, so the export fails after the prompt was answered. The
    // second answer is for the message box that reports it.
    Script->AnswerFileDialog(Path("missing/folder/out.png"));
    Script->AnswerMessageBox(mrOk);
    bool stillOpen = false;
    Edit(*picture, [&](QWidget* form) {
        Click(form, "ExportBitmapButton");
        // Has to be read inside the callback, because by the time Edit returns the dialog is
        // closed in any case.
        stillOpen = form->isVisible();
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(Script->MessageBoxes.size(), 1u);
    EXPECT_NE(Script->MessageBoxes[0].Text.find("missing/folder/out.png"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("missing/folder/out.png"))));

    // Cancelling the prompt writes nothing and asks nothing more.
    Script->AnswerFileDialog(std::nullopt);
    EXPECT_FALSE(Edit(*picture, [](QWidget* form) { Click(form, "ExportBitmapButton"); }));
}

TEST_F(PropertyPictures, ExportsTheMetafileAsSvg) {
    MetafileRecorder recorder(20, 10);
    Brush red;
    red.Color = clRed;
    recorder.GetCanvas().SetBrush(red);
    recorder.GetCanvas().Rectangle({0, 0, 20, 10});
    TMetafileObject object;
    object.FMetafile = recorder.Finish();
    object.FRect = {0, 0, 2000, 1000};
    Script->AnswerFileDialog(Path("out.svg"));
    EXPECT_FALSE(Edit(object, [](QWidget* form) { Click(form, "ExportMetafileButton"); }));
    // The comparison is byte for byte, so the export has to write the recorded metafile just as
    // the object holds it.
    EXPECT_EQ(ReadWholeFile(Path("out.svg")), object.FMetafile.Bytes());
}

TEST_F(PropertyPictures, ColorKeySetAndClear) {
    // The colour prompt starts at the top-left pixel's colour; taking it keys that colour out.
    TColor offered = clNone;
    TColorChooser previous = SetColorChooser([&](TColor start, QWidget*) {
        offered = start;
        return std::optional<TColor>(start);
    });
    auto picture = ColourPicture(false);
    EXPECT_TRUE(Edit(*picture, [](QWidget* form) { Click(form, "ColorKeyButton"); }));
    EXPECT_EQ(offered, clRed);
    ASSERT_TRUE(picture->HasUsableMask());
    // The key is red, the colour of the first pixel, so that pixel is hidden and its green
    // neighbour stays visible.
    EXPECT_EQ(picture->FMask->ScanLine(0)[0], 0);
    EXPECT_EQ(picture->FMask->ScanLine(0)[1], 255);

    EXPECT_TRUE(Edit(*picture, [](QWidget* form) { Click(form, "ClearColorKeyButton"); }));
    // Clearing removes the mask altogether and does not leave one that shows everything.
    EXPECT_EQ(picture->FMask, nullptr);
    SetColorChooser(previous);
}

TEST_F(PropertyPictures, ResetTakesThePicturesNaturalSize) {
    auto picture = ColourPicture(false);
    TPropertyEditContext context;
    context.ScreenPixelsPerInch = 96;
    EXPECT_TRUE(Edit(
        *picture, [](QWidget* form) { Click(form, "ResetWidthButton"); }, context));
    // An inch is 25.4 * 2520 = 64008 units. The expected width for the three-pixel picture is two
    // pixel steps, 128016 / 96, which integer division makes 1333.
    EXPECT_EQ(picture->FRect.Right - picture->FRect.Left, 2 * 64008 / 96);
    // The height has a reset of its own and keeps its 2000 units.
    EXPECT_EQ(picture->FRect.Bottom - picture->FRect.Top, 2000);
}

TEST_F(PropertyPictures, PictureEditRoundTripThroughAnotherProgram) {
    // The edited picture: 2 x 2, its right column half transparent.
    QImage replacement(2, 2, QImage::Format_ARGB32);
    replacement.fill(qRgba(0, 0, 255, 255));
    replacement.setPixel(1, 0, qRgba(255, 255, 0, 128));
    replacement.setPixel(1, 1, qRgba(255, 255, 0, 128));
    ASSERT_TRUE(replacement.save(QString::fromStdString(Path("edited.png"))));

    auto picture = ColourPicture(true);
    TPropertyEditContext context;
    context.PictureEditor = EditorScript(Path("edited.png"));
    Script->AnswerChoiceBox(1); // "Done"
    EXPECT_TRUE(Edit(
        *picture, [](QWidget* form) { Click(form, "EditBitmapButton"); }, context));
    ASSERT_EQ(Script->ChoiceBoxes.size(), 1u);
    EXPECT_EQ(Script->ChoiceBoxes[0].Text, "Editing image...");
    EXPECT_EQ(Script->ChoiceBoxes[0].Captions, (std::vector<std::string>{"Done", "Cancel"}));

    // The program got the picture as PNG with its mask as alpha.
    QImage seen(QString::fromStdString(Path("seen.png")));
    ASSERT_EQ(seen.size(), QSize(3, 2));
    // These checks read the copy the script made before it overwrote the file, so they show what
    // the program was handed and not the result.
    EXPECT_EQ(qAlpha(seen.pixel(0, 0)), 0);
    EXPECT_EQ(seen.pixel(1, 0), qRgba(0, 255, 0, 255));

    // The result replaces the picture, its size included: three columns become two.
    ASSERT_EQ(picture->FBitmap->Width(), 2);
    EXPECT_EQ(ColorToRGB(picture->FBitmap->GetPixel(0, 0)), clBlue);
    ASSERT_TRUE(picture->HasUsableMask());
    // The alpha of the edited file becomes the mask one to one. The opaque blue pixel gives 255
    // and the yellow one 128, so partial transparency is kept.
    EXPECT_EQ(picture->FMask->ScanLine(0)[0], 255);
    EXPECT_EQ(picture->FMask->ScanLine(0)[1], 128);
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(", ").toStdString();
}

// The temporary folder is shared with other users, one of whom plants links under the names the picture
// could be given, all pointing at a file only the user may read.
TEST_F(PropertyPictures, PictureEditGoesThroughAPrivateFolderAndFollowsNoPlantedLink) {
    const std::string victim = Path("private.key");
    WriteFileAtomically(victim, "secret");
    // Gives the file owner-only permissions, so that the check at the end can tell whether they
    // were changed through one of the links.
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    // Names made from the millisecond clock, from now on for the next ten seconds.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    for (long long tick = now; tick < now + 10000; ++tick) {
        const QString planted =
            QDir(Temp.filePath("tmp")).filePath(QStringLiteral("Designer bitmap %1.png").arg(tick));
        ASSERT_TRUE(QFile::link(QString::fromStdString(victim), planted));
    }
    // Serves as the baseline for the final comparison, since the folder is not empty in this test.
    const QStringList planted = LeftInTemp();

    // The editor notes the permissions of the file it is given and of its folder, then leaves it as it is.
    const std::string script = Path("editor.sh");
    // stat prints one line for each argument, first the picture and then its folder. The double
    // quotes keep a path with spaces in one piece.
    WriteFileAtomically(script, "#!/bin/sh\nstat -c %a \"$1\" \"$(dirname \"$1\")\" > '" + Path("modes") +
                                    "'\ncp \"$1\" '" + Path("seen.png") + "'\n");
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::ExeOwner);
    auto picture = ColourPicture(true);
    TPropertyEditContext context;
    context.PictureEditor = script;
    Script->AnswerChoiceBox(1); // "Done"
    // The script did not alter the picture, yet "Done" still counts as a change.
    EXPECT_TRUE(Edit(
        *picture, [](QWidget* form) { Click(form, "EditBitmapButton"); }, context));

    // Had the picture been written through a link, this file would now hold its bytes.
    EXPECT_EQ(ReadWholeFile(victim), "secret");
    struct stat info {};
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    // The mask cuts off the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The picture may be read and written by its owner only, and its folder may be entered by that
    // owner only.
    EXPECT_EQ(ReadWholeFile(Path("modes")), "600\n700\n");
    EXPECT_EQ(QImage(QString::fromStdString(Path("seen.png"))).size(), QSize(3, 2));
    // Equal lists mean that the dialog cleared away its own folder and left the links in place.
    EXPECT_EQ(LeftInTemp(), planted);
}

TEST_F(PropertyPictures, PictureEditThatFailsLeavesThePictureAndNoTemporaryFile) {
    // Begins with the PNG signature and goes on as plain text, so it looks like a PNG but holds no
    // image.
    WriteFileAtomically(Path("damaged.png"), "\x89PNG\r\n\x1a\n not really");
    struct Case {
        const char* What;
        std::function<std::string()> Program;
        std::function<void(ScriptedDialogProvider&)> Answers;
    };
    // The programs are functions so that each script is written when its round starts. In the
    // cancelled round the result is damaged too, but no message box answer is queued: after Cancel
    // the file must not raise a complaint.
    const Case cases[] = {
        {"cancelled", [&] { return EditorScript(Path("damaged.png")); },
         [](ScriptedDialogProvider& s) { s.AnswerChoiceBox(2); }},
        {"damaged result", [&] { return EditorScript(Path("damaged.png")); },
         [](ScriptedDialogProvider& s) {
             s.AnswerChoiceBox(1);
             s.AnswerMessageBox(mrOk);
         }},
        {"missing program", [&] { return Path("no-such-editor"); },
         [](ScriptedDialogProvider& s) { s.AnswerChoiceBox(2); }},
    };
    for (const Case& c : cases) {
        auto picture = ColourPicture(true);
        TPropertyEditContext context;
        context.PictureEditor = c.Program();
        c.Answers(*Script);
        // The record grows over the rounds, so the size from before shows whether this round added
        // a box. That has to be certain before the last entry is looked at.
        const size_t choicesBefore = Script->ChoiceBoxes.size();
        EXPECT_FALSE(Edit(
            *picture, [](QWidget* form) { Click(form, "EditBitmapButton"); }, context))
            << c.What;
        // The old picture is three pixels wide and has a mask; both must survive, since a new
        // picture may replace them only after it was read successfully.
        EXPECT_EQ(picture->FBitmap->Width(), 3) << c.What;
        EXPECT_TRUE(picture->HasUsableMask()) << c.What;
        EXPECT_TRUE(LeftInTemp().isEmpty()) << c.What << ": " << LeftInTemp().join(", ").toStdString();
        ASSERT_GT(Script->ChoiceBoxes.size(), choicesBefore) << c.What;
        if (std::string(c.What) == "missing program") {
            const ChoiceBoxRequest& box = Script->ChoiceBoxes.back();
            EXPECT_EQ(box.Kind, mtError);
            EXPECT_EQ(box.Text, "Error running Pixelyard\n" + context.PictureEditor);
            EXPECT_EQ(box.Captions, (std::vector<std::string>{"Cancel"})) << "no address to download from";
        }
    }
    // Only the damaged result raises a message box, so the last one recorded comes from that round
    // even though another followed.
    EXPECT_NE(Script->MessageBoxes.back().Text.find("damaged"), std::string::npos);

    // With a download address the box offers "Download" too.
    auto picture = ColourPicture(true);
    TPropertyEditContext context;
    context.PictureEditor = Path("no-such-editor");
    context.DownloadAddress = "https://example.invalid/picture-editor";
    // Answer 2 is Cancel in this box, so the dialog closes without a change and the download is
    // not chosen.
    Script->AnswerChoiceBox(2);
    EXPECT_FALSE(Edit(
        *picture, [](QWidget* form) { Click(form, "EditBitmapButton"); }, context));
    ASSERT_FALSE(Script->ChoiceBoxes.empty());
    EXPECT_EQ(Script->ChoiceBoxes.back().Captions, (std::vector<std::string>{"Download", "Cancel"}));
}

} // namespace
} // namespace markplate
