/*
 * Moves object fields between variables and a binary stream behind matching sets of methods, so
 * one sequence of field calls can serve both loading and saving. The reader fills each variable
 * and the writer stores it with the same width and in the same order. Field names are not stored,
 * so a value is recognised only by its position, and a change to one class's layout needs the same
 * change in the other. Byte blocks that end early raise an error on reading, and point lists too
 * long for their 16-bit count are refused on writing.
 */
#include "model/record_fields.h"

#include "model/object_list.h"
#include "persistence/read_budget.h"

namespace markplate {

namespace {

void WritePointValues(TBaseStream& Stream, const TFloatPointArray& Points) {
    for (const TFloatPoint& p : Points) {
        Stream.WriteDouble(p.X);
        Stream.WriteDouble(p.Y);
    }
}

TFloatPointArray ReadPointValues(TBaseStream& Stream, int Count) {
    TFloatPointArray points;
    // Read point by point: a damaged count must not allocate more than the stream can deliver.
    for (int index = 0; index < Count; ++index) {
        // The coordinates are read in separate statements because the evaluation order of function
        // arguments is unspecified, which could swap x and y.
        const double x = Stream.ReadDouble();
        const double y = Stream.ReadDouble();
        points.push_back(FloatPoint(x, y));
    }
    return points;
}

} // namespace

// Converts a size to the 16-bit count used in the stream. 65535 still passes; 65536 raises an
// exception, where a bare cast would store 0.
uint16_t StoredCount(size_t Count, const char* What) {
    if (Count > UINT16_MAX)
        throw Exception(std::string("Too many ") + What + " to save");
    return static_cast<uint16_t>(Count);
}

// ---- Reading a stream ----

TStreamFieldReader::TStreamFieldReader(TBaseStream& Stream, int Version, const TObjectFactory* Classes)
    : FStream(Stream), FVersion(Version), FClasses(Classes) {}

// Defined here because destroying FScope needs the complete TReadScope type.
TStreamFieldReader::~TStreamFieldReader() = default;

// A factory given to the constructor replaces the general creation by tag entirely; its result is
// returned as it is.
std::unique_ptr<TBaseObject> TStreamFieldReader::CreateObject(int Tag) const {
    return FClasses != nullptr ? (*FClasses)(Tag) : CreateObjectFromTag(Tag);
}

TReadBudget* TStreamFieldReader::Budget() {
    // The scope is created on the first request and kept by the reader, so later requests reach
    // the same scope.
    if (!FScope)
        FScope = std::make_unique<TReadScope>(FStream);
    return &FScope->Budget();
}

void TStreamFieldReader::Int8(const char*, int8_t& Value) {
    Value = FStream.ReadInt8();
}
void TStreamFieldReader::UInt8(const char*, uint8_t& Value) {
    Value = FStream.ReadUInt8();
}
void TStreamFieldReader::Int16(const char*, int16_t& Value) {
    Value = FStream.ReadInt16();
}
void TStreamFieldReader::UInt16(const char*, uint16_t& Value) {
    Value = FStream.ReadUInt16();
}
void TStreamFieldReader::Int32(const char*, int32_t& Value) {
    Value = FStream.ReadInt32();
}
void TStreamFieldReader::Color(const char*, uint32_t& Value) {
    Value = FStream.ReadUInt32();
}
void TStreamFieldReader::Flag(const char*, uint8_t& Value) {
    // The byte is kept as read, so values other than 0 and 1 reach the caller unchanged.
    Value = FStream.ReadUInt8();
}
void TStreamFieldReader::Float32(const char*, float& Value) {
    Value = FStream.ReadFloat();
}
void TStreamFieldReader::ShortText(const char*, std::string& Value) {
    ReadShortString(Value, FStream);
}
void TStreamFieldReader::LongText(const char*, std::string& Value) {
    ReadLongString(Value, FStream);
}

void TStreamFieldReader::LongBytes(const char*, std::string& Value) {
    const int32_t size = FStream.ReadInt32();
    // The length is signed in the stream, so a negative one is refused before it is used as a
    // block size.
    if (size < 0)
        throw EStreamError("Invalid block size");
    Value = ReadByteBlock(FStream, size);
    // A shorter block than announced is an error here, otherwise the caller would take a truncated
    // value for a complete one.
    if (static_cast<int32_t>(Value.size()) < size)
        throw EStreamError("Read less than expected");
}

void TStreamFieldReader::Bytes(const char*, std::string& Value, size_t Count) {
    // A count above INT32_MAX would not survive the cast to the signed size below, so it is
    // reported in the same way as a short read.
    if (Count > static_cast<size_t>(INT32_MAX))
        throw EStreamError("Read less than expected");
    const auto size = static_cast<int32_t>(Count);
    Value = ReadByteBlock(FStream, size);
    if (static_cast<int32_t>(Value.size()) < size)
        throw EStreamError("Read less than expected");
}

void TStreamFieldReader::Rect(const char*, TRect& Value) {
    Value.Left = FStream.ReadInt32();
    Value.Top = FStream.ReadInt32();
    Value.Right = FStream.ReadInt32();
    Value.Bottom = FStream.ReadInt32();
}

void TStreamFieldReader::FloatPoints(const char*, TFloatPointArray& Value) {
    const int count = FStream.ReadUInt16();
    Value = ReadPointValues(FStream, count);
}

void TStreamFieldReader::Points(const char*, std::vector<TPoint>& Value) {
    const uint16_t count = FStream.ReadUInt16();
    std::vector<TPoint> points;
    // The 16-bit count limits this reservation to 65535 points, even when the count is damaged.
    points.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t x = FStream.ReadInt32();
        const int32_t y = FStream.ReadInt32();
        points.push_back(TPoint{x, y});
    }
    // The points are gathered aside and moved in last, so an exception part-way leaves Value as it
    // was.
    Value = std::move(points);
}

void TStreamFieldReader::PointsOrDefault(const char*, const char*, int16_t& Count, TFloatPointArray& Value) {
    Count = FStream.ReadInt16();
    Value.clear();
    // A negative count means that no coordinates follow. Both -1 and 0 leave Value empty, and
    // Count lets the caller tell them apart; a count of 3 reads six doubles.
    if (Count >= 0)
        Value = ReadPointValues(FStream, Count);
}

void TStreamFieldReader::PresenceFlag(const char*, const char*, uint8_t& Value) {
    Value = FStream.ReadUInt8();
}

// Consumes nothing, so the next field is read from the same stream position.
void TStreamFieldReader::Absent(const char*) {}

// The count comes from the caller and is not read here, unlike in CountedItems.
void TStreamFieldReader::Items(const char*, const char*, int Count, const std::function<void(int)>& Item) {
    for (int index = 0; index < Count; ++index)
        Item(index);
}

void TStreamFieldReader::CountedItems(const char*, uint16_t& Count, const std::function<void(int)>& Item) {
    // Count is set before the first call of Item, so the callback can already rely on it.
    Count = FStream.ReadUInt16();
    for (int index = 0; index < Count; ++index)
        Item(index);
}

// A record has no marker or length in the stream; its fields simply follow one another.
void TStreamFieldReader::Record(const char*, const std::function<void()>& Fields) {
    Fields();
}

void TStreamFieldReader::Objects(const char*, TBaseObjectList& List, bool Nested) {
    if (!Nested) {
        List.LoadObjectListRecord(*this);
        return;
    }
    // The guard needs a name so that it lives until the list is loaded; an unnamed temporary would
    // end with its own statement.
    const TNestedRead nested(FStream);
    List.LoadObjectListRecord(*this);
}

void TStreamFieldReader::Refuse(const char*, const std::string&,
                                const std::function<void()>& RaiseLoadError) {
    // The callback is expected to throw its own error. If it returns, the exception below still
    // keeps the load from continuing.
    RaiseLoadError();
    throw EInvalidDiagram();
}

// ---- Writing a stream ----

TStreamFieldWriter::TStreamFieldWriter(TBaseStream& Stream, const TBaseObjectList* Selection)
    : FStream(Stream), FSelection(Selection) {}

// Saving uses the current file version, so field lists that depend on the version take their
// newest form.
int TStreamFieldWriter::Version() const {
    return kDiagramFileVersion;
}

void TStreamFieldWriter::Int8(const char*, int8_t& Value) {
    FStream.WriteInt8(Value);
}
void TStreamFieldWriter::UInt8(const char*, uint8_t& Value) {
    FStream.WriteUInt8(Value);
}
void TStreamFieldWriter::Int16(const char*, int16_t& Value) {
    FStream.WriteInt16(Value);
}
void TStreamFieldWriter::UInt16(const char*, uint16_t& Value) {
    FStream.WriteUInt16(Value);
}
void TStreamFieldWriter::Int32(const char*, int32_t& Value) {
    FStream.WriteInt32(Value);
}
void TStreamFieldWriter::Color(const char*, uint32_t& Value) {
    FStream.WriteUInt32(Value);
}
void TStreamFieldWriter::Flag(const char*, uint8_t& Value) {
    FStream.WriteUInt8(Value);
}
void TStreamFieldWriter::Float32(const char*, float& Value) {
    FStream.WriteFloat(Value);
}
void TStreamFieldWriter::ShortText(const char*, std::string& Value) {
    WriteShortString(Value, FStream);
}
void TStreamFieldWriter::LongText(const char*, std::string& Value) {
    WriteLongString(Value, FStream);
}

void TStreamFieldWriter::LongBytes(const char* Name, std::string& Value) {
    // The size is stored as a signed 32-bit number, and a larger one could come back negative,
    // which the reader refuses.
    if (Value.size() > static_cast<size_t>(INT32_MAX))
        throw Exception(std::string(Name) + " too large");
    FStream.WriteInt32(static_cast<int32_t>(Value.size()));
    FStream.WriteBytes(Value);
}

// Writes the whole of Value with neither a length nor a check against the count. Value must
// therefore have exactly the length that the reader will be asked for.
void TStreamFieldWriter::Bytes(const char*, std::string& Value, size_t) {
    FStream.WriteBytes(Value);
}

void TStreamFieldWriter::Rect(const char*, TRect& Value) {
    FStream.WriteInt32(Value.Left);
    FStream.WriteInt32(Value.Top);
    FStream.WriteInt32(Value.Right);
    FStream.WriteInt32(Value.Bottom);
}

void TStreamFieldWriter::FloatPoints(const char*, TFloatPointArray& Value) {
    // The check comes before the first write, so a refused list leaves no partial field in the
    // stream.
    if (Value.size() > UINT16_MAX)
        throw Exception("Too many link points");
    FStream.WriteUInt16(static_cast<uint16_t>(Value.size()));
    WritePointValues(FStream, Value);
}

void TStreamFieldWriter::Points(const char*, std::vector<TPoint>& Value) {
    FStream.WriteUInt16(StoredCount(Value.size(), "points"));
    for (const TPoint& p : Value) {
        FStream.WriteInt32(p.X);
        FStream.WriteInt32(p.Y);
    }
}

// Count is written as given and not derived from Value. When it is not negative it must equal the
// number of points, because the reader takes exactly that many; with -1 only the count itself is
// written.
void TStreamFieldWriter::PointsOrDefault(const char*, const char*, int16_t& Count, TFloatPointArray& Value) {
    FStream.WriteInt16(Count);
    if (Count >= 0)
        WritePointValues(FStream, Value);
}

void TStreamFieldWriter::PresenceFlag(const char*, const char*, uint8_t& Value) {
    FStream.WriteUInt8(Value);
}

void TStreamFieldWriter::Absent(const char*) {}

void TStreamFieldWriter::Items(const char*, const char*, int Count, const std::function<void(int)>& Item) {
    for (int index = 0; index < Count; ++index)
        Item(index);
}

void TStreamFieldWriter::CountedItems(const char*, uint16_t& Count, const std::function<void(int)>& Item) {
    // Item must write exactly Count entries, since the reader repeats its own callback that often.
    FStream.WriteUInt16(Count);
    for (int index = 0; index < Count; ++index)
        Item(index);
}

void TStreamFieldWriter::Record(const char*, const std::function<void()>& Fields) {
    Fields();
}

// The nesting argument matters only for reading; the stored form is the same either way.
void TStreamFieldWriter::Objects(const char*, TBaseObjectList& List, bool) {
    List.SaveObjectListRecord(FStream);
}

void TStreamFieldWriter::Refuse(const char*, const std::string&,
                                const std::function<void()>& RaiseLoadError) {
    RaiseLoadError();
    throw EInvalidDiagram();
}

} // namespace markplate
