// The fields of a stored record, walked in file order. Each class lists the fields it appends to its
// parent's record once, in VisitRecord; reading and writing files, and the JSON form that `markplate dump`
// and `build` turn records into and back, are walks over that one list.
//
// Values pass in the form they are stored in (a colour as its 32 bits, a flag as its byte, a count as its
// stored number), so that every stored value survives a walk; the class converts them to and from its
// members. A walk either fills the values (reading a file, reading a JSON form) or takes them (writing a
// file): when it fills, the class sets its members from the values after each call; when it takes, the
// class sets the values from its members before each call.
#pragma once

#include "model/geometry.h"
#include "persistence/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace markplate {

class TBaseObject;
class TBaseObjectList;
class TReadBudget;
class TReadScope;

// Creates a blank object (as the loader's Create) for a class tag, or null for an unknown tag.
using TObjectFactory = std::function<std::unique_ptr<TBaseObject>(int Tag)>;

class TRecordFields {
public:
    virtual ~TRecordFields() = default;

    // True when the walk sets the values; false when it takes them.
    virtual bool Fills() const = 0;
    // The file version the record is read in; walks that write see the current version.
    virtual int Version() const = 0;
    // The budget of the document being read from a file; null for other walks.
    virtual TReadBudget* Budget() { return nullptr; }
    // When writing the selection form: the list whose selected objects are written; null otherwise.
    virtual const TBaseObjectList* Selection() const { return nullptr; }

    virtual void Int8(const char* Name, int8_t& Value) = 0;
    virtual void UInt8(const char* Name, uint8_t& Value) = 0;
    virtual void Int16(const char* Name, int16_t& Value) = 0;
    virtual void UInt16(const char* Name, uint16_t& Value) = 0;
    virtual void Int32(const char* Name, int32_t& Value) = 0;
    // A colour's 32 bits; the JSON form shows them as a signed number.
    virtual void Color(const char* Name, uint32_t& Value) = 0;
    // A byte that is 1 or 0; the JSON form shows true or false, or the number for any other byte.
    virtual void Flag(const char* Name, uint8_t& Value) = 0;
    virtual void Float32(const char* Name, float& Value) = 0;
    // A text of the 8-bit code page with a 16-bit or a 32-bit length before it.
    virtual void ShortText(const char* Name, std::string& Value) = 0;
    virtual void LongText(const char* Name, std::string& Value) = 0;
    // Binary data with a 32-bit length before it.
    virtual void LongBytes(const char* Name, std::string& Value) = 0;
    // Count bytes of binary data.
    virtual void Bytes(const char* Name, std::string& Value, size_t Count) = 0;
    // Left, top, right and bottom as 32-bit numbers.
    virtual void Rect(const char* Name, TRect& Value) = 0;
    // Points of two doubles, with a 16-bit count before them.
    virtual void FloatPoints(const char* Name, TFloatPointArray& Value) = 0;
    // Points of two 32-bit numbers, with a 16-bit count before them.
    virtual void Points(const char* Name, std::vector<TPoint>& Value) = 0;
    // Points of two doubles after a signed 16-bit count; a negative count stands for the default points
    // and has none after it (the JSON form shows "default", and the count in CountName when it is not -1).
    virtual void PointsOrDefault(const char* Name, const char* CountName, int16_t& Count,
                                 TFloatPointArray& Value) = 0;
    // A byte that tells whether the later field Present is stored (1) or not (0); the JSON form shows
    // Present as null when it is not, and the byte in Name only when it is neither 0 nor 1.
    virtual void PresenceFlag(const char* Name, const char* Present, uint8_t& Value) = 0;
    // The field Present that a presence flag said is not stored.
    virtual void Absent(const char* Name) = 0;

    // Count sub-records without a stored count; the JSON form lists them as objects.
    virtual void Items(const char* Name, const char* Noun, int Count,
                       const std::function<void(int)>& Item) = 0;
    // Sub-records with a 16-bit count before them (see StoredCount for the count a writer takes).
    virtual void CountedItems(const char* Name, uint16_t& Count, const std::function<void(int)>& Item) = 0;
    // One sub-record in place; the JSON form shows it as an object.
    virtual void Record(const char* Name, const std::function<void()>& Fields) = 0;
    // An object list record (count, then each object's class tag and record); Nested for the members of
    // a group, which count against the nesting budget.
    virtual void Objects(const char* Name, TBaseObjectList& List, bool Nested) = 0;

    // A filled value broke the record's rules: readers of files raise their own error (RaiseLoadError
    // must raise), the JSON form names the field and the Problem.
    [[noreturn]] virtual void Refuse(const char* Name, const std::string& Problem,
                                     const std::function<void()>& RaiseLoadError) = 0;
};

// Reads records of a given version from a stream.
class TStreamFieldReader : public TRecordFields {
public:
    // Classes: the table that object records are read back through, for this read and every list and
    // group inside it; null for the table installed for the process.
    TStreamFieldReader(TBaseStream& Stream, int Version, const TObjectFactory* Classes = nullptr);
    ~TStreamFieldReader() override;

    TBaseStream& Stream() { return FStream; }
    // A blank object of the class Tag names; null for a tag no class has.
    std::unique_ptr<TBaseObject> CreateObject(int Tag) const;

    bool Fills() const override { return true; }
    int Version() const override { return FVersion; }
    TReadBudget* Budget() override;

    void Int8(const char* Name, int8_t& Value) override;
    void UInt8(const char* Name, uint8_t& Value) override;
    void Int16(const char* Name, int16_t& Value) override;
    void UInt16(const char* Name, uint16_t& Value) override;
    void Int32(const char* Name, int32_t& Value) override;
    void Color(const char* Name, uint32_t& Value) override;
    void Flag(const char* Name, uint8_t& Value) override;
    void Float32(const char* Name, float& Value) override;
    void ShortText(const char* Name, std::string& Value) override;
    void LongText(const char* Name, std::string& Value) override;
    void LongBytes(const char* Name, std::string& Value) override;
    void Bytes(const char* Name, std::string& Value, size_t Count) override;
    void Rect(const char* Name, TRect& Value) override;
    void FloatPoints(const char* Name, TFloatPointArray& Value) override;
    void Points(const char* Name, std::vector<TPoint>& Value) override;
    void PointsOrDefault(const char* Name, const char* CountName, int16_t& Count,
                         TFloatPointArray& Value) override;
    void PresenceFlag(const char* Name, const char* Present, uint8_t& Value) override;
    void Absent(const char* Name) override;
    void Items(const char* Name, const char* Noun, int Count, const std::function<void(int)>& Item) override;
    void CountedItems(const char* Name, uint16_t& Count, const std::function<void(int)>& Item) override;
    void Record(const char* Name, const std::function<void()>& Fields) override;
    void Objects(const char* Name, TBaseObjectList& List, bool Nested) override;
    [[noreturn]] void Refuse(const char* Name, const std::string& Problem,
                             const std::function<void()>& RaiseLoadError) override;

private:
    TBaseStream& FStream;
    int FVersion;
    const TObjectFactory* FClasses;
    // The document's budget, made on first use so that walks that never charge it cost nothing.
    std::unique_ptr<TReadScope> FScope;
};

// Writes records of the current version to a stream.
class TStreamFieldWriter : public TRecordFields {
public:
    // Selection: the list whose selected objects a selection form holds, or null.
    explicit TStreamFieldWriter(TBaseStream& Stream, const TBaseObjectList* Selection = nullptr);

    bool Fills() const override { return false; }
    int Version() const override;
    const TBaseObjectList* Selection() const override { return FSelection; }

    void Int8(const char* Name, int8_t& Value) override;
    void UInt8(const char* Name, uint8_t& Value) override;
    void Int16(const char* Name, int16_t& Value) override;
    void UInt16(const char* Name, uint16_t& Value) override;
    void Int32(const char* Name, int32_t& Value) override;
    void Color(const char* Name, uint32_t& Value) override;
    void Flag(const char* Name, uint8_t& Value) override;
    void Float32(const char* Name, float& Value) override;
    void ShortText(const char* Name, std::string& Value) override;
    void LongText(const char* Name, std::string& Value) override;
    void LongBytes(const char* Name, std::string& Value) override;
    void Bytes(const char* Name, std::string& Value, size_t Count) override;
    void Rect(const char* Name, TRect& Value) override;
    void FloatPoints(const char* Name, TFloatPointArray& Value) override;
    void Points(const char* Name, std::vector<TPoint>& Value) override;
    void PointsOrDefault(const char* Name, const char* CountName, int16_t& Count,
                         TFloatPointArray& Value) override;
    void PresenceFlag(const char* Name, const char* Present, uint8_t& Value) override;
    void Absent(const char* Name) override;
    void Items(const char* Name, const char* Noun, int Count, const std::function<void(int)>& Item) override;
    void CountedItems(const char* Name, uint16_t& Count, const std::function<void(int)>& Item) override;
    void Record(const char* Name, const std::function<void()>& Fields) override;
    void Objects(const char* Name, TBaseObjectList& List, bool Nested) override;
    [[noreturn]] void Refuse(const char* Name, const std::string& Problem,
                             const std::function<void()>& RaiseLoadError) override;

protected:
    TBaseStream& Stream() { return FStream; }

private:
    TBaseStream& FStream;
    const TBaseObjectList* FSelection;
};

// Writes the fields of Record (an object, a list record) to Stream. The walk only takes the values, so
// Record stays as it was.
template <class T>
void WriteRecordFields(const T& Record, TBaseStream& Stream, const TBaseObjectList* Selection = nullptr) {
    TStreamFieldWriter writer(Stream, Selection);
    const_cast<T&>(Record).VisitRecord(writer);
}

// Reads the fields of Record in the given file version from Stream (Classes as for TStreamFieldReader).
template <class T>
void ReadRecordFields(T& Record, TBaseStream& Stream, int Version, const TObjectFactory* Classes = nullptr) {
    TStreamFieldReader reader(Stream, Version, Classes);
    Record.VisitRecord(reader);
}

// A count for a 16-bit count field; raises "Too many <What> to save" above 65535.
uint16_t StoredCount(size_t Count, const char* What);

} // namespace markplate
