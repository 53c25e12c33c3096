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

const char* ClassOfTag(int Tag) {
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
    return Tag >= kText && Tag <= kInheritedLayer ? names[Tag] : nullptr;
}

// Records that begin with the text record.
bool IsTextBased(int Tag) {
    return Tag != kBitmap && Tag != kMetafile && Tag != kGroup && Tag != kInheritedLayer;
}
// Text-based records that add a line width and colour: all but the text itself.
bool IsLined(int Tag) {
    return IsTextBased(Tag) && Tag != kText;
}
bool IsShape(int Tag) {
    return Tag == kRectangle || Tag == kEllipse || Tag == kPolygon || Tag == kFlowchart;
}
bool IsPicture(int Tag) {
    return Tag == kBitmap || Tag == kMetafile || Tag == kInheritedLayer;
}

class EJsonForm : public Exception {
public:
    explicit EJsonForm(const std::string& Message) : Exception(Message) {}
};

// ---- Record bytes ----

// Reads the uncompressed record bytes of the current version.
class TRecordReader {
public:
    explicit TRecordReader(const std::string& Bytes) : FBytes(Bytes) {}

    const char* Take(size_t Count) {
        if (Count > FBytes.size() - FPos)
            throw EInOutError("Read less than expected");
        const char* p = FBytes.data() + FPos;
        FPos += Count;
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
    std::string Bytes(size_t Count) { return std::string(Take(Count), Count); }
    std::string ShortString() { return Bytes(U16()); }
    std::string LongString() {
        int32_t n = I32();
        if (n < 0)
            throw EInOutError("Read less than expected");
        return Bytes(static_cast<size_t>(n));
    }
    bool AtEnd() const { return FPos == FBytes.size(); }

private:
    const std::string& FBytes;
    size_t FPos = 0;
};

class TRecordWriter {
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

std::string Quoted(const std::string& Name) {
    return "\"" + Name + "\"";
}

int64_t IntegerValue(const json& Value, const std::string& What, int64_t Min, int64_t Max) {
    int64_t n;
    if (Value.is_boolean()) {
        n = Value.get<bool>() ? 1 : 0;
    } else if (Value.is_number_unsigned()) {
        // Above the signed range the value would wrap into it.
        const uint64_t u = Value.get<uint64_t>();
        if (u > static_cast<uint64_t>(Max))
            throw EJsonForm(What + " is out of range (" + std::to_string(Min) + " to " + std::to_string(Max) +
                            ")");
        n = static_cast<int64_t>(u);
    } else if (Value.is_number_integer()) {
        n = Value.get<int64_t>();
    } else {
        throw EJsonForm(What + " is not an integer");
    }
    if (n < Min || n > Max)
        throw EJsonForm(What + " is out of range (" + std::to_string(Min) + " to " + std::to_string(Max) +
                        ")");
    return n;
}

int32_t Int32Value(const json& Value, const std::string& What) {
    return static_cast<int32_t>(IntegerValue(Value, What, INT32_MIN, INT32_MAX));
}

// Floating-point fields are JSON numbers when finite, else "bits:N" with N the value's bit pattern.
template <class Float, class Bits> Float FloatValue(const json& Value, const std::string& What) {
    if (Value.is_number()) {
        const double v = Value.get<double>();
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<Float>::max()))
            throw EJsonForm(What + " is too large for a " + std::to_string(8 * sizeof(Float)) + "-bit float");
        return static_cast<Float>(v);
    }
    if (Value.is_string() && Value.get<std::string>().starts_with("bits:")) {
        if (auto bits = ParseNumber<Bits>(std::string_view(Value.get<std::string>()).substr(5)))
            return std::bit_cast<Float>(*bits);
        throw EJsonForm(What + " has \"bits:\" without a whole number from 0 to " +
                        std::to_string(std::numeric_limits<Bits>::max()));
    }
    throw EJsonForm(What + " is not a number");
}

template <class Float, class Bits> json FloatJson(Float v) {
    if (std::isfinite(v))
        return static_cast<double>(v);
    return "bits:" + std::to_string(std::bit_cast<Bits>(v));
}

std::string Base64(const std::string& Bytes) {
    return QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())).toBase64().toStdString();
}

// A 0/1 byte reads as a boolean; any other stored value stays a number so that it is written back.
json Flag(uint8_t v) {
    return v <= 1 ? json(v == 1) : json(v);
}

// One JSON object of a description: typed access whose errors name the place and the field, and a check
// that every field was used, so that a misspelt optional field is not dropped without a word.
class TJsonObject {
public:
    TJsonObject(const json& Object, std::string Place) : FObject(Object), FPlace(std::move(Place)) {
        if (!FObject.is_object())
            throw EJsonForm(FPlace + " is not a JSON object");
    }

    const std::string& Place() const { return FPlace; }
    std::string What(const std::string& Name) const {
        return (FPlace.empty() ? "" : FPlace + ": ") + "field " + Quoted(Name);
    }
    [[noreturn]] void Fail(const std::string& Name, const std::string& Problem) const {
        throw EJsonForm(What(Name) + " " + Problem);
    }

    bool Contains(const char* Name) {
        FUsed.insert(Name);
        return FObject.contains(Name);
    }
    const json& Field(const char* Name) {
        if (!Contains(Name))
            throw EJsonForm((FPlace.empty() ? "" : FPlace + ": ") + "missing field " + Quoted(Name));
        return FObject.at(Name);
    }
    int64_t Integer(const char* Name, int64_t Min, int64_t Max) {
        return IntegerValue(Field(Name), What(Name), Min, Max);
    }
    int32_t Int32(const char* Name) { return Int32Value(Field(Name), What(Name)); }
    int16_t Int16(const char* Name) { return static_cast<int16_t>(Integer(Name, INT16_MIN, INT16_MAX)); }
    int8_t Int8(const char* Name) { return static_cast<int8_t>(Integer(Name, INT8_MIN, INT8_MAX)); }
    uint16_t UInt16(const char* Name) { return static_cast<uint16_t>(Integer(Name, 0, UINT16_MAX)); }
    uint8_t UInt8(const char* Name) { return static_cast<uint8_t>(Integer(Name, 0, UINT8_MAX)); }
    float Float32(const char* Name) { return FloatValue<float, uint32_t>(Field(Name), What(Name)); }
    const json& Array(const char* Name) {
        const json& v = Field(Name);
        if (!v.is_array())
            Fail(Name, "is not a list");
        return v;
    }
    std::string String(const char* Name) {
        const json& v = Field(Name);
        if (!v.is_string())
            Fail(Name, "is not a text");
        return v.get<std::string>();
    }
    // A text in the file's 8-bit code page.
    std::string Text(const char* Name) {
        const std::string utf8 = String(Name);
        std::string bytes = Utf8ToCp1252(utf8);
        if (Cp1252ToUtf8(bytes) != utf8)
            Fail(Name, "holds characters outside Windows-1252");
        return bytes;
    }
    std::string Binary(const char* Name) {
        const json& v = Field(Name);
        if (!v.is_string())
            Fail(Name, "is not base64 text");
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Fail(Name, "is not valid base64");
        return decoded.decoded.toStdString();
    }
    void CheckAllUsed() const {
        for (const auto& [name, value] : FObject.items())
            if (!FUsed.count(name))
                throw EJsonForm((FPlace.empty() ? "" : FPlace + ": ") + "unknown field " + Quoted(name));
    }

private:
    const json& FObject;
    std::string FPlace;
    std::set<std::string> FUsed;
};

std::string Member(const std::string& Place, const char* Name, size_t Index) {
    return (Place.empty() ? "" : Place + ".") + Name + "[" + std::to_string(Index) + "]";
}

// ---- Bytes to JSON: each function reads what one class appends to its parent's record ----

json ReadObjectList(TRecordReader& R, int Depth);

json ReadFloatPoints(TRecordReader& R, size_t Count) {
    json points = json::array();
    for (size_t i = 0; i < Count; ++i) {
        double x = R.Value<double>();
        double y = R.Value<double>();
        points.push_back({FloatJson<double, uint64_t>(x), FloatJson<double, uint64_t>(y)});
    }
    return points;
}

void ReadBaseFields(TRecordReader& R, json& O) {
    O["FName"] = Cp1252ToUtf8(R.ShortString());
    int32_t l = R.I32(), t = R.I32(), r = R.I32(), b = R.I32();
    O["FRect"] = {l, t, r, b};
    O["FAnchors"] = R.U8();
}

void ReadTextFields(TRecordReader& R, json& O) {
    O["FText"] = Cp1252ToUtf8(R.LongString());
    O["FTextXAlign"] = R.Value<int8_t>();
    O["FTextYAlign"] = R.Value<int8_t>();
    O["FTextColor"] = R.I32();
    O["FTextMargin"] = R.I32();
    O["FAngle"] = FloatJson<float, uint32_t>(R.Value<float>());
}

void ReadLineFields(TRecordReader& R, json& O) {
    O["FLineWidth"] = R.I32();
    O["FLineColor"] = R.I32();
}

void ReadShapeFields(TRecordReader& R, json& O) {
    O["FFillColor"] = R.I32();
    O["FGradientColor"] = R.I32();
}

void ReadRectangleFields(TRecordReader& R, json& O) {
    O["FCornerRadius"] = R.I32();
    const int16_t count = R.Value<int16_t>();
    O["FLinkPoints"] = count < 0 ? json("default") : ReadFloatPoints(R, static_cast<size_t>(count));
    // Every negative count reads as the default points; one other than -1 is kept so that the record is
    // written back as it was.
    if (count < -1)
        O["FLinkPointCount"] = count;
}

void ReadConnectorFields(TRecordReader& R, json& O, bool Axis) {
    O["FLineStart"] = R.U16();
    O["FLineEnd"] = R.U16();
    O["FLineStyle"] = R.U16();
    O["FFillColor"] = R.I32();
    json ends = json::array();
    for (int e = 0; e < 2; ++e) {
        json end = json::object();
        const int32_t index = R.I32();
        end["ObjIndex"] = index;
        if (index != -1)
            end["PointIndex"] = R.U16();
        ends.push_back(end);
    }
    O["FEnds"] = ends;
    if (Axis)
        O["FCornerRadius"] = R.I32();
}

void ReadCurveFields(TRecordReader& R, json& O) {
    O["FCurveType"] = R.U8();
    json points = json::array();
    for (int n = R.U16(); n > 0; --n) {
        int32_t x = R.I32();
        int32_t y = R.I32();
        points.push_back({x, y});
    }
    O["FPoints"] = points;
}

void ReadGroupFields(TRecordReader& R, json& O, int Depth) {
    if (Depth >= kMaxDepth)
        throw EJsonForm("groups nested more than " + std::to_string(kMaxDepth) + " deep");
    O["FMembers"] = ReadObjectList(R, Depth + 1);
    O["FLinkPoints"] = ReadFloatPoints(R, R.U16());
}

void ReadBitmapFields(TRecordReader& R, json& O) {
    O["FHalftone"] = Flag(R.U8());
    const uint8_t maskFlag = R.U8();
    const int32_t width = R.I32(), height = R.I32();
    const uint8_t bits = R.U8();
    O["Width"] = width;
    O["Height"] = height;
    O["BitsPerPixel"] = bits;
    if (width < 0 || height < 0 || (bits != 8 && bits != 24))
        throw EInvalidDiagram();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bits == 8)
        O["Palette"] = Base64(R.Bytes(768));
    O["Pixels"] = Base64(R.Bytes(pixels * (bits / 8)));
    // Only 1 announces a mask; another value than 0 is kept so that it is written back.
    if (maskFlag > 1)
        O["MaskFlag"] = maskFlag;
    O["Mask"] = maskFlag == 1 ? json(Base64(R.Bytes(pixels))) : json(nullptr);
    O["FAlpha"] = R.U8();
}

void ReadMetafileFields(TRecordReader& R, json& O) {
    O["Metafile"] = Base64(R.LongString());
    O["FAngle"] = FloatJson<float, uint32_t>(R.Value<float>());
}

void ReadInheritedLayerFields(TRecordReader& R, json& O) {
    O["FPageOffset"] = R.I32();
    O["FLayerIndex"] = R.I32();
}

json ReadObject(TRecordReader& R, int Tag, int Depth) {
    json o = json::object();
    o["class"] = ClassOfTag(Tag);
    ReadBaseFields(R, o);
    if (IsTextBased(Tag))
        ReadTextFields(R, o);
    if (IsLined(Tag))
        ReadLineFields(R, o);
    if (IsShape(Tag))
        ReadShapeFields(R, o);
    if (IsPicture(Tag))
        o["FLinkPoints"] = ReadFloatPoints(R, R.U16());
    switch (Tag) {
    case kRectangle:
        ReadRectangleFields(R, o);
        break;
    case kPolygon:
        o["FLinkPoints"] = ReadFloatPoints(R, R.U16());
        break;
    case kFlowchart:
        o["FKind"] = R.I32();
        break;
    case kStraightLine:
    case kAxisLine:
        ReadConnectorFields(R, o, Tag == kAxisLine);
        break;
    case kCurve:
        ReadCurveFields(R, o);
        break;
    case kGroup:
        ReadGroupFields(R, o, Depth);
        break;
    case kBitmap:
        ReadBitmapFields(R, o);
        break;
    case kMetafile:
        ReadMetafileFields(R, o);
        break;
    case kInheritedLayer:
        ReadInheritedLayerFields(R, o);
        break;
    default:
        break;
    }
    return o;
}

json ReadObjectList(TRecordReader& R, int Depth) {
    json objects = json::array();
    for (int n = R.U16(); n > 0; --n) {
        const int tag = R.U8();
        if (!ClassOfTag(tag))
            throw EInvalidDiagram();
        objects.push_back(ReadObject(R, tag, Depth));
    }
    return objects;
}

json ReadLayer(TRecordReader& R) {
    json layer = json::object();
    layer["FLayerValue"] = R.I32();
    layer["objects"] = ReadObjectList(R, 0);
    return layer;
}

json ReadPage(TRecordReader& R) {
    json page = json::object();
    page["FWidth"] = R.I32();
    page["FHeight"] = R.I32();
    page["FTitle"] = Cp1252ToUtf8(R.ShortString());
    json layers = json::array();
    for (int m = R.U16(); m > 0; --m)
        layers.push_back(ReadLayer(R));
    page["layers"] = layers;
    return page;
}

void ReadContainer(TRecordReader& R, json& J) {
    J["FFontName"] = Cp1252ToUtf8(R.ShortString());
    J["FFontSize"] = R.I32();
    J["FFontStyle"] = R.I32();
    J["FFontCharset"] = R.U8();
    J["FObjectShadows"] = Flag(R.U8());
    J["FAutoLineBreak"] = Flag(R.U8());
    json pages = json::array();
    for (int n = R.U16(); n > 0; --n)
        pages.push_back(ReadPage(R));
    J["pages"] = pages;
    J["FStencil"] = ReadLayer(R);
}

// ---- JSON to bytes: each function writes what one class appends to its parent's record ----

void WriteObjectList(TRecordWriter& W, const json& Objects, const std::string& Place, int Depth);

void WriteShortText(TRecordWriter& W, TJsonObject& O, const char* Name) {
    const std::string s = O.Text(Name);
    if (s.size() > UINT16_MAX)
        O.Fail(Name, "is longer than 65535 bytes");
    W.U16(static_cast<uint16_t>(s.size()));
    W.Bytes(s);
}

void WriteLongBytes(TRecordWriter& W, TJsonObject& O, const char* Name, const std::string& Bytes) {
    if (Bytes.size() > static_cast<size_t>(INT32_MAX))
        O.Fail(Name, "is longer than 2147483647 bytes");
    W.I32(static_cast<int32_t>(Bytes.size()));
    W.Bytes(Bytes);
}

// Points of fractions, each [x, y].
void WriteFloatPoints(TRecordWriter& W, TJsonObject& O, const char* Name, const json& Points) {
    for (size_t i = 0; i < Points.size(); ++i) {
        const std::string what = O.What(Name) + " point " + std::to_string(i);
        const json& p = Points[i];
        if (!p.is_array() || p.size() != 2)
            throw EJsonForm(what + " is not a list of two numbers");
        W.Value(FloatValue<double, uint64_t>(p[0], what));
        W.Value(FloatValue<double, uint64_t>(p[1], what));
    }
}

// A point list with its 16-bit count before it.
void WriteCountedPoints(TRecordWriter& W, TJsonObject& O, const char* Name) {
    const json& points = O.Array(Name);
    if (points.size() > UINT16_MAX)
        O.Fail(Name, "holds more than 65535 points");
    W.U16(static_cast<uint16_t>(points.size()));
    WriteFloatPoints(W, O, Name, points);
}

void WriteBaseFields(TRecordWriter& W, TJsonObject& O) {
    WriteShortText(W, O, "FName");
    const json& rect = O.Array("FRect");
    if (rect.size() != 4)
        O.Fail("FRect", "is not [Left, Top, Right, Bottom]");
    for (const json& side : rect)
        W.I32(Int32Value(side, O.What("FRect")));
    W.U8(O.UInt8("FAnchors"));
}

void WriteTextFields(TRecordWriter& W, TJsonObject& O) {
    WriteLongBytes(W, O, "FText", O.Text("FText"));
    W.Value(O.Int8("FTextXAlign"));
    W.Value(O.Int8("FTextYAlign"));
    W.I32(O.Int32("FTextColor"));
    W.I32(O.Int32("FTextMargin"));
    W.Value(O.Float32("FAngle"));
}

void WriteLineFields(TRecordWriter& W, TJsonObject& O) {
    W.I32(O.Int32("FLineWidth"));
    W.I32(O.Int32("FLineColor"));
}

void WriteShapeFields(TRecordWriter& W, TJsonObject& O) {
    W.I32(O.Int32("FFillColor"));
    W.I32(O.Int32("FGradientColor"));
}

// The link points are "default" (the shared default points, count -1) or a list; a stored count below
// -1, which also reads as the default, comes as "FLinkPointCount" beside "default".
void WriteRectangleFields(TRecordWriter& W, TJsonObject& O) {
    W.I32(O.Int32("FCornerRadius"));
    const json& points = O.Field("FLinkPoints");
    const bool shared = points == json("default");
    if (O.Contains("FLinkPointCount")) {
        const int16_t count = O.Int16("FLinkPointCount");
        if (!shared || count >= 0)
            O.Fail("FLinkPointCount", "is only for a negative count beside \"FLinkPoints\": \"default\"");
        W.Value(count);
    } else if (shared) {
        W.Value<int16_t>(-1);
    } else {
        const json& list = O.Array("FLinkPoints");
        if (list.size() > static_cast<size_t>(INT16_MAX))
            O.Fail("FLinkPoints", "holds more than 32767 points");
        W.Value(static_cast<int16_t>(list.size()));
        WriteFloatPoints(W, O, "FLinkPoints", list);
    }
}

// Each end is {"ObjIndex": -1} (not glued) or {"ObjIndex": N, "PointIndex": P}.
void WriteConnectorFields(TRecordWriter& W, TJsonObject& O, bool Axis) {
    W.U16(O.UInt16("FLineStart"));
    W.U16(O.UInt16("FLineEnd"));
    W.U16(O.UInt16("FLineStyle"));
    W.I32(O.Int32("FFillColor"));
    const json& ends = O.Array("FEnds");
    if (ends.size() != 2)
        O.Fail("FEnds", "does not hold two ends");
    for (size_t e = 0; e < ends.size(); ++e) {
        TJsonObject end(ends[e], O.What("FEnds") + " end " + std::to_string(e));
        const int32_t index = end.Int32("ObjIndex");
        W.I32(index);
        if (index != -1)
            W.U16(end.UInt16("PointIndex"));
        else if (end.Contains("PointIndex"))
            end.Fail("PointIndex", "belongs to a glued end; \"ObjIndex\" -1 has none");
        end.CheckAllUsed();
    }
    if (Axis)
        W.I32(O.Int32("FCornerRadius"));
}

void WriteCurveFields(TRecordWriter& W, TJsonObject& O) {
    W.U8(O.UInt8("FCurveType"));
    const json& points = O.Array("FPoints");
    if (points.size() > UINT16_MAX)
        O.Fail("FPoints", "holds more than 65535 points");
    W.U16(static_cast<uint16_t>(points.size()));
    for (const json& p : points) {
        if (!p.is_array() || p.size() != 2)
            O.Fail("FPoints", "holds a point that is not [x, y]");
        W.I32(Int32Value(p[0], O.What("FPoints")));
        W.I32(Int32Value(p[1], O.What("FPoints")));
    }
}

void WriteGroupFields(TRecordWriter& W, TJsonObject& O, int Depth) {
    if (Depth >= kMaxDepth)
        throw EJsonForm(O.Place() + ": groups nested more than " + std::to_string(kMaxDepth) + " deep");
    const json& members = O.Array("FMembers");
    WriteObjectList(W, members, O.Place() + ".FMembers", Depth + 1);
    WriteCountedPoints(W, O, "FLinkPoints");
}

// "Mask" is null or the mask's bytes; "MaskFlag" appears only for a stored flag other than 0 or 1.
void WriteBitmapFields(TRecordWriter& W, TJsonObject& O) {
    W.U8(O.UInt8("FHalftone"));
    const bool hasMask = !O.Field("Mask").is_null();
    uint8_t maskFlag = hasMask ? 1 : 0;
    if (O.Contains("MaskFlag")) {
        maskFlag = O.UInt8("MaskFlag");
        if (maskFlag <= 1 || hasMask)
            O.Fail("MaskFlag", "is only for a stored flag other than 0 or 1, with \"Mask\": null");
    }
    W.U8(maskFlag);
    const int32_t width = O.Int32("Width"), height = O.Int32("Height");
    const uint8_t bits = O.UInt8("BitsPerPixel");
    if (width < 0 || height < 0)
        O.Fail(width < 0 ? "Width" : "Height", "is negative");
    if (bits != 8 && bits != 24)
        O.Fail("BitsPerPixel", "is neither 8 nor 24");
    W.I32(width);
    W.I32(height);
    W.U8(bits);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bits == 8) {
        const std::string palette = O.Binary("Palette");
        if (palette.size() != 768)
            O.Fail("Palette", "does not hold 768 bytes");
        W.Bytes(palette);
    }
    const std::string data = O.Binary("Pixels");
    if (data.size() != pixels * (bits / 8))
        O.Fail("Pixels", "does not hold Width x Height x " + std::to_string(bits / 8) + " bytes");
    W.Bytes(data);
    if (hasMask) {
        const std::string mask = O.Binary("Mask");
        if (mask.size() != pixels)
            O.Fail("Mask", "does not hold Width x Height bytes");
        W.Bytes(mask);
    }
    W.U8(O.UInt8("FAlpha"));
}

void WriteMetafileFields(TRecordWriter& W, TJsonObject& O) {
    WriteLongBytes(W, O, "Metafile", O.Binary("Metafile"));
    W.Value(O.Float32("FAngle"));
}

void WriteInheritedLayerFields(TRecordWriter& W, TJsonObject& O) {
    W.I32(O.Int32("FPageOffset"));
    W.I32(O.Int32("FLayerIndex"));
}

int TagOfClass(TJsonObject& O) {
    const std::string name = O.String("class");
    for (int tag = kText; tag <= kInheritedLayer; ++tag)
        if (name == ClassOfTag(tag))
            return tag;
    O.Fail("class", "names no known class: " + Quoted(name));
}

void WriteObject(TRecordWriter& W, const json& Object, const std::string& Place, int Depth) {
    TJsonObject o(Object, Place);
    const int tag = TagOfClass(o);
    W.U8(static_cast<uint8_t>(tag));
    WriteBaseFields(W, o);
    if (IsTextBased(tag))
        WriteTextFields(W, o);
    if (IsLined(tag))
        WriteLineFields(W, o);
    if (IsShape(tag))
        WriteShapeFields(W, o);
    if (IsPicture(tag))
        WriteCountedPoints(W, o, "FLinkPoints");
    switch (tag) {
    case kRectangle:
        WriteRectangleFields(W, o);
        break;
    case kPolygon:
        WriteCountedPoints(W, o, "FLinkPoints");
        break;
    case kFlowchart:
        W.I32(o.Int32("FKind"));
        break;
    case kStraightLine:
    case kAxisLine:
        WriteConnectorFields(W, o, tag == kAxisLine);
        break;
    case kCurve:
        WriteCurveFields(W, o);
        break;
    case kGroup:
        WriteGroupFields(W, o, Depth);
        break;
    case kBitmap:
        WriteBitmapFields(W, o);
        break;
    case kMetafile:
        WriteMetafileFields(W, o);
        break;
    case kInheritedLayer:
        WriteInheritedLayerFields(W, o);
        break;
    default:
        break;
    }
    o.CheckAllUsed();
}

void WriteObjectList(TRecordWriter& W, const json& Objects, const std::string& Place, int Depth) {
    if (Objects.size() > UINT16_MAX)
        throw EJsonForm(Place + " holds more than 65535 objects");
    W.U16(static_cast<uint16_t>(Objects.size()));
    for (size_t i = 0; i < Objects.size(); ++i)
        WriteObject(W, Objects[i], Place + "[" + std::to_string(i) + "]", Depth);
}

void WriteLayer(TRecordWriter& W, const json& Layer, const std::string& Place) {
    TJsonObject o(Layer, Place);
    W.I32(o.Int32("FLayerValue"));
    WriteObjectList(W, o.Array("objects"), Place + ".objects", 0);
    o.CheckAllUsed();
}

void WritePage(TRecordWriter& W, const json& Page, const std::string& Place) {
    TJsonObject o(Page, Place);
    W.I32(o.Int32("FWidth"));
    W.I32(o.Int32("FHeight"));
    WriteShortText(W, o, "FTitle");
    const json& layers = o.Array("layers");
    if (layers.size() > UINT16_MAX)
        o.Fail("layers", "holds more than 65535 layers");
    W.U16(static_cast<uint16_t>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i)
        WriteLayer(W, layers[i], Member(Place, "layers", i));
    o.CheckAllUsed();
}

void WriteContainer(TRecordWriter& W, TJsonObject& O) {
    WriteShortText(W, O, "FFontName");
    W.I32(O.Int32("FFontSize"));
    W.I32(O.Int32("FFontStyle"));
    W.U8(O.UInt8("FFontCharset"));
    W.U8(O.UInt8("FObjectShadows"));
    W.U8(O.UInt8("FAutoLineBreak"));
    const json& pages = O.Array("pages");
    if (pages.size() > UINT16_MAX)
        O.Fail("pages", "holds more than 65535 pages");
    W.U16(static_cast<uint16_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i)
        WritePage(W, pages[i], Member("", "pages", i));
    WriteLayer(W, O.Field("FStencil"), "FStencil");
}

// ---- The compressed body ----

std::string Inflate(const std::string& Bytes) {
    TMemStream source(Bytes);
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

std::string Deflate(const TFileMagic& Magic, const std::string& Record) {
    if (Record.size() > kMaxRecordBytes)
        throw EJsonForm("the file would hold more than " + std::to_string(kMaxRecordBytes >> 20) +
                        " MiB before compression, more than dump reads");
    TMemStream target;
    WriteFileHeader(target, Magic);
    TDeflateStream deflater(&target, TDeflateStream::kCompress);
    deflater.Write(Record.data(), static_cast<int32_t>(Record.size()));
    deflater.Finish();
    return target.ToBytes();
}

// Older files: read through the object model, which knows every version rule, and written again.
std::string Upgrade(const std::string& Bytes, bool Palette) {
    TMemStream input(Bytes);
    TMemStream output;
    if (Palette) {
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
void CheckReadsBack(const std::string& FileBytes, bool Palette) {
    try {
        TMemStream input(FileBytes);
        if (Palette) {
            TTemplateSheet sheet;
            LoadPaletteFromStream(sheet, input);
        } else {
            TDiagramContainer doc;
            LoadDiagramFromStream(doc, input);
        }
        DiagramFileToJson(FileBytes);
    } catch (const Exception& error) {
        throw EJsonForm(std::string("the file would not read back: ") + error.what());
    }
}

} // namespace

json DiagramFileToJson(const std::string& FileBytes) {
    if (FileBytes.size() < 6)
        throw EInOutError("Read less than expected");
    TMemStream header(FileBytes.substr(0, 6));
    int version = 0;
    bool palette = false;
    if (!ReadFileHeader(header, kDiagramMagic, version)) {
        header.Seek(0);
        palette = ReadFileHeader(header, kPaletteMagic, version);
        if (!palette)
            throw EInvalidDiagram();
    }
    const std::string record = Inflate(version == kVersion ? FileBytes : Upgrade(FileBytes, palette));
    TRecordReader r(record);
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

std::string JsonToDiagramFile(const json& Json) {
    TJsonObject top(Json, "");
    const std::string kind = top.String("kind");
    if (kind != "diagram" && kind != "palette")
        top.Fail("kind", "is neither \"diagram\" nor \"palette\"");
    // The file's version is only reported: build always writes the current one.
    if (top.Contains("version"))
        top.Integer("version", 0, UINT16_MAX);
    const bool palette = kind == "palette";
    TRecordWriter w;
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
