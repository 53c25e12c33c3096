// Huffman codes for deflate: code lengths from frequencies with a length limit, canonical codes, and a
// table-driven decoder; THuffmanBitStream writes and reads symbols with them.
#pragma once

#include "persistence/bit_stream.h"
#include "platform/errors.h"

#include <cstdint>
#include <vector>

namespace markplate {

// Raised for damaged compressed data.
class EDeflateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Code lengths for N symbols from their frequencies, no length above MaxLength. The two lightest
// symbols or groups are merged repeatedly (among equal weights the later symbol counts as lighter);
// lengths above MaxLength are then folded back and handed out again in the order of the unlimited
// lengths. A single used symbol gets length 1; unused symbols get 0.
void BuildCodeLengths(const uint32_t* Frequencies, int N, int MaxLength, uint8_t* Lengths);

// Canonical codes for the lengths (codes of one length increase with the symbol), each stored
// bit-reversed so that it can be written least significant bit first.
void AssignCanonicalCodes(const uint8_t* Lengths, int N, uint16_t* Codes);

// One symbol's code for writing.
struct THuffmanCode {
    uint16_t Code = 0; // bit-reversed
    uint8_t Length = 0;
};

// A decoding table. Each entry says how many bits the code took and what the symbol means; codes longer
// than the root bits continue in a second-level table.
class THuffmanDecoder {
public:
    // What a decoded symbol is.
    enum Kind : uint8_t {
        kValue = 0,    // Value is the symbol (or the literal byte)
        kBase = 1,     // Value is a length or distance base; Extra bits follow
        kEnd = 2,      // end of block
        kInvalid = 3,  // no code leads here, or the symbol is not allowed
        kSubtable = 4, // Value is the offset of a second-level table indexed by Extra bits
    };
    struct Entry {
        uint16_t Value;
        uint8_t Bits; // bits the code takes (within its level)
        uint8_t Kind : 4;
        uint8_t Extra : 4;
    };
    // How a symbol is decoded: its kind, value and extra bits.
    struct SymbolMeaning {
        uint8_t Kind;
        uint16_t Value;
        uint8_t Extra;
    };

    // Builds the table for N code lengths. Meanings has N entries. Raises "Error in compressed data"
    // when the lengths describe more codes than fit (an incomplete code is allowed; its gaps decode as
    // errors). RootBits is the first-level index width.
    void Build(const uint8_t* Lengths, int N, const SymbolMeaning* Meanings, int RootBits);

    int RootBits() const { return FRootBits; }
    const Entry* Table() const { return FTable.data(); }
    // The longest code in the table (0 when empty).
    int MaxLength() const { return FMaxLength; }

private:
    std::vector<Entry> FTable;
    int FRootBits = 0;
    int FMaxLength = 0;
};

// Decodes one symbol from Reader, consuming its bits. Raises "Error in compressed data" on a code that
// leads nowhere and "Read less than expected" when the input ends inside a code.
THuffmanDecoder::Entry ReadHuffmanSymbol(TBitReader& Reader, const THuffmanDecoder& Decoder);

// A bit stream that also writes and reads Huffman-coded symbols.
class THuffmanBitStream : public TBitStream {
public:
    using TBitStream::TBitStream;
    std::string ClassName() const override { return "THuffmanBitStream"; }

    void WriteSymbol(const THuffmanCode& Code) { WriteBits(Code.Code, Code.Length); }
    // Decodes one symbol's entry, consuming its bits; raises on a code that leads nowhere and on a
    // source that ends inside a code.
    THuffmanDecoder::Entry ReadSymbol(const THuffmanDecoder& Decoder);
};

} // namespace markplate
