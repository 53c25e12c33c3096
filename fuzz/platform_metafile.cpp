// Feeds arbitrary bytes to the SVG picture reader. The copy it draws from must be a fixed point (cleaning
// it again changes nothing, so no reference outside the document is left in it), and reading the picture
// must not crash whatever the bytes hold.
#include "offscreen_application.h"
#include "platform/metafile.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The SVG reader measures text, and fonts need an application object.
void EnsureApplication() {
    markplate::EnsureOffscreenApplication("fuzz_platform_metafile");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> drawable = markplate::SelfContainedSvg(bytes);
    if (drawable) {
        std::optional<std::string> again = markplate::SelfContainedSvg(*drawable);
        if (!again || *again != *drawable)
            std::abort();
    }
    markplate::Metafile metafile = markplate::Metafile::FromBytes(bytes);
    if (metafile.Bytes() != bytes || (metafile.IsValid() && !drawable))
        std::abort();
    return 0;
}
