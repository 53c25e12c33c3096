// Feeds arbitrary text to the settings file reader and the link point text reader. Neither may crash. The
// reader keeps what parses and lists each other line once, in order; what it kept writes back to text that
// reads as the same settings with nothing skipped. Read link points are distinct.
#include "settings/settings_file.h"
#include "settings/designer_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    markplate::SettingsText read = markplate::ReadSettingsText(text);
    for (size_t i = 0; i < read.Skipped.size(); ++i)
        if (read.Skipped[i].Line == 0 || (i > 0 && read.Skipped[i].Line <= read.Skipped[i - 1].Line) ||
            read.Skipped[i].Reason.empty())
            std::abort();
    markplate::SettingsText again = markplate::ReadSettingsText(markplate::FormatSettings(read.Content));
    if (!again.Skipped.empty() || again.Content != read.Content)
        std::abort();
    bool strictFailed = false;
    try {
        if (markplate::ParseSettings(text) != read.Content)
            std::abort();
    } catch (const markplate::ESettingsFormat&) {
        strictFailed = true;
    }
    if (strictFailed != !read.Skipped.empty())
        std::abort();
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
