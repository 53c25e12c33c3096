/*
 * Finds and loads the plug-in library and plays the host's part towards it. Register makes the
 * library call back with its menu entry, and Process then runs one session with the action number
 * from that entry. The library's callback carries no context pointer, so gRegisteringHost leads
 * each call to the current host's Answer, which reads the state Process has set. Calls into the
 * library therefore have to run one at a time.
 */
#include "gimp/plugin_host.h"

#include "platform/codepage.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace markplate::gimp {
namespace {

// The plug-in keeps one callback for the life of the process; it reaches the host that registered it.
PluginHost* gRegisteringHost = nullptr;

constexpr const char* kLibraryFileName = "libMarkplate.so";
constexpr const char* kConfiguredPathFileName = "markplate-gimp.library";

// Brings the library's code page 1252 text to UTF-8 and lets a missing text count as empty, so
// that callers test for one case.
std::string TextOrEmpty(const char* text) {
    return text ? Cp1252ToUtf8(text) : std::string();
}

// The value the callback hands back for code 1, which RegisterPlugin must pass on unchanged.
constexpr int32_t kRegisterAnswer = 1;

} // namespace

// One variable with a value is enough; a variable that is set but empty counts as unset.
std::optional<std::string> MissingWindowSystem() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return std::nullopt;
    }
    return "The Markplate editor needs a display, and GIMP runs without one; scripts call plug-in-markplate "
           "non-interactively with a diagram file";
}

// On Linux /proc/self/exe links to the running binary, which gives the folder whatever the working
// directory is. If the link cannot be read, the current directory stands in.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

// Just the first line of the file counts. Trailing blanks and a carriage return are cut, so a file
// with Windows line ends works; a line left empty falls back to the library beside the bridge.
std::string PluginLibraryPath(const std::string& BridgeFolder) {
    const std::filesystem::path folder(BridgeFolder);
    std::ifstream configured(folder / kConfiguredPathFileName);
    std::string line;
    if (configured && std::getline(configured, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            return line;
    }
    return (folder / kLibraryFileName).string();
}

PluginHost::PluginHost(std::string LibraryPath) : FLibraryPath(std::move(LibraryPath)) {
    // RTLD_LOCAL keeps the library's own copy of everything it links to itself.
    FHandle = dlopen(FLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle == nullptr) {
        // dlerror clears the error it returns, so it is called once and its result kept.
        const char* reason = dlerror();
        throw EPluginLibrary("Cannot load the Markplate plug-in library " + FLibraryPath + ": " +
                             (reason ? reason : "unknown reason"));
    }
    FRegisterPlugin = reinterpret_cast<TRegisterPluginFunction>(dlsym(FHandle, "RegisterPlugin"));
    FProcessImage = reinterpret_cast<TProcessImageFunction>(dlsym(FHandle, "ProcessImage"));
    if (FRegisterPlugin == nullptr || FProcessImage == nullptr)
        throw EPluginLibrary(
            "The library " + FLibraryPath +
            " is not a Markplate plug-in: it does not export RegisterPlugin and ProcessImage");
}

// The library stays loaded: once its editor ran, its toolkit keeps threads and exit handlers that point
// into it, and the bridge process ends after one call anyway.
PluginHost::~PluginHost() {
    // A host created later may have taken the pointer over, and its registration must survive this
    // one's end.
    if (gRegisteringHost == this)
        gRegisteringHost = nullptr;
}

const PluginMenuEntry& PluginHost::Register() {
    gRegisteringHost = this;
    // Cleared first so that a registration from an earlier call cannot pass for this one. The
    // library has to call back before FRegisterPlugin returns.
    FRegistered = false;
    const int32_t result = FRegisterPlugin(&PluginHost::Callback);
    if (!FRegistered || result != kRegisterAnswer)
        throw EPluginLibrary("The plug-in library " + FLibraryPath + " did not register a menu entry");
    if (FEntry.Caption.empty())
        throw EPluginLibrary("The plug-in library " + FLibraryPath +
                             " registered a menu entry without a caption");
    return FEntry;
}

bool PluginHost::Process(TPluginImage& Image, const std::string& Name, uint32_t OwnerWindow) {
    if (!FRegistered)
        Register();
    gRegisteringHost = this;
    // FImage is set just for the length of the session and cleared on both ways out, so a later
    // callback cannot reach an image that may be gone.
    FImage = &Image;
    FImageName = Name;
    FOwnerWindow = OwnerWindow;
    int32_t result = 1;
    try {
        result = FProcessImage(FEntry.Action, &Image);
    } catch (...) {
        FImage = nullptr;
        throw EPluginLibrary("The plug-in library " + FLibraryPath +
                             " failed with an error it did not report");
    }
    FImage = nullptr;
    return result == 0;
}

int32_t MARKPLATE_HOST_CALL PluginHost::Callback(int32_t Code, void* Data) {
    return gRegisteringHost ? gRegisteringHost->Answer(Code, Data) : 0;
}

int32_t PluginHost::Answer(int32_t Code, void* Data) {
    if (Data == nullptr)
        return 0;
    switch (Code) {
    case HostRegister: {
        const auto* info = static_cast<const TPluginInfo*>(Data);
        // The texts are copied, so the entry does not depend on how long the library keeps its
        // strings.
        FEntry.Category = TextOrEmpty(info->Category);
        FEntry.Caption = TextOrEmpty(info->Caption);
        FEntry.Description = TextOrEmpty(info->Description);
        FEntry.Action = info->Action;
        FRegistered = true;
        return kRegisterAnswer;
    }
    case HostEnumImages: {
        auto* entry = static_cast<TPluginImageEntry*>(Data);
        // There is one image, at index 0. A library counting upwards gets 0 for index 1 and stops
        // there.
        if (FImage == nullptr || entry->Index != 0)
            return 0;
        // Points into FImageName, so it is good until the next Process call or the end of this
        // host.
        entry->Name = FImageName.c_str();
        entry->Pixels = FImage->Pixels;
        return 1;
    }
    case HostMainWindow:
        *static_cast<int32_t*>(Data) = static_cast<int32_t>(FOwnerWindow);
        return 1;
    default:
        return 0;
    }
}

} // namespace markplate::gimp
