// Every notice, question and file prompt of the system goes through these functions. They hand the request
// to the current dialog provider (dialogs/dialog_provider.h): the Qt dialogs in the product, a scripted
// provider in tests, so that nothing waits on a person there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QFont;
class QLineEdit;

namespace markplate {

// The kind of a dialog decides its title and icon.
enum TMsgDlgType : int32_t {
    mtWarning = 0,      // "Warning", exclamation icon
    mtError = 1,        // "Error", stop icon
    mtInformation = 2,  // "Information", information icon
    mtConfirmation = 3, // "Confirm", question icon
    mtCustom = 4,       // the application title, no icon
};

// Standard buttons: a set of bits, shown in bit order.
using TMsgDlgButtons = uint16_t;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;      // "&Yes"
inline constexpr TMsgDlgButtons mbNo = 1u << 1;       // "&No"
inline constexpr TMsgDlgButtons mbYesToAll = 1u << 2; // "Yes to &All"
inline constexpr TMsgDlgButtons mbNoToAll = 1u << 3;  // "N&o to All"
inline constexpr TMsgDlgButtons mbAll = 1u << 4;      // "&All"
inline constexpr TMsgDlgButtons mbOK = 1u << 5;       // "OK"
inline constexpr TMsgDlgButtons mbRetry = 1u << 6;    // "&Retry"
inline constexpr TMsgDlgButtons mbIgnore = 1u << 7;   // "&Ignore"
inline constexpr TMsgDlgButtons mbAbort = 1u << 8;    // "&Abort"
inline constexpr TMsgDlgButtons mbCancel = 1u << 9;   // "Cancel"
inline constexpr TMsgDlgButtons mbHelp = 1u << 10;    // "&Help": shows the help topic, does not close
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Values a message box returns.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrAbort = 3;
inline constexpr int32_t mrRetry = 4;
inline constexpr int32_t mrIgnore = 5;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;
inline constexpr int32_t mrAll = 8;
inline constexpr int32_t mrNoToAll = 9;
inline constexpr int32_t mrYesToAll = 10;

// Options of the file prompts.
using TOpenOptions = uint32_t;
inline constexpr TOpenOptions ofOverwritePrompt = 1u << 0;  // save: ask before replacing a file
inline constexpr TOpenOptions ofAllowMultiSelect = 1u << 1; // open: several files, one name per line
inline constexpr TOpenOptions ofFileMustExist = 1u << 2;    // open: only existing files
inline constexpr TOpenOptions ofPathMustExist = 1u << 3;    // only names in existing folders

// The standard message box at the centre of the screen; returns the value of the pressed button, mrCancel
// when it was closed otherwise.
int32_t ShowMessageBox(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                       int32_t HelpContext = 0);

// The same with the position given: a Left or Top of 0 or more places that edge there; with both negative
// the box is centred on the screen.
int32_t ShowMessageBoxAt(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                         int32_t HelpContext, int32_t Left, int32_t Top, const std::string& HelpFile = {});

// Buttons with the captions given, in that order; the first is the default button, the one numbered
// CancelButton (from 1, limited to the buttons there are) answers Escape. Returns the number of the pressed
// button from 1, or 0 when the box was closed otherwise.
int32_t ShowChoiceBox(const std::string& Text, TMsgDlgType Kind, const std::vector<std::string>& Captions,
                      int32_t CancelButton);

// Called whenever the text of the input field changes, so that a caller can evaluate it as it is typed.
using TInputQueryChange = std::function<void(QLineEdit& Edit)>;

// A one-line input prompt Width x cx / 4 wide. True and Value = the typed text after "OK"; otherwise false
// with Value unchanged. With Password every character shows as "*".
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                int32_t Width = 180, bool Password = false, TInputQueryChange OnChange = {});

// The platform's file prompts. Filter holds pairs of description and patterns separated by "|" (patterns
// separated by ";"). FileName proposes the start: a name ending in "/" is the start folder; otherwise its
// folder is, and the name is proposed. On success FileName receives the chosen name (several names one per
// line for a multiple selection) and the result is true.
bool PromptOpenFile(std::string& FileName, const std::string& Filter, TOpenOptions Options = ofFileMustExist);
bool PromptSaveFile(std::string& FileName, const std::string& Filter,
                    TOpenOptions Options = ofOverwritePrompt);

// The title of mtCustom dialogs: the current UI session's (dialogs/ui_session.h), the program's name when
// it has none or no session lives.
std::string ApplicationTitle();

// The dialogs' font and its layout units: cx is the average width of the 52 letters A-Z and a-z, cy the
// line height. Layout values are integer multiply-then-divide results of these (DialogScale).
struct DialogUnits {
    int cx = 0;
    int cy = 0;
};
QFont MessageFont();
DialogUnits MeasureDialogUnits(const QFont& Font);
inline int DialogScale(int Value, int Numerator, int Denominator) {
    return Value * Numerator / Denominator;
}

} // namespace markplate
