#include "cli/diagram_json.h"

#include "objects/diagram_file.h"
#include "objects/palette_file.h"
#include "objects/template_sheet.h"
#include "persistence/deflate.h"
#include "persistence/mem_stream.h"
#include "platform/codepage.h"

#include <QByteArray>

#include <bit>
#include <cmath>
#include <cstring>

namespace markplate::cli {

using nlohmann::json;

namespace {

constexpr int kVersion = kDiagramVersion;

class EJsonForm : public Exception {
public:
    explicit EJsonForm(const std::string& Message) : Exception(Message) {}
};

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
    void LongString(const std::string& s) {
        I32(static_cast<int32_t>(s.size()));
        Bytes(s);
    }
};

std::string Base64(const std::string& Bytes) {
    return QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())).toBase64().toStdString();
}

// ---- JSON access with errors that name the field ----

const json& Field(const json& Object, const char* Name) {
    if (!Object.is_object() || !Object.contains(Name))
        throw EJsonForm(std::string("missing field \"") + Name + "\"");
    return Object.at(Name);
}

int64_t Integer(const json& Object, const char* Name, int64_t Min, int64_t Max) {
    const json& v = Field(Object, Name);
    int64_t n;
    if (v.is_boolean())
        n = v.get<bool>() ? 1 : 0;
    else if (v.is_number_integer())
        n = v.get<int64_t>();
    else
        throw EJsonForm(std::string("field \"") + Name + "\" is not an integer");
    if (n < Min || n > Max)
        throw EJsonForm(std::string("field \"") + Name + "\" is out of range");
    return n;
}

int32_t Int32(const json& O, const char* N) {
    return static_cast<int32_t>(Integer(O, N, INT32_MIN, INT32_MAX));
}
uint16_t UInt16(const json& O, const char* N) {
    return static_cast<uint16_t>(Integer(O, N, 0, 65535));
}
uint8_t UInt8(const json& O, const char* N) {
    return static_cast<uint8_t>(Integer(O, N, 0, 255));
}
int8_t Int8(const json& O, const char* N) {
    return static_cast<int8_t>(Integer(O, N, -128, 127));
}
int16_t Int16Value(const json& O, const char* N) {
    return static_cast<int16_t>(Integer(O, N, -32768, 32767));
}

const json& Array(const json& O, const char* N) {
    const json& v = Field(O, N);
    if (!v.is_array())
        throw EJsonForm(std::string("field \"") + N + "\" is not a list");
    return v;
}

std::string Text(const json& O, const char* N) {
    const json& v = Field(O, N);
    if (!v.is_string())
        throw EJsonForm(std::string("field \"") + N + "\" is not a text");
    const std::string utf8 = v.get<std::string>();
    std::string bytes = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(bytes) != utf8)
        throw EJsonForm(std::string("field \"") + N + "\" holds characters outside Windows-1252");
    return bytes;
}

// A text with its 16-bit length before it.
void WriteShortText(TRecordWriter& W, const json& O, const char* N) {
    std::string s = Text(O, N);
    if (s.size() > 65535)
        throw EJsonForm(std::string("field \"") + N + "\" is longer than 65535 bytes");
    W.U16(static_cast<uint16_t>(s.size()));
    W.Bytes(s);
}

std::string Binary(const json& O, const char* N) {
    const json& v = Field(O, N);
    if (!v.is_string())
        throw EJsonForm(std::string("field \"") + N + "\" is not base64 text");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EJsonForm(std::string("field \"") + N + "\" is not valid base64");
    return decoded.decoded.toStdString();
}

// A 0/1 byte reads as a boolean; any other stored value stays a number so that it is written back.
json Flag(uint8_t v) {
    return v <= 1 ? json(v == 1) : json(v);
}

// float32 values: JSON numbers when finite (a double holds them exactly), else their bits as text.
json Float32(float v) {
    if (std::isfinite(v))
        return static_cast<double>(v);
    return "bits:" + std::to_string(std::bit_cast<uint32_t>(v));
}
float Float32(const json& O, const char* N) {
    const json& v = Field(O, N);
    if (v.is_number())
        return static_cast<float>(v.get<double>());
    if (v.is_string() && v.get<std::string>().rfind("bits:", 0) == 0)
        return std::bit_cast<float>(static_cast<uint32_t>(std::stoul(v.get<std::string>().substr(5))));
    throw EJsonForm(std::string("field \"") + N + "\" is not a number");
}
json Float64(double v) {
    if (std::isfinite(v))
        return v;
    return "bits:" + std::to_string(std::bit_cast<uint64_t>(v));
}
double Float64(const json& v) {
    if (v.is_number())
        return v.get<double>();
    if (v.is_string() && v.get<std::string>().rfind("bits:", 0) == 0)
        return std::bit_cast<double>(static_cast<uint64_t>(std::stoull(v.get<std::string>().substr(5))));
    throw EJsonForm("a point coordinate is not a number");
}

json FloatPoints(TRecordReader& R, size_t Count) {
    json points = json::array();
    for (size_t i = 0; i < Count; ++i) {
        double x = R.Value<double>();
        double y = R.Value<double>();
        points.push_back({Float64(x), Float64(y)});
    }
    return points;
}
void WriteFloatPoints(TRecordWriter& W, const json& Points) {
    for (const json& p : Points) {
        if (!p.is_array() || p.size() != 2)
            throw EJsonForm("a point is not a list of two numbers");
        W.Value(Float64(p[0]));
        W.Value(Float64(p[1]));
    }
}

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
    return Tag >= 1 && Tag <= 12 ? names[Tag] : nullptr;
}

int TagOfClass(const std::string& Name) {
    for (int tag = 1; tag <= 12; ++tag)
        if (Name == ClassOfTag(tag))
            return tag;
    throw EJsonForm("unknown class \"" + Name + "\"");
}

bool IsTextBased(int Tag) {
    return Tag == 1 || Tag == 2 || Tag == 3 || Tag == 4 || Tag == 5 || Tag == 9 || Tag == 10 || Tag == 11;
}
bool IsShape(int Tag) {
    return Tag == 2 || Tag == 3 || Tag == 9 || Tag == 10;
}
bool IsPicture(int Tag) {
    return Tag == 6 || Tag == 7 || Tag == 12;
}

json ReadObjectList(TRecordReader& R, int Depth);
void WriteObjectList(TRecordWriter& W, const json& Objects, int Depth);

// Groups nest; a file cannot be allowed to exhaust the stack.
constexpr int kMaxDepth = 200;

json ReadObject(TRecordReader& R, int Tag, int Depth) {
    json o = json::object();
    o["class"] = ClassOfTag(Tag);
    o["FName"] = Cp1252ToUtf8(R.ShortString());
    int32_t l = R.I32(), t = R.I32(), r = R.I32(), b = R.I32();
    o["FRect"] = {l, t, r, b};
    o["FAnchors"] = R.U8();
    if (IsTextBased(Tag)) {
        o["FText"] = Cp1252ToUtf8(R.LongString());
        o["FTextXAlign"] = R.Value<int8_t>();
        o["FTextYAlign"] = R.Value<int8_t>();
        o["FTextColor"] = R.I32();
        o["FTextMargin"] = R.I32();
        o["FAngle"] = Float32(R.Value<float>());
    }
    if (IsTextBased(Tag) && Tag != 1) {
        o["FLineWidth"] = R.I32();
        o["FLineColor"] = R.I32();
    }
    if (IsShape(Tag)) {
        o["FFillColor"] = R.I32();
        o["FGradientColor"] = R.I32();
    }
    switch (Tag) {
    case 2: {
        o["FCornerRadius"] = R.I32();
        int16_t n = R.Value<int16_t>();
        o["FLinkPoints"] = n == -1 ? json("default") : FloatPoints(R, n < 0 ? 0 : n);
        if (n < -1)
            o["FLinkPointCount"] = n; // kept so that the record is written back as it was
        break;
    }
    case 9:
        o["FLinkPoints"] = FloatPoints(R, R.U16());
        break;
    case 10:
        o["FKind"] = R.I32();
        break;
    case 4:
    case 5: {
        o["FLineStart"] = R.U16();
        o["FLineEnd"] = R.U16();
        o["FLineStyle"] = R.U16();
        o["FFillColor"] = R.I32();
        json ends = json::array();
        for (int e = 0; e < 2; ++e) {
            json end = json::object();
            int32_t index = R.I32();
            end["ObjIndex"] = index;
            if (index != -1)
                end["PointIndex"] = R.U16();
            ends.push_back(end);
        }
        o["FEnds"] = ends;
        if (Tag == 5)
            o["FCornerRadius"] = R.I32();
        break;
    }
    case 11: {
        o["FCurveType"] = R.U8();
        json points = json::array();
        for (int n = R.U16(); n > 0; --n) {
            int32_t x = R.I32();
            int32_t y = R.I32();
            points.push_back({x, y});
        }
        o["FPoints"] = points;
        break;
    }
    case 8:
        if (Depth >= kMaxDepth)
            throw EJsonForm("groups nested too deeply");
        o["FMembers"] = ReadObjectList(R, Depth + 1);
        o["FLinkPoints"] = FloatPoints(R, R.U16());
        break;
    default:
        break;
    }
    if (IsPicture(Tag))
        o["FLinkPoints"] = FloatPoints(R, R.U16());
    if (Tag == 6) {
        o["FHalftone"] = Flag(R.U8());
        uint8_t maskFlag = R.U8();
        int32_t width = R.I32(), height = R.I32();
        uint8_t bits = R.U8();
        o["Width"] = width;
        o["Height"] = height;
        o["BitsPerPixel"] = bits;
        if (width < 0 || height < 0 || (bits != 8 && bits != 24))
            throw EInvalidDiagram();
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (bits == 8)
            o["Palette"] = Base64(R.Bytes(768));
        o["Pixels"] = Base64(R.Bytes(pixels * (bits / 8)));
        if (maskFlag != 0 && maskFlag != 1)
            o["MaskFlag"] = maskFlag;
        o["Mask"] = maskFlag == 1 ? json(Base64(R.Bytes(pixels))) : json(nullptr);
        o["FAlpha"] = R.U8();
    } else if (Tag == 7) {
        o["Metafile"] = Base64(R.LongString());
        o["FAngle"] = Float32(R.Value<float>());
    } else if (Tag == 12) {
        o["FPageOffset"] = R.I32();
        o["FLayerIndex"] = R.I32();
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

void WriteObject(TRecordWriter& W, const json& o, int Depth) {
    const int tag = TagOfClass(Field(o, "class").is_string() ? Field(o, "class").get<std::string>() : "");
    W.U8(static_cast<uint8_t>(tag));
    WriteShortText(W, o, "FName");
    const json& rect = Array(o, "FRect");
    if (rect.size() != 4)
        throw EJsonForm("field \"FRect\" is not [Left, Top, Right, Bottom]");
    for (int i = 0; i < 4; ++i)
        W.I32(Int32(json{{"FRect", rect[i]}}, "FRect"));
    W.U8(UInt8(o, "FAnchors"));
    if (IsTextBased(tag)) {
        W.LongString(Text(o, "FText"));
        W.Value(Int8(o, "FTextXAlign"));
        W.Value(Int8(o, "FTextYAlign"));
        W.I32(Int32(o, "FTextColor"));
        W.I32(Int32(o, "FTextMargin"));
        W.Value(Float32(o, "FAngle"));
    }
    if (IsTextBased(tag) && tag != 1) {
        W.I32(Int32(o, "FLineWidth"));
        W.I32(Int32(o, "FLineColor"));
    }
    if (IsShape(tag)) {
        W.I32(Int32(o, "FFillColor"));
        W.I32(Int32(o, "FGradientColor"));
    }
    auto linkPoints16 = [&](const char* Name) {
        const json& points = Array(o, Name);
        if (points.size() > 65535)
            throw EJsonForm(std::string("field \"") + Name + "\" holds more than 65535 points");
        W.U16(static_cast<uint16_t>(points.size()));
        WriteFloatPoints(W, points);
    };
    switch (tag) {
    case 2: {
        W.I32(Int32(o, "FCornerRadius"));
        const json& points = Field(o, "FLinkPoints");
        if (points == json("default")) {
            W.Value<int16_t>(-1);
        } else if (o.contains("FLinkPointCount")) {
            W.Value(Int16Value(o, "FLinkPointCount"));
        } else {
            const json& list = Array(o, "FLinkPoints");
            if (list.size() > 32767)
                throw EJsonForm("field \"FLinkPoints\" holds more than 32767 points");
            W.Value(static_cast<int16_t>(list.size()));
            WriteFloatPoints(W, list);
        }
        break;
    }
    case 9:
        linkPoints16("FLinkPoints");
        break;
    case 10:
        W.I32(Int32(o, "FKind"));
        break;
    case 4:
    case 5: {
        W.U16(UInt16(o, "FLineStart"));
        W.U16(UInt16(o, "FLineEnd"));
        W.U16(UInt16(o, "FLineStyle"));
        W.I32(Int32(o, "FFillColor"));
        const json& ends = Array(o, "FEnds");
        if (ends.size() != 2)
            throw EJsonForm("field \"FEnds\" does not hold two ends");
        for (const json& end : ends) {
            int32_t index = Int32(end, "ObjIndex");
            W.I32(index);
            if (index != -1)
                W.U16(UInt16(end, "PointIndex"));
        }
        if (tag == 5)
            W.I32(Int32(o, "FCornerRadius"));
        break;
    }
    case 11: {
        W.U8(UInt8(o, "FCurveType"));
        const json& points = Array(o, "FPoints");
        if (points.size() > 65535)
            throw EJsonForm("field \"FPoints\" holds more than 65535 points");
        W.U16(static_cast<uint16_t>(points.size()));
        for (const json& p : points) {
            if (!p.is_array() || p.size() != 2)
                throw EJsonForm("a curve point is not [x, y]");
            W.I32(Int32(json{{"FPoints", p[0]}}, "FPoints"));
            W.I32(Int32(json{{"FPoints", p[1]}}, "FPoints"));
        }
        break;
    }
    case 8:
        if (Depth >= kMaxDepth)
            throw EJsonForm("groups nested too deeply");
        WriteObjectList(W, Array(o, "FMembers"), Depth + 1);
        linkPoints16("FLinkPoints");
        break;
    default:
        break;
    }
    if (IsPicture(tag))
        linkPoints16("FLinkPoints");
    if (tag == 6) {
        W.U8(UInt8(o, "FHalftone"));
        const bool hasMask = !Field(o, "Mask").is_null();
        W.U8(o.contains("MaskFlag") ? UInt8(o, "MaskFlag") : (hasMask ? 1 : 0));
        const int32_t width = Int32(o, "Width"), height = Int32(o, "Height");
        const uint8_t bits = UInt8(o, "BitsPerPixel");
        if (width < 0 || height < 0 || (bits != 8 && bits != 24))
            throw EJsonForm("a bitmap needs a size of at least 0 x 0 and 8 or 24 bits per pixel");
        W.I32(width);
        W.I32(height);
        W.U8(bits);
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (bits == 8) {
            std::string palette = Binary(o, "Palette");
            if (palette.size() != 768)
                throw EJsonForm("field \"Palette\" does not hold 768 bytes");
            W.Bytes(palette);
        }
        std::string data = Binary(o, "Pixels");
        if (data.size() != pixels * (bits / 8))
            throw EJsonForm("field \"Pixels\" does not match the size");
        W.Bytes(data);
        if (hasMask) {
            std::string mask = Binary(o, "Mask");
            if (mask.size() != pixels)
                throw EJsonForm("field \"Mask\" does not match the size");
            W.Bytes(mask);
        }
        W.U8(UInt8(o, "FAlpha"));
    } else if (tag == 7) {
        W.LongString(Binary(o, "Metafile"));
        W.Value(Float32(o, "FAngle"));
    } else if (tag == 12) {
        W.I32(Int32(o, "FPageOffset"));
        W.I32(Int32(o, "FLayerIndex"));
    }
}

void WriteObjectList(TRecordWriter& W, const json& Objects, int Depth) {
    if (Objects.size() > 65535)
        throw EJsonForm("an object list holds at most 65535 objects");
    W.U16(static_cast<uint16_t>(Objects.size()));
    for (const json& o : Objects)
        WriteObject(W, o, Depth);
}

void WriteLayer(TRecordWriter& W, const json& Layer) {
    W.I32(Int32(Layer, "FLayerValue"));
    WriteObjectList(W, Array(Layer, "objects"), 0);
}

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
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string Deflate(const TFileMagic& Magic, const std::string& Record) {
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
        j["FFontName"] = Cp1252ToUtf8(r.ShortString());
        j["FFontSize"] = r.I32();
        j["FFontStyle"] = r.I32();
        j["FFontCharset"] = r.U8();
        j["FObjectShadows"] = Flag(r.U8());
        j["FAutoLineBreak"] = Flag(r.U8());
        json pages = json::array();
        for (int n = r.U16(); n > 0; --n) {
            json page = json::object();
            page["FWidth"] = r.I32();
            page["FHeight"] = r.I32();
            page["FTitle"] = Cp1252ToUtf8(r.ShortString());
            json layers = json::array();
            for (int m = r.U16(); m > 0; --m)
                layers.push_back(ReadLayer(r));
            page["layers"] = layers;
            pages.push_back(page);
        }
        j["pages"] = pages;
        j["FStencil"] = ReadLayer(r);
    }
    if (!r.AtEnd())
        throw EInvalidDiagram();
    return j;
}

std::string JsonToDiagramFile(const json& Json) {
    const json& kind = Field(Json, "kind");
    if (kind != json("diagram") && kind != json("palette"))
        throw EJsonForm("field \"kind\" is neither \"diagram\" nor \"palette\"");
    TRecordWriter w;
    if (kind == json("palette")) {
        w.I32(Int32(Json, "FSheetWidth"));
        w.I32(Int32(Json, "FSheetHeight"));
        WriteObjectList(w, Array(Json, "objects"), 0);
        return Deflate(kPaletteMagic, w.Out);
    }
    WriteShortText(w, Json, "FFontName");
    w.I32(Int32(Json, "FFontSize"));
    w.I32(Int32(Json, "FFontStyle"));
    w.U8(UInt8(Json, "FFontCharset"));
    w.U8(UInt8(Json, "FObjectShadows"));
    w.U8(UInt8(Json, "FAutoLineBreak"));
    const json& pages = Array(Json, "pages");
    if (pages.size() > 65535)
        throw EJsonForm("a diagram holds at most 65535 pages");
    w.U16(static_cast<uint16_t>(pages.size()));
    for (const json& page : pages) {
        w.I32(Int32(page, "FWidth"));
        w.I32(Int32(page, "FHeight"));
        WriteShortText(w, page, "FTitle");
        const json& layers = Array(page, "layers");
        if (layers.size() > 65535)
            throw EJsonForm("a page holds at most 65535 layers");
        w.U16(static_cast<uint16_t>(layers.size()));
        for (const json& layer : layers)
            WriteLayer(w, layer);
    }
    WriteLayer(w, Field(Json, "FStencil"));
    return Deflate(kDiagramMagic, w.Out);
}

} // namespace markplate::cli
