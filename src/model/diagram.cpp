/*
 * Turns the document tree into records and back, and creates its pages and layers. One VisitRecord
 * walk per type serves both directions: the save and load methods hand the object to
 * WriteRecordFields or ReadRecordFields, and F.Fills() tells the walk that it is reading. The
 * container's walk descends into its pages and stencil, and a page's walk into its layers, so the
 * order of calls is the file layout.
 */
#include "model/diagram.h"

#include "model/record_fields.h"
#include "persistence/read_budget.h"

namespace markplate {

// The new layer has the default FLayerValue of -1, not this layer's value.
std::unique_ptr<TBaseObjectList> TDiagramLayer::CreateEmpty() const {
    return std::make_unique<TDiagramLayer>();
}

void TDiagramLayer::SaveToStream(TBaseStream& Stream) const {
    WriteRecordFields(*this, Stream);
}

void TDiagramLayer::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    ReadRecordFields(*this, Stream, Version);
}

void TDiagramLayer::VisitRecord(TRecordFields& F) {
    F.Int32("FLayerValue", FLayerValue);
    F.Objects("objects", *this, false);
}

TDiagramLayer* TDiagramPage::AppendLayer() {
    auto layer = std::make_unique<TDiagramLayer>();
    // Taken before the move, which leaves the local pointer null.
    TDiagramLayer* result = layer.get();
    TDynamicObjectList::Add(std::move(layer));
    return result;
}

void TDiagramPage::SaveToStream(TBaseStream& Stream) const {
    WriteRecordFields(*this, Stream);
}

void TDiagramPage::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    ReadRecordFields(*this, Stream, Version);
}

void TDiagramPage::VisitRecord(TRecordFields& F) {
    // Only a reading walk may empty the page; a writing walk still needs the layers.
    if (F.Fills())
        Clear();
    F.Int32("FWidth", FWidth);
    F.Int32("FHeight", FHeight);
    F.ShortText("FTitle", FTitle);
    uint16_t count = F.Fills() ? 0 : StoredCount(static_cast<size_t>(Count()), "layers");
    F.CountedItems("layers", count, [&](int Index) {
        if (!F.Fills()) {
            Layer(Index)->VisitRecord(F);
            return;
        }
        if (TReadBudget* budget = F.Budget())
            budget->ChargeLayers(1);
        // The layer joins the page before its record is read, so an error midway leaves it there
        // partly filled.
        AppendLayer()->VisitRecord(F);
    });
}

TDiagramContainer::TDiagramContainer() : FStencil(std::make_unique<TDiagramLayer>()) {}

TDiagramContainer::~TDiagramContainer() {
    // Members are destroyed before the base class, so without this call the stencil would go
    // before the pages.
    Clear();
    FStencil.reset();
}

TDiagramPage* TDiagramContainer::AppendPage() {
    auto page = std::make_unique<TDiagramPage>();
    TDiagramPage* result = page.get();
    TDynamicObjectList::Add(std::move(page));
    return result;
}

void TDiagramContainer::New() {
    Clear();
    InitPage(*AppendPage(), nullptr);
    FStencil->Clear();
    FAutoLineBreak = true;
    FObjectShadows = false;
}

void TDiagramContainer::SaveRecord(TBaseStream& Stream) const {
    WriteRecordFields(*this, Stream);
}

void TDiagramContainer::LoadRecordVersion(TBaseStream& Stream, int Version) {
    ReadRecordFields(*this, Stream, Version);
}

void TDiagramContainer::VisitRecord(TRecordFields& F) {
    const int version = F.Version();
    if (F.Fills()) {
        Clear();
        FStencil->Clear();
    }
    F.ShortText("FFontName", FFontName);
    F.Int32("FFontSize", FFontSize);
    F.Int32("FFontStyle", FFontStyle);
    // A version 22 record has no such field, so the character set becomes 1.
    if (version >= 23)
        F.UInt8("FFontCharset", FFontCharset);
    else
        FFontCharset = 1;
    uint8_t shadows = FObjectShadows ? 1 : 0, lineBreak = FAutoLineBreak ? 1 : 0;
    if (version >= 19)
        F.Flag("FObjectShadows", shadows);
    if (version >= 21)
        F.Flag("FAutoLineBreak", lineBreak);
    // The locals start with the old settings, hence the second version test: a version 20 record
    // leaves lineBreak untouched, and the setting must become false.
    if (F.Fills()) {
        FObjectShadows = version >= 19 && shadows != 0;
        FAutoLineBreak = version >= 21 && lineBreak != 0;
    }
    uint16_t count = F.Fills() ? 0 : StoredCount(static_cast<size_t>(Count()), "pages");
    F.CountedItems("pages", count, [&](int Index) {
        if (!F.Fills()) {
            Page(Index)->VisitRecord(F);
            return;
        }
        if (TReadBudget* budget = F.Budget())
            budget->ChargePages(1);
        AppendPage()->VisitRecord(F);
    });
    // For older records the stencil stays empty, as cleared above.
    if (version >= 5)
        F.Record("FStencil", [&] { FStencil->VisitRecord(F); });
}
void InitPage(TDiagramPage& Page, const TDiagramPage* Template) {
    Page.Clear();
    Page.AppendLayer()->FLayerValue = -1;
    if (Template != nullptr) {
        Page.FWidth = Template->FWidth;
        Page.FHeight = Template->FHeight;
    } else {
        Page.FWidth = kDefaultPageWidth;
        Page.FHeight = kDefaultPageHeight;
    }
}

std::string GetPageTitle(const TDiagramPage& Page, int32_t Index) {
    if (!Page.FTitle.empty())
        return Page.FTitle;
    // Widened before adding, so index 2147483647 gives "Page 2147483648" instead of overflowing.
    return "Page " + std::to_string(int64_t{Index} + 1);
}

} // namespace markplate
