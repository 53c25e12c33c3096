#include "plugin/host_link.h"

#include <atomic>
#include <cstring>

namespace markplate {

namespace {

std::atomic<TPluginCallback>& CallbackCell() {
    static std::atomic<TPluginCallback> cell{nullptr};
    return cell;
}

// A host that keeps answering with images that are never the one asked about would hold the session
// forever; no real host has this many images open.
constexpr int32_t MaxListedImages = 1 << 20;

} // namespace

TPluginCallback HostCallback() {
    return CallbackCell().load();
}

int32_t RegisterWithHost(TPluginCallback Callback) {
    CallbackCell().store(Callback);
    if (Callback == nullptr)
        return 0;
    TPluginInfo info;
    std::memset(&info, 0, sizeof info);
    info.Action = PluginActionProcess;
    info.Category = PluginCategoryText;
    info.Caption = PluginCaptionText;
    info.Description = PluginDescriptionText;
    return Callback(HostRegister, &info);
}

uint32_t AskHostMainWindow(TPluginCallback Callback) {
    // The host fills a 32-bit handle; X11 window ids fit in it.
    uint32_t window = 0;
    Callback(HostMainWindow, &window);
    return window;
}

std::string LookUpImageName(TPluginCallback Callback, const void* Pixels) {
    for (int32_t index = 0; index < MaxListedImages; ++index) {
        TPluginImageEntry entry;
        std::memset(&entry, 0, sizeof entry);
        entry.Index = index;
        if (Callback(HostEnumImages, &entry) == 0)
            return {};
        if (entry.Pixels == Pixels)
            return entry.Name != nullptr ? std::string(entry.Name) : std::string();
    }
    return {};
}

} // namespace markplate
