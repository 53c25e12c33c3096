// The "Edit text" dialog: an object's text as lines, a click-to-apply reference of the markup codes, the
// codes coloured as they are typed, and a live preview in a strip at the bottom and on the page.
#pragma once

#include "model/draw_view.h"
#include "platform/font.h"

#include <QDialog>
#include <QSyntaxHighlighter>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace markplate {

class TDiagramContainer;
class TTextObject;

// What the dialog takes from the editor window for its preview.
struct TTextEditorContext {
    // Screen pixels per internal unit at 100 %.
    double PixelsPerUnit = 96.0 / 64008;
    // The page drawing font; the default font when null.
    const Font* PageFont = nullptr;
    int32_t PageIndex = 0;
    TDiagramContainer* Container = nullptr;
    // Asks the editor to repaint its canvas (the edited object changes live).
    std::function<void()> InvalidateCanvas;
};

// The colour markup codes get in the text field.
QColor MarkupCodeColor();

// Colours the markup codes of a text document.
class TMarkupHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override;
};

// The strip that draws the stored text through the text engine.
class TTextPreview : public QWidget {
    Q_OBJECT
public:
    TTextPreview(TTextObject& Object, TDrawView& View, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTextObject& FObject;
    TDrawView& FView;
};

class TTextEditorForm : public QDialog {
    Q_OBJECT
public:
    // The reference lists: code and description, per column.
    struct CodeEntry {
        const char* Code;
        const char* Description;
    };
    static const std::vector<CodeEntry>& LeftCodes();
    static const std::vector<CodeEntry>& RightCodes();

    TTextEditorForm(const TTextEditorContext& Context, TTextObject* TargetObject, QWidget* parent = nullptr);
    ~TTextEditorForm() override;

    // Shows a stored text as lines, all selected.
    void TextToEditor(const std::string& Stored);
    // The field's lines as a stored text.
    std::string EditorToText() const;

    // Wraps the selection in the code pair of Letter ("\B" ... "\b"), or inserts the pair at the caret.
    void WrapSelection(char Letter);
    // Applies the code of line Line of column Column (0 left, 1 right), asking for a colour or a size first
    // where the code needs one. Nothing happens for a line past the column's end.
    void ApplyCode(int Column, int Line);

    QPlainTextEdit* RichEdit = nullptr;
    QCheckBox* HighlightCheck = nullptr;
    QLabel* LabelCode1 = nullptr;
    QLabel* LabelDescription1 = nullptr;
    QLabel* LabelCode2 = nullptr;
    QLabel* LabelDescription2 = nullptr;
    TTextPreview* Preview = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TMarkupHighlighter* Highlighter = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void TextChanged();
    void HighlightClicked();
    void InsertCode(const std::string& Code);
    void PlacePreviewObject();

    TTextEditorContext FContext;
    Font FPageFont;
    std::unique_ptr<TTextObject> FPreviewObject;
    TDrawView FPreviewView;
    TTextObject* FTargetObject;
};

// Edits Text (a stored markup string) in the dialog. True after "OK", with Text holding the new markup;
// false otherwise, with Text unchanged. TargetObject (may be null) shows the text live on the page while
// the dialog is open; its text and name are as before when the function returns.
bool EditText(std::string& Text, TTextObject* TargetObject, const TTextEditorContext& Context,
              QWidget* Parent = nullptr);

} // namespace markplate
