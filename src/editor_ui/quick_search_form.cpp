/*
 * Narrows a list of commands while the user types and runs the chosen one. The base class builds
 * the widgets and turns key presses from the field, the list and the window itself into row moves,
 * a run or a close; the derived class decides what is listed and what running means. Each text
 * change goes through Filter, which rebuilds FListed and the visible list in the same order, so
 * one row number indexes both. gOpenSearch keeps the search to one window at a time.
 */
#include "editor_ui/quick_search_form.h"

#include "dialogs/error_handler.h"
#include "editor/editor_core.h"
#include "editor_ui/icons.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace markplate {

namespace {

// Set by the constructor and cleared by the destructor. A closed form is deleted later by the
// event loop, so until then this still points at it and Open refuses.
TQuickActionSearchForm* gOpenSearch = nullptr;
// Rows a page key moves over: the list height in rows of this many pixels, less one.
constexpr int kPageRowHeight = 17;

} // namespace

TQuickMenuSearchForm::TQuickMenuSearchForm(QWidget* Owner) : QWidget(Owner, Qt::Tool) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Menu search");
    FSearch = new QLineEdit(this);
    FSearch->setObjectName("SearchField");
    FList = new QListWidget(this);
    FList->setObjectName("ResultList");
    FList->setIconSize(QSize(16, 16));
    FStatus = new QLabel(this);
    FStatus->setObjectName("StatusLine");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(FSearch);
    layout->addWidget(FList, 1);
    layout->addWidget(FStatus);
    resize(300, 360);
    // Both children hand their key presses to HandleKey first, so Up and Down move the list even
    // while the focus is in the search field.
    FSearch->installEventFilter(this);
    FList->installEventFilter(this);
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& Text) { Filter(Text); });
    connect(FList, &QListWidget::currentRowChanged, this, [this](int Row) { SelectionChanged(Row); });
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { RunSelected(); });
}

void TQuickMenuSearchForm::SelectRow(int Row) {
    // std::clamp needs an upper bound that is not below the lower one, so an empty list has to
    // leave first. With 10 rows, a request for row 24 ends on 9 and one for -1 on 0.
    if (FList->count() == 0)
        return;
    Row = std::clamp(Row, 0, FList->count() - 1);
    FList->setCurrentRow(Row);
    FList->scrollToItem(FList->item(Row));
}

bool TQuickMenuSearchForm::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == FSearch || Watched == FList) && Event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent*>(Event), Watched == FSearch))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

bool TQuickMenuSearchForm::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::KeyPress:
        if (HandleKey(static_cast<QKeyEvent*>(Event), false))
            return true;
        break;
    case QEvent::WindowDeactivate:
        // The window goes away when the user turns to another one.
        close();
        return true;
    default:
        break;
    }
    return QWidget::event(Event);
}

bool TQuickMenuSearchForm::HandleKey(QKeyEvent* Key, bool InSearchField) {
    const bool ctrl = (Key->modifiers() & Qt::ControlModifier) != 0;
    const int row = FList->currentRow();
    // A viewport 300 pixels high moves 300 / 17 - 1 = 16 rows; a very low one still moves one.
    const int page = std::max(1, FList->viewport()->height() / kPageRowHeight - 1);
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the search field with no row selected runs nothing, but the key still counts as
        // handled.
        if (row >= 0 || !InSearchField)
            RunSelected();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
        SelectRow(row - 1);
        return true;
    case Qt::Key_Down:
        SelectRow(row + 1);
        return true;
    case Qt::Key_PageUp:
        SelectRow(row - page);
        return true;
    case Qt::Key_PageDown:
        SelectRow(row + page);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl these keys stay with the focused widget, so they can move the cursor in the
        // search field.
        if (!ctrl)
            return false;
        SelectRow(Key->key() == Qt::Key_Home ? 0 : FList->count() - 1);
        return true;
    case Qt::Key_F4:
        if ((Key->modifiers() & Qt::AltModifier) == 0)
            return false;
        CloseOwner();
        return true;
    default:
        return false;
    }
}

// --- The search over the editor's commands ---

TQuickActionSearchForm::TQuickActionSearchForm(QWidget& Editor, TEditorCore& Core)
    : TQuickMenuSearchForm(&Editor), FEditor(&Editor), FCore(&Core),
      FCandidates(QuickSearchCandidates(Core.Commands())) {
    setObjectName("QuickActionSearch");
    gOpenSearch = this;
}

TQuickActionSearchForm::~TQuickActionSearchForm() {
    if (gOpenSearch == this)
        gOpenSearch = nullptr;
}

TQuickActionSearchForm* TQuickActionSearchForm::Current() {
    return gOpenSearch;
}

bool TQuickActionSearchForm::Open(QWidget& Editor, TEditorCore& Core, char32_t First) {
    if (gOpenSearch != nullptr || !OpensQuickSearch(First))
        return false;
    auto* form = new TQuickActionSearchForm(Editor, Core);
    const QRect editor = Editor.geometry();
    form->move(editor.center() - QPoint(form->width() / 2, form->height() / 2));
    // Fills the list for the empty text by hand, since the untouched field has sent no
    // textChanged. A first character set afterwards filters again through that signal.
    form->Filter(QString());
    if (First != 0)
        form->FSearch->setText(QString::fromUcs4(&First, 1));
    form->FSearch->setCursorPosition(form->FSearch->text().size());
    form->show();
    form->activateWindow();
    form->FSearch->setFocus();
    return true;
}

void TQuickActionSearchForm::Filter(const QString& Text) {
    // While the list is rebuilt, row changes would reach SelectionChanged with rows that do not
    // match FListed. Signals come back before SelectRow, so that selecting row 0 updates the
    // status line.
    QSignalBlocker block(FList);
    FList->setUpdatesEnabled(false);
    FList->clear();
    // The candidates were taken at construction, so a command registered while the window is open
    // is not listed.
    FListed = FilterQuickSearch(FCandidates, QStringToCp1252(Text));
    for (TCommand* command : FListed)
        FList->addItem(new QListWidgetItem(CommandIcon(command->Name()),
                                           Cp1252ToQString(StripAccelerator(command->Caption()))));
    FList->setUpdatesEnabled(true);
    block.unblock();
    if (FList->count() > 0)
        SelectRow(0);
    else
        FStatus->clear();
}

void TQuickActionSearchForm::SelectionChanged(int Row) {
    if (Row < 0 || Row >= static_cast<int>(FListed.size())) {
        FStatus->clear();
        return;
    }
    FStatus->setText(Cp1252ToQString(QuickSearchStatusText(FListed[Row]->Hint())));
}

void TQuickActionSearchForm::RunSelected() {
    const int row = FList->currentRow();
    if (row < 0 || row >= static_cast<int>(FListed.size()))
        return;
    // Name, editor and core are copied to locals because the lambda may run after the form is
    // deleted and must not use its members. With the editor as the timer's context, the call is
    // dropped if the editor goes first.
    const std::string name = FListed[row]->Name();
    QPointer<QWidget> editor = FEditor;
    TEditorCore* core = FCore;
    close();
    if (editor == nullptr)
        return;
    // On the editor's next idle turn, when this window is gone; by name, in case the list changed.
    QTimer::singleShot(0, editor, [editor, core, name] {
        if (editor == nullptr)
            return;
        RunReportingErrors([&] {
            if (TCommand* command = core->Commands().Find(name))
                command->Execute();
        });
    });
}

void TQuickActionSearchForm::CloseOwner() {
    QPointer<QWidget> editor = FEditor;
    close();
    if (editor != nullptr)
        editor->close();
}

} // namespace markplate
