// The find dialog of "Find text...": the text to look for, "Match case" and "Find next", which walks
// through the document's texts and activates each object that holds the text.
#pragma once

#include "editor/text_search.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace markplate {

class TEditorCore;

class TFindTextForm : public QDialog {
    Q_OBJECT
public:
    TFindTextForm(TEditorCore& Core, QWidget* Parent);

    // Forgets the current search and shows the dialog (raised, with its text selected).
    void Open();
    // One press of "Find next"; tells the user "Text not found" at the end of the document.
    void FindNext();

    QLineEdit* TextField() const { return FText; }
    QCheckBox* MatchCaseBox() const { return FMatchCase; }
    QPushButton* FindNextButton() const { return FFindNext; }
    const TDiagramTextSearch* Search() const { return FSearch.get(); }

private:
    TEditorCore& FCore;
    QLineEdit* FText;
    QCheckBox* FMatchCase;
    QPushButton* FFindNext;
    std::unique_ptr<TDiagramTextSearch> FSearch;
};

} // namespace markplate
