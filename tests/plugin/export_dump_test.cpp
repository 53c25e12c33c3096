// "Export as diagram..." of the editor window, read back by the real `markplate dump`: the exported file
// holds the drawing the window had, object for object, including what was drawn in the window.
#include "dialogs/ui_session.h"
#include "editor/command_table.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "objects/diagram_file.h"
#include "scripted_dialog_provider.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace markplate {
namespace {

const std::string kExample = std::string(MARKPLATE_SOURCE_DIR) + "/examples/example.zrd";

// What `markplate dump FILE` prints, as JSON; a null document when it fails.
QJsonDocument Dump(const std::string& File) {
    QProcess process;
    process.start(QStringLiteral(MARKPLATE_EXE), {QStringLiteral("dump"), QString::fromStdString(File)});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        ADD_FAILURE() << "markplate dump " << File << ": " << process.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

TEST(ExportDump, MarkplateDumpReadsBackTheWindowsDrawing) {
    UiSession dialogs(std::make_unique<ScriptedDialogProvider>());
    auto& script = static_cast<ScriptedDialogProvider&>(dialogs.Dialogs());
    auto form = TMainForm::Create<TMainForm>();
    LoadDiagramFromFile(form->Document(), kExample);
    form->resize(900, 640);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ResetView();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TEditorCore& core = form->Core();
    core.SetActiveLayer(0);
    core.SetScrollPositions(0, 0);
    QApplication::processEvents();
    const int32_t before = core.ActiveLayer()->Count();

    // A rectangle drawn with the mouse in an empty corner of the page.
    form->Action(cmd::DrawRectangle)->trigger();
    QWidget* canvas = form->Canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(30, 300));
    QTest::mouseMove(canvas, QPoint(60, 320));
    QTest::mouseMove(canvas, QPoint(90, 340));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(90, 340));
    ASSERT_EQ(core.ActiveLayer()->Count(), before + 1);
    const TRect drawn = core.ActiveLayer()->Object(before)->FRect;

    QTemporaryDir folder;
    const std::string exported = folder.filePath("Exported.zrd").toStdString();
    script.AnswerFileDialog(exported);
    QTest::keyClick(form.get(), Qt::Key_F12);
    ASSERT_EQ(script.FileDialogs.size(), 1u);
    EXPECT_EQ(core.Modified(), 0);

    // Everything is as in the example, and the first layer has the new rectangle at its end.
    QJsonObject expected = Dump(kExample).object();
    const QJsonObject written = Dump(exported).object();
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_FALSE(written.isEmpty());
    const QJsonArray writtenObjects = written["pages"][0]["layers"][0]["objects"].toArray();
    ASSERT_EQ(writtenObjects.size(), before + 1);
    const QJsonObject rectangle = writtenObjects.last().toObject();
    EXPECT_EQ(rectangle["class"].toString(), "TRectangleObject");
    EXPECT_EQ(rectangle["FRect"].toArray(), (QJsonArray{drawn.Left, drawn.Top, drawn.Right, drawn.Bottom}));

    QJsonArray pages = expected["pages"].toArray();
    QJsonObject page = pages[0].toObject();
    QJsonArray layers = page["layers"].toArray();
    QJsonObject layer = layers[0].toObject();
    QJsonArray objects = layer["objects"].toArray();
    objects.append(rectangle);
    layer["objects"] = objects;
    layers[0] = layer;
    page["layers"] = layers;
    pages[0] = page;
    expected["pages"] = pages;
    EXPECT_EQ(written, expected) << QJsonDocument(written).toJson().toStdString();
}

} // namespace
} // namespace markplate
