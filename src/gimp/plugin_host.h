// The bridge's side of the plug-in protocol: it loads the plug-in library, registers it, and answers its
// callback while one image is being edited. It knows nothing of GIMP, so it can be exercised on its own.
#pragma once

#include "host/host_protocol.h"
#include "platform/errors.h"

#include <cstdint>
#include <optional>
#include <string>

namespace markplate::gimp {

// The plug-in library could not be loaded or does not speak the protocol. The message names the file.
class EPluginLibrary : public Exception {
public:
    using Exception::Exception;
};

// The menu entry the plug-in registered, its texts in UTF-8.
struct PluginMenuEntry {
    std::string Category;
    std::string Caption;
    std::string Description;
    int32_t Action = 0;
};

// Where the plug-in library is: the path written into "markplate-gimp.library" beside the bridge by the
// install script when there is one, else "libMarkplate.so" beside the bridge.
std::string PluginLibraryPath(const std::string& BridgeFolder);
// The editor needs a window system: the reason it cannot have one in this environment, if so (no X or
// Wayland display and no Qt platform chosen).
std::optional<std::string> MissingWindowSystem();

// The folder of the running executable.
std::string ExecutableFolder();

class PluginHost {
public:
    // Loads the library and finds both entry points; EPluginLibrary when either fails.
    explicit PluginHost(std::string LibraryPath);
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost();

    const std::string& LibraryPath() const { return FLibraryPath; }

    // Calls RegisterPlugin with the bridge's callback. EPluginLibrary when the plug-in describes no menu
    // entry or answers with something other than what the callback handed back.
    const PluginMenuEntry& Register();

    // Runs one editing session over Image with the registered action. While it runs, the callback lists
    // Image as the one open image, named Name (UTF-8), and answers OwnerWindow as the main window.
    // True when the plug-in applied its drawing (the pixels may have changed).
    bool Process(TPluginImage& Image, const std::string& Name, uint32_t OwnerWindow);

private:
    static int32_t MARKPLATE_HOST_CALL Callback(int32_t Code, void* Data);
    int32_t Answer(int32_t Code, void* Data);

    std::string FLibraryPath;
    void* FHandle = nullptr;
    TRegisterPluginFunction FRegisterPlugin = nullptr;
    TProcessImageFunction FProcessImage = nullptr;
    PluginMenuEntry FEntry;
    bool FRegistered = false;
    // The open image during Process.
    const TPluginImage* FImage = nullptr;
    std::string FImageName;
    uint32_t FOwnerWindow = 0;
};

} // namespace markplate::gimp
