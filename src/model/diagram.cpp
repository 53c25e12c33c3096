#include "model/diagram.h"

#include "persistence/read_budget.h"

namespace markplate {

namespace {

// Page and layer counts are stored in 16 bits.
constexpr int32_t kMaxStoredCount = 65535;

void WriteCount(TBaseStream& Stream, int32_t Count, const char* What) {
    if (Count > kMaxStoredCount)
        throw Exception(std::string("Too many ") + What + " to save");
    Stream.WriteUInt16(static_cast<uint16_t>(Count));
}

} // namespace

std::unique_ptr<TBaseObjectList> TDiagramLayer::CreateEmpty() const {
    return std::make_unique<TDiagramLayer>();
}

void TDiagramLayer::SaveToStream(TBaseStream& Stream) const {
    Stream.WriteInt32(FLayerValue);
    SaveObjectListRecord(Stream);
}

void TDiagramLayer::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    FLayerValue = Stream.ReadInt32();
    LoadObjectListRecord(Stream, Version);
}

TDiagramLayer* TDiagramPage::AppendLayer() {
    auto layer = std::make_unique<TDiagramLayer>();
    TDiagramLayer* result = layer.get();
    TDynamicObjectList::Add(std::move(layer));
    return result;
}

void TDiagramPage::SaveToStream(TBaseStream& Stream) const {
    Stream.WriteInt32(FWidth);
    Stream.WriteInt32(FHeight);
    WriteShortString(FTitle, Stream);
    WriteCount(Stream, Count(), "layers");
    for (int32_t i = 0; i < Count(); ++i)
        Layer(i)->SaveToStream(Stream);
}

void TDiagramPage::LoadFromStreamVersion(TBaseStream& Stream, int Version) {
    Clear();
    FWidth = Stream.ReadInt32();
    FHeight = Stream.ReadInt32();
    ReadShortString(FTitle, Stream);
    TReadScope scope(Stream);
    uint16_t count = Stream.ReadUInt16();
    for (uint16_t i = 0; i < count; ++i) {
        scope.Budget().ChargeLayers(1);
        AppendLayer()->LoadFromStreamVersion(Stream, Version);
    }
}

TDiagramContainer::TDiagramContainer() : FStencil(std::make_unique<TDiagramLayer>()) {}

TDiagramContainer::~TDiagramContainer() {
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
    WriteShortString(FFontName, Stream);
    Stream.WriteInt32(FFontSize);
    Stream.WriteInt32(FFontStyle);
    Stream.WriteUInt8(FFontCharset);
    Stream.WriteBool(FObjectShadows);
    Stream.WriteBool(FAutoLineBreak);
    WriteCount(Stream, Count(), "pages");
    for (int32_t i = 0; i < Count(); ++i)
        Page(i)->SaveToStream(Stream);
    FStencil->SaveToStream(Stream);
}

void TDiagramContainer::LoadRecordVersion(TBaseStream& Stream, int Version) {
    Clear();
    FStencil->Clear();
    ReadShortString(FFontName, Stream);
    FFontSize = Stream.ReadInt32();
    FFontStyle = Stream.ReadInt32();
    FFontCharset = Version >= 23 ? Stream.ReadUInt8() : 1;
    FObjectShadows = Version >= 19 ? Stream.ReadBool() : false;
    FAutoLineBreak = Version >= 21 ? Stream.ReadBool() : false;
    TReadScope scope(Stream);
    uint16_t count = Stream.ReadUInt16();
    for (uint16_t i = 0; i < count; ++i) {
        scope.Budget().ChargePages(1);
        AppendPage()->LoadFromStreamVersion(Stream, Version);
    }
    if (Version >= 5)
        FStencil->LoadFromStreamVersion(Stream, Version);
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
    return "Page " + std::to_string(int64_t{Index} + 1);
}

} // namespace markplate
