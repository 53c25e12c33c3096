// Hostile and damaged diagram and palette files: what one file may build is bounded, and a file cut short
// keeps what was read before the cut.
#include "objects/diagram_file.h"

#include "model/group_object.h"
#include "model/rectangle_object.h"
#include "objects/bitmap_object.h"
#include "objects/palette_file.h"
#include "objects/template_sheet.h"
#include "persistence/mem_stream.h"
#include "persistence/read_budget.h"
#include "picture_test_support.h"

#include "persistence/error_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace markplate {
namespace {

// Gives each object a name, box and text that depend on I, so records differ from one another and
// a test can tell which object it got back. Rectangle(3), for example, is named R3, has the text
// "object 3" and lies at 30, 21 to 5030, 3021.
std::unique_ptr<TRectangleObject> Rectangle(int32_t I) {
    auto rectangle = TBaseObject::CreateNew<TRectangleObject>();
    rectangle->FName = "R" + std::to_string(I);
    rectangle->FRect = TRect{I * 10, I * 7, I * 10 + 5000, I * 7 + 3000};
    rectangle->SetText("object " + std::to_string(I));
    return rectangle;
}

std::string SaveBytes(const TDiagramContainer& Doc) {
    TMemStream stream;
    SaveDiagramToStream(Doc, stream);
    return stream.ToBytes();
}

TEST(DiagramFileCut, AFileCutShortKeepsThePagesAndObjectsReadBeforeTheCut) {
    TDiagramContainer doc;
    doc.New();
    for (int32_t i = 0; i < 991; ++i)
        doc.Page(0)->Layer(0)->Add(Rectangle(i));
    const std::string bytes = SaveBytes(doc);
    int32_t previous = 0;
    // The fractions must rise, because each pass also compares its count with the one of the pass
    // before. The lower bounds come to 237, 564 and 842 objects.
    for (double fraction : {0.34, 0.67, 0.95}) {
        SCOPED_TRACE(fraction);
        TMemStream input(bytes.substr(0, size_t(double(bytes.size()) * fraction)));
        TDiagramContainer copy;
        // The loader throws and still leaves its partial result in copy, so copy is examined after
        // the error.
        EXPECT_EQ(ErrorText([&] { LoadDiagramFromStream(copy, input); }), "Read less than expected");
        // These two stop the test on a wrong count, because the next line reaches into page 0 and
        // layer 0.
        ASSERT_EQ(copy.Count(), 1);
        ASSERT_EQ(copy.Page(0)->Count(), 1);
        const TDiagramLayer& kept = *copy.Page(0)->Layer(0);
        // Roughly in proportion to the cut: everything the decoder could decode is handed over.
        EXPECT_GT(kept.Count(), int32_t(991 * (fraction - 0.1)));
        EXPECT_LT(kept.Count(), 991);
        EXPECT_GT(kept.Count(), previous);
        previous = kept.Count();
        // The names must run R0, R1, R2 and so on without a gap, which shows that the kept objects
        // are the first ones of the file in their old order.
        for (int32_t i = 0; i < kept.Count(); ++i)
            ASSERT_EQ(kept.Object(i)->FName, "R" + std::to_string(i));
    }
}

TEST(DiagramFileCut, APaletteCutShortKeepsTheTemplatesReadBeforeTheCut) {
    TTemplateSheet sheet;
    for (int32_t i = 0; i < 991; ++i)
        sheet.Add(Rectangle(i));
    TMemStream saved;
    SavePaletteToStream(sheet, saved);
    const std::string bytes = saved.ToBytes();
    // Two thirds of the bytes would hold about 660 of the 991 templates; the bound of 500 below
    // leaves room for uneven compression.
    TMemStream input(bytes.substr(0, bytes.size() * 2 / 3));
    TTemplateSheet copy;
    EXPECT_EQ(ErrorText([&] { LoadPaletteFromStream(copy, input); }), "Read less than expected");
    EXPECT_GT(copy.Count(), 500);
    EXPECT_LT(copy.Count(), 991);
}

// A document of Pages pages, each with Layers layers of Objects rectangles.
void Build(TDiagramContainer& Doc, int Pages, int Layers, int Objects) {
    // New leaves a page with a layer in it, as the first test relies on. Clear takes that away, so
    // the document holds exactly the counts asked for.
    Doc.New();
    Doc.Clear();
    for (int p = 0; p < Pages; ++p) {
        TDiagramPage* page = Doc.AppendPage();
        page->FWidth = page->FHeight = 10000;
        for (int l = 0; l < Layers; ++l) {
            TDiagramLayer* layer = page->AppendLayer();
            for (int o = 0; o < Objects; ++o)
                layer->Add(Rectangle(o));
        }
    }
}

TEST(DiagramFileLimits, EachLimitStopsTheReadWithATextNamingWhatWasTooLarge) {
    // Each case below goes over one of these limits and stays within the others, so the error text
    // shows which check fired. The limits apply to the whole file: two pages of three layers make
    // 6 layers against 5, and three layers of seven rectangles make 21 objects against 20.
    TReadLimits small;
    small.Pages = 3;
    small.Layers = 5;
    small.Objects = 20;
    small.PicturePixels = 5000;
    small.Nesting = 2;
    small.InflatedBytes = 40000;
    struct Case {
        const char* Name;
        std::function<void(TDiagramContainer&)> Make;
        const char* Error;
        int KeptPages; // pages that stay after the error
    } cases[] = {
        {"pages", [](TDiagramContainer& d) { Build(d, 4, 1, 0); }, "Too many pages (more than 3)", 3},
        {"layers", [](TDiagramContainer& d) { Build(d, 2, 3, 0); }, "Too many layers (more than 5)", 2},
        {"objects", [](TDiagramContainer& d) { Build(d, 1, 3, 7); }, "Too many objects (more than 20)", 1},
        {"group members count as objects",
         [](TDiagramContainer& d) {
             // The ten rectangles stay in the layer beside the group that holds copies of them: 10
             // + 1 + 10 = 21 objects. Without counting members the file would hold only 11 and
             // pass.
             Build(d, 1, 1, 10);
             d.Page(0)->Layer(0)->SelectAll();
             d.Page(0)->Layer(0)->Add(TGroupObject::CreateGroup(*d.Page(0)->Layer(0), false));
         },
         "Too many objects (more than 20)", 1},
        {"pixels",
         [](TDiagramContainer& d) {
             Build(d, 1, 1, 0);
             // One picture has 60 x 50 = 3000 pixels and fits. The second brings the sum to 6000,
             // so the limit must add up over all pictures.
             for (int i = 0; i < 2; ++i) {
                 auto picture = TBitmapObject::CreateFromImage(picture_testing::SolidImage(60, 50, clRed));
                 d.Page(0)->Layer(0)->Add(std::move(picture));
             }
         },
         "Pictures too large (60 x 50 pixels; more than 5000 pixels in all)", 1},
        {"nesting",
         [](TDiagramContainer& d) {
             Build(d, 1, 1, 1);
             TDiagramLayer& layer = *d.Page(0)->Layer(0);
             // Each pass wraps what the layer holds in a new group, then deletes the originals
             // before adding it, so the layer again holds one object. Three passes put the
             // rectangle three groups deep, one more than allowed.
             for (int level = 0; level < 3; ++level) {
                 layer.SelectAll();
                 auto group = TGroupObject::CreateGroup(layer, false);
                 layer.DeleteSelected();
                 layer.Add(std::move(group));
             }
         },
         "Groups nested too deeply (more than 2 levels)", 1},
        {"inflated bytes",
         [](TDiagramContainer& d) {
             Build(d, 1, 1, 1);
             // A run of one letter packs into very few bytes, so the limit has to count what comes
             // out of the decompressor, not the size of the file.
             static_cast<TRectangleObject*>(d.Page(0)->Layer(0)->Object(0))->SetText(std::string(50000, 'x'));
         },
         "Data expands too far (more than 40000 bytes)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDiagramContainer doc;
        c.Make(doc);
        const std::string bytes = SaveBytes(doc);
        TDiagramContainer copy;
        TMemStream input(bytes);
        EXPECT_EQ(ErrorText([&] { LoadDiagramFromStream(copy, input, small); }), c.Error);
        EXPECT_EQ(copy.Count(), c.KeptPages);
        // The default limits read every one of these small files.
        TMemStream again(bytes);
        // Reads into the copy that still holds the partial result. The byte comparison below would
        // fail if any page of the failed read were left in it.
        EXPECT_EQ(ErrorText([&] { LoadDiagramFromStream(copy, again); }), "(no error)");
        EXPECT_EQ(SaveBytes(copy), bytes);
    }
}

TEST(DiagramFileLimits, APictureRecordAnnouncingTooManyPixelsFailsBeforeItsDataIsRead) {
    // A bitmap record that claims 32768 x 32768 pixels and carries a few bytes.
    TMemStream record;
    auto picture = TBitmapObject::CreateFromImage(picture_testing::SolidImage(2, 2, clRed));
    picture->SaveToStream(record);
    std::string bytes = record.ToBytes();
    // Counts back from the end of the record: 1 byte of opacity, 2 x 2 pixels of 3 bytes, 1 byte
    // of bits, and 4 bytes each for width and height, 22 in all.
    const size_t sizeAt = bytes.size() - 1 - 2 * 2 * 3 - 1 - 8; // width, height, bits, pixels, opacity
    // Overwrites width, then height, low byte first: 32768 becomes the bytes 00 80 00 00.
    for (int side = 0; side < 2; ++side) {
        const uint32_t v = 32768;
        for (int b = 0; b < 4; ++b)
            bytes[sizeAt + size_t(side * 4 + b)] = char((v >> (8 * b)) & 0xFF);
    }
    TMemStream input(bytes);
    TBitmapObject loaded;
    // The record still carries only 12 bytes of pixels. Getting the size error rather than one
    // about missing data shows that the announced size is checked first.
    EXPECT_EQ(ErrorText([&] { loaded.LoadFromStreamVersion(input, kDiagramVersion); }),
              "Pictures too large (32768 x 32768 pixels; more than " +
                  std::to_string(TReadLimits().PicturePixels) + " pixels in all)");
}

TEST(DiagramFileLimits, AnEndlessDeviceIsRejectedAtItsHeader) {
    TDiagramContainer doc;
    // The device never ends, so a loader that read the whole file before looking at the header
    // would not return.
    EXPECT_EQ(ErrorText([&] { LoadDiagramFromFile(doc, "/dev/zero"); }), "Invalid diagram");
    TTemplateSheet sheet;
    EXPECT_EQ(ErrorText([&] { sheet.LoadFromFile("/dev/zero"); }), "Invalid template palette");
    // Behind a valid header, endless zeros are no valid compressed data either.
    TMemStream zeros(std::string("\x03ZRd\x1A\x00", 6) + std::string(1 << 20, '\0'));
    // In raw deflate, zero bits open a stored block whose length is 0. Its check field must be the
    // complement of the length, and here that is 0 too, so decoding stops at the first block.
    EXPECT_EQ(ErrorText([&] { LoadDiagramFromStream(doc, zeros); }), "Error in compressed data");
}

} // namespace
} // namespace markplate
