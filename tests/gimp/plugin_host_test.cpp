// The bridge as a host of the plug-in protocol, against stand-in plug-in libraries built from
// tests/gimp/fake_plugin.c.
#include "gimp/plugin_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <vector>

namespace markplate::gimp {
namespace {

namespace fs = std::filesystem;

struct FakeNotes {
    int32_t Calls;
    int32_t Action;
    int32_t OwnerWindow;
    int32_t Format;
    int32_t Width;
    int32_t Height;
    int32_t PaletteGiven;
    char Name[1024];
};

const FakeNotes& NotesOf(const std::string& library) {
    // RTLD_NOLOAD finds the library only if it is already in the process. The notes therefore come
    // from the very copy the test's PluginHost loaded, and the host has to exist before this is
    // called.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    using NotesFunction = const FakeNotes* (*)();
    auto notes = reinterpret_cast<NotesFunction>(dlsym(handle, "FakeLastNotes"));
    EXPECT_NE(notes, nullptr);
    return *notes();
}

class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique characters over the X's, so it needs a writable string; the
        // finished path is then copied into FPath.
        std::string pattern = (fs::temp_directory_path() / "markplate-gimp-XXXXXX").string();
        FPath = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(FPath); }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// The file markplate-gimp.library in the bridge's folder names the library. Blanks and line ends
// after the path are cut off while blanks inside it stay, and a file with nothing left counts like
// no file.
TEST(PluginLibraryPath, ConfiguredPathWinsOverTheLibraryBesideTheBridge) {
    struct Case {
        const char* Configured; // nullptr: no configuration file
        std::string Expected;   // relative to the folder when it starts without "/"
    };
    const Case cases[] = {
        {nullptr, "libMarkplate.so"},
        {"/opt/markplate/lib/libMarkplate.so\n", "/opt/markplate/lib/libMarkplate.so"},
        {"/with trailing blanks/libMarkplate.so  \r\n", "/with trailing blanks/libMarkplate.so"},
        {"\n", "libMarkplate.so"},
        {"", "libMarkplate.so"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // An empty Configured still writes a file, unlike nullptr. The temporary stream closes at
        // the end of the statement, so the text is in the file before PluginLibraryPath looks for
        // it.
        if (c.Configured)
            std::ofstream(folder.Path() / "markplate-gimp.library") << c.Configured;
        const std::string expected =
            c.Expected.front() == '/' ? c.Expected : (folder.Path() / c.Expected).string();
        EXPECT_EQ(PluginLibraryPath(folder.Path().string()), expected)
            << (c.Configured ? c.Configured : "none");
    }
}

// One non-empty variable of the three is enough for a window system; an empty value counts as
// unset.
TEST(MissingWindowSystem, OnlyWhenNoDisplayAndNoQtPlatformIsNamed) {
    struct Case {
        const char* Display;
        const char* Wayland;
        const char* Platform;
        bool Missing;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},      {"", "", "", true},
        {":0", nullptr, nullptr, false},        {nullptr, "wayland-0", nullptr, false},
        {nullptr, nullptr, "offscreen", false},
    };
    const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // Copies, because setenv and unsetenv may invalidate what getenv returned.
    std::string saved[3];
    // Tells a variable that was unset from one that was empty, which the saved text alone cannot.
    bool had[3];
    for (int i = 0; i < 3; ++i)
        if ((had[i] = std::getenv(names[i]) != nullptr))
            saved[i] = std::getenv(names[i]);
    for (const Case& c : cases) {
        const char* const values[] = {c.Display, c.Wayland, c.Platform};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        const auto reason = MissingWindowSystem();
        EXPECT_EQ(reason.has_value(), c.Missing);
        if (reason) {
            EXPECT_NE(reason->find("non-interactively"), std::string::npos) << *reason;
        }
    }
    // Puts the environment back for the tests that follow in this process. The loop above uses
    // EXPECT, not ASSERT; a fatal check would return before this point.
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(PluginHost, LibrariesThatCannotServeAreRefusedNamingTheirPath) {
    TempFolder folder;
    const std::string missing = (folder.Path() / "libMarkplate.so").string();
    const std::string notAPlugin = (folder.Path() / "not-a-library.so").string();
    std::ofstream(notAPlugin) << "plain text, not a shared object";
    struct Case {
        std::string Library;
        // True when the constructor has to throw; false when loading works and Register is the
        // call that throws.
        bool FailsOnLoad;
        const char* Reason;
    };
    const Case cases[] = {
        {missing, true, "Cannot load"},
        {notAPlugin, true, "Cannot load"},
        {MARKPLATE_FAKE_NO_ENTRY_POINTS, true, "does not export RegisterPlugin and ProcessImage"},
        {MARKPLATE_FAKE_SILENT, false, "did not register a menu entry"},
    };
    for (const Case& c : cases) {
        try {
            PluginHost host(c.Library);
            // Reached only when the constructor did not throw, so it fails for a library that
            // should have been refused on load.
            EXPECT_FALSE(c.FailsOnLoad) << c.Library;
            host.Register();
            ADD_FAILURE() << c.Library << " was accepted";
        } catch (const EPluginLibrary& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.Library), std::string::npos) << message;
            EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        }
    }
}

TEST(PluginHost, RegistersTheMenuEntryWithItsTextsInUtf8) {
    PluginHost host(MARKPLATE_FAKE_PLUGIN);
    const PluginMenuEntry& entry = host.Register();
    EXPECT_EQ(entry.Category, "Plugins");
    EXPECT_EQ(entry.Caption, "Text and vector graphics \xC3\xA9");
    EXPECT_EQ(entry.Description, "Add text and vector grahics to the bitmap");
    EXPECT_EQ(entry.Action, 1);
}

TEST(PluginHost, ProcessListsTheImageByItsPixelsAndAnswersTheOwnerWindow) {
    PluginHost host(MARKPLATE_FAKE_PLUGIN);
    host.Register();
    std::vector<uint8_t> pixels(12 * 8 * 3, 7);
    TPluginImage image{};
    image.Width = 12;
    image.Height = 8;
    // 12 pixels of 3 bytes, with no padding between rows.
    image.BytesPerLine = 36;
    image.PixelFormat = HostFormatBgr24;
    image.Pixels = pixels.data();

    ASSERT_TRUE(host.Process(image, "/photos/harbour \xC3\xA9t\xC3\xA9.png", 0x3a00007));
    const FakeNotes& notes = NotesOf(MARKPLATE_FAKE_PLUGIN);
    EXPECT_EQ(notes.Action, 1);
    EXPECT_EQ(notes.OwnerWindow, 0x3a00007);
    EXPECT_STREQ(notes.Name, "/photos/harbour \xC3\xA9t\xC3\xA9.png");
    // The block the stand-in paints arrived in the bridge's memory.
    EXPECT_EQ(pixels[(2 * 12 + 3) * 3], 255);
    // Pixel (3, 2) starts at (2 * 12 + 3) * 3 = 81, so blue is byte 81 and red byte 83.
    EXPECT_EQ(pixels[(2 * 12 + 3) * 3 + 2], 0);
    EXPECT_EQ(pixels[0], 7);
}

TEST(PluginHost, ProcessReportsWhetherTheDrawingWasApplied) {
    PluginHost host(MARKPLATE_FAKE_PLUGIN);
    host.Register();
    // 256 entries of 3 bytes.
    std::vector<uint8_t> palette(768, 0);
    struct Case {
        const char* Name;
        uint8_t* Palette;
        bool Applied;
        uint8_t Painted; // the byte at (3, 2) afterwards
    };
    const Case cases[] = {
        {"grey.png", nullptr, true, 200},
        {"palette.png", palette.data(), true, 1},
        {"decline-grey.png", nullptr, false, 9},
        {"decline-palette.png", palette.data(), false, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(16 * 6, 9);
        TPluginImage image{16, 6, 16, HostFormatIndexed8, pixels.data(), c.Palette, nullptr};
        EXPECT_EQ(host.Process(image, c.Name, 0), c.Applied);
        EXPECT_EQ(pixels[2 * 16 + 3], c.Painted);
        EXPECT_EQ(NotesOf(MARKPLATE_FAKE_PLUGIN).PaletteGiven, c.Palette != nullptr);
    }
}

} // namespace
} // namespace markplate::gimp
