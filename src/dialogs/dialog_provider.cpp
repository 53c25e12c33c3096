/*
 * Chooses who answers the program's dialogs and prepares file prompts for them. A prompt's
 * proposed path is split once here, so every provider receives the same folder, name, extension
 * and file type.
 */
#include "dialogs/dialog_provider.h"

#include "dialogs/ui_session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace markplate {

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

DialogProvider& CurrentDialogProvider() {
    if (const UiSession* session = UiSession::Current())
        return session->Dialogs();
    // Built on the first call that finds no session, then shared by all later ones.
    static QtDialogProvider qt;
    return qt;
}

FileDialogRequest PrepareFileDialog(bool Save, const std::string& FileName, const std::string& Filter,
                                    TOpenOptions Options) {
    FileDialogRequest request;
    request.Save = Save;
    request.FileName = FileName;
    request.Filter = Filter;
    request.Options = Options;

    // For "/tmp/a.txt" the folder becomes "/tmp/", slash included, and the name "a.txt".
    std::string name = FileName;
    size_t slash = FileName.find_last_of('/');
    if (slash != std::string::npos) {
        request.StartFolder = FileName.substr(0, slash + 1);
        name = FileName.substr(slash + 1);
    }
    const bool folderUsable =
        request.StartFolder.empty() || std::filesystem::is_directory(request.StartFolder);
    const bool nameUsable = name.find_first_of("|<>\"") == std::string::npos;
    // A missing folder or a forbidden character leaves the name field empty, yet the extension
    // below is still taken from the name.
    if (folderUsable && nameUsable)
        request.ProposedName = name;

    if (Save) {
        size_t dot = name.find_last_of('.');
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        if (dot != std::string::npos && !request.ProposedName.empty())
            request.ProposedName.erase(dot); // shown without its extension
        request.DefaultExtension = extension.empty() ? "A" : extension;
        // The file type whose description or pattern first names the default extension.
        std::string upperFilter = Upper(Filter);
        // Filters alternate description and pattern between bars. In "Pictures|*.png|Text|*.txt"
        // three bars precede "*.TXT", and 3 / 2 + 1 selects type 2.
        size_t found = upperFilter.find("*." + Upper(request.DefaultExtension));
        if (found != std::string::npos)
            request.FilterIndex = static_cast<int32_t>(
                std::count(upperFilter.begin(), upperFilter.begin() + found, '|') / 2 + 1);
    }
    return request;
}

} // namespace markplate
