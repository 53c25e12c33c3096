// Reading files of older versions, pasting glued selections and groups' inner bounds.
#include "objects/diagram_file.h"

#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/class_table.h"
#include "objects/line_classes.h"
#include "objects/straight_line_object.h"
#include "persistence/mem_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace markplate {
namespace {

// The program's table of classes, set each time: other tests in this program install their own.
void InstallAllClasses() {
    SetObjectFactory(&CreateObjectOfClass);
}

// Builds uncompressed records field by field.
struct Record {
    // Each method appends one field and returns the record, so a chain of calls reads in file
    // order. Integers are copied as they lie in memory, which matches the file's low-byte-first
    // order only on a little-endian machine.
    std::string Bytes;
    Record& I32(int32_t v) {
        Bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Record& U16(uint16_t v) {
        Bytes.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    Record& U8(uint8_t v) {
        Bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // The length goes first as 16 bits, so "hi" becomes 02 00 68 69. Long does the same with a
    // 32-bit length; a reader expecting the other kind would lose its place in all fields that
    // follow.
    Record& Short(const std::string& s) {
        U16(static_cast<uint16_t>(s.size()));
        Bytes += s;
        return *this;
    }
    Record& Long(const std::string& s) {
        I32(static_cast<int32_t>(s.size()));
        Bytes += s;
        return *this;
    }
};

// A file of the given version whose body zlib compressed.
std::string FileWithZlibBody(int Version, const std::string& Body) {
    // Writes the version as one byte followed by a zero, enough for versions up to 255. Version 18
    // gives 12 00.
    std::string out("\x03ZRd", 4);
    out.push_back(static_cast<char>(Version));
    out.push_back(0);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string compressed(deflateBound(&z, Body.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Body.data()));
    z.avail_in = static_cast<uInt>(Body.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = static_cast<uInt>(compressed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    compressed.resize(z.total_out);
    deflateEnd(&z);
    return out + compressed;
}

void Load(TDiagramContainer& doc, const std::string& bytes) {
    TMemStream input(bytes);
    LoadDiagramFromStream(doc, input);
}

TEST(DiagramFileVersions, Version18ReadsTheDefaultsOfLaterFields) {
    Record r;
    r.Short("Arial").I32(10).I32(0);               // no charset, shadows or line break flag
    r.U16(1).I32(1000).I32(2000).Short("").U16(1); // one page with one layer
    r.I32(-1).U16(2);
    // Writes two rectangles that differ only in horizontal alignment, to compare how their stored
    // margin of 500 is read.
    for (int8_t xAlign : {1, 2}) {
        // The leading 2 is the class tag of TRectangleObject.
        r.U8(2).Short("Rectangle").I32(0).I32(0).I32(100).I32(100).U8(0);    // base record
        r.Long("hi").U8(static_cast<uint8_t>(xAlign)).U8(1).I32(0).I32(500); // text, no angle
        r.I32(666).I32(0).I32(0xFFFFFF);                                     // line, fill, no gradient
        r.I32(50);                                                           // corner, no link points
    }
    r.I32(-1).U16(0); // stencil
    TDiagramContainer doc;
    Load(doc, FileWithZlibBody(18, r.Bytes));
    // None of these three fields is in the record, so the values checked here are the reader's
    // defaults.
    EXPECT_FALSE(doc.FObjectShadows);
    EXPECT_FALSE(doc.FAutoLineBreak);
    EXPECT_EQ(doc.FFontCharset, 1);
    ASSERT_EQ(doc.Page(0)->Layer(0)->Count(), 2);
    auto* rectangle = static_cast<TRectangleObject*>(doc.Page(0)->Layer(0)->Object(0));
    EXPECT_EQ(rectangle->FGradientColor, clNone);
    EXPECT_TRUE(rectangle->SharesDefaultLinkPoints());
    EXPECT_EQ(rectangle->FCornerRadius, 50);
    // The first rectangle has alignment 1 and keeps the stored margin.
    EXPECT_EQ(rectangle->FTextMargin, 500);
    EXPECT_EQ(rectangle->FAngle, 0);
    // Below version 26 a margin with horizontal alignment 2 reads as 0.
    EXPECT_EQ(static_cast<TRectangleObject*>(doc.Page(0)->Layer(0)->Object(1))->FTextMargin, 0);
}

TEST(DiagramFileVersions, Version7ConvertsOldSuperscriptCodes) {
    struct Case {
        std::string Stored;
        std::string Read;
    };
    // Backslashes have to be read in pairs from the left. In the second case the pair is an
    // escaped backslash, so the U after it is plain text and stays. In the third the pair is
    // followed by a single backslash, which does start a code, so U becomes H. The last case ends
    // in a lone backslash with nothing after it to look at.
    const Case cases[] = {
        {"x\\U2\\u", "x\\H2\\h"},
        {"a\\\\U", "a\\\\U"},
        {"\\\\\\U", "\\\\\\H"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        Record r;
        r.Short("").I32(10).I32(0).U16(1).I32(1000).I32(1000).Short("").U16(1).I32(-1).U16(1);
        r.U8(1).Short("t").I32(0).I32(0).I32(10).I32(10); // no anchors before 13
        r.Long(c.Stored).U8(0).U8(0).I32(0);              // no margin before 11
        r.I32(-1).U16(0);
        TDiagramContainer doc;
        Load(doc, FileWithZlibBody(7, r.Bytes));
        auto* text = static_cast<TTextObject*>(doc.Page(0)->Layer(0)->Object(0));
        EXPECT_EQ(text->FText, c.Read);
        // The record holds no margin, so the reader fills in this default.
        EXPECT_EQ(text->FTextMargin, 1778);
    }
}

TEST(DiagramFileVersions, PastedGlueCountsFromTheObjectsAlreadyThere) {
    InstallAllClasses();
    TDiagramLayer source;
    for (int i = 0; i < 3; ++i) {
        auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
        rectangle->FRect = {i * 10000, 0, i * 10000 + 5000, 5000};
        source.Add(std::move(rectangle));
    }
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FRect = {0, 20000, 30000, 20000};
    // Ends are given as positions in the layer: 1 and 2 are the second and third rectangle, and
    // the line itself becomes object 3.
    line->FEnds[0].ObjIndex = 1; // copied with it
    line->FEnds[1].ObjIndex = 2; // left behind
    source.Add(std::move(line));
    // Comes after all objects have been added, so that the positions refer to objects that are
    // there.
    source.ResolveAllLinkIndexes();
    source.Object(1)->FSelected = true;
    source.Object(3)->FSelected = true;
    TMemStream clip;
    source.SaveSelection(clip);

    TDiagramLayer target;
    for (int i = 0; i < 10; ++i)
        target.Add(TBaseObject::CreateNew<TRectangleObject>());
    // Saving left the position at the end of the stream; without this the paste would start
    // reading there.
    clip.Seek(0);
    target.LoadSelection(clip);
    // Ten objects were there and two are pasted behind them in their old order: the rectangle at
    // 10, the line at 11.
    ASSERT_EQ(target.Count(), 12);
    auto* pasted = static_cast<TStraightLineObject*>(target.Object(11));
    // The rectangle was object 1 in the source and is the first one in the clip, so its place is
    // 10 + 0. Using either number without the offset would glue the line to one of the target's
    // own rectangles.
    EXPECT_EQ(pasted->FEnds[0].Obj, target.Object(10));
    EXPECT_EQ(pasted->FEnds[1].Obj, nullptr);
    // Only the pasted objects are selected; the ten older ones are not.
    EXPECT_EQ(target.SelectedCount(), 2);
    EXPECT_TRUE(target.Object(10)->FSelected);
}

TEST(DiagramFileVersions, GroupsKeepInnerBoundsOnlyWhileTheRectanglesMatch) {
    auto group = std::make_unique<TGroupObject>();
    auto member = TBaseObject::CreateNew<TRectangleObject>();
    member->FRect = {100, 200, 300, 400};
    group->FMembers.Add(std::move(member));
    group->FRect = {100, 200, 300, 400};
    TDiagramContainer doc;
    doc.New();
    doc.Page(0)->Layer(0)->Add(std::move(group));
    auto rectangleOfGroup = [&](const TDiagramContainer& d) {
        return static_cast<TGroupObject*>(d.Page(0)->Layer(0)->Object(0));
    };
    for (bool match : {true, false}) {
        SCOPED_TRACE(match);
        // The member's box stays the same in both passes. Moving the group's bottom edge by one
        // unit, from 400 to 401, is enough to make the two rectangles differ.
        rectangleOfGroup(doc)->FRect = match ? TRect{100, 200, 300, 400} : TRect{100, 200, 300, 401};
        TMemStream stream;
        SaveDiagramToStream(doc, stream);
        TDiagramContainer copy;
        Load(copy, stream.ToBytes());
        TGroupObject* read = rectangleOfGroup(copy);
        EXPECT_EQ(read->FInnerBounds, match);
        // Members come back selected in both passes, whether or not the rectangles match.
        EXPECT_TRUE(read->FMembers.Object(0)->FSelected);
    }
}

} // namespace
} // namespace markplate
