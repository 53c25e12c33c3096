#include "cli_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace markplate::testing {
namespace {

using nlohmann::json;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

class DumpBuild : public ::testing::Test {
protected:
    std::string Path(const char* name) { return FDir.filePath(name).toStdString(); }
    QTemporaryDir FDir;
};

TEST_F(DumpBuild, BuildThenDumpGivesTheSameJsonAndRebuildsByteForByte) {
    WriteFile(Path("in.json"), kDiagram);
    CommandResult built = RunMarkplate({"build", Path("in.json"), "-o", Path("a.zrd")});
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string bytes = ReadFile(Path("a.zrd"));
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x03ZRd\x1A\x00", 6));

    CommandResult dumped = RunMarkplate({"dump", Path("a.zrd")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(json::parse(dumped.out), json::parse(kDiagram));

    WriteFile(Path("again.json"), dumped.out);
    ASSERT_EQ(RunMarkplate({"build", Path("again.json"), "-o", Path("b.zrd")}).status, 0);
    EXPECT_EQ(ReadFile(Path("b.zrd")), bytes);

    // The body is raw deflate that zlib reads; its record starts with the font name.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string record(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 6));
    z.avail_in = static_cast<uInt>(bytes.size() - 6);
    z.next_out = reinterpret_cast<Bytef*>(record.data());
    z.avail_out = static_cast<uInt>(record.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_EQ(record.substr(0, 17), std::string("\x0F\x00Times New Roman", 17));
}

TEST_F(DumpBuild, PalettesRoundTrip) {
    const char* palette = R"({"kind": "palette", "version": 26, "FSheetWidth": 216720, "FSheetHeight": 40320,
        "objects": [{"class": "TGroupObject", "FName": "g", "FRect": [0, 0, 9, 9], "FAnchors": 0,
                     "FMembers": [], "FLinkPoints": []}]})";
    WriteFile(Path("p.json"), palette);
    ASSERT_EQ(RunMarkplate({"build", Path("p.json"), "-o", Path("p.zrt")}).status, 0);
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
    EXPECT_EQ(j["version"], 7);
    const json& text = j["pages"][0]["layers"][0]["objects"][0];
    EXPECT_EQ(text["FText"], "x\\H2\\h");
    EXPECT_EQ(text["FTextMargin"], 1778);
    WriteFile(Path("old.json"), dumped.out);
    ASSERT_EQ(RunMarkplate({"build", Path("old.json"), "-o", Path("new.zrd")}).status, 0);
    EXPECT_EQ(ReadFile(Path("new.zrd")).substr(0, 6), std::string("\x03ZRd\x1A\x00", 6));
}

TEST_F(DumpBuild, ErrorsAreOneLineAndLeaveNoOutput) {
    WriteFile(Path("magic.zrd"), std::string("\x04ZRd\x1A\x00\x03\x00", 8));
    WriteFile(Path("later.zrd"), std::string("\x03ZRd\x1B\x00\x03\x00", 8));
    WriteFile(Path("short.zrd"), std::string("\x03ZR", 3));
    json outside = json::parse(kDiagram);
    outside["FFontName"] = "\u4e2d";
    WriteFile(Path("outside.json"), outside.dump());
    json missing = json::parse(kDiagram);
    missing["pages"][0]["layers"][0]["objects"][1].erase("FCornerRadius");
    WriteFile(Path("missing.json"), missing.dump());
    WriteFile(Path("broken.json"), "{\"kind\": ");

    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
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
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("markplate: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.Error), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.zrd"))));
}

} // namespace
} // namespace markplate::testing
