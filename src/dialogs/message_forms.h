// The Qt windows behind the message, choice and input dialogs. They are laid out by hand from the dialog
// font's units so that their sizes follow fixed rules; tests reach them as the active modal widget.
#pragma once

#include "dialogs/message_dialogs.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;

namespace markplate {

// The text block of a message: word-wrapped, tabs expanded, ampersands shown as they are.
class MessageTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    MessageTextView(const QString& Text, QWidget* Parent);
    const QString& Text() const { return FText; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FText;
};

// A dialog with an optional icon, a text and a row of buttons.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    struct Button {
        QString Caption;
        int32_t Result = 0;
        bool ShowsHelp = false; // shows the help topic and leaves the dialog open
    };
    // DefaultIndex and CancelIndex count from 0; -1 means none. CloseResult is returned for the close box.
    TMessageForm(const QString& Text, TMsgDlgType Kind, const std::vector<Button>& Buttons, int DefaultIndex,
                 int CancelIndex, int32_t CloseResult, QWidget* Parent);
    // The plain fixed-width buttons of a choice box: each as wide as the widest caption + 8, at least
    // cx * 50 / 4 (the same rule the standard buttons follow).
    const std::vector<QPushButton*>& Buttons() const { return FButtons; }
    void SetHelp(int32_t Context, const std::string& File) {
        FHelpContext = Context;
        FHelpFile = File;
    }
    // Centres the window on the screen, or puts its left or top edge where given (0 or more).
    void Place(int Left, int Top);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    std::vector<QPushButton*> FButtons;
    std::vector<Button> FEntries;
    int FCancelIndex = -1;
    int32_t FCloseResult = 0;
    int32_t FHelpContext = 0;
    std::string FHelpFile;
};

// The one-line input prompt.
class TInputQueryForm : public QDialog {
    Q_OBJECT
public:
    TInputQueryForm(const QString& Caption, const QString& Prompt, const QString& Value, int32_t Width,
                    bool Password, QWidget* Parent);
    QLineEdit* Edit() const { return FEdit; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

private:
    QLineEdit* FEdit;
    QPushButton* FOk;
    QPushButton* FCancel;
};

// The OK and Cancel buttons of a prompt, side by side about the middle of a row at Top; OK is the default
// and accepts, Cancel rejects. The dialog takes its fixed size from the row.
std::pair<QPushButton*, QPushButton*> AddPromptButtons(QDialog& Dialog, const DialogUnits& Units,
                                                       int ClientWidth, int Top);

// The window a new dialog belongs to: the active modal window, else the active window.
QWidget* DialogOwner();

// Called for the "&Help" button with the dialog's help context and file. Returns the previous handler.
using HelpHandler = std::function<void(int32_t Context, const std::string& File)>;
HelpHandler SetHelpHandler(HelpHandler Handler);

} // namespace markplate
