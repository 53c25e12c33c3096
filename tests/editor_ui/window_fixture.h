// A shown editor window for window tests, inside a UI session whose dialogs answer from a script (or are
// the real Qt dialogs, for tests that drive them on the screen).
#pragma once

#include "dialogs/ui_session.h"
#include "editor_ui/main_form.h"
#include "scripted_dialog_provider.h"

#include <QApplication>
#include <QSize>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace markplate {

enum class WindowDialogs { Scripted, Qt };

// The document the window opens with: Pages pages of Width x Height screen pixels (0: the size a new page
// has), each with Layers layers.
struct WindowPages {
    int Pages = 1;
    int Width = 0;
    int Height = 0;
    int Layers = 1;
    QSize WindowSize = QSize(900, 640);
    bool Reset = true; // ResetView once shown, as a session does
};

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(WindowDialogs Dialogs = WindowDialogs::Scripted)
        : Ui(Dialogs == WindowDialogs::Scripted ? std::make_unique<ScriptedDialogProvider>() : nullptr),
          Script(dynamic_cast<ScriptedDialogProvider*>(&Ui.Dialogs())) {}
    // The window closes before the session that holds its dialogs ends.
    ~WindowTest() override { Form.reset(); }

    // Creates the window with its document, shows it and waits until it is on the screen.
    void OpenWindow(const WindowPages& Document = {}) {
        Form = TMainForm::Create<TMainForm>();
        for (int i = 0; i < Document.Pages; ++i) {
            TDiagramPage* page = Form->Document().AppendPage();
            InitPage(*page, nullptr);
            for (int layer = 1; layer < Document.Layers; ++layer)
                page->AppendLayer();
            if (Document.Width > 0)
                page->FWidth = Units(Document.Width);
            if (Document.Height > 0)
                page->FHeight = Units(Document.Height);
        }
        Form->resize(Document.WindowSize);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        if (Document.Reset)
            Form->ResetView();
    }

    // Page units of a length in screen pixels at 100 %.
    int32_t Units(double Pixels) const {
        return static_cast<int32_t>(std::lround(Pixels / Form->Core().PixelsPerUnit()));
    }
    TEditorCore& Core() const { return Form->Core(); }
    TDiagramLayer& Layer() const { return *Form->Core().ActiveLayer(); }

    UiSession Ui;
    // The session's scripted dialogs; nullptr with the Qt dialogs.
    ScriptedDialogProvider* Script;
    std::unique_ptr<TMainForm> Form;
};

} // namespace markplate
