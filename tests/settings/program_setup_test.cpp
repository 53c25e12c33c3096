/*
 * Checks the settings store from the caller's side, from typed reads and writes to the saving and
 * restoring of a window's placement. The stores opened here work on one file in the fixture's
 * temporary folder, and the key path given to the constructor separates their values, so two
 * stores with the same key see each other's writes. Try and Def reads answer a missing value with
 * false or a default, while the strict reads throw ESettingsError. The placement tests send a fake
 * window through a save and a restore, then look at the numbers it recorded.
 */
#include "settings/program_setup.h"
#include "settings/settings_fixture.h"

#include <map>

namespace markplate::testing {
namespace {

using ProgramSetupTest = SettingsTest;

TEST_F(ProgramSetupTest, WriteFloatStoresLittleEndianIeeeBytes) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    // As a double, 1.5 is 0x3FF8000000000000; with the lowest byte first that gives six zero
    // bytes, then F8 3F. The buffer below holds 16 bytes, so a result of 8 is the stored size and
    // not the size of the buffer.
    store.WriteFloat("PrintScaling", 1.5);
    uint8_t bytes[16] = {};
    ASSERT_EQ(store.ReadBinary("PrintScaling", bytes, sizeof bytes), 8);
    const uint8_t expected[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
    EXPECT_TRUE(std::equal(expected, expected + 8, bytes));
    EXPECT_NE(FileText().find("\"PrintScaling\" = binary 00 00 00 00 00 00 f8 3f"), std::string::npos);
    EXPECT_EQ(store.ReadFloatDef("PrintScaling", 0), 1.5);
}

// Each typed read sees only values stored with its own type; everything else counts as missing.
TEST_F(ProgramSetupTest, AValueOfAnotherTypeCountsAsMissing) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    store.WriteString("Text", "12");
    store.WriteInteger("Number", 0);
    store.WriteBool("Flag", true);
    const uint8_t four[4] = {1, 2, 3, 4};
    // The first eight bytes are those of 1.5, so a float read that looked only at the start would
    // accept this value. The ninth byte must make the read fail, just as Four must fail for being
    // too short.
    const uint8_t nine[9] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0};
    store.WriteBinary("Four", four, 4);
    store.WriteBinary("Nine", nine, 9);
    store.WriteFloat("Float", -2.25);

    // The flags tell which typed reads must find the value. Number and Flag have the same flags
    // because a bool and an integer can each be read as the other: Number holds 0 and reads as
    // false.
    struct Row {
        const char* name;
        bool string, integer, boolean, floating;
    } rows[] = {
        {"Text", true, false, false, false},     {"Number", false, true, true, false},
        {"Flag", false, true, true, false},      {"Four", false, false, false, false},
        {"Nine", false, false, false, false},    {"Float", false, false, false, true},
        {"Missing", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        int32_t number;
        bool flag;
        double value;
        EXPECT_EQ(store.TryReadString(row.name, text), row.string);
        EXPECT_EQ(store.TryReadInteger(row.name, number), row.integer);
        EXPECT_EQ(store.TryReadBool(row.name, flag), row.boolean);
        EXPECT_EQ(store.TryReadFloat(row.name, value), row.floating);
        // Comparing with the default shows whether a value was found. This works only while no row
        // stores "def", -7 or 99.0 itself, so keep those values out of the table.
        EXPECT_EQ(store.ReadStringDef(row.name, "def") == "def", !row.string);
        EXPECT_EQ(store.ReadIntegerDef(row.name, -7) == -7, !row.integer);
        EXPECT_EQ(store.ReadFloatDef(row.name, 99.0) == 99.0, !row.floating);
    }
    EXPECT_EQ(store.ReadIntegerDef("Text", 2520), 2520) << "a number stored as text is not a number";
    EXPECT_TRUE(store.ReadBoolDef("Flag", false));
    EXPECT_FALSE(store.ReadBoolDef("Number", true));
    EXPECT_EQ(store.ReadFloatDef("Float", 0), -2.25);
    uint8_t small[8];
    // Nine bytes do not fit into eight, and the result is 0 rather than the size of a cut-off
    // copy. A value of another type, such as Text, also gives 0, so the result does not tell the
    // two cases apart.
    EXPECT_EQ(store.ReadBinary("Nine", small, 8), 0) << "too small a buffer reads nothing";
    EXPECT_EQ(store.ReadBinary("Four", small, 8), 4);
    EXPECT_EQ(store.ReadBinary("Text", small, 8), 0);
}

TEST_F(ProgramSetupTest, StrictReadsRaiseTheStoresErrors) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    store.WriteString("Text", "x");
    store.WriteInteger("Number", 1);
    // Runs the read and turns its ESettingsError into text, so that each check can compare the
    // exact message. An exception of another type is not caught here and fails the test.
    auto message = [](auto&& read) {
        try {
            read();
        } catch (const ESettingsError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { store.ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(message([&] { store.ReadString("Number"); }), "Invalid data type for 'Number'");
    // A name that is not stored has its own message, different from the one for a value of the
    // wrong type.
    EXPECT_EQ(message([&] { store.ReadBool("Gone"); }), "Failed to get data for 'Gone'");
    EXPECT_EQ(store.ReadString("Text"), "x");
    EXPECT_TRUE(store.ReadBool("Number"));

    // The abstract store's own strict reads, over a store that knows nothing.
    struct EmptyStore : TProgramSetup {
        // Each TryRead returns false, so the strict reads inherited from TProgramSetup have no
        // value to return and must throw. Their message differs from the one the registry store
        // gives for a missing name.
        bool ValueExists(const std::string&) override { return false; }
        bool DeleteValue(const std::string&) override { return false; }
        void WriteString(const std::string&, const std::string&) override {}
        void WriteInteger(const std::string&, int32_t) override {}
        void WriteFloat(const std::string&, double) override {}
        void WriteBool(const std::string&, bool) override {}
        void WriteBinary(const std::string&, const void*, int32_t) override {}
        bool TryReadString(const std::string&, std::string&) override { return false; }
        bool TryReadInteger(const std::string&, int32_t&) override { return false; }
        bool TryReadFloat(const std::string&, double&) override { return false; }
        bool TryReadBool(const std::string&, bool&) override { return false; }
        int32_t ReadBinary(const std::string&, void*, int32_t) override { return 0; }
    } empty;
    EXPECT_EQ(message([&] { empty.ReadString("GridX"); }), "TProgramSetup: Value not found: GridX");
    EXPECT_EQ(message([&] { empty.ReadInteger("GridY"); }), "TProgramSetup: Value not found: GridY");
    EXPECT_EQ(message([&] { empty.ReadBool("Flag"); }), "TProgramSetup: Value not found: Flag");
}

TEST_F(ProgramSetupTest, KeysSeparateValuesAndNamesIgnoreCase) {
    TProgramSetupRegistry plugin(kMarkplateSettingsKey, false);
    TProgramSetupRegistry host(kHostSettingsKey, false);
    plugin.WriteString("Path", "plugin");
    host.WriteString("Path", "host");
    EXPECT_EQ(plugin.ReadString("path"), "plugin");
    EXPECT_EQ(host.ReadString("PATH"), "host");
    plugin.WriteString("PATH", "again"); // replaces, keeps the first spelling
    EXPECT_NE(FileText().find("\"Path\" = string \"again\""), std::string::npos);
    EXPECT_TRUE(plugin.ValueExists("path"));
    // Deleting ignores case as well. The second call finds nothing and returns false, and the
    // host's value of the same name lies under another key, so it must survive.
    EXPECT_TRUE(plugin.DeleteValue("pAth"));
    EXPECT_FALSE(plugin.DeleteValue("Path"));
    EXPECT_FALSE(plugin.ValueExists("Path"));
    EXPECT_EQ(host.ReadString("Path"), "host");
}

TEST_F(ProgramSetupTest, AStoreWithoutKeyReadsDefaultsAndRefusesWrites) {
    // The folder is still empty, and opening a store read-only does not create the key, so this
    // store has none.
    TProgramSetupRegistry readOnlyMissing(kMarkplateSettingsKey, true);
    // The path contains two backslashes in a row, which leaves an empty part between them. Such a
    // path is refused, so the store has no key although it was opened for writing.
    TProgramSetupRegistry badPath("Software\\\\Broken", false);
    for (TProgramSetupRegistry* store : {&readOnlyMissing, &badPath}) {
        EXPECT_FALSE(store->HasKey());
        EXPECT_EQ(store->ReadIntegerDef("GridX", 3), 3);
        EXPECT_FALSE(store->ValueExists("GridX"));
        EXPECT_FALSE(store->DeleteValue("GridX"));
        EXPECT_THROW(store->WriteInteger("GridX", 1), ESettingsError);
    }
    // Neither opening the two stores nor their refused writes may create the file.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));

    TProgramSetupRegistry writable(kMarkplateSettingsKey, false); // creates the key
    EXPECT_TRUE(writable.HasKey());
    TProgramSetupRegistry readOnly(kMarkplateSettingsKey, true);
    EXPECT_TRUE(readOnly.HasKey());
    // Having a key is not enough for writing: the store was opened read-only and must refuse
    // although HasKey is true.
    EXPECT_THROW(readOnly.WriteInteger("GridX", 1), ESettingsError);
}

TEST_F(ProgramSetupTest, SetSettingsKeyReplacesTheProcessWideStore) {
    SetSettingsKey(kHostSettingsKey);
    ASSERT_NE(ProgramSetup(), nullptr);
    ProgramSetup()->WriteString("PixelyardPath", "/opt/");
    SetSettingsKey(kMarkplateSettingsKey);
    // ProgramSetup() is called again after each change of key, because the store behind an earlier
    // pointer has been replaced. The new store looks under the other key and so does not find the
    // path written before.
    EXPECT_FALSE(ProgramSetup()->ValueExists("PixelyardPath"));
    ProgramSetup()->WriteInteger("GridX", 9);
    // A separate store opened on the same key finds the 9, which shows that the value reached the
    // file and not just the process-wide object.
    EXPECT_EQ(TProgramSetupRegistry(kMarkplateSettingsKey, true).ReadInteger("GridX"), 9);
    FreeProgramSetup();
    EXPECT_EQ(ProgramSetup(), nullptr);
}

// A window as the placement sees it, on a desktop of 0,0 - 1920,1080.
struct FakeWindow : PlacementWindow {
    // The setters only record what they are given, and Maximize changes nothing but the flag. The
    // tests can therefore read straight from the fields what a restore did.
    bool maximized = false;
    int left = 100, top = 50, width = 640, height = 480;
    Rect desktop{0, 0, 1920, 1080};
    bool IsMaximized() const override { return maximized; }
    void Maximize() override { maximized = true; }
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetLeft(int v) override { left = v; }
    void SetTop(int v) override { top = v; }
    void SetWidth(int v) override { width = v; }
    void SetHeight(int v) override { height = v; }
    Rect Desktop() const override { return desktop; }
};

TEST_F(ProgramSetupTest, AMaximisedWindowWritesOnlyIsMaximized) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    FakeWindow window;
    window.maximized = true;
    SaveWindowPlacement(store, window);
    EXPECT_TRUE(store.ReadBool("IsMaximized"));
    EXPECT_FALSE(store.ValueExists("TopLeft"));
    EXPECT_FALSE(store.ValueExists("WidthHeight"));

    FakeWindow restored;
    // IsMaximized alone is enough for a successful restore; the missing position and size do not
    // turn the result into false.
    EXPECT_TRUE(RestoreWindowPlacement(store, restored));
    EXPECT_TRUE(restored.maximized);
}

TEST_F(ProgramSetupTest, SavedPlacementPacksSigned16BitHalves) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    FakeWindow window;
    window.left = -3;
    window.top = 20;
    window.width = 800;
    window.height = 600;
    SaveWindowPlacement(store, window);
    EXPECT_FALSE(store.ReadBool("IsMaximized"));
    // The top goes into the high 16 bits and the left into the low 16 bits. A left of -3 becomes
    // 65536 - 3 = 65533, so it does not disturb the top in the upper half; reading it back must
    // restore the sign.
    EXPECT_EQ(store.ReadInteger("TopLeft"), 20 * 65536 + 65533);
    // The height is in the high half and the width in the low half: 600 * 65536 + 800 = 39322400.
    EXPECT_EQ(store.ReadInteger("WidthHeight"), 600 * 65536 + 800);
}

TEST_F(ProgramSetupTest, PlacementIsRestoredOnlyOnTheDesktop) {
    // The edges of the desktop count as inside: 1920, 1080 is restored and 1921 or 1081 is not. A
    // little beyond the left and top is allowed as well: -4 passes on both sides, while a top of
    // -5 and a left of -20 are refused.
    struct Row {
        int savedLeft, savedTop;
        bool restored;
        int left, top; // where the window ends up (it starts at 100, 50)
    } rows[] = {
        {200, 300, true, 200, 300}, {-3, 10, true, -3, 10},     {-4, -4, true, -4, -4},
        {-20, 10, false, 100, 50},  {10, -5, false, 100, 50},   {1920, 1080, true, 1920, 1080},
        {1921, 10, false, 100, 50}, {10, 1081, false, 100, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.savedLeft) + "," + std::to_string(row.savedTop));
        // The rows share one file, so each save must overwrite both packed values of the row
        // before it.
        TProgramSetupRegistry store(kMarkplateSettingsKey, false);
        FakeWindow saved;
        saved.left = row.savedLeft;
        saved.top = row.savedTop;
        saved.width = 300;
        saved.height = 200;
        SaveWindowPlacement(store, saved);
        // Starts at 100, 50 with 640 by 480, so a refused position shows as 100, 50 while the size
        // still changes to 300 by 200.
        FakeWindow window;
        EXPECT_EQ(RestoreWindowPlacement(store, window), row.restored);
        EXPECT_FALSE(window.maximized);
        EXPECT_EQ(window.left, row.left);
        EXPECT_EQ(window.top, row.top);
        EXPECT_EQ(window.width, 300) << "the size is applied either way";
        EXPECT_EQ(window.height, 200);
    }
}

TEST_F(ProgramSetupTest, AWindowLeftOfOrAboveTheDesktopIsPulledBack) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    FakeWindow window;
    window.desktop = {100, 100, 2000, 1200};
    window.left = -500;
    window.top = -500;
    window.width = 300;
    window.height = 300;
    // False means that no saved position was applied, not that the window was left alone: the
    // correction of its position runs even with an empty store.
    EXPECT_FALSE(RestoreWindowPlacement(store, window)) << "nothing saved yet";
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);

    // Wrong types and nothing stored leave the window as it is.
    store.WriteString("TopLeft", "10");
    store.WriteBinary("WidthHeight", "ab", 2);
    store.WriteString("IsMaximized", "1");
    // This window starts at 100, 50, inside its desktop, so the correction has nothing to move,
    // and a change could only come from the badly typed values.
    FakeWindow untouched;
    EXPECT_FALSE(RestoreWindowPlacement(store, untouched));
    EXPECT_EQ(untouched.left, 100);
    EXPECT_EQ(untouched.width, 640);
    EXPECT_FALSE(untouched.maximized);
}

} // namespace
} // namespace markplate::testing
