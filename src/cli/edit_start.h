// markplate edit as the desktop starts it: from the menu without an image, from a file manager with the
// files chosen there, or for the clipboard's image. What is asked is asked in the desktop's dialogs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace markplate::cli {

// The images markplate edit opened lately, newest first.
std::vector<std::string> RecentImages();
// Puts an image (made absolute) at the head of the recent images; a settings file that cannot be written
// only costs the entry.
void RememberImage(const std::string& Path);

// The file filter of the image prompts: every image format Qt reads.
std::string ImageFileFilter();

// Asks for an image with the desktop's file dialog, in the folder of the latest image and with the recent
// images' folders at hand; nothing when cancelled. Needs the widgets application.
std::optional<std::string> AskForImage();

// The image cannot be written where it is (Reason says why): asks whether to save the result as another
// file, then where. Nothing when the person declines.
std::optional<std::string> AskWhereToSaveInstead(const std::string& Image, const std::string& Reason);

// A one-line error before the editor opens, shown in a message box (started from the desktop, nobody
// reads stderr); only on stderr when no window can open.
void ShowStartError(const std::string& Message);

// When Path begins as a diagram or palette file does, the reason it is no image to edit: the reader's
// own error for a damaged file, else where such a file goes. Nothing for any other file.
std::optional<std::string> NotAnImageBecauseDiagram(const std::string& Path);

} // namespace markplate::cli
