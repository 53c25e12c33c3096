/*
 * Asks the user things through modal Qt dialogs and hands the answer back as plain values. The
 * free functions at the end pack their arguments into a request for the current dialog provider;
 * the Qt provider turns that request into a form or a QFileDialog, runs it with exec() and
 * translates the outcome. Texts are converted between code page 1252 and QString at this border,
 * while file names go through Qt's file name encoding instead. A cancelled prompt comes back as an
 * empty optional, so the caller's variable keeps its value. The help handler is the one piece of
 * state the dialogs share here.
 */
#include "dialogs/message_dialogs.h"

#include "dialogs/dialog_provider.h"
#include "dialogs/message_forms.h"
#include "dialogs/ui_session.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

namespace markplate {

namespace {

// Holds the one help handler, created on first use. SetHelpHandler replaces it and the Help button
// calls it; the default ignores the context number and does nothing when the file is missing.
HelpHandler& HelpCell() {
    static HelpHandler handler = [](int32_t, const std::string& file) {
        // Without a help system of our own, a help file given by the caller opens in the desktop's viewer.
        if (!file.empty() && QFileInfo::exists(QFile::decodeName(file.c_str())))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
    };
    return handler;
}

// Message texts break lines with carriage returns as well as line feeds.
QString DisplayText(const std::string& text) {
    QString result = Cp1252ToQString(text);
    // The pair has to go first: replacing single carriage returns before it would turn "\r\n" into
    // two line breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// The caption as shown: "&&" is one ampersand, a single "&" only marks the access key.
QString ShownCaption(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The character after an ampersand is taken literally, so "Yes to &All" gives "Yes to
        // All". The bound keeps a trailing ampersand as text and the next read inside the string.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// The fallback size keeps the layout and centring arithmetic working when Qt reports no screen.
QRect ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

struct StandardButton {
    const char* caption;
    int32_t result;
};
// Indexed by the bit number of the mb constants, so the order here must follow theirs: bit 5
// (mbOK) is "OK". The mr values are numbered differently and cannot serve as an index.
const StandardButton kStandardButtons[] = {
    {"&Yes", mrYes},     {"&No", mrNo},        {"Yes to &All", mrYesToAll}, {"N&o to All", mrNoToAll},
    {"&All", mrAll},     {"OK", mrOk},         {"&Retry", mrRetry},         {"&Ignore", mrIgnore},
    {"&Abort", mrAbort}, {"Cancel", mrCancel}, {"&Help", mrNone},
};
// The last index of kStandardButtons, and so the end of the loop in MessageBox. Its mrNone is
// never returned, because a help button does not close the form.
constexpr int kHelpBit = 10;

QString KindTitle(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    // Reached by mtCustom and by a value outside the enum.
    return Cp1252ToQString(ApplicationTitle());
}

} // namespace

std::string ApplicationTitle() {
    if (const UiSession* session = UiSession::Current(); session != nullptr && !session->Title().empty())
        return session->Title();
    return QStringToCp1252(QCoreApplication::applicationName());
}

QFont MessageFont() {
    // The font Qt uses for its own message boxes, or the application's font when that class has
    // none of its own.
    return QApplication::font("QMessageBox");
}

DialogUnits MeasureDialogUnits(const QFont& Font) {
    QFontMetrics metrics(Font);
    DialogUnits units;
    // Integer division rounds down: 52 letters that are 380 pixels wide together give 380 / 52 =
    // 7.
    units.cx =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    units.cy = metrics.height();
    return units;
}

QWidget* DialogOwner() {
    // A modal dialog comes first, so that a box raised from inside a dialog belongs to that dialog
    // and not to the window behind it. The result is null when the application has no active
    // window.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// The previous handler is returned so that a caller can put it back. An empty handler is allowed:
// the Help button then does nothing.
HelpHandler SetHelpHandler(HelpHandler Handler) {
    return std::exchange(HelpCell(), std::move(Handler));
}

// --- the forms ---------------------------------------------------------------------------------------------

MessageTextView::MessageTextView(const QString& Text, QWidget* Parent) : QWidget(Parent), FText(Text) {
    setObjectName(QStringLiteral("Message"));
    // The text is painted rather than held by a label, so the accessible name is what makes it
    // available to screen readers.
    setAccessibleName(Text);
}

// Draws with the same flags that the form measured the text with; different flags could break the
// lines elsewhere and cut text off at the widget's edge.
void MessageTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), kFlags, FText);
}

// Lays the box out by hand: measure the text, place icon and text, centre a row of equally wide
// buttons below, then fix the size. A button's index means the same in FEntries, FButtons,
// DefaultIndex and CancelIndex, so these must stay in step.
TMessageForm::TMessageForm(const QString& Text, TMsgDlgType Kind, const std::vector<Button>& Buttons,
                           int DefaultIndex, int CancelIndex, int32_t CloseResult, QWidget* Parent)
    : QDialog(Parent), FEntries(Buttons), FCancelIndex(CancelIndex), FCloseResult(CloseResult) {
    setObjectName(QStringLiteral("TMessageForm"));
    setWindowTitle(KindTitle(Kind));
    // Has to precede the measuring below, which reads font().
    setFont(MessageFont());
    const DialogUnits units = MeasureDialogUnits(font());
    const int cx = units.cx, cy = units.cy;
    // With cx 7 and cy 16 the margins are 7 * 8 / 4 = 14 and 16 * 8 / 8 = 16 pixels, and the
    // button height is 16 * 14 / 8 = 28.
    const int horzMargin = DialogScale(cx, 8, 4);
    const int vertMargin = DialogScale(cy, 8, 8);
    const int horzSpacing = DialogScale(cx, 10, 4);
    const int vertSpacing = DialogScale(cy, 10, 8);
    const int buttonSpacing = DialogScale(cx, 4, 4);
    const int buttonHeight = DialogScale(cy, 14, 8);
    QFontMetrics metrics(font());

    // The widest caption sets the width of the whole row, with 7 * 50 / 4 = 87 pixels as the
    // minimum for cx 7. Captions are measured as shown, so access key marks do not widen the
    // buttons.
    int buttonWidth = DialogScale(cx, 50, 4);
    for (const Button& button : Buttons)
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(ShownCaption(button.Caption)) + 8);

    // SP_CustomBase stands for "no icon" here; mtCustom leaves it unchanged.
    QStyle::StandardPixmap iconKind = QStyle::SP_CustomBase;
    switch (Kind) {
    case mtWarning:
        iconKind = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        iconKind = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        iconKind = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        iconKind = QStyle::SP_MessageBoxQuestion;
        break;
    case mtCustom:
        break;
    }
    const bool hasIcon = iconKind != QStyle::SP_CustomBase;

    // Half the screen's width is the limit given for the text. The height of 0 is no limit, since
    // the rectangle returned may be larger than the one passed in.
    QRect textRect =
        metrics.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0), MessageTextView::kFlags, Text);
    int textLeft = horzMargin;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("Icon"));
        icon->setPixmap(style()->standardIcon(iconKind, nullptr, this).pixmap(32, 32));
        icon->setGeometry(horzMargin, vertMargin, 32, 32);
        textLeft += 32 + horzSpacing;
        iconTextWidth += 32 + horzSpacing;
        // A text lower than the icon must not pull the buttons up into it.
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    auto* message = new MessageTextView(Text, this);
    message->setGeometry(textLeft, vertMargin, textRect.width(), textRect.height());

    const int count = static_cast<int>(Buttons.size());
    // Three buttons of 87 pixels with a spacing of 7 take 3 * 87 + 2 * 7 = 275. Without buttons
    // the formula would give a negative spacing, hence the 0.
    const int buttonGroupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + horzMargin * 2;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2;
    // Centres the row: if it is the wider part at 275 pixels, the client width is 275 + 28 = 303
    // and x starts at the margin, 14.
    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = iconTextHeight + vertMargin + vertSpacing;
    for (int i = 0; i < count; ++i) {
        auto* push = new QPushButton(Buttons[i].Caption, this);
        // An auto-default button becomes the default one when it gets the focus, so Return presses
        // the button the user has moved to.
        push->setAutoDefault(true);
        push->setGeometry(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        FButtons.push_back(push);
        // Captures the index by value, as the loop variable is gone by the time of a click. Result
        // codes go straight to done(), which ends exec() with that value.
        connect(push, &QPushButton::clicked, this, [this, i] {
            const Button& entry = FEntries[static_cast<size_t>(i)];
            if (entry.ShowsHelp) {
                // Looked up at the click, so a handler installed after the box was built is still
                // used. Returning without done() keeps the box open.
                if (HelpCell())
                    HelpCell()(FHelpContext, FHelpFile);
                return;
            }
            done(entry.Result);
        });
    }
    // An index of -1 means that no button is made the default here.
    if (DefaultIndex >= 0 && DefaultIndex < count) {
        FButtons[static_cast<size_t>(DefaultIndex)]->setDefault(true);
        FButtons[static_cast<size_t>(DefaultIndex)]->setFocus();
    }
    // The size must be fixed before Place, which centres by width() and height().
    setFixedSize(clientWidth, clientHeight);
    Place(-1, -1);
}

// The two edges are decided separately: Left 40 with Top -1 puts the box at x 40 and centres it
// vertically. On a screen 1920 wide a box of 303 is centred at (1920 - 303) / 2 = 808.
void TMessageForm::Place(int Left, int Top) {
    QRect screen = ScreenRect();
    int left = Left >= 0 ? Left : screen.x() + (screen.width() - width()) / 2;
    int top = Top >= 0 ? Top : screen.y() + (screen.height() - height()) / 2;
    move(left, top);
}

void TMessageForm::keyPressEvent(QKeyEvent* Event) {
    // The Enter key of the numeric keypad carries KeypadModifier, which must not count as a
    // modifier held by the user.
    const bool plain = !(Event->modifiers() & ~Qt::KeypadModifier);
    if (plain && Event->key() == Qt::Key_Escape) {
        // Clicking the button runs the same handler as the mouse does, so Escape returns that
        // button's result. Passing the key on to QDialog would reject the dialog with 0 instead.
        if (FCancelIndex >= 0 && FCancelIndex < static_cast<int>(FButtons.size()))
            FButtons[static_cast<size_t>(FCancelIndex)]->click();
        return; // without a cancel button Escape does nothing
    }
    if (plain && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        for (QPushButton* button : FButtons)
            if (button->isDefault()) {
                button->click();
                return;
            }
        // Without a default button the key is swallowed rather than left to QDialog.
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Replaces QDialog's own handling, which would reject with 0. Message boxes pass mrCancel as the
// close result and choice boxes 0, so callers can tell closing from pressing a numbered button.
void TMessageForm::closeEvent(QCloseEvent* Event) {
    Event->accept();
    done(FCloseResult);
}

// Stacks prompt, input field and buttons from the top down. The provider reads the field after
// exec(), while the form is still alive.
TInputQueryForm::TInputQueryForm(const QString& Caption, const QString& Prompt, const QString& Value,
                                 int32_t Width, bool Password, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("TInputQueryForm"));
    setWindowTitle(Caption);
    setFont(MessageFont());
    const DialogUnits units = MeasureDialogUnits(font());
    const int cx = units.cx, cy = units.cy;
    // The default Width of 180 with cx 7 gives 180 * 7 / 4 = 315 pixels. The lower limit keeps a
    // zero or negative Width from producing an invalid size.
    const int clientWidth = std::max(1, DialogScale(Width, cx, 4));
    const int margin = DialogScale(cx, 8, 4);
    const int top = DialogScale(cy, 8, 8);

    auto* label = new QLabel(Prompt, this);
    label->setObjectName(QStringLiteral("Prompt"));
    // Otherwise a prompt that contains something like a tag could be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(margin, top, std::max(1, clientWidth - 2 * margin), cy);

    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("Edit"));
    if (Password) {
        FEdit->setEchoMode(QLineEdit::Password);
        FEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    FEdit->setText(Value);
    // With the proposed value selected, the first key typed replaces it.
    FEdit->selectAll();
    const int editTop = top + cy + DialogScale(cy, 3, 8);
    const int editHeight = FEdit->sizeHint().height();
    FEdit->setGeometry(margin, editTop, std::max(1, clientWidth - 2 * margin), editHeight);

    std::tie(FOk, FCancel) =
        AddPromptButtons(*this, units, clientWidth, editTop + editHeight + DialogScale(cy, 9, 8));
    // Centring comes after AddPromptButtons because that call fixes the dialog's size.
    QRect screen = ScreenRect();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
    FEdit->setFocus();
}

// Places OK and Cancel on either side of the centre, connects them and fixes the dialog's size to
// end below them. For a width of 315 and cx 7 the centre is 157, the gap 3 and the button width
// 87, so OK starts at 67 and Cancel at 160. The dialog owns both buttons.
std::pair<QPushButton*, QPushButton*> AddPromptButtons(QDialog& Dialog, const DialogUnits& Units,
                                                       int ClientWidth, int Top) {
    const int buttonWidth = DialogScale(Units.cx, 50, 4);
    const int buttonHeight = DialogScale(Units.cy, 14, 8);
    const int centre = ClientWidth / 2, gap = DialogScale(Units.cx, 2, 4);
    auto* ok = new QPushButton(QStringLiteral("OK"), &Dialog);
    ok->setGeometry(centre - gap - buttonWidth, Top, buttonWidth, buttonHeight);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &Dialog);
    cancel->setGeometry(centre + gap, Top, buttonWidth, buttonHeight);
    QObject::connect(ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &Dialog, &QDialog::reject);
    Dialog.setFixedSize(ClientWidth, Top + buttonHeight + DialogScale(Units.cy, 8, 8));
    return {ok, cancel};
}

// --- the Qt provider --------------------------------------------------------------------------------------

namespace {
// Without a widget application (a command-line run) a dialog cannot open: the text goes to stderr and the
// dialog counts as closed.
bool CanShowDialogs(const std::string& text) {
    // The cast gives null both for a missing application object and for one that is only a
    // QCoreApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    std::fprintf(stderr, "markplate: %s\n", text.c_str());
    return false;
}
} // namespace

int32_t QtDialogProvider::MessageBox(const MessageBoxRequest& Request) {
    if (!CanShowDialogs(Request.Text))
        return mrCancel;
    std::vector<TMessageForm::Button> buttons;
    int defaultIndex = -1, cancelIndex = -1;
    int okIndex = -1, yesIndex = -1, retryIndex = -1, cancelButton = -1, noIndex = -1;
    // The index counts the buttons shown, not the bits: mbYesNoCancel sets bits 0, 1 and 9 and
    // gets indexes 0, 1 and 2.
    for (int bit = 0; bit <= kHelpBit; ++bit) {
        if (!(Request.Buttons & (1u << bit)))
            continue;
        int index = static_cast<int>(buttons.size());
        const StandardButton& standard = kStandardButtons[bit];
        buttons.push_back({QString::fromLatin1(standard.caption), standard.result, bit == kHelpBit});
        if (standard.result == mrOk)
            okIndex = index;
        if (standard.result == mrYes)
            yesIndex = index;
        if (standard.result == mrRetry)
            retryIndex = index;
        if (standard.result == mrCancel)
            cancelButton = index;
        if (standard.result == mrNo)
            noIndex = index;
    }
    // For mbAbortRetryIgnore the default is Retry, while none of the cancel candidates is present,
    // so the index stays -1 and Escape does nothing. In a box with only OK, Escape presses OK and
    // the result is mrOk, not mrCancel.
    defaultIndex = okIndex >= 0 ? okIndex : yesIndex >= 0 ? yesIndex : retryIndex;
    cancelIndex = cancelButton >= 0 ? cancelButton : noIndex >= 0 ? noIndex : okIndex;
    TMessageForm form(DisplayText(Request.Text), Request.Kind, buttons, defaultIndex, cancelIndex, mrCancel,
                      DialogOwner());
    form.SetHelp(Request.HelpContext, Request.HelpFile);
    // The constructor has already centred the box, so it moves only when at least one edge is
    // given.
    if (Request.Left >= 0 || Request.Top >= 0)
        form.Place(Request.Left, Request.Top);
    return form.exec();
}

int32_t QtDialogProvider::ChoiceBox(const ChoiceBoxRequest& Request) {
    if (!CanShowDialogs(Request.Text))
        return 0;
    std::vector<TMessageForm::Button> buttons;
    // Results start at 1, which leaves 0 for a box that was closed without a button.
    for (size_t i = 0; i < Request.Captions.size(); ++i)
        buttons.push_back({Cp1252ToQString(Request.Captions[i]), static_cast<int32_t>(i + 1), false});
    // CancelButton counts from 1 and the form from 0. With no captions the resulting index 0 has
    // no button, and the form's range check on Escape ignores it.
    TMessageForm form(DisplayText(Request.Text), Request.Kind, buttons, buttons.empty() ? -1 : 0,
                      Request.CancelButton - 1, 0, DialogOwner());
    return form.exec();
}

std::optional<std::string> QtDialogProvider::InputQuery(const InputQueryRequest& Request) {
    if (!CanShowDialogs(Request.Prompt))
        return std::nullopt;
    TInputQueryForm form(Cp1252ToQString(Request.Caption), Cp1252ToQString(Request.Prompt),
                         Cp1252ToQString(Request.Value), Request.Width, Request.Password, DialogOwner());
    // Connected after the form has set the initial value, so the callback runs for later changes
    // only. Request may be captured by reference because the form ends before this function
    // returns.
    if (Request.OnChange) {
        QLineEdit* edit = form.Edit();
        QObject::connect(edit, &QLineEdit::textChanged, &form, [&Request, edit] { Request.OnChange(*edit); });
    }
    // Only a cancelled prompt gives an empty optional; OK on an empty field returns an empty
    // string.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return QStringToCp1252(form.Edit()->text());
}

namespace {

// "Text files (*.txt)|*.txt;*.text|All files (*.*)|*.*" as Qt name filters.
QStringList QtNameFilters(const std::string& filter) {
    QStringList parts = Cp1252ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, and a last description without patterns is dropped. An empty
    // filter splits into a single empty part and so yields no name filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) // every file, as on the system the filters come from
                pattern = QStringLiteral("*");
        }
        QString description = parts[i].trimmed();
        QString joined = patterns.join(QLatin1Char(' '));
        // A description that already ends with its patterns in parentheses is used as it stands.
        QString tail = QLatin1Char('(') + parts[i + 1].trimmed() + QLatin1Char(')');
        // The tail is built from the patterns as given, before "*.*" became "*". So "All files
        // (*.*)|*.*" loses its "(*.*)" here and ends up as "All files (*)" instead of showing two
        // lists.
        if (description.endsWith(tail))
            description.chop(tail.size());
        filters << description.trimmed() + QStringLiteral(" (") + joined + QLatin1Char(')');
    }
    return filters;
}

// The extension a name typed without one receives for a file type: its first pattern's, when that is a
// plain "*.ext".
QString FilterExtension(const QString& nameFilter) {
    // The last parenthesis is the one that opens the patterns; a description may contain others.
    qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return {};
    // Relies on the closing parenthesis that QtNameFilters puts last. "Text files (*.txt *.text)"
    // gives "*.txt" here and "txt" below; value(0) yields an empty string when there are no
    // patterns.
    QString first = nameFilter.mid(open + 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    if (!first.startsWith(QLatin1String("*.")))
        return {};
    QString extension = first.mid(2);
    // What still holds a wildcard cannot be appended to a name: "*.htm?" gives no extension, while
    // "*.tar.gz" gives "tar.gz".
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ||
        extension.contains(QLatin1Char('[')))
        return {};
    return extension;
}

} // namespace

bool UseWidgetFileDialog() {
    // Unset and empty both mean no; any other value, even "0", turns the widget dialog on.
    return !qEnvironmentVariableIsEmpty("MARKPLATE_WIDGET_FILE_DIALOG");
}

std::optional<std::string> QtDialogProvider::FileDialog(const FileDialogRequest& Request) {
    if (!CanShowDialogs(Request.FileName))
        return std::nullopt;
    QFileDialog dialog(DialogOwner());
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // The desktop's own dialog (or the portal's, inside a sandbox) wherever Qt offers one; Qt's widget
    // dialog when asked for, as tests do that drive it with keys.
    if (UseWidgetFileDialog())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept names that do not exist yet. When opening, multiple selection is checked
    // first and implies existing files, whatever ofFileMustExist says.
    if (Request.Save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (Request.Options & ofAllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((Request.Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so only the missing option needs an action.
    if (Request.Save && !(Request.Options & ofOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = QtNameFilters(Request.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // The folder is set before the name so that a proposal without a path is taken relative to it.
    if (!Request.StartFolder.empty())
        dialog.setDirectory(QFile::decodeName(Request.StartFolder.c_str()));
    if (!Request.ProposedName.empty())
        dialog.selectFile(QFile::decodeName(Request.ProposedName.c_str()));
    if (!Request.RecentFiles.empty()) {
        // The folders of the files opened lately, newest first, in the dialog's history and its side bar
        // (a desktop's own dialog shows its list of recent files itself).
        QStringList folders;
        // Starts from the places already in the side bar, so the recent folders are added to them
        // rather than replacing them.
        QList<QUrl> places = dialog.sidebarUrls();
        for (const std::string& file : Request.RecentFiles) {
            const QString folder = QFileInfo(QFile::decodeName(file.c_str())).absolutePath();
            // Several recent files from one folder give one entry, at the position of the first.
            if (folders.contains(folder))
                continue;
            folders << folder;
            if (!places.contains(QUrl::fromLocalFile(folder)))
                places << QUrl::fromLocalFile(folder);
        }
        dialog.setHistory(folders);
        dialog.setSidebarUrls(places);
    }
    if (Request.Save) {
        // The proposal's own extension serves file types without a single extension; "A" only stands in
        // for a proposal without one.
        QString fallback;
        // Only the part after the last "/" counts, so a dot in a folder name such as
        // "docs.old/plan" is not taken for an extension. Without a "/" find_last_of gives npos,
        // and npos + 1 wraps to 0, the whole name.
        std::string proposalName = Request.FileName.substr(Request.FileName.find_last_of('/') + 1);
        if (proposalName.find('.') != std::string::npos)
            fallback = QFile::decodeName(Request.DefaultExtension.c_str());
        // Keeps the suffix for names typed without one in line with the chosen file type. The
        // fallback is captured by value because it goes out of scope before exec() runs.
        auto applyType = [&dialog, fallback](const QString& nameFilter) {
            QString extension = FilterExtension(nameFilter);
            dialog.setDefaultSuffix(extension.isEmpty() ? fallback : extension);
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applyType);
        // FilterIndex counts from 1; an index out of range selects the first filter, and an empty
        // list gives an empty string.
        QString selected = filters.value(Request.FilterIndex - 1, filters.value(0));
        if (!selected.isEmpty())
            dialog.selectNameFilter(selected);
        // Called directly so that the suffix is set before the user changes the type, and also
        // without filters, where the fallback applies.
        applyType(selected);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    std::string result;
    // Joins the names with line feeds and no trailing one, so a single choice is just its path.
    // encodeName gives the bytes the file system uses, not code page 1252.
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (i > 0)
            result += '\n';
        result += QFile::encodeName(chosen[i]).toStdString();
    }
    return result;
}

// --- the dialog functions
// -----------------------------------------------------------------------------------

int32_t ShowMessageBox(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                       int32_t HelpContext) {
    return ShowMessageBoxAt(Text, Kind, Buttons, HelpContext, -1, -1, {});
}

int32_t ShowMessageBoxAt(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                         int32_t HelpContext, int32_t Left, int32_t Top, const std::string& HelpFile) {
    // Filled by position, so the order must match the fields of MessageBoxRequest.
    MessageBoxRequest request{Text, Kind, Buttons, HelpContext, Left, Top, HelpFile};
    return CurrentDialogProvider().MessageBox(request);
}

int32_t ShowChoiceBox(const std::string& Text, TMsgDlgType Kind, const std::vector<std::string>& Captions,
                      int32_t CancelButton) {
    ChoiceBoxRequest request;
    request.Text = Text;
    request.Kind = Kind;
    request.Captions = Captions;
    // With three captions 0 becomes 1 and 9 becomes 3. The inner maximum keeps the upper bound at
    // 1 for an empty list, as std::clamp needs a lower bound that does not exceed the upper.
    request.CancelButton = std::clamp<int32_t>(
        CancelButton, 1, std::max<int32_t>(1, static_cast<int32_t>(request.Captions.size())));
    return CurrentDialogProvider().ChoiceBox(request);
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value, int32_t Width,
                bool Password, TInputQueryChange OnChange) {
    InputQueryRequest request{Caption, Prompt, Value, Width, Password, std::move(OnChange)};
    std::optional<std::string> typed = CurrentDialogProvider().InputQuery(request);
    if (!typed)
        return false;
    // Assigned only after OK, so a cancelled prompt leaves the caller's value as it was.
    Value = *typed;
    return true;
}

// FileName is both input and output: PrepareFileDialog derives the start folder and the proposal
// from it before the dialog opens, and it is overwritten only by a choice. The first argument
// tells opening (false) from saving (true).
bool PromptOpenFile(std::string& FileName, const std::string& Filter, TOpenOptions Options) {
    std::optional<std::string> chosen =
        CurrentDialogProvider().FileDialog(PrepareFileDialog(false, FileName, Filter, Options));
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

bool PromptSaveFile(std::string& FileName, const std::string& Filter, TOpenOptions Options) {
    std::optional<std::string> chosen =
        CurrentDialogProvider().FileDialog(PrepareFileDialog(true, FileName, Filter, Options));
    // A cancelled prompt returns before FileName is touched, so the caller can go on using the old
    // name.
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

} // namespace markplate
