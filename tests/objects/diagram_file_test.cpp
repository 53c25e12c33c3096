/*
 * Checks the diagram file format from both sides: documents are saved and read back, and zlib
 * independently unpacks and packs the body to confirm that it is plain raw deflate behind a
 * six-byte header. Fill builds the sample document that the file tests share, and damaged variants
 * of its saved bytes must each fail with their own message. Saving to disk and the table that maps
 * class tags to objects are tested at the end.
 */
#include "objects/diagram_file.h"

#include "model/flowchart_object.h"
#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "objects/class_table.h"
#include "persistence/mem_stream.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace markplate {
namespace {

// Sets values that a reader could lose unnoticed: two document settings, two objects of different
// classes in one layer, and a stencil object kept apart from the pages.
void Fill(TDiagramContainer& doc) {
    doc.New();
    doc.FObjectShadows = true;
    doc.FFontName = "Times New Roman";
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FRect = {0, 0, 5000, 3000};
    rectangle->SetText("\\BHello");
    doc.Page(0)->Layer(0)->Add(std::move(rectangle));
    auto flowchart = TFlowchartObject::CreateFlowchart(fkSlantLeft);
    flowchart->FRect = {6000, 0, 9000, 3000};
    doc.Page(0)->Layer(0)->Add(std::move(flowchart));
    doc.FStencil->Add(TBaseObject::CreateNew<TRectangleObject>());
}

TEST(DiagramFile, RoundTripsByteForByteAndDecompressesWithZlib) {
    TDiagramContainer doc;
    Fill(doc);
    TMemStream first;
    SaveDiagramToStream(doc, first);
    const std::string bytes = first.ToBytes();
    // Must hold before the body is taken as everything after byte 6; with a shorter file the
    // subtraction below would wrap round.
    ASSERT_GT(bytes.size(), 6u);
    // The header is a length byte of 3, the letters ZRd, and the version as two bytes, low byte
    // first: 1A 00 is 26. The explicit length of 6 keeps the final zero byte in the string.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x03ZRd\x1A\x00", 6));

    TDiagramContainer copy;
    TMemStream input(bytes);
    LoadDiagramFromStream(copy, input);
    EXPECT_TRUE(copy.FObjectShadows);
    EXPECT_EQ(copy.FFontName, "Times New Roman");
    ASSERT_EQ(copy.Page(0)->Layer(0)->Count(), 2);
    EXPECT_EQ(copy.Page(0)->Layer(0)->Object(1)->ClassName(), "TFlowchartObject");
    EXPECT_EQ(copy.FStencil->Count(), 1);
    TMemStream second;
    SaveDiagramToStream(copy, second);
    // Comparing the bytes of a second save covers the fields that are not checked one by one
    // above.
    EXPECT_EQ(second.ToBytes(), bytes);

    // The body is raw deflate that zlib reads, holding the uncompressed container record.
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate, with no zlib header or checksum around
    // it.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    // Z_FINISH reports Z_STREAM_END only if the whole output fits, so the sample record must stay
    // within these 65536 bytes.
    std::string record(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 6));
    z.avail_in = static_cast<uInt>(bytes.size() - 6);
    z.next_out = reinterpret_cast<Bytef*>(record.data());
    z.avail_out = static_cast<uInt>(record.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    record.resize(z.total_out);
    inflateEnd(&z);
    TMemStream expected;
    doc.SaveRecord(expected);
    EXPECT_EQ(record, expected.ToBytes());
}

TEST(DiagramFile, ReadsABodyCompressedByZlib) {
    TDiagramContainer doc;
    Fill(doc);
    TMemStream record;
    doc.SaveRecord(record);
    const std::string plain = record.ToBytes();
    // Level 0 stores the data uncompressed while 1 and 9 compress it, so the reader meets
    // different kinds of deflate blocks.
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives the largest possible output for this stream, so a single deflate call
        // can finish. It needs the initialised stream, hence the order.
        std::string packed(deflateBound(&z, plain.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        TMemStream input(std::string("\x03ZRd\x1A\x00", 6) + packed);
        TDiagramContainer copy;
        LoadDiagramFromStream(copy, input);
        EXPECT_EQ(copy.Page(0)->Layer(0)->Count(), 2);
    }
}

TEST(DiagramFile, RejectsOtherFilesAndLaterVersions) {
    TDiagramContainer doc;
    Fill(doc);
    TMemStream good;
    SaveDiagramToStream(doc, good);
    const std::string bytes = good.ToBytes();
    // Each entry but the empty one changes one thing in a good file. Version 27 is one above the
    // 26 that is written, and the body cut in half passes the header check and fails later.
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"length byte 4", std::string("\x04") + bytes.substr(1), "Invalid diagram"},
        {"palette magic", std::string("\x03ZRt") + bytes.substr(4), "Invalid diagram"},
        {"version 27", bytes.substr(0, 4) + std::string("\x1B\x00", 2) + bytes.substr(6),
         "File from later program version"},
        {"truncated body", bytes.substr(0, bytes.size() / 2), "Read less than expected"},
        {"empty", "", "Error reading from stream - TMemStream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemStream input(c.bytes);
        TDiagramContainer copy;
        try {
            LoadDiagramFromStream(copy, input);
            // Reached only when the load did not throw. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.error);
        }
    }
}

TEST(DiagramFile, SavingReplacesTheFileOnlyWhenComplete) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("drawing.zrd").toStdString();
    TDiagramContainer doc;
    Fill(doc);
    SaveDiagramToFile(doc, path);
    TDiagramContainer copy;
    LoadDiagramFromFile(copy, path);
    EXPECT_EQ(copy.Page(0)->Layer(0)->Count(), 2);

    // A save into a folder that does not exist fails and leaves nothing behind.
    const std::string missing = folder.filePath("no/such/folder/x.zrd").toStdString();
    EXPECT_THROW(SaveDiagramToFile(doc, missing), Exception);
    // The file cannot be opened for reading, so the failed save did not create it.
    EXPECT_FALSE(std::ifstream(missing).good());
}

TEST(ClassTable, TagsReadBackAsTheirClasses) {
    struct Case {
        int tag;
        const char* className;
    } cases[] = {{1, "TTextObject"},         {2, "TRectangleObject"},  {3, "TEllipseObject"},
                 {4, "TStraightLineObject"}, {5, "TAxisLineObject"},   {6, "TBitmapObject"},
                 {7, "TMetafileObject"},     {8, "TGroupObject"},      {9, "TPolygonObject"},
                 {10, "TFlowchartObject"},   {11, "TCurveLineObject"}, {12, "TInheritedLayerObject"}};
    // Goes round in both directions: the tag creates the object, and the object reports the same
    // tag. Tag 8, for example, gives a TGroupObject whose ClassTag is 8 again.
    for (const Case& c : cases) {
        auto object = CreateObjectOfClass(c.tag);
        ASSERT_NE(object, nullptr) << c.tag;
        EXPECT_EQ(object->ClassName(), c.className);
        EXPECT_EQ(static_cast<int>(object->ClassTag()), c.tag);
    }
    // Unknown tags give null rather than an exception, so a caller has to test the result.
    EXPECT_EQ(CreateObjectOfClass(0), nullptr);
    EXPECT_EQ(CreateObjectOfClass(200), nullptr);
}

} // namespace
} // namespace markplate
