// The fixed tables of the deflate format: length and distance codes with their extra bits, the fixed
// Huffman code lengths and the order in which code-length code lengths are sent.
#pragma once

#include <array>
#include <cstdint>

namespace markplate::deflate {

constexpr int kLiteralLengthSymbols = 288;
constexpr int kDistanceSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxDistance = 32768;

// Length codes 257..285 as indexes 0..28.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// The fixed code: literal/length symbols 0-143 eight bits, 144-255 nine, 256-279 seven, 280-287 eight;
// distance symbols five bits.
constexpr std::array<uint8_t, kLiteralLengthSymbols> FixedLiteralLengths() {
    std::array<uint8_t, kLiteralLengthSymbols> l{};
    for (int i = 0; i < kLiteralLengthSymbols; ++i)
        l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}
constexpr std::array<uint8_t, kDistanceSymbols> FixedDistanceLengths() {
    std::array<uint8_t, kDistanceSymbols> l{};
    l.fill(5);
    return l;
}

} // namespace markplate::deflate
