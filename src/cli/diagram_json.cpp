#include "cli/diagram_json.h"

#include "cli/command.h"
#include "model/record_fields.h"
#include "objects/class_table.h"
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
#include <memory>
#include <set>
#include <vector>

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

class JsonFormError : public Exception {
public:
    explicit JsonFormError(const std::string& message) : Exception(message) {}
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

// ---- The class of an object record ----

// The stored class of a tag; null for a tag no class has.
std::unique_ptr<TBaseObject> ObjectOfTag(int tag) {
    return CreateObjectOfClass(tag);
}

// The tag of the stored class named by the description's "class".
int TagOfClass(JsonFields& o) {
    const std::string name = o.String("class");
    for (int tag = static_cast<int>(kFirstClassTag); tag <= static_cast<int>(kLastClassTag); ++tag)
        if (ObjectOfTag(tag)->ClassName() == name)
            return tag;
    o.Fail("class", "names no known class: " + Quoted(name));
}

// ---- Record bytes to JSON: the classes' own field walks, each value also put under its name ----

class JsonDumpFields : public TStreamFieldReader {
public:
    JsonDumpFields(TBaseStream& record, json& top) : TStreamFieldReader(record, kVersion), FRecord(record) {
        FObjects.push_back({&top, {}});
    }

    bool AtEnd() { return FRecord.Available() == 0; }
    // The JSON form has its own bound, on values; the object model's read budget does not apply to it.
    TReadBudget* Budget() override { return nullptr; }

    void Int8(const char* name, int8_t& value) override {
        TStreamFieldReader::Int8(name, value);
        Put(name, value);
    }
    void UInt8(const char* name, uint8_t& value) override {
        TStreamFieldReader::UInt8(name, value);
        Put(name, value);
    }
    void Int16(const char* name, int16_t& value) override {
        TStreamFieldReader::Int16(name, value);
        Put(name, value);
    }
    void UInt16(const char* name, uint16_t& value) override {
        TStreamFieldReader::UInt16(name, value);
        Put(name, value);
    }
    void Int32(const char* name, int32_t& value) override {
        TStreamFieldReader::Int32(name, value);
        Put(name, value);
    }
    void Color(const char* name, uint32_t& value) override {
        TStreamFieldReader::Color(name, value);
        Put(name, static_cast<int32_t>(value));
    }
    // A 0/1 byte reads as a boolean; any other stored value stays a number so that it is written back.
    void Flag(const char* name, uint8_t& value) override {
        TStreamFieldReader::Flag(name, value);
        Put(name, value <= 1 ? json(value == 1) : json(value));
    }
    void Float32(const char* name, float& value) override {
        TStreamFieldReader::Float32(name, value);
        Put(name, FloatJson<float, uint32_t>(value));
    }
    void ShortText(const char* name, std::string& value) override {
        TStreamFieldReader::ShortText(name, value);
        Put(name, Cp1252ToUtf8(value));
    }
    void LongText(const char* name, std::string& value) override {
        TStreamFieldReader::LongText(name, value);
        Put(name, Cp1252ToUtf8(value));
    }
    void LongBytes(const char* name, std::string& value) override {
        TStreamFieldReader::LongBytes(name, value);
        Put(name, Base64(value));
    }
    void Bytes(const char* name, std::string& value, size_t count) override {
        TStreamFieldReader::Bytes(name, value, count);
        Put(name, Base64(value));
    }
    void Rect(const char* name, TRect& value) override {
        TStreamFieldReader::Rect(name, value);
        Spend(4);
        Put(name, {value.Left, value.Top, value.Right, value.Bottom});
    }
    void FloatPoints(const char* name, TFloatPointArray& value) override {
        TStreamFieldReader::FloatPoints(name, value);
        Put(name, PointList(value));
    }
    void Points(const char* name, std::vector<TPoint>& value) override {
        TStreamFieldReader::Points(name, value);
        Spend(3 * value.size());
        json points = json::array();
        for (const TPoint& p : value)
            points.push_back({p.X, p.Y});
        Put(name, std::move(points));
    }
    // Every negative count reads as the default points; one other than -1 is kept so that the record is
    // written back as it was.
    void PointsOrDefault(const char* name, const char* countName, int16_t& count,
                         TFloatPointArray& value) override {
        TStreamFieldReader::PointsOrDefault(name, countName, count, value);
        Put(name, count < 0 ? json("default") : PointList(value));
        if (count < -1)
            Put(countName, count);
    }
    // Only 1 announces the field; another value than 0 is kept so that it is written back.
    void PresenceFlag(const char* name, const char* present, uint8_t& value) override {
        TStreamFieldReader::PresenceFlag(name, present, value);
        Current().Announced.insert(present);
        if (value > 1)
            Put(name, value);
    }
    void Absent(const char* name) override {
        if (Current().Announced.count(name))
            Put(name, nullptr);
    }
    void Items(const char* name, const char*, int count, const std::function<void(int)>& item) override {
        json items = json::array();
        for (int index = 0; index < count; ++index)
            items.push_back(Nested([&] { item(index); }));
        Put(name, std::move(items));
    }
    void CountedItems(const char* name, uint16_t& count, const std::function<void(int)>& item) override {
        count = FRecord.ReadUInt16();
        json items = json::array();
        for (int index = 0; index < count; ++index)
            items.push_back(Nested([&] { item(index); }));
        Put(name, std::move(items));
    }
    void Record(const char* name, const std::function<void()>& fields) override { Put(name, Nested(fields)); }
    // Objects are read into objects of their class that only hold the values while the JSON is made.
    void Objects(const char* name, TBaseObjectList&, bool nested) override {
        if (FDepth >= kMaxDepth)
            throw JsonFormError("groups nested more than " + std::to_string(kMaxDepth) + " deep");
        ++FDepth;
        json objects = json::array();
        for (int n = FRecord.ReadUInt16(); n > 0; --n) {
            const std::unique_ptr<TBaseObject> object = ObjectOfTag(FRecord.ReadUInt8());
            if (!object)
                throw EInvalidDiagram();
            objects.push_back(Nested([&] {
                Put("class", object->ClassName());
                object->VisitRecord(*this);
            }));
        }
        --FDepth;
        (void)nested;
        Put(name, std::move(objects));
    }
    [[noreturn]] void Refuse(const char*, const std::string&, const std::function<void()>&) override {
        throw EInvalidDiagram();
    }

private:
    struct OpenObject {
        json* Object;
        // Fields that a presence flag announced, written as null when they are not stored.
        std::set<std::string> Announced;
    };

    OpenObject& Current() { return FObjects.back(); }
    void Put(const char* name, json value) {
        Spend(1);
        (*Current().Object)[name] = std::move(value);
    }
    // The JSON object of the fields that Fields walks.
    json Nested(const std::function<void()>& fields) {
        // A JSON object costs as much as six plain values besides its fields: a layer of two fields and an
        // empty list costs eight.
        Spend(6);
        json object = json::object();
        FObjects.push_back({&object, {}});
        fields();
        FObjects.pop_back();
        return object;
    }
    json PointList(const TFloatPointArray& points) {
        Spend(3 * points.size());
        json list = json::array();
        for (const TFloatPoint& p : points)
            list.push_back({FloatJson<double, uint64_t>(p.X), FloatJson<double, uint64_t>(p.Y)});
        return list;
    }
    // Counts JSON values about to be made from the record against the budget of the JSON form.
    void Spend(size_t values) {
        if (values > kMaxJsonValues - FSpent)
            RaiseTooManyValues();
        FSpent += values;
    }

    TBaseStream& FRecord;
    std::vector<OpenObject> FObjects;
    size_t FSpent = 0;
    int FDepth = 0;
};

// ---- JSON to record bytes: the classes' own field walks, each value taken from under its name ----

class JsonBuildFields : public TStreamFieldWriter {
public:
    JsonBuildFields(TBaseStream& record, JsonFields& top) : TStreamFieldWriter(record), FRecord(record) {
        FObjects.push_back({&top, {}});
    }

    // The values come from the JSON form: the classes take them as they take a file's.
    bool Fills() const override { return true; }

    void Int8(const char* name, int8_t& value) override {
        value = O().Int8(name);
        TStreamFieldWriter::Int8(name, value);
    }
    void UInt8(const char* name, uint8_t& value) override {
        value = O().UInt8(name);
        TStreamFieldWriter::UInt8(name, value);
    }
    void Int16(const char* name, int16_t& value) override {
        value = O().Int16(name);
        TStreamFieldWriter::Int16(name, value);
    }
    void UInt16(const char* name, uint16_t& value) override {
        value = O().UInt16(name);
        TStreamFieldWriter::UInt16(name, value);
    }
    void Int32(const char* name, int32_t& value) override {
        value = O().Int32(name);
        TStreamFieldWriter::Int32(name, value);
    }
    void Color(const char* name, uint32_t& value) override {
        value = static_cast<uint32_t>(O().Int32(name));
        TStreamFieldWriter::Color(name, value);
    }
    void Flag(const char* name, uint8_t& value) override {
        value = O().UInt8(name);
        TStreamFieldWriter::Flag(name, value);
    }
    void Float32(const char* name, float& value) override {
        value = O().Float32(name);
        TStreamFieldWriter::Float32(name, value);
    }
    void ShortText(const char* name, std::string& value) override {
        value = O().Text(name);
        if (value.size() > UINT16_MAX)
            O().Fail(name, "is longer than 65535 bytes");
        TStreamFieldWriter::ShortText(name, value);
    }
    void LongText(const char* name, std::string& value) override {
        value = O().Text(name);
        CheckLong(name, value);
        TStreamFieldWriter::LongText(name, value);
    }
    void LongBytes(const char* name, std::string& value) override {
        value = O().Binary(name);
        CheckLong(name, value);
        TStreamFieldWriter::LongBytes(name, value);
    }
    void Bytes(const char* name, std::string& value, size_t count) override {
        value = O().Binary(name);
        if (value.size() != count)
            O().Fail(name, "does not hold " + std::to_string(count) + " bytes");
        TStreamFieldWriter::Bytes(name, value, count);
    }
    void Rect(const char* name, TRect& value) override {
        const json& rect = O().Array(name);
        if (rect.size() != 4)
            O().Fail(name, "is not [Left, Top, Right, Bottom]");
        const std::string what = O().What(name);
        value = TRect{Int32Value(rect[0], what), Int32Value(rect[1], what), Int32Value(rect[2], what),
                      Int32Value(rect[3], what)};
        TStreamFieldWriter::Rect(name, value);
    }
    void FloatPoints(const char* name, TFloatPointArray& value) override {
        const json& points = O().Array(name);
        if (points.size() > UINT16_MAX)
            O().Fail(name, "holds more than 65535 points");
        value = PointList(name, points);
        TStreamFieldWriter::FloatPoints(name, value);
    }
    void Points(const char* name, std::vector<TPoint>& value) override {
        const json& points = O().Array(name);
        if (points.size() > UINT16_MAX)
            O().Fail(name, "holds more than 65535 points");
        value.clear();
        for (const json& p : points) {
            if (!p.is_array() || p.size() != 2)
                O().Fail(name, "holds a point that is not [x, y]");
            value.push_back(TPoint{Int32Value(p[0], O().What(name)), Int32Value(p[1], O().What(name))});
        }
        TStreamFieldWriter::Points(name, value);
    }
    // The points are "default" (the shared default points, count -1) or a list; a stored count below -1,
    // which also reads as the default, comes as the count field beside "default".
    void PointsOrDefault(const char* name, const char* countName, int16_t& count,
                         TFloatPointArray& value) override {
        const bool shared = O().Field(name) == json("default");
        value.clear();
        if (O().Contains(countName)) {
            count = O().Int16(countName);
            if (!shared || count >= 0)
                O().Fail(countName, std::string("is only for a negative count beside ") + Quoted(name) +
                                        ": \"default\"");
        } else if (shared) {
            count = -1;
        } else {
            const json& points = O().Array(name);
            if (points.size() > static_cast<size_t>(INT16_MAX))
                O().Fail(name, "holds more than 32767 points");
            count = static_cast<int16_t>(points.size());
            value = PointList(name, points);
        }
        TStreamFieldWriter::PointsOrDefault(name, countName, count, value);
    }
    // The flag follows from whether the announced field is null; the flag's own field appears only for a
    // stored flag other than 0 or 1.
    void PresenceFlag(const char* name, const char* present, uint8_t& value) override {
        const bool stored = !O().Field(present).is_null();
        Current().Announced.insert(present);
        value = stored ? 1 : 0;
        if (O().Contains(name)) {
            value = O().UInt8(name);
            if (value <= 1 || stored)
                O().Fail(name, std::string("is only for a stored flag other than 0 or 1, with ") +
                                   Quoted(present) + ": null");
        }
        TStreamFieldWriter::PresenceFlag(name, present, value);
    }
    void Absent(const char* name) override {
        if (!Current().Announced.count(name) && O().Contains(name))
            O().Fail(name, "is not stored in this record");
    }
    void Items(const char* name, const char* noun, int count, const std::function<void(int)>& item) override {
        const json& items = O().Array(name);
        if (items.size() != static_cast<size_t>(count))
            O().Fail(name, "does not hold " + std::to_string(count) + " of " + noun);
        const std::string place = O().What(name) + " " + noun + " ";
        for (int index = 0; index < count; ++index)
            Nested(items[static_cast<size_t>(index)], place + std::to_string(index), [&] { item(index); });
    }
    void CountedItems(const char* name, uint16_t& count, const std::function<void(int)>& item) override {
        const json& items = O().Array(name);
        if (items.size() > UINT16_MAX)
            O().Fail(name, std::string("holds more than 65535 ") + name);
        count = static_cast<uint16_t>(items.size());
        FRecord.WriteUInt16(count);
        for (int index = 0; index < count; ++index)
            Nested(items[static_cast<size_t>(index)], Member(O().Place(), name, static_cast<size_t>(index)),
                   [&] { item(index); });
    }
    void Record(const char* name, const std::function<void()>& fields) override {
        Nested(O().Field(name), O().Place().empty() ? name : O().Place() + "." + name, fields);
    }
    // Each object is walked by an object of its class, which holds the values only while they are written.
    void Objects(const char* name, TBaseObjectList&, bool) override {
        const std::string place = O().Place();
        if (FDepth >= kMaxDepth)
            throw JsonFormError(place + ": groups nested more than " + std::to_string(kMaxDepth) + " deep");
        const json& objects = O().Array(name);
        if (objects.size() > UINT16_MAX)
            throw JsonFormError((place.empty() ? name : place + "." + name) +
                                " holds more than 65535 objects");
        ++FDepth;
        FRecord.WriteUInt16(static_cast<uint16_t>(objects.size()));
        for (size_t index = 0; index < objects.size(); ++index) {
            JsonFields fields(objects[index], Member(place, name, index));
            const int tag = TagOfClass(fields);
            FRecord.WriteUInt8(static_cast<uint8_t>(tag));
            const std::unique_ptr<TBaseObject> object = ObjectOfTag(tag);
            FObjects.push_back({&fields, {}});
            object->VisitRecord(*this);
            FObjects.pop_back();
            fields.CheckAllUsed();
        }
        --FDepth;
    }
    [[noreturn]] void Refuse(const char* name, const std::string& problem,
                             const std::function<void()>&) override {
        O().Fail(name, problem);
    }

private:
    struct OpenObject {
        JsonFields* Fields;
        // Fields that a presence flag announced, null when they are not stored.
        std::set<std::string> Announced;
    };

    OpenObject& Current() { return FObjects.back(); }
    JsonFields& O() { return *FObjects.back().Fields; }
    void Nested(const json& object, const std::string& place, const std::function<void()>& fields) {
        JsonFields nested(object, place);
        FObjects.push_back({&nested, {}});
        fields();
        FObjects.pop_back();
        nested.CheckAllUsed();
    }
    void CheckLong(const char* name, const std::string& bytes) {
        if (bytes.size() > static_cast<size_t>(INT32_MAX))
            O().Fail(name, "is longer than 2147483647 bytes");
    }
    // Points of fractions, each [x, y].
    TFloatPointArray PointList(const char* name, const json& points) {
        TFloatPointArray list;
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string what = O().What(name) + " point " + std::to_string(i);
            const json& p = points[i];
            if (!p.is_array() || p.size() != 2)
                throw JsonFormError(what + " is not a list of two numbers");
            list.push_back(FloatPoint(FloatValue<double, uint64_t>(p[0], what),
                                      FloatValue<double, uint64_t>(p[1], what)));
        }
        return list;
    }

    TBaseStream& FRecord;
    std::vector<OpenObject> FObjects;
    int FDepth = 0;
};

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
    TMemStream stream(record);
    json j = json::object();
    j["kind"] = palette ? "palette" : "diagram";
    j["version"] = version;
    JsonDumpFields fields(stream, j);
    if (palette) {
        TTemplateSheet sheet;
        sheet.VisitRecord(fields);
    } else {
        TDiagramContainer doc;
        doc.VisitRecord(fields);
    }
    if (!fields.AtEnd())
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
    TMemStream record;
    JsonBuildFields fields(record, top);
    if (palette) {
        TTemplateSheet sheet;
        sheet.VisitRecord(fields);
    } else {
        TDiagramContainer doc;
        doc.VisitRecord(fields);
    }
    top.CheckAllUsed();
    std::string file = Deflate(palette ? kPaletteMagic : kDiagramMagic, record.ToBytes());
    CheckReadsBack(file, palette);
    return file;
}

} // namespace markplate::cli
