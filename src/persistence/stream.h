// The byte stream family: the abstract stream, filter streams that sit on another stream, seekable
// streams, the little-endian value helpers and the two string encodings of the diagram files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace markplate {

class TReadBudget;

// A byte stream. Strict (the state after creation) means a read or write that moves fewer bytes than
// requested raises an error; a stream that is not strict reports short transfers only through the count.
class TBaseStream {
public:
    bool CanWrite = false;
    bool CanRead = false;
    bool Strict = true;

    TBaseStream() = default;
    TBaseStream(const TBaseStream&) = delete;
    TBaseStream& operator=(const TBaseStream&) = delete;
    virtual ~TBaseStream() = default;

    // The class name used in error texts ("Error reading from stream - TMemStream").
    virtual std::string ClassName() const { return "TBaseStream"; }

    virtual void SetStrict(bool Value) { Strict = Value; }
    // Returns the number of bytes written.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // Returns the number of bytes read.
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    virtual bool EndOfStream() { return Available() == 0; }
    // Bytes that can still be read.
    virtual int32_t Available() = 0;
    virtual void Flush() {}
    // Appends everything the source still holds; the source is read without strictness.
    virtual void CopyFrom(TBaseStream& Source);

    // Writes whatever destroying the stream would write (collected bytes, closing records), raising on
    // failure. Destruction afterwards writes nothing more; a stream destroyed without Finish makes a
    // best effort and swallows errors (destructors cannot raise). FreeChain calls it on every level.
    virtual void Finish() {}

    // Reads up to Count bytes in pieces of at most 4096 until Count is reached or the stream ends, and
    // writes them to Dest (Dest null skips them). Returns the number of bytes moved.
    int32_t CopyTo(TBaseStream* Dest, int32_t Count);

    // Little-endian values. A read that comes up short on a stream that is not strict fills the missing
    // bytes with zeros.
    void WriteUInt8(uint8_t Value) { WriteLE(&Value, 1); }
    void WriteInt8(int8_t Value) { WriteLE(&Value, 1); }
    void WriteUInt16(uint16_t Value) { WriteLE(&Value, 2); }
    void WriteInt16(int16_t Value) { WriteLE(&Value, 2); }
    void WriteUInt32(uint32_t Value) { WriteLE(&Value, 4); }
    void WriteInt32(int32_t Value) { WriteLE(&Value, 4); }
    void WriteInt64(int64_t Value) { WriteLE(&Value, 8); }
    void WriteFloat(float Value) { WriteLE(&Value, 4); }
    void WriteDouble(double Value) { WriteLE(&Value, 8); }
    void WriteBool(bool Value) { WriteUInt8(Value ? 1 : 0); }

    uint8_t ReadUInt8() { return ReadValue<uint8_t>(); }
    int8_t ReadInt8() { return ReadValue<int8_t>(); }
    uint16_t ReadUInt16() { return ReadValue<uint16_t>(); }
    int16_t ReadInt16() { return ReadValue<int16_t>(); }
    uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
    int32_t ReadInt32() { return ReadValue<int32_t>(); }
    int64_t ReadInt64() { return ReadValue<int64_t>(); }
    float ReadFloat() { return ReadValue<float>(); }
    double ReadDouble() { return ReadValue<double>(); }
    bool ReadBool() { return ReadUInt8() != 0; }

    // Writes the bytes of Text without a length.
    void WriteBytes(const std::string& Text);

    // The budget of the document being read from this stream, if any (see TReadScope); not owned.
    TReadBudget* ReadBudget() const { return FReadBudget; }
    void SetReadBudget(TReadBudget* Budget) { FReadBudget = Budget; }

private:
    TReadBudget* FReadBudget = nullptr;

    void WriteLE(const void* Value, int32_t Size);
    void ReadLE(void* Value, int32_t Size);
    template <class T> T ReadValue() {
        T value{};
        ReadLE(&value, sizeof(T));
        return value;
    }
};

// A stream on top of another one, which it does not own. Write, Read and Available go to the source.
class TFilterStream : public TBaseStream {
public:
    TBaseStream* Source;

    explicit TFilterStream(TBaseStream* Source);
    std::string ClassName() const override { return "TFilterStream"; }

    void SetStrict(bool Value) override;
    int32_t Write(const void* Buffer, int32_t Count) override { return Source->Write(Buffer, Count); }
    int32_t Read(void* Buffer, int32_t Count) override { return Source->Read(Buffer, Count); }
    int32_t Available() override { return Source->Available(); }
};

// A stream with a position inside a known size.
class TSeekableStream : public TBaseStream {
public:
    std::string ClassName() const override { return "TSeekableStream"; }

    virtual int32_t Position() = 0;
    virtual int32_t Size() = 0;
    // Moves to an absolute position.
    virtual void Seek(int32_t Position) = 0;
    // Ends the stream at the current position.
    virtual void Truncate() = 0;
};

// Finishes and frees a stream and, when it is a filter, the chain of streams below it down to the
// bottom one. Every level is freed even when finishing one fails; the first error is raised afterwards.
void FreeChain(TBaseStream* Stream);

// Frees a chain without raising (for unwinding); use FreeChain where errors must be seen.
struct FreeChainDeleter {
    void operator()(TBaseStream* Stream) const noexcept;
};
template <class T> using StreamChain = std::unique_ptr<T, FreeChainDeleter>;

// Finishes and frees an owned chain, raising the first error (see FreeChain).
template <class T> void FreeChain(StreamChain<T>&& Chain) {
    FreeChain(Chain.release());
}

// A little-endian int32 read without strictness; none when fewer than 4 bytes can be read.
std::optional<int32_t> TryReadInt32(TBaseStream& Stream);

// Count bytes, read in pieces so that a damaged length cannot allocate more than the stream delivers;
// fewer when a stream that is not strict ends early.
std::string ReadByteBlock(TBaseStream& Stream, int32_t Count);

// String encodings (8-bit texts, no terminator).
// int32 length, then the bytes.
void WriteLongString(const std::string& Text, TBaseStream& Stream);
// int32 length (0 when fewer than 4 bytes can be read), then that many bytes; a negative length reads
// as the empty string.
void ReadLongString(std::string& Text, TBaseStream& Stream);
// uint16 length, then the bytes; a longer text is cut to its first 65535 bytes.
void WriteShortString(const std::string& Text, TBaseStream& Stream);
// uint16 length (0 when fewer than 2 bytes can be read), then that many bytes.
void ReadShortString(std::string& Text, TBaseStream& Stream);

} // namespace markplate
