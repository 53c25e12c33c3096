// The document: a container of pages plus one global stencil layer drawn beneath every page; a page is
// a sized sheet of layers; a layer is an object list.
#pragma once

#include "model/object_list.h"
#include "persistence/dynamic_list.h"

#include <memory>
#include <string>

namespace markplate {

class TRecordFields;

// The default page: 210 mm x 297 mm.
constexpr int32_t kDefaultPageWidth = 529200;
constexpr int32_t kDefaultPageHeight = 748440;

class TDiagramLayer : public TBaseObjectList {
public:
    // -1 for every layer the program creates; kept with the layer, interpreted by nobody.
    int32_t FLayerValue = -1;

    std::string ClassName() const override { return "TDiagramLayer"; }
    std::unique_ptr<TBaseObjectList> CreateEmpty() const override;

    // The layer record: the layer value, then the object list record.
    void SaveToStream(TBaseStream& Stream) const override;
    void LoadFromStreamVersion(TBaseStream& Stream, int Version) override;
    // Walks the layer record's fields in file order.
    void VisitRecord(TRecordFields& Fields);
    int32_t SelectionLayerValue() const override { return FLayerValue; }
};

class TDiagramPage : public TDynamicObjectList {
public:
    // Empty means the automatic title "Page n".
    std::string FTitle;
    int32_t FWidth = 0;
    int32_t FHeight = 0;

    std::string ClassName() const override { return "TDiagramPage"; }

    TDiagramLayer* Layer(int32_t Index) const { return ItemAs<TDiagramLayer>(Index); }
    // Appends a new empty layer (value -1) and returns it.
    TDiagramLayer* AppendLayer();

    // The page record: width, height, title, layer count and the layer records.
    void SaveToStream(TBaseStream& Stream) const override;
    // Replaces the page's layers by those of a page record of the given version.
    virtual void LoadFromStreamVersion(TBaseStream& Stream, int Version);
    // Walks the page record's fields in file order.
    void VisitRecord(TRecordFields& Fields);

private:
    using TDynamicObjectList::Add;
    using TDynamicObjectList::Insert;
    using TDynamicObjectList::Put;
};

class TDiagramContainer : public TDynamicObjectList {
public:
    // Default text font; an empty name means "Arial" at 10 points with character set 1.
    std::string FFontName;
    int32_t FFontSize = 10;
    int32_t FFontStyle = 0; // bold 1, italic 2, underline 4, strikeout 8
    uint8_t FFontCharset = 1;
    // Drawn beneath every page.
    std::unique_ptr<TDiagramLayer> FStencil;
    bool FObjectShadows = false;
    bool FAutoLineBreak = false;

    TDiagramContainer();
    // Frees the pages (with their layers and objects), then the stencil.
    ~TDiagramContainer() override;
    std::string ClassName() const override { return "TDiagramContainer"; }

    TDiagramPage* Page(int32_t Index) const { return ItemAs<TDiagramPage>(Index); }
    // Appends a new page without layers and returns it.
    TDiagramPage* AppendPage();

    // One default page with one layer, an empty stencil, automatic line breaks on and shadows off. The
    // default font is kept.
    void New();

    // The container record (settings, pages, stencil), uncompressed; the file layer adds the header and
    // the compression around it.
    void SaveRecord(TBaseStream& Stream) const;
    // Reads a container record of the given version after removing all pages and emptying the stencil.
    // On an error the pages and objects read so far stay.
    void LoadRecordVersion(TBaseStream& Stream, int Version);
    // Walks the container record's fields in file order.
    void VisitRecord(TRecordFields& Fields);

private:
    using TDynamicObjectList::Add;
    using TDynamicObjectList::Insert;
    using TDynamicObjectList::Put;
};

// Clears the page's layers and gives it one new layer; the size comes from Template when given,
// otherwise the default page size. The title stays.
void InitPage(TDiagramPage& Page, const TDiagramPage* Template);
// The page's title, or "Page n" with n = Index + 1 when it has none.
std::string GetPageTitle(const TDiagramPage& Page, int32_t Index);
inline void GetPageTitle(const TDiagramPage& Page, int32_t Index, std::string& S) {
    S = GetPageTitle(Page, Index);
}

} // namespace markplate
