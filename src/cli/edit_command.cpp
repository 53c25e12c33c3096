// markplate edit: a small real host for the plug-in library. It reads an image file into the host's image
// record, loads libMarkplate.so with dlopen, registers it and hands it the image; when the user applied
// the drawing, the image is written back in its own format. A file loses no colour to its kind of pixels:
// the plug-in edits palette and grey images in true colour too, and the file keeps its kind where the
// drawing's colours fit it, else it becomes true colour (one line on stderr says so).
#include "cli/command.h"

#include "host/host_protocol.h"
#include "platform/errors.h"
#include "plugin/host_application.h"
#include "raster/image_file.h"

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

// The plug-in library, unloaded on every path out.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& Path) : FHandle(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (FHandle == nullptr)
            throw Exception("cannot load the plug-in library: " + std::string(dlerror()));
    }
    ~PluginLibrary() { dlclose(FHandle); }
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
};

std::string DefaultPluginPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw Exception("cannot find the program's folder to load " + std::string(PluginFileName) +
                        " from; name the library with --plugin");
    return (program.parent_path() / PluginFileName).string();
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

std::optional<EditOptions> ParseOptions(const std::vector<std::string>& Arguments, int& Status) {
    EditOptions options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& argument = Arguments[i];
        const bool hasValue = i + 1 < Arguments.size();
        if (argument == "-o" || argument == "--output") {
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
    if (positional.size() != 1) {
        Status = Fail("edit needs exactly one image file; see 'markplate --help'");
        return std::nullopt;
    }
    options.Image = positional[0];
    if (options.Output.empty())
        options.Output = options.Image;
    return options;
}

int Edit(const EditOptions& Options) {
    TImageFile image = TImageFile::Read(Options.Image);
    image.UseTrueColourRecord();
    CheckOutput(image, Options.Output);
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
    if (result != 0)
        return EditNotApplied;

    const std::string note = image.Write(Options.Output);
    if (!note.empty())
        std::cerr << "markplate: edit: " << note << std::endl;
    return EditApplied;
}

int RunEdit(const std::vector<std::string>& Arguments) {
    int status = 1;
    const std::optional<EditOptions> options = ParseOptions(Arguments, status);
    if (!options)
        return status;
    try {
        return Edit(*options);
    } catch (const std::exception& error) {
        return Fail(std::string("edit: ") + error.what());
    }
}

const CommandRegistration registration{{
    "edit",
    "edit IMAGE [-o OUTPUT] [--plugin LIBRARY]",
    "opens the plug-in's editor over an image as a host does; writes the image (or OUTPUT) when the drawing "
    "is applied (exit 0), leaves it when not (exit 2)",
    RunEdit,
}};

} // namespace
} // namespace markplate::cli
