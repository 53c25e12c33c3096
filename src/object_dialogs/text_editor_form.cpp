/*
 * Lets the user edit the marked-up text of a text object, with clickable lists of formatting
 * codes, syntax colouring and a live preview. EditText drives it: it loads the stored text into
 * the form, runs the dialog and takes the text back only on OK. Each edit is converted to the
 * stored form and given to the preview object and, if there is one, to the object on the page,
 * which EditText returns to its old state afterwards. Codes arrive by two routes, label clicks and
 * Ctrl shortcuts, both caught in the event filter. The highlighting choice is read when the dialog
 * is shown and saved when it closes.
 */
#include "object_dialogs/text_editor_form.h"

#include "dialogs/error_handler.h"
#include "expressions_ui/numeric_queries.h"
#include "model/text_markup.h"
#include "model/text_object.h"
#include "object_dialogs/text_editor_markup.h"
#include "platform/codepage.h"
#include "platform/qt_canvas.h"
#include "platform/qt_font.h"
#include "settings/program_setup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace markplate {

namespace {

constexpr const char* kHighlightSetting = "HighlightSyntax";
constexpr int kPreviewHeight = 40;

// Highlighting is on when there is no program setup or the setting has not been stored.
bool ReadHighlightSetting() {
    TProgramSetup* setup = ProgramSetup();
    return setup ? setup->ReadBoolDef(kHighlightSetting, true) : true;
}

void WriteHighlightSetting(bool On) {
    if (TProgramSetup* setup = ProgramSetup())
        RunReportingErrors([&] { setup->WriteBool(kHighlightSetting, On); });
}

// The platform's colour dialog, fully opened, starting at Start; nothing when cancelled.
std::optional<QColor> ChooseTextColor(QWidget* Parent, const QColor& Start) {
    QColorDialog dialog(Start, Parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

// One line per entry in table order, so a line number in the label is also an index into Entries.
// ApplyCode depends on this.
QString ColumnText(const std::vector<TTextEditorForm::CodeEntry>& Entries, bool Codes) {
    QStringList lines;
    for (const TTextEditorForm::CodeEntry& entry : Entries)
        lines << Cp1252ToQString(Codes ? entry.Code : entry.Description);
    return lines.join(u'\n');
}

QLabel* MakeColumnLabel(QWidget* Parent, const std::vector<TTextEditorForm::CodeEntry>& Entries, bool Codes) {
    auto* label = new QLabel(ColumnText(Entries, Codes), Parent);
    // Plain text stops the label from interpreting a code as rich text, and the top alignment
    // below puts the first entry at y = 0, where the click calculation expects it.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // One spare line below the last entry: a click is placed by Y x (lines + 1) / height.
    label->setFixedHeight((static_cast<int>(Entries.size()) + 1) * label->fontMetrics().lineSpacing());
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QStringLiteral("Click to apply format to selection"));
    return label;
}

QLabel* MakeBoldLabel(QWidget* Parent, const char* Text) {
    auto* label = new QLabel(QString::fromLatin1(Text), Parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The selection without a line break at its end.
void DropTrailingLineBreak(QTextCursor& Cursor) {
    // selectedText gives line breaks as U+2029 instead of a newline, hence the comparison with
    // ParagraphSeparator.
    QString selected = Cursor.selectedText();
    if (selected.isEmpty() || selected.back() != QChar::ParagraphSeparator)
        return;
    // Both ends are read first because the first setPosition collapses the selection. A selection
    // from 5 to 10 ending in a break becomes 5 to 9, and one holding just the break becomes empty.
    int start = Cursor.selectionStart();
    int end = Cursor.selectionEnd() - 1;
    Cursor.setPosition(start);
    Cursor.setPosition(end, QTextCursor::KeepAnchor);
}

} // namespace

QColor MarkupCodeColor() {
    return QColor(128, 128, 255);
}

void TMarkupHighlighter::highlightBlock(const QString& text) {
    // Qt returns -1 for the first block, where scanning has to start in the plain state.
    int carry = previousBlockState();
    if (carry < 0)
        carry = kScanPlain;
    QTextCharFormat code;
    code.setForeground(MarkupCodeColor());
    // The scan colours the codes through the callback and returns the state at the end of the
    // line. Storing it lets the next line continue from there, and Qt highlights that line again
    // when the state changes.
    setCurrentBlockState(
        ScanMarkupCodes(text, carry, [&](int Start, int Length) { setFormat(Start, Length, code); }));
}

TTextPreview::TTextPreview(TTextObject& Object, TDrawView& View, QWidget* parent)
    : QWidget(parent), FObject(Object), FView(View) {
    setFixedHeight(kPreviewHeight);
    // With this attribute Qt does not clear the background, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTextPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QtCanvas canvas(painter);
    // A text the engine cannot draw must not end painting the dialog.
    try {
        FObject.Draw(canvas, FView, 0);
    } catch (const std::exception&) {
    }
}

// The order is the order on screen, and clicks are resolved by index. Paired codes must keep the
// nine-character shape "\\B ... \\b" that InsertCode recognises, and the font size and colour
// entries must match the strings ApplyCode compares with.
const std::vector<TTextEditorForm::CodeEntry>& TTextEditorForm::LeftCodes() {
    static const std::vector<CodeEntry> codes = {
        {"\\B ... \\b", "Bold"},
        {"\\U ... \\u", "Underline"},
        {"\\H ... \\h", "Superscript"},
        {"\\T ... \\t", "Strikeout"},
        {"\\p", "Page number"},
        {"\\P", "Page title"},
        {"\\_", "Separator line"},
        {"\\N", "Popup note"},
        {"\\\"Font\"", "Set font by name"},
        {"\\###", "Three-digit font size"},
        {"\\C######", "HTML formatted color"},
    };
    return codes;
}

// Follows the same rules as the left column. The two lists may differ in length, because each
// label takes its height and click range from its own list.
const std::vector<TTextEditorForm::CodeEntry>& TTextEditorForm::RightCodes() {
    static const std::vector<CodeEntry> codes = {
        {"\\I ... \\i", "Italic"},
        {"\\O ... \\o", "Overline"},
        {"\\L ... \\l", "Subscript"},
        {"\\S ... \\s", "Symbol font"},
        {"\\c", "Page count"},
        {"\\A", "Diagram or Internet link"},
        {"\\n", "New line"},
        {"\\\\", "\\"},
        {"\\@ ... \\@", "Disable escape chars"},
    };
    return codes;
}

TTextEditorForm::TTextEditorForm(const TTextEditorContext& Context, TTextObject* TargetObject,
                                 QWidget* parent)
    : QDialog(parent), FContext(Context), FTargetObject(TargetObject) {
    setWindowTitle(QStringLiteral("Edit text"));
    // The font is copied into the form, and the preview view below points at this copy instead of
    // the caller's font.
    if (FContext.PageFont)
        FPageFont = *FContext.PageFont;
    // Written as a negated test so that NaN is replaced as well as zero and negative values;
    // PlacePreviewObject divides by this number.
    if (!(FContext.PixelsPerUnit > 0))
        FContext.PixelsPerUnit = TTextEditorContext{}.PixelsPerUnit;

    auto* title = MakeBoldLabel(this, "Text formatting codes:");
    auto* note = new QLabel(QStringLiteral("Note that closing tags are not required"), this);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    note->setPalette(grey);

    LabelCode1 = MakeColumnLabel(this, LeftCodes(), true);
    LabelDescription1 = MakeColumnLabel(this, LeftCodes(), false);
    LabelCode2 = MakeColumnLabel(this, RightCodes(), true);
    LabelDescription2 = MakeColumnLabel(this, RightCodes(), false);
    // A plain label has no click signal, so the form watches the presses itself.
    for (QLabel* label : {LabelCode1, LabelDescription1, LabelCode2, LabelDescription2})
        label->installEventFilter(this);

    auto* textLabel = MakeBoldLabel(this, "Enter object text:");
    HighlightCheck = new QCheckBox(QStringLiteral("Highlight syntax"), this);
    // Matches the highlighter being attached below; showEvent then has to act only if the stored
    // setting differs.
    HighlightCheck->setChecked(true);

    RichEdit = new QPlainTextEdit(this);
    // Tab goes into the text as a character instead of moving to the next control.
    RichEdit->setTabChangesFocus(false);
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit->installEventFilter(this);
    Highlighter = new TMarkupHighlighter(RichEdit->document());

    FPreviewObject = std::make_unique<TTextObject>();
    FPreviewObject->FTextXAlign = taLeft;
    FPreviewView.ScaleX = FContext.PixelsPerUnit;
    FPreviewView.ScaleY = FContext.PixelsPerUnit;
    FPreviewView.Mode = dmInactive;
    FPreviewView.Font = &FPageFont;
    FPreviewView.PageIndex = FContext.PageIndex;
    FPreviewView.Container = FContext.Container;
    Preview = new TTextPreview(*FPreviewObject, FPreviewView, this);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setToolTip(QStringLiteral("Ctrl+") + QStringLiteral("Enter"));
    // Push buttons in a dialog are auto-default unless told otherwise, which would let a plain
    // Enter press one of them.
    OkButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);

    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(note);

    auto* codes = new QGridLayout;
    codes->setHorizontalSpacing(12);
    codes->addWidget(LabelCode1, 0, 0, Qt::AlignTop);
    codes->addWidget(LabelDescription1, 0, 1, Qt::AlignTop);
    codes->addWidget(LabelCode2, 0, 2, Qt::AlignTop);
    codes->addWidget(LabelDescription2, 0, 3, Qt::AlignTop);
    codes->setColumnStretch(4, 1);

    auto* textHeader = new QHBoxLayout;
    textHeader->addWidget(textLabel);
    textHeader->addStretch(1);
    textHeader->addWidget(HighlightCheck);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Preview, 1);
    bottom->addWidget(OkButton, 0, Qt::AlignBottom);
    bottom->addWidget(CancelButton, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(codes);
    layout->addLayout(textHeader);
    layout->addWidget(RichEdit, 1);
    layout->addLayout(bottom);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RichEdit, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    // clicked fires for the user's clicks but not for setChecked, so code that sets the box has to
    // call HighlightClicked itself.
    connect(HighlightCheck, &QCheckBox::clicked, this, [this] { HighlightClicked(); });

    // The arranged size is the smallest the dialog may get.
    adjustSize();
    setMinimumSize(size());
    // Gives the preview object a rectangle before anything is drawn; resizeEvent repeats this for
    // each new size.
    PlacePreviewObject();
}

TTextEditorForm::~TTextEditorForm() = default;

void TTextEditorForm::TextToEditor(const std::string& Stored) {
    QStringList lines;
    for (const std::string& line : TextToEditorLines(Stored))
        lines << Cp1252ToQString(line);
    // Replacing the text raises textChanged, so loading already passes through TextChanged to the
    // preview and the target object.
    RichEdit->setPlainText(lines.join(u'\n'));
    // With everything selected, typing replaces the old text and a formatting code applies to all
    // of it.
    RichEdit->selectAll();
}

// Reverses TextToEditor line by line. An empty editor still yields one empty line, so
// EditorLinesToText does not get an empty list from here.
std::string TTextEditorForm::EditorToText() const {
    std::vector<std::string> lines;
    for (const QString& line : RichEdit->toPlainText().split(u'\n'))
        lines.push_back(QStringToCp1252(line));
    return EditorLinesToText(lines);
}

// Runs on every edit, so the object on the page follows the typing before OK is pressed. Undoing
// that is left to EditText, which keeps the old text and name.
void TTextEditorForm::TextChanged() {
    std::string stored = EditorToText();
    FPreviewObject->SetText(stored);
    Preview->update();
    if (FTargetObject) {
        FTargetObject->SetText(stored);
        if (FContext.InvalidateCanvas)
            FContext.InvalidateCanvas();
    }
}

void TTextEditorForm::HighlightClicked() {
    // Reattaching the highlighter recolours the whole text; detaching it leaves the plain text.
    Highlighter->setDocument(HighlightCheck->isChecked() ? RichEdit->document() : nullptr);
    if (HighlightCheck->isChecked())
        Highlighter->rehighlight(); // at once rather than on the next event loop turn
    TextChanged();
}

// Only the letter matters, not its case: the upper-case code opens and the lower-case one closes.
// Unlike InsertCode it keeps the wrapped text selected, so a second shortcut can be applied to the
// same words.
void TTextEditorForm::WrapSelection(char Letter) {
    const QString open = QStringLiteral("\\") + QChar(Letter).toUpper();
    const QString close = QStringLiteral("\\") + QChar(Letter).toLower();
    QTextCursor cursor = RichEdit->textCursor();
    if (!cursor.hasSelection()) {
        cursor.insertText(open + close);
        // Steps back over the two-character closing code, so that typing continues between the
        // pair.
        cursor.setPosition(cursor.position() - 2);
        RichEdit->setTextCursor(cursor);
        return;
    }
    DropTrailingLineBreak(cursor);
    int start = cursor.selectionStart();
    int length = cursor.selectionEnd() - start;
    // Groups both insertions into one undo step. The block belongs to the document, so it also
    // covers the changes made through the other cursor.
    cursor.beginEditBlock();
    QTextCursor edit(RichEdit->document());
    // The closing code goes in first; inserting the opening one first would shift the end position
    // by two.
    edit.setPosition(cursor.selectionEnd());
    edit.insertText(close);
    edit.setPosition(start);
    edit.insertText(open);
    cursor.endEditBlock();
    // Selects the same text behind the opening code. With 4 to 7 selected, the codes go in at 7
    // and then 4, and the new selection is 6 to 9.
    cursor.setPosition(start + 2);
    cursor.setPosition(start + 2 + length, QTextCursor::KeepAnchor);
    RichEdit->setTextCursor(cursor);
}

void TTextEditorForm::InsertCode(const std::string& Code) {
    // textCursor returns a copy, so the editor follows only after setTextCursor at the end.
    QTextCursor cursor = RichEdit->textCursor();
    QString code = Cp1252ToQString(Code);
    // Recognises entries such as "\\B ... \\b": two characters, a space, three dots, a space, two
    // characters. Without a selection the sample is inserted whole, dots included.
    bool paired = code.size() == 9 && code[2] == u' ';
    if (!cursor.hasSelection()) {
        cursor.insertText(code);
    } else if (paired) {
        DropTrailingLineBreak(cursor);
        QString selected = cursor.selectedText();
        // Replaces the selection in a single insertion, taking just the first and last two
        // characters of the sample as the codes.
        cursor.insertText(code.left(2) + selected + code.right(2));
    } else {
        // Moving to the start drops the selection; otherwise insertText would overwrite the
        // selected text with the code.
        cursor.setPosition(cursor.selectionStart());
        cursor.insertText(code);
    }
    RichEdit->setTextCursor(cursor);
    RichEdit->setFocus();
}

void TTextEditorForm::ApplyCode(int Column, int Line) {
    const std::vector<CodeEntry>& entries = Column == 0 ? LeftCodes() : RightCodes();
    // The spare line under the last entry arrives here as Line equal to the size and does nothing.
    if (Line < 0 || Line >= static_cast<int>(entries.size()))
        return;
    std::string code = entries[Line].Code;
    // This entry and the font size are templates that need a value first; cancelling either
    // question inserts nothing.
    if (code == "\\C######") {
        std::optional<QColor> colour = ChooseTextColor(this, RichEdit->palette().color(QPalette::Text));
        if (!colour)
            return;
        char hex[8];
        // Two hex digits per channel in the order red, green, blue: 255, 128, 0 gives "\\CFF8000".
        // Six digits and the terminator fit the buffer.
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour->red(), colour->green(), colour->blue());
        code = std::string("\\C") + hex;
    } else if (code == "\\###") {
        int32_t size = RichEdit->font().pointSize();
        if (!IntegerQuery("Three-digit font size", "", size, 1, 999, 120, 0))
            return;
        char digits[8];
        // Padded with zeros to three digits, so size 8 becomes "\\008".
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(size));
        code = std::string("\\") + digits;
    }
    InsertCode(code);
}

bool TTextEditorForm::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees keys before the editor does, and returning true keeps them from it.
    // Ctrl+Enter therefore closes the dialog without adding a line, and Ctrl combinations not
    // listed go on to the editor.
    if (watched == RichEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (ctrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            accept();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (ctrl) {
            switch (key->key()) {
            case Qt::Key_B:
                WrapSelection('b');
                return true;
            case Qt::Key_I:
                WrapSelection('i');
                return true;
            case Qt::Key_U:
                WrapSelection('u');
                return true;
            case Qt::Key_H:
                WrapSelection('h');
                return true;
            case Qt::Key_L:
                WrapSelection('l');
                return true;
            default:
                break;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* label = qobject_cast<QLabel*>(watched);
        // Code and description of a column share one index, so either can be clicked. Any other
        // watched object gives -1 and its press is passed on.
        int column = label == LabelCode1 || label == LabelDescription1   ? 0
                     : label == LabelCode2 || label == LabelDescription2 ? 1
                                                                         : -1;
        if (column >= 0 && label->height() > 0) {
            int entries = static_cast<int>((column == 0 ? LeftCodes() : RightCodes()).size());
            int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
            // Multiplying before dividing keeps the integer result exact to the line. In the left
            // column of 11 entries with a height of 192, y = 40 gives 40 x 12 / 192 = 2, the third
            // entry, and y = 180 gives 11, the spare line.
            RunReportingErrors([&] { ApplyCode(column, y * (entries + 1) / label->height()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTextEditorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    bool highlight = ReadHighlightSetting();
    if (HighlightCheck->isChecked() != highlight) {
        // setChecked does not emit clicked, hence the direct call that attaches or detaches the
        // highlighter.
        HighlightCheck->setChecked(highlight);
        HighlightClicked();
    }
    RichEdit->setFocus();
}

void TTextEditorForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlacePreviewObject();
}

void TTextEditorForm::done(int result) {
    // Both accept and reject end in done, so the choice is saved even when the text edit is
    // cancelled.
    WriteHighlightSetting(HighlightCheck->isChecked());
    QDialog::done(result);
}

void TTextEditorForm::PlacePreviewObject() {
    // The width is converted from pixels to the object's units: 300 pixels at 0.5 pixels per unit
    // make 600 units. The rectangle has no height, and the vertical offset is half the height of
    // the preview.
    FPreviewObject->FRect = TRect{0, 0, static_cast<int32_t>(Preview->width() / FContext.PixelsPerUnit), 0};
    FPreviewView.OffsetX = 0;
    FPreviewView.OffsetY = Preview->height() / 2;
    Preview->update();
}

bool EditText(std::string& Text, TTextObject* TargetObject, const TTextEditorContext& Context,
              QWidget* Parent) {
    // The object on the page shows the edited text only while the dialog is open, on every way out.
    struct RestoreTarget {
        TTextObject* Object;
        std::string Text;
        std::string Name;
        ~RestoreTarget() {
            // Runs after OK as well: the caller receives the new text through Text, not through
            // the object. The name is put back after SetText so that the saved name is what
            // remains.
            if (Object) {
                Object->SetText(Text);
                Object->FName = Name;
            }
        }
    } restore{TargetObject, TargetObject ? TargetObject->FText : std::string(),
              TargetObject ? TargetObject->FName : std::string()};

    TTextEditorForm form(Context, TargetObject, Parent);
    form.TextToEditor(Text);
    if (form.exec() != QDialog::Accepted) {
        if (TargetObject && Context.InvalidateCanvas) {
            // The destructor would restore the object only after this block, too late for the
            // canvas call below, so the old state is set here first.
            TargetObject->SetText(restore.Text);
            TargetObject->FName = restore.Name;
            Context.InvalidateCanvas();
        }
        return false;
    }
    // Reached only on OK; a cancelled dialog leaves the caller's text untouched.
    Text = form.EditorToText();
    return true;
}

} // namespace markplate
