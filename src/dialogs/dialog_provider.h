// The one interface every dialog of the system goes through. The product uses QtDialogProvider; tests
// give their UI session (dialogs/ui_session.h) a provider that answers from a script and records what was
// asked.
#pragma once

#include "dialogs/message_dialogs.h"
#include "platform/errors.h"

#include <optional>
#include <string>
#include <vector>

namespace markplate {

struct MessageBoxRequest {
    std::string Text;
    TMsgDlgType Kind = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    int32_t HelpContext = 0;
    int32_t Left = -1; // negative: centred on the screen
    int32_t Top = -1;
    std::string HelpFile;
};

struct ChoiceBoxRequest {
    std::string Text;
    TMsgDlgType Kind = mtConfirmation;
    std::vector<std::string> Captions;
    int32_t CancelButton = 1; // already limited to 1 ... number of captions
};

struct InputQueryRequest {
    std::string Caption;
    std::string Prompt;
    std::string Value;
    int32_t Width = 180;
    bool Password = false;
    TInputQueryChange OnChange;
};

// A file prompt with the proposal already taken apart.
struct FileDialogRequest {
    bool Save = false;
    std::string FileName; // the proposal as the caller gave it
    std::string Filter;
    TOpenOptions Options = 0;
    std::string StartFolder;      // empty: the current folder
    std::string ProposedName;     // shown in the name field (for the save prompt without its extension)
    std::string DefaultExtension; // without the dot; "A" when the proposal has none (save prompt only)
    int32_t FilterIndex = 1;      // the file type to preselect, from 1
    std::vector<std::string> RecentFiles; // files opened lately, newest first: offered as places to go
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual int32_t MessageBox(const MessageBoxRequest& Request) = 0;
    virtual int32_t ChoiceBox(const ChoiceBoxRequest& Request) = 0;
    // The typed text after "OK"; nothing when cancelled.
    virtual std::optional<std::string> InputQuery(const InputQueryRequest& Request) = 0;
    // The chosen name (several one per line); nothing when cancelled.
    virtual std::optional<std::string> FileDialog(const FileDialogRequest& Request) = 0;
};

// The provider the dialog functions use: the current UI session's, the Qt provider when none lives.
DialogProvider& CurrentDialogProvider();

// Takes a file prompt's proposal apart: start folder, proposed name, default extension and file type.
FileDialogRequest PrepareFileDialog(bool Save, const std::string& FileName, const std::string& Filter,
                                    TOpenOptions Options);

// True when MARKPLATE_WIDGET_FILE_DIALOG is set: file prompts use Qt's own widget dialog instead of the
// desktop's (tests drive it with keys).
bool UseWidgetFileDialog();

// Real Qt Widgets dialogs.
class QtDialogProvider : public DialogProvider {
public:
    int32_t MessageBox(const MessageBoxRequest& Request) override;
    int32_t ChoiceBox(const ChoiceBoxRequest& Request) override;
    std::optional<std::string> InputQuery(const InputQueryRequest& Request) override;
    std::optional<std::string> FileDialog(const FileDialogRequest& Request) override;
};

} // namespace markplate
