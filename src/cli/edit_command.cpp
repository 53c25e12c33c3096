// markplate edit: a small real host for the plug-in library. It reads an image file into the host's image
// record, loads libMarkplate.so with dlopen, registers it and hands it the image; when the user applied
// the drawing, the image is written back in its own format. A file loses no colour to its kind of pixels:
// the plug-in edits palette and grey images in true colour too, and the file keeps its kind where the
// drawing's colours fit it, else it becomes true colour (one line on stderr says so).
#include "cli/command.h"
#include "cli/edit_start.h"

#include "host/host_protocol.h"
#include "platform/errors.h"
#include "platform/program_files.h"
#include "plugin/host_application.h"
#include "raster/image_file.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

namespace markplate::cli {
namespace {

constexpr int EditApplied = 0;
constexpr int EditNotApplied = 2;
constexpr const char* PluginFileName = "libMarkplate.so";

struct EditOptions {
    std::string Image;
    std::string Output;
    std::string Plugin;
    bool Desktop = false; // started from the desktop: questions and errors in dialogs
    bool Recent = true;   // the image joins the recent images (not a temporary copy)
};

// The command line: the images (none: ask for one), or the clipboard's image.
struct EditRequest {
    EditOptions Options; // all but the image
    std::vector<std::string> Images;
    bool Clipboard = false;
};

// What the host tells the plug-in. The callback has no context argument, so the host's state is one
// process-wide record, filled while the plug-in runs.
struct HostState {
    int32_t RegisteredAction = 0;
    std::string ImageName; // the open image's absolute path
    const void* ImagePixels = nullptr;
};
HostState Host;

int32_t MARKPLATE_HOST_CALL AnswerPlugin(int32_t Code, void* Data) {
    switch (Code) {
    case HostRegister:
        Host.RegisteredAction = static_cast<const TPluginInfo*>(Data)->Action;
        return 1;
    case HostEnumImages: {
        // The one open image.
        auto* entry = static_cast<TPluginImageEntry*>(Data);
        if (entry->Index != 0 || Host.ImagePixels == nullptr)
            return 0;
        entry->Name = Host.ImageName.c_str();
        entry->Pixels = const_cast<void*>(Host.ImagePixels);
        return 1;
    }
    case HostMainWindow:
        // This host has no window of its own.
        *static_cast<uint32_t*>(Data) = 0;
        return 0;
    default:
        return 0;
    }
}

// The plug-in library, unloaded on every path out (unless it ran in this program's application).
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& Path)
        : FHandle(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL)),
          FHostApplication(QCoreApplication::instance() != nullptr) {
        if (FHandle == nullptr)
            throw Exception("cannot load the plug-in library: " + std::string(dlerror()));
    }
    // The library stays loaded when it ran inside this program's application (the file dialog made one
    // first): the application keeps objects of the library's until it ends at exit.
    ~PluginLibrary() {
        if (!FHostApplication)
            dlclose(FHandle);
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    template <class Function> Function Entry(const char* Name, const std::string& Path) const {
        void* address = dlsym(FHandle, Name);
        if (address == nullptr)
            throw Exception(Path + " is not a Markplate plug-in: it has no " + Name);
        return reinterpret_cast<Function>(address);
    }

private:
    void* FHandle;
    bool FHostApplication;
};

std::string DefaultPluginPath() {
    const std::string folder = CurrentProgramFolders().Library;
    if (folder.empty())
        throw Exception("cannot find the program's folder to load " + std::string(PluginFileName) +
                        " from; name the library with --plugin");
    return folder + PluginFileName;
}

// Refuses an output that cannot be written before the user spends time drawing.
void CheckOutput(const TImageFile& Image, const std::string& Output) {
    Image.OutputFormat(Output);
    const std::filesystem::path path = std::filesystem::absolute(Output);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw Exception("cannot write '" + Output + "': it is not a regular file");
    const std::filesystem::path folder = path.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        throw Exception("cannot write '" + Output + "': the folder " + folder.string() + " does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Exception("cannot write '" + Output + "': the folder " + folder.string() + " is not writable");
}

std::optional<EditRequest> ParseOptions(const std::vector<std::string>& Arguments, int& Status) {
    EditRequest request;
    EditOptions& options = request.Options;
    std::vector<std::string>& positional = request.Images;
    bool optionsEnded = false;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& argument = Arguments[i];
        const bool hasValue = i + 1 < Arguments.size();
        if (optionsEnded) {
            positional.push_back(argument);
        } else if (argument == "--") {
            // What follows are file names, even those that begin with a dash.
            optionsEnded = true;
        } else if (argument == "--clipboard") {
            request.Clipboard = true;
        } else if (argument == "--desktop") {
            options.Desktop = true;
        } else if (argument == "-o" || argument == "--output") {
            if (!hasValue || Arguments[i + 1].empty()) {
                Status = Fail("edit: -o needs a file name");
                return std::nullopt;
            }
            options.Output = Arguments[++i];
        } else if (argument == "--plugin") {
            if (!hasValue || Arguments[i + 1].empty()) {
                Status = Fail("edit: --plugin needs the plug-in library's file name");
                return std::nullopt;
            }
            options.Plugin = Arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            Status = Fail("edit: unknown option '" + argument + "'; see 'markplate --help'");
            return std::nullopt;
        } else {
            positional.push_back(argument);
        }
    }
    if (request.Clipboard && !positional.empty()) {
        Status = Fail("edit: --clipboard edits the clipboard's image and takes no image file");
        return std::nullopt;
    }
    if (positional.size() > 1 && !options.Output.empty()) {
        Status = Fail("edit: -o needs exactly one image file");
        return std::nullopt;
    }
    return request;
}

// What the editor copied stays on the clipboard after markplate ends only where the X11 clipboard manager
// takes it over; elsewhere (Wayland) it ends with the program unless a clipboard manager copied it.
void WarnIfTheClipboardEndsWithTheProgram() {
    if (QGuiApplication::instance() == nullptr || !QGuiApplication::platformName().startsWith("wayland"))
        return;
    if (QGuiApplication::clipboard()->ownsClipboard())
        std::cerr << "markplate: edit: on " << qPrintable(QGuiApplication::platformName())
                  << " what the editor copied leaves the clipboard when markplate ends, unless a clipboard "
                     "manager keeps it"
                  << std::endl;
}

// An output that cannot be written: on the command line the error says where the result can go instead;
// from the desktop the person is offered "Save image as..." before the editor opens.
void CheckOutputOrChooseAnother(const TImageFile& Image, EditOptions& Options) {
    for (;;) {
        try {
            CheckOutput(Image, Options.Output);
            return;
        } catch (const Exception& error) {
            if (!Options.Desktop) {
                if (Options.Output == Options.Image)
                    throw Exception(std::string(error.what()) + "; name another file for the result with -o");
                throw;
            }
            const std::optional<std::string> other = AskWhereToSaveInstead(Options.Image, error.what());
            if (!other)
                throw Exception(std::string(error.what()) + "; nothing was written");
            Options.Output = *other;
        }
    }
}

int Edit(EditOptions Options) {
    if (Options.Output.empty())
        Options.Output = Options.Image;
    if (const std::optional<std::string> reason = NotAnImageBecauseDiagram(Options.Image))
        throw Exception(*reason);
    TImageFile image = TImageFile::Read(Options.Image);
    image.UseTrueColourRecord();
    if (Options.Recent)
        RememberImage(Options.Image);
    CheckOutputOrChooseAnother(image, Options);
    RequireDisplay();

    // A library named without a folder would be searched for in the system's folders.
    const std::string pluginPath =
        std::filesystem::absolute(Options.Plugin.empty() ? DefaultPluginPath() : Options.Plugin).string();
    PluginLibrary library(pluginPath);
    const auto registerPlugin = library.Entry<TRegisterPluginFunction>("RegisterPlugin", pluginPath);
    const auto processImage = library.Entry<TProcessImageFunction>("ProcessImage", pluginPath);

    Host = {};
    if (registerPlugin(AnswerPlugin) != 1 || Host.RegisteredAction == 0)
        throw Exception(pluginPath + " did not register as a plug-in");

    TPluginImage record = image.Record();
    Host.ImageName = std::filesystem::absolute(Options.Image).string();
    Host.ImagePixels = record.Pixels;
    const int32_t result = processImage(Host.RegisteredAction, &record);
    Host = {};
    WarnIfTheClipboardEndsWithTheProgram();
    if (result != 0)
        return EditNotApplied;

    const std::string note = image.Write(Options.Output);
    if (!note.empty())
        std::cerr << "markplate: edit: " << note << std::endl;
    return EditApplied;
}

// The clipboard's image, edited in a temporary file; when applied, the result goes back to the clipboard,
// which this process serves until another program takes the clipboard over.
int EditClipboard(EditOptions Options) {
    EnsureWidgetsApplication();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage original = clipboard->image();
    if (original.isNull())
        throw Exception("the clipboard holds no image");
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Clipboard.png"));
    Options.Image = Options.Output = QFile::encodeName(file).toStdString();
    Options.Recent = false; // the copy is gone when the editor closes
    if (!folder.isValid() || !original.save(file, "PNG"))
        throw Exception("cannot keep the clipboard's image in a temporary file");
    const int status = Edit(Options);
    if (status != EditApplied)
        return status;
    clipboard->setImage(QImage(file));
    std::cerr << "markplate: edit: the edited image is on the clipboard until another program takes it over"
              << std::endl;
    QEventLoop serving;
    QObject::connect(clipboard, &QClipboard::dataChanged, &serving, [&] {
        if (!clipboard->ownsClipboard())
            serving.quit();
    });
    serving.exec();
    return status;
}

int RunEdit(const std::vector<std::string>& Arguments) {
    int status = 1;
    const std::optional<EditRequest> request = ParseOptions(Arguments, status);
    if (!request)
        return status;
    EditOptions options = request->Options;
    // An application this program made (for a dialog) is deleted at exit before the Qt globals that the
    // editor's session set up, which it still uses.
    struct ReleaseApplication {
        ~ReleaseApplication() { ReleaseOwnedApplicationBeforeQtAtExit(); }
    } release;
    try {
        // Wayland names the program's windows by it, so that the desktop finds the entry and the icon.
        QGuiApplication::setDesktopFileName(QStringLiteral(MARKPLATE_APP_ID));
        if (request->Clipboard)
            return EditClipboard(options);
        std::vector<std::string> images = request->Images;
        if (images.empty()) {
            // Started from the menu: the desktop's file dialog asks for the image.
            RequireDisplay();
            EnsureWidgetsApplication();
            options.Desktop = true;
            const std::optional<std::string> chosen = AskForImage();
            if (!chosen)
                return EditNotApplied;
            images.push_back(*chosen);
        }
        // Several images (as a file manager passes them) are edited one after another.
        int result = EditApplied;
        for (const std::string& image : images) {
            options.Image = image;
            if (Edit(options) != EditApplied)
                result = EditNotApplied;
        }
        return result;
    } catch (const std::exception& error) {
        if (options.Desktop) {
            ShowStartError(error.what());
            return 1;
        }
        return Fail(std::string("edit: ") + error.what());
    }
}

const CommandRegistration registration{{
    "edit",
    "edit [IMAGE...] [-o OUTPUT] [--plugin LIBRARY] [--desktop] [--clipboard]",
    "opens the plug-in's editor over an image as a host does; writes the image (or OUTPUT) when the drawing "
    "is applied (exit 0), leaves it when not (exit 2). Several images open one after another; without one "
    "the desktop's file dialog asks for it. --desktop: errors and questions in dialogs (the menu entry); "
    "--clipboard: edits the clipboard's image and puts the result back",
    RunEdit,
}};

} // namespace
} // namespace markplate::cli
