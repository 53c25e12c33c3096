/*
 * Checks how a caption is built from an image name and a base text, over names with slashes,
 * backslashes or a bare drive prefix.
 */
#include "plugin/image_caption.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

TEST(ImageCaption, LastPathComponentWithoutExtensionBeforeTheBaseCaption) {
    const QString base = QStringLiteral("Vector graphics editor");
    struct Case {
        const char* Name;
        // The extension starts at the last dot of the last component: "/data/v1.2/chart" keeps
        // "chart". An empty name gives the base alone, without the " - ".
        const char* Caption;
    } cases[] = {
        {"", "Vector graphics editor"},
        {"/home/anna/holiday.png", "holiday - Vector graphics editor"},
        {"C:\\Pictures\\Scan 01.bmp", "Scan 01 - Vector graphics editor"},
        {"D:photo.jpg", "photo - Vector graphics editor"},
        {"/data/v1.2/chart", "chart - Vector graphics editor"},
        {"archive.tar.gz", "archive.tar - Vector graphics editor"},
        {"/x/.hidden", " - Vector graphics editor"},
        // Host texts are UTF-8 and shown as they are.
        {"/tmp/Z\xC3\xBCrich \xE2\x82\xAC.png", "Z\xC3\xBCrich \xE2\x82\xAC - Vector graphics editor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageCaption(c.Name, base).toStdString(), c.Caption) << c.Name;
}

} // namespace
} // namespace markplate
