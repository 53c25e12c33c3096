// The one owner of what every dialog of a program shares: the dialog provider that shows them and the
// application title that custom message boxes carry.
#pragma once

#include "dialogs/dialog_provider.h"

#include <memory>
#include <string>

namespace markplate {

// The plug-in's editing session makes one for as long as the editor runs (`markplate edit` and the GIMP
// bridge reach it through the plug-in's ProcessImage), and tests make one around what they script;
// nothing else sets a provider or a title. Sessions nest: a session made while another lives is the
// current one until it ends; it starts with the enclosing session's dialogs (unless it is given its own)
// and title, and the enclosing session's provider and title are as they were when it ends. So a test that
// scripts the dialogs keeps its script when the plug-in's session opens inside it. With no session alive
// the dialogs still work: they use the Qt dialogs and the program's name as the title.
//
// The title is one value with one owner, the session; an editor window does not set it twice or keep a
// second copy. The window takes its base caption from the title when it is created and writes the caption
// of a named document back as the title, so that message boxes carry the document's name as the window
// does. The base caption stays in the window because later captions are built from it.
class UiSession {
public:
    // Provider: the dialogs of this session; nullptr for those of the enclosing session, the Qt dialogs
    // when there is none.
    explicit UiSession(std::unique_ptr<DialogProvider> Provider = nullptr);
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

    // The innermost living session; nullptr when there is none.
    static UiSession* Current();

    DialogProvider& Dialogs() const { return *FProvider; }

    // The application title as set; empty means the program's name.
    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string Title) { FTitle = std::move(Title); }

private:
    std::unique_ptr<DialogProvider> FOwnProvider;
    DialogProvider* FProvider;
    std::string FTitle;
    UiSession* FEnclosing;
};

} // namespace markplate
