/*
 * Handles what surrounds an editing session: a short list of recent images in the settings, the
 * prompts for an input or another output file, start errors, and telling diagram and palette files
 * from images. RememberImage rewrites the list that RecentImages reads back, and AskForImage uses
 * it to choose its starting folder. Both file prompts share ImageFileFilter. AskForImage relies on
 * its caller for the widgets application, while AskWhereToSaveInstead and ShowStartError ensure it
 * themselves.
 */
#include "cli/edit_start.h"

#include "cli/diagram_json.h"
#include "dialogs/dialog_provider.h"
#include "dialogs/message_dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "plugin/host_application.h"
#include "settings/program_setup.h"

#include <QApplication>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace markplate::cli {

namespace {

constexpr const char* kRecentImagesSetting = "RecentImages";
// Applied when the list is written; RecentImages returns however many names are stored.
constexpr size_t kRecentImageCount = 8;
// The names are kept in one value, separated by a character no name that is kept holds.
constexpr char kRecentSeparator = '|';

} // namespace

std::vector<std::string> RecentImages() {
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    const std::string joined = store.ReadStringDef(kRecentImagesSetting, "");
    std::vector<std::string> images;
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find(kRecentSeparator, start);
        if (end == std::string::npos)
            end = joined.size();
        // Empty pieces, as from a doubled separator, are skipped.
        if (end > start)
            images.push_back(joined.substr(start, end - start));
        // After the last name this passes the end of the text and stops the loop: "/a.png|/b.png"
        // has 13 characters, and start goes 0, 7, 14.
        start = end + 1;
    }
    return images;
}

void RememberImage(const std::string& Path) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(Path, error).lexically_normal().string();
    // A name holding the separator would come back as two names, so such an image is left out and
    // the stored list stays as it was.
    if (error || absolute.find(kRecentSeparator) != std::string::npos ||
        absolute.find_first_of("\r\n") != std::string::npos)
        return;
    std::vector<std::string> images = RecentImages();
    // An image opened again moves to the front instead of appearing twice. Names are compared as
    // text, so a symbolic link and its target count as two images.
    images.erase(std::remove(images.begin(), images.end(), absolute), images.end());
    images.insert(images.begin(), absolute);
    if (images.size() > kRecentImageCount)
        images.resize(kRecentImageCount);
    std::string joined;
    for (const std::string& image : images)
        joined += (joined.empty() ? "" : std::string(1, kRecentSeparator)) + image;
    try {
        TProgramSetupRegistry store(kMarkplateSettingsKey, false);
        store.WriteString(kRecentImagesSetting, joined);
    } catch (const Exception&) {
        // Only the list of recent images is lost.
    }
}

std::string ImageFileFilter() {
    // The set drops formats that differ only in case and sorts the rest. With jpg and png alone
    // the result is "Images (*.jpg;*.png)|*.jpg;*.png|All files (*.*)|*.*".
    std::set<std::string> suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        if (format != "svg" && format != "svgz") // drawings, not pixels to write back
            suffixes.insert(format.toLower().toStdString());
    std::string patterns;
    for (const std::string& suffix : suffixes)
        patterns += (patterns.empty() ? "*." : ";*.") + suffix;
    return "Images (" + patterns + ")|" + patterns + "|All files (*.*)|*.*";
}

std::optional<std::string> AskForImage() {
    const std::vector<std::string> recent = RecentImages();
    std::string start;
    // The newest image whose folder still exists decides, so a deleted or unmounted folder is
    // passed over. The image itself may be gone.
    for (const std::string& image : recent) {
        std::error_code error;
        if (std::filesystem::is_directory(std::filesystem::path(image).parent_path(), error)) {
            start = std::filesystem::path(image).parent_path().string() + "/";
            break;
        }
    }
    if (start.empty()) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        std::error_code error;
        if (!pictures.isEmpty() && std::filesystem::is_directory(pictures.toStdString(), error))
            start = pictures.toStdString() + "/";
    }
    FileDialogRequest request = PrepareFileDialog(false, start, ImageFileFilter(), ofFileMustExist);
    request.RecentFiles = recent;
    return CurrentDialogProvider().FileDialog(request);
}

std::optional<std::string> AskWhereToSaveInstead(const std::string& Image, const std::string& Reason) {
    EnsureWidgetsApplication();
    const int32_t answer = ShowChoiceBox(Reason + "\r\rThe edited image can be saved as another file.",
                                         mtWarning, {"Save image as...", "Cancel"}, 2);
    // 1 is the first button, "Save image as..."; every other answer counts as declining.
    if (answer != 1)
        return std::nullopt;
    // Proposed: the same name in the user's pictures folder, else the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    std::error_code error;
    if (folder.isEmpty() || !std::filesystem::is_directory(folder.toStdString(), error))
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    std::string name = folder.toStdString() + "/" + std::filesystem::path(Image).filename().string();
    if (!PromptSaveFile(name, ImageFileFilter(), ofOverwritePrompt))
        return std::nullopt;
    // The name is not tested for writing here; CheckOutputOrChooseAnother checks it in its next
    // round and asks again if it fails.
    return name;
}

void ShowStartError(const std::string& Message) {
    // Written before any window is tried, so the message survives when none can open.
    std::cerr << "markplate: edit: " << Message << std::endl;
    try {
        EnsureWidgetsApplication();
    } catch (const Exception&) {
        return; // no window can open: stderr is all there is
    }
    ShowMessageBox(Message, mtError, mbOK);
}

std::optional<std::string> NotAnImageBecauseDiagram(const std::string& Path) {
    char head[4] = {};
    {
        std::ifstream file(Path, std::ios::binary);
        // A file that cannot be opened or has fewer than four bytes is no diagram; reading it as
        // an image is left to report the trouble.
        if (!file.read(head, sizeof head))
            return std::nullopt;
    }
    const std::string signature(head, sizeof head);
    const bool diagram = signature == std::string("\x03ZRd", 4);
    if (!diagram && signature != std::string("\x03ZRt", 4))
        return std::nullopt;
    try {
        // The JSON is thrown away: the conversion runs only so that a damaged file raises the
        // reader's error.
        DiagramFileToJson(ReadWholeFile(Path));
    } catch (const std::exception& error) {
        return Path + ": " + error.what();
    }
    return diagram ? Path + " is a Markplate diagram, not an image; 'markplate render " + Path +
                         " IMAGE -o OUTPUT' draws it onto an image"
                   : Path + " is a Markplate template palette, not an image; the editor loads it from its "
                            "palette panel";
}

} // namespace markplate::cli
