#include "objects/host_picture.h"

#include "model/rectangle_object.h"
#include "objects/bitmap_object.h"
#include "objects/diagram_file.h"
#include "persistence/mem_stream.h"
#include "raster/pixel_format.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

// A session's document: the host's picture first in the stencil, then another stencil object.
void FillLikeASession(TDiagramContainer& Doc, bool Marked) {
    Doc.New();
    Doc.FStencil->Add(TBitmapObject::CreateFromImage(TLinearBitmap(4, 3, pf24bit)));
    if (Marked)
        MarkHostPicture(Doc);
    Doc.FStencil->Add(TBaseObject::CreateNew<TRectangleObject>());
}

TDiagramContainer& ThroughAFile(const TDiagramContainer& Doc, TDiagramContainer& Copy) {
    TMemStream file;
    SaveDiagramToStream(Doc, file);
    TMemStream input(file.ToBytes());
    LoadDiagramFromStream(Copy, input);
    return Copy;
}

// The mark survives the file and only the marked picture is left out; a stencil without the mark (a file
// of another program, or of a layer value of its own) is drawn whole.
TEST(HostPicture, TheMarkSurvivesTheFileAndOnlyThePictureIsLeftOut) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        TDiagramContainer doc, copy;
        FillLikeASession(doc, marked);
        ThroughAFile(doc, copy);
        EXPECT_EQ(FindHostPicture(copy) != nullptr, marked);
        EXPECT_EQ(RemoveHostPicture(copy), marked);
        ASSERT_EQ(copy.FStencil->Count(), marked ? 1 : 2);
        EXPECT_NE(dynamic_cast<TRectangleObject*>(copy.FStencil->Object(copy.FStencil->Count() - 1)),
                  nullptr);
        EXPECT_FALSE(RemoveHostPicture(copy));
    }

    // A marked stencil whose first object is no picture keeps it.
    TDiagramContainer doc;
    doc.New();
    doc.FStencil->Add(TBaseObject::CreateNew<TRectangleObject>());
    MarkHostPicture(doc);
    EXPECT_FALSE(RemoveHostPicture(doc));
    EXPECT_EQ(doc.FStencil->Count(), 1);
}

} // namespace
} // namespace markplate
