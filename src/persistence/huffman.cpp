/*
 * Turns symbol frequencies into length-limited code lengths, those lengths into canonical codes,
 * and lengths plus symbol meanings into lookup tables for decoding. Writer and decoder agree
 * because both get their codes from AssignCanonicalCodes, which needs nothing but the lengths.
 * Codes are kept bit-reversed, so the first bit of a code is the lowest bit of a table index.
 * THuffmanDecoder::Build must have run before ReadHuffmanSymbol uses the table; the latter peeks
 * at the bits, follows at most one second-level table and then drops what the code took.
 */
#include "persistence/huffman.h"

#include "platform/errors.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace markplate {

namespace {

// Takes bits off the low end of Code and pushes them into the low end of result, so the first one
// taken ends up highest. Code 6 (110) with Length 3 gives 3 (011).
uint32_t ReverseBits(uint32_t Code, int Length) {
    uint32_t result = 0;
    for (int i = 0; i < Length; ++i) {
        result = (result << 1) | (Code & 1);
        Code >>= 1;
    }
    return result;
}

constexpr int kMaxCodeLength = 15;

} // namespace

void BuildCodeLengths(const uint32_t* Frequencies, int N, int MaxLength, uint8_t* Lengths) {
    std::fill(Lengths, Lengths + N, uint8_t(0));
    std::vector<uint64_t> weight(Frequencies, Frequencies + N);
    std::vector<int> active; // the symbols in use
    for (int i = 0; i < N; ++i)
        if (weight[i] != 0)
            active.push_back(i);
    if (active.empty())
        return;
    // With one symbol there is nothing to merge and its depth would stay 0, which means unused, so
    // it gets a one-bit code here.
    if (active.size() == 1) {
        Lengths[active[0]] = 1;
        return;
    }

    // Unlimited lengths by repeated merging. A group keeps the symbol number of the first group it was
    // merged into, and that number breaks ties between equal weights (the higher counts as lighter).
    // Each merge makes a tree node; a symbol's length is its depth in that tree.
    struct Group {
        uint64_t Weight;
        int Leader;
        int Node;
    };
    // The heap's top is the lightest group, the later leader among equal weights.
    auto heavier = [](const Group& a, const Group& b) {
        return a.Weight != b.Weight ? a.Weight > b.Weight : a.Leader < b.Leader;
    };
    std::vector<Group> heap;
    heap.reserve(active.size());
    for (int symbol : active)
        heap.push_back({weight[symbol], symbol, symbol});
    std::make_heap(heap.begin(), heap.end(), heavier);
    // Symbols are nodes 0 to N-1 and merged groups are numbered from N. At most N-1 merges happen,
    // so 2 * N entries are enough. -1 marks the root and unused symbols.
    std::vector<int> parent(static_cast<size_t>(2 * N), -1);
    int nextNode = N;
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), heavier);
        Group first = heap.back();
        heap.pop_back();
        std::pop_heap(heap.begin(), heap.end(), heavier);
        Group second = heap.back();
        heap.pop_back();
        parent[first.Node] = parent[second.Node] = nextNode;
        heap.push_back({first.Weight + second.Weight, first.Leader, nextNode++});
        std::push_heap(heap.begin(), heap.end(), heavier);
    }
    std::vector<int> depth(static_cast<size_t>(2 * N), 0);
    // A parent is created after its children and has the higher number, so walking downwards finds
    // the parent's depth already set. The root, nextNode - 1, keeps depth 0.
    for (int node = nextNode - 2; node >= 0; --node)
        if (parent[node] >= 0)
            depth[node] = depth[parent[node]] + 1;
    std::vector<int> size(depth.begin(), depth.begin() + N);

    // Count the lengths, then fold everything above the limit back (ITU-T T.81 Annex K.3).
    int longest = 0;
    std::vector<int> count(static_cast<size_t>(N) + 2, 0);
    for (int i = 0; i < N; ++i)
        if (size[i] > 0) {
            ++count[size[i]];
            longest = std::max(longest, size[i]);
        }
    for (int j = longest; j > MaxLength; --j) {
        while (count[j] > 0) {
            // Two codes of length j share a prefix. One symbol takes that prefix at j-1; the other
            // joins a symbol of a shorter length i, and both go to i+1. With MaxLength 3 and
            // lengths 1, 2, 3, 4, 4, i is 2 and the result is one code of length 1 and four of
            // length 3, which still fill the code space exactly. The used symbols must fit in
            // 2^MaxLength codes, or there is no shorter length to find.
            int i = j - 2;
            while (count[i] == 0)
                --i;
            count[j] -= 2;
            count[j - 1] += 1;
            count[i + 1] += 2;
            count[i] -= 1;
        }
    }

    // Hand the lengths out again, shortest unlimited length first, lower symbol first among equals.
    std::vector<int> order;
    for (int i = 0; i < N; ++i)
        if (size[i] > 0)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[a] < size[b]; });
    // Folding keeps the number of codes (-2 +1 +2 -1 is 0), so the counts hand exactly one length
    // to each symbol in order.
    size_t at = 0;
    for (int length = 1; length <= std::min(MaxLength, longest); ++length)
        for (int k = 0; k < count[length]; ++k)
            Lengths[order[at++]] = static_cast<uint8_t>(length);
}

// Lengths must not exceed kMaxCodeLength, since they index the arrays; Build checks this before it
// calls.
void AssignCanonicalCodes(const uint8_t* Lengths, int N, uint16_t* Codes) {
    std::array<uint32_t, kMaxCodeLength + 2> count{};
    for (int i = 0; i < N; ++i)
        ++count[Lengths[i]];
    // Unused symbols take no code space; counting them would shift the first code of length 1.
    count[0] = 0;
    std::array<uint32_t, kMaxCodeLength + 2> nextCode{};
    uint32_t code = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        // The first code of a length follows the last one of the length before, with a zero bit
        // appended. Lengths 2, 1, 3, 3 give the starts 0, 10 and 110, so the symbols get 10, 0,
        // 110 and 111 before reversal.
        code = (code + count[length - 1]) << 1;
        nextCode[length] = code;
    }
    for (int i = 0; i < N; ++i) {
        int length = Lengths[i];
        Codes[i] = length ? static_cast<uint16_t>(ReverseBits(nextCode[length]++, length)) : 0;
    }
}

void THuffmanDecoder::Build(const uint8_t* Lengths, int N, const SymbolMeaning* Meanings, int RootBits) {
    std::array<int, kMaxCodeLength + 1> count{};
    FMaxLength = 0;
    for (int i = 0; i < N; ++i) {
        if (Lengths[i] > kMaxCodeLength)
            throw EDeflateError("Error in compressed data");
        ++count[Lengths[i]];
        FMaxLength = std::max<int>(FMaxLength, Lengths[i]);
    }
    count[0] = 0;
    // The number of codes still free at the current length; each further bit doubles it. Three
    // codes of length 1 give 2 - 3 = -1 and are refused, while a single code of length 2 leaves 3
    // free and passes.
    int left = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        left = left * 2 - count[length];
        if (left < 0)
            throw EDeflateError("Error in compressed data");
    }

    // At least one root bit, so that even a set without codes has a table to look into, with all
    // its entries invalid.
    FRootBits = std::max(1, std::min(RootBits, FMaxLength));
    const uint32_t rootSize = 1u << FRootBits;
    const Entry invalid{0, 0, kInvalid, 0};
    FTable.assign(rootSize, invalid);

    std::vector<uint16_t> codes(static_cast<size_t>(N));
    AssignCanonicalCodes(Lengths, N, codes.data());

    struct LongCode {
        uint32_t Reversed;
        int Length;
        int Symbol;
    };
    std::vector<LongCode> longCodes;
    std::vector<int> prefixLength(FMaxLength > FRootBits ? rootSize : 0, 0);
    for (int s = 0; s < N; ++s) {
        int length = Lengths[s];
        if (length == 0)
            continue;
        uint32_t reversed = codes[s];
        const SymbolMeaning& m = Meanings[s];
        if (length <= FRootBits) {
            Entry e{m.Value, static_cast<uint8_t>(length), m.Kind, m.Extra};
            // The code fills the low bits of the index and the bits above it belong to whatever
            // follows, so each combination of those gets the same entry. With 3 root bits, the
            // reversed code 1 of length 2 fills slots 1 and 5.
            for (uint32_t k = reversed; k < rootSize; k += 1u << length)
                FTable[k] = e;
        } else {
            longCodes.push_back({reversed, length, s});
            int& p = prefixLength[reversed & (rootSize - 1)];
            p = std::max(p, length);
        }
    }
    if (longCodes.empty())
        return;

    // One second-level table per root prefix, wide enough for the longest code under it.
    std::vector<uint32_t> offset(rootSize, 0);
    for (uint32_t prefix = 0; prefix < rootSize; ++prefix) {
        if (prefixLength[prefix] == 0)
            continue;
        int subBits = prefixLength[prefix] - FRootBits;
        offset[prefix] = static_cast<uint32_t>(FTable.size());
        FTable[prefix] = Entry{static_cast<uint16_t>(offset[prefix]), static_cast<uint8_t>(FRootBits),
                               kSubtable, static_cast<uint8_t>(subBits)};
        FTable.resize(FTable.size() + (size_t(1) << subBits), invalid);
    }
    for (const LongCode& c : longCodes) {
        uint32_t prefix = c.Reversed & (rootSize - 1);
        int subBits = prefixLength[prefix] - FRootBits;
        int rest = c.Length - FRootBits;
        const SymbolMeaning& m = Meanings[c.Symbol];
        Entry e{m.Value, static_cast<uint8_t>(rest), m.Kind, m.Extra};
        // The same repetition inside the second-level table, using the bits left after the root.
        // With 9 root bits, a code of length 11 in a table made for length 12 has 2 bits left out
        // of 3 and fills two slots.
        for (uint32_t k = c.Reversed >> FRootBits; k < (1u << subBits); k += 1u << rest)
            FTable[offset[prefix] + k] = e;
    }
}

THuffmanDecoder::Entry ReadHuffmanSymbol(TBitReader& Reader, const THuffmanDecoder& Decoder) {
    // Near the end of the input the last code may be shorter than the longest one, so failing to
    // get MaxLength bits is not an error by itself.
    const bool complete = Reader.TryEnsure(Decoder.MaxLength());
    const int have = Reader.BitCount;
    const int root = Decoder.RootBits();
    THuffmanDecoder::Entry e = Decoder.Table()[Reader.Peek(root)];
    int used = e.Bits;
    if (e.Kind == THuffmanDecoder::kSubtable) {
        // The root entry's Extra gives the index width of the second-level table, whose entries
        // count only the bits after the root.
        uint32_t index = static_cast<uint32_t>(Reader.Acc >> root) & TBitWriter::LowMask(e.Extra);
        e = Decoder.Table()[e.Value + index];
        used = root + e.Bits;
    }
    // Past the end of the input the zero padding may lead anywhere: that is a short read, not bad data.
    if (!complete && (e.Kind == THuffmanDecoder::kInvalid || used > have))
        throw EInOutError("Read less than expected");
    if (e.Kind == THuffmanDecoder::kInvalid)
        throw EDeflateError("Error in compressed data");
    // Bits are dropped only after the checks, so a raised error leaves this code unconsumed.
    Reader.Drop(used);
    return e;
}

THuffmanDecoder::Entry THuffmanBitStream::ReadSymbol(const THuffmanDecoder& Decoder) {
    return ReadHuffmanSymbol(FReader, Decoder);
}

} // namespace markplate
