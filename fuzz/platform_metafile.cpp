// Feeds arbitrary bytes to the SVG picture reader. The copy it draws from must be a fixed point (cleaning
// it again changes nothing, so no reference outside the document is left in it), and reading the picture
// must not crash whatever the bytes hold.
#include "platform/metafile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
