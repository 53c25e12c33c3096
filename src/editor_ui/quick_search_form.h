// The quick action search window ("Menu search"): a search field, the commands whose captions match and
// a status line with the selected command's hint. Choosing an entry closes the window and runs the
// command on the editor window's next idle turn.
#pragma once

#include "editor/quick_search.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace markplate {

class TEditorCore;

class TQuickMenuSearchForm : public QWidget {
    Q_OBJECT
public:
    explicit TQuickMenuSearchForm(QWidget* Owner);

    QLineEdit* SearchField() const { return FSearch; }
    QListWidget* ResultList() const { return FList; }
    QLabel* StatusLine() const { return FStatus; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;
    // The list shows the matches of the current search text.
    virtual void Filter(const QString& Text) = 0;
    virtual void RunSelected() = 0;
    virtual void SelectionChanged(int Row) = 0;
    // Alt+F4 closes the window the search belongs to.
    virtual void CloseOwner() = 0;
    void SelectRow(int Row);

    QLineEdit* FSearch;
    QListWidget* FList;
    QLabel* FStatus;

private:
    bool HandleKey(QKeyEvent* Key, bool InSearchField);
};

class TQuickActionSearchForm : public TQuickMenuSearchForm {
    Q_OBJECT
public:
    // Opens the search for Editor's commands with a first character (0: none). False when a search window
    // is open already or the character does not open one.
    static bool Open(QWidget& Editor, TEditorCore& Core, char32_t First);
    // The open search window, or null.
    static TQuickActionSearchForm* Current();

    ~TQuickActionSearchForm() override;

    // The commands listed now, in order.
    const std::vector<TCommand*>& Listed() const { return FListed; }

protected:
    void Filter(const QString& Text) override;
    void RunSelected() override;
    void SelectionChanged(int Row) override;
    void CloseOwner() override;

private:
    TQuickActionSearchForm(QWidget& Editor, TEditorCore& Core);

    QPointer<QWidget> FEditor;
    // The editor window's core, used only while the window lives.
    TEditorCore* FCore = nullptr;
    std::vector<TQuickSearchEntry> FCandidates;
    std::vector<TCommand*> FListed;
};

} // namespace markplate
