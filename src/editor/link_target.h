// Where the link of a text object leads when it is not a page number: an open editor window of a diagram
// file, or an address the desktop opens with its default application. Nothing is ever run through a shell.
#pragma once

#include <QUrl>

#include <string>

namespace markplate {

// Whether the target names a diagram file (extension ".zrd" in any case).
bool IsDiagramLink(const std::string& Target);
// The caption of the editor window that shows the diagram file Target: its file name without extension,
// " - " and the application title.
std::string DiagramWindowCaption(const std::string& Target, const std::string& AppTitle);
// The address to open for Target (program code page): a URL with a scheme of its own, or an existing file
// (a relative name is looked up in BaseFolder). Raises Exception for anything else, rather than guessing.
QUrl LinkTargetUrl(const std::string& Target, const std::string& BaseFolder);

// What following a link may do, as browsers and office suites decide it. A link is text anyone can write
// into a drawing, so only web pages and diagram files open at once; programs are never started.
enum class TLinkAction {
    Open,   // http and https addresses, and diagram files
    Ask,    // every other address and file: opened only when the user agrees
    Refuse, // programs, scripts and desktop launchers
};
struct TLinkDecision {
    TLinkAction Action = TLinkAction::Ask;
    QUrl Url;
};
// LinkTargetUrl's address with what may be done with it. Raises as LinkTargetUrl does.
TLinkDecision DecideLink(const std::string& Target, const std::string& BaseFolder);

// A target as messages show it: control characters as "?", and a long one shortened in the middle, so
// that its start and its end, where a file's type shows, stay readable.
std::string ShownLinkTarget(const std::string& Target);

} // namespace markplate
