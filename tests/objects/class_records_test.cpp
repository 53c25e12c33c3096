/*
 * Builds a filled sample of every class tag, writes it to a memory stream and reads it back, so
 * that reader and writer are held to the same bytes. SampleObject supplies the object and RecordOf
 * its bytes; the round-trip and cut-short tests run both over the whole tag range. The last test
 * goes up to whole diagram files and takes away the process-wide object factory for a while.
 */
#include "model/base_object.h"
#include "model/diagram.h"
#include "model/object_list.h"
#include "objects/bitmap_object.h"
#include "objects/class_table.h"
#include "objects/diagram_file.h"
#include "objects/picture_object.h"
#include "persistence/mem_stream.h"
#include "picture_test_support.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

// An object of the class with its defaults and fields that differ from a blank object's.
std::unique_ptr<TBaseObject> SampleObject(int Tag) {
    std::unique_ptr<TBaseObject> object = CreateObjectOfClass(Tag);
    // Pictures are made from a picture, not with class defaults.
    if (!dynamic_cast<TPictureObject*>(object.get()))
        object->InitNew(nullptr);
    object->FName = "sample " + std::to_string(Tag);
    object->FRect = TRect{-700, 1200, 9000, 4400};
    object->FAnchors = anLeft | anScaleY;
    if (auto* bitmap = dynamic_cast<TBitmapObject*>(object.get())) {
        // An 8-bit picture with a mask: the palette and the mask block are stored too.
        bitmap->FBitmap = std::make_shared<TLinearBitmap>(picture_testing::GreyImage(3, 2, 90));
        bitmap->FMask = MakeOpacityMask(picture_testing::GreyImage(3, 2, 7));
        bitmap->FHalftone = true;
        bitmap->FAlpha = 33;
    }
    return object;
}

std::string RecordOf(const TBaseObject& Object) {
    TMemStream stream;
    Object.SaveToStream(stream);
    return stream.ToBytes();
}

TEST(ClassRecords, EveryClassReadsBackTheRecordItWritesByteForByte) {
    for (int tag = static_cast<int>(kFirstClassTag); tag <= static_cast<int>(kLastClassTag); ++tag) {
        SCOPED_TRACE(tag);
        const std::unique_ptr<TBaseObject> sample = SampleObject(tag);
        EXPECT_EQ(static_cast<int>(sample->ClassTag()), tag);
        const std::string record = RecordOf(*sample);

        TMemStream reader(record);
        const std::unique_ptr<TBaseObject> loaded = CreateObjectOfClass(tag);
        loaded->LoadFromStreamVersion(reader, kDiagramFileVersion);
        EXPECT_EQ(reader.Available(), 0) << "the reader left bytes of the record";
        EXPECT_EQ(loaded->FName, sample->FName);
        EXPECT_EQ(loaded->FRect, sample->FRect);
        // Writing the loaded object again also compares the stored fields not named above, such as
        // a bitmap's mask: a value lost in loading would change the bytes.
        EXPECT_EQ(RecordOf(*loaded), record);
    }
}

TEST(ClassRecords, ARecordCutShortFailsForEveryClass) {
    for (int tag = static_cast<int>(kFirstClassTag); tag <= static_cast<int>(kLastClassTag); ++tag) {
        SCOPED_TRACE(tag);
        const std::string record = RecordOf(*SampleObject(tag));
        // The round trip above shows that a reader uses the whole record, so even one byte missing
        // at the end has to raise an exception.
        TMemStream reader(record.substr(0, record.size() - 1));
        EXPECT_THROW(CreateObjectOfClass(tag)->LoadFromStreamVersion(reader, kDiagramFileVersion), Exception);
    }
}

// Files bring the class table along: they read without the process's one, which only copies need.
TEST(ClassRecords, FilesReadWithoutAnInstalledClassTable) {
    TDiagramContainer doc;
    doc.New();
    doc.Page(0)->Layer(0)->Add(SampleObject(static_cast<int>(TClassTag::Rectangle)));
    TMemStream file;
    SaveDiagramToStream(doc, file);

    // The factory is shared by the whole process and has to be put back for later tests. The
    // checks in between are EXPECT ones, which go on after a failure; an ASSERT would return
    // before the restore.
    const TObjectFactory installed = SetObjectFactory(nullptr);
    TMemStream reader(file.ToBytes());
    TDiagramContainer loaded;
    EXPECT_NO_THROW(LoadDiagramFromStream(loaded, reader));
    TBaseObjectList copies;
    EXPECT_THROW(copies.CopyObjectsFrom(*loaded.Page(0)->Layer(0), false), Exception);
    SetObjectFactory(installed);
    EXPECT_EQ(loaded.Page(0)->Layer(0)->Count(), 1);
}

} // namespace
} // namespace markplate
