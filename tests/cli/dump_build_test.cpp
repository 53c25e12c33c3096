/*
 * Tests `build`, which turns JSON into a binary diagram or palette, and `dump`, which turns such a
 * file back into JSON, by running the real executable on files in a temporary folder. Most tests
 * start from kDiagram, as it stands or with changes made to its parsed form. Round trips compare
 * parsed JSON, so spacing and the order of fields do not count, while binary files are compared
 * byte for byte. The error tests check the status, the message and that no output file appears.
 */
#include "cli_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace markplate::testing {
namespace {

using nlohmann::json;

// Reads in binary mode, so that zero bytes and line ends come back unchanged. A file that cannot
// be opened gives an empty string, which then fails the comparison in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the program that reads them is started.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One object of every class, with glue, a group, a mask, a metafile and texts outside ASCII (including a
// byte the code page leaves undefined).
const char* const kDiagram = R"({
 "kind": "diagram", "version": 26,
 "FFontName": "Times New Roman", "FFontSize": 12, "FFontStyle": 3, "FFontCharset": 0,
 "FObjectShadows": true, "FAutoLineBreak": false,
 "pages": [{"FWidth": 529200, "FHeight": 748440, "FTitle": "Über €", "layers": [
  {"FLayerValue": -1, "objects": [
   {"class": "TTextObject", "FName": "t", "FRect": [0, 0, 100, 50], "FAnchors": 3,
    "FText": "\\Bcaf\u00e9 \u0081", "FTextXAlign": -1, "FTextYAlign": 1, "FTextColor": 255,
    "FTextMargin": 1778, "FAngle": 0.5},
   {"class": "TRectangleObject", "FName": "r", "FRect": [10, 20, 30, 40], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 666, "FLineColor": 0, "FFillColor": 16777215, "FGradientColor": -2147483393,
    "FCornerRadius": 100, "FLinkPoints": "default"},
   {"class": "TRectangleObject", "FName": "r2", "FRect": [10, 20, 30, 40], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 536870911, "FFillColor": 0, "FGradientColor": 536870911,
    "FCornerRadius": 0, "FLinkPoints": [[0.5, 0], [0.1, 0.30000000000000004]]},
   {"class": "TEllipseObject", "FName": "e", "FRect": [0, 0, 9, 9], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 0, "FFillColor": 0, "FGradientColor": 536870911},
   {"class": "TFlowchartObject", "FName": "f", "FRect": [0, 0, 9, 9], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 0, "FFillColor": 0, "FGradientColor": 536870911, "FKind": 34},
   {"class": "TPolygonObject", "FName": "p", "FRect": [0, 0, 9, 9], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 0, "FFillColor": 0, "FGradientColor": 536870911,
    "FLinkPoints": [[0.5, 0], [1, 1], [0, 1]]},
   {"class": "TStraightLineObject", "FName": "l", "FRect": [30, 40, 0, 0], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 666, "FLineColor": 0, "FLineStart": 0, "FLineEnd": 515, "FLineStyle": 2,
    "FFillColor": 16777215, "FEnds": [{"ObjIndex": 1, "PointIndex": 4}, {"ObjIndex": -1}]},
   {"class": "TAxisLineObject", "FName": "a", "FRect": [0, 0, 30, 40], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 0, "FLineStart": 0, "FLineEnd": 0, "FLineStyle": 0,
    "FFillColor": 16777215, "FEnds": [{"ObjIndex": -1}, {"ObjIndex": 3, "PointIndex": 0}],
    "FCornerRadius": 500},
   {"class": "TCurveLineObject", "FName": "c", "FRect": [0, 0, 30, 40], "FAnchors": 0,
    "FText": "", "FTextXAlign": 3, "FTextYAlign": 1, "FTextColor": 0, "FTextMargin": 0, "FAngle": 0,
    "FLineWidth": 0, "FLineColor": 0, "FCurveType": 2, "FPoints": [[0, 0], [30, -40], [-7, 40]]},
   {"class": "TGroupObject", "FName": "g", "FRect": [0, 0, 9, 9], "FAnchors": 0,
    "FMembers": [{"class": "TInheritedLayerObject", "FName": "i", "FRect": [0, 0, 9, 9], "FAnchors": 0,
                  "FLinkPoints": [], "FPageOffset": -1, "FLayerIndex": 2}],
    "FLinkPoints": [[0.5, 0.5]]},
   {"class": "TBitmapObject", "FName": "b", "FRect": [0, 0, 9, 9], "FAnchors": 0, "FLinkPoints": [],
    "FHalftone": true, "Width": 2, "Height": 1, "BitsPerPixel": 24, "Pixels": "AAECAwQF",
    "Mask": "/wA=", "FAlpha": 128},
   {"class": "TMetafileObject", "FName": "m", "FRect": [0, 0, 9, 9], "FAnchors": 0, "FLinkPoints": [],
    "Metafile": "PHN2Zy8+", "FAngle": -1.25}
  ]}]}],
 "FStencil": {"FLayerValue": -1, "objects": []}
})";

// Each test gets a fixture object and so a temporary folder of its own, which QTemporaryDir
// removes at the end. Files of the same name, such as in.json, therefore do not meet between
// tests.
class DumpBuild : public ::testing::Test {
protected:
    std::string Path(const char* name) { return FDir.filePath(name).toStdString(); }
    QTemporaryDir FDir;
};

// Goes from JSON to a.zrd, back to JSON and on to b.zrd. Equal JSON shows that the dump gives back
// what was put in; equal bytes show that a dump holds all that is needed to build the same file
// again.
TEST_F(DumpBuild, BuildThenDumpGivesTheSameJsonAndRebuildsByteForByte) {
    WriteFile(Path("in.json"), kDiagram);
    CommandResult built = RunMarkplate({"build", Path("in.json"), "-o", Path("a.zrd")});
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string bytes = ReadFile(Path("a.zrd"));
    // Four bytes of signature are followed by the version as a 16-bit number, low byte first: 1A
    // 00 is 26, the "version" in kDiagram. The length 6 is passed because the text holds a zero
    // byte, at which a string made from the bare literal would end.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x03ZRd\x1A\x00", 6));

    CommandResult dumped = RunMarkplate({"dump", Path("a.zrd")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(json::parse(dumped.out), json::parse(kDiagram));

    WriteFile(Path("again.json"), dumped.out);
    ASSERT_EQ(RunMarkplate({"build", Path("again.json"), "-o", Path("b.zrd")}).status, 0);
    EXPECT_EQ(ReadFile(Path("b.zrd")), bytes);

    // The body is raw deflate that zlib reads; its record starts with the font name.
    z_stream z{};
    // The negative window size asks zlib for raw deflate with a 32 KB window, without a zlib
    // header or checksum. With a positive one, inflate would look for a header and fail.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    // Room for 65536 bytes. With Z_FINISH, inflate returns Z_STREAM_END only when the whole record
    // fits, so a kDiagram grown beyond that would need a larger buffer.
    std::string record(1 << 16, '\0');
    // The compressed body starts right after the 6 header bytes.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 6));
    z.avail_in = static_cast<uInt>(bytes.size() - 6);
    z.next_out = reinterpret_cast<Bytef*>(record.data());
    z.avail_out = static_cast<uInt>(record.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    // 0F 00 is 15, the length of "Times New Roman", low byte first; with the 15 characters that
    // makes 17 bytes.
    EXPECT_EQ(record.substr(0, 17), std::string("\x0F\x00Times New Roman", 17));
}

// A palette holds its objects directly, without pages or layers, and has a sheet size at the top.
// The group with no members checks that empty lists come back as empty lists.
TEST_F(DumpBuild, PalettesRoundTrip) {
    const char* palette = R"({"kind": "palette", "version": 26, "FSheetWidth": 216720, "FSheetHeight": 40320,
        "objects": [{"class": "TGroupObject", "FName": "g", "FRect": [0, 0, 9, 9], "FAnchors": 0,
                     "FMembers": [], "FLinkPoints": []}]})";
    WriteFile(Path("p.json"), palette);
    ASSERT_EQ(RunMarkplate({"build", Path("p.json"), "-o", Path("p.zrt")}).status, 0);
    // The signature differs from that of a diagram in its last letter, "t" instead of "d".
    EXPECT_EQ(ReadFile(Path("p.zrt")).substr(0, 4), "\x03ZRt");
    CommandResult dumped = RunMarkplate({"dump", Path("p.zrt")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(json::parse(dumped.out), json::parse(palette));
}

TEST_F(DumpBuild, OlderFilesDumpWithTheirVersionRulesAppliedAndBuildAtTheCurrentVersion) {
    const std::string old = MARKPLATE_SOURCE_DIR "/fuzz/corpus/objects_load/version7.zrd";
    CommandResult dumped = RunMarkplate({"dump", old});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const json j = json::parse(dumped.out);
    // The dump reports the version stored in the file, while the fields below already have their
    // current form.
    EXPECT_EQ(j["version"], 7);
    const json& text = j["pages"][0]["layers"][0]["objects"][0];
    EXPECT_EQ(text["FText"], "x\\H2\\h");
    EXPECT_EQ(text["FTextMargin"], 1778);
    WriteFile(Path("old.json"), dumped.out);
    ASSERT_EQ(RunMarkplate({"build", Path("old.json"), "-o", Path("new.zrd")}).status, 0);
    // The JSON still says version 7, yet the new header has 1A 00, which is 26: `build` writes the
    // current version, not the one named in its input.
    EXPECT_EQ(ReadFile(Path("new.zrd")).substr(0, 6), std::string("\x03ZRd\x1A\x00", 6));
}

TEST_F(DumpBuild, ErrorsAreOneLineAndLeaveNoOutput) {
    // These three files each go wrong at a different point of the header: the first byte is 4
    // instead of 3, the version is 1B 00, which is 27 and one past the current 26, and the last
    // file ends inside the four-byte signature.
    WriteFile(Path("magic.zrd"), std::string("\x04ZRd\x1A\x00\x03\x00", 8));
    WriteFile(Path("later.zrd"), std::string("\x03ZRd\x1B\x00\x03\x00", 8));
    WriteFile(Path("short.zrd"), std::string("\x03ZR", 3));
    // U+4E2D is a Chinese character, which `build` refuses in the font name; the message must name
    // the field.
    json outside = json::parse(kDiagram);
    outside["FFontName"] = "\u4e2d";
    WriteFile(Path("outside.json"), outside.dump());
    json missing = json::parse(kDiagram);
    // Removes a field from the rectangle at position 1, to show that a missing one is an error and
    // not filled with a default.
    missing["pages"][0]["layers"][0]["objects"][1].erase("FCornerRadius");
    WriteFile(Path("missing.json"), missing.dump());
    WriteFile(Path("broken.json"), "{\"kind\": ");

    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
    // Each case pairs a command line with a part of the message it must give. The file none.zrd is
    // never written, so its name is expected in the message, and the last case leaves out the
    // output option.
    const Case cases[] = {
        {{"dump", Path("magic.zrd")}, "Invalid diagram"},
        {{"dump", Path("later.zrd")}, "File from later program version"},
        {{"dump", Path("short.zrd")}, "Read less than expected"},
        {{"dump", Path("none.zrd")}, "none.zrd"},
        {{"build", Path("outside.json"), "-o", Path("out.zrd")}, "FFontName"},
        {{"build", Path("missing.json"), "-o", Path("out.zrd")}, "FCornerRadius"},
        {{"build", Path("broken.json"), "-o", Path("out.zrd")}, "not JSON"},
        {{"build", Path("missing.json")}, "-o FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        CommandResult result = RunMarkplate(c.Args);
        EXPECT_EQ(result.status, 1);
        // A failed `dump` must not have printed part of its JSON before the error.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("markplate: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.Error), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    }
    // The failing builds that name an output share out.zrd, so one look after the loop covers them
    // all.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.zrd"))));
}

// Objects of kDiagram's one layer by position.
enum { kText = 0, kRectangle = 1, kEditedRectangle = 2, kPolygon = 5, kLine = 6, kGroup = 9, kBitmap = 10 };

// Returns a reference into the document, so assigning through it changes the caller's JSON. On a
// document that is not const, operator[] adds what is missing instead of failing, so Index should
// be one of the positions named above; a larger one would lengthen the list with nulls.
json& ObjectOf(json& Diagram, int Index) {
    return Diagram["pages"][0]["layers"][0]["objects"][Index];
}

// Makes one change to kDiagram per case and expects `build` to refuse it with a message that leads
// to the spot: first the input file, then the page and layer, then the object and field given in
// Error.
TEST_F(DumpBuild, BuildRefusesValuesItCannotWriteFaithfullyAndNamesThem) {
    // Several values lie just past a limit: 4294967296 is one more than 32 bits hold, 1e39 is
    // above the largest float of about 3.4e38, and 18446744073709551615, the largest unsigned
    // 64-bit number, does not fit a signed one.
    struct Case {
        const char* What;
        std::function<void(json&)> Change;
        std::string Error; // the message names the place and the field
    } cases[] = {
        {"mask flag without a mask",
         [](json& d) {
             // The flag 1 is refused here because the field is meant for flags other than 0 and 1.
             // A flag of 2 with no mask is accepted, as OddStoredValuesRoundTrip shows.
             ObjectOf(d, kBitmap)["MaskFlag"] = 1;
             ObjectOf(d, kBitmap)["Mask"] = nullptr;
         },
         "objects[10]: field \"MaskFlag\" is only for a stored flag other than 0 or 1"},
        {"other mask flag with a mask", [](json& d) { ObjectOf(d, kBitmap)["MaskFlag"] = 2; },
         "\"MaskFlag\""},
        {"link point count beside a list",
         [](json& d) { ObjectOf(d, kEditedRectangle)["FLinkPointCount"] = 3; },
         "objects[2]: field \"FLinkPointCount\""},
        {"bits that are no number", [](json& d) { ObjectOf(d, kText)["FAngle"] = "bits:abc"; },
         "objects[0]: field \"FAngle\" has \"bits:\" without a whole number from 0 to 4294967295"},
        {"bits beyond 32 bits", [](json& d) { ObjectOf(d, kText)["FAngle"] = "bits:4294967296"; },
         "field \"FAngle\" has \"bits:\""},
        {"point bits below zero", [](json& d) { ObjectOf(d, kPolygon)["FLinkPoints"][1][0] = "bits:-1"; },
         "objects[5]: field \"FLinkPoints\" point 1 has \"bits:\""},
        {"angle beyond a float", [](json& d) { ObjectOf(d, kText)["FAngle"] = 1e39; },
         "field \"FAngle\" is too large for a 32-bit float"},
        {"colour beyond 64 bits signed",
         [](json& d) { ObjectOf(d, kText)["FTextColor"] = json::parse("18446744073709551615"); },
         "field \"FTextColor\" is out of range"},
        {"misspelt optional field", [](json& d) { ObjectOf(d, kRectangle)["FLinkPointCont"] = -2; },
         "objects[1]: unknown field \"FLinkPointCont\""},
        {"point index of an unglued end", [](json& d) { ObjectOf(d, kLine)["FEnds"][1]["PointIndex"] = 2; },
         "field \"FEnds\" end 1: field \"PointIndex\""},
        {"negative bitmap width", [](json& d) { ObjectOf(d, kBitmap)["Width"] = -1; },
         "field \"Width\" is negative"},
        {"group member of no class", [](json& d) { ObjectOf(d, kGroup)["FMembers"][0]["class"] = "TCircle"; },
         "objects[9].FMembers[0]: field \"class\" names no known class: \"TCircle\""},
        {"groups nested too deeply",
         [](json& d) {
             // Wrapping the group 201 times gives 202 groups inside one another, which is past the
             // limit of 200 whether or not the outermost one is counted.
             json group = ObjectOf(d, kGroup);
             for (int depth = 0; depth < 201; ++depth) {
                 // The wrapper starts as a copy of the group, so it has the other fields a group
                 // needs and the depth is the one thing wrong with it.
                 json outer = group;
                 outer["FMembers"] = json::array({group});
                 group = outer;
             }
             ObjectOf(d, kGroup) = group;
         },
         "groups nested more than 200 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Parsed anew for each case, so that changes do not add up and each message comes from its
        // own change.
        json diagram = json::parse(kDiagram);
        c.Change(diagram);
        WriteFile(Path("in.json"), diagram.dump());
        CommandResult result = RunMarkplate({"build", Path("in.json"), "-o", Path("out.zrd")});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("markplate: " + Path("in.json") + ": pages[0].layers[0]."))
            << result.err;
        EXPECT_NE(result.err.find(c.Error), std::string::npos) << result.err;
        // Looked at inside the loop, so the trace names the case that left a file behind.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.zrd"))));
    }
}

// Stored values the reader takes in its own way (a negative link point count other than -1, a mask flag
// other than 0 or 1, a NaN angle) are kept, so such files still dump and build back byte for byte.
TEST_F(DumpBuild, OddStoredValuesRoundTrip) {
    json diagram = json::parse(kDiagram);
    // This rectangle has "default" link points, so the count has no list beside it; next to a
    // list, as in the refusal test, the field is an error.
    ObjectOf(diagram, kRectangle)["FLinkPointCount"] = -7;
    ObjectOf(diagram, kBitmap)["MaskFlag"] = 2;
    ObjectOf(diagram, kBitmap)["Mask"] = nullptr;
    // JSON has no way to write NaN or an infinity as a number, so the bit pattern is given as
    // text: 2143289344 is 7FC00000 in hexadecimal, a NaN of 32 bits. The link point below takes 64
    // bits, and its pattern FFF0000000000000 is minus infinity.
    ObjectOf(diagram, kText)["FAngle"] = "bits:2143289344";
    ObjectOf(diagram, kPolygon)["FLinkPoints"][0][1] = "bits:18442240474082181120";
    WriteFile(Path("odd.json"), diagram.dump());
    CommandResult built = RunMarkplate({"build", Path("odd.json"), "-o", Path("odd.zrd")});
    ASSERT_EQ(built.status, 0) << built.err;
    CommandResult dumped = RunMarkplate({"dump", Path("odd.zrd")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // Compares with the edited JSON, so the odd values must come back in the spelling they were
    // given. As text the NaN can be compared; as a number it would not equal itself.
    EXPECT_EQ(json::parse(dumped.out), diagram);
}

} // namespace
} // namespace markplate::testing
