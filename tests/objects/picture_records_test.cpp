/*
 * Saves and reloads a layer of three picture kinds, as a whole diagram file and as single records,
 * and compares the bytes. The same layer then supplies valid records that are cut short or
 * altered, and loading those must throw. FillLayer feeds both tests, so a new kind of picture
 * added there goes through the round trip, the cloning and the cutting.
 */
#include "model/diagram.h"
#include "model/record_fields.h"
#include "objects/bitmap_object.h"
#include "objects/diagram_file.h"
#include "objects/inherited_layer_object.h"
#include "objects/metafile_object.h"
#include "persistence/mem_stream.h"
#include "picture_test_support.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

using picture_testing::GreyImage;
using picture_testing::SolidImage;

Metafile SmallPicture() {
    MetafileRecorder recorder(8, 4);
    recorder.GetCanvas().SetBrush(Brush::SolidBrush(0x00FF00));
    recorder.GetCanvas().FillRect(TRect{0, 0, 8, 4});
    return recorder.Finish();
}

// The order matters, because the tests fetch the objects by index: 0 is the bitmap, 1 the metafile
// and 2 the inherited layer. The values differ from one another so that swapped fields would show.
void FillLayer(TDiagramLayer& Layer) {
    const TLinearBitmap mask = GreyImage(3, 2, 40);
    auto bitmap = TBitmapObject::CreateFromImage(SolidImage(3, 2, 0x112233), &mask);
    bitmap->FRect = TRect{0, 0, 3000, 2000};
    bitmap->SetProperty(propAlpha, int32_t{200});
    bitmap->SetProperty(propLinkPoints, TFloatPointArray{FloatPoint(0.5, 1)});
    Layer.Add(std::move(bitmap));
    auto metafile = TMetafileObject::CreateFromMetafile(SmallPicture());
    metafile->FRect = TRect{100, 200, 900, 600};
    metafile->FAngle = 1.5f;
    Layer.Add(std::move(metafile));
    auto inherited = TInheritedLayerObject::CreateForLayer(-1, nullptr, 2);
    inherited->FRect = TRect{0, 0, 5000, 5000};
    Layer.Add(std::move(inherited));
}

TEST(PictureRecords, DiagramFileAndClonesKeepEveryPictureExactly) {
    TDiagramContainer doc;
    doc.New();
    FillLayer(*doc.Page(0)->Layer(0));

    TMemStream first;
    SaveDiagramToStream(doc, first);
    TMemStream reader(first.ToBytes());
    TDiagramContainer loaded;
    LoadDiagramFromStream(loaded, reader);
    TMemStream second;
    SaveDiagramToStream(loaded, second);
    // Equal bytes alone would not notice a field that is missing from both saves, so the checks
    // below also look at the loaded values.
    EXPECT_EQ(second.ToBytes(), first.ToBytes());

    const TDiagramLayer& layer = *loaded.Page(0)->Layer(0);
    ASSERT_EQ(layer.Count(), 3);
    const auto* bitmap = dynamic_cast<const TBitmapObject*>(layer.Object(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->FBitmap->GetPixel(2, 1), 0x112233u);
    ASSERT_TRUE(bitmap->FMask);
    EXPECT_EQ(bitmap->FMask->ScanLine(1)[2], 40);
    EXPECT_EQ(bitmap->FAlpha, 200);
    const auto* metafile = dynamic_cast<const TMetafileObject*>(layer.Object(1));
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(metafile->FMetafile.Bytes(), SmallPicture().Bytes());
    EXPECT_EQ(metafile->FAngle, 1.5f);
    const auto* inherited = dynamic_cast<const TInheritedLayerObject*>(layer.Object(2));
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->FPageOffset, -1);
    EXPECT_EQ(inherited->FLayerIndex, 2);

    // The clone is compared through its saved record, which covers the fields of each class
    // without naming them here.
    for (int32_t index = 0; index < layer.Count(); ++index) {
        std::unique_ptr<TBaseObject> copy = layer.Object(index)->Clone();
        ASSERT_TRUE(copy);
        TMemStream original, cloned;
        layer.Object(index)->SaveToStream(original);
        copy->SaveToStream(cloned);
        EXPECT_EQ(cloned.ToBytes(), original.ToBytes()) << layer.Object(index)->ClassName();
    }
}

TEST(PictureRecords, TruncatedOrDamagedRecordsRaiseInsteadOfReadingPastTheirData) {
    TDiagramLayer layer;
    FillLayer(layer);
    for (int32_t index = 0; index < layer.Count(); ++index) {
        TMemStream saved;
        layer.Object(index)->SaveToStream(saved);
        const std::string bytes = saved.ToBytes();
        // Tries each proper prefix, from the empty one to one byte short of the whole; the full
        // length is left out because it loads. A new blank object per try keeps a partly read
        // record from affecting the next.
        for (size_t length = 0; length < bytes.size(); ++length) {
            TMemStream reader(bytes.substr(0, length));
            std::unique_ptr<TBaseObject> blank = layer.Object(index)->CreateBlank();
            EXPECT_THROW(blank->LoadFromStreamVersion(reader, 26), Exception)
                << layer.Object(index)->ClassName() << " cut at " << length;
        }
    }

    // Damaged bitmap headers: the fields after the picture record are halftone, mask flag, width,
    // height and bits per pixel.
    TMemStream saved;
    layer.Object(0)->SaveToStream(saved);
    const std::string bytes = saved.ToBytes();
    TMemStream head;
    TStreamFieldWriter headWriter(head);
    // Writing just the picture part measures where the bitmap's own fields start, so the offsets
    // below hold even if that part changes length. Halftone and mask flag take one byte each,
    // which puts the width at +2, the height at +6 and the bits per pixel at +10.
    static_cast<TBitmapObject*>(layer.Object(0))->TPictureObject::VisitRecord(headWriter);
    const size_t header = head.ToBytes().size();
    struct Damage {
        const char* name;
        size_t offset;
        std::string value;
    } damages[] = {
        {"negative width", header + 2, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"huge size", header + 2, std::string("\xFF\xFF\xFF\x7F", 4)},
        {"16 bits per pixel", header + 10, std::string("\x10", 1)},
    };
    // Each value replaces as many bytes as it has, so the rest of the record stays in place.
    // Stored low byte first, the two widths read as -1 and 2147483647. The bitmap must still be
    // empty after the throw, so the header has to be refused before an image is set up.
    for (const Damage& damage : damages) {
        std::string damaged = bytes;
        damaged.replace(damage.offset, damage.value.size(), damage.value);
        TMemStream reader(damaged);
        TBitmapObject blank;
        EXPECT_THROW(blank.LoadFromStreamVersion(reader, 26), Exception) << damage.name;
        EXPECT_FALSE(blank.FBitmap->Present()) << damage.name;
    }
}

} // namespace
} // namespace markplate
