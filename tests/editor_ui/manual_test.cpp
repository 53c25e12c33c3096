// The user manual: "Help Contents" opens the copy beside the program, and the manual's tables of commands
// and markup codes are the program's own. They are written from the command table and the text editor's
// code lists; when one of those changes, this test fails until the manual is written again with
//   MARKPLATE_UPDATE_MANUAL=1 build/test_editor_ui --gtest_filter='ManualTables.*'
// The manual's pictures are taken from the real window and its dialogs; with MARKPLATE_MANUAL_SHOTS set to
// a folder they are saved there (scripts/make-manual-shots.sh does both).
#include "editor/command_table.h"
#include "editor/editor_core.h"
#include "editor_ui/canvas_widget.h"
#include "editor_ui/main_form.h"
#include "editor_ui/quick_search_form.h"
#include "expressions_ui/expression_eval_form.h"
#include "object_dialogs/property_editor_form.h"
#include "object_dialogs/text_editor_form.h"
#include "objects/bitmap_object.h"
#include "objects/diagram_file.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "scripted_dialog_provider.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace markplate {
namespace {

const std::string kManual = std::string(MARKPLATE_SOURCE_DIR) + "/docs/manual.html";

std::string Html(std::string_view Cp1252) {
    return Cp1252ToQString(Cp1252).toHtmlEscaped().toStdString();
}

// Where a command is listed: its main menu ("Object > Rotate"), else the tool bar.
std::string SectionOf(const TCommand& Command) {
    for (const std::string& place : Command.Places())
        if (!place.empty() && place[0] != '#') {
            std::string heading = StripAccelerator(place);
            for (size_t at = heading.find('/'); at != std::string::npos; at = heading.find('/', at))
                heading.replace(at, 1, " > ");
            return heading;
        }
    return Command.IsIn(place::Toolbar) ? "Tool bar" : std::string();
}

// One table per menu, in the order of the command table, as the installed program has them (where the
// manual is there to be opened, so "Help Contents" holds F1).
std::string CommandTables() {
    TEditorCore core(96);
    core.PrepareCommands(true);
    std::vector<std::pair<std::string, std::string>> sections;
    for (const auto& command : core.Commands().Items()) {
        const std::string section = SectionOf(*command);
        if (section.empty())
            continue;
        auto same = [&](const auto& entry) { return entry.first == section; };
        auto found = std::find_if(sections.begin(), sections.end(), same);
        if (found == sections.end())
            found = sections.insert(sections.end(), {section, {}});
        std::string keys;
        for (const std::string& shortcut : command->Shortcuts())
            keys += (keys.empty() ? "" : ", ") + ("<kbd>" + Html(shortcut) + "</kbd>");
        found->second += "<tr><td>" + Html(StripAccelerator(command->Caption())) + "</td><td>" + keys +
                         "</td><td>" + Html(StatusHintText(command->Hint())) + "</td></tr>\n";
    }
    std::string html;
    for (const auto& [heading, rows] : sections)
        html += "<h3>" + Html(heading) + "</h3>\n<table class=\"commands\">\n" +
                "<tr><th>Command</th><th>Keys</th><th>What it does</th></tr>\n" + rows + "</table>\n";
    return html;
}

std::string MarkupCodeTable() {
    std::string html = "<table class=\"codes\">\n<tr><th>Code</th><th>Meaning</th></tr>\n";
    for (const auto* codes : {&TTextEditorForm::LeftCodes(), &TTextEditorForm::RightCodes()})
        for (const TTextEditorForm::CodeEntry& entry : *codes)
            html += "<tr><td><code>" + Html(entry.Code) + "</code></td><td>" + Html(entry.Description) +
                    "</td></tr>\n";
    return html + "</table>\n";
}

// Replaces the text between the markers of the generated part Name; false when the markers are missing.
bool ReplaceGenerated(std::string& Manual, const std::string& Name, const std::string& Content) {
    const std::string begin = "<!-- generated " + Name + " -->\n",
                      end = "<!-- end generated " + Name + " -->";
    const size_t from = Manual.find(begin);
    const size_t to = from == std::string::npos ? from : Manual.find(end, from);
    if (to == std::string::npos)
        return false;
    Manual.replace(from + begin.size(), to - from - begin.size(), Content);
    return true;
}

class Manual : public WindowTest {
protected:
    void SetUp() override {
        PreviousOpener = SetUrlOpener([this](const QUrl& Url) {
            Opened.push_back(Url);
            return OpenerWorks;
        });
        OpenWindow({.Reset = false});
        QApplication::processEvents();
    }
    void TearDown() override {
        Form.reset();
        SetUrlOpener(std::move(PreviousOpener));
    }

    std::vector<QUrl> Opened;
    bool OpenerWorks = true;
    TUrlOpener PreviousOpener;
};

TEST_F(Manual, HelpContentsOpensTheManualBesideTheProgramWithF1) {
    // The build puts the manual beside the programs it builds, this test's program among them.
    const std::string beside = ProgramFolder() + kHelpFileName;
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(beside))) << beside;
    ASSERT_TRUE(Form->Command(cmd::HelpContents).Visible());
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_F1);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(QString::fromStdString(beside)));
    EXPECT_TRUE(ReadWholeFile(Opened[0].toLocalFile().toStdString()) == ReadWholeFile(kManual))
        << "the manual beside the program is not docs/manual.html";

    // A desktop without a browser: the person is told, and the window goes on.
    OpenerWorks = false;
    Script->AnswerMessageBox(1);
    Form->Action(cmd::HelpContents)->trigger();
    ASSERT_EQ(Script->MessageBoxes.size(), 1u);
    EXPECT_NE(Script->MessageBoxes[0].Text.find("Cannot open " + beside), std::string::npos);
    EXPECT_TRUE(Form->isVisible());
}

// Without the manual beside the program there is no "Help Contents", and F1 stays with the online help.
TEST(ManualHelp, F1BelongsToHelpContentsOnlyWhenTheManualIsThere) {
    for (bool manualThere : {true, false}) {
        SCOPED_TRACE(manualThere);
        TEditorCore core(96);
        core.PrepareCommands(manualThere);
        const TCommand& contents = core.Commands().Get(cmd::HelpContents);
        const TCommand& online = core.Commands().Get(cmd::InternetHelpPage);
        EXPECT_EQ(contents.Visible(), manualThere);
        const std::vector<std::string> f1{"F1"}, none;
        EXPECT_EQ(contents.Shortcuts(), manualThere ? f1 : none);
        EXPECT_EQ(online.Shortcuts(), manualThere ? none : f1);
    }
}

TEST(ManualTables, AreTheProgramsOwn) {
    std::string manual = ReadWholeFile(kManual);
    const std::string before = manual;
    ASSERT_TRUE(ReplaceGenerated(manual, "commands", CommandTables()));
    ASSERT_TRUE(ReplaceGenerated(manual, "markup codes", MarkupCodeTable()));
    if (manual != before && qEnvironmentVariableIsSet("MARKPLATE_UPDATE_MANUAL")) {
        WriteFileAtomically(kManual, manual);
        GTEST_SKIP() << "docs/manual.html written again";
    }
    EXPECT_TRUE(manual == before)
        << "docs/manual.html lists other commands or codes than the program: run\n"
           "  MARKPLATE_UPDATE_MANUAL=1 build/test_editor_ui --gtest_filter='ManualTables.*'";
}

// The example drawing over the example picture, as an editing session shows it.
std::unique_ptr<TMainForm> OpenOverExample() {
    const std::string examples = std::string(MARKPLATE_SOURCE_DIR) + "/examples/";
    const QImage picture =
        QImage(QString::fromStdString(examples + "example.png")).convertToFormat(QImage::Format_RGB32);
    auto form = TMainForm::Create<TMainForm>();
    form->SetAppTitle("example - Vector graphics editor");
    LoadDiagramFromFile(form->Document(), examples + "example.zrd");
    TDiagramPage& page = *form->Document().Page(0);
    const double unitsPerPixel = 1.0 / form->Core().PixelsPerUnit();
    page.FWidth = int32_t(std::lround((picture.width() - 1) * unitsPerPixel));
    page.FHeight = int32_t(std::lround((picture.height() - 1) * unitsPerPixel));
    auto background = TBitmapObject::CreateFromImage(TLinearBitmap(picture));
    background->FRect = TRect{0, 0, page.FWidth, page.FHeight};
    background->FName = "example.png";
    form->Document().FStencil->Add(std::move(background));
    form->resize(1100, 640);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ResetView();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();
    return form;
}

// Runs Open, grabs the modal dialog of class Dialog it opens (after Prepare has set it up) and closes it
// unanswered. A null picture when no such dialog came.
template <class Dialog>
QImage GrabDialog(const std::function<void()>& Open, const std::function<void(Dialog&)>& Prepare = {}) {
    QImage picture;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr)
            return;
        watcher.stop();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            if (Prepare)
                Prepare(*dialog);
            QApplication::processEvents();
            picture = dialog->grab().toImage();
        }
        modal->reject();
    });
    watcher.start(5);
    Open();
    return picture;
}

// The window over the example picture, with scripted dialogs.
class ManualPictures : public WindowTest {
protected:
    void SetUp() override { Form = OpenOverExample(); }
    void TearDown() override { Form.reset(); }

    // Picks the object of the active layer that holds Text, as a click on it would.
    void Choose(const std::string& Text) {
        TDiagramLayer& layer = *Form->Core().ActiveLayer();
        layer.DeselectAll();
        for (int32_t i = 0; i < layer.Count(); ++i)
            if (layer.Object(i)->GetProperty(propText).AsString().find(Text) != std::string::npos) {
                Form->Core().SetActiveObject(layer.Object(i));
                break;
            }
        ASSERT_NE(Form->Core().ActiveObject(), nullptr) << Text;
        QApplication::processEvents();
    }

    // Types Keys into the window; a closed dialog leaves no window active on the offscreen platform.
    void Press(const char* Keys) {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QTest::keySequence(Form.get(), QKeySequence(QString::fromLatin1(Keys)));
    }

    // Checks the picture and keeps it as NAME.png in the folder MARKPLATE_MANUAL_SHOTS names.
    void Keep(const QImage& Picture, const char* Name, QSize AtLeast) {
        SCOPED_TRACE(Name);
        ASSERT_FALSE(Picture.isNull());
        EXPECT_GE(Picture.width(), AtLeast.width());
        EXPECT_GE(Picture.height(), AtLeast.height());
        const QString folder = qEnvironmentVariable("MARKPLATE_MANUAL_SHOTS");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(Picture.save(folder + "/" + Name + ".png"));
        }
    }
};

TEST_F(ManualPictures, WindowAndDialogs) {
    Choose("Start");
    Form->Core().ApplyZoomText("150");
    QApplication::processEvents();
    Keep(Form->grab().toImage(), "window", {900, 500});
    Keep(Form->ToolBar()->grab().toImage(), "toolbar", {300, 16});

    Keep(GrabDialog<TTextEditorForm>([&] { Press("F2"); },
                                     [](TTextEditorForm& dialog) {
                                         dialog.RichEdit->setPlainText(
                                             "\\BStart\\b here\nthen \\Iturn left\\i");
                                     }),
         "text-editor", {300, 200});

    Choose("Check");
    for (int tab : {0, 1})
        Keep(GrabDialog<TPropertyEditorForm>(
                 [&] { Press("Alt+Return"); },
                 [tab](TPropertyEditorForm& dialog) { dialog.Tabs()->setCurrentIndex(tab); }),
             tab == 0 ? "properties" : "properties-lines", {300, 200});

    Keep(GrabDialog<TExpressionEvalForm>([&] { Press("F11"); },
                                         [](TExpressionEvalForm& dialog) {
                                             dialog.ExpressionMemo->setPlainText("25.4 * 2 + sqrt(2)");
                                             dialog.RunButton->click();
                                         }),
         "evaluator", {200, 150});

    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form->Canvas(), Qt::Key_G);
    TQuickActionSearchForm* search = TQuickActionSearchForm::Current();
    ASSERT_NE(search, nullptr);
    QTest::keyClick(search->SearchField(), Qt::Key_R);
    QApplication::processEvents();
    Keep(search->grab().toImage(), "quick-search", {150, 100});
    delete search;
}

// Every picture the manual shows is checked in beside it.
TEST(ManualFiles, ShowOnlyPicturesThatAreCheckedIn) {
    const std::string manual = ReadWholeFile(kManual);
    int pictures = 0;
    for (size_t at = manual.find("<img src=\""); at != std::string::npos;
         at = manual.find("<img src=\"", at)) {
        at += 10;
        const std::string name = manual.substr(at, manual.find('"', at) - at);
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("manual/", 0), 0u) << "pictures live in docs/manual/";
        EXPECT_TRUE(
            QFileInfo::exists(QString::fromStdString(std::string(MARKPLATE_SOURCE_DIR) + "/docs/" + name)));
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
}

} // namespace
} // namespace markplate
