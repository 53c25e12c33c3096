/*
 * Runs a dialog in which the user types expressions, reads the result and works on the symbols of
 * one table. Run hands the memo's text to Evaluate together with that table, shows the value or
 * the error message in the result line, then refreshes the list, since an evaluation can define
 * symbols. The list model stores no texts; it reads the table while drawing and caches just the
 * row count, so code that changes the table has to call Refresh afterwards.
 * ShowExpressionEvaluator wraps the dialog in a modal call and carries the memo's text over to the
 * next opening.
 */
#include "expressions_ui/expression_eval_form.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "expressions/evaluator.h"
#include "expressions/float_environment.h"
#include "expressions/number_text.h"
#include "platform/codepage.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

namespace markplate {

const char* const TExpressionEvalForm::HelpText =
    "Operators:\n&\tLogical AND\n|\tLogical OR\n=\tEqual\n#\tNot "
    "equal\n>\tGreater\n<\tLess\n+\tAdd\n-\tSubtract\n"
    "*\tMultiply\n/\tDivide\n%\tModulus\n^\tPower\n\nDefining symbols:\n:Name = Value;\n:Func(x) = "
    "Expression;";

// Returns a reference to a function-local static, so callers both read and assign it. There is one
// text for the process, whichever symbol table a window works on.
std::string& LastEvaluatorExpression() {
    static std::string text;
    return text;
}

TSymbolListModel::TSymbolListModel(TSymbolTable& table, QObject* parent)
    : QAbstractTableModel(parent), FTable(table), FRows(table.Count()) {}

// Reports the cached count rather than FTable.Count(): Qt expects the row count to change only
// between the begin and end calls of a reset or insertion, while the table can change at other
// times. A valid parent gives 0 because rows have no children.
int TSymbolListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TSymbolListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TSymbolListModel::data(const QModelIndex& index, int role) const {
    // A row past the table's end (symbols deleted since the last refresh) shows nothing.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FTable.Count())
        return {};
    return Cp1252ToQString(index.column() == 0 ? SymbolText(FTable, index.row())
                                               : DescriptionText(FTable, index.row()));
}

QVariant TSymbolListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Symbol") : QStringLiteral("Description");
}

// The first cast that succeeds decides the form. TSymbolFunction is tested last as the general
// case with a fixed "(x)"; an expression function f with the parameter t shows as "f(t)". A symbol
// that matches none of the three is listed by its bare name.
std::string TSymbolListModel::SymbolText(const TSymbolTable& table, int row) {
    const std::string& name = table.Name(row);
    TSymbol* symbol = table.Symbol(row);
    if (auto* symbolic = dynamic_cast<TSymbolicFunction*>(symbol))
        return name + "(" + symbolic->ParameterText() + ")";
    if (auto* defined = dynamic_cast<TExpressionFunction*>(symbol))
        return name + "(" + defined->ParameterName + ")";
    if (dynamic_cast<TSymbolFunction*>(symbol))
        return name + "(x)";
    return name;
}

// As in SymbolText, the first matching type wins: a value is formatted, an expression or a defined
// function shows its source text. A type not tested here falls through to its class name, so the
// column still has something to show.
std::string TSymbolListModel::DescriptionText(const TSymbolTable& table, int row) {
    TSymbol* symbol = table.Symbol(row);
    if (auto* value = dynamic_cast<TSymbolValue*>(symbol))
        return FormatResult(value->Value);
    if (auto* expression = dynamic_cast<TSymbolExpression*>(symbol))
        return expression->Text;
    if (auto* symbolic = dynamic_cast<TSymbolicFunction*>(symbol))
        return symbolic->Description();
    if (auto* standard = dynamic_cast<TStandardFunction*>(symbol))
        return standard->Description.empty() ? "Standard function" : standard->Description;
    if (auto* defined = dynamic_cast<TExpressionFunction*>(symbol))
        return defined->Body;
    return symbol->ClassName();
}

// FRows must change between the two reset calls so that attached views see the old count before
// and the new one after. The reset also clears the view's selection without a selectionChanged
// signal, which is why callers that depend on the selection update the actions themselves.
void TSymbolListModel::Refresh() {
    beginResetModel();
    FRows = FTable.Count();
    endResetModel();
}

// The form keeps a reference to the table, so a table passed in must outlive it. Null selects the
// process-wide one, and deletions and resets made here then act on that shared table.
TExpressionEvalForm::TExpressionEvalForm(TSymbolTable* Table, QWidget* parent)
    : QDialog(parent), FTable(Table ? *Table : GlobalSymbolTable()) {
    setWindowTitle(QStringLiteral("Expression evaluator"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // A dialog is a window of its own and does not inherit its parent's font, so it is copied.
    if (parent)
        setFont(parent->font());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    setPalette(colours);
    resize(589, 464);
    setMinimumSize(200, 200);

    CreateExpressionWidgets();
    CreateSymbolList();
    CreateActions();
    CreateListMenu();
    LayOutPanels();
    // Comes last because it needs both the list's selection model and ActionDeleteSymbol.
    UpdateActions();
}

void TExpressionEvalForm::CreateExpressionWidgets() {
    // The widgets are made without a parent; LayOutPanels puts them into layouts, which gives them
    // their owner.
    ExpressionMemo = new QPlainTextEdit;
    ExpressionMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    fixed.setPixelSize(15);
    ExpressionMemo->setFont(fixed);
    ExpressionMemo->setObjectName(QStringLiteral("ExpressionMemo"));

    RunButton = new QPushButton(QStringLiteral("Evaluate (F5)"));
    ResultLabel = new QLineEdit;
    ResultLabel->setReadOnly(true);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
}

void TExpressionEvalForm::CreateSymbolList() {
    FModel = new TSymbolListModel(FTable, this);
    ListView = new QTreeView;
    ListView->setModel(FModel);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setItemsExpandable(false);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Has to follow setModel: the header has no column to resize until the model supplies its two.
    ListView->setColumnWidth(0, 150);
    ListView->header()->setStretchLastSection(true);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter take Enter, Delete and the letters before the tree view applies its own key
    // handling.
    ListView->installEventFilter(this);
    connect(ListView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { UseRow(index.row()); });
    // setModel creates the selection model, so this connection must come after it. The handler
    // uses ActionDeleteSymbol, which CreateActions makes later; that works because nothing is
    // selected during set-up.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });

    HelpLabel = new QLabel(QString::fromLatin1(HelpText));
    HelpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TExpressionEvalForm::CreateActions() {
    ActionRun = new QAction(QStringLiteral("Evaluate"), this);
    ActionRun->setShortcut(Qt::Key_F5);
    ActionRun->setShortcutContext(Qt::WindowShortcut);
    ActionClose = new QAction(QStringLiteral("Close"), this);
    ActionClose->setShortcut(Qt::Key_Escape);
    ActionResetSymbols = new QAction(QStringLiteral("Reset symbol table"), this);
    ActionDeleteSymbol = new QAction(QStringLiteral("Delete symbol"), this);
    // Adding these two to the dialog makes their shortcuts work although no menu shows them. The
    // reset and delete actions have no shortcut and are offered through the list's menu.
    addAction(ActionRun);
    addAction(ActionClose);
    connect(ActionRun, &QAction::triggered, this, [this] { Run(ActionRun); });
    connect(RunButton, &QPushButton::clicked, this, [this] { Run(RunButton); });
    connect(ActionClose, &QAction::triggered, this, &QDialog::reject);
    connect(ActionResetSymbols, &QAction::triggered, this, [this] { ResetSymbols(); });
    connect(ActionDeleteSymbol, &QAction::triggered, this, [this] { DeleteSymbol(); });
}

void TExpressionEvalForm::CreateListMenu() {
    ListMenu = new QMenu(this);
    ListMenu->addAction(ActionDeleteSymbol);
    ListMenu->addSeparator();
    ListMenu->addAction(ActionResetSymbols);
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Brings the delete entry in line with the current selection before the menu appears. The
        // point arrives in viewport coordinates, not those of the whole view, hence the mapping
        // through the viewport.
        UpdateActions();
        ListMenu->popup(ListView->viewport()->mapToGlobal(at));
    });
}

// The memo with the result row above the symbol list with its help, the two split vertically.
void TExpressionEvalForm::LayOutPanels() {
    auto* expressionPanel = new QWidget;
    auto* expressionLayout = new QVBoxLayout(expressionPanel);
    expressionLayout->setContentsMargins(0, 0, 0, 0);
    expressionLayout->addWidget(ExpressionMemo, 1);
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(RunButton);
    resultRow->addWidget(ResultLabel, 1);
    expressionLayout->addLayout(resultRow);

    auto* listPanel = new QWidget;
    auto* listLayout = new QHBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(ListView, 1);
    listLayout->addWidget(HelpLabel);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->addWidget(expressionPanel);
    Splitter1->addWidget(listPanel);
    Splitter1->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1);
}

// Sender is only tested for null; which object it is makes no difference. FLastValue is assigned
// after Evaluate returns, so a failed evaluation keeps the previous value, and so does a call
// without a sender.
void TExpressionEvalForm::Run(QObject* Sender) {
    if (!Sender) {
        ResultLabel->clear();
    } else {
        QString text = ExpressionMemo->toPlainText();
        try {
            FLastValue = Evaluate(QStringToCp1252(text), &FTable, true);
            ResultLabel->setText(Cp1252ToQString(FormatResultLine(FLastValue)));
        } catch (const EExpressionError& error) {
            ResultLabel->setText(Cp1252ToQString(error.what()));
            // Position counts from 1, and 0 means the error has no place in the text. A position
            // of 5 puts the caret at 4, just before the fifth character; the limit keeps it within
            // the text when the error lies at its end.
            if (error.Position > 0) {
                QTextCursor cursor = ExpressionMemo->textCursor();
                cursor.setPosition(std::min(error.Position - 1, static_cast<int>(text.size())));
                ExpressionMemo->setTextCursor(cursor);
            }
            ExpressionMemo->setFocus();
        }
    }
    // Done after an error too, because statements ahead of the failing one may already have
    // changed the table.
    FModel->Refresh();
    UpdateActions();
}

// Returns -1 when nothing is selected. Single selection mode means there is at most one row to
// find.
int TExpressionEvalForm::SelectedRow() const {
    QModelIndexList rows = ListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Ignores a row outside the table, which covers the -1 from SelectedRow as well as rows that have
// gone since the last refresh.
void TExpressionEvalForm::UseRow(int Row) {
    if (Row < 0 || Row >= FTable.Count())
        return;
    std::string name = FTable.Name(Row);
    // The shared pointer keeps the symbol alive while the new value is evaluated, even if that
    // evaluation replaces or removes its table entry.
    std::shared_ptr<TSymbol> symbol = FTable.Find(name);
    if (auto* parameter = dynamic_cast<TParameterValue*>(symbol.get())) {
        std::string text = FormatFloat(parameter->Value, "0.############");
        if (!InputQuery("Change value", name + " =", text, 180))
            return;
        // An error leaves the value as it was and goes to the general error report.
        RunReportingErrors([&] { parameter->Value = Evaluate(text, &FTable, true); });
        FModel->Refresh();
        return;
    }
    // Functions are inserted with an opening parenthesis so that the argument can be typed next:
    // "sin" becomes "sin(". The insertion replaces text selected in the memo.
    std::string insert = symbol->Kind() == skFunction || symbol->Kind() == skSymbolic ? name + "(" : name;
    ExpressionMemo->textCursor().insertText(Cp1252ToQString(insert));
}

// The Delete key gets here even when the action is disabled, so the row is checked again.
void TExpressionEvalForm::DeleteSymbol() {
    int row = SelectedRow();
    if (row < 0 || row >= FTable.Count())
        return;
    FTable.Delete(row);
    FModel->Refresh();
    UpdateActions();
}

void TExpressionEvalForm::ResetSymbols() {
    FTable.Reset();
    FModel->Refresh();
    UpdateActions();
}

void TExpressionEvalForm::UpdateActions() {
    ActionDeleteSymbol->setEnabled(SelectedRow() >= 0);
}

// Picks the first name from the top that starts with exactly this letter, case included. Repeating
// the key stays on that row, and without a match the selection is left as it was.
void TExpressionEvalForm::JumpToLetter(char letter) {
    for (int row = 0; row < FTable.Count(); ++row) {
        if (!FTable.Name(row).empty() && FTable.Name(row)[0] == letter) {
            QModelIndex index = FModel->index(row, 0);
            ListView->setCurrentIndex(index);
            ListView->scrollTo(index);
            return;
        }
    }
}

bool TExpressionEvalForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning true ends the key here. Passed on, Enter would reach the dialog and press
            // its default button.
            UseRow(SelectedRow());
            return true;
        case Qt::Key_Delete:
            DeleteSymbol();
            return true;
        default:
            if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                // Qt reports the same key code with or without Shift, so the case comes from the
                // modifier: C gives 'a' + 2 = 'c', and Shift+C turns that into 'C'. Combinations
                // with Ctrl, Alt or Meta go on to the view.
                char letter = static_cast<char>('a' + (key->key() - Qt::Key_A));
                if (key->modifiers() & Qt::ShiftModifier)
                    letter = static_cast<char>(letter - 'a' + 'A');
                JumpToLetter(letter);
                return true;
            }
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

long double ShowExpressionEvaluator(TSymbolTable* Table, const std::string& Caption) {
    // Declared before the form so that it is still in force while the form is being destroyed.
    FloatEnvironmentGuard environment;
    TExpressionEvalForm form(Table, QApplication::activeWindow());
    if (!Caption.empty())
        form.setWindowTitle(Cp1252ToQString(Caption));
    // Without a sender this evaluates nothing; it clears the result line and brings the list up to
    // date.
    form.Run(nullptr);
    form.ExpressionMemo->setPlainText(Cp1252ToQString(LastEvaluatorExpression()));
    form.ExpressionMemo->selectAll();
    form.ExpressionMemo->setFocus();
    form.exec();
    // The text is kept however the window was closed, since the result of exec is not looked at.
    LastEvaluatorExpression() = QStringToCp1252(form.ExpressionMemo->toPlainText());
    // Stays 0 when no evaluation succeeded while the window was open.
    return form.LastValue();
}

} // namespace markplate
