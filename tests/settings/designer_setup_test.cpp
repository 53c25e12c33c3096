/*
 * Checks how designer settings travel between TDesignerSetup and the settings store, and how link
 * points are turned into text and back. Loading replaces missing or mistyped values with defaults
 * and raises numbers that are too small to a minimum. The link points stay text inside the setup;
 * GetDefaultLinkPoints parses them when they are needed and falls back to the four edge midpoints
 * if the text cannot be read.
 */
#include "settings/designer_setup.h"
#include "settings/settings_fixture.h"

#include <clocale>
#include <cmath>
#include <limits>

namespace markplate::testing {
namespace {

using DesignerSetupTest = SettingsTest;

// The fallback points, x before y, as fractions from 0 to 1 across the shape.
const SetupPointArray kEdgeMidpoints = {{0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}};

TEST_F(DesignerSetupTest, AnEmptyStoreGivesExactlyTheDefaults) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    TDesignerSetup setup;
    // Values set beforehand show that loading overwrites fields the store does not hold instead of
    // leaving them alone.
    setup.GridX = 1;
    setup.ShowGrid = true;
    setup.DefaultLinks = "garbage";
    LoadDesignerSetup(setup, store);
    EXPECT_EQ(setup, TDesignerSetup{});
    EXPECT_EQ(setup.DisplayUnits, 0);
    EXPECT_EQ(setup.GridX, 2520);
    EXPECT_EQ(setup.GridY, 2520);
    EXPECT_FALSE(setup.ShowGrid);
    EXPECT_FALSE(setup.ShowMargins);
    EXPECT_FALSE(setup.ReversePrint);
    EXPECT_TRUE(setup.PrintAsBitmap);
    EXPECT_EQ(setup.UndoHistory, 5);
    EXPECT_EQ(setup.ClipboardScale, 1);
    EXPECT_TRUE(setup.Antialiasing);
    EXPECT_TRUE(setup.AutoConnectToLinks);
    EXPECT_TRUE(setup.DefaultGroupLinks);
    EXPECT_EQ(setup.DefaultLinks, "");
    EXPECT_TRUE(setup.DefaultGroupAnchors);
    EXPECT_EQ(setup.PrintScaling, 1.0);
    ASSERT_FALSE(setup.DictionaryPath.empty());
    EXPECT_EQ(setup.DictionaryPath.back(), '/');
    // The default dictionary directory must exist on the machine that runs this test.
    EXPECT_TRUE(std::filesystem::is_directory(setup.DictionaryPath));
    SetupPointArray points;
    GetDefaultLinkPoints(setup, points);
    EXPECT_EQ(points, kEdgeMidpoints);
}

TEST_F(DesignerSetupTest, LimitsAndTypesApplyWhenLoading) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    // Numbers below a limit are raised to it: 0 and INT32_MIN become 1, and a print scaling of -2
    // becomes 0.000001. A unit number that is too large goes back to the default 0 instead of the
    // nearest valid one.
    store.WriteInteger("GridX", 0);
    store.WriteInteger("GridY", INT32_MIN);
    store.WriteInteger("ClipboardScale", -4);
    store.WriteFloat("PrintScaling", -2);
    store.WriteString("UndoHistory", "9");   // wrong type: default
    store.WriteInteger("DisplayUnits", 300); // past the unit table: default
    store.WriteInteger("ShowGrid", 42);      // non-zero is true
    // A string is the wrong type for this flag, so its text is not read as zero and the default,
    // true, stays.
    store.WriteString("Antialiasing", "0");
    TDesignerSetup setup;
    LoadDesignerSetup(setup, store);
    EXPECT_EQ(setup.GridX, 1);
    EXPECT_EQ(setup.GridY, 1);
    EXPECT_EQ(setup.ClipboardScale, 1);
    EXPECT_EQ(setup.PrintScaling, 0.000001);
    EXPECT_EQ(setup.UndoHistory, 5);
    EXPECT_EQ(setup.DisplayUnits, 0);
    EXPECT_TRUE(setup.ShowGrid);
    EXPECT_TRUE(setup.Antialiasing);

    // Infinity and NaN give the default scaling, not the lower limit that a negative number gets.
    for (double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        store.WriteFloat("PrintScaling", odd);
        LoadDesignerSetup(setup, store);
        EXPECT_EQ(setup.PrintScaling, 1.0);
    }
    store.WriteInteger("DisplayUnits", 5);
    store.WriteInteger("UndoHistory", -3); // the undo list treats this as "no history"
    LoadDesignerSetup(setup, store);
    EXPECT_EQ(setup.DisplayUnits, 5);
    EXPECT_EQ(setup.UndoHistory, -3);
}

TEST_F(DesignerSetupTest, SavingAndLoadingKeepsEveryField) {
    TDesignerSetup setup;
    // The flags and numbers here all differ from the defaults, so a field dropped while saving or
    // loading would show in the final comparison.
    setup.DisplayUnits = 4;
    setup.GridX = 1260;
    setup.GridY = 5040;
    setup.ShowGrid = true;
    setup.ShowMargins = true;
    setup.ReversePrint = true;
    setup.PrintAsBitmap = false;
    setup.UndoHistory = 12;
    setup.ClipboardScale = 3;
    setup.Antialiasing = false;
    setup.AutoConnectToLinks = false;
    setup.DefaultGroupLinks = false;
    setup.DefaultLinks = FormatLinkPoints({{0.25, 0.25}, {1, 0}});
    setup.DefaultGroupAnchors = false;
    setup.DictionaryPath = "/usr/share/hunspell/";
    setup.PrintScaling = 0.75;
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    SaveDesignerSetup(setup, store);
    // In the store each point ends with a semicolon, where FormatLinkPoints writes a carriage
    // return. Loading has to turn it back, or the comparison below would fail.
    EXPECT_EQ(store.ReadString("DefaultLinks"), "0.2500  0.2500;1.0000  0.0000;");
    EXPECT_EQ(store.ReadInteger("ShowGrid"), 1);

    TDesignerSetup loaded;
    LoadDesignerSetup(loaded, store);
    EXPECT_EQ(loaded, setup);
}

TEST_F(DesignerSetupTest, StoredDefaultLinksSkipRepeatedPoints) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    // The third point repeats the first and is dropped; the remaining points keep their order.
    store.WriteString("DefaultLinks", "0.2500  0.2500;1.0000  1.0000;0.2500  0.2500;");
    TDesignerSetup setup;
    LoadDesignerSetup(setup, store);
    SetupPointArray points;
    GetDefaultLinkPoints(setup, points);
    EXPECT_EQ(points, (SetupPointArray{{0.25, 0.25}, {1, 1}}));
}

TEST(LinkPointText, FormatsWithFourDecimalsWhateverTheLocale) {
    // The result is null when this locale is not installed; the checks then run under the current
    // locale. German writes a decimal comma, which must not reach the text.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(FormatLinkPoints({{0.5, 0}, {1.0 / 3, -0.25}, {12.34567, 2}}),
              "0.5000  0.0000\r0.3333  -0.2500\r12.3457  2.0000\r");
    // The value rounds to zero, and its minus sign must go too.
    EXPECT_EQ(FormatLinkPoints({{-0.00001, 0}}), "0.0000  0.0000\r");
    EXPECT_EQ(FormatLinkPoints({}), "");
    SetupPointArray points;
    ParseLinkPoints("0.5000  0.2500\r", points);
    EXPECT_EQ(points, (SetupPointArray{{0.5, 0.25}}));
    // The locale is shared by the whole process, so it is put back for later tests.
    if (german)
        std::setlocale(LC_ALL, "C");
}

TEST(LinkPointText, ParsesWhatItCanAndStopsWhereTheFormEnds) {
    struct Row {
        const char* text;
        SetupPointArray points;
    } rows[] = {
        {"", {}},
        {"0.5  0\r", {{0.5, 0}}},
        {"+1  -2.5e-1 \r0,5  0,25\r", {{1, -0.25}, {0.5, 0.25}}},
        {"0.1  0.2\r0.3  0.4", {{0.1, 0.2}}}, // the last point has no line end
        {"0.1  0.2\r0.3\r", {{0.1, 0.2}}},    // nor a space
        {"1 1\r1 1\r1 1\r", {{1, 1}}},
    };
    for (const Row& row : rows) {
        // The old point must be gone afterwards, even when the text yields no points.
        SetupPointArray points{{9, 9}};
        ParseLinkPoints(row.text, points);
        EXPECT_EQ(points, row.points) << row.text;
    }
    // A malformed, non-finite or overflowing number raises an error, unlike text that merely ends
    // early, which keeps the points read so far.
    for (const char* bad : {"x  0\r", "0.5  y\r", "0.5  nan\r", "0.5  inf\r", "0.5.5  0\r", "1e999  0\r"}) {
        SetupPointArray points;
        EXPECT_THROW(ParseLinkPoints(bad, points), ELinkPointsFormat) << bad;
        TDesignerSetup setup;
        // The valid first point does not survive: one bad number discards the whole list in favour
        // of the midpoints.
        setup.DefaultLinks = std::string("0.2  0.2\r") + bad;
        GetDefaultLinkPoints(setup, points);
        EXPECT_EQ(points, kEdgeMidpoints) << "unreadable text gives the four midpoints: " << bad;
    }
}

TEST(LinkPointText, ConvertsIntoAnyPointType) {
    // Double members X and Y are all that the formatting and parsing functions need from a point
    // type here.
    struct OtherPoint {
        double X = 0, Y = 0;
    };
    TDesignerSetup setup;
    setup.DefaultLinks = "0.1  0.9\r";
    // Starting with two points shows that the list is replaced and shrinks to the single parsed
    // one.
    std::vector<OtherPoint> points{{5, 5}, {6, 6}};
    GetDefaultLinkPoints(setup, points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].X, 0.1);
    EXPECT_EQ(points[0].Y, 0.9);
    EXPECT_EQ(FormatLinkPoints(points), "0.1000  0.9000\r");
    ParseLinkPoints("1  2\r3  4\r", points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].Y, 4);
}

} // namespace
} // namespace markplate::testing
