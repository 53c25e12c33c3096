#include "cli/diagram_json.h"

#include "cli/command.h"
#include "objects/diagram_file.h"
#include "objects/palette_file.h"
#include "objects/template_sheet.h"
#include "persistence/deflate.h"
#include "persistence/mem_stream.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <QByteArray>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace markplate::cli {

using nlohmann::json;

namespace {

constexpr int kVersion = kDiagramVersion;

// The most a file's compressed body may inflate to. It matches the largest file read whole, so every
// file that build can write dumps again; real drawings, photographs included, stay far below it.
constexpr size_t kMaxRecordBytes = kMaxWholeFileBytes;

// The most values (numbers, texts, lists, objects) the JSON form of one file may hold, read or written.
// A JSON value costs some 40 to 60 bytes in memory, so this keeps either direction within about half a
// gigabyte; a drawing of a quarter of a million objects still fits.
constexpr size_t kMaxJsonValues = size_t{8} << 20;

[[noreturn]] void RaiseTooManyValues() {
    throw Exception("the JSON form would hold more than " + std::to_string(kMaxJsonValues) +
                    " values, more than any drawing needs");
}

// Groups nest; neither a file nor a description may exhaust the stack.
constexpr int kMaxDepth = 200;

// The class tags of the records.
enum ClassTag : int {
    kText = 1,
    kRectangle = 2,
    kEllipse = 3,
    kStraightLine = 4,
    kAxisLine = 5,
    kBitmap = 6,
    kMetafile = 7,
    kGroup = 8,
    kPolygon = 9,
    kFlowchart = 10,
    kCurve = 11,
    kInheritedLayer = 12,
};

const char* ClassOfTag(int tag) {
    static const char* const names[] = {nullptr,
                                        "TTextObject",
                                        "TRectangleObject",
                                        "TEllipseObject",
                                        "TStraightLineObject",
                                        "TAxisLineObject",
                                        "TBitmapObject",
                                        "TMetafileObject",
                                        "TGroupObject",
                                        "TPolygonObject",
                                        "TFlowchartObject",
                                        "TCurveLineObject",
                                        "TInheritedLayerObject"};
    return tag >= kText && tag <= kInheritedLayer ? names[tag] : nullptr;
}

// Records that begin with the text record.
bool IsTextBased(int tag) {
    return tag != kBitmap && tag != kMetafile && tag != kGroup && tag != kInheritedLayer;
}
// Text-based records that add a line width and colour: all but the text itself.
bool IsLined(int tag) {
    return IsTextBased(tag) && tag != kText;
}
bool IsShape(int tag) {
    return tag == kRectangle || tag == kEllipse || tag == kPolygon || tag == kFlowchart;
}
bool IsPicture(int tag) {
    return tag == kBitmap || tag == kMetafile || tag == kInheritedLayer;
}

class JsonFormError : public Exception {
public:
    explicit JsonFormError(const std::string& message) : Exception(message) {}
};

// ---- Record bytes ----

// Reads the uncompressed record bytes of the current version.
class RecordReader {
public:
    explicit RecordReader(const std::string& bytes) : FBytes(bytes) {}

    const char* Take(size_t count) {
        if (count > FBytes.size() - FPos)
            throw EInOutError("Read less than expected");
        const char* p = FBytes.data() + FPos;
        FPos += count;
        return p;
    }
    template <class T> T Value() {
        T v;
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    int32_t I32() { return Value<int32_t>(); }
    uint16_t U16() { return Value<uint16_t>(); }
    uint8_t U8() { return Value<uint8_t>(); }
    std::string Bytes(size_t count) { return std::string(Take(count), count); }
    std::string ShortString() { return Bytes(U16()); }
    std::string LongString() {
        int32_t n = I32();
        if (n < 0)
            throw EInOutError("Read less than expected");
        return Bytes(static_cast<size_t>(n));
    }
    bool AtEnd() const { return FPos == FBytes.size(); }
    // Counts JSON values about to be made from the record against the budget of the JSON form.
    void Spend(size_t values) {
        if (values > kMaxJsonValues - FSpent)
            RaiseTooManyValues();
        FSpent += values;
    }

private:
    const std::string& FBytes;
    size_t FPos = 0;
    size_t FSpent = 0;
};

class RecordWriter {
public:
    std::string Out;
    template <class T> void Value(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        Out.append(b, sizeof(T));
    }
    void I32(int32_t v) { Value(v); }
    void U16(uint16_t v) { Value(v); }
    void U8(uint8_t v) { Value(v); }
    void Bytes(const std::string& s) { Out += s; }
};

// ---- JSON values, each checked against the type and range its record field has ----

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

int64_t IntegerValue(const json& value, const std::string& what, int64_t min, int64_t max) {
    int64_t n;
    if (value.is_boolean()) {
        n = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_unsigned()) {
        // Above the signed range the value would wrap into it.
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(max))
            throw JsonFormError(what + " is out of range (" + std::to_string(min) + " to " +
                                std::to_string(max) + ")");
        n = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else {
        throw JsonFormError(what + " is not an integer");
    }
    if (n < min || n > max)
        throw JsonFormError(what + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                            ")");
    return n;
}

int32_t Int32Value(const json& value, const std::string& what) {
    return static_cast<int32_t>(IntegerValue(value, what, INT32_MIN, INT32_MAX));
}

// Floating-point fields are JSON numbers when finite, else "bits:N" with N the value's bit pattern.
template <class Float, class Bits> Float FloatValue(const json& value, const std::string& what) {
    if (value.is_number()) {
        const double v = value.get<double>();
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<Float>::max()))
            throw JsonFormError(what + " is too large for a " + std::to_string(8 * sizeof(Float)) +
                                "-bit float");
        return static_cast<Float>(v);
    }
    if (value.is_string() && value.get<std::string>().starts_with("bits:")) {
        if (auto bits = ParseNumber<Bits>(std::string_view(value.get<std::string>()).substr(5)))
            return std::bit_cast<Float>(*bits);
        throw JsonFormError(what + " has \"bits:\" without a whole number from 0 to " +
                            std::to_string(std::numeric_limits<Bits>::max()));
    }
    throw JsonFormError(what + " is not a number");
}

template <class Float, class Bits> json FloatJson(Float v) {
    if (std::isfinite(v))
        return static_cast<double>(v);
    return "bits:" + std::to_string(std::bit_cast<Bits>(v));
}

std::string Base64(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// A 0/1 byte reads as a boolean; any other stored value stays a number so that it is written back.
json Flag(uint8_t v) {
    return v <= 1 ? json(v == 1) : json(v);
}

// One JSON object of a description: typed access whose errors name the place and the field, and a check
// that every field was used, so that a misspelt optional field is not dropped without a word.
class JsonFields {
public:
    JsonFields(const json& object, std::string place) : FObject(object), FPlace(std::move(place)) {
        if (!FObject.is_object())
            throw JsonFormError((FPlace.empty() ? std::string("the description") : FPlace) +
                                " is not a JSON object");
    }

    const std::string& Place() const { return FPlace; }
    std::string What(const std::string& name) const { return Prefix() + "field " + Quoted(name); }
    [[noreturn]] void Fail(const std::string& name, const std::string& problem) const {
        throw JsonFormError(What(name) + " " + problem);
    }

    bool Contains(const char* name) {
        FUsed.insert(name);
        return FObject.contains(name);
    }
    const json& Field(const char* name) {
        if (!Contains(name))
            throw JsonFormError(Prefix() + "missing field " + Quoted(name));
        return FObject.at(name);
    }
    int64_t Integer(const char* name, int64_t min, int64_t max) {
        return IntegerValue(Field(name), What(name), min, max);
    }
    int32_t Int32(const char* name) { return Int32Value(Field(name), What(name)); }
    int16_t Int16(const char* name) { return static_cast<int16_t>(Integer(name, INT16_MIN, INT16_MAX)); }
    int8_t Int8(const char* name) { return static_cast<int8_t>(Integer(name, INT8_MIN, INT8_MAX)); }
    uint16_t UInt16(const char* name) { return static_cast<uint16_t>(Integer(name, 0, UINT16_MAX)); }
    uint8_t UInt8(const char* name) { return static_cast<uint8_t>(Integer(name, 0, UINT8_MAX)); }
    float Float32(const char* name) { return FloatValue<float, uint32_t>(Field(name), What(name)); }
    const json& Array(const char* name) {
        const json& v = Field(name);
        if (!v.is_array())
            Fail(name, "is not a list");
        return v;
    }
    std::string String(const char* name) {
        const json& v = Field(name);
        if (!v.is_string())
            Fail(name, "is not a text");
        return v.get<std::string>();
    }
    // A text in the file's 8-bit code page.
    std::string Text(const char* name) {
        const std::string utf8 = String(name);
        std::string bytes = Utf8ToCp1252(utf8);
        if (Cp1252ToUtf8(bytes) != utf8)
            Fail(name, "holds characters outside Windows-1252");
        return bytes;
    }
    std::string Binary(const char* name) {
        const json& v = Field(name);
        if (!v.is_string())
            Fail(name, "is not base64 text");
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Fail(name, "is not valid base64");
        return decoded.decoded.toStdString();
    }
    void CheckAllUsed() const {
        for (const auto& [name, value] : FObject.items())
            if (!FUsed.count(name))
                throw JsonFormError(Prefix() + "unknown field " + Quoted(name));
    }

private:
    // "PLACE: " before a message about this object; nothing at the top level.
    std::string Prefix() const { return FPlace.empty() ? std::string() : FPlace + ": "; }

    const json& FObject;
    std::string FPlace;
    std::set<std::string> FUsed;
};

std::string Member(const std::string& place, const char* name, size_t index) {
    return (place.empty() ? "" : place + ".") + name + "[" + std::to_string(index) + "]";
}

// ---- Bytes to JSON: each function reads what one class appends to its parent's record ----

json ReadObjectList(RecordReader& r, int depth);

json ReadFloatPoints(RecordReader& r, size_t count) {
    r.Spend(1 + 3 * count);
    json points = json::array();
    for (size_t i = 0; i < count; ++i) {
        double x = r.Value<double>();
        double y = r.Value<double>();
        points.push_back({FloatJson<double, uint64_t>(x), FloatJson<double, uint64_t>(y)});
    }
    return points;
}

void ReadBaseFields(RecordReader& r, json& o) {
    o["FName"] = Cp1252ToUtf8(r.ShortString());
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    o["FRect"] = {left, top, right, bottom};
    o["FAnchors"] = r.U8();
}

void ReadTextFields(RecordReader& r, json& o) {
    o["FText"] = Cp1252ToUtf8(r.LongString());
    o["FTextXAlign"] = r.Value<int8_t>();
    o["FTextYAlign"] = r.Value<int8_t>();
    o["FTextColor"] = r.I32();
    o["FTextMargin"] = r.I32();
    o["FAngle"] = FloatJson<float, uint32_t>(r.Value<float>());
}

void ReadLineFields(RecordReader& r, json& o) {
    o["FLineWidth"] = r.I32();
    o["FLineColor"] = r.I32();
}

void ReadShapeFields(RecordReader& r, json& o) {
    o["FFillColor"] = r.I32();
    o["FGradientColor"] = r.I32();
}

void ReadRectangleFields(RecordReader& r, json& o) {
    o["FCornerRadius"] = r.I32();
    const int16_t count = r.Value<int16_t>();
    o["FLinkPoints"] = count < 0 ? json("default") : ReadFloatPoints(r, static_cast<size_t>(count));
    // Every negative count reads as the default points; one other than -1 is kept so that the record is
    // written back as it was.
    if (count < -1)
        o["FLinkPointCount"] = count;
}

void ReadConnectorFields(RecordReader& r, json& o, bool axis) {
    o["FLineStart"] = r.U16();
    o["FLineEnd"] = r.U16();
    o["FLineStyle"] = r.U16();
    o["FFillColor"] = r.I32();
    json ends = json::array();
    for (int e = 0; e < 2; ++e) {
        json end = json::object();
        const int32_t index = r.I32();
        end["ObjIndex"] = index;
        if (index != -1)
            end["PointIndex"] = r.U16();
        ends.push_back(end);
    }
    o["FEnds"] = ends;
    if (axis)
        o["FCornerRadius"] = r.I32();
}

void ReadCurveFields(RecordReader& r, json& o) {
    o["FCurveType"] = r.U8();
    const int count = r.U16();
    r.Spend(1 + 3 * static_cast<size_t>(count));
    json points = json::array();
    for (int n = count; n > 0; --n) {
        int32_t x = r.I32();
        int32_t y = r.I32();
        points.push_back({x, y});
    }
    o["FPoints"] = points;
}

void ReadGroupFields(RecordReader& r, json& o, int depth) {
    if (depth >= kMaxDepth)
        throw JsonFormError("groups nested more than " + std::to_string(kMaxDepth) + " deep");
    o["FMembers"] = ReadObjectList(r, depth + 1);
    o["FLinkPoints"] = ReadFloatPoints(r, r.U16());
}

void ReadBitmapFields(RecordReader& r, json& o) {
    o["FHalftone"] = Flag(r.U8());
    const uint8_t maskFlag = r.U8();
    const int32_t width = r.I32(), height = r.I32();
    const uint8_t bits = r.U8();
    o["Width"] = width;
    o["Height"] = height;
    o["BitsPerPixel"] = bits;
    if (width < 0 || height < 0 || (bits != 8 && bits != 24))
        throw EInvalidDiagram();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bits == 8)
        o["Palette"] = Base64(r.Bytes(768));
    o["Pixels"] = Base64(r.Bytes(pixels * (bits / 8)));
    // Only 1 announces a mask; another value than 0 is kept so that it is written back.
    if (maskFlag > 1)
        o["MaskFlag"] = maskFlag;
    o["Mask"] = maskFlag == 1 ? json(Base64(r.Bytes(pixels))) : json(nullptr);
    o["FAlpha"] = r.U8();
}

void ReadMetafileFields(RecordReader& r, json& o) {
    o["Metafile"] = Base64(r.LongString());
    o["FAngle"] = FloatJson<float, uint32_t>(r.Value<float>());
}

void ReadInheritedLayerFields(RecordReader& r, json& o) {
    o["FPageOffset"] = r.I32();
    o["FLayerIndex"] = r.I32();
}

json ReadObject(RecordReader& r, int tag, int depth) {
    r.Spend(32); // the most fields a record has, points aside
    json o = json::object();
    o["class"] = ClassOfTag(tag);
    ReadBaseFields(r, o);
    if (IsTextBased(tag))
        ReadTextFields(r, o);
    if (IsLined(tag))
        ReadLineFields(r, o);
    if (IsShape(tag))
        ReadShapeFields(r, o);
    if (IsPicture(tag))
        o["FLinkPoints"] = ReadFloatPoints(r, r.U16());
    switch (tag) {
    case kRectangle:
        ReadRectangleFields(r, o);
        break;
    case kPolygon:
        o["FLinkPoints"] = ReadFloatPoints(r, r.U16());
        break;
    case kFlowchart:
        o["FKind"] = r.I32();
        break;
    case kStraightLine:
    case kAxisLine:
        ReadConnectorFields(r, o, tag == kAxisLine);
        break;
    case kCurve:
        ReadCurveFields(r, o);
        break;
    case kGroup:
        ReadGroupFields(r, o, depth);
        break;
    case kBitmap:
        ReadBitmapFields(r, o);
        break;
    case kMetafile:
        ReadMetafileFields(r, o);
        break;
    case kInheritedLayer:
        ReadInheritedLayerFields(r, o);
        break;
    default:
        break;
    }
    return o;
}

json ReadObjectList(RecordReader& r, int depth) {
    json objects = json::array();
    for (int n = r.U16(); n > 0; --n) {
        const int tag = r.U8();
        if (!ClassOfTag(tag))
            throw EInvalidDiagram();
        objects.push_back(ReadObject(r, tag, depth));
    }
    return objects;
}

json ReadLayer(RecordReader& r) {
    r.Spend(8); // an object of two fields and a list cost as much as eight plain values
    json layer = json::object();
    layer["FLayerValue"] = r.I32();
    layer["objects"] = ReadObjectList(r, 0);
    return layer;
}

json ReadPage(RecordReader& r) {
    r.Spend(10);
    json page = json::object();
    page["FWidth"] = r.I32();
    page["FHeight"] = r.I32();
    page["FTitle"] = Cp1252ToUtf8(r.ShortString());
    json layers = json::array();
    for (int m = r.U16(); m > 0; --m)
        layers.push_back(ReadLayer(r));
    page["layers"] = layers;
    return page;
}

void ReadContainer(RecordReader& r, json& j) {
    j["FFontName"] = Cp1252ToUtf8(r.ShortString());
    j["FFontSize"] = r.I32();
    j["FFontStyle"] = r.I32();
    j["FFontCharset"] = r.U8();
    j["FObjectShadows"] = Flag(r.U8());
    j["FAutoLineBreak"] = Flag(r.U8());
    json pages = json::array();
    for (int n = r.U16(); n > 0; --n)
        pages.push_back(ReadPage(r));
    j["pages"] = pages;
    j["FStencil"] = ReadLayer(r);
}

// ---- JSON to bytes: each function writes what one class appends to its parent's record ----

void WriteObjectList(RecordWriter& w, const json& objects, const std::string& place, int depth);

void WriteShortText(RecordWriter& w, JsonFields& o, const char* name) {
    const std::string s = o.Text(name);
    if (s.size() > UINT16_MAX)
        o.Fail(name, "is longer than 65535 bytes");
    w.U16(static_cast<uint16_t>(s.size()));
    w.Bytes(s);
}

void WriteLongBytes(RecordWriter& w, JsonFields& o, const char* name, const std::string& bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        o.Fail(name, "is longer than 2147483647 bytes");
    w.I32(static_cast<int32_t>(bytes.size()));
    w.Bytes(bytes);
}

// Points of fractions, each [x, y].
void WriteFloatPoints(RecordWriter& w, JsonFields& o, const char* name, const json& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string what = o.What(name) + " point " + std::to_string(i);
        const json& p = points[i];
        if (!p.is_array() || p.size() != 2)
            throw JsonFormError(what + " is not a list of two numbers");
        w.Value(FloatValue<double, uint64_t>(p[0], what));
        w.Value(FloatValue<double, uint64_t>(p[1], what));
    }
}

// A point list with its 16-bit count before it.
void WriteCountedPoints(RecordWriter& w, JsonFields& o, const char* name) {
    const json& points = o.Array(name);
    if (points.size() > UINT16_MAX)
        o.Fail(name, "holds more than 65535 points");
    w.U16(static_cast<uint16_t>(points.size()));
    WriteFloatPoints(w, o, name, points);
}

void WriteBaseFields(RecordWriter& w, JsonFields& o) {
    WriteShortText(w, o, "FName");
    const json& rect = o.Array("FRect");
    if (rect.size() != 4)
        o.Fail("FRect", "is not [Left, Top, Right, Bottom]");
    for (const json& side : rect)
        w.I32(Int32Value(side, o.What("FRect")));
    w.U8(o.UInt8("FAnchors"));
}

void WriteTextFields(RecordWriter& w, JsonFields& o) {
    WriteLongBytes(w, o, "FText", o.Text("FText"));
    w.Value(o.Int8("FTextXAlign"));
    w.Value(o.Int8("FTextYAlign"));
    w.I32(o.Int32("FTextColor"));
    w.I32(o.Int32("FTextMargin"));
    w.Value(o.Float32("FAngle"));
}

void WriteLineFields(RecordWriter& w, JsonFields& o) {
    w.I32(o.Int32("FLineWidth"));
    w.I32(o.Int32("FLineColor"));
}

void WriteShapeFields(RecordWriter& w, JsonFields& o) {
    w.I32(o.Int32("FFillColor"));
    w.I32(o.Int32("FGradientColor"));
}

// The link points are "default" (the shared default points, count -1) or a list; a stored count below
// -1, which also reads as the default, comes as "FLinkPointCount" beside "default".
void WriteRectangleFields(RecordWriter& w, JsonFields& o) {
    w.I32(o.Int32("FCornerRadius"));
    const json& points = o.Field("FLinkPoints");
    const bool shared = points == json("default");
    if (o.Contains("FLinkPointCount")) {
        const int16_t count = o.Int16("FLinkPointCount");
        if (!shared || count >= 0)
            o.Fail("FLinkPointCount", "is only for a negative count beside \"FLinkPoints\": \"default\"");
        w.Value(count);
    } else if (shared) {
        w.Value<int16_t>(-1);
    } else {
        const json& list = o.Array("FLinkPoints");
        if (list.size() > static_cast<size_t>(INT16_MAX))
            o.Fail("FLinkPoints", "holds more than 32767 points");
        w.Value(static_cast<int16_t>(list.size()));
        WriteFloatPoints(w, o, "FLinkPoints", list);
    }
}

// Each end is {"ObjIndex": -1} (not glued) or {"ObjIndex": N, "PointIndex": P}.
void WriteConnectorFields(RecordWriter& w, JsonFields& o, bool axis) {
    w.U16(o.UInt16("FLineStart"));
    w.U16(o.UInt16("FLineEnd"));
    w.U16(o.UInt16("FLineStyle"));
    w.I32(o.Int32("FFillColor"));
    const json& ends = o.Array("FEnds");
    if (ends.size() != 2)
        o.Fail("FEnds", "does not hold two ends");
    for (size_t e = 0; e < ends.size(); ++e) {
        JsonFields end(ends[e], o.What("FEnds") + " end " + std::to_string(e));
        const int32_t index = end.Int32("ObjIndex");
        w.I32(index);
        if (index != -1)
            w.U16(end.UInt16("PointIndex"));
        else if (end.Contains("PointIndex"))
            end.Fail("PointIndex", "belongs to a glued end; \"ObjIndex\" -1 has none");
        end.CheckAllUsed();
    }
    if (axis)
        w.I32(o.Int32("FCornerRadius"));
}

void WriteCurveFields(RecordWriter& w, JsonFields& o) {
    w.U8(o.UInt8("FCurveType"));
    const json& points = o.Array("FPoints");
    if (points.size() > UINT16_MAX)
        o.Fail("FPoints", "holds more than 65535 points");
    w.U16(static_cast<uint16_t>(points.size()));
    for (const json& p : points) {
        if (!p.is_array() || p.size() != 2)
            o.Fail("FPoints", "holds a point that is not [x, y]");
        w.I32(Int32Value(p[0], o.What("FPoints")));
        w.I32(Int32Value(p[1], o.What("FPoints")));
    }
}

void WriteGroupFields(RecordWriter& w, JsonFields& o, int depth) {
    if (depth >= kMaxDepth)
        throw JsonFormError(o.Place() + ": groups nested more than " + std::to_string(kMaxDepth) + " deep");
    const json& members = o.Array("FMembers");
    WriteObjectList(w, members, o.Place() + ".FMembers", depth + 1);
    WriteCountedPoints(w, o, "FLinkPoints");
}

// "Mask" is null or the mask's bytes; "MaskFlag" appears only for a stored flag other than 0 or 1.
void WriteBitmapFields(RecordWriter& w, JsonFields& o) {
    w.U8(o.UInt8("FHalftone"));
    const bool hasMask = !o.Field("Mask").is_null();
    uint8_t maskFlag = hasMask ? 1 : 0;
    if (o.Contains("MaskFlag")) {
        maskFlag = o.UInt8("MaskFlag");
        if (maskFlag <= 1 || hasMask)
            o.Fail("MaskFlag", "is only for a stored flag other than 0 or 1, with \"Mask\": null");
    }
    w.U8(maskFlag);
    const int32_t width = o.Int32("Width"), height = o.Int32("Height");
    const uint8_t bits = o.UInt8("BitsPerPixel");
    if (width < 0 || height < 0)
        o.Fail(width < 0 ? "Width" : "Height", "is negative");
    if (bits != 8 && bits != 24)
        o.Fail("BitsPerPixel", "is neither 8 nor 24");
    w.I32(width);
    w.I32(height);
    w.U8(bits);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bits == 8) {
        const std::string palette = o.Binary("Palette");
        if (palette.size() != 768)
            o.Fail("Palette", "does not hold 768 bytes");
        w.Bytes(palette);
    }
    const std::string data = o.Binary("Pixels");
    if (data.size() != pixels * (bits / 8))
        o.Fail("Pixels", "does not hold Width x Height x " + std::to_string(bits / 8) + " bytes");
    w.Bytes(data);
    if (hasMask) {
        const std::string mask = o.Binary("Mask");
        if (mask.size() != pixels)
            o.Fail("Mask", "does not hold Width x Height bytes");
        w.Bytes(mask);
    }
    w.U8(o.UInt8("FAlpha"));
}

void WriteMetafileFields(RecordWriter& w, JsonFields& o) {
    WriteLongBytes(w, o, "Metafile", o.Binary("Metafile"));
    w.Value(o.Float32("FAngle"));
}

void WriteInheritedLayerFields(RecordWriter& w, JsonFields& o) {
    w.I32(o.Int32("FPageOffset"));
    w.I32(o.Int32("FLayerIndex"));
}

int TagOfClass(JsonFields& o) {
    const std::string name = o.String("class");
    for (int tag = kText; tag <= kInheritedLayer; ++tag)
        if (name == ClassOfTag(tag))
            return tag;
    o.Fail("class", "names no known class: " + Quoted(name));
}

void WriteObject(RecordWriter& w, const json& object, const std::string& place, int depth) {
    JsonFields o(object, place);
    const int tag = TagOfClass(o);
    w.U8(static_cast<uint8_t>(tag));
    WriteBaseFields(w, o);
    if (IsTextBased(tag))
        WriteTextFields(w, o);
    if (IsLined(tag))
        WriteLineFields(w, o);
    if (IsShape(tag))
        WriteShapeFields(w, o);
    if (IsPicture(tag))
        WriteCountedPoints(w, o, "FLinkPoints");
    switch (tag) {
    case kRectangle:
        WriteRectangleFields(w, o);
        break;
    case kPolygon:
        WriteCountedPoints(w, o, "FLinkPoints");
        break;
    case kFlowchart:
        w.I32(o.Int32("FKind"));
        break;
    case kStraightLine:
    case kAxisLine:
        WriteConnectorFields(w, o, tag == kAxisLine);
        break;
    case kCurve:
        WriteCurveFields(w, o);
        break;
    case kGroup:
        WriteGroupFields(w, o, depth);
        break;
    case kBitmap:
        WriteBitmapFields(w, o);
        break;
    case kMetafile:
        WriteMetafileFields(w, o);
        break;
    case kInheritedLayer:
        WriteInheritedLayerFields(w, o);
        break;
    default:
        break;
    }
    o.CheckAllUsed();
}

void WriteObjectList(RecordWriter& w, const json& objects, const std::string& place, int depth) {
    if (objects.size() > UINT16_MAX)
        throw JsonFormError(place + " holds more than 65535 objects");
    w.U16(static_cast<uint16_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        WriteObject(w, objects[i], place + "[" + std::to_string(i) + "]", depth);
}

void WriteLayer(RecordWriter& w, const json& layer, const std::string& place) {
    JsonFields o(layer, place);
    w.I32(o.Int32("FLayerValue"));
    WriteObjectList(w, o.Array("objects"), place + ".objects", 0);
    o.CheckAllUsed();
}

void WritePage(RecordWriter& w, const json& page, const std::string& place) {
    JsonFields o(page, place);
    w.I32(o.Int32("FWidth"));
    w.I32(o.Int32("FHeight"));
    WriteShortText(w, o, "FTitle");
    const json& layers = o.Array("layers");
    if (layers.size() > UINT16_MAX)
        o.Fail("layers", "holds more than 65535 layers");
    w.U16(static_cast<uint16_t>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i)
        WriteLayer(w, layers[i], Member(place, "layers", i));
    o.CheckAllUsed();
}

void WriteContainer(RecordWriter& w, JsonFields& o) {
    WriteShortText(w, o, "FFontName");
    w.I32(o.Int32("FFontSize"));
    w.I32(o.Int32("FFontStyle"));
    w.U8(o.UInt8("FFontCharset"));
    w.U8(o.UInt8("FObjectShadows"));
    w.U8(o.UInt8("FAutoLineBreak"));
    const json& pages = o.Array("pages");
    if (pages.size() > UINT16_MAX)
        o.Fail("pages", "holds more than 65535 pages");
    w.U16(static_cast<uint16_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i)
        WritePage(w, pages[i], Member("", "pages", i));
    WriteLayer(w, o.Field("FStencil"), "FStencil");
}

// ---- The compressed body ----

std::string Inflate(const std::string& bytes) {
    TMemStream source(bytes);
    source.Seek(6);
    TDeflateStream inflater(&source, TDeflateStream::kDecompress);
    // The record's length is not stored: read until the final block ends. A body that breaks off
    // before its final block still raises the decoder's error.
    inflater.SetStrict(false);
    std::string out;
    char buffer[65536];
    for (;;) {
        int32_t n = inflater.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (static_cast<size_t>(n) > kMaxRecordBytes - out.size())
            throw Exception("the compressed data inflates to more than " +
                            std::to_string(kMaxRecordBytes >> 20) + " MiB, the most a file may hold");
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string Deflate(const TFileMagic& magic, const std::string& record) {
    if (record.size() > kMaxRecordBytes)
        throw JsonFormError("the file would hold more than " + std::to_string(kMaxRecordBytes >> 20) +
                            " MiB before compression, more than dump reads");
    TMemStream target;
    WriteFileHeader(target, magic);
    TDeflateStream deflater(&target, TDeflateStream::kCompress);
    deflater.Write(record.data(), static_cast<int32_t>(record.size()));
    deflater.Finish();
    return target.ToBytes();
}

// Older files: read through the object model, which knows every version rule, and written again.
std::string Upgrade(const std::string& bytes, bool palette) {
    TMemStream input(bytes);
    TMemStream output;
    if (palette) {
        TTemplateSheet sheet;
        sheet.LoadFromStreamVersion(input, kVersion);
        sheet.SaveToStream(output);
    } else {
        TDiagramContainer doc;
        LoadDiagramFromStream(doc, input);
        SaveDiagramToStream(doc, output);
    }
    return output.ToBytes();
}

// What build writes must read back: through the object model, which the editor and render use, and
// through dump. Its error is the reader's own.
void CheckReadsBack(const std::string& fileBytes, bool palette) {
    try {
        TMemStream input(fileBytes);
        if (palette) {
            TTemplateSheet sheet;
            LoadPaletteFromStream(sheet, input);
        } else {
            TDiagramContainer doc;
            LoadDiagramFromStream(doc, input);
        }
        DiagramFileToJson(fileBytes);
    } catch (const Exception& error) {
        throw JsonFormError(std::string("the file would not read back: ") + error.what());
    }
}

} // namespace

json DiagramFileToJson(const std::string& fileBytes) {
    if (fileBytes.size() < 6)
        throw EInOutError("Read less than expected");
    TMemStream header(fileBytes.substr(0, 6));
    int version = 0;
    bool palette = false;
    if (!ReadFileHeader(header, kDiagramMagic, version)) {
        header.Seek(0);
        palette = ReadFileHeader(header, kPaletteMagic, version);
        if (!palette)
            throw EInvalidDiagram();
    }
    const std::string record = Inflate(version == kVersion ? fileBytes : Upgrade(fileBytes, palette));
    RecordReader r(record);
    json j = json::object();
    j["kind"] = palette ? "palette" : "diagram";
    j["version"] = version;
    if (palette) {
        j["FSheetWidth"] = r.I32();
        j["FSheetHeight"] = r.I32();
        j["objects"] = ReadObjectList(r, 0);
    } else {
        ReadContainer(r, j);
    }
    if (!r.AtEnd())
        throw EInvalidDiagram();
    return j;
}

json ParseJsonForm(const std::string& text) {
    size_t values = 0;
    return json::parse(text, [&](int, json::parse_event_t event, json&) {
        const bool made = event == json::parse_event_t::value || event == json::parse_event_t::object_start ||
                          event == json::parse_event_t::array_start;
        if (made && ++values > kMaxJsonValues)
            RaiseTooManyValues();
        return true;
    });
}

std::string JsonToDiagramFile(const json& description) {
    JsonFields top(description, "");
    const std::string kind = top.String("kind");
    if (kind != "diagram" && kind != "palette")
        top.Fail("kind", "is neither \"diagram\" nor \"palette\"");
    // The file's version is only reported: build always writes the current one.
    if (top.Contains("version"))
        top.Integer("version", 0, UINT16_MAX);
    const bool palette = kind == "palette";
    RecordWriter w;
    if (palette) {
        w.I32(top.Int32("FSheetWidth"));
        w.I32(top.Int32("FSheetHeight"));
        WriteObjectList(w, top.Array("objects"), "objects", 0);
    } else {
        WriteContainer(w, top);
    }
    top.CheckAllUsed();
    std::string file = Deflate(palette ? kPaletteMagic : kDiagramMagic, w.Out);
    CheckReadsBack(file, palette);
    return file;
}

} // namespace markplate::cli
