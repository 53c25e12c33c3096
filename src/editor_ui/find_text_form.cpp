/*
 * Drives a modeless search through the document's texts, one hit per press. The search object in
 * FSearch carries the progress from one FindNext to the next, and Open drops it so that the next
 * press starts afresh. FindNext runs the search under RunReportingErrors, so an error is reported
 * instead of leaving the slot.
 */
#include "editor_ui/find_text_form.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "platform/codepage.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace markplate {

TFindTextForm::TFindTextForm(TEditorCore& Core, QWidget* Parent) : QDialog(Parent), FCore(Core) {
    setObjectName("FindTextForm");
    setWindowTitle("Find");
    setModal(false);
    FText = new QLineEdit(this);
    FText->setObjectName("FindText");
    auto* label = new QLabel("Fi&nd what:", this);
    label->setBuddy(FText);
    FMatchCase = new QCheckBox("Match &case", this);
    FMatchCase->setObjectName("MatchCase");
    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    FFindNext = buttons->addButton("&Find next", QDialogButtonBox::ActionRole);
    FFindNext->setObjectName("FindNext");
    FFindNext->setDefault(true);
    FFindNext->setEnabled(false);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("Cancel");

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(FText, 0, 1);
    layout->addWidget(FMatchCase, 1, 0, 1, 2);
    layout->addWidget(buttons, 0, 2, 3, 1);
    layout->setRowStretch(2, 1);

    // Nothing to look for, nothing to press.
    connect(FText, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FFindNext->setEnabled(!Text.isEmpty()); });
    connect(FFindNext, &QPushButton::clicked, this, &TFindTextForm::FindNext);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Also serves a dialog that is already open: raise and activateWindow bring it forward, and the
// selected text is replaced by the first character typed.
void TFindTextForm::Open() {
    FSearch.reset();
    show();
    raise();
    activateWindow();
    FText->setFocus();
    FText->selectAll();
}

// Tests for empty text itself because it is public and can be called without the button, whose
// enabled state guards clicks alone.
void TFindTextForm::FindNext() {
    if (FText->text().isEmpty())
        return;
    const std::string text = QStringToCp1252(FText->text());
    const bool matchCase = FMatchCase->isChecked();
    RunReportingErrors([&] {
        if (!FindNextText(FCore, FSearch, text, matchCase))
            ShowMessageBox("Text not found", mtInformation, mbOK);
    });
}

} // namespace markplate
