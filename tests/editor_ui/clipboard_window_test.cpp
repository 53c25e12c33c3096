/*
 * Drives the editor window with real key sequences and menu actions, then checks what is on the
 * system clipboard and which objects the active layer holds. Clipboard contents are either copied
 * from the editor itself or built as mime data by small helpers that make valid, truncated or
 * falsely sized pictures. Dialogs run modally inside the triggering call, so answers are queued in
 * the script or a polling timer is started before the key is sent. The clipboard is shared by the
 * whole process, so the fixture clears it before and after each test.
 */
#include "editor/clipboard.h"
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/clipboard_commands.h"
#include "editor_ui/main_form.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/bitmap_object.h"
#include "objects/metafile_object.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace markplate {
namespace {

// Encodes into memory through a QBuffer, because QImage writes to a device and the tests need the
// raw bytes.
QByteArray PngBytes(const QImage& Image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

// 101 x 51 pixels, blue, with a transparent left column.
QImage SamplePicture() {
    // The transparent column makes a paste produce a mask: column 0 must come out masked and
    // column 1 opaque.
    QImage image(101, 51, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < image.height(); ++y)
        image.setPixelColor(0, y, Qt::transparent);
    return image;
}

// A PNG whose header claims Width x Height pixels (with a correct checksum), with no pixel data behind it.
QByteArray ClaimedPng(uint32_t Width, uint32_t Height) {
    // A real one-pixel PNG supplies correct framing. After the 8-byte signature come the header
    // chunk's length (bytes 8 to 11) and type (12 to 15), so the width sits at 16 to 19 and the
    // height at 20 to 23.
    QByteArray bytes = PngBytes(QImage(1, 1, QImage::Format_RGB32));
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian, so the highest byte goes first: 100000 is 0x000186A0 and is
        // stored as 00 01 86 A0.
        bytes[16 + i] = static_cast<char>(Width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(Height >> (24 - 8 * i));
    }
    // A PNG checksum covers the chunk type and its data but not the length: 4 + 13 = 17 bytes from
    // offset 12. Without the new value a reader could reject the header as corrupt before looking
    // at the size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
}

// The clipboard takes ownership of the new data, so it is not deleted here. Fill runs before the
// contents are replaced, which lets it still read what was on the clipboard until then.
void PutOnClipboard(std::function<void(QMimeData&)> Fill) {
    auto* data = new QMimeData();
    Fill(*data);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Opens a fresh window per test with layer 0 active and an undo history, so that a test can tell
// whether a paste recorded a step.
class ClipboardWindow : public WindowTest {
protected:
    void SetUp() override {
        QGuiApplication::clipboard()->clear();
        OpenWindow({.Width = 400, .Height = 300});
        Form->Core().SetSetting(&TDesignerSetup::UndoHistory, 5);
        Form->Core().SetActiveLayer(0);
        Form->activateWindow();
        // Key sequences reach the window's shortcuts while it is the active window, so the tests
        // wait for activation before going on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first and the clipboard is cleared after it, because copied formats
        // outlive the window and would otherwise reach the next test.
        Form.reset();
        QGuiApplication::clipboard()->clear();
    }

    // The layer takes ownership of the box. The returned pointer is taken before the move and is
    // valid as long as the object stays in the layer.
    TRectangleObject* AddBox(int Left, int Top, int Right, int Bottom, TColor Fill) {
        auto box = TBaseObject::CreateNew<TRectangleObject>();
        box->FRect = TRect{Units(Left), Units(Top), Units(Right), Units(Bottom)};
        box->FFillColor = Fill;
        box->FLineColor = clNone;
        TRectangleObject* result = box.get();
        Layer().Add(std::move(box));
        return result;
    }

    void Keys(const char* Sequence) {
        // The commands are enabled on the idle turn after a change, as between a person's keystrokes; a
        // dialog that closed gives the window back its activation first.
        Form->activateWindow();
        // A failed assertion here leaves this helper but not the calling test, which then goes on
        // without the keys having been sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QApplication::processEvents();
        QTest::keySequence(Form.get(), QKeySequence::fromString(Sequence));
        QApplication::processEvents();
    }

    // The text of the one error box the last action showed (answered with OK), or "" when none showed.
    std::string ErrorAfter(const std::function<void()>& Action) {
        // Boxes recorded earlier are dropped so that the front entry belongs to this action. The
        // answer is queued beforehand because the box is shown and answered while Action is still
        // running.
        Script->MessageBoxes.clear();
        Script->AnswerMessageBox(mrOk);
        Action();
        return Script->MessageBoxes.empty() ? "" : Script->MessageBoxes.front().Text;
    }

    // Acts on the "Paste special" dialog once it is open.
    void WhenPasteSpecialOpens(std::function<void(TPasteSpecialForm&)> Act) {
        // The key that opens the dialog does not return until the dialog closes, so the timer is
        // started first and fires inside the dialog's own event loop. The window is its parent, so
        // a timer that never finds a dialog goes away with the window.
        auto* poll = new QTimer(Form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, Act] {
            if (auto* dialog = qobject_cast<TPasteSpecialForm*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                // Stopped before Act runs, since Act may process events and a further tick would
                // act on the same dialog again.
                poll->stop();
                Act(*dialog);
                // A dialog the action left open fails the test instead of waiting forever.
                QPointer<TPasteSpecialForm> open(dialog);
                // The QPointer turns null when the dialog is destroyed, so a dialog that closed in
                // time makes this a no-op.
                QTimer::singleShot(3000, [open] {
                    if (open != nullptr && open->isVisible()) {
                        ADD_FAILURE() << "the dialog stayed open";
                        open->reject();
                    }
                });
            }
        });
        poll->start(10);
    }
};

TEST_F(ClipboardWindow, CopyOffersTheDiagramAndRendersPicturesOnlyWhenAsked) {
    TRectangleObject* box = AddBox(10, 10, 50, 50, clRed);
    box->FSelected = true;
    // A marker text: if the next copy wrote anything, it would be replaced.
    PutOnClipboard([](QMimeData& Data) { Data.setText("kept"); });

    // Selected but not active: Ctrl+C leaves the clipboard alone.
    Keys("Ctrl+C");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");

    Core().SetActiveObject(box);
    Keys("Ctrl+Ins");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The editor's own format comes first, ahead of the picture formats meant for other programs.
    EXPECT_EQ(data->formats().first(), kDiagramMimeType);
    EXPECT_TRUE(data->hasFormat(kPngMimeType));
    EXPECT_TRUE(data->hasFormat(kSvgMimeType));

    // The pictures show the selection as it was copied, not as it is now.
    box->FFillColor = clBlue;
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(data->data(kPngMimeType), "PNG"));
    // The box is 40 pixels wide and high, and the picture adds a margin of one pixel on each side:
    // 40 + 2 = 42. Pixel 0,0 therefore lies in the white margin and 20,20 inside the box.
    EXPECT_EQ(picture.size(), QSize(42, 42));
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(42, 42));
    QSvgRenderer svg(data->data(kSvgMimeType));
    EXPECT_TRUE(svg.isValid());

    // Paste puts the copy one grid step off and makes it the active object; Cut takes it away again.
    Keys("Ctrl+V");
    ASSERT_EQ(Layer().Count(), 2);
    // One grid step is 2520 units. The original is compared by its current position, which the
    // paste must not have changed.
    EXPECT_EQ(Layer().Object(1)->FRect.Left, box->FRect.Left + 2520);
    EXPECT_EQ(Core().ActiveObject(), Layer().Object(1));
    Keys("Shift+Del");
    EXPECT_EQ(Layer().Count(), 1);
    Keys("Shift+Ins");
    EXPECT_EQ(Layer().Count(), 2);
}

TEST_F(ClipboardWindow, ClosingTheWindowLeavesEveryFormatOnTheClipboard) {
    Core().SetActiveObject(AddBox(10, 10, 50, 50, clRed));
    Keys("Ctrl+C");
    // Kept as a copy of the bytes, to compare with what the clipboard still gives once the window
    // is gone.
    const QByteArray block = QGuiApplication::clipboard()->mimeData()->data(kDiagramMimeType);
    Form.reset();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(kDiagramMimeType), block);
    QImage picture;
    EXPECT_TRUE(picture.loadFromData(data->data(kPngMimeType), "PNG"));
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_TRUE(QSvgRenderer(data->data(kSvgMimeType)).isValid());
    EXPECT_TRUE(data->hasImage());
}

// Runs the dialog twice: with text alone and Cancel, then with four formats and a double click on
// the last row.
TEST_F(ClipboardWindow, PasteSpecialListsOnlyWhatIsThereAndCancelChangesNothing) {
    PutOnClipboard([](QMimeData& Data) { Data.setText("a\nb"); });
    QStringList listed;
    WhenPasteSpecialOpens([&](TPasteSpecialForm& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Paste special");
        for (int i = 0; i < Dialog.List()->count(); ++i)
            listed << Dialog.List()->item(i)->text();
        QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton);
    });
    Keys("Ctrl+B");
    EXPECT_EQ(listed, QStringList{"Text"});
    EXPECT_EQ(Layer().Count(), 0);

    // Every kind there at once, in the dialog's order; a double click chooses.
    Core().SetActiveObject(AddBox(10, 10, 50, 50, clRed));
    Keys("Ctrl+C");
    // Fill still sees the editor's copy here, so reading each format renders it into plain bytes
    // before the new data takes its place.
    PutOnClipboard([&](QMimeData& Data) {
        const QMimeData* ours = QGuiApplication::clipboard()->mimeData();
        for (const char* type : {kDiagramMimeType, kPngMimeType, kSvgMimeType})
            Data.setData(type, ours->data(type));
        Data.setText("text");
    });
    listed.clear();
    WhenPasteSpecialOpens([&](TPasteSpecialForm& Dialog) {
        for (int i = 0; i < Dialog.List()->count(); ++i)
            listed << Dialog.List()->item(i)->text();
        Dialog.List()->scrollToItem(Dialog.List()->item(3));
        // The item rectangle is in viewport coordinates, so the clicks go to the viewport and not
        // to the list widget. Row 3 is scrolled into view first, as a click outside the visible
        // area would miss it.
        const QRect cell = Dialog.List()->visualItemRect(Dialog.List()->item(3));
        QTest::mouseClick(Dialog.List()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(Dialog.List()->viewport(), Qt::LeftButton, {}, cell.center());
    });
    Keys("Ctrl+B");
    EXPECT_EQ(listed,
              (QStringList{QString::fromStdString(Form->AppTitle()), "SVG drawing", "Bitmap", "Text"}));
    ASSERT_EQ(Layer().Count(), 2);
    auto* pasted = dynamic_cast<TTextObject*>(Layer().Object(1));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->FText, "text");
}

// Each case removes the format that won the case before, so the next kind in line has to be
// chosen. The preference differs from the dialog's list, where the drawing stands above the
// bitmap.
TEST_F(ClipboardWindow, PastePrefersDiagramThenPictureThenDrawingThenText) {
    Core().SetActiveObject(AddBox(10, 10, 50, 50, clRed));
    Keys("Ctrl+C");
    const QByteArray svg = QGuiApplication::clipboard()->mimeData()->data(kSvgMimeType);
    struct Case {
        const char* Name;
        std::function<void(QMimeData&)> Fill;
        std::function<bool(TBaseObject*)> IsExpected;
    };
    const Case cases[] = {
        {"picture over drawing and text",
         [&](QMimeData& Data) {
             Data.setText("a\nb");
             Data.setData(kSvgMimeType, svg);
             Data.setData(kPngMimeType, PngBytes(SamplePicture()));
         },
         [](TBaseObject* Obj) { return dynamic_cast<TBitmapObject*>(Obj) != nullptr; }},
        {"drawing over text",
         [&](QMimeData& Data) {
             Data.setText("a\nb");
             Data.setData(kSvgMimeType, svg);
         },
         [](TBaseObject* Obj) { return dynamic_cast<TMetafileObject*>(Obj) != nullptr; }},
        {"text", [](QMimeData& Data) { Data.setText("a\nb"); },
         [](TBaseObject* Obj) {
             auto* text = dynamic_cast<TTextObject*>(Obj);
             // The line break is stored as a backslash followed by the letter n, so the expected
             // text has four characters.
             return text != nullptr && text->FText == "a\\nb";
         }},
    };
    for (const Case& c : cases) {
        PutOnClipboard(c.Fill);
        // The count before the paste is also the index the new object gets, as it is appended at
        // the end.
        const int32_t before = Layer().Count();
        Keys("Ctrl+V");
        ASSERT_EQ(Layer().Count(), before + 1) << c.Name;
        EXPECT_TRUE(c.IsExpected(Layer().Object(before))) << c.Name;
    }

    // The pasted picture spans its pixel centres, and its transparency is kept.
    PutOnClipboard([](QMimeData& Data) { Data.setData(kPngMimeType, PngBytes(SamplePicture())); });
    Core().SetPointerPosition(TPoint{5100, 7700});
    Keys("Ctrl+V");
    auto* picture = dynamic_cast<TBitmapObject*>(Layer().Object(Layer().Count() - 1));
    ASSERT_NE(picture, nullptr);
    // The pointer position snaps down to the 2520-unit grid: 5100 becomes 2 x 2520 = 5040 and 7700
    // becomes 3 x 2520 = 7560. At 666.75 units per pixel, 101 pixels have 100 steps between their
    // centres, or 66675 units, and 51 pixels have 50, or 33337.5, rounded to 33338.
    EXPECT_EQ(picture->FRect, (TRect{5040, 7560, 5040 + 66675, 7560 + 33338}));
    ASSERT_TRUE(picture->HasUsableMask());
    // Mask value 0 is the transparent left column and 255 the opaque pixel next to it.
    EXPECT_EQ(picture->FMask->ScanLine(10)[0], 0);
    EXPECT_EQ(picture->FMask->ScanLine(10)[1], 255);
}

TEST_F(ClipboardWindow, BadClipboardDataGivesAClearErrorAndPastesNothing) {
    // The length is given because the data contains a zero byte, at which a plain string
    // conversion would stop.
    QByteArray hugeN("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\xFF\x01\x00\xC8", 11);
    QByteArray damagedPng = PngBytes(SamplePicture());
    // Sixty bytes keep the signature and the complete header, 33 bytes together, so the size can
    // be read while the pixel data is cut short.
    damagedPng.truncate(60);
    struct Case {
        const char* Name;
        std::function<void(QMimeData&)> Fill;
        const char* Error;
    };
    // The picture and drawing cases come in pairs, so that unreadable data and excessive size are
    // told apart. The enormous PNG has no matching pixel data, so its size has to be judged from
    // the header before decoding.
    const Case cases[] = {
        {"nothing", [](QMimeData&) {}, "Unsupported clipboard format"},
        {"unknown class, huge N", [&](QMimeData& Data) { Data.setData(kDiagramMimeType, hugeN); },
         "Invalid diagram"},
        {"damaged PNG", [&](QMimeData& Data) { Data.setData(kPngMimeType, damagedPng); },
         "The picture on the clipboard cannot be read"},
        {"enormous PNG", [](QMimeData& Data) { Data.setData(kPngMimeType, ClaimedPng(100000, 100000)); },
         "The picture on the clipboard is too large"},
        {"damaged SVG", [](QMimeData& Data) { Data.setData(kSvgMimeType, "<svg><rect"); },
         "The drawing on the clipboard cannot be read"},
        {"enormous SVG",
         [](QMimeData& Data) {
             Data.setData(kSvgMimeType, "<svg xmlns='http://www.w3.org/2000/svg' width='9000000' "
                                        "height='10'/>");
         },
         "The drawing on the clipboard is too large"},
    };
    for (const Case& c : cases) {
        PutOnClipboard(c.Fill);
        const std::string error = ErrorAfter([&] { Keys("Ctrl+V"); });
        // Compares just the start of the message, so it may go on with details. When no box
        // showed, the error is empty and the comparison fails.
        EXPECT_EQ(error.substr(0, std::strlen(c.Error)), c.Error) << c.Name << ": " << error;
        EXPECT_EQ(Layer().Count(), 0) << c.Name;
        // A refused paste must not leave an empty undo step behind.
        EXPECT_EQ(Core().Undo().UndoCount(), 0) << c.Name;
    }
}

TEST_F(ClipboardWindow, InsertPictureReadsPicturesAndDrawingsAndRefusesUnreadableFiles) {
    QTemporaryDir folder;
    const std::string photo = folder.filePath("photo.png").toStdString();
    ASSERT_TRUE(SamplePicture().save(QString::fromStdString(photo)));
    const std::string drawing = folder.filePath("plan.svg").toStdString();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the editor reads it.
    std::ofstream(drawing) << "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='48'>"
                              "<rect width='96' height='48' fill='red'/></svg>";
    const std::string broken = folder.filePath("broken.png").toStdString();
    std::ofstream(broken) << "not a picture";

    Core().SetPointerPosition(TPoint{5100, 7700});
    Script->AnswerFileDialog(photo);
    Form->Action(cmd::InsertPicture)->trigger();
    ASSERT_EQ(Layer().Count(), 1);
    auto* picture = dynamic_cast<TBitmapObject*>(Layer().Object(0));
    ASSERT_NE(picture, nullptr);
    // An inserted file stays at the pointer position without snapping and spans whole pixels, not
    // pixel centres: 101 x 666.75 = 67341.75 and 51 x 666.75 = 34004.25, both with the fraction
    // dropped.
    EXPECT_EQ(picture->FRect, (TRect{5100, 7700, 5100 + 67341, 7700 + 34004}));
    EXPECT_TRUE(picture->HasUsableMask());
    EXPECT_TRUE(picture->FName.ends_with(" photo"));
    ASSERT_FALSE(Script->FileDialogs.empty());
    EXPECT_TRUE(Script->FileDialogs.back().Filter.starts_with("Known image formats ("));
    EXPECT_NE(Script->FileDialogs.back().Filter.find("*.svg"), std::string::npos);

    Script->AnswerFileDialog(drawing);
    Form->Action(cmd::InsertPicture)->trigger();
    ASSERT_EQ(Layer().Count(), 2);
    auto* vector = dynamic_cast<TMetafileObject*>(Layer().Object(1));
    ASSERT_NE(vector, nullptr);
    // The drawing's own size counts at the same 666.75 units per pixel: 96 gives 64008 and 48
    // gives 32004.
    EXPECT_EQ(vector->FRect.Right - vector->FRect.Left, 64008);
    EXPECT_EQ(vector->FRect.Bottom - vector->FRect.Top, 32004);

    // One file exists but holds no picture and the other does not exist. Both errors must name the
    // path.
    for (const std::string& name : {broken, folder.filePath("missing.png").toStdString()}) {
        Script->AnswerFileDialog(name);
        const std::string error = ErrorAfter([&] { Form->Action(cmd::InsertPicture)->trigger(); });
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(Layer().Count(), 2);
    }

    // Cancelling the file prompt inserts nothing and says nothing.
    Script->AnswerFileDialog(std::nullopt);
    Form->Action(cmd::InsertPicture)->trigger();
    EXPECT_EQ(Layer().Count(), 2);
    // Nothing left over means that every queued answer, the cancel included, was really asked for.
    EXPECT_EQ(Script->PendingAnswers(), 0u);
}

} // namespace
} // namespace markplate
