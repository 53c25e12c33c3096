// Feeds arbitrary text to the settings file reader and the link point text reader. Neither may crash; a
// file that reads must write back to text that reads as the same settings, and read points are distinct.
#include "settings/designer_setup.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        markplate::SettingsContent content = markplate::ParseSettings(text);
        if (markplate::ParseSettings(markplate::FormatSettings(content)) != content)
            std::abort();
    } catch (const markplate::ESettingsFormat&) {
    }
    markplate::SetupPointArray points;
    try {
        markplate::ParseLinkPoints(text, points);
        for (size_t i = 0; i < points.size(); ++i)
            if (std::count(points.begin(), points.end(), points[i]) != 1)
                std::abort();
    } catch (const markplate::ELinkPointsFormat&) {
    }
    return 0;
}
