// Feeds arbitrary bytes to the readers of the stream layer: both string encodings, list loading and
// buffered reads in random piece sizes, strict and lenient. Every outcome must be a result or one of
// the system's errors, never a crash, a hang or an oversized allocation.
#include "persistence/buffered_stream.h"
#include "persistence/dynamic_list.h"
#include "persistence/mem_block_stream.h"
#include "persistence/mem_stream.h"
#include "platform/errors.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace markplate;

namespace {

void ReadEverything(TBaseStream& Stream, uint8_t Control) {
    std::string text;
    for (int step = 0; step < 64 && !Stream.EndOfStream(); ++step) {
        switch ((Control + step) % 5) {
        case 0:
            ReadLongString(text, Stream);
            break;
        case 1:
            ReadShortString(text, Stream);
            break;
        case 2: {
            TDynamicList list(1 + Control % 7);
            list.LoadFromStream(Stream);
            if (list.Count() > 1)
                list.MoveItem(0, list.Count() - 1);
            break;
        }
        case 3:
            Stream.ReadInt32();
            break;
        case 4: {
            char buffer[300];
            Stream.Read(buffer, 1 + (Control * 7 + step) % 300);
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    uint8_t control = Data[0];
    std::string bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    bool strict = control & 0x80;
    try {
        TMemStream stream(bytes);
        stream.SetStrict(strict);
        ReadEverything(stream, control);
    } catch (const Exception&) {
    }
    try {
        TMemBlockStream block(bytes.data(), static_cast<int32_t>(bytes.size()));
        TBufferedStream buffered(2 + control % 61, 0, &block);
        buffered.SetStrict(strict);
        ReadEverything(buffered, control);
    } catch (const Exception&) {
    }
    return 0;
}
