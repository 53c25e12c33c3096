// A filter that collects reads and writes into large transfers on the stream below.
#pragma once

#include "persistence/stream.h"

#include <cstdint>
#include <vector>

namespace markplate {

class TBufferedStream : public TFilterStream {
public:
    // A size of -1 means 65536 and 0 means no buffer in that direction; other sizes below 2 raise
    // "Invalid buffer size". A read buffer is made only over a readable source, a write buffer only over
    // a writable one. With a read buffer over a strict source the buffered stream takes the strictness
    // over (the source reads without it) and gives it back when destroyed.
    TBufferedStream(int32_t ReadBufferSize, int32_t WriteBufferSize, TBaseStream* Source);
    ~TBufferedStream() override;
    std::string ClassName() const override { return "TBufferedStream"; }

    void SetStrict(bool Value) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Available() override;
    // Answered from the buffer while it holds unread bytes, without asking the source.
    bool EndOfStream() override;
    // Writes the collected bytes to the source.
    void Flush() override;
    void Finish() override;

    int32_t ReadBufferCapacity() const { return ReadBufferSize; }
    int32_t WriteBufferCapacity() const { return WriteBufferSize; }

private:
    // Fills Buffer from the source as far as it delivers; returns the bytes read.
    int32_t ReadFromSource(uint8_t* Buffer, int32_t Count);
    void FlushWriteBuffer();

    bool RestoreStrict = false;
    std::vector<uint8_t> ReadBuffer;
    int32_t ReadPos = 0;
    int32_t ReadFill = 0;
    int32_t ReadBufferSize = 0;
    std::vector<uint8_t> WriteBuffer;
    int32_t WriteFill = 0;
    int32_t WriteBufferSize = 0;
};

} // namespace markplate
