// The expression evaluator window: type expressions, see their values, browse and edit the symbols.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeView;

namespace markplate {

class TSymbolTable;

// The rows of the symbol list, read from the table whenever they are drawn.
class TSymbolListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSymbolListModel(TSymbolTable& table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The "Symbol" and "Description" texts of a row.
    static std::string SymbolText(const TSymbolTable& table, int row);
    static std::string DescriptionText(const TSymbolTable& table, int row);
    // Takes the table's current row count and redraws.
    void Refresh();

private:
    TSymbolTable& FTable;
    int FRows = 0;
};

class TExpressionEvalForm : public QDialog {
    Q_OBJECT
public:
    explicit TExpressionEvalForm(TSymbolTable* Table = nullptr, QWidget* parent = nullptr);

    QPlainTextEdit* ExpressionMemo;
    QPushButton* RunButton;
    QLineEdit* ResultLabel;
    QTreeView* ListView;
    QLabel* HelpLabel;
    QSplitter* Splitter1;
    QAction* ActionRun;
    QAction* ActionClose;
    QAction* ActionResetSymbols;
    QAction* ActionDeleteSymbol;
    QMenu* ListMenu;

    // Evaluates the memo when Sender is set; always refreshes the list. Without a sender the result
    // line is cleared instead.
    void Run(QObject* Sender);
    // Opens the value of a parameter for editing, or inserts the row's name into the memo.
    void UseRow(int Row);
    void DeleteSymbol();
    void ResetSymbols();
    int SelectedRow() const;
    long double LastValue() const { return FLastValue; }
    TSymbolTable& Table() const { return FTable; }
    TSymbolListModel* Model() const { return FModel; }

    static const char* const HelpText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Window set-up, in this order: later steps use what earlier ones made.
    void CreateExpressionWidgets();
    void CreateSymbolList();
    void CreateActions();
    void CreateListMenu();
    void LayOutPanels();

    void JumpToLetter(char letter);
    void UpdateActions();

    TSymbolTable& FTable;
    TSymbolListModel* FModel;
    long double FLastValue = 0;
};

// Shows the window modally on Table (null: the process-wide table) with the last expression selected;
// a non-empty Caption replaces the window's caption. Returns the last value evaluated.
long double ShowExpressionEvaluator(TSymbolTable* Table = nullptr, const std::string& Caption = {});

// The expression kept between openings of the window.
std::string& LastEvaluatorExpression();

} // namespace markplate
